#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace corvatune {

class AppModel;
class MenuPill;
class PremiumSlider;
class SegmentedPill;
class TextLine;

/// The content of the player bar's settings popover: the tempo mode (following the load, or a
/// fixed tempo on a slider), the idle fade, the stress test, where the music comes from (this
/// computer or a Prometheus server's fleet), live MIDI out and, where the sound server offers
/// more than one, the output. Every control writes straight into
/// the model, which applies and persists the value; the popover follows the model's change
/// signals and keeps no state of its own but a server address being typed. 290 wide; its height follows the content.
/// Main thread only.
class SettingsPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 290;
    static constexpr int kPadding = 18;
    static constexpr int kSectionSpacing = 18;
    static constexpr int kItemSpacing = 9;
    static constexpr double kLowestBPM = 60.0;
    static constexpr double kHighestBPM = 180.0;

    explicit SettingsPopover(AppModel& model, QWidget* parent = nullptr);

    // The controls, for tests and the gallery.
    SegmentedPill& tempoPill() const { return *tempoPill_; }
    SegmentedPill& idleFadePill() const { return *idleFadePill_; }
    SegmentedPill& stressPill() const { return *stressPill_; }
    /// The output picker; none when the sound server offers one output or none.
    MenuPill* outputPill() const { return outputPill_; }
    /// "This computer" or "Prometheus", and the server's address, shown with the latter.
    MenuPill& listenToPill() const { return *listenToPill_; }
    QLineEdit& addressField() const { return *addressField_; }
    /// The sentence under the address: what it is for, or why an address was refused.
    QString addressText() const;
    SegmentedPill& midiOutPill() const { return *midiOutPill_; }
    /// The sentence under the MIDI out switch: what it does, or why it is off.
    QString midiOutText() const;
    PremiumSlider& tempoSlider() const { return *tempoSlider_; }
    /// The whole number shown beside the tempo slider.
    QString tempoNumberText() const;
    /// True while the tempo section shows the slider row, false while it shows the help text.
    bool showsTempoSlider() const;
    QWidget& tempoHelp() const { return *tempoHelp_; }
    QWidget& tempoRow() const { return *tempoRow_; }

private:
    QWidget* buildTempoSection();
    QWidget* buildTempoRow();
    QWidget* buildIdleFadeSection();
    QWidget* buildStressSection();
    QWidget* buildOutputSection();
    int outputIndex(const QString& name) const;
    QWidget* buildListenToSection();
    void chooseListenTo(int index);
    void commitAddress();
    void showListenTo(const QString& address);
    QWidget* buildMidiOutSection();
    void midiOutChanged();
    void connectModel();
    void autoBPMChanged();
    void manualBPMChanged();
    void fitWindowToContent();

    AppModel& model_;
    SegmentedPill* tempoPill_ = nullptr;
    QWidget* tempoHelp_ = nullptr;
    QWidget* tempoRow_ = nullptr;
    PremiumSlider* tempoSlider_ = nullptr;
    TextLine* tempoNumber_ = nullptr;
    SegmentedPill* idleFadePill_ = nullptr;
    SegmentedPill* stressPill_ = nullptr;
    MenuPill* outputPill_ = nullptr;
    QStringList outputNames_;  // beside the picker's labels: "" (the default), then each output's name
    MenuPill* listenToPill_ = nullptr;
    QLineEdit* addressField_ = nullptr;
    QLabel* addressHelp_ = nullptr;
    SegmentedPill* midiOutPill_ = nullptr;
    QLabel* midiOutHelp_ = nullptr;
};

}  // namespace corvatune
