#include "media_engine/ext_stream/nbr_audio_ext_stream_output_node.h"

#include <chrono>
#include <thread>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"

namespace nbr {

NBRAudioExtStreamOutputNode::NBRAudioExtStreamOutputNode(
    NBRNodeFactory* factory,
    const NBRAudioExtStreamNodeConfig& config)
    : NBRAudioExtStreamOutputNode(factory, config, nullptr, nullptr) {}

NBRAudioExtStreamOutputNode::NBRAudioExtStreamOutputNode(
    NBRNodeFactory* factory,
    const NBRAudioExtStreamNodeConfig& config,
    NbrClock* clock,
    SleepFunction sleep)
    : NBRNode(factory),
      proxy_(config.proxy),
      clock_(clock != nullptr ? clock : &steady_clock_),
      sleep_(std::move(sleep)) {
  if (!sleep_) {
    sleep_ = [](int64_t micros) {
      std::this_thread::sleep_for(std::chrono::microseconds(micros));
    };
  }
  if (proxy_ == nullptr)
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "media transport internal proxy is null!";
}

NBRAudioExtStreamOutputNode::~NBRAudioExtStreamOutputNode() {
  if (thread_) {
    running_.store(false);
    thread_->Stop();
    thread_.reset();
  }
}

int64_t NBRAudioExtStreamOutputNode::now_us() const {
  return clock_->NowNs() / 1000;
}

void NBRAudioExtStreamOutputNode::reset_time_line() {
  previous_rtp_timestamp_ = 0;
  has_time_line_ = false;
  start_time_us_ = 0;
  ticks_ = 0;
}

int32_t NBRAudioExtStreamOutputNode::on_state_change(int32_t from, int32_t to) {
  playing_.store(to == kPlaying, std::memory_order_release);
  if (from == kNull && to == kReady) {
    if (!thread_) {
      reset_time_line();
      running_.store(true);
      thread_ = std::make_unique<rtc::PlatformThread>(
          &NBRAudioExtStreamOutputNode::PollerLoop, this,
          "nbr_audio_out_poller");
      thread_->Start();
      // Real-time only where the runtime allows it; a normal high level
      // otherwise.
      thread_->SetPriority(rtc::kRealtimePriority);
      RTC_LOG_M(LM_ENGINE, LS_INFO)
          << "nbr_audio_out_poller_thread thread started!!";
    }
  } else if (from != kNull && to == kNull) {
    if (thread_) {
      running_.store(false);
      thread_->Stop();
      thread_.reset();
      reset_time_line();
      RTC_LOG_M(LM_ENGINE, LS_INFO)
          << "nbr_audio_out_poller_thread thread stopped!!";
    }
  }
  return 0;
}

bool NBRAudioExtStreamOutputNode::PollerLoop(void* node) {
  return static_cast<NBRAudioExtStreamOutputNode*>(node)->poll_once();
}

bool NBRAudioExtStreamOutputNode::poll_once() {
  if (!playing_.load(std::memory_order_acquire)) {
    start_time_us_ = 0;
    ticks_ = 0;
    has_time_line_ = false;
    sleep_(10000);
    return running_.load();
  }
  if (start_time_us_ == 0)
    start_time_us_ = now_us();
  std::unique_ptr<NBRBuffer> unit;
  NBRInputPort* port = first_input_port();
  if (port == nullptr) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "AudioExtStreamOutput's input port is Null";
  } else {
    // The previous RTP timestamp and the 20 ms, 48 kHz stereo format ask,
    // in the audio jitter buffer's own request.
    NBRAudioJitterBufferPullRequest request;
    request.timestamp_ns = previous_rtp_timestamp_;
    request.count = 960;
    request.size = 48000 * 2;
    request.sample_rate = 48000;
    request.channel_num = 2;
    request.decoder.target_timestamp = previous_rtp_timestamp_;
    request.decoder.decoder_frame_samples = 960;
    if (port->pull(unit, request) != 0)
      unit.reset();
  }
  if (unit && unit->kind() == kEncodedAudio) {
    const NBREncodedAudioInfo* info = unit->encoded_audio_info();
    if (has_time_line_) {
      if (info->sample_rate > 0) {
        const uint32_t step = (info->rtp_timestamp - previous_rtp_timestamp_) *
                              1000u / static_cast<uint32_t>(info->sample_rate) *
                              1000u;
        playback_time_us_ += step;
      }
    } else {
      has_time_line_ = true;
      playback_time_us_ = now_us();
    }
    previous_rtp_timestamp_ = info->rtp_timestamp;
    if (proxy_ != nullptr) {
      unit->set_timestamp_ns(playback_time_us_ * 1000);
      proxy_->deliver_encoded_audio(std::move(unit));
    }
  }
  ++ticks_;
  const int64_t due = start_time_us_ + ticks_ * 10000;
  const int64_t now = now_us();
  sleep_(due > now ? due - now : 2000);
  return running_.load();
}

}  // namespace nbr
