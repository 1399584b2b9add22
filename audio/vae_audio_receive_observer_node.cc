#include "audio/vae_audio_receive_observer_node.h"

#include "audio/node/nbr_audio_node_context.h"
#include "audio/va_audio_aux_manager.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"

namespace nbr {

VaeAudioReceiveObserverNode::VaeAudioReceiveObserverNode(
    int32_t stream_id,
    VexoAudioOutputStream* stream_info,
    NBRNodeFactory* owner_factory)
    : NBRNode(owner_factory), stream_id_(stream_id), stream_info_(stream_info) {
  set_name("audio_frame_observer");
}

VaeAudioReceiveObserverNode::~VaeAudioReceiveObserverNode() = default;

void VaeAudioReceiveObserverNode::set_frame_observer(
    VexoAudioFrameObserver* observer) {
  std::lock_guard<std::mutex> lock(observer_mutex_);
  frame_observer_ = observer;
}

vexo::VaeAudioContext* VaeAudioReceiveObserverNode::context() {
  if (context_reader_)
    return context_reader_(pipeline());
  return NodeCompositeContext(pipeline());
}

int32_t VaeAudioReceiveObserverNode::on_state_change(int32_t from, int32_t to) {
  std::lock_guard<std::mutex> lock(stats_mutex_);
  if (from == kNull && to == kReady) {
    receive_stats_ = nullptr;
    if (vexo::VaeAudioContext* config = context()) {
      auto it = config->output_stream_statistics.find(stream_id_);
      if (it != config->output_stream_statistics.end())
        receive_stats_ = &it->second;
    }
  } else if (to == kNull) {
    receive_stats_ = nullptr;
  }
  return 0;
}

int32_t VaeAudioReceiveObserverNode::on_pull(NBROutputPort*,
                                             std::unique_ptr<NBRBuffer>& out,
                                             const NBRPullRequest& request) {
  if (state() != kPlaying || input_ports().empty())
    return 1001;
  const int result = input_ports()[0]->pull(out, request);
  if (result != 0)
    return result;
  NBRAudioFrame* frame = out == nullptr || out->memories().empty()
                             ? nullptr
                             : NBRAudioFrameMemory::FrameOf(out->memory(0));
  if (frame == nullptr) {
    RTC_LOG(LS_ERROR) << "observer out buffer memory error";
    return 1003;
  }
  {
    std::lock_guard<std::mutex> lock(observer_mutex_);
    if (frame_observer_ != nullptr) {
      VaeAudioFrame record;
      record.data = frame->data();
      record.size = static_cast<int32_t>(frame->samples_per_channel() *
                                         frame->num_channels() * 2);
      record.sample_rate = frame->sample_rate_hz();
      record.channels = static_cast<int32_t>(frame->num_channels());
      record.timestamp_ms = static_cast<int32_t>(frame->source_time_ms());
      record.flag = frame->vad_activity() == NBRAudioFrame::kVadActive ? 1 : 0;
      frame_observer_->on_frame(stream_info_, record);
    }
  }
  vexo::VaeAudioContext* config = context();
  const bool spectrum_on = config && config->codec.spectrum_indication;
  const bool vad_on = config && config->codec.vad_indication;
  if (analyzer_ == nullptr && (spectrum_on || vad_on)) {
    analyzer_ = std::make_unique<AudioSpectrumAnalyzer>(
        kSpectrumSize, config->codec.spectrum_smoothing_factor);
  }
  std::lock_guard<std::mutex> lock(stats_mutex_);
  if (receive_stats_ != nullptr) {
    if (spectrum_on) {
      analyzer_->AddFrame(frame);
      receive_stats_->spectrum = &analyzer_->Spectrum();
    } else {
      receive_stats_->spectrum = nullptr;
    }
    int32_t voice = -1;
    if (vad_on) {
      analyzer_->UpdateActivityFromLevel(frame);
      voice = analyzer_->IsActive() ? 1 : 0;
    }
    receive_stats_->voice_activity = voice;
  }
  return 0;
}

std::unique_ptr<NBRNode> VaeAudioReceiveObserverNodeFactory::create(
    void* argument) {
  VaeReceiveObserverNodeArgs args;
  if (argument != nullptr)
    args = *static_cast<const VaeReceiveObserverNodeArgs*>(argument);
  return std::make_unique<VaeAudioReceiveObserverNode>(args.stream_id,
                                                       args.stream_info, this);
}

}  // namespace nbr
