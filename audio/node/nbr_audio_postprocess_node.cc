#include "audio/node/nbr_audio_postprocess_node.h"

#include <algorithm>
#include <utility>

#include "audio/va_audio_aux_manager.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "voice/base/sample_conversions.h"

namespace nbr {

namespace audio_postprocess_node_internal {

// The port's value under `key`, when it has one.
bool PortParam(const NBRPortParams& params, uint32_t key, int32_t* value) {
  auto found = params.find(key);
  if (found == params.end())
    return false;
  *value = found->second.AsInt32();
  return true;
}

NBRAudioFrame* FirstFrame(const std::unique_ptr<NBRBuffer>& buffer) {
  return buffer && !buffer->memories().empty()
             ? NBRAudioFrameMemory::FrameOf(buffer->memory(0))
             : nullptr;
}

}  // namespace audio_postprocess_node_internal

NBRAudioPostprocessNode::NBRAudioPostprocessNode(NBRNodeFactory* factory)
    : NBRNode(factory) {}

NBRAudioPostprocessNode::~NBRAudioPostprocessNode() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  playback_processor.reset();
}

NBRInputPort* NBRAudioPostprocessNode::create_input_port(
    const NBRPortParams& params) {
  std::lock_guard<std::mutex> lock(node_mutex_);
  int32_t id = 0;
  const bool has_id =
      audio_postprocess_node_internal::PortParam(params, kPipelineIdKey, &id);
  for (NBRInputPort* port : inputs_) {
    int32_t other = 0;
    const bool other_has_id = audio_postprocess_node_internal::PortParam(
        port->params(), kPipelineIdKey, &other);
    if (has_id == other_has_id && (!has_id || other == id))
      return nullptr;
  }
  NBRInputPort* port = NBRNode::create_input_port(params);
  if (port != nullptr)
    inputs_.push_back(port);
  return port;
}

void NBRAudioPostprocessNode::remove_input_port(NBRInputPort*) {}

void NBRAudioPostprocessNode::release_input_port_by_pipeline_id(
    uint32_t pipeline_id) {
  {
    std::lock_guard<std::mutex> lock(node_mutex_);
    for (auto it = inputs_.begin(); it != inputs_.end(); ++it) {
      int32_t id = 0;
      if (audio_postprocess_node_internal::PortParam((*it)->params(),
                                                     kPipelineIdKey, &id) &&
          static_cast<uint32_t>(id) == pipeline_id) {
        inputs_.erase(it);
        break;
      }
    }
  }
  NBRNode::release_input_port_by_pipeline_id(pipeline_id);
}

NBROutputPort* NBRAudioPostprocessNode::create_output_port(
    const NBRPortParams& params) {
  int32_t role = -1;
  if (!audio_postprocess_node_internal::PortParam(params, kRoleKey, &role))
    return nullptr;
  if (role == kRenderRole && render_port == nullptr) {
    render_port = NBRNode::create_output_port(params);
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "new post-process render output port";
    return render_port;
  }
  if (role == kReferRole && refer_port_ == nullptr) {
    refer_port_ = NBRNode::create_output_port(params);
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "new post-process refer output port";
    return refer_port_;
  }
  return nullptr;
}

void NBRAudioPostprocessNode::remove_output_port(NBROutputPort* port) {
  if (port == nullptr)
    return;
  if (port == render_port) {
    render_port = nullptr;
    NBRNode::remove_output_port(port);
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "del post-process render output port";
  } else if (port == refer_port_) {
    refer_port_ = nullptr;
    NBRNode::remove_output_port(port);
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "del post-process refer output port";
  }
}

int32_t NBRAudioPostprocessNode::on_state_change(int32_t from, int32_t to) {
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (from == kNull && to == kReady) {
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "post process init";
    playback_processor = std::make_unique<PostProcessVolumeStage>();
    playback_processor->Init();
  } else if (to == kNull) {
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "post process uninit";
    playback_processor.reset();
  }
  return 0;
}

size_t NBRAudioPostprocessNode::input_port_count() {
  std::lock_guard<std::mutex> lock(node_mutex_);
  return inputs_.size();
}

PostprocessNodeStats NBRAudioPostprocessNode::stats() {
  std::lock_guard<std::mutex> lock(node_mutex_);
  return stats_;
}

bool NBRAudioPostprocessNode::has_playback_processor() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return playback_processor != nullptr;
}

void NBRAudioPostprocessNode::ConvertToRefer() {
  const NBRAudioFrame* render = render_frame_->frame();
  NBRAudioFrame* refer = refer_frame->frame();
  if (render->format() != NBRAudioFrame::kFloat32 ||
      refer->format() != NBRAudioFrame::kInt16)
    return;
  const size_t count = render->samples_per_channel() * render->num_channels();
  const float* in = render->float_data();
  if (in == nullptr || render->capacity() < count * sizeof(float))
    return;
  refer->set_sample_rate_hz(render->sample_rate_hz());
  refer->set_num_channels(render->num_channels());
  refer->set_samples_per_channel(render->samples_per_channel());
  refer->set_vad_activity(render->vad_activity());
  refer->set_speech_type(render->speech_type());
  refer->set_timestamp(render->timestamp());
  refer->set_frame_time(render->frame_time());
  refer->set_source_time_ms(render->source_time_ms());
  refer->Reserve(count * sizeof(int16_t));
  int16_t* out = refer->mutable_data();
  if (out == nullptr)
    return;
  nimbra::FloatS16ToS16(in, count, out);
}

void NBRAudioPostprocessNode::PublishStatistics() {
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (playback_processor && playback_processor->GetStats())
      stats_.volume = *playback_processor->GetStats();
  }
  stats_.mix_filter_rtf = mix_filters.rtf();
  stats_.stream_filter_rtf = stream_filters.rtf();
  stats_.mix_peak_before = mix_filters.peak_before();
  stats_.mix_peak_after = mix_filters.peak_after();
  stats_.stream_peak_before = stream_filters.peak_before();
  stats_.stream_peak_after = stream_filters.peak_after();
}

int32_t NBRAudioPostprocessNode::on_pull(NBROutputPort* port,
                                         std::unique_ptr<NBRBuffer>& out,
                                         const NBRPullRequest&) {
  namespace internal = audio_postprocess_node_internal;
  std::lock_guard<std::mutex> lock(node_mutex_);
  // 1., 2.
  if (port == nullptr)
    return 1004;
  if (state() != kPlaying)
    return 1001;
  AudioPipelineContext* context = NodeCompositeContext(pipeline());
  if (context != nullptr) {
    const auto& playback = context->audio_output_pipeline_context;
    playback_sample_rate_ = playback.play_sample_rate;
    playback_channels = playback.play_channels;
    max_mixed_streams = playback.play_mix_count;
  }
  // 3.
  if (inputs_.empty())
    return 1003;

  // 4. One frame of every active input.
  std::vector<std::unique_ptr<NBRBuffer>> held;
  std::vector<Collected> streams;
  std::vector<Collected> locals;
  int32_t active = 0;
  int32_t silent = 0;
  int64_t source_time = 0;
  bool normal_speech = false;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    NBRInputPort* input = inputs_[i];
    if (!input->active())
      continue;
    ++active;
    if (stream_frames.size() <= i)
      stream_frames.resize(i + 1);
    if (!stream_frames[i])
      stream_frames[i] = std::make_shared<NBRAudioFrameMemory>();
    stream_frames[i]->frame()->ResetWithoutMuting();
    auto buffer = std::make_unique<NBRBuffer>(kRawAudio);
    buffer->append_shared_memory(stream_frames[i]);
    NBRAudioJitterBufferPullRequest request;
    request.sample_rate = playback_sample_rate_;
    request.channel_num = playback_channels;
    request.cng_type = cng_type_;
    if (input->pull(buffer, request) != 0 || !buffer) {
      ++silent;
      continue;
    }
    if (request.muted)
      ++silent;
    NBRAudioFrame* frame = internal::FirstFrame(buffer);
    if (frame == nullptr || frame->data() == nullptr ||
        frame->samples_per_channel() == 0)
      continue;
    if (frame->source_time_ms() > 0)
      source_time = frame->source_time_ms();
    Collected item{frame, false, 0, -1};
    int32_t id = 0;
    item.energy = AudioFrameCombiner::FrameEnergy(*frame);
    if (internal::PortParam(input->params(), kPipelineIdKey, &id)) {
      item.pipeline_id = id;
      streams.push_back(item);
      // 11. The stream's own filters.
      const int32_t rate = frame->sample_rate_hz();
      stream_filters.Run(
          frame,
          static_cast<double>(frame->samples_per_channel()) / (rate + 0.000001),
          id);
    } else {
      item.local = true;
      locals.push_back(item);
    }
    if (frame->speech_type() == NBRAudioFrame::kNormalSpeech)
      normal_speech = true;
    held.push_back(std::move(buffer));
  }
  // 5.
  if (streams.empty() && locals.empty())
    return 1003;
  // 6. Comfort noise once two streams are heard at once.
  if (active - silent > 1 && cng_type_ != 2) {
    cng_type_ = 2;
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "change_cng_type to 2";
  }
  // 7. Unmuted, then voice-active, then louder streams first.
  std::stable_sort(
      streams.begin(), streams.end(),
      [](const Collected& a, const Collected& b) {
        if (a.frame->muted() != b.frame->muted())
          return !a.frame->muted();
        const bool va = a.frame->vad_activity() == NBRAudioFrame::kVadActive;
        const bool vb = b.frame->vad_activity() == NBRAudioFrame::kVadActive;
        if (va != vb)
          return va;
        return a.energy > b.energy;
      });
  if (max_mixed_streams >= 0 &&
      streams.size() > static_cast<size_t>(max_mixed_streams))
    streams.resize(static_cast<size_t>(max_mixed_streams));

  // 8., 9.
  out = std::make_unique<NBRBuffer>(kRawAudio);
  if (!render_frame_)
    render_frame_ = std::make_shared<NBRAudioFrameMemory>();
  if (!refer_frame)
    refer_frame = std::make_shared<NBRAudioFrameMemory>();
  render_frame_->frame()->set_format(NBRAudioFrame::kFloat32);
  refer_frame->frame()->set_format(NBRAudioFrame::kInt16);
  std::vector<NBRAudioFrame*> mix;
  for (const Collected& item : streams)
    mix.push_back(item.frame);
  for (const Collected& item : locals)
    mix.push_back(item.frame);
  frame_combiner.CombineToFloat(
      mix, static_cast<size_t>(std::max(playback_channels, 1)),
      render_frame_->frame(), true);
  const int32_t speech_type =
      normal_speech ? NBRAudioFrame::kNormalSpeech : NBRAudioFrame::kPlcCng;
  for (NBRAudioFrame* frame : {render_frame_->frame(), refer_frame->frame()}) {
    frame->set_speech_type(speech_type);
    frame->set_source_time_ms(source_time);
  }

  if (port != render_port) {
    // 13. The refer output: the plain mix.
    ConvertToRefer();
    out->append_shared_memory(refer_frame);
    return 0;
  }

  // 10.1 Volume and switches.
  bool eq = false;
  bool drc = false;
  int32_t volume = 100;
  if (context != nullptr) {
    const auto& playback = context->audio_output_pipeline_context;
    volume =
        static_cast<int32_t>(static_cast<float>(playback.playback_volume) *
                             static_cast<float>(playback.play_gain) / 100.0f);
  }
  {
    std::lock_guard<std::mutex> state_lock(state_mutex_);
    if (playback_processor) {
      playback_processor->SetEqEnable(eq);
      playback_processor->SetDrcEnable(drc);
      playback_processor->SetVolume(volume);
    }
  }
  if (first_eq_log) {
    RTC_LOG_M(LM_AUDIO, LS_INFO)
        << "on_pull_buffer: first set eq_enable = " << eq
        << ", first set drc_enable = " << drc;
    first_eq_log = false;
  } else {
    if (eq != eq_enabled) {
      RTC_LOG_M(LM_AUDIO, LS_INFO)
          << "on_pull_buffer: update eq_enable = " << eq;
    }
    if (drc != drc_enabled) {
      RTC_LOG_M(LM_AUDIO, LS_INFO)
          << "on_pull_buffer: update drc_enable = " << drc;
    }
  }
  eq_enabled = eq;
  drc_enabled = drc;
  // 10.2
  const NBRAudioFrame* render = render_frame_->frame();
  if (render->sample_rate_hz() != last_playback_rate ||
      static_cast<int32_t>(render->num_channels()) != last_playback_channels) {
    last_playback_rate = render->sample_rate_hz();
    last_playback_channels = static_cast<int32_t>(render->num_channels());
    RTC_LOG_M(LM_AUDIO, LS_INFO)
        << "on_pull_buffer: playback_sample_rate = " << last_playback_rate;
    RTC_LOG_M(LM_AUDIO, LS_INFO)
        << "on_pull_buffer: channel_num = " << last_playback_channels;
  }
  // 10.3, 10.4
  ConvertToRefer();
  {
    std::lock_guard<std::mutex> state_lock(state_mutex_);
    if (playback_processor)
      playback_processor->Process(refer_frame->frame());
  }
  // 10.5
  out->append_shared_memory(refer_frame);
  NBRAudioFrame* refer = refer_frame->frame();
  if (refer->data() == nullptr)
    return 1003;
  // 10.6 Mix filters.
  mix_filters.Run(refer,
                  static_cast<double>(refer->samples_per_channel()) /
                      (refer->sample_rate_hz() + 0.000001),
                  -1);
  // 10.7
  if (refer_port_ != nullptr) {
    auto copy = std::make_unique<NBRBuffer>(kRawAudio);
    copy->append_shared_memory(refer_frame);
    refer_port_->push(copy);
  }
  // 10.8
  PublishStatistics();
  return 0;
}

std::unique_ptr<NBRNode> NBRAudioPostprocessNodeFactory::create(void*) {
  return std::make_unique<NBRAudioPostprocessNode>(this);
}

}  // namespace nbr
