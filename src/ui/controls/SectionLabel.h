#pragma once

#include <QString>
#include <QWidget>

namespace corvatune {

/// A small upper-case section heading in the tertiary text colour. Main thread only.
class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;

    /// The heading font: 10.5 points, semibold, letters spaced by 0.9.
    static QFont font();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace corvatune
