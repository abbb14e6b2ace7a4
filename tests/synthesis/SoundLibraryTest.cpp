/*
 * Checks how rendered sounds are cached and shared. A SoundLibrary files pads in one cache and its
 * other sounds in another, both under the key's text, and can render a pad ahead of time on a
 * background queue. Most library tests put that queue on a virtual timeline, so a queued render
 * waits for runDue; the last one uses a real thread. Pointer equality shows that the same object
 * was served, and bitIdentical compares the samples of separate renders.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BufferChecks.h"
#include "audio/PadCache.h"
#include "audio/SoundCache.h"
#include "audio/SoundLibrary.h"
#include "platform/ThreadedQueue.h"
#include "platform/VirtualTimeline.h"

using namespace corvatune;
using corvatune::testing::bitIdentical;

namespace {

// Each call makes a new one-frame mono buffer, so cache tests can fill hundreds of entries cheaply
// and still tell one buffer from another by its pointer.
SharedPcmBuffer tinyBuffer() {
    auto buffer = PcmBuffer::make(PcmFormat::standard(1), 1);
    buffer->setFrameLength(1);
    return buffer;
}

// A library whose background renders run only when the test advances virtual time.
class SoundLibraryTest : public ::testing::Test {
protected:
    // The order of these members matters: they are destroyed in reverse, so the library goes
    // before the queue it was given, and the queue before its timeline.
    VirtualTimeline timeline;
    std::unique_ptr<DispatchQueue> background = timeline.makeQueue("background");
    SoundLibrary library{*background};
    const std::vector<int> aMinor = {57, 60, 64};
};

}  // namespace

TEST_F(SoundLibraryTest, ASoundIsRenderedOnceAndTheSameObjectServedAfterwards) {
    const SharedPcmBuffer kick = library.drum(SoundKind::kick);
    EXPECT_EQ(library.drum(SoundKind::kick), kick);
    EXPECT_EQ(library.sound(SoundKey::drum(SoundKind::kick)), kick);
    EXPECT_EQ(library.lead(69), library.lead(69));
    EXPECT_EQ(library.bass(36, 0.5), library.bass(36, 0.52)) << "both quantise to bass-36-50";
    // 7.4 s rounds to 7, so both calls make the key pad-57.60.64-7.
    EXPECT_EQ(library.pad(aMinor, 7.4), library.pad(aMinor, 7));
    // The kick, lead-69 and bass-36-50; the pad is counted in its own cache.
    EXPECT_EQ(library.mainCache().size(), 3u);
    EXPECT_EQ(library.padCache().size(), 1u);
}

TEST_F(SoundLibraryTest, EachAccessorFilesUnderItsKey) {
    // The accessors run while this array is built, so the loop below looks each buffer up by a key
    // text written out by hand and not taken from SoundKey.
    const std::pair<SharedPcmBuffer, const char*> filed[] = {
        {library.drum(SoundKind::kick), "kick"},
        {library.drum(SoundKind::snare), "snare"},
        {library.drum(SoundKind::clap), "clap"},
        {library.drum(SoundKind::closedHat), "hat1"},
        {library.drum(SoundKind::closedHat2), "hat2"},
        {library.drum(SoundKind::openHat), "ohat"},
        {library.lead(60), "lead-60"},
        {library.bass(40, 0.3), "bass-40-30"},
    };
    for (const auto& [buffer, key] : filed) EXPECT_EQ(library.mainCache().find(key), buffer) << key;
}

// The shed is decided by the size before filing. With 214 bass and 6 other entries the cache
// stands at 220, so filing the snare first drops the 214 and leaves 6 + 1 = 7.
TEST(SoundCache, FullCacheShedsOnlyBassEntriesBeforeFilingMore) {
    struct Case {
        std::size_t bassEntries;
        std::size_t otherEntries;
        std::size_t sizeAfterFiling;
    };
    const Case cases[] = {
        {214, 6, 7},    // 220 entries: every bass entry goes, then the new one is filed
        {0, 220, 221},  // nothing to shed: the cache grows
        {213, 6, 220},  // 219 entries: below the threshold, nothing is shed
        {220, 0, 1},    // nothing but bass: the cache empties before filing
    };
    for (const Case& c : cases) {
        SoundCache cache;
        // The fill never sheds by itself: even its 220th entry is filed at size 219, below the
        // threshold. Only the snare can set it off.
        for (std::size_t i = 0; i < c.bassEntries; ++i) cache.file("bass-" + std::to_string(i) + "-50", tinyBuffer());
        for (std::size_t i = 0; i < c.otherEntries; ++i) cache.file("lead-" + std::to_string(i), tinyBuffer());
        cache.file("snare", tinyBuffer());
        EXPECT_EQ(cache.size(), c.sizeAfterFiling) << c.bassEntries << " bass + " << c.otherEntries << " others";
        // The memory it reports follows every shed and filed buffer.
        EXPECT_EQ(cache.bytes(), static_cast<std::int64_t>(c.sizeAfterFiling) * sampleBytes(tinyBuffer()));
        EXPECT_TRUE(cache.contains("snare"));
        if (c.otherEntries > 0) {
            EXPECT_TRUE(cache.contains("lead-0"));
        }
    }
}

TEST_F(SoundLibraryTest, LibraryShedsBassNotesWhenItsCacheIsFull) {
    const std::vector<SoundKind> drums = {SoundKind::kick,      SoundKind::snare,      SoundKind::clap,
                                          SoundKind::closedHat, SoundKind::closedHat2, SoundKind::openHat};
    for (const SoundKind drum : drums) library.drum(drum);
    // Six drums leave room for 214 bass entries. Each note gives two keys, 15 and 20 hundredths,
    // so the loop fills up at note 106. The inner check keeps a bass note from being filed at 220,
    // which would start the shed too early.
    for (int note = 0; library.mainCache().size() < 220; ++note) {
        library.bass(note, 0.15);
        if (library.mainCache().size() < 220) library.bass(note, 0.2);
    }
    ASSERT_EQ(library.mainCache().size(), 220u);
    const SharedPcmBuffer lead = library.lead(69);
    // The six drums and the new lead.
    EXPECT_EQ(library.mainCache().size(), 7u);
    EXPECT_TRUE(library.mainCache().contains("kick"));
    EXPECT_FALSE(library.mainCache().contains("bass-0-15"));
    EXPECT_EQ(library.mainCache().find("lead-69"), lead);
}

// Seventeen stores into sixteen places push out the first key, pad-0-2. The order is that of first
// storing, not of last use.
TEST(PadCache, KeepsTheLastSixteenByFirstStore) {
    PadCache pads;
    for (int i = 0; i < 17; ++i) pads.store("pad-" + std::to_string(i) + "-2", tinyBuffer());
    EXPECT_EQ(pads.size(), 16u);
    EXPECT_FALSE(pads.contains("pad-0-2"));
    const std::vector<std::string> order = pads.keysOldestFirst();
    ASSERT_EQ(order.size(), 16u);
    EXPECT_EQ(order.front(), "pad-1-2");
    EXPECT_EQ(order.back(), "pad-16-2");

    // Replacing keeps the key's place and the count; a lookup does not move it either.
    const SharedPcmBuffer replacement = tinyBuffer();
    pads.find("pad-1-2");
    pads.store("pad-1-2", replacement);
    EXPECT_EQ(pads.size(), 16u);
    EXPECT_EQ(pads.keysOldestFirst(), order);
    EXPECT_EQ(pads.find("pad-1-2"), replacement);

    // So the replaced key is still the oldest and goes first.
    pads.store("pad-17-2", tinyBuffer());
    EXPECT_FALSE(pads.contains("pad-1-2"));
    EXPECT_TRUE(pads.contains("pad-2-2"));
    // The memory it reports counts what it holds, through replacements and evictions.
    EXPECT_EQ(pads.bytes(), 16 * sampleBytes(tinyBuffer()));
}

TEST_F(SoundLibraryTest, PreparePadRendersInTheBackgroundAndPadThenFindsIt) {
    library.preparePad(aMinor, 7);
    EXPECT_FALSE(library.padCache().contains("pad-57.60.64-7")) << "the render must not run on the caller";
    timeline.runDue();
    const SharedPcmBuffer prepared = library.padCache().find("pad-57.60.64-7");
    ASSERT_NE(prepared, nullptr);
    EXPECT_EQ(library.pad(aMinor, 7), prepared);
    // A separate render of the same key must give the same samples, so preparing a pad ahead does
    // not change its sound.
    EXPECT_TRUE(bitIdentical(*prepared, *renderSound(SoundKey::pad(aMinor, 7))));
}

TEST_F(SoundLibraryTest, PreparePadOfACachedKeySchedulesNothing) {
    library.pad(aMinor, 3);
    // 3.2 s rounds to 3, the key already cached. A next deadline of infinity means that nothing is
    // queued.
    library.preparePad(aMinor, 3.2);
    EXPECT_EQ(timeline.nextDeadline(), std::numeric_limits<double>::infinity());
}

TEST(SoundLibrary, APrepareWhoseLibraryIsGoneRunsAndLeavesNothingBehind) {
    VirtualTimeline timeline;
    const auto background = timeline.makeQueue("background");
    {
        // The inner scope ends the library while the timeline and queue live on, with the render
        // still waiting.
        SoundLibrary library(*background);
        library.preparePad(std::vector<int>{57, 60, 64}, 2);
    }
    ASSERT_LT(timeline.nextDeadline(), std::numeric_limits<double>::infinity())
        << "the render must still be queued when its library goes";
    timeline.runDue();  // the job finds its cache gone (AddressSanitizer guards the rest)
    EXPECT_EQ(timeline.nextDeadline(), std::numeric_limits<double>::infinity()) << "nothing left queued";
}

// In each round the background queue, the reader thread and the test thread ask for the same three
// pads. Whichever render is stored last, there must be one entry per chord and its samples must be
// right.
TEST(SoundLibrary, ConcurrentPrepareAndPadOfTheSameKeysKeepTheCacheWhole) {
    // Declared before the library, so that it outlives it.
    ThreadedQueue background("pad-renders", QualityOfService::userInitiated);
    SoundLibrary library(background);
    const std::vector<std::vector<int>> chords = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}};
    const SharedPcmBuffer expected = renderSound(SoundKey::pad(chords[0], 2));
    for (int round = 0; round < 3; ++round) {
        for (const auto& chord : chords) library.preparePad(chord, 2);
        std::thread reader([&] {
            for (const auto& chord : chords) library.pad(chord, 2);
        });
        for (const auto& chord : chords) {
            // Samples are compared, not pointers: two threads may each render a key that neither
            // has found yet.
            EXPECT_TRUE(bitIdentical(*library.pad(chord, 2), *renderSound(SoundKey::pad(chord, 2))));
        }
        // The reader uses the library and chords by reference, and a std::thread destroyed while
        // joinable ends the process, so it is joined in each round.
        reader.join();
    }
    background.sync([] {});  // a serial queue: every render queued before has finished
    const std::vector<std::string> order = library.padCache().keysOldestFirst();
    EXPECT_EQ(order.size(), chords.size());
    // A key listed twice would make the set smaller than the list. The loop after it checks that
    // each listed key still has its buffer, so the order and the stored entries agree.
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), order.size());
    for (const std::string& key : order) ASSERT_NE(library.padCache().find(key), nullptr) << key;
    EXPECT_TRUE(bitIdentical(*library.padCache().find("pad-57.60.64-2"), *expected));
}
