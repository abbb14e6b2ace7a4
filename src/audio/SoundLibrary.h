#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/PadCache.h"
#include "audio/SoundCache.h"
#include "audio/SoundKey.h"
#include "platform/DispatchQueue.h"
#include "platform/PcmBuffer.h"

namespace corvatune {

/// The program's only source of sound: every instrument is synthesised into an immutable 44,100 Hz
/// buffer once and then served from a cache by key (see SoundKey). Drums are mono, the bass is
/// mono, keys and pads are stereo. Renders are deterministic: every render of a key gives the same
/// samples.
///
/// Thread-safety:
/// - `drum`, `lead`, `bass`, `sound` (for non-pad keys) and `mainCache` use the unlocked
///   main cache: call them from one serial queue only (the conductor's).
/// - `pad`, `preparePad` and `padCache` may be called from any thread; the pad cache has its own lock.
/// - Returned buffers are immutable and may be read from any thread.
/// - Pad renders scheduled by `preparePad` hold the pad cache weakly: if the library is destroyed
///   first, they do nothing (or drop their result).
class SoundLibrary {
public:
    static constexpr PcmFormat kMono = PcmFormat::standard(1);
    static constexpr PcmFormat kStereo = PcmFormat::standard(2);

    /// `backgroundQueue` runs the pad renders of `preparePad` (normally ThreadedQueue::background()).
    explicit SoundLibrary(DispatchQueue& backgroundQueue);
    SoundLibrary(const SoundLibrary&) = delete;
    SoundLibrary& operator=(const SoundLibrary&) = delete;

    /// The drum of `kind` (see kSounds); `kind` must be a drum.
    SharedPcmBuffer drum(SoundKind kind);

    /// One keys note, 0.8 s. `midi` must be 0 … 127.
    SharedPcmBuffer lead(int midi);
    /// One 808 note held for `seconds` (quantised, see SoundKey::bass) plus a 60 ms release.
    /// `midi` must be 0 … 127.
    SharedPcmBuffer bass(int midi, double seconds);
    /// The pad of `chord` lasting `seconds` (whole seconds, 2 … 60): from the pad cache, or rendered
    /// on the calling thread and stored. Notes must be 0 … 127.
    SharedPcmBuffer pad(std::span<const int> chord, double seconds);
    /// Renders the pad on the background queue unless it is already cached; returns at once. Two
    /// prepares of one key in flight both render; the later store wins.
    void preparePad(std::span<const int> chord, double seconds);

    /// The sound a key names, through the same caches as the accessors above.
    SharedPcmBuffer sound(const SoundKey& key);

    const SoundCache& mainCache() const { return cache_; }
    const PadCache& padCache() const { return *padCache_; }
    /// The sample memory both caches hold: it grows as new notes, lengths and chords are heard,
    /// up to the caches' bounds. Any thread.
    std::int64_t heldBytes() const { return cache_.bytes() + padCache_->bytes(); }

private:
    SharedPcmBuffer cached(const SoundKey& key);
    SharedPcmBuffer cachedPad(const SoundKey& key);

    DispatchQueue& backgroundQueue_;
    SoundCache cache_;
    std::shared_ptr<PadCache> padCache_;
};

/// Renders the sound a key names, uncached: the buffer the library would file under that key.
/// Any thread.
SharedPcmBuffer renderSound(const SoundKey& key);

}  // namespace corvatune
