/*
 * Builds the playback settings as a column of titled sections and ties each control to the model
 * in both directions. A control's callback writes to the music or connections part of the model;
 * the change signals, wired in connectModel, then set the control from what the model holds, so a
 * refused or outside change shows correctly. Several sections show or hide rows or swap their help
 * text, and those paths end in fitWindowToContent, which resizes the surrounding popover window.
 * All sections are built before the signals are connected, because the handlers use their widgets
 * without checking them; only the output menu may be absent.
 */
#include "ui/views/SettingsPopover.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "model/AppModel.h"
#include "sensing/PrometheusClient.h"
#include "sensing/StressLevel.h"
#include "ui/controls/MenuPill.h"
#include "ui/controls/PremiumSlider.h"
#include "ui/controls/SectionLabel.h"
#include "ui/controls/SegmentedPill.h"
#include "ui/theme/Theme.h"
#include "ui/theme/Typography.h"
#include "ui/views/TextLine.h"

namespace corvatune {
namespace {

constexpr int kRowSpacing = 10;
// Fixed, so the slider beside the number does not change length when the tempo goes from two
// digits to three.
constexpr int kNumberWidth = 32;

// Each binding pairs values with titles in the order of the segments, so for the tempo true is the
// first segment and false the second. The same object builds the pill and later finds the segment
// for a model value, which keeps the two from disagreeing.
const SegmentedPill::Binding<bool> kTempoOptions{{{true, QStringLiteral("Auto")}, {false, QStringLiteral("Manual")}}};
const SegmentedPill::Binding<bool> kIdleFadeOptions{{{true, QStringLiteral("On")}, {false, QStringLiteral("Off")}}};
const SegmentedPill::Binding<bool> kMidiOutOptions{{{true, QStringLiteral("On")}, {false, QStringLiteral("Off")}}};
const SegmentedPill::Binding<StressLevel> kStressOptions{{{StressLevel::off, QStringLiteral("Off")},
                                                          {StressLevel::medium, QStringLiteral("Half")},
                                                          {StressLevel::max, QStringLiteral("Max")}}};

// A sentence that wraps within the popover and is never cut short.
QLabel* helpText(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(systemFont(11.0));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::text3);
    label->setPalette(palette);
    // With Minimum as the vertical policy the label's size hint is also its least height, so the
    // layout cannot squeeze out a wrapped line.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

// The layout belongs to the section and gives it every widget added later as a child, which is why
// the builders create their widgets without a parent. Margins are zero because the popover's own
// layout already supplies the padding.
QVBoxLayout* sectionLayout(QWidget* section, const QString& title) {
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SettingsPopover::kItemSpacing);
    layout->addWidget(new SectionLabel(title));
    return layout;
}

// Callers name the type, as in pillFor<bool>, because Value cannot be deduced from a lambda passed
// where a std::function is expected.
template <typename Value>
SegmentedPill* pillFor(const SegmentedPill::Binding<Value>& binding, const Value& selected,
                       std::function<void(const Value&)> write) {
    return new SegmentedPill(binding.titles(), binding.indexOf(selected), binding.writer(std::move(write)));
}

const QStringList kListenToLabels{QStringLiteral("This computer"), QStringLiteral("Prometheus")};
const QString kAddressHelp =
    QStringLiteral("The address of a Prometheus server: every machine it watches plays a voice.");
// Why the client refuses an address, without repeating the address the field shows above: a long
// one, having no blank to wrap at, would be cut.
const QString kAddressRefused =
    QStringLiteral("Not an address Corvatune can use: it starts with http:// or https:// and then names the server.");

// Text on the popover's glass, in a capsule like the pills beside it.
QLineEdit* glassLineEdit(int height) {
    auto* field = new QLineEdit;
    field->setFont(systemFont(12.0));
    field->setFixedHeight(height);
    field->setPlaceholderText(QStringLiteral("http://localhost:9090"));
    // The first arg call fills %1 and %2 together, the next fills %3 with half the height for
    // round ends (a height of 28 gives a radius of 14), and the last fills both places of %4. The
    // calls must stay in this order, since each one takes the lowest number left. HexArgb keeps
    // the alpha of the translucent whites.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: %3px;"
                                        " padding: 0 10px; selection-background-color: %4; }"
                                        "QLineEdit:focus { background: %4; }")
                             .arg(Theme::white(0.07).name(QColor::HexArgb), Theme::text.name(QColor::HexArgb))
                             .arg(height / 2)
                             .arg(Theme::white(0.14).name(QColor::HexArgb)));
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, Theme::text3);
    field->setPalette(palette);
    return field;
}

// Cuts off any fraction instead of rounding; the slider's callback rounds before it stores a
// tempo.
QString wholeNumber(double value) { return QString::number(static_cast<long long>(value)); }

}  // namespace

// The two handlers called at the end put the tempo and MIDI sections in their first state: they
// choose which tempo row shows and fill the MIDI sentence, which is created empty.
SettingsPopover::SettingsPopover(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSectionSpacing);
    setFixedWidth(kWidth);
    layout->addWidget(new TextLine(QStringLiteral("Playback"), systemFont(15.0, QFont::DemiBold), Theme::text));
    layout->addWidget(buildTempoSection());
    layout->addWidget(buildIdleFadeSection());
    layout->addWidget(buildStressSection());
    layout->addWidget(buildListenToSection());
    // Without a choice of outputs the builder returns null and the section is left out, title
    // included.
    if (QWidget* output = buildOutputSection()) layout->addWidget(output);
    layout->addWidget(buildMidiOutSection());
    connectModel();
    autoBPMChanged();
    midiOutChanged();
}

// Creates both the help sentence for automatic tempo and the slider row for manual tempo;
// autoBPMChanged shows one and hides the other.
QWidget* SettingsPopover::buildTempoSection() {
    auto* section = new QWidget;
    QVBoxLayout* layout = sectionLayout(section, QStringLiteral("Tempo"));
    // Leaving automatic tempo goes through the model's operation, which keeps the tempo playing.
    tempoPill_ = pillFor<bool>(kTempoOptions, model_.music().autoBPM(), [this](bool on) { model_.music().setAutoBPM(on); });
    layout->addWidget(tempoPill_, 0, Qt::AlignLeft);
    tempoHelp_ = helpText(
        QStringLiteral("Follows your system load \u2014 idle is slow and chill, heavy work is fast and intense."));
    layout->addWidget(tempoHelp_);
    tempoRow_ = buildTempoRow();
    layout->addWidget(tempoRow_);
    return section;
}

QWidget* SettingsPopover::buildTempoRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowSpacing);
    // The slider itself never rounds; the tempo is stored as a whole number here.
    tempoSlider_ = new PremiumSlider(model_.music().manualBPM(), {kLowestBPM, kHighestBPM}, Theme::white(1.0), std::nullopt,
                                     [this](double bpm) { model_.music().setManualBPM(std::round(bpm)); });
    // The stretch of 1 gives the slider all the width that the number and the unit leave.
    layout->addWidget(tempoSlider_, 1);
    tempoNumber_ = new TextLine(wholeNumber(model_.music().manualBPM()), systemFont(13.0, QFont::DemiBold), Theme::text,
                                Qt::AlignRight);
    tempoNumber_->setFixedWidth(kNumberWidth);
    layout->addWidget(tempoNumber_);
    layout->addWidget(new TextLine(QStringLiteral("BPM"), systemFont(10.5, QFont::DemiBold), Theme::text3));
    return row;
}

// The 5% is part of the sentence only and nothing in this class reads it, so a different threshold
// needs this text changed as well.
QWidget* SettingsPopover::buildIdleFadeSection() {
    auto* section = new QWidget;
    QVBoxLayout* layout = sectionLayout(section, QStringLiteral("Idle fade"));
    idleFadePill_ = pillFor<bool>(kIdleFadeOptions, model_.music().idleFade(), [this](bool on) { model_.music().setIdleFade(on); });
    layout->addWidget(idleFadePill_, 0, Qt::AlignLeft);
    layout->addWidget(helpText(QStringLiteral("When your computer is doing next to nothing (CPU under 5%), the mix "
                                              "fades to a whisper. It comes back the moment something gets busy.")));
    return section;
}

QWidget* SettingsPopover::buildStressSection() {
    auto* section = new QWidget;
    QVBoxLayout* layout = sectionLayout(section, QStringLiteral("Stress test"));
    stressPill_ = pillFor<StressLevel>(kStressOptions, model_.music().stress(),
                                       [this](StressLevel level) { model_.music().setStress(level); });
    layout->addWidget(stressPill_, 0, Qt::AlignLeft);
    layout->addWidget(helpText(QStringLiteral("Generates CPU and memory load so you can hear the beat react.")));
    return section;
}

// Only where there is a choice: the sound server offers more than one output.
QWidget* SettingsPopover::buildOutputSection() {
    // Asked once, while the popover is being built: outputs that come or go later do not change
    // this menu.
    const auto found = model_.connections().listOutputs();
    // Fails softly: if the outputs cannot be listed, or there are fewer than two, outputPill_
    // stays null and the outputChanged handler skips it.
    if (!found || found->outputs.size() < 2) return nullptr;
    QStringList labels{QStringLiteral("System default")};
    // Runs parallel to labels: entry 0 stands for the system default, and each output adds its
    // description to the menu and its name here at the same index. Two outputs make three entries.
    // Both lists must grow together, or the menu would choose the wrong output.
    outputNames_ = {QString()};
    for (const SoundServerOutput& output : found->outputs) {
        labels << QString::fromStdString(output.description);
        outputNames_ << QString::fromStdString(output.name);
    }
    auto* section = new QWidget;
    QVBoxLayout* layout = sectionLayout(section, QStringLiteral("Output"));
    // outputNames_ has to be complete by now, because outputIndex searches it. value() gives an
    // empty name for an index outside the list instead of failing.
    outputPill_ = new MenuPill(QString(), labels, outputIndex(model_.connections().output()),
                               [this](int index) { model_.connections().setOutput(outputNames_.value(index)); });
    // Long descriptions may not push the menu past the popover's fixed width less its padding.
    outputPill_->setMaximumWidth(kWidth - 2 * kPadding);
    layout->addWidget(outputPill_, 0, Qt::AlignLeft);
    return section;
}

// A chosen output the server does not have now plays on the default, and shows as it.
int SettingsPopover::outputIndex(const QString& name) const { return std::max(0, static_cast<int>(outputNames_.indexOf(name))); }

QWidget* SettingsPopover::buildListenToSection() {
    auto* section = new QWidget;
    QVBoxLayout* layout = sectionLayout(section, QStringLiteral("Listen to"));
    listenToPill_ = new MenuPill(QString(), kListenToLabels, model_.connections().listenTo().isEmpty() ? 0 : 1,
                                 [this](int index) { chooseListenTo(index); });
    layout->addWidget(listenToPill_, 0, Qt::AlignLeft);
    // The pill comes first because the field takes its height from it.
    addressField_ = glassLineEdit(listenToPill_->sizeHint().height());
    addressField_->setText(model_.connections().listenTo());
    // editingFinished comes on Enter and also when the field loses the focus, so commitAddress can
    // run without the user having confirmed anything.
    connect(addressField_, &QLineEdit::editingFinished, this, &SettingsPopover::commitAddress);
    layout->addWidget(addressField_);
    addressHelp_ = helpText(kAddressHelp);
    layout->addWidget(addressHelp_);
    // Needs the pill, the field and the help text, so it comes last. It hides the address part
    // when the model has no address.
    showListenTo(model_.connections().listenTo());
    return section;
}

// Prometheus takes effect once there is an address to listen to: the one in the field, if any.
void SettingsPopover::chooseListenTo(int index) {
    if (index == 0) {
        // The display is updated directly as well as through the model: if Prometheus was picked
        // but no address was accepted, the model was already on this computer, and the field must
        // go away even without a change signal.
        model_.connections().setListenTo({});
        return showListenTo({});
    }
    // Only the display changes here. The model hears of Prometheus when commitAddress accepts an
    // address, so picking the entry with an empty field leaves the music's source alone and just
    // puts the cursor in the field.
    addressField_->show();
    addressHelp_->show();
    fitWindowToContent();
    if (addressField_->text().trimmed().isEmpty()) {
        addressField_->setFocus();
    } else {
        commitAddress();
    }
}

// Enter or leaving the field: a refused address stays in the field, with the reason under it,
// and the music goes on from where it came.
void SettingsPopover::commitAddress() {
    // Losing the focus can bring this call after the user has gone back to this computer; without
    // the check the address still in the field would be put into force again. It also means the
    // pill must already read 1 when chooseListenTo calls this.
    if (listenToPill_->selection() != 1) return;
    const QString address = addressField_->text().trimmed();
    // A field with nothing but blanks counts as empty: the normal help returns and the model keeps
    // what it had.
    if (address.isEmpty()) return addressHelp_->setText(kAddressHelp);
    std::string error;
    if (!PrometheusClient::acceptsUrl(address.toStdString(), error)) return addressHelp_->setText(kAddressRefused);
    addressHelp_->setText(kAddressHelp);
    // The trimmed text is what was checked, and the same text is what the model gets.
    model_.connections().setListenTo(address);
}

// Serves the first display, a return to this computer and the model's listenToChanged signal. An
// empty address means this computer.
void SettingsPopover::showListenTo(const QString& address) {
    const bool fleet = !address.isEmpty();
    // Set before the field is hidden: hiding it can take its focus and set off commitAddress,
    // which then finds selection 0 and stops.
    listenToPill_->setSelection(fleet ? 1 : 0);
    // Going back to this computer leaves the old text in the hidden field, so choosing Prometheus
    // again finds it and commits it at once.
    if (fleet) addressField_->setText(address);
    addressField_->setVisible(fleet);
    addressHelp_->setVisible(fleet);
    if (!fleet) addressHelp_->setText(kAddressHelp);
    fitWindowToContent();
}

QString SettingsPopover::addressText() const { return addressHelp_->text(); }

QWidget* SettingsPopover::buildMidiOutSection() {
    auto* section = new QWidget;
    QVBoxLayout* layout = sectionLayout(section, QStringLiteral("MIDI out"));
    midiOutPill_ = pillFor<bool>(kMidiOutOptions, model_.connections().midiOut(), [this](bool on) { model_.connections().setMidiOut(on); });
    layout->addWidget(midiOutPill_, 0, Qt::AlignLeft);
    // Empty for now; midiOutChanged fills it at the end of the constructor.
    midiOutHelp_ = helpText({});
    layout->addWidget(midiOutHelp_);
    return section;
}

// Off against the user's wish (no JACK server), the switch springs back and the sentence under
// it says why, instead of an alert over the music.
void SettingsPopover::midiOutChanged() {
    // Read from the model and not from the click, so a switch that could not be turned on goes
    // back to Off.
    midiOutPill_->setSelection(kMidiOutOptions.indexOf(model_.connections().midiOut()));
    QString text = model_.connections().midiOutProblem();
    if (text.isEmpty()) {
        text = QStringLiteral("Plays every note live on the JACK MIDI port corvatune:out, for your own synths.");
    } else {
        // Valid only because the text is known not to be empty here. The problem is made into the
        // start of a sentence: "no server" would become "No server: start one and switch MIDI out
        // on again."
        text[0] = text[0].toUpper();
        text += QStringLiteral(": start one and switch MIDI out on again.");
    }
    midiOutHelp_->setText(text);
    fitWindowToContent();
}

QString SettingsPopover::midiOutText() const { return midiOutHelp_->text(); }

// Most handlers read the model again instead of trusting the signal's argument, so they can also
// be called directly, as the constructor does with two of them.
void SettingsPopover::connectModel() {
    connect(&model_.music(), &MusicControls::autoBPMChanged, this, &SettingsPopover::autoBPMChanged);
    connect(&model_.music(), &MusicControls::manualBPMChanged, this, &SettingsPopover::manualBPMChanged);
    connect(&model_.music(), &MusicControls::idleFadeChanged, this,
            [this](bool on) { idleFadePill_->setSelection(kIdleFadeOptions.indexOf(on)); });
    connect(&model_.music(), &MusicControls::stressChanged, this,
            [this] { stressPill_->setSelection(kStressOptions.indexOf(model_.music().stress())); });
    connect(&model_.connections(), &Connections::outputChanged, this, [this](const QString& name) {
        // The pill is null when there was no choice of outputs to offer.
        if (outputPill_) outputPill_->setSelection(outputIndex(name));
    });
    connect(&model_.connections(), &Connections::midiOutChanged, this, &SettingsPopover::midiOutChanged);
    connect(&model_.connections(), &Connections::listenToChanged, this, &SettingsPopover::showListenTo);
}

void SettingsPopover::autoBPMChanged() {
    const bool automatic = model_.music().autoBPM();
    tempoPill_->setSelection(kTempoOptions.indexOf(automatic));
    tempoHelp_->setVisible(automatic);
    tempoRow_->setVisible(!automatic);
    // Brings the slider and the number up to date as the row changes over, so it does not appear
    // with an old tempo.
    manualBPMChanged();
    // After both visibility changes, since the new height depends on which row shows.
    fitWindowToContent();
}

void SettingsPopover::manualBPMChanged() {
    tempoSlider_->setValue(model_.music().manualBPM());
    tempoNumber_->setText(wholeNumber(model_.music().manualBPM()));
}

// Inside a popover that opens above its button, a change of height keeps the bottom edge (next
// to the button) where it is.
void SettingsPopover::fitWindowToContent() {
    QWidget* panel = window();
    // Nothing to do when the settings are a window of their own, or while the window around them
    // is not visible.
    if (panel == this || !panel->isVisible()) return;
    const int bottom = panel->geometry().bottom();
    panel->adjustSize();
    panel->move(panel->x(), bottom - panel->height() + 1);
}

QString SettingsPopover::tempoNumberText() const { return tempoNumber_->text(); }

// Asks for the row's own flag, so the answer is the same whether or not the popover is open.
bool SettingsPopover::showsTempoSlider() const { return !tempoRow_->isHidden(); }

}  // namespace corvatune
