#include "platform/SoundFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace corvatune {
namespace {

// Every format the program knows how to ask for; those this libsndfile cannot write drop out.
constexpr SoundFormat kFormats[] = {
    {".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "32-bit float WAV"},
    {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "24-bit FLAC"},
    {".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis"},
    // libsndfile's Opus encoder takes only the rates Opus codes natively.
    {".opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, "Ogg Opus", 48000},
    {".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "MP3"},
};

// libsndfile lists the major formats it was built with; sf_format_check alone accepts a major
// format it has no codec for.
bool hasMajorFormat(int major) {
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.format == major) return true;
    }
    return false;
}

bool canWrite(const SoundFormat& format) {
    SF_INFO info{};
    info.samplerate = format.codecRate != 0 ? format.codecRate : 44100;
    info.channels = 2;
    info.format = format.libsndfileFormat;
    return hasMajorFormat(format.libsndfileFormat & SF_FORMAT_TYPEMASK) && sf_format_check(&info) != 0;
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

}  // namespace

std::span<const SoundFormat> knownSoundFormats() {
    static const std::vector<SoundFormat> known = [] {
        std::vector<SoundFormat> formats;
        std::copy_if(std::begin(kFormats), std::end(kFormats), std::back_inserter(formats), canWrite);
        return formats;
    }();
    return known;
}

const SoundFormat* soundFormatFor(std::string_view path) {
    const std::string name = lowerCase(path.substr(path.find_last_of('/') + 1));
    for (const SoundFormat& format : knownSoundFormats()) {
        if (name.size() > format.extension.size() && name.ends_with(format.extension)) return &format;
    }
    return nullptr;
}

std::string checkSoundFormat(std::string_view path) {
    if (soundFormatFor(path) != nullptr) return {};
    std::string known;
    for (const SoundFormat& format : knownSoundFormats()) known += (known.empty() ? "" : ", ") + std::string(format.extension);
    return "cannot write '" + std::string(path) + "': the known sound formats are " + known;
}

}  // namespace corvatune
