/*
 * Runs the music without a window: it parses the options, opens the requested files, builds the
 * model on an audio output and lets a 20 ms timer drive the rest from Qt's event loop. The timer
 * prints the status, follows the stress plan and asks the loop to exit when the time is up, a stop
 * is requested or the model reports an error. The files are opened before the model is built,
 * since its hooks write into them. At the end the recorder is finished once the session is shut
 * down, the other files after the model is destroyed.
 */
#include "app/HeadlessCommand.h"
#include "app/StopSignals.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/DiagnosticsReport.h"
#include "app/FleetOptions.h"
#include "app/HitListFile.h"
#include "app/MprisService.h"
#include "app/OutputRecorder.h"
#include "app/SleepWatcher.h"
#include "midi/MidiFileRecorder.h"
#include "model/AppModel.h"
#include "model/LiveMidiOut.h"
#include "music/LiveState.h"
#include "music/ScoreFanOut.h"
#include "platform/HostClock.h"
#include "platform/SoundFormat.h"
#include "platform/audio/DefaultOutput.h"
#include "replay/TraceCapture.h"
#include "sensing/PrometheusClient.h"
#include "sensing/CoreTopology.h"

namespace corvatune {
namespace {

constexpr double kSampleRate = 44100.0;
constexpr int kPollMilliseconds = 20;
/// A recording that has not filled its length this long after its due end is cut short.
constexpr double kRecordingGrace = 10.0;

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    // The live status line ends without a newline, so a line-buffered terminal would hold it back
    // without the flush.
    std::fflush(stdout);
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

/// One headless run: the model, the optional recorder, the status line and the end.
class HeadlessRun {
public:
    HeadlessRun(HeadlessOptions options, bool liveLine) : options_(std::move(options)), liveLine_(liveLine) {}

    /// Opens the recording (if any) and builds the model; false after saying why (and with no
    /// MIDI file left behind).
    bool prepare() {
        if (options_.midiPath && !openMidi()) return false;
        // The conditions short-circuit: the first file that fails to open stops the later ones
        // from being opened, and control falls to the discards below. A failure in startOutput()
        // ends up there too.
        const bool opened = (!options_.hitsPath || openHits()) && (!options_.recordPath || openRecording()) &&
                            (!options_.capturePath || openCapture());
        if (opened) {
            if (options_.midiOut) connectMidiOut();
            if (startOutput()) return true;
        }
        if (midi_) midi_->discard();
        if (hits_) hits_->discard();
        return false;
    }

    void start() {
        started_ = HostClock::nowSeconds();
        model_->session().togglePlayback();
        if (DiagnosticsReport::requested()) diagnostics_.emplace(*model_, false);
        // Called once by hand so that a plan with stressFrom 0 takes effect now instead of at the
        // first timer tick.
        followStressPlan();
        QObject::connect(&poll_, &QTimer::timeout, [this] { poll(); });
        poll_.start(kPollMilliseconds);
    }

    /// Fades out, completes the recording and says how it went.
    int finish() {
        poll_.stop();
        if (liveLine_ && printedStatus_) say("\n");
        // Both hold callbacks or references into the model, so they go before it is shut down and
        // destroyed.
        sleepWatcher_.reset();
        mpris_.reset();
        model_->music().setStress(StressLevel::off);
        model_->session().shutDown();
        if (diagnostics_) {
            // The report holds a reference to the model, so its last line is printed and the
            // object removed while the model still exists.
            diagnostics_->report();
            diagnostics_.reset();
        }
        if (recorder_) {
            const bool written = recorder_->finish();
            const double length = static_cast<double>(recorder_->framesAccepted()) / kSampleRate;
            if (!written) {
                std::fprintf(stderr, "corvatune: the recording %s failed: %s\n", recorder_->path().c_str(),
                             recorder_->error().c_str());
                exitStatus_ = 1;
            } else {
                say("Recorded " + seconds(length) + " s to " + recorder_->path() + "\n");
            }
            if (recorder_->framesDropped() > 0) {
                std::fprintf(stderr, "corvatune: the disk fell behind; %s s of the recording were dropped\n",
                             seconds(static_cast<double>(recorder_->framesDropped()) / kSampleRate).c_str());
            }
        }
        // The conductor feeds the score listeners and the capture, so the model is destroyed
        // before MIDI out is turned off and the files are completed.
        model_.reset();
        midiOut_.turnOff();
        // Each file is completed on its own: a failure sets status 1 but does not keep the next
        // file from being finished.
        if (hits_ && !hits_->close()) {
            std::fprintf(stderr, "corvatune: the hit list %s failed\n", hits_->path().c_str());
            exitStatus_ = 1;
        }
        if (midi_ && !midi_->finish()) {
            std::fprintf(stderr, "corvatune: the MIDI file %s failed: %s\n", midi_->path().c_str(), midi_->error().c_str());
            exitStatus_ = 1;
        }
        if (capture_ && !capture_->finish()) {
            std::fprintf(stderr, "corvatune: the capture %s failed: %s\n", capture_->path().c_str(),
                         capture_->error().c_str());
            exitStatus_ = 1;
        }
        return exitStatus_;
    }

private:
    /// Opens the default output, or plays silently and records without one, and builds the model.
    bool startOutput() {
        DefaultOutput output = openDefaultOutput(MissingOutput::playSilently, options_.outputName);
        const bool onDevice = output.onDevice;
        if (!onDevice) {
            // When no device was opened, the run gets a recording named after the current time;
            // one given with --record is already open and is kept. Failing to open the new one is
            // the only way this method returns false.
            if (!options_.recordPath) {
                options_.recordPath = defaultRecordingName(std::time(nullptr));
                if (!openRecording()) return false;
            }
        }
        // The poller has to exist before buildModel(), whose adjustment looks at poller_, and
        // before traceHeader(), which reads the fleet's core kinds.
        if (options_.fleet) startFleet();
        // Filled before the model is built, because the adjustment hands over the score only if it
        // has a listener by then.
        gatherScoreListeners();
        const std::string where =
            options_.outputName.empty() ? "the default audio output" : "the audio output " + options_.outputName;
        say(std::string(onDevice ? "Playing on " + where : "No audio output: playing silently in real time") +
            (recorder_ ? ", recording to " + recorder_->path() : std::string()) + ". Ctrl+C stops.\n");
        buildModel(std::move(output.backend));
        if (capture_) capture_->begin(traceHeader());
        return true;
    }

    void buildModel(std::unique_ptr<AudioBackend> backend) {
        AppModel::Options modelOptions;
        if (recorder_) {
            // The hook keeps a bare pointer to the recorder, which therefore has to be open by now
            // and stay alive until the model is gone.
            modelOptions.hearOutput = [recorder = recorder_.get()](SharedPcmBuffer buffer) { recorder->consume(buffer); };
        }
        // The fleet's figures replace the computer's first; a capture then records whichever it gets.
        EngineFactory::ConductorAdjustment adjust = [this](Conductor::Parts& parts) {
            if (poller_) useFleet(parts, poller_);
            if (capture_) capture_->attach(parts);
            if (!score_.empty()) parts.score = &score_;
        };
        model_ = std::make_unique<AppModel>(
            EngineFactory::forOutput(EngineFactory::AudioOutput::on(std::move(backend)), std::move(adjust)),
            std::move(modelOptions));
        model_->session().setWindowVisible(false);  // nothing draws the spectrum here
        QObject::connect(&model_->session(), &EngineSession::audioNotice, [this](const QString& message) {
            // On a terminal the cursor still stands at the end of the status line, so a newline
            // goes out first. Clearing printedStatus_ keeps a second message in a row from adding
            // an empty line; sayProblem() does the same.
            std::fprintf(stderr, "%scorvatune: %s\n", liveLine_ && printedStatus_ ? "\n" : "", message.toStdString().c_str());
            printedStatus_ = false;
        });
        sleepWatcher_ = std::make_unique<SleepWatcher>(
            [this] { model_->session().fadeOutForSleep(); },
            [this] { model_->session().systemDidWake(); });
        // Quit from the desktop's media controls ends the run as Ctrl+C does, with the fade.
        mpris_ = std::make_unique<MprisService>(*model_, nullptr, [] { QCoreApplication::exit(0); });
    }

    bool openRecording() {
        recorder_ = std::make_unique<OutputRecorder>();
        std::optional<std::uint64_t> limit;
        // The limit is a count of frames rounded to the nearest: 2.5 s gives 110250. Without a
        // duration there is no limit, and the recording lasts until the run ends.
        if (options_.durationSeconds) limit = static_cast<std::uint64_t>(std::llround(*options_.durationSeconds * kSampleRate));
        if (recorder_->open(*options_.recordPath, kSampleRate, limit)) return true;
        std::fprintf(stderr, "corvatune: cannot record to %s: %s\n", options_.recordPath->c_str(),
                     recorder_->error().c_str());
        return false;
    }

    bool openHits() {
        hits_ = std::make_unique<HitListFile>();
        if (hits_->open(*options_.hitsPath)) return true;
        std::fprintf(stderr, "corvatune: cannot write %s\n", options_.hitsPath->c_str());
        // Dropped here so that prepare() does not call discard() on a list that was never opened.
        hits_.reset();
        return false;
    }

    /// Live MIDI out joins the music when a JACK server runs; without one the music plays on.
    void connectMidiOut() {
        if (const std::string error = midiOut_.turnOn(); !error.empty()) {
            std::fprintf(stderr, "corvatune: MIDI out: %s\n", error.c_str());
        }
    }

    void sayProblem(const char* text) {
        std::fprintf(stderr, "%scorvatune: %s\n", liveLine_ && printedStatus_ ? "\n" : "", text);
        printedStatus_ = false;
    }

    /// The listeners of the score, in a fixed order: the MIDI file, the hit list, MIDI out.
    void gatherScoreListeners() {
        score_.add(midi_.get());
        score_.add(hits_.get());
        if (options_.midiOut) score_.add(&midiOut_.listener());
    }

    bool openCapture() {
        capture_ = std::make_unique<TraceCapture>();
        if (capture_->open(*options_.capturePath)) return true;
        std::fprintf(stderr, "corvatune: cannot capture to %s: %s\n", options_.capturePath->c_str(),
                     capture_->error().c_str());
        return false;
    }

    bool openMidi() {
        midi_ = std::make_unique<MidiFileRecorder>();
        if (midi_->open(*options_.midiPath, true)) return true;
        std::fprintf(stderr, "corvatune: cannot write %s: %s\n", options_.midiPath->c_str(), midi_->error().c_str());
        return false;
    }

    /// The settings the conductor starts with, as the model forwarded them, and the core kinds.
    TraceHeader traceHeader() const {
        TraceHeader header;
        // Automatic tempo is written as no tempo at all, so the manual value is recorded only
        // while it is in force.
        header.settings = MusicSettings{static_cast<int>(model_->music().rootPC()), model_->music().scale(), model_->music().sensitivity(),
                                        model_->music().autoBPM() ? std::nullopt : std::optional<double>(model_->music().manualBPM()),
                                        model_->music().idleFade(), model_->music().muted()};
        header.kinds = poller_ ? poller_->status().topology.kinds : CoreTopology::current().kinds;
        return header;
    }

    /// Starts polling the fleet and waits for the first answer (or failure), so that the music
    /// and a capture's header start from the fleet's machines.
    void startFleet() {
        poller_ = std::make_shared<PrometheusPoller>(*options_.fleet);
        poller_->waitForPoll(0, PrometheusClient::kTimeoutSeconds + 1.0);
        reportFleet();
    }

    void reportFleet() {
        const PrometheusPoller::Status status = poller_->status();
        if (liveLine_ && printedStatus_ && !status.error.empty() && status.polls > 0) say("\n");
        if (fleetMessages_.report(status, poller_->server())) printedStatus_ = false;
    }

    void poll() {
        if (poller_) reportFleet();
        if (midiOut_.checkLost()) sayProblem("MIDI out: the JACK server has shut down");
        if (!model_->window().errorMessage().isEmpty()) {
            sayProblem(model_->window().errorMessage().toStdString().c_str());
            exitStatus_ = 1;
            // The loop's exit code is not used: runHeadless() returns what finish() gives, so the
            // failure travels in exitStatus_.
            QCoreApplication::exit(0);
            return;
        }
        printStatusOnNewBar();
        followStressPlan();
        if (stopWasRequested() || timeIsUp()) QCoreApplication::exit(0);
    }

    /// Starts and ends the stress test when its time comes.
    void followStressPlan() {
        if (!options_.stress) return;
        const double elapsed = HostClock::nowSeconds() - started_;
        // The plan covers a half-open span: from 10 for 5 means the level is on at 10 s and off
        // again at 15 s. Without stressFor it stays on until finish() turns it off.
        const bool due = elapsed >= options_.stressFrom &&
                         (!options_.stressFor || elapsed < options_.stressFrom + *options_.stressFor);
        const StressLevel level = due ? *options_.stress : StressLevel::off;
        if (level != model_->music().stress()) model_->music().setStress(level);
    }

    bool timeIsUp() const {
        // With a duration of 30 s, a run without a recorder ends at the first tick at or after 30
        // s; one with a recorder ends when the recorder is full, or after 40 s if it never fills.
        if (!options_.durationSeconds) return false;
        const double elapsed = HostClock::nowSeconds() - started_;
        // A recording ends when it holds its whole length, whenever the output began.
        if (recorder_) return recorder_->isComplete() || elapsed > *options_.durationSeconds + kRecordingGrace;
        return elapsed >= *options_.durationSeconds;
    }

    void printStatusOnNewBar() {
        const LiveSnapshot snap = model_->session().live().readFrame(model_->session().clock().now());
        // A snapshot with no tempo is passed over. Comparing for difference, not for growth, also
        // prints a line when the bar number jumps back.
        if (snap.bpm <= 0 || snap.bar == lastBar_) return;
        lastBar_ = snap.bar;
        const std::string line = formatHeadlessStatus(snap, model_->music().muted());
        // On a terminal the carriage return and the erase sequence replace the old line, so a
        // shorter text leaves no remains; elsewhere each bar gets a line of its own.
        say(liveLine_ ? "\r\033[K" + line : line + "\n");
        printedStatus_ = true;
    }

    HeadlessOptions options_;
    bool liveLine_;
    // The recorder outlives the model, whose tap thread feeds it.
    std::unique_ptr<OutputRecorder> recorder_;
    // The capture outlives the model too: the conductor's hooks write into it.
    std::unique_ptr<TraceCapture> capture_;
    std::unique_ptr<MidiFileRecorder> midi_;
    std::unique_ptr<HitListFile> hits_;
    // MIDI out and the fan-out of the score outlive the model too.
    LiveMidiOut midiOut_;
    ScoreFanOut score_;
    // The fleet's poller, shared with the conductor's figure source.
    std::shared_ptr<PrometheusPoller> poller_;
    FleetMessages fleetMessages_;
    // Members are destroyed in reverse order, so everything the model writes into stands above it,
    // and everything that refers to the model stands below. Keep to this when adding a member: it
    // covers the runs that end in prepare() without a call to finish().
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<SleepWatcher> sleepWatcher_;
    std::unique_ptr<MprisService> mpris_;
    std::optional<DiagnosticsReport> diagnostics_;
    QTimer poll_;
    double started_ = 0;
    // Starts at -1, so bar 0 counts as new.
    std::int64_t lastBar_ = -1;
    // True from a printed status line until the next message; together with liveLine_ it tells
    // whether the cursor is still on that line.
    bool printedStatus_ = false;
    int exitStatus_ = 0;
};

}  // namespace

namespace {

/// A number of seconds in (0, 1e7], or 0 too when `zeroAllowed`.
std::optional<double> parseSeconds(const std::string& value, bool zeroAllowed) {
    const std::optional<double> seconds = parseNumber<double>(value);
    // A NaN would pass the range comparisons, so isfinite() is needed to refuse it. The upper
    // bound also keeps the frame count well within 64 bits: 1e7 s at 44100 Hz is 4.41e11 frames.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || (*seconds == 0 && !zeroAllowed) || *seconds > 1e7) {
        return std::nullopt;
    }
    return seconds;
}

std::optional<StressLevel> parseStressLevel(const std::string& value) {
    if (value == "off") return StressLevel::off;
    if (value == "medium") return StressLevel::medium;
    if (value == "max") return StressLevel::max;
    return std::nullopt;
}

}  // namespace

std::optional<HeadlessOptions> parseHeadlessOptions(const CommandLine& command, std::string& error) {
    if (command.entry == CommandLine::Entry::invalid) {
        error = command.error;
        return std::nullopt;
    }
    HeadlessOptions options;
    options.recordPath = command.value("record");
    if (options.recordPath) error = checkSoundFormat(*options.recordPath);
    // `error` is tested even when no recording was asked for, so callers have to pass it in empty.
    if (!error.empty()) return std::nullopt;
    options.capturePath = command.value("capture");
    options.midiPath = command.value("midi");
    options.outputName = command.value("output").value_or("");
    options.hitsPath = command.value("hits");
    options.midiOut = command.has("midi-out");
    if (const auto level = command.value("stress")) {
        options.stress = parseStressLevel(*level);
        if (!options.stress) {
            error = "--stress needs off, medium or max, not '" + *level + "'";
            return std::nullopt;
        }
    }
    for (const char* name : {"duration", "stress-from", "stress-for"}) {
        const auto value = command.value(name);
        if (!value) continue;
        // Only --stress-from may be 0, so this flag also picks the field to set further down.
        const bool zeroAllowed = std::string_view(name) == "stress-from";
        const std::optional<double> seconds = parseSeconds(*value, zeroAllowed);
        if (!seconds) {
            error = "--" + std::string(name) + " needs a number of seconds " + (zeroAllowed ? "from 0" : "greater than 0") +
                    ", not '" + *value + "'";
            return std::nullopt;
        }
        if (std::string_view(name) == "duration") {
            options.durationSeconds = seconds;
        } else if (zeroAllowed) {
            options.stressFrom = *seconds;
        } else {
            options.stressFor = seconds;
        }
    }
    if ((command.has("stress-from") || command.has("stress-for")) && !options.stress) {
        error = "--stress-from and --stress-for need --stress LEVEL";
        return std::nullopt;
    }
    options.fleet = parseFleetOptions(command, error);
    // An empty options.fleet can mean no --prometheus or a bad value; only `error` tells which.
    if (!error.empty()) return std::nullopt;
    return options;
}

std::string defaultRecordingName(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char name[64];
    std::strftime(name, sizeof name, "corvatune-%Y%m%d-%H%M%S.wav", &local);
    return name;
}

std::string formatHeadlessStatus(const LiveSnapshot& snap, const std::set<Instrument>& muted) {
    std::string mutedNames;
    for (const Instrument instrument : muted) mutedNames += (mutedNames.empty() ? "" : ", ") + std::string(label(instrument));
    char line[160];
    // snprintf cuts a long list of muted names at 159 characters instead of overrunning the array.
    // The load is a fraction, so 0.42 is shown as 42%.
    std::snprintf(line, sizeof line, "bar %4lld  %-5s %3.0f BPM  load %3.0f%%  idle %-3s  muted: %s",
                  static_cast<long long>(snap.bar), snap.chord.c_str(), snap.bpm, snap.load * 100,
                  snap.idle ? "yes" : "no", mutedNames.empty() ? "none" : mutedNames.c_str());
    return line;
}

int runHeadless(const CommandLine& command, int argc, char** argv) {
    std::string error;
    // Bad options end the command with 2 before signal handling or Qt is set up.
    auto options = parseHeadlessOptions(command, error);
    if (!options) {
        std::fprintf(stderr, "corvatune: %s\n", error.c_str());
        return 2;
    }
    installStopSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Corvatune");
    // Declared after the application, so the run with its timer is destroyed first. The flag is
    // true only if standard output is a terminal.
    HeadlessRun run(std::move(*options), isatty(STDOUT_FILENO) == 1);
    if (!run.prepare()) return 1;
    run.start();
    QCoreApplication::exec();
    return run.finish();
}

}  // namespace corvatune
