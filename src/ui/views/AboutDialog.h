#pragma once

#include <QDialog>

class QLabel;

namespace corvatune {

/// The About window: the program's name, its version and build, and two credit lines, on the
/// program's dark background with one button to close it. Main thread only.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kVersion = "1.0";
    static constexpr const char* kBuild = "1";

    explicit AboutDialog(QWidget* parent = nullptr);

    /// "Version 1.0 (1)".
    static QString versionLine();
    /// The two credit lines, separated by a line break.
    static QString credits();

    QString nameText() const;
    QString versionText() const;
    QString creditsText() const;

private:
    QLabel* name_;
    QLabel* version_;
    QLabel* credits_;
};

}  // namespace corvatune
