#include "audio/nbr_audio_effect_node.h"

#include <algorithm>
#include <chrono>

#include "audio/node/nbr_audio_node_context.h"
#include "audio/va_audio_aux_manager.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"

namespace nbr {

NBRAudioEffectNode::NBRAudioEffectNode(NBRNodeFactory* owner_factory)
    : NBRNode(owner_factory),
      scratch_(2048, 0),
      effect_(std::make_unique<PeltraVoiceEffect>()) {}

NBRAudioEffectNode::~NBRAudioEffectNode() {
  effect_->DestroyGraph();
}

int32_t NBRAudioEffectNode::on_state_change(int32_t, int32_t) {
  return 0;
}

int32_t NBRAudioEffectNode::on_push(NBRInputPort*,
                                    std::unique_ptr<NBRBuffer>& buffer) {
  if (buffer == nullptr || buffer->kind() != kRawAudio) {
    RTC_LOG(LS_ERROR) << "pre-process input buffer type error";
    return 1003;
  }
  NBRAudioFrame* frame = buffer->memories().empty()
                             ? nullptr
                             : NBRAudioFrameMemory::FrameOf(buffer->memory(0));
  if (frame == nullptr) {
    RTC_LOG(LS_ERROR) << "audioeffect input buffer memery error";
    return 1003;
  }
  // Without a pipeline configuration there is no effect (type 0).
  int32_t type = 0;
  if (effect_type_reader_) {
    type = effect_type_reader_(pipeline());
  } else if (AudioPipelineContext* context = NodeCompositeContext(pipeline())) {
    type = context->audio_input_pipeline_context.effect_type;
  }
  effect_->SetType(type);

  if (type != 0 && type != 100 && frame->data() != nullptr) {
    const size_t channels = frame->num_channels();
    const size_t spc = frame->samples_per_channel();
    const int32_t rate = frame->sample_rate_hz();
    const size_t count = spc * channels;
    // Blocks above 2048 samples (more than 20 ms of 48 kHz stereo) grow the
    // scratch instead of overrunning it.
    if (count > scratch_.size())
      scratch_.resize(count);
    std::copy(frame->data(), frame->data() + count, scratch_.begin());
    frame->set_sample_rate_hz(48000);
    frame->set_num_channels(1);
    if (!RemixResampleData(scratch_.data(), spc, channels, rate, &resampler_,
                           frame)) {
      RTC_LOG(LS_WARNING) << "audioeffect resample failed: " << rate << " Hz, "
                          << channels << " channels";
    }
    const auto begin = std::chrono::steady_clock::now();
    const int32_t result =
        effect_->Process(frame->mutable_data(),
                         static_cast<int32_t>(frame->samples_per_channel()));
    rtf_meter_.AddSample(std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - begin)
                             .count(),
                         10 * 1000 * 1000);
    if (result != 0)
      RTC_LOG(LS_WARNING) << "audioeffect peltra return error " << result;
  }
  if (output_ports().empty())
    return 0;
  output_ports()[0]->push(buffer);
  return 0;
}

std::unique_ptr<NBRNode> NBRAudioEffectNodeFactory::create(void*) {
  return std::make_unique<NBRAudioEffectNode>(this);
}

}  // namespace nbr
