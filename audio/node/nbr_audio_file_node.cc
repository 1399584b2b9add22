#include "audio/node/nbr_audio_file_node.h"

#include <mutex>

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"

namespace nbr {

NBRAudioFileNode::NBRAudioFileNode(NBRNodeFactory* factory,
                                   VaeAuxManager* manager)
    : NBRNode(factory),
      manager_(manager != nullptr ? manager : VaeAuxManager::instance()) {}

NBRAudioFileNode::~NBRAudioFileNode() {
  play_frame_.reset();
}

NBROutputPort* NBRAudioFileNode::create_output_port(
    const NBRPortParams& params) {
  auto found = params.find(kRoleKey);
  if (found == params.end())
    return nullptr;
  const int32_t role = found->second.AsInt32();
  if (role == kPlayRole && play_port_ == nullptr) {
    play_port_ = NBRNode::create_output_port(params);
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "new play output port";
    return play_port_;
  }
  if (role == kPublishRole && publish_port_ == nullptr) {
    publish_port_ = NBRNode::create_output_port(params);
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "new publish output port";
    return publish_port_;
  }
  return nullptr;
}

void NBRAudioFileNode::remove_output_port(NBROutputPort* port) {
  if (port != nullptr && port == publish_port_) {
    publish_port_ = nullptr;
  } else if (port != nullptr && port == play_port_) {
    play_port_ = nullptr;
  } else {
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "release output port error";
    return;
  }
  NBRNode::remove_output_port(port);
}

void NBRAudioFileNode::ApplySettings() {
  AudioPipelineContext* context = NodeCompositeContext(pipeline());
  if (context == nullptr)
    return;
  const vexo::VaeAudioInputPipelineContext& input =
      context->audio_input_pipeline_context;
  const VaeLoudnormSettings current = manager_->loudnorm_settings();
  VaeLoudnormSettings wanted = current;
  {
    // Written by the engine's worker on stream updates.
    std::lock_guard<std::mutex> lock(context->settings_mutex);
    wanted.enabled = input.loudnorm_enable_aux;
    wanted.aux_target_loudness = input.loudnorm.aux_target_loudness;
    wanted.aux_max_gain = input.loudnorm.aux_max_gain;
    wanted.aux_min_gain = input.loudnorm.aux_min_gain;
  }
  if (wanted.enabled != current.enabled ||
      wanted.aux_target_loudness != current.aux_target_loudness ||
      wanted.aux_max_gain != current.aux_max_gain ||
      wanted.aux_min_gain != current.aux_min_gain) {
    RTC_LOG_M(LM_AUDIO, LS_INFO)
        << "audio file aux_loudnorm_enabled: " << wanted.enabled
        << ", aux_target_loudness:" << wanted.aux_target_loudness
        << ", aux_max_gain:" << wanted.aux_max_gain
        << ", aux_min_gain:" << wanted.aux_min_gain;
    manager_->set_loudnorm_settings(wanted);
  }
  const int32_t layer = context->capture_device_state.audio_layer;
  if (layer != manager_->audio_layer()) {
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "audio file aux audio layer: " << layer;
    manager_->set_audio_layer(layer);
  }
}

// The mixers pull with an audio pull request (whose name sets a batch pull
// fills); a jitter-buffer style request is taken too. Either gives the
// wanted format; anything else is refused.
bool NBRAudioFileNode::WantedFormat(const NBRPullRequest& request,
                                    int32_t* sample_rate,
                                    int32_t* channels) {
  if (const auto* audio = dynamic_cast<const NBRAudioPullRequest*>(&request)) {
    *sample_rate = audio->sample_rate;
    *channels = audio->channels;
    return true;
  }
  if (const auto* jitter =
          dynamic_cast<const NBRAudioJitterBufferPullRequest*>(&request)) {
    *sample_rate = jitter->sample_rate;
    *channels = jitter->channel_num;
    return true;
  }
  return false;
}

int32_t NBRAudioFileNode::on_pull(NBROutputPort* port,
                                  std::unique_ptr<NBRBuffer>& out,
                                  const NBRPullRequest& request) {
  if (port == nullptr)
    return 1000;
  ApplySettings();
  int32_t sample_rate = 0;
  int32_t channels = 0;
  if (port != play_port_ || !WantedFormat(request, &sample_rate, &channels) ||
      sample_rate <= 0 || channels <= 0) {
    return 1003;
  }
  if (!play_frame_)
    play_frame_ = std::make_shared<NBRAudioFrameMemory>();
  NBRAudioFrame* frame = play_frame_->frame();
  frame->ResetWithoutMuting();
  frame->set_sample_rate_hz(sample_rate);
  frame->set_num_channels(static_cast<size_t>(channels));
  const int32_t mixed = manager_->mix_playout(frame);
  if (mixed != 0 || frame->sample_rate_hz() <= 0 || frame->num_channels() == 0)
    return 1003;
  std::unique_ptr<NBRBuffer> buffer = NBRBuffer::Create(kRawAudio);
  buffer->append_shared_memory(play_frame_);
  out = std::move(buffer);
  return 0;
}

int32_t NBRAudioFileNode::on_pull_list(NBROutputPort* port,
                                       NBRBufferBatch& list,
                                       const NBRPullRequest& request) {
  if (port == nullptr)
    return 1000;
  ApplySettings();
  if (port != publish_port_)
    return 1003;
  // The caller's own request is passed on, so the name sets the manager
  // fills (one per buffer) reach the mixer that routes them per stream.
  if (const auto* audio = dynamic_cast<const NBRAudioPullRequest*>(&request))
    return manager_->pull_publish_buffers(list, *audio);
  int32_t sample_rate = 0;
  int32_t channels = 0;
  if (!WantedFormat(request, &sample_rate, &channels))
    return 1003;
  NBRAudioPullRequest wanted;
  wanted.sample_rate = sample_rate;
  wanted.channels = channels;
  return manager_->pull_publish_buffers(list, wanted);
}

std::unique_ptr<NBRNode> NBRAudioFileNodeFactory::create(void*) {
  return std::make_unique<NBRAudioFileNode>(this);
}

}  // namespace nbr
