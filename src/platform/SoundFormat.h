#pragma once

#include <span>
#include <string>
#include <string_view>

namespace corvatune {

/// One kind of sound file the program writes, chosen by the file's extension.
struct SoundFormat {
    std::string_view extension;  ///< lower case, with the dot: ".flac"
    int libsndfileFormat;        ///< libsndfile's major format | subtype
    std::string_view name;       ///< a few words for people: "24-bit FLAC"
    /// The only sample rate the encoder takes (0: any). Audio at another rate is resampled to it.
    int codecRate = 0;
};

/// The formats the installed libsndfile can write, in the order the help names them: `.wav`
/// (32-bit float), `.flac` (24-bit), `.ogg` (Vorbis), `.opus` (Ogg Opus) and `.mp3` where
/// libsndfile was built with an MPEG encoder. Safe from any thread.
std::span<const SoundFormat> knownSoundFormats();

/// The format `path`'s extension names (case-insensitive); nullptr when it names none of them.
const SoundFormat* soundFormatFor(std::string_view path);

/// "" when `path` names a known format, else the one line that refuses it, naming the known
/// extensions: "cannot write 'x.aiff': the known sound formats are .wav, .flac, …".
std::string checkSoundFormat(std::string_view path);

}  // namespace corvatune
