/*
 * Renders one sound from its key and saves it as a sound file, without an event loop. The command
 * line, the key and the file's extension are checked in that order before anything is rendered,
 * and each failure there returns 2 with nothing written. Only then does the helper open the file,
 * and whether it hands back an error text decides between status 1 and 0.
 */
#include "app/ExportSoundCommand.h"

#include <optional>

#include "audio/SoundKey.h"
#include "audio/SoundLibrary.h"
#include "platform/SoundFileWriter.h"
#include "platform/SoundFormat.h"

namespace corvatune {
namespace {

// Writes every channel of `buffer` to `path`; on failure removes what was started.
std::optional<std::string> writeSound(const PcmBuffer& buffer, const std::string& path) {
    SoundFileWriter writer;
    if (!writer.open(path, buffer.format().sampleRate, buffer.channelCount())) return writer.error();
    std::vector<const float*> channels;
    // The writer takes one pointer per channel into the buffer's own samples, so `buffer` has to
    // stay alive until the write is done.
    for (std::uint32_t c = 0; c < buffer.channelCount(); ++c) channels.push_back(buffer.channelData(c));
    if (!writer.write(channels.data(), buffer.frameLength()) || !writer.close()) {
        // The text is copied before discard() runs, because the writer's error need not outlast
        // the removal of the file.
        const std::string error = writer.error();
        writer.discard();
        return error;
    }
    return std::nullopt;
}

}  // namespace

int runExportSound(const CommandLine& command, std::FILE* out, std::FILE* err) {
    if (command.entry == CommandLine::Entry::invalid) {
        std::fprintf(err, "corvatune: %s\n", command.error.c_str());
        return 2;
    }
    const std::string keyText = command.value("export-sound").value_or("");
    const std::string path = command.positional.empty() ? std::string() : command.positional.front();
    const std::optional<SoundKey> key = SoundKey::parse(keyText);
    if (!key) {
        std::fprintf(err, "corvatune: unknown sound key '%s'; accepted keys: %s\n", keyText.c_str(),
                     SoundKey::acceptedForms().c_str());
        return 2;
    }
    if (const std::string refusal = checkSoundFormat(path); !refusal.empty()) {
        std::fprintf(err, "corvatune: %s\n", refusal.c_str());
        return 2;
    }
    const SharedPcmBuffer buffer = renderSound(*key);
    if (const auto error = writeSound(*buffer, path)) {
        std::fprintf(err, "corvatune: %s\n", error->c_str());
        return 1;
    }
    const double seconds = buffer->frameLength() / buffer->format().sampleRate;
    std::fprintf(out, "%s: %u frames, %u channel%s, %.3f s at 44100 Hz, written to %s\n", keyText.c_str(),
                 buffer->frameLength(), buffer->channelCount(), buffer->channelCount() == 1 ? "" : "s", seconds,
                 path.c_str());
    return 0;
}

}  // namespace corvatune
