/*
 * Runs a throwaway sound server in a temporary directory and drives it with the command line
 * clients pactl, pacat and parec. A start goes through startOn, which launches pulseaudio itself
 * or hands over to the PipeWire variant, and success means that the socket accepted a connection.
 * Queries run pactl into a file and pick the answer out of its text. Recordings are WAV files that
 * parec writes and readStereoWav parses. Sockets, logs, probes and recordings share directory_, so
 * the child processes are stopped before it is deleted.
 */
#include "support/PulseAudioServer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace corvatune::testing {

PulseAudioServer::PulseAudioServer(std::string sinkName, Kind kind) : sinkName_(std::move(sinkName)), kind_(kind) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pulse-test.XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern becomes the real path. On failure
    // directory_ stays empty, which startOn reports and the destructor checks before it deletes
    // anything.
    if (mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
    address_ = "unix:" + directory_ + "/pulse-native";
}

PulseAudioServer::~PulseAudioServer() {
    for (auto& [name, keepAlive] : addedKeepAlives_) keepAlive.stop(SIGKILL);
    keepAlive_.stop(SIGKILL);
    daemon_.stop(SIGKILL);
    for (ChildProcess& service : pipeWireServices_) service.stop(SIGKILL);
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

// The socket is a parameter because during a start the server may still listen at a path other
// than address_. The private runtime directory keeps the clients away from the desktop's own
// server.
std::vector<std::string> PulseAudioServer::clientEnvironment(const std::string& socket) const {
    return {"PULSE_SERVER=unix:" + socket, "XDG_RUNTIME_DIR=" + directory_};
}

bool PulseAudioServer::start(std::string* error, double timeoutSeconds) {
    return startOn(directory_ + "/pulse-native", error, timeoutSeconds);
}

bool PulseAudioServer::startWithKeepAlive(std::string* error, double timeoutSeconds) {
    const std::string hidden = directory_ + "/pulse-hidden";
    // The timeout applies to this step and again to the wait for the sink, so 5 s can become about
    // 10 s in all.
    if (!startOn(hidden, error, timeoutSeconds)) return false;
    // A short latency keeps the sink working in short stretches: at pacat's default it renders
    // up to two seconds ahead, and a recording begun meanwhile hears nothing until that ends.
    keepAlive_ = keepAliveOn(hidden, sinkName_, {"--latency-msec=20"});
    // A new null sink sleeps through its first two seconds or so; a stream that connects in that
    // time waits for it, as no real device would make it wait.
    if (!waitUntilTheSinkPlays(hidden, sinkName_, timeoutSeconds)) {
        if (error) *error = "the server's sink did not start playing";
        return false;
    }
    const std::string shown = directory_ + "/pulse-native";
    // A listening Unix socket stays bound to its file through a rename, so clients can connect at
    // the new path at once. The rename also replaces a socket file left there by a killed server.
    if (std::rename(hidden.c_str(), shown.c_str()) == 0) return true;
    if (error) *error = "could not move the server's socket into place";
    return false;
}

bool PulseAudioServer::startOn(const std::string& socket, std::string* error, double timeoutSeconds) {
    if (directory_.empty()) {
        if (error) *error = "no temporary directory for the server";
        return false;
    }
    if (kind_ == Kind::pipeWire) return startPipeWireOn(socket, error, timeoutSeconds);
    const std::string log = directory_ + "/daemon.log";
    ChildProcess::Spec spec;
    // With -n the default script is not loaded, so the server has just the modules named here and
    // opens no sound card. The negative idle time keeps it alive while no client is connected.
    spec.arguments = {"pulseaudio",
                      "--daemonize=no",
                      "--exit-idle-time=-1",
                      "-n",
                      "--use-pid-file=no",
                      "--load=module-null-sink sink_name=" + sinkName_,
                      "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                      "--load=module-always-sink"};
    // A HOME of its own keeps the user's PulseAudio settings and cookie out of the test.
    spec.environment = {"XDG_RUNTIME_DIR=" + directory_, "HOME=" + directory_};
    spec.standardError = log;
    daemon_ = ChildProcess(spec);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // A daemon that has already exited will not come up, so the rest of the timeout is not
        // waited out.
        if (!daemon_.isRunning()) break;
        if (acceptsClients(socket)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    daemon_.stop(SIGKILL);
    if (error) *error = lastWords(log);
    return false;
}

std::string PulseAudioServer::lastWords(const std::string& log) const {
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = kind_ == Kind::pipeWire ? "pipewire-pulse" : "pulseaudio";
    // The log is quoted when there is one. Only an empty log together with a daemon that was not
    // started gives "could not be run".
    return daemon_.isStarted() || !text.empty() ? name + " did not come up: " + text : name + " could not be run";
}

namespace {

// The session manager would otherwise open the machine's own sound cards, cameras and Bluetooth
// devices: a test's server has its null sinks only. Its configuration files run in name order,
// so these come after the defaults and before the monitors are enabled.
void keepSessionManagerToTheTest(const std::string& config) {
    // Opening a file for writing does not create its parent directories, so they come first.
    std::filesystem::create_directories(config + "/main.lua.d");
    std::filesystem::create_directories(config + "/bluetooth.lua.d");
    std::ofstream(config + "/main.lua.d/60-tests.lua")
        << "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n";
    std::ofstream(config + "/bluetooth.lua.d/60-tests.lua") << "bluez_monitor.enabled = false\n";
}

}  // namespace

// PipeWire's three services share the runtime directory; pipewire-pulse listens at pulse/native
// in it. The null sink is made through the protocol, as a user would, and the socket is moved to
// where the tests look only once the sink is the default.
bool PulseAudioServer::startPipeWireOn(const std::string& socket, std::string* error, double timeoutSeconds) {
    // The bus address must match the one dbus-daemon is given below, and XDG_CONFIG_HOME must be
    // the parent of the wireplumber directory written next.
    const std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + directory_, "HOME=" + directory_,
                                                  "XDG_CONFIG_HOME=" + directory_ + "/config",
                                                  "PIPEWIRE_RUNTIME_DIR=" + directory_,
                                                  "DBUS_SESSION_BUS_ADDRESS=unix:path=" + directory_ + "/bus"};
    keepSessionManagerToTheTest(directory_ + "/config/wireplumber");
    const auto service = [&](std::vector<std::string> arguments) {
        // The log's name is taken before the arguments are moved away on the next line. For
        // pipewire-pulse it gives pipewire-pulse.log, the file that lastWords reads at the end.
        const std::string log = directory_ + "/" + arguments.front() + ".log";
        return ChildProcess({.arguments = std::move(arguments), .environment = environment, .standardInput = "/dev/null",
                             .standardOutput = "/dev/null", .standardError = log});
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // Returns no result: a service that exits or stays silent until the shared deadline shows up
    // later, when pipewire-pulse does not answer or the sink cannot be made.
    const auto waitFor = [&](ChildProcess& process, const std::string& path) {
        while (std::chrono::steady_clock::now() < deadline && process.isRunning() && !acceptsClients(path)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    // The session manager needs a session bus: a private one, so that nothing of the desktop's
    // is touched. The other two connect to pipewire once, at their start: it must listen first.
    pipeWireServices_.clear();
    // The bus goes in first, so front() is the bus here. Adding a service may move the others in
    // memory, so no reference to an element is kept across a push_back.
    pipeWireServices_.push_back(service({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + directory_ + "/bus"}));
    waitFor(pipeWireServices_.front(), directory_ + "/bus");
    pipeWireServices_.push_back(service({"pipewire"}));
    waitFor(pipeWireServices_.back(), directory_ + "/pipewire-0");
    pipeWireServices_.push_back(service({"wireplumber"}));
    daemon_ = service({"pipewire-pulse"});
    const std::string own = directory_ + "/pulse/native";
    waitFor(daemon_, own);
    // pactl prints the new module's index on success, so empty output means that the sink was
    // refused. The loop below is then skipped and control falls through to the cleanup.
    const bool sinkMade = acceptsClients(own) &&
                          !pactlOn(own, {"load-module", "module-null-sink", "sink_name=" + sinkName_}).empty();
    while (sinkMade && std::chrono::steady_clock::now() < deadline) {
        pactlOn(own, {"set-default-sink", sinkName_});
        // The request is repeated until the server reports the sink back as its default. pactl
        // ends its answer with a newline, which the comparison has to include.
        if (pactlOn(own, {"get-default-sink"}) == sinkName_ + "\n") {
            if (std::rename(own.c_str(), socket.c_str()) == 0) return true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reached by a timeout, a refused sink or a failed rename. The services are stopped here so
    // that a failed start leaves none of them running.
    daemon_.stop(SIGKILL);
    for (ChildProcess& running : pipeWireServices_) running.stop(SIGKILL);
    if (error) *error = lastWords(directory_ + "/pipewire-pulse.log");
    return false;
}

namespace {

// Whether the file at `path` holds at least `bytes` within `timeoutSeconds`.
bool waitUntilFileHolds(const std::string& path, std::uintmax_t bytes, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // With an error code a missing file does not throw. It counts as "not yet", since the
        // recorder may not have created it.
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (!error && size >= bytes) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

bool PulseAudioServer::waitUntilTheSinkPlays(const std::string& socket, const std::string& sink,
                                             double timeoutSeconds) const {
    const std::string probe = directory_ + "/sink-probe.raw";
    ChildProcess::Spec spec;
    spec.arguments = {"parec", "--latency-msec=20", "-d", sink + ".monitor", "--raw"};
    spec.environment = clientEnvironment(socket);
    spec.standardOutput = probe;
    ChildProcess parec(spec);
    // Raw output has no header, so a single byte already proves that the monitor delivers samples.
    const bool plays = waitUntilFileHolds(probe, 1, timeoutSeconds);
    parec.stop(SIGKILL);
    std::error_code ignored;
    // Removed so that bytes from this probe cannot count as sound from the next sink.
    std::filesystem::remove(probe, ignored);
    return plays;
}

// Connects for real instead of looking for the file: a killed daemon can leave its socket file
// behind, and a connection to that is refused.
bool PulseAudioServer::acceptsClients(const std::string& socketPath) const {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the copy stops one byte short of the array, so the path stays
    // terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

// directory_ and address_ are kept, so a later start comes back at the same address.
void PulseAudioServer::kill() {
    keepAlive_.stop(SIGKILL);
    daemon_.stop(SIGKILL);
    for (ChildProcess& service : pipeWireServices_) service.stop(SIGKILL);
}

bool PulseAudioServer::isRunning() { return daemon_.isRunning(); }

// Replaces a value already set. It changes the environment of the whole process, so it has to run
// before a client reads the variable.
void PulseAudioServer::exportAddress() const { setenv("PULSE_SERVER", address_.c_str(), 1); }

void PulseAudioServer::startKeepAlive() { keepAlive_ = keepAliveOn(directory_ + "/pulse-native", sinkName_, {}); }

ChildProcess PulseAudioServer::keepAliveOn(const std::string& socket, const std::string& sink,
                                           const std::vector<std::string>& options) const {
    ChildProcess::Spec spec;
    spec.arguments = {"pacat"};
    spec.arguments.insert(spec.arguments.end(), options.begin(), options.end());
    spec.arguments.insert(spec.arguments.end(), {"-d", sink});
    spec.environment = clientEnvironment(socket);
    // Zero samples are silence, and /dev/zero has no end, so pacat plays until it is stopped.
    spec.standardInput = "/dev/zero";
    return ChildProcess(spec);
}

void PulseAudioServer::stopKeepAlive() { keepAlive_.stop(SIGKILL); }

std::unique_ptr<PulseAudioServer::Recorder> PulseAudioServer::record(const std::string& fileName,
                                                                     const std::string& sink) const {
    // The file lies in the server's directory and is deleted with it, so a recording has to be
    // read back while the server object exists.
    return std::make_unique<Recorder>(*this, directory_ + "/" + fileName, sink.empty() ? sinkName_ : sink);
}

std::string PulseAudioServer::pactl(const std::vector<std::string>& arguments) const {
    return pactlOn(directory_ + "/pulse-native", arguments);
}

// Calls share one output file, so they must run one after another. Standard error is not captured:
// a refused command typically gives an empty string.
std::string PulseAudioServer::pactlOn(const std::string& socket, const std::vector<std::string>& arguments) const {
    const std::string output = directory_ + "/pactl.out";
    ChildProcess::Spec spec;
    spec.arguments = {"pactl"};
    spec.arguments.insert(spec.arguments.end(), arguments.begin(), arguments.end());
    spec.environment = clientEnvironment(socket);
    spec.standardOutput = output;
    ChildProcess pactl(spec);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pactl.isRunning() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Ends a pactl that hangs past the 5 s. Whatever it had printed by then is still returned.
    pactl.stop(SIGKILL);
    std::ifstream in(output);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool PulseAudioServer::addSink(const std::string& name, const std::string& description) {
    const bool loaded = !pactl({"load-module", "module-null-sink", "sink_name=" + name,
                                "sink_properties=device.description=" + description})
                             .empty();
    if (!loaded) return false;
    // As for the server's own sink: a real device does not sleep through its first seconds.
    const std::string socket = directory_ + "/pulse-native";
    // The keep-alive starts before the wait, because the wait needs a sink that runs. It is stored
    // under the sink's name, where removeSink looks for it.
    addedKeepAlives_[name] = keepAliveOn(socket, name, {"--latency-msec=20"});
    return waitUntilTheSinkPlays(socket, name, 5.0);
}

bool PulseAudioServer::removeSink(const std::string& name) {
    if (auto found = addedKeepAlives_.find(name); found != addedKeepAlives_.end()) {
        // The silence stops first, so that this stream is not still playing when its sink is
        // unloaded.
        found->second.stop(SIGKILL);
        addedKeepAlives_.erase(found);
    }
    std::istringstream modules(pactl({"list", "short", "modules"}));
    for (std::string line; std::getline(modules, line);) {
        if (line.find("module-null-sink") == std::string::npos) continue;
        // The name must be followed by a tab, a space or the end of the line. Otherwise removing
        // "ci" would also match a line with "sink_name=ci2".
        if (line.find("sink_name=" + name + "\t") == std::string::npos && !line.ends_with("sink_name=" + name) &&
            line.find("sink_name=" + name + " ") == std::string::npos) {
            continue;
        }
        // The index is the text before the first tab: a line "23", tab, "module-null-sink" gives
        // "23". The result true means that the module was found and its unloading requested.
        pactl({"unload-module", line.substr(0, line.find('\t'))});
        return true;
    }
    return false;
}

std::string PulseAudioServer::sinkState(const std::string& sink) const {
    const std::string wanted = sink.empty() ? sinkName_ : sink;
    std::istringstream sinks(pactl({"list", "short", "sinks"}));
    for (std::string line; std::getline(sinks, line);) {
        std::istringstream fields(line);
        std::string index, name, module, format, channels, rate, state;
        // The sample format holds spaces and so takes three fields. "0 ci module-null-sink.c s16le
        // 2ch 44100Hz RUNNING" puts "ci" in name and "RUNNING" in state.
        fields >> index >> name >> module >> format >> channels >> rate >> state;
        if (name == wanted) return state;
    }
    return {};
}

std::string PulseAudioServer::sinkOfStream(const std::string& application) const {
    // "Sink: N" comes before the stream's properties; sinks are then named by their index.
    std::istringstream inputs(pactl({"list", "sink-inputs"}));
    std::string sinkIndex;
    for (std::string line; std::getline(inputs, line);) {
        // Remembers the latest index, which belongs to the stream whose properties follow. "Sink:
        // " has six characters, so "Sink: 3" leaves "3".
        if (const auto at = line.find("Sink: "); at != std::string::npos) sinkIndex = line.substr(at + 6);
        if (line.find("application.name = \"" + application + "\"") == std::string::npos) continue;
        std::istringstream sinks(pactl({"list", "short", "sinks"}));
        for (std::string sink; std::getline(sinks, sink);) {
            std::istringstream fields(sink);
            std::string index, name;
            fields >> index >> name;
            if (index == sinkIndex) return name;
        }
    }
    return {};
}

bool PulseAudioServer::streamPlays(long processId) const {
    // "Corked: …" comes before the stream's properties, the process id among them.
    std::istringstream inputs(pactl({"list", "sink-inputs"}));
    // The closing quote keeps process 12 from matching a stream of process 123.
    const std::string ours = "application.process.id = \"" + std::to_string(processId) + "\"";
    bool corked = true;
    for (std::string line; std::getline(inputs, line);) {
        // Each such line replaces the state of the stream before it. A process with one corked and
        // one playing stream therefore counts as playing, whichever is listed first.
        if (line.find("Corked: ") != std::string::npos) corked = line.find("Corked: no") == std::string::npos;
        if (!corked && line.find(ours) != std::string::npos) return true;
    }
    return false;
}

PulseAudioServer::Recorder::Recorder(const PulseAudioServer& server, std::string path, const std::string& sink)
    : path_(std::move(path)) {
    ChildProcess::Spec spec;
    // These options fix what readStereoWav expects, two channels of 32-bit float, and the 44,100
    // Hz that Recording promises, whatever rate the sink itself runs at.
    spec.arguments = {"parec",          "--latency-msec=20", "-d",         sink + ".monitor",
                      "--format=float32le", "--rate=44100",  "--channels=2", "--file-format=wav",
                      path_};
    spec.environment = server.clientEnvironment(server.directory() + "/pulse-native");
    parec_ = ChildProcess(spec);
}

PulseAudioServer::Recorder::~Recorder() { parec_.stop(SIGKILL); }

bool PulseAudioServer::Recorder::waitUntilRecording(double timeoutSeconds) const {
    // One byte would not do here as it does for the raw probe, because a WAV file begins with a
    // header that holds no sound.
    return waitUntilFileHolds(path_, 8193, timeoutSeconds);
}

PulseAudioServer::Recording PulseAudioServer::Recorder::stop() {
    // The file is read after the stop, since parec may hold back samples until it ends.
    parec_.stop(SIGINT);
    return readStereoWav(path_);
}

PulseAudioServer::Recording readStereoWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PulseAudioServer::Recording recording;
    // Builds the number from single bytes, low byte first, so it depends neither on alignment nor
    // on the machine's byte order. 0x44 0xAC gives 0xAC44, or 44100. Without the unsigned cast a
    // byte above 0x7F would be sign-extended. The callers check the bounds.
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8); };
    const auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16); };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return recording;
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    // The first chunk follows the 12 bytes of the RIFF header. A chunk is a four-letter name, a
    // four-byte size and then its body, which is why fields are read from at + 8.
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = u32(at + 4);
        // The 24 bytes are the 8 of the chunk header and the 16 of the basic format body. The bit
        // depth, at offset 14 of that body, is therefore at + 22.
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && at + 24 <= bytes.size()) {
            format = u16(at + 8);
            channels = u16(at + 10);
            bits = u16(at + 22);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            // Also covers sound data that comes before any format chunk: channels is then still 0
            // and the recording stays empty.
            if (channels != 2) return recording;
            // parec may leave the size unwritten when interrupted: read to the end.
            const std::size_t begin = at + 8;
            // Two samples make a frame: 8 bytes at 32 bits, 4 bytes at 16 bits.
            const std::size_t frameBytes = bits / 8 * 2u;
            // Format 3 is IEEE float. 0xFFFE is the extensible header, which names its real format
            // in a later field; that field is not read, and 32 bits are taken to mean float.
            const bool isFloat = format == 3 || (format == 0xFFFE && bits == 32);
            // An incomplete last frame, as an interrupted write can leave, is dropped: 20 bytes of
            // 8-byte frames give two frames.
            for (std::size_t p = begin; p + frameBytes <= bytes.size(); p += frameBytes) {
                float sample[2];
                for (int c = 0; c < 2; ++c) {
                    const std::size_t s = p + static_cast<std::size_t>(c) * (bits / 8);
                    if (isFloat) {
                        std::memcpy(&sample[c], &bytes[s], 4);
                    } else {
                        // Scales to the float range: -32768 becomes -1.0 and 16384 becomes 0.5.
                        sample[c] = static_cast<float>(static_cast<std::int16_t>(u16(s))) / 32768.0f;
                    }
                }
                recording.left.push_back(sample[0]);
                recording.right.push_back(sample[1]);
            }
            return recording;
        }
        // Chunks are padded to an even length, and the size does not count the padding. A chunk of
        // size 5 at 12 is followed by one at 12 + 8 + 5 + 1 = 26.
        at += 8 + size + (size & 1);
    }
    return recording;
}

}  // namespace corvatune::testing
