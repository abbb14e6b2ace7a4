/*
 * Turns a request into a key, looks the key's text up in a cache and, on a miss, synthesises the
 * sound on the calling thread, files it and returns it. Pads go through their own cache, which
 * background jobs can fill ahead of time; the other sounds share the main cache. Both paths render
 * through renderSound, which checks the notes, picks the synthesis by kind and copies the channels
 * into a buffer.
 */
#include "audio/SoundLibrary.h"

#include <algorithm>
#include <utility>

#include "audio/DrumSynthesis.h"
#include "audio/TonalSynthesis.h"
#include "platform/Assert.h"

namespace corvatune {
namespace {

using synthesis::SampleChannels;

bool isValidNote(int midi) { return midi >= SoundKey::kLowestNote && midi <= SoundKey::kHighestNote; }

// One channel as a channel list, moved rather than copied out of an initializer list.
SampleChannels mono(synthesis::SampleChannel&& channel) {
    SampleChannels channels;
    channels.push_back(std::move(channel));
    return channels;
}

SampleChannels renderChannels(const SoundKey& key) {
    using namespace synthesis;
    if (const SoundInfo::DrumRecipe recipe = soundInfo(key.kind).drum) return mono(recipe());
    switch (key.kind) {
        case SoundKind::lead: return renderKeys(key.midi);
        case SoundKind::bass: return mono(render808(key.midi, key.bassSeconds()));
        case SoundKind::pad: return renderPad(key.chord, static_cast<float>(key.padSeconds));
        default: break;
    }
    CORVATUNE_ASSERT(false, "a sound with notes has no render");
}

// Two channels make a stereo buffer, anything else mono. Buffers of sounds are never empty; a
// failure to allocate one is treated like any other allocation failure.
SharedPcmBuffer makeBuffer(const SampleChannels& channels) {
    CORVATUNE_ASSERT(!channels.empty() && !channels.front().empty(), "a sound needs at least one frame");
    const auto frames = static_cast<std::uint32_t>(channels.front().size());
    const PcmFormat format = channels.size() == 2 ? SoundLibrary::kStereo : SoundLibrary::kMono;
    std::shared_ptr<PcmBuffer> buffer = PcmBuffer::make(format, frames);
    CORVATUNE_ASSERT(buffer != nullptr, "could not allocate a sound buffer");
    buffer->setFrameLength(frames);
    // Each channel must hold at least as many frames as the first, whose length sizes the buffer
    // and every copy.
    for (std::uint32_t c = 0; c < format.channelCount; ++c) {
        std::copy_n(channels[c].begin(), frames, buffer->channelData(c));
    }
    return buffer;
}

void checkNotes(const SoundKey& key) {
    // One test serves every kind: in keys made by the factories an unused midi stays at its
    // default 0 and an unused chord is empty, and both pass.
    const bool valid = isValidNote(key.midi) && std::all_of(key.chord.begin(), key.chord.end(), isValidNote);
    CORVATUNE_ASSERT(valid, "MIDI notes of sounds must be 0 to 127");
}

}  // namespace

SharedPcmBuffer renderSound(const SoundKey& key) {
    checkNotes(key);
    return makeBuffer(renderChannels(key));
}

SoundLibrary::SoundLibrary(DispatchQueue& backgroundQueue)
    : backgroundQueue_(backgroundQueue), padCache_(std::make_shared<PadCache>()) {}

SharedPcmBuffer SoundLibrary::drum(SoundKind kind) { return cached(SoundKey::drum(kind)); }

SharedPcmBuffer SoundLibrary::lead(int midi) { return cached(SoundKey::lead(midi)); }

// For note 36, requests of 0.49 s and 0.51 s both give the key bass-36-50, so they share one
// render.
SharedPcmBuffer SoundLibrary::bass(int midi, double seconds) { return cached(SoundKey::bass(midi, seconds)); }

SharedPcmBuffer SoundLibrary::pad(std::span<const int> chord, double seconds) {
    return cachedPad(SoundKey::pad({chord.begin(), chord.end()}, seconds));
}

void SoundLibrary::preparePad(std::span<const int> chord, double seconds) {
    SoundKey key = SoundKey::pad({chord.begin(), chord.end()}, seconds);
    // Checked on the calling thread, so a bad note fails at the caller and not later in the
    // background job.
    checkNotes(key);
    std::string text = key.text();
    if (padCache_->contains(text)) return;
    backgroundQueue_.async([pads = std::weak_ptr<PadCache>(padCache_), key = std::move(key),
                            text = std::move(text)] {
        // Saves a render that could not be stored. The lock afterwards is still needed, because
        // the cache can go while the sound renders, and it keeps the cache alive during the store.
        if (pads.expired()) return;
        SharedPcmBuffer buffer = renderSound(key);
        if (const auto cache = pads.lock()) cache->store(text, std::move(buffer));
    });
}

SharedPcmBuffer SoundLibrary::sound(const SoundKey& key) {
    return key.kind == SoundKind::pad ? cachedPad(key) : cached(key);
}

SharedPcmBuffer SoundLibrary::cached(const SoundKey& key) {
    const std::string text = key.text();
    if (SharedPcmBuffer hit = cache_.find(text)) return hit;
    SharedPcmBuffer buffer = renderSound(key);
    // The pointer is copied, not moved, since it is also returned; a later eviction drops only the
    // cache's own reference.
    cache_.file(text, buffer);
    return buffer;
}

SharedPcmBuffer SoundLibrary::cachedPad(const SoundKey& key) {
    const std::string text = key.text();
    if (SharedPcmBuffer hit = padCache_->find(text)) return hit;
    SharedPcmBuffer buffer = renderSound(key);
    padCache_->store(text, buffer);
    return buffer;
}

}  // namespace corvatune
