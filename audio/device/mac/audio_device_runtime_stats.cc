#include "audio/device/mac/audio_device_runtime_stats.h"

#include <stdlib.h>

#include <algorithm>
#include <memory>

#include "audio/device/audio_device_event_observer.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"
#include "media_engine/framework/nbr_message.h"
#include "voice/signal/spl_vector_primitives.h"

namespace vexo {

namespace audio_device_runtime_stats_internal {

constexpr int64_t kTickPeriodMs = 1000;
constexpr int32_t kReportMessageType = 2106;

}  // namespace audio_device_runtime_stats_internal

AudioDeviceTimer::AudioDeviceTimer(Callback callback,
                                   void* context,
                                   const char* name)
    : callback_(callback), context_(context), name_(name) {
  RTC_LOG(LS_WARNING) << "AudioDeviceRuntimeStats::AudioDeviceTimer " << name_;
}

AudioDeviceTimer::~AudioDeviceTimer() {
  RTC_LOG(LS_WARNING) << "AudioDeviceRuntimeStats::~AudioDeviceTimer " << name_;
}

void AudioDeviceTimer::OnMessage(rtc::Message*) {
  if (tick_count_ % 100 == 0) {
    RTC_LOG(LS_WARNING) << "AudioDeviceRuntimeStats::OnMessage callback = "
                        << reinterpret_cast<void*>(callback_)
                        << ", context = " << context_ << ", " << name_;
  }
  ++tick_count_;
  if (callback_ != nullptr)
    callback_(context_);
  next_due_ms_ = std::max(next_due_ms_, rtc::TimeMillis());
  rtc::Thread* current = rtc::Thread::Current();
  if (current != nullptr) {
    current->PostAt(rtc::Location("OnMessage", __FILE__, __LINE__),
                    next_due_ms_, this, 0, nullptr);
  }
  next_due_ms_ += audio_device_runtime_stats_internal::kTickPeriodMs;
}

void AudioDeviceTimer::start_timer() {
  OnMessage(nullptr);
  RTC_LOG(LS_WARNING) << "AudioDeviceRuntimeStats::start_timer callback = "
                      << reinterpret_cast<void*>(callback_)
                      << ", context = " << context_ << ", " << name_;
  tick_count_ = 0;
}

void AudioDeviceTimer::stop_timer() {
  rtc::Thread* current = rtc::Thread::Current();
  if (current != nullptr)
    current->Clear(this, rtc::MQID_ANY, nullptr);
  RTC_LOG(LS_WARNING) << "AudioDeviceRuntimeStats::stop_timer callback = "
                      << reinterpret_cast<void*>(callback_)
                      << ", context = " << context_ << ", " << name_;
}

AudioDeviceRuntimeStats::AudioDeviceRuntimeStats(
    AudioDeviceEventObserver* owner)
    : owner_(owner),
      cap_timer_(&AudioDeviceRuntimeStats::OnCaptureTick, this, "cap_timer"),
      ply_timer_(&AudioDeviceRuntimeStats::OnPlayoutTick, this, "ply_timer") {
  nbr::SplInitOnce();
  capture_block_.is_capture = true;
  RTC_LOG(LS_WARNING) << "AudioDeviceRuntimeStats::AudioDeviceRuntimeStats"
                      << ", observer = " << owner_;
}

AudioDeviceRuntimeStats::~AudioDeviceRuntimeStats() {
  RTC_LOG(LS_WARNING) << "AudioDeviceRuntimeStats::~AudioDeviceRuntimeStats";
}

void AudioDeviceRuntimeStats::attach_audio_input(AudioInputTransport* sink) {
  std::lock_guard<std::mutex> lock(input_lock_);
  RTC_LOG(LS_WARNING) << "AudioDeviceRuntimeStats::attach_audio_input input  = "
                      << sink;
  sink_ = sink;
}

void AudioDeviceRuntimeStats::dettach_audio_input() {
  std::lock_guard<std::mutex> lock(input_lock_);
  sink_ = nullptr;
  RTC_LOG(LS_WARNING)
      << "AudioDeviceRuntimeStats::dettach_audio_input audio_input_cb_ = 0";
}

void AudioDeviceRuntimeStats::attach_audio_output(
    AudioOutputTransport* source) {
  std::lock_guard<std::mutex> lock(output_lock_);
  RTC_LOG(LS_WARNING)
      << "AudioDeviceRuntimeStats::attach_audio_output output = " << source;
  source_ = source;
}

void AudioDeviceRuntimeStats::dettach_audio_output() {
  std::lock_guard<std::mutex> lock(output_lock_);
  source_ = nullptr;
  RTC_LOG(LS_WARNING)
      << "AudioDeviceRuntimeStats::dettach_audio_output audio_output_cb_ = 0";
}

void AudioDeviceRuntimeStats::reset_check_points(int32_t direction) {
  DeviceStatsBlock& block = direction == 1 ? capture_block_ : playout_block_;
  std::lock_guard<std::recursive_mutex> lock(block.lock);
  RTC_LOG(LS_WARNING) << "AudioDeviceRuntimeStats::reset_check_points"
                      << " is_capture:" << block.is_capture
                      << " no_data_restart_count:"
                      << block.no_data_restart_count
                      << " silence_notify_count:" << block.silence_notify_count;
  block.no_data_restart_count = 0;
  block.no_data_notify_flag = true;
  block.silence_notify_count = 0;
}

void AudioDeviceRuntimeStats::Rearm(DeviceStatsBlock& block) {
  block.total_bytes = 0;
  block.max_audio_level = 0;
  block.no_data_notify_flag = true;
  block.no_data_count = 0;
  if (block.is_capture) {
    block.silence_notify_count = 0;
    block.silence_count = 0;
  }
}

int32_t AudioDeviceRuntimeStats::RecordedDataIsAvailable(
    const void* samples,
    size_t samples_per_channel,
    size_t bytes_per_frame,
    size_t channels,
    uint32_t sample_rate,
    uint32_t total_delay_ms,
    int32_t clock_drift,
    uint32_t current_mic_level,
    bool key_pressed,
    uint32_t& new_mic_level,
    bool first) {
  {
    std::lock_guard<std::recursive_mutex> lock(capture_block_.lock);
    if (!capture_block_.started) {
      capture_block_.started = true;
      Rearm(capture_block_);
    }
    capture_block_.total_bytes +=
        static_cast<int64_t>(samples_per_channel * bytes_per_frame);
    if (samples != nullptr) {
      // Every channel is measured, so a signal on one channel alone is not
      // taken for silence.
      const int16_t peak = nbr::SplKernels().peak_abs16(
          static_cast<const int16_t*>(samples),
          samples_per_channel * std::max<size_t>(1, channels));
      capture_block_.max_audio_level =
          std::max(capture_block_.max_audio_level, static_cast<double>(peak));
    }
  }
  std::lock_guard<std::mutex> lock(input_lock_);
  if (sink_ == nullptr)
    return 0;
  return sink_->RecordedDataIsAvailable(
      samples, samples_per_channel, bytes_per_frame, channels, sample_rate,
      total_delay_ms, clock_drift, current_mic_level, key_pressed,
      new_mic_level, first);
}

int32_t AudioDeviceRuntimeStats::FillPlayoutData(size_t samples_per_channel,
                                                 size_t bytes_per_frame,
                                                 size_t channels,
                                                 uint32_t sample_rate,
                                                 void* buffer,
                                                 size_t& samples_out,
                                                 int64_t* elapsed_time_ms,
                                                 int64_t* ntp_time_ms,
                                                 bool first) {
  {
    std::lock_guard<std::recursive_mutex> lock(playout_block_.lock);
    if (!playout_block_.started) {
      playout_block_.started = true;
      Rearm(playout_block_);
    }
    playout_block_.total_bytes +=
        static_cast<int64_t>(samples_per_channel * bytes_per_frame);
  }
  std::lock_guard<std::mutex> lock(output_lock_);
  if (source_ == nullptr) {
    samples_out = 0;
    return 0;
  }
  return source_->FillPlayoutData(samples_per_channel, bytes_per_frame,
                                  channels, sample_rate, buffer, samples_out,
                                  elapsed_time_ms, ntp_time_ms, first);
}

void AudioDeviceRuntimeStats::UpdateStatus(DeviceStatsBlock& block,
                                           AudioDeviceTimer& timer,
                                           bool start) {
  if (start)
    timer.start_timer();
  else
    timer.stop_timer();
  std::lock_guard<std::recursive_mutex> lock(block.lock);
  if (block.started != start) {
    block.started = start;
    block.total_bytes = 0;
    block.max_audio_level = 0;
    if (start) {
      block.no_data_notify_flag = true;
      block.no_data_count = 0;
      if (block.is_capture) {
        block.silence_notify_count = 0;
        block.silence_count = 0;
      }
    }
  }
}

void AudioDeviceRuntimeStats::UpdateAudioRecordStatus(bool start) {
  UpdateStatus(capture_block_, cap_timer_, start);
  RTC_LOG(LS_WARNING) << "AudioDeviceRuntimeStats::UpdateAudioRecordStatus"
                      << ", start = " << (start ? 1 : 0);
}

void AudioDeviceRuntimeStats::UpdateAudioPlaybackStatus(bool start) {
  UpdateStatus(playout_block_, ply_timer_, start);
  RTC_LOG(LS_WARNING) << "AudioDeviceRuntimeStats::UpdateAudioPlaybackStatus"
                      << ", start = " << (start ? 1 : 0);
}

void AudioDeviceRuntimeStats::on_recording_state(bool started) {
  UpdateAudioRecordStatus(started);
  std::lock_guard<std::mutex> lock(input_lock_);
  if (sink_ != nullptr)
    sink_->on_recording_state(started);
}

void AudioDeviceRuntimeStats::on_playout_state(bool started) {
  UpdateAudioPlaybackStatus(started);
  std::lock_guard<std::mutex> lock(output_lock_);
  if (source_ != nullptr)
    source_->on_playout_state(started);
}

void AudioDeviceRuntimeStats::OnCaptureTick(void* context) {
  auto* self = static_cast<AudioDeviceRuntimeStats*>(context);
  if (self->owner_ == nullptr)
    return;
  self->on_no_data_device_stats(self->capture_block_);
  self->on_silence_device_stats(self->capture_block_);
}

void AudioDeviceRuntimeStats::OnPlayoutTick(void* context) {
  auto* self = static_cast<AudioDeviceRuntimeStats*>(context);
  if (self->owner_ == nullptr)
    return;
  self->on_no_data_device_stats(self->playout_block_);
}

void AudioDeviceRuntimeStats::on_no_data_device_stats(DeviceStatsBlock& block) {
  // The event goes to the owner after the block's lock is released: the
  // owner's event path takes device locks that the audio threads hold while
  // they enter this block's lock.
  std::unique_ptr<nbr::NBRMessage> message;
  int32_t threshold = 0;
  int64_t r = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(block.lock);
    RTC_LOG(LS_VERBOSE) << "AudioDeviceRuntimeStats::on_no_data_device_stats"
                        << " is_capture:" << block.is_capture
                        << " started:" << block.started
                        << " no_data_restart_count:"
                        << block.no_data_restart_count
                        << " total_bytes:" << block.total_bytes
                        << " no_data_notify_flag:" << block.no_data_notify_flag
                        << " no_data_count:" << block.no_data_count;
    if (!block.started || !block.no_data_notify_flag)
      return;
    const int64_t n = static_cast<int64_t>(no_data_thresholds_.size());
    r = block.no_data_restart_count;
    if (r > n)
      return;
    if (block.total_bytes != 0)
      block.no_data_count = 0;
    else
      ++block.no_data_count;
    threshold = r < n ? no_data_thresholds_[static_cast<size_t>(r)]
                      : fallback_no_data_threshold_;
    if (block.no_data_count >= threshold && owner_ != nullptr) {
      message = std::make_unique<nbr::NBRMessage>(
          audio_device_runtime_stats_internal::kReportMessageType);
      message->fields().set(
          2107, nbr::NbrMessageValue::FromInt64(int64_t{threshold} * 1000));
      message->fields().set(2101, nbr::NbrMessageValue::FromBool(r < n));
      block.no_data_notify_flag = false;
      ++block.no_data_restart_count;
    }
    block.total_bytes = 0;
  }
  if (!message)
    return;
  owner_->on_event(block.is_capture ? kVexoAudioEventRecordingStreamError
                                    : kVexoAudioEventPlayoutStreamError,
                   kNoDataCode, message);
  RTC_LOG(LS_WARNING) << "AudioDeviceRuntimeStats::started (" << threshold
                      << (block.is_capture ? ") seconds, but no capture data"
                                           : ") seconds, but no playout data")
                      << ", restart count = " << r;
}

void AudioDeviceRuntimeStats::on_silence_device_stats(DeviceStatsBlock& block) {
  // As above: the owner hears of the silence outside the block's lock.
  bool notify = false;
  int32_t threshold = 0;
  int64_t s = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(block.lock);
    RTC_LOG(LS_VERBOSE) << "AudioDeviceRuntimeStats::on_silence_device_stats"
                        << " is_capture:" << block.is_capture
                        << " started:" << block.started
                        << " max_audio_level:" << block.max_audio_level
                        << " silence_count:" << block.silence_count
                        << " silence_notify_count:"
                        << block.silence_notify_count;
    if (!block.is_capture || !block.started)
      return;
    const int64_t m = static_cast<int64_t>(silence_thresholds_.size());
    s = block.silence_notify_count;
    if (s >= m)
      return;
    if (block.max_audio_level < silence_level_)
      ++block.silence_count;
    else
      block.silence_count = 0;
    threshold = silence_thresholds_[static_cast<size_t>(s)];
    if (block.silence_count >= threshold && owner_ != nullptr) {
      notify = true;
      ++block.silence_notify_count;
      block.silence_count = 0;
    }
    block.max_audio_level = 0;
  }
  if (!notify)
    return;
  std::unique_ptr<nbr::NBRMessage> none;
  owner_->on_event(kCaptureSilenceEvent, kSilenceCode, none);
  RTC_LOG(LS_WARNING) << "AudioDeviceRuntimeStats::started (" << threshold
                      << ") seconds, capture silence frame"
                      << ", silence_notify_count = " << s;
}

}  // namespace vexo
