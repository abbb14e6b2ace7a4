#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <array>

namespace corvatune {

/// The mini player's three live figures, each a small coloured dot and a number: the tempo, the
/// CPU load and the memory in use. Repaints only when a text changes. Main thread only.
class MiniFigures : public QWidget {
    Q_OBJECT
public:
    static constexpr QColor kBpmDot{255, 122, 182};
    static constexpr QColor kCpuDot{110, 231, 168};
    static constexpr QColor kRamDot{127, 211, 255};

    struct Texts {
        QString bpm;
        QString cpu;
        QString ram;
        friend bool operator==(const Texts&, const Texts&) = default;
    };

    explicit MiniFigures(QWidget* parent = nullptr);

    void setTexts(const Texts& texts);
    const Texts& texts() const { return texts_; }

    /// The width the three figures need.
    static double widthFor(const Texts& texts);
    static void paint(QPainter& painter, QSizeF size, const Texts& texts);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Texts texts_;
};

}  // namespace corvatune
