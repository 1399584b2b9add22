#include "audio/node/nbr_audio_spatial_node.h"

#include "audio/va_audio_aux_manager.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"

namespace nbr {

NBRAudioSpatialNode::NBRAudioSpatialNode(int32_t stream_key,
                                         NBRNodeFactory* factory)
    : NBRNode(factory), stream_key_(stream_key) {}

NBRAudioSpatialNode::~NBRAudioSpatialNode() = default;

int32_t NBRAudioSpatialNode::on_state_change(int32_t from, int32_t to) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (to == kPlaying && from != kPlaying) {
    spatial_settings_ = nullptr;
    spatial_context_ = nullptr;
    AudioPipelineContext* context = NodeCompositeContext(pipeline());
    if (context == nullptr)
      return 1;
    spatial_context_ = &context->spatial_area;
    auto found = context->spatial_area.streams.find(stream_key_);
    if (found != context->spatial_area.streams.end())
      spatial_settings_ = &found->second;
    return 0;
  }
  if (to == kNull && from != kNull)
    spatializer_.reset();
  return 0;
}

void NBRAudioSpatialNode::LogSwitches() const {
  RTC_LOG_M(LM_AUDIO, LS_INFO) << "user enable spatializer: "
                               << spatial_context_->user_enable_spatializer;
  RTC_LOG_M(LM_AUDIO, LS_INFO)
      << "is spatial render media mode: "
      << spatial_context_->is_spatial_render_media_mode;
}

void NBRAudioSpatialNode::RefreshSettings() {
  if (spatial_context_ == nullptr || spatial_settings_ == nullptr) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR)
        << "NBRAudioSpatialNode get global context address failed";
    return;
  }
  const bool wanted = spatial_context_->user_enable_spatializer &&
                      spatial_context_->is_spatial_render_media_mode;
  if (wanted) {
    if (!spatializer_) {
      spatializer_ = std::make_unique<AudioSpatializer>(2, 480, 48000);
      LogSwitches();
    }
    spatializer_->SetDirection(spatial_settings_->direction[0],
                               spatial_settings_->direction[1],
                               spatial_settings_->direction[2]);
    spatializer_->SetDirectivityAngle(spatial_settings_->fourth);
  }
  if (spatializer_ && spatializer_->IsEnabled() != wanted) {
    spatializer_->SetEnabled(wanted);
    LogSwitches();
  }
}

int32_t NBRAudioSpatialNode::on_pull(NBROutputPort*,
                                     std::unique_ptr<NBRBuffer>& out,
                                     const NBRPullRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state() != kPlaying) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "spatial render Node state error";
    return 1001;
  }
  RefreshSettings();
  NBRInputPort* input = first_input_port();
  if (input == nullptr)
    return kTransferNotCarried;
  const auto* pull =
      dynamic_cast<const NBRAudioJitterBufferPullRequest*>(&request);
  if (!(spatializer_ && spatializer_->IsEnabled() && pull != nullptr &&
        pull->channel_num == 2))
    return input->pull(out, request);

  NBRAudioJitterBufferPullRequest copy = *pull;
  switch (pull->sample_rate) {
    case 8000:
    case 12000:
    case 16000:
    case 24000:
    case 32000:
    case 44100:
    case 48000:
      copy.sample_rate = 48000;
      break;
    default:
      RTC_LOG_M(LM_AUDIO, LS_WARNING)
          << "spatial node not support sample rate " << pull->sample_rate;
      break;
  }
  copy.channel_num = 1;
  const int result = input->pull(out, copy);
  if (result != 0)
    return result;
  NBRAudioFrame* frame =
      out && out->kind() == kRawAudio && !out->memories().empty()
          ? NBRAudioFrameMemory::FrameOf(out->memory(0))
          : nullptr;
  if (frame == nullptr) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "in buffer memory error";
    return 1003;
  }
  needs_conversion_ =
      static_cast<int32_t>(frame->num_channels()) != pull->channel_num ||
      frame->sample_rate_hz() != pull->sample_rate;
  const int32_t speech_type = frame->speech_type();
  if (speech_type < 1 || speech_type > 3)
    spatializer_->ProcessFrame(frame);
  if (needs_conversion_) {
    work_frame_.CopyFrom(*frame);
    frame->set_num_channels(static_cast<size_t>(pull->channel_num));
    frame->set_sample_rate_hz(pull->sample_rate);
    RemixResampleData(work_frame_.data(), work_frame_.samples_per_channel(),
                      work_frame_.num_channels(), work_frame_.sample_rate_hz(),
                      &resampler_, frame);
    frame->set_speech_type(speech_type);
  }
  return 0;
}

std::unique_ptr<NBRNode> NBRAudioSpatialNodeFactory::create(void* argument) {
  if (argument == nullptr)
    return nullptr;
  return std::make_unique<NBRAudioSpatialNode>(
      *static_cast<const int32_t*>(argument), this);
}

}  // namespace nbr
