#include "engine/audio/rtc_audio_manager_pcm_capture.h"

#include <utility>

namespace vexo {

int32_t PcmDataRateCounter::on_push_audio_buffer(VexoAudioInputStream* stream,
                                                 const VaeAudioBuffer& buffer) {
  if (tap_ == nullptr)
    return 0;
  std::lock_guard<std::mutex> lock(tap_->sink_mutex_);
  if (tap_->sink_ == nullptr)
    return 0;
  const int64_t now = tap_->clock_us_();
  if (window_start_us_ == 0) {
    window_start_us_ = now;
  } else if (now - window_start_us_ >= 1000000) {
    tap_->measured_data_rate_ = window_total_;
    window_total_ = 0;
    window_start_us_ = now;
  }
  window_total_ += static_cast<int32_t>(buffer.length);
  return tap_->sink_->on_push_audio_buffer(stream, buffer);
}

PcmCaptureTap::PcmCaptureTap(PcmCaptureStreams streams,
                             std::function<int64_t()> clock_us)
    : streams_(std::move(streams)), clock_us_(std::move(clock_us)) {}

PcmCaptureTap::~PcmCaptureTap() {
  Stop();
  Clear();
}

void PcmCaptureTap::Configure(VexoAudioInputStreamSink* sink,
                              const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  {
    std::lock_guard<std::mutex> sink_lock(sink_mutex_);
    sink_ = sink;
  }
  stream_name_ = name;
  stream_ = nullptr;
  counter_ = std::make_unique<PcmDataRateCounter>(this);
}

int32_t PcmCaptureTap::Start(const PcmCaptureConfig& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  {
    std::lock_guard<std::mutex> sink_lock(sink_mutex_);
    if (config.sample_rate <= 0 || config.channels <= 0 || sink_ == nullptr ||
        stream_ != nullptr || !counter_)
      return 0;
  }
  if (!streams_.create)
    return 0;
  stream_ = streams_.create(stream_name_.c_str());
  if (stream_ == nullptr)
    return 0;
  expected_data_rate_ = config.sample_rate * config.channels * 2;
  switch (config.mode) {
    case 0:
      stream_->set_value(10002, VaeValue(true));
      stream_->set_value(10003, VaeValue(true));
      break;
    case 2:
      stream_->set_value(10002, VaeValue(true));
      stream_->set_value(10003, VaeValue(false));
      break;
    case 1:
      stream_->set_value(10002, VaeValue(false));
      break;
    default:
      break;
  }
  stream_->set_value(10012, VaeValue(false));
  VaeAudioFormat format;
  format.sample_rate = config.sample_rate;
  format.channel_num = config.channels;
  // The engine checks the encoder bitrate field (6000 to 510000) and
  // refuses the format otherwise: the tap's rate goes there, the allocation
  // field stays 0, as for the capture sources.
  format.alloc_bitrate_bps = 0;
  format.bitrate_bps = config.sample_rate * config.channels * 2;
  format.frame_duration_ms = 20;
  format.aac_trans_type = 5;
  format.aac_aot = -1;
  format.codec_type = 10000;
  format.dtx = false;
  stream_->set_stream_format(format);
  stream_->set_input_stream_sink(counter_.get());
  stream_->start_stream();
  return 0;
}

int32_t PcmCaptureTap::UpdateConfig(const PcmCaptureConfig&) {
  return 0;
}

int32_t PcmCaptureTap::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stream_ == nullptr)
    return 0;
  stream_->set_input_stream_sink(nullptr);
  stream_->stop_stream();
  if (streams_.destroy)
    streams_.destroy(stream_);
  stream_ = nullptr;
  return 0;
}

void PcmCaptureTap::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  {
    std::lock_guard<std::mutex> sink_lock(sink_mutex_);
    sink_ = nullptr;
  }
  stream_name_.clear();
  counter_.reset();
}

void PcmCaptureTap::FillStats(PcmCaptureStats* stats) {
  if (stats == nullptr)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  stats->expected_data_rate = expected_data_rate_;
  stats->measured_data_rate = measured_data_rate_;
}

}  // namespace vexo
