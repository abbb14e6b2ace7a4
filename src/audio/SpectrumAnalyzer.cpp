#include "audio/SpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include <fftw3.h>

#include "platform/Assert.h"
#include "platform/PcmBuffer.h"

namespace corvatune {

namespace {

// FFTW's planner keeps global state: making and destroying plans must never overlap anywhere in
// the process. Executing an existing plan is thread-safe.
std::mutex& fftwPlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

constexpr double kWindowScale = 0.8165;  // Hann scaled to a mean square of about 1
constexpr double kLevelScale = 3.2;
constexpr double kFloorDecibels = -72;
constexpr double kDecibelSpan = 62;
constexpr double kTopTilt = 0.14;
constexpr double kSilence = 0.000000001;  // keeps log10 finite on silence
constexpr double kLowestBandHz = 32;
constexpr double kHighestBandHz = 16000;

// Below this the top band edge (half the rate less 100 Hz) is not positive.
bool canCarryBands(double rate) { return std::isfinite(rate) && rate > 200; }

// 0…1; anything not a number reads as 0.
float clampUnit(double value) {
    if (!(value > 0)) return 0;
    return value < 1 ? static_cast<float>(value) : 1.0f;
}

float finiteOrZero(float sample) { return std::isfinite(sample) ? sample : 0.0f; }

float levelOf(std::span<const float> samples) {
    double sumOfSquares = 0;
    for (float sample : samples) {
        const double finite = finiteOrZero(sample);
        sumOfSquares += finite * finite;
    }
    const double rms = std::sqrt(sumOfSquares / static_cast<double>(samples.size()));
    return clampUnit(kLevelScale * rms);
}

}  // namespace

// One real-to-complex FFT of the analysis size, planned once on its own aligned arrays.
class SpectrumAnalyzer::Transform {
public:
    Transform() {
        const std::lock_guard lock(fftwPlannerMutex());
        input_ = fftwf_alloc_real(kFftSize);
        output_ = fftwf_alloc_complex(kBinCount + 1);
        CORVATUNE_ASSERT(input_ != nullptr && output_ != nullptr, "the FFT arrays could not be allocated");
        plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(kFftSize), input_, output_, FFTW_MEASURE);
        CORVATUNE_ASSERT(plan_ != nullptr, "the FFT could not be planned");
        std::fill_n(input_, kFftSize, 0.0f);
    }

    ~Transform() {
        const std::lock_guard lock(fftwPlannerMutex());
        fftwf_destroy_plan(plan_);
        fftwf_free(output_);
        fftwf_free(input_);
    }

    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    float* input() { return input_; }
    /// Bins 0…1024 of the plain DFT, X_k = Σ x[i]·e^(−2πi·k·i/N).
    const fftwf_complex* run() {
        fftwf_execute(plan_);
        return output_;
    }

private:
    float* input_ = nullptr;
    fftwf_complex* output_ = nullptr;
    fftwf_plan plan_ = nullptr;
};

SpectrumAnalyzer::SpectrumAnalyzer()
    : transform_(std::make_unique<Transform>()),
      window_(kFftSize),
      mags_(kBinCount, 0.0f),
      ring_(kFftSize, 0.0f) {
    for (std::size_t i = 0; i < kFftSize; ++i) {
        const double phase = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(kFftSize);
        window_[i] = static_cast<float>(kWindowScale * (1 - std::cos(phase)));
    }
}

SpectrumAnalyzer::~SpectrumAnalyzer() = default;

std::span<const SpectrumAnalyzer::BandRange> SpectrumAnalyzer::bandRanges() const {
    return std::span<const BandRange>(bandRanges_.data(), bandsPrepared_ ? kBandCount : 0);
}

SpectrumAnalyzer::Analysis SpectrumAnalyzer::analyze(const PcmBuffer& buffer, float gain) {
    return analyze(std::span<const float>(buffer.channelData(0), buffer.frameLength()), buffer.format().sampleRate,
                   gain);
}

SpectrumAnalyzer::Analysis SpectrumAnalyzer::analyze(std::span<const float> samples, double sampleRate, float gain) {
    Analysis result;
    if (!canCarryBands(sampleRate)) return result;
    if (sampleRate != preparedRate_) prepareBands(sampleRate);
    if (samples.empty()) return result;

    slideIntoRing(samples);
    result.level = levelOf(samples);
    fillWave(result.wave, gain);
    computeMagnitudes();
    for (std::size_t band = 0; band < kBandCount; ++band) result.bands[band] = bandValue(band, gain);
    return result;
}

// 48 logarithmically equal steps from 32 Hz up to the top band edge, as FFT bin numbers.
void SpectrumAnalyzer::prepareBands(double rate) {
    preparedRate_ = rate;
    const double top = std::min(rate * 0.5 - 100, kHighestBandHz);
    const double base = top * 0.03125;
    const double binWidth = rate / static_cast<double>(kFftSize);
    const auto binOf = [&](double hz) { return static_cast<int>(std::trunc(hz / binWidth)); };
    constexpr int kLastBin = static_cast<int>(kBinCount) - 1;

    for (std::size_t band = 0; band < kBandCount; ++band) {
        const double lowerHz = kLowestBandHz * std::pow(base, static_cast<double>(band) / kBandCount);
        const double upperHz = kLowestBandHz * std::pow(base, static_cast<double>(band + 1) / kBandCount);
        const int lower = std::clamp(binOf(lowerHz), 1, kLastBin);
        const int upper = std::min(std::max(binOf(upperHz), lower), kLastBin);
        bandRanges_[band] = BandRange{lower, upper};
    }
    bandsPrepared_ = true;
}

// Samples that are not numbers enter as silence, so one bad block cannot poison the next 2,048.
void SpectrumAnalyzer::slideIntoRing(std::span<const float> samples) {
    if (samples.size() >= kFftSize) samples = samples.last(kFftSize);
    const std::size_t fresh = samples.size();
    std::copy(ring_.begin() + static_cast<std::ptrdiff_t>(fresh), ring_.end(), ring_.begin());
    std::transform(samples.begin(), samples.end(), ring_.end() - static_cast<std::ptrdiff_t>(fresh), finiteOrZero);
}

void SpectrumAnalyzer::fillWave(std::array<float, kWavePoints>& wave, float gain) const {
    constexpr std::size_t kStride = (kFftSize / 2) / kWavePoints;
    for (std::size_t j = 0; j < kWavePoints; ++j) wave[j] = gain * ring_[kFftSize / 2 + kStride * j];
}

// Squared magnitudes on the scale of a packed real FFT that returns twice the DFT:
// 4·|X_k|² for k ≥ 1, and for bin 0 the DC and Nyquist terms that such an FFT packs together.
void SpectrumAnalyzer::computeMagnitudes() {
    float* input = transform_->input();
    for (std::size_t i = 0; i < kFftSize; ++i) input[i] = ring_[i] * window_[i];
    const fftwf_complex* spectrum = transform_->run();

    const float dc = spectrum[0][0];
    const float nyquist = spectrum[kBinCount][0];
    mags_[0] = 4 * (dc * dc + nyquist * nyquist);
    for (std::size_t k = 1; k < kBinCount; ++k) {
        const float re = spectrum[k][0];
        const float im = spectrum[k][1];
        mags_[k] = 4 * (re * re + im * im);
    }
}

float SpectrumAnalyzer::bandValue(std::size_t band, float gain) const {
    const BandRange range = bandRanges_[band];
    const auto first = mags_.begin() + range.lowerBin;
    const auto last = mags_.begin() + range.upperBin + 1;
    const float peak = std::max(*std::max_element(first, last), 0.0f);

    const double amplitude = static_cast<double>(gain) * std::sqrt(static_cast<double>(peak)) / kFftSize;
    const double decibels = 20 * std::log10(amplitude + kSilence);
    const double tilt = static_cast<double>(band) * kTopTilt / kBandCount;
    return clampUnit((decibels - kFloorDecibels) / kDecibelSpan + tilt);
}

}  // namespace corvatune
