#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "audio/AudioNode.h"
#include "audio/SmoothedGain.h"

namespace corvatune {

/// A stereo mixer with numbered inputs. Each input has its own volume; the sum then takes the
/// output volume and the pan. Mono inputs feed both sides. Pan is a balance: -1 keeps only the
/// left side, +1 only the right, 0 leaves both at full level.
///
/// Thread-safety: as AudioNode. Volumes and pan may be set from any thread at any time and
/// take effect within the next block; volumes glide (SmoothedGain), pan is not expected to move
/// while sound plays.
class MixerNode final : public AudioNode {
public:
    static constexpr int kMaxInputs = 64;

    explicit MixerNode(std::string name);

    bool isMixer() const override { return true; }
    bool connectInput(int bus, const AudioNode& source) override;
    std::vector<const AudioNode*> sources() const override;
    /// Highest connected input + 1.
    int inputCount() const { return static_cast<int>(inputs_.size()); }
    /// The node on input `bus`, or nullptr.
    const AudioNode* inputSource(int bus) const;

    void setInputVolume(int bus, float volume);
    float inputVolume(int bus) const;
    void setOutputVolume(float volume) { outputVolume_.setTarget(volume); }
    float outputVolume() const { return outputVolume_.target(); }
    void setPan(float pan);
    float pan() const { return pan_.load(std::memory_order_relaxed); }

    void prepare(double sampleRate, std::uint32_t maxFrames) override;
    void reset() noexcept override;
    void render(const RenderContext& context) noexcept CORVATUNE_NONBLOCKING override;

private:
    struct Input {
        const AudioNode* source = nullptr;
        SmoothedGain volume;
    };

    std::vector<std::unique_ptr<Input>> inputs_;
    SmoothedGain outputVolume_;
    std::atomic<float> pan_{0.0f};
};

}  // namespace corvatune
