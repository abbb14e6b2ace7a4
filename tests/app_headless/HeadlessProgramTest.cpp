/*
 * Runs the built program as a child process and judges it from outside, by its exit status, its
 * two output streams and the files it leaves. Refused command lines come first, then runs with no
 * audio output, then runs on a private PulseAudio server. There the recording is compared with
 * what the sink received: loudness contours find the place, then the samples are correlated. The
 * MIDI files of a live run and of its replay are compared note by note. Most runs go through one
 * helper that waits for the end; the signal test starts its child itself.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/MidiFileReader.h"
#include "support/PulseAudioServer.h"

namespace corvatune::testing {
namespace {

constexpr double kRate = 44100.0;
// For a program built with the sanitizers (ignored otherwise).
const std::string kLeakSuppressions = leakSuppressionsFor(CORVATUNE_LSAN_SUPPRESSIONS);

// What a finished run left behind; the status stays -1 until the run is over.
struct Outcome {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

/// Runs the program to its end in `directory` with a configuration home of its own.
Outcome runProgram(const QTemporaryDir& directory, std::vector<std::string> arguments,
                   std::vector<std::string> environment = {}, double timeout = 40) {
    const std::string dir = directory.path().toStdString();
    arguments.insert(arguments.begin(), CORVATUNE_PROGRAM);
    // Keeps the user's saved settings out of the run; a test that wants settings writes them under
    // config in the same directory first.
    environment.push_back("XDG_CONFIG_HOME=" + dir + "/config");
    environment.push_back(kLeakSuppressions);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);  // the child starts where we are
    ChildProcess child(ChildProcess::Spec{.arguments = arguments,
                                          .environment = environment,
                                          .standardOutput = dir + "/out.txt",
                                          .standardError = dir + "/err.txt"});
    // The working directory belongs to the whole test process, so it is put back as soon as the
    // child has inherited it. Relative names in the arguments, such as quiet.wav, land in the
    // temporary directory that way.
    std::filesystem::current_path(previous);
    Outcome outcome;
    const int status = child.stop(0, timeout);
    // Follows the habit of shells: death by signal 11 becomes 139 and cannot pass for the exit
    // codes 0, 1 and 2 that the tests expect.
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = readText(dir + "/out.txt");
    outcome.err = readText(dir + "/err.txt");
    return outcome;
}

double rms(const std::vector<float>& samples) {
    if (samples.empty()) return 0;
    // The type of the start value is the type of the sum: 0.0 adds up in double, whereas a plain 0
    // would cut the sum to an integer at each step.
    const double sum = std::inner_product(samples.begin(), samples.end(), samples.begin(), 0.0);
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// The loudness contour in decibels, one value per 5 ms: the limiter on the way to the device
// squeezes the peaks, but onsets stay steps of the contour.
std::vector<double> envelope(const std::vector<float>& samples) {
    constexpr std::size_t kHop = 220;
    std::vector<double> result;
    for (std::size_t start = 0; start + kHop <= samples.size(); start += kHop) {
        double sum = 0;
        for (std::size_t i = start; i < start + kHop; ++i) sum += double(samples[i]) * samples[i];
        // The 1e-4 keeps silence at -4 instead of minus infinity. The logarithm is left without a
        // factor of 20, which would cancel in the normalised correlation anyway.
        result.push_back(std::log10(std::sqrt(sum / kHop) + 1e-4));
    }
    return result;
}

// The normalised correlation of `a` with `b` shifted by `lag` (b[i + lag] against a[i]).
template <typename T>
double correlationAt(const std::vector<T>& a, const std::vector<T>& b, long lag, bool centred) {
    // A shift outside b has no overlap and counts as no match; past this line the unsigned
    // subtraction below cannot wrap around.
    if (lag < 0 || lag >= static_cast<long>(b.size())) return 0;
    const std::size_t n = std::min(a.size(), b.size() - static_cast<std::size_t>(lag));
    double meanA = 0, meanB = 0;
    // Contours are logarithms that mostly sit well away from zero, so unrelated ones could
    // correlate highly if the mean were left in. Audio samples already swing around zero and are
    // compared as they are.
    if (centred) {
        for (std::size_t i = 0; i < n; ++i) {
            meanA += a[i];
            meanB += b[i + static_cast<std::size_t>(lag)];
        }
        meanA /= double(n);
        meanB /= double(n);
    }
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = a[i] - meanA, y = b[i + static_cast<std::size_t>(lag)] - meanB;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

/// How well one second of the recording matches what the sink heard: the contours find where
/// it lies in the sink's stream (up to 4 s later), then the samples there are compared.
/// Window by window, because a device that underruns (a loaded machine) shifts the rest of
/// the sink's stream while the recording, taken before the device, has no gap.
double windowMatch(const std::vector<float>& recorded, const std::vector<float>& heard, std::size_t second) {
    // Has to equal the hop in envelope, because contour positions are turned into sample positions
    // with it.
    constexpr long kHop = 220;
    // The recording needs at least (second + 1) * 44100 samples, as the copy takes a full second
    // from here.
    const auto first = recorded.begin() + static_cast<long>(second * kRate);
    const std::vector<float> window(first, first + static_cast<long>(kRate));
    const std::vector<double> contour = envelope(window);
    const std::vector<double> heardContour = envelope(heard);
    long bestHop = 0;
    double bestContour = -1;
    const long firstHop = static_cast<long>(second * kRate) / kHop;
    for (long hop = firstHop; hop < firstHop + 800; ++hop) {
        // The whole contour has to fit; a short overlap at the end could match by chance.
        if (hop + static_cast<long>(contour.size()) > static_cast<long>(heardContour.size())) break;
        const double c = correlationAt(contour, heardContour, hop, true);
        if (c > bestContour) bestContour = c, bestHop = hop;
    }
    double best = 0;
    // The contour fixes the place only to a hop of 5 ms, too coarse for comparing samples, so the
    // shifts within 441 samples on both sides are tried one by one: 10 ms, or about two hops.
    for (long lag = bestHop * kHop - 441; lag <= bestHop * kHop + 441; ++lag) {
        best = std::max(best, correlationAt(window, heard, lag, false));
    }
    return best;
}

// In this table status 2 stands for arguments that are refused and 1 for a file that cannot be
// written. The runs share one directory, so the check after the loop would find a file left by any
// of them. A single newline in the error text means one message with nothing after it.
TEST(HeadlessProgram, BadArgumentsAndUnwritableRecordingsFailBeforeAnySound) {
    QTemporaryDir directory;
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    } cases[] = {
        {{"--headless", "--duration", "0"}, 2, "--duration needs a number of seconds greater than 0"},
        {{"--headless", "--duration", "ten"}, 2, "--duration needs a number"},
        {{"--headless", "--record"}, 2, "--record needs a value"},
        {{"--headless", "--loud"}, 2, "--headless does not take '--loud'"},
        {{"--headless", "--stress", "loud"}, 2, "--stress needs off, medium or max, not 'loud'"},
        {{"--headless", "--stress-for", "5"}, 2, "--stress-from and --stress-for need --stress LEVEL"},
        {{"--headless", "--stress", "max", "--stress-from", "-1"}, 2, "--stress-from needs a number of seconds from 0"},
        {{"--headless", "--stress", "max", "--stress-for", "0"}, 2, "--stress-for needs a number of seconds greater than 0"},
        {{"--headless", "--record", "/nonexistent/dir/out.wav"}, 1, "cannot record to /nonexistent/dir/out.wav"},
        {{"--headless", "--record", "out.aiff"}, 2, "cannot write 'out.aiff': the known sound formats are .wav, .flac"},
        {{"--headless", "--midi"}, 2, "--midi needs a value"},
        {{"--headless", "--midi", "/nonexistent/dir/song.mid"}, 1, "cannot write /nonexistent/dir/song.mid"},
        {{"--headless", "--midi", "song.mid", "--record", "/nonexistent/dir/out.wav"}, 1, "cannot record to"},
        {{"--headless", "--midi-out=yes"}, 2, "--midi-out does not take a value"},
        {{"--metrics", "--midi-out"}, 2, "--metrics does not take '--midi-out'"},
        {{"--renderer", "fast"}, 2, "--renderer needs gpu or software, not 'fast'"},
        {{"--metrics", "--renderer", "fast"}, 2, "--renderer needs gpu or software, not 'fast'"},
        {{"--replay", "trace.jsonl", "--out", "mix.wav", "--midi-out"}, 2, "--replay does not take '--midi-out'"},
        {{"--headless", "--hits"}, 2, "--hits needs a value"},
        {{"--headless", "--midi", "song.mid", "--hits", "/nonexistent/dir/hits.jsonl"}, 1,
         "cannot write /nonexistent/dir/hits.jsonl"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runProgram(directory, c.arguments, {}, 10);
        EXPECT_EQ(outcome.exitStatus, c.status) << c.says;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(outcome.out, "") << "nothing started";
    }
    // Two cases name song.mid along with another file that cannot be written; the MIDI file must
    // not be left behind when the program gives up.
    EXPECT_FALSE(std::filesystem::exists(directory.filePath("song.mid").toStdString())) << "nothing written";
}

class HeadlessWithoutSoundServer : public ::testing::Test {
protected:
    // No server at this address, and no sound card on the machine: no output at all.
    const std::vector<std::string> noServer = {"PULSE_SERVER=unix:/nonexistent/pulse-native"};
    QTemporaryDir directory;
};

TEST_F(HeadlessWithoutSoundServer, RecordsToTheNamedFileAndSaysSo) {
    const Outcome outcome = runProgram(directory, {"--headless", "--duration", "3", "--record", "quiet.wav"}, noServer);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("No audio output"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("recording to quiet.wav"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("bar "), std::string::npos) << "a status line per bar";
    const auto recording = readStereoWav(directory.filePath("quiet.wav").toStdString());
    EXPECT_EQ(recording.left.size(), std::size_t(3 * kRate)) << "exactly the duration";
    EXPECT_GT(rms(recording.left), 0.01) << "the music was recorded";
}

TEST_F(HeadlessWithoutSoundServer, PlaysWithTheSavedSettings) {
    std::filesystem::create_directories(directory.filePath("config/Corvatune").toStdString());
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before the program starts.
    std::ofstream(directory.filePath("config/Corvatune/Corvatune.conf").toStdString()) << "[General]\nvolume=0\n";
    const Outcome outcome = runProgram(directory, {"--headless", "--duration", "2", "--record", "muted.wav"}, noServer);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    const auto recording = readStereoWav(directory.filePath("muted.wav").toStdString());
    EXPECT_EQ(recording.left.size(), std::size_t(2 * kRate));
    EXPECT_EQ(rms(recording.left), 0.0) << "the saved volume of 0 silences the output";
}

TEST_F(HeadlessWithoutSoundServer, WithoutARecordPathRecordsToAFileItNames) {
    const Outcome outcome = runProgram(directory, {"--headless", "--duration", "1"}, noServer);
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    std::string named;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path().toStdString())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("corvatune-", 0) == 0 && name.ends_with(".wav")) named = name;
    }
    ASSERT_FALSE(named.empty()) << outcome.out;
    EXPECT_NE(outcome.out.find("recording to " + named), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("Recorded 1.00 s to " + named), std::string::npos) << outcome.out;
}

// Uses ChildProcess directly, since runProgram waits for the end and has no way to send a signal
// in mid-run. An exit status of 0 shows that the program caught the signal and shut down in its
// own way; the default action of either signal would make WIFEXITED false.
TEST_F(HeadlessWithoutSoundServer, EndsCleanlyOnSigtermAndSigint) {
    for (const int signal : {SIGTERM, SIGINT}) {
        const std::string dir = directory.path().toStdString();
        ChildProcess child(ChildProcess::Spec{
            .arguments = {CORVATUNE_PROGRAM, "--headless", "--record", dir + "/signal.wav", "--midi", dir + "/signal.mid"},
            .environment = {noServer[0], "XDG_CONFIG_HOME=" + dir + "/config", kLeakSuppressions},
            .standardOutput = dir + "/out.txt"});
        // Once the first bar is announced the music plays and the recording grows.
        for (int wait = 0; wait < 400 && readText(dir + "/out.txt").find("bar ") == std::string::npos; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const int status = child.stop(signal, 10);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << signal << " status " << status;
        const auto recording = readStereoWav(dir + "/signal.wav");
        EXPECT_GT(recording.left.size(), 0u) << "the file was completed";
        EXPECT_NE(readText(dir + "/out.txt").find("Recorded "), std::string::npos);
        const ReadMidiFile midi = readMidiFile(dir + "/signal.mid");
        EXPECT_EQ(midi.error, "") << "the MIDI file was closed cleanly";
        EXPECT_EQ(midi.tracks.size(), 5u);
    }
}

/// A private sound server whose sink already runs, as a real device's does.
class HeadlessOnASoundServer : public ::testing::Test {
protected:
    // A machine without a usable server skips these tests instead of failing them. The address is
    // exported after the start, and the runs depend on that, as they pass no PULSE_SERVER of their
    // own.
    void SetUp() override {
        std::string why;
        if (!server.startWithKeepAlive(&why)) GTEST_SKIP() << "no private PulseAudio server: " << why;
        server.exportAddress();
    }

    PulseAudioServer server;
};

TEST_F(HeadlessOnASoundServer, RecordsWhatTheSinkReceives) {
    QTemporaryDir directory;
    auto sink = server.record("sink.wav");
    // The sink's recorder has to be running before the program starts and is stopped after it
    // ends. windowMatch relies on this order: it looks for the music at the same time or later in
    // the sink's stream, not earlier.
    ASSERT_TRUE(sink->waitUntilRecording());
    const Outcome outcome = runProgram(directory, {"--headless", "--duration", "8", "--record", "out.wav"});
    const auto heard = sink->stop();
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Playing on the default audio output"), std::string::npos) << outcome.out;

    const auto recorded = readStereoWav(directory.filePath("out.wav").toStdString());
    EXPECT_NEAR(double(recorded.left.size()) / kRate, 8.0, 0.2);
    EXPECT_GT(rms(recorded.left), 0.01);
    ASSERT_GT(heard.left.size(), recorded.left.size() / 2) << "the sink heard too little";
    // The same music, up to the slowly moving gain of the limiter on the way to the device,
    // in nearly every second (the first starts with the silence before the first step).
    std::vector<double> matches;
    for (std::size_t second = 1; second < 8; ++second) matches.push_back(windowMatch(recorded.left, heard.left, second));
    const auto good = std::count_if(matches.begin(), matches.end(), [](double m) { return m > 0.9; });
    // Seven windows are compared, seconds 1 to 7, so two may be spoiled, by an underrun for
    // instance.
    EXPECT_GE(good, 5) << ::testing::PrintToString(matches);
}

// Each track's notes as (note, velocity) in file order; false when a note-off has no note or a
// note never ends.
bool notesOf(const ReadMidiFile& midi, std::vector<std::vector<std::pair<int, int>>>& notes) {
    bool paired = true;
    for (const auto& track : midi.tracks) {
        // Counts the open notes per pitch, so a note may be struck again before its first end.
        std::map<int, int> sounding;
        // Added even if the track has no notes, which keeps the track positions aligned when two
        // files are compared.
        notes.emplace_back();
        for (const auto& event : track.events) {
            if (event.noteOn()) notes.back().emplace_back(event.data1, event.data2), ++sounding[event.data1];
            // The count is tested before it is decreased, so a note-off at 0 fails. After a
            // failure the short circuit skips the decrease, which no longer matters because the
            // result stays false.
            if (event.noteOff()) paired = paired && sounding[event.data1]-- > 0;
        }
        for (const auto& [note, count] : sounding) paired = paired && count == 0;
    }
    return paired;
}

// The replay turns the captured trace into notes again, so both files must agree track by track in
// pitch, velocity and order; the times of the notes are not compared.
TEST_F(HeadlessOnASoundServer, WritesEveryHitPlayedToTheMidiFile) {
    QTemporaryDir directory;
    const Outcome live = runProgram(directory, {"--headless", "--duration", "10", "--midi", "live.mid", "--capture", "t.jsonl"});
    ASSERT_EQ(live.exitStatus, 0) << live.err;
    // The capture replayed schedules the hits the live run played: the same notes.
    const Outcome again = runProgram(directory, {"--replay", "t.jsonl", "--midi", "again.mid"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    const ReadMidiFile played = readMidiFile(directory.filePath("live.mid").toStdString());
    const ReadMidiFile replayed = readMidiFile(directory.filePath("again.mid").toStdString());
    ASSERT_EQ(played.error, "");
    ASSERT_EQ(replayed.error, "");
    std::vector<std::vector<std::pair<int, int>>> playedNotes, replayedNotes;
    EXPECT_TRUE(notesOf(played, playedNotes)) << "every note ends, and no note-off is without its note";
    EXPECT_TRUE(notesOf(replayed, replayedNotes));
    std::size_t count = 0;
    for (const auto& track : playedNotes) count += track.size();
    // However quiet the machine, two kicks a bar always sound: at least five in ten seconds.
    EXPECT_GE(count, 5u) << "ten seconds of music";
    EXPECT_EQ(playedNotes, replayedNotes);
}

}  // namespace
}  // namespace corvatune::testing
