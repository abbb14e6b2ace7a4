#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace corvatune {

class PcmBuffer;

/// Turns the blocks of the master output into what the visuals are drawn from: 48 spectrum bands
/// on a logarithmic frequency scale, a 256-point waveform and an overall level, each already in
/// the range the views draw.
///
/// It keeps a sliding window of the newest 2,048 samples of the first channel, so a run of short
/// blocks still analyses a full window. The window is Hann-weighted and transformed with a real
/// FFT; the loudest bin of each band is mapped from −72…−10 dB to 0…1, tilted up by 0.14 toward
/// the top band so that the quieter highs still move.
///
/// Thread-safety: construction and destruction may happen on any thread (FFT planning is
/// serialised process-wide). `analyze` keeps state between calls in reused scratch arrays: one
/// thread at a time (the output tap's thread). It neither allocates, locks nor makes a system
/// call. The read-only accessors belong to that same thread.
class SpectrumAnalyzer {
public:
    static constexpr std::size_t kFftSize = 2048;
    static constexpr std::size_t kBinCount = kFftSize / 2;
    static constexpr std::size_t kBandCount = 48;
    static constexpr std::size_t kWavePoints = 256;

    /// FFT bins lowerBin…upperBin (inclusive) make up one band.
    struct BandRange {
        int lowerBin = 0;
        int upperBin = 0;
        friend bool operator==(const BandRange&, const BandRange&) = default;
    };

    struct Analysis {
        std::array<float, kBandCount> bands{};  ///< 0…1 each, low to high frequency
        std::array<float, kWavePoints> wave{};  ///< newest 1,024 samples, every fourth, times the gain
        float level = 0;                        ///< 0…1 from the RMS of the block's new samples
    };

    SpectrumAnalyzer();
    ~SpectrumAnalyzer();
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    /// Analyses the first channel of `buffer`. `gain` undoes the master volume for the bands and
    /// the wave (the level stays uncorrected; its caller scales it).
    Analysis analyze(const PcmBuffer& buffer, float gain);

    /// The same for samples of one channel at `sampleRate`. An empty block gives all zeros and
    /// leaves the window as it was. So does a rate that cannot carry the band layout (not finite,
    /// or 200 Hz and below), which also leaves the band layout untouched.
    Analysis analyze(std::span<const float> samples, double sampleRate, float gain);

    /// The sample rate the band layout was computed for; 0 before the first block.
    double preparedRate() const { return preparedRate_; }
    /// The band layout: empty before the first block, then one range per band.
    std::span<const BandRange> bandRanges() const;
    /// The analysis window, oldest sample first.
    std::span<const float, kFftSize> ring() const { return std::span<const float, kFftSize>(ring_.data(), kFftSize); }

private:
    class Transform;

    void prepareBands(double rate);
    void slideIntoRing(std::span<const float> samples);
    void fillWave(std::array<float, kWavePoints>& wave, float gain) const;
    void computeMagnitudes();
    float bandValue(std::size_t band, float gain) const;

    std::unique_ptr<Transform> transform_;
    std::vector<float> window_;
    std::vector<float> mags_;
    std::vector<float> ring_;
    std::array<BandRange, kBandCount> bandRanges_{};
    bool bandsPrepared_ = false;
    double preparedRate_ = 0;
};

}  // namespace corvatune
