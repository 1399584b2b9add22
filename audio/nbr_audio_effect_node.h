/*
 * NBRAudioEffectNode ("audio_effect"): applies the voice effect chosen by
 * the pipeline configuration's effect type to every raw-audio block pushed
 * through it. Types 0 and 100 pass the block unchanged; any other type
 * converts the block to 48000 Hz mono and runs the PeltraVoiceEffect on it.
 * Runs on its pipeline's thread; no locks.
 */
#ifndef AUDIO_NBR_AUDIO_EFFECT_NODE_H_
#define AUDIO_NBR_AUDIO_EFFECT_NODE_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

#include "audio/nbr_audio_peltra_audio_effect_impl.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"
#include "voice/base/audio_rtf_meter.h"
#include "voice/signal/multi_channel_resampler.h"

namespace nbr {

class NBRAudioEffectNode : public NBRNode {
 public:
  // Reads the effect type of the node's pipeline configuration.
  using EffectTypeReader = std::function<int32_t(NBRPipeline*)>;

  explicit NBRAudioEffectNode(NBRNodeFactory* owner_factory = nullptr);
  ~NBRAudioEffectNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  // 0 when the block went on (or there is no output port), 1003 for a bad
  // buffer.
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  // Replaces the node's reading of the effect type; without a reader the
  // node reads it from the context record its pipeline carries
  // (NodeCompositeContext), and without one either the type is 0.
  void set_effect_type_reader(EffectTypeReader reader) {
    effect_type_reader_ = std::move(reader);
  }
  const PeltraVoiceEffect& effect() const { return *effect_; }
  double rtf() const { return rtf_meter_.GetRtf(); }
  size_t scratch_capacity() const { return scratch_.size(); }

 private:
  std::vector<int16_t> scratch_;
  std::unique_ptr<PeltraVoiceEffect> effect_;
  MultiChannelResampler resampler_;
  AudioRtfMeter rtf_meter_;
  EffectTypeReader effect_type_reader_;
};

class NBRAudioEffectNodeFactory : public NBRNodeFactory {
 public:
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // AUDIO_NBR_AUDIO_EFFECT_NODE_H_
