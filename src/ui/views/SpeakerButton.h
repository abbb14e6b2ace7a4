#pragma once

#include <QString>

#include "ui/controls/PressableButton.h"

namespace corvatune {

/// The speaker symbol beside the volume slider; it shows how loud the music is and mutes or
/// restores it when tapped (the caller's action). Main thread only.
class SpeakerButton : public PressableButton {
    Q_OBJECT
public:
    explicit SpeakerButton(double volume, QWidget* parent = nullptr);

    void setVolume(double volume);
    QString symbolName() const { return symbolName_; }

    static constexpr int kWidth = 18;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
};

}  // namespace corvatune
