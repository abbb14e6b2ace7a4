/*
 * Passes each music setting on to whatever plays it. A setter first notes whether the value
 * differs, then updates its field, pushes it to the synth, conductor or stress tester, writes it
 * to the settings file if it persists, and emits last, so a listener finds the new value already
 * handed on. Tempo and key each combine two fields, so their setters go through pushTempo and
 * pushKey, which send both together.
 */
#include "model/MusicControls.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "audio/SynthControl.h"
#include "model/EngineSession.h"
#include "model/SettingsFile.h"
#include "model/SettingsRestore.h"
#include "music/Conductor.h"
#include "music/LiveState.h"
#include "sensing/StressTester.h"

namespace corvatune {

MusicControls::MusicControls(EngineSession& session, std::unique_ptr<StressTester> stresser, SettingsFile& settings,
                             QObject* parent)
    : QObject(parent), session_(session), stresser_(std::move(stresser)), settings_(settings) {}

MusicControls::~MusicControls() = default;

void MusicControls::restore(const RestoredSettings& restored) {
    if (restored.volume) setVolume(*restored.volume);
    if (restored.sensitivity) setSensitivity(*restored.sensitivity);
    if (restored.rootPC) setRootPC(*restored.rootPC);
    if (restored.scale) setScale(*restored.scale);
    // Not setAutoBPM: with false, that would replace the manual tempo by the one now playing and
    // store it.
    if (restored.autoBPM) assignAutoBPM(*restored.autoBPM);
    if (restored.manualBPM) setManualBPM(*restored.manualBPM);
    if (restored.idleFade) setIdleFade(*restored.idleFade);
}

// Pushes the fields directly, because going through the setters would also write untouched
// defaults to the settings file.
void MusicControls::applyToEngine() {
    session_.synth().setVolume(static_cast<float>(volume_));
    session_.conductor().setSensitivity(sensitivity_);
    session_.conductor().setIdleFade(idleFade_);
    pushKey();
    pushTempo();
}

void MusicControls::pushTempo() {
    // An empty optional means automatic tempo. manualBPM_ keeps its value meanwhile, ready for the
    // switch back.
    session_.conductor().setManualBPM(autoBPM_ ? std::nullopt : std::optional<double>(manualBPM_));
}

void MusicControls::pushKey() { session_.conductor().setKey(static_cast<int>(rootPC_), scale_); }

void MusicControls::assignAutoBPM(bool on) {
    const bool changed = on != autoBPM_;
    autoBPM_ = on;
    pushTempo();
    settings_.write(SettingsKeys::autoBPM, std::string(formatSettingBool(on)));
    if (changed) emit autoBPMChanged(on);
}

void MusicControls::setAutoBPM(bool on) {
    if (!on) {
        const LiveSnapshot snap = session_.live().readFrame(session_.clock().now());
        // Runs while autoBPM_ still has its old value: coming from automatic, this push still
        // sends an empty optional, and assignAutoBPM below then sends the new tempo. A playing
        // 127.6 becomes 128, and 200 becomes 180. With no tempo playing (0), the earlier manual
        // one stays.
        if (snap.bpm > 0) setManualBPM(std::clamp(std::round(snap.bpm), 60.0, 180.0));
    }
    assignAutoBPM(on);
}

void MusicControls::setManualBPM(double bpm) {
    const bool changed = bpm != manualBPM_;
    manualBPM_ = bpm;
    pushTempo();
    settings_.write(SettingsKeys::manualBPM, formatSettingNumber(bpm));
    if (changed) emit manualBPMChanged(bpm);
}

void MusicControls::setVolume(double volume) {
    const bool changed = volume != volume_;
    volume_ = volume;
    session_.synth().setVolume(static_cast<float>(volume));
    settings_.write(SettingsKeys::volume, formatSettingNumber(volume));
    if (changed) emit volumeChanged(volume);
}

void MusicControls::setSensitivity(double sensitivity) {
    const bool changed = sensitivity != sensitivity_;
    sensitivity_ = sensitivity;
    session_.conductor().setSensitivity(sensitivity);
    settings_.write(SettingsKeys::sensitivity, formatSettingNumber(sensitivity));
    if (changed) emit sensitivityChanged(sensitivity);
}

void MusicControls::setMuted(std::set<Instrument> muted) {
    const bool changed = muted != muted_;
    muted_ = std::move(muted);
    session_.conductor().setMuted(muted_);
    if (changed) emit mutedChanged();
}

void MusicControls::toggleMute(Instrument instrument) {
    std::set<Instrument> muted = muted_;
    // erase returns 0 when the instrument was not in the set, and only then is it added. Working
    // on a copy leaves muted_ intact for setMuted to compare with.
    if (!muted.erase(instrument)) muted.insert(instrument);
    setMuted(std::move(muted));
}

void MusicControls::setRootPC(qint64 rootPC) {
    // Reduced before the comparison, so 21 while 9 is set counts as no change.
    rootPC = reducedPitchClass(rootPC);  // note names are indexed by it
    const bool changed = rootPC != rootPC_;
    rootPC_ = rootPC;
    pushKey();
    settings_.write(SettingsKeys::rootPC, std::to_string(rootPC));
    if (changed) emit rootPCChanged(rootPC);
}

void MusicControls::setScale(Scale scale) {
    const bool changed = scale != scale_;
    scale_ = scale;
    pushKey();
    // restoreSettings finds the scale again by this display name, so renaming one makes values
    // already stored under the old name unreadable.
    settings_.write(SettingsKeys::scale, std::string(displayName(scale)));
    if (changed) emit scaleChanged();
}

void MusicControls::setStress(StressLevel level) {
    const bool changed = level != stress_;
    stress_ = level;
    stresser_->apply(level);
    if (changed) emit stressChanged();
}

void MusicControls::setIdleFade(bool on) {
    const bool changed = on != idleFade_;
    idleFade_ = on;
    session_.conductor().setIdleFade(on);
    settings_.write(SettingsKeys::idleFade, std::string(formatSettingBool(on)));
    if (changed) emit idleFadeChanged(on);
}

}  // namespace corvatune
