#pragma once

#include <QObject>
#include <memory>
#include <set>

#include "music/Instrument.h"
#include "music/Scale.h"
#include "sensing/StressLevel.h"

namespace corvatune {

class EngineSession;
class SettingsFile;
class StressTester;
struct RestoredSettings;

/// The music's settings: tempo (automatic or manual), volume, sensitivity, the muted
/// instruments, the key, the stress test and the idle fade. Each is a property that notifies when
/// its value changes; assigning one always forwards it to the engine and stores it (all but
/// `muted` and `stress`, which last for the run), even when the value does not change.
/// Main thread only.
class MusicControls : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool autoBPM READ autoBPM WRITE assignAutoBPM NOTIFY autoBPMChanged)
    Q_PROPERTY(double manualBPM READ manualBPM WRITE setManualBPM NOTIFY manualBPMChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(double sensitivity READ sensitivity WRITE setSensitivity NOTIFY sensitivityChanged)
    Q_PROPERTY(std::set<corvatune::Instrument> muted READ muted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(qint64 rootPC READ rootPC WRITE setRootPC NOTIFY rootPCChanged)
    Q_PROPERTY(corvatune::Scale scale READ scale WRITE setScale NOTIFY scaleChanged)
    Q_PROPERTY(corvatune::StressLevel stress READ stress WRITE setStress NOTIFY stressChanged)
    Q_PROPERTY(bool idleFade READ idleFade WRITE setIdleFade NOTIFY idleFadeChanged)

public:
    /// Forwards to `session`'s engine and stores in `settings`; both must outlive it.
    MusicControls(EngineSession& session, std::unique_ptr<StressTester> stresser, SettingsFile& settings,
                  QObject* parent = nullptr);
    ~MusicControls() override;

    /// Assigns each setting `restored` holds.
    void restore(const RestoredSettings& restored);
    /// Hands every setting to the engine, restored or not.
    void applyToEngine();

    bool autoBPM() const { return autoBPM_; }
    void assignAutoBPM(bool on);
    /// Leaving automatic tempo continues at the tempo that is playing (rounded, 60…180).
    void setAutoBPM(bool on);
    double manualBPM() const { return manualBPM_; }
    void setManualBPM(double bpm);
    double volume() const { return volume_; }
    void setVolume(double volume);
    double sensitivity() const { return sensitivity_; }
    void setSensitivity(double sensitivity);
    const std::set<Instrument>& muted() const { return muted_; }
    void setMuted(std::set<Instrument> muted);
    void toggleMute(Instrument instrument);
    qint64 rootPC() const { return rootPC_; }
    /// The views offer only the twelve roots; anything else is reduced to 0…11 first.
    void setRootPC(qint64 rootPC);
    Scale scale() const { return scale_; }
    void setScale(Scale scale);
    StressLevel stress() const { return stress_; }
    void setStress(StressLevel level);
    bool idleFade() const { return idleFade_; }
    void setIdleFade(bool on);

signals:
    void autoBPMChanged(bool);
    void manualBPMChanged(double);
    void volumeChanged(double);
    void sensitivityChanged(double);
    void mutedChanged();
    void rootPCChanged(qint64);
    void scaleChanged();
    void stressChanged();
    void idleFadeChanged(bool);

private:
    void pushTempo();
    void pushKey();

    EngineSession& session_;
    std::unique_ptr<StressTester> stresser_;
    SettingsFile& settings_;
    bool autoBPM_ = true;
    double manualBPM_ = 100;
    double volume_ = 0.75;
    double sensitivity_ = 1.5;
    std::set<Instrument> muted_;
    qint64 rootPC_ = 9;
    Scale scale_ = Scale::minorPent;
    StressLevel stress_ = StressLevel::off;
    bool idleFade_ = true;
};

}  // namespace corvatune
