#pragma once

#include <QVector>
#include <QWidget>

namespace corvatune {

/// Invisible strips along the edges and corners of a frameless top-level window that show the
/// resize cursors and hand a press to the window system's own interactive resize. They lie over
/// the window's content and follow its size. Main thread only.
class ResizeGrips : public QObject {
    Q_OBJECT
public:
    explicit ResizeGrips(QWidget* window);

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    /// Keeps the grips above content added later.
    void raise();

    static constexpr int kThickness = 6;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Grip;
    void layoutGrips();

    QWidget* window_;
    QVector<Grip*> grips_;
    bool enabled_ = true;
};

}  // namespace corvatune
