#include "audio/node/nbr_audio_screen_input_node.h"

#include <algorithm>
#include <mutex>

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_pipeline.h"

namespace nbr {

NBRAudioScreenInputNode::NBRAudioScreenInputNode(
    vexo::VexoAudioScreenDevice* device,
    NBRNodeFactory* factory)
    : NBRNode(factory), screen_device_(device) {}

NBRAudioScreenInputNode::~NBRAudioScreenInputNode() = default;

NBROutputPort* NBRAudioScreenInputNode::create_output_port(
    const NBRPortParams& params) {
  auto found = params.find(kRoleKey);
  if (found == params.end())
    return nullptr;
  const int32_t role = found->second.AsInt32();
  NBROutputPort** slot = nullptr;
  const char* log = nullptr;
  if (role == kPreRefRole) {
    slot = &pre_ref_port_;
    log = "new screen pre-ref output port";
  } else if (role == kInputMixRole) {
    slot = &input_mix_port_;
    log = "new screen input mix output port";
  } else if (role == kSendRole) {
    slot = &send_port_;
    log = "new screen send output port";
  }
  if (slot == nullptr || *slot != nullptr)
    return nullptr;
  *slot = NBRNode::create_output_port(params);
  RTC_LOG_M(LM_AUDIO, LS_INFO) << log;
  return *slot;
}

void NBRAudioScreenInputNode::remove_output_port(NBROutputPort* port) {
  if (port == nullptr)
    return;
  if (port == input_mix_port_) {
    input_mix_port_ = nullptr;
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "del screen input mix output port";
  } else if (port == pre_ref_port_) {
    pre_ref_port_ = nullptr;
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "del screen ref output port";
  } else if (port == send_port_) {
    send_port_ = nullptr;
    RTC_LOG_M(LM_AUDIO, LS_INFO) << "del screen send output port";
  } else {
    return;
  }
  NBRNode::remove_output_port(port);
}

int32_t NBRAudioScreenInputNode::on_state_change(int32_t from, int32_t to) {
  std::unique_lock<std::shared_mutex> lock(rw_lock);
  if (from == kNull && to == kReady) {
    if (screen_device_ != nullptr)
      screen_device_->set_audio_transport(this);
    level_meter = std::make_unique<AudioLevelMeter>();
    level_meter->Clear();
    volume_controller = std::make_unique<NBRAudioVolumeController>();
    volume_percent_ = 100;
  } else if (to == kNull) {
    if (screen_device_ != nullptr)
      screen_device_->clear_audio_transport();
    level_meter = std::make_unique<AudioLevelMeter>();
    level_meter->Clear();
    volume_controller.reset();
  }
  return 0;
}

void NBRAudioScreenInputNode::set_screen_device(
    vexo::VexoAudioScreenDevice* device) {
  std::unique_lock<std::shared_mutex> lock(rw_lock);
  screen_device_ = device;
}

void NBRAudioScreenInputNode::set_raw_observer(AudioFrameObserver* observer) {
  std::unique_lock<std::shared_mutex> lock(rw_lock);
  raw_observer = observer;
}

bool NBRAudioScreenInputNode::is_external_source() const {
  return screen_device_ != nullptr && screen_device_->IsExternalSource();
}

void NBRAudioScreenInputNode::PushFrame(
    NBROutputPort* port,
    const std::shared_ptr<NBRAudioFrameMemory>& frame) {
  std::unique_ptr<NBRBuffer> buffer = NBRBuffer::Create(kRawAudio);
  buffer->append_shared_memory(frame);
  port->push(buffer);
}

int32_t NBRAudioScreenInputNode::RecordedDataIsAvailable(
    const void* samples,
    size_t samples_per_channel,
    size_t,
    size_t channels,
    uint32_t sample_rate,
    uint32_t,
    int32_t,
    uint32_t,
    bool,
    uint32_t&,
    bool) {
  std::shared_lock<std::shared_mutex> lock(rw_lock);
  if (state() != kPlaying)
    return 1001;
  if (samples == nullptr || samples_per_channel == 0 || channels == 0)
    return 1004;
  if (!screen_input_frame_)
    screen_input_frame_ = std::make_shared<NBRAudioFrameMemory>();
  if (!screen_input_frame_) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "screen_input_frame_ is nullptr";
    return -1;
  }

  // The first two channels of every sample frame, within the copy buffer
  // (one 10 ms block at 192 kHz stereo; longer blocks are cut).
  int16_t copy[kCopySamples];
  const auto* in = static_cast<const int16_t*>(samples);
  const size_t out_channels = channels < 2 ? 1 : 2;
  const size_t frames = std::min(samples_per_channel, kCopySamples / 2);
  for (size_t i = 0; i < frames; ++i) {
    for (size_t c = 0; c < out_channels; ++c)
      copy[i * out_channels + c] = in[i * channels + c];
  }
  const int32_t wanted =
      std::min<int32_t>(static_cast<int32_t>(sample_rate), 48000);
  const int32_t rate =
      wanted <= 16000 ? 16000 : (wanted <= 32000 ? 32000 : 48000);
  NBRAudioFrame* input_frame = screen_input_frame_->frame();
  input_frame->set_sample_rate_hz(rate);
  input_frame->set_num_channels(out_channels);
  RemixResampleData(copy, frames, out_channels,
                    static_cast<int32_t>(sample_rate), &resampler_,
                    input_frame);

  const bool external = is_external_source();
  if (!external && pre_ref_port_ != nullptr)
    PushFrame(pre_ref_port_, screen_input_frame_);

  if (!screen_send_frame_)
    screen_send_frame_ = std::make_shared<NBRAudioFrameMemory>();
  if (!screen_send_frame_) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "screen_send_frame_ is nullptr";
    return -1;
  }
  NBRAudioFrame* send_frame = screen_send_frame_->frame();
  const size_t count =
      input_frame->samples_per_channel() * input_frame->num_channels();
  send_frame->UpdateData(input_frame->data(), count * sizeof(int16_t),
                         NBRAudioFrame::kInt16, input_frame->sample_rate_hz(),
                         input_frame->num_channels());
  if (!external && send_port_ != nullptr)
    PushFrame(send_port_, screen_send_frame_);

  AudioPipelineContext* context = NodeCompositeContext(pipeline());
  if (context != nullptr)
    volume_percent_ = context->audio_output_pipeline_context.screen_volume;
  if (volume_percent_ <= 400 && volume_percent_ != 100 && volume_controller) {
    volume_controller->SetGain(volume_percent_ / 100.0);
    volume_controller->ProcessFrame(send_frame);
  }
  if (input_mix_port_ != nullptr)
    PushFrame(input_mix_port_, screen_send_frame_);
  if (raw_observer != nullptr) {
    raw_observer->OnAudioFrame(
        12, send_frame->data(), send_frame->samples_per_channel(),
        send_frame->sample_rate_hz(), send_frame->num_channels(), "0");
  }

  if (level_meter) {
    level_meter->ComputeLevel(
        *send_frame, static_cast<double>(send_frame->samples_per_channel()) /
                         (send_frame->sample_rate_hz() + 0.000001));
    level_meter->UpdateRmsLevel(send_frame->data(), count);
    if (context != nullptr) {
      vexo::VaeScreenAudioStats& stats = context->screen_audio_stats;
      stats.gain = volume_percent_ / 100.0f;
      stats.peak_level = level_meter->LevelFullRange();
      stats.rms_level_db = level_meter->RmsLevelDb();
      stats.total_energy = level_meter->TotalEnergy();
      stats.total_duration = level_meter->TotalDuration();
      stats.frames.fetch_add(1);
    }
  }
  return 0;
}

int32_t NBRAudioScreenInputNode::on_push(NBRInputPort*,
                                         std::unique_ptr<NBRBuffer>& buffer) {
  if (!buffer || buffer->kind() != kRawAudio) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "screen audio input ref buffer type error";
    return 1003;
  }
  // No screen echo canceller is attached: the reference has no user.
  return 1004;
}

std::unique_ptr<NBRNode> NBRAudioScreenInputNodeFactory::create(
    void* argument) {
  return std::make_unique<NBRAudioScreenInputNode>(
      static_cast<vexo::VexoAudioScreenDevice*>(argument), this);
}

}  // namespace nbr
