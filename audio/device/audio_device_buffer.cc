#include "audio/device/audio_device_buffer.h"

#include <string.h>

#include <algorithm>

#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"

namespace vexo {

AudioDeviceBuffer::AudioDeviceBuffer(AudioDeviceBufferObserver* observer)
    : observer_(observer) {}

AudioDeviceBuffer::~AudioDeviceBuffer() = default;

void AudioDeviceBuffer::attach_audio_input(AudioInputTransport* transport) {
  std::lock_guard<std::mutex> lock(transport_mutex_);
  input_ = transport;
  input_missing_count_ = 0;
  RTC_LOG(LS_INFO) << "attach_audio_input"
                   << ", input = " << static_cast<const void*>(transport);
}

void AudioDeviceBuffer::dettach_audio_input() {
  std::lock_guard<std::mutex> lock(transport_mutex_);
  RTC_LOG(LS_INFO) << "dettach_audio_input"
                   << ", input = " << static_cast<const void*>(input_);
  input_ = nullptr;
  input_missing_count_ = 0;
}

void AudioDeviceBuffer::attach_audio_output(AudioOutputTransport* transport) {
  std::lock_guard<std::mutex> lock(transport_mutex_);
  output_ = transport;
  output_missing_count_ = 0;
  RTC_LOG(LS_INFO) << "attach_audio_output"
                   << ", output = " << static_cast<const void*>(transport);
}

void AudioDeviceBuffer::dettach_audio_output() {
  std::lock_guard<std::mutex> lock(transport_mutex_);
  RTC_LOG(LS_INFO) << "dettach_audio_output"
                   << ", output = " << static_cast<const void*>(output_);
  output_ = nullptr;
  output_missing_count_ = 0;
}

int32_t AudioDeviceBuffer::SetRecordingSampleRate(int32_t hz) {
  RTC_LOG(LS_INFO) << "SetRecordingSampleRate(" << hz << ")";
  recording_sample_rate_.exchange(hz);
  return 0;
}

int32_t AudioDeviceBuffer::SetPlayoutSampleRate(int32_t hz) {
  RTC_LOG(LS_INFO) << "SetPlayoutSampleRate(" << hz << ")";
  playout_sample_rate_.exchange(hz);
  return 0;
}

int32_t AudioDeviceBuffer::SetRecordingChannels(size_t channels) {
  RTC_LOG(LS_INFO) << "SetRecordingChannels(" << channels << ")";
  recording_channels_.exchange(channels);
  return 0;
}

int32_t AudioDeviceBuffer::SetPlayoutChannels(size_t channels) {
  RTC_LOG(LS_INFO) << "SetPlayoutChannels(" << channels << ")";
  playout_channels_.exchange(channels);
  return 0;
}

int32_t AudioDeviceBuffer::SetKeyPressed(bool pressed) {
  key_pressed_ = pressed;
  return 0;
}

void AudioDeviceBuffer::SetDelays(int32_t playout_delay_ms,
                                  int32_t recording_delay_ms) {
  playout_delay_ms_ = playout_delay_ms;
  recording_delay_ms_ = recording_delay_ms;
}

void AudioDeviceBuffer::MarkPlayoutStart() {
  last_playout_start_ms_ = rtc::TimeMillis();
  ++playout_generation_;
  first_playout_seen_ = false;
}

void AudioDeviceBuffer::MarkRecordingStart() {
  last_recording_start_ms_ = rtc::TimeMillis();
  ++recording_generation_;
  first_recorded_seen_ = false;
}

void AudioDeviceBuffer::PostNoCallbackCheck(const char* location,
                                            uint32_t id,
                                            uint64_t gen) {
  rtc::Thread* current = rtc::Thread::Current();
  if (current == nullptr) {
    RTC_LOG(LS_WARNING) << location
                        << ": no message queue on this thread, no check";
    return;
  }
  current->PostDelayed(
      rtc::Location(location, __FILE__, __LINE__), kNoCallbackCheckDelayMs,
      this, id, new rtc::TypedMessageData<int32_t>(static_cast<int32_t>(gen)));
}

void AudioDeviceBuffer::StartPlayout() {
  if (playing_)
    return;
  RTC_LOG(LS_INFO) << "StartPlayout";
  playing_ = true;
  PostNoCallbackCheck("PlayoutNoCallbackCheck", kPlayoutCheckId,
                      playout_generation_);
  std::lock_guard<std::mutex> lock(transport_mutex_);
  if (output_ != nullptr)
    output_->on_playout_state(true);
}

void AudioDeviceBuffer::StartRecording() {
  if (recording_)
    return;
  RTC_LOG(LS_INFO) << "StartRecording";
  recording_ = true;
  only_zeros_ = true;
  PostNoCallbackCheck("RecordingNoCallbackCheck", kRecordingCheckId,
                      recording_generation_);
  std::lock_guard<std::mutex> lock(transport_mutex_);
  if (input_ != nullptr)
    input_->on_recording_state(true);
}

void AudioDeviceBuffer::ClearChecksWhenIdle() {
  if (playing_ || recording_)
    return;
  rtc::Thread* current = rtc::Thread::Current();
  if (current != nullptr)
    current->Clear(this);
}

void AudioDeviceBuffer::StopPlayout() {
  if (!playing_)
    return;
  RTC_LOG(LS_INFO) << "StopPlayout";
  playing_ = false;
  {
    std::lock_guard<std::mutex> lock(transport_mutex_);
    if (output_ != nullptr)
      output_->on_playout_state(false);
  }
  RTC_LOG(LS_INFO) << "total playout time: "
                   << rtc::TimeMillis() - last_playout_start_ms_;
  ++playout_generation_;
  ClearChecksWhenIdle();
}

void AudioDeviceBuffer::StopRecording() {
  if (!recording_)
    return;
  RTC_LOG(LS_INFO) << "StopRecording";
  recording_ = false;
  const int64_t elapsed = rtc::TimeMillis() - last_recording_start_ms_;
  const char* suffix = (elapsed >= kOnlyZerosMinRecordingMs && only_zeros_)
                           ? ", RecordedOnlyZeros!"
                           : "";
  {
    std::lock_guard<std::mutex> lock(transport_mutex_);
    if (input_ != nullptr)
      input_->on_recording_state(false);
  }
  RTC_LOG(LS_INFO) << "Total recording time:" << elapsed << suffix;
  ++recording_generation_;
  ClearChecksWhenIdle();
}

void AudioDeviceBuffer::OnMessage(rtc::Message* msg) {
  if (msg->pdata == nullptr)
    return;
  std::unique_ptr<rtc::MessageData> data(msg->pdata);
  msg->pdata = nullptr;
  auto* typed = static_cast<rtc::TypedMessageData<int32_t>*>(data.get());
  const int32_t gen = typed->data();
  if (msg->message_id == kPlayoutCheckId) {
    if (!first_playout_seen_ &&
        gen == static_cast<int32_t>(playout_generation_) &&
        observer_ != nullptr) {
      observer_->on_playout_no_callback(kNoCallbackCheckPeriod);
    }
  } else if (msg->message_id == kRecordingCheckId) {
    if (!first_recorded_seen_ &&
        gen == static_cast<int32_t>(recording_generation_) &&
        observer_ != nullptr) {
      observer_->on_recording_no_callback(kNoCallbackCheckPeriod);
    }
  }
}

int32_t AudioDeviceBuffer::StoreRecordedSamples(const int16_t* samples,
                                                size_t samples_per_channel) {
  const size_t total = recording_channels_.load() * samples_per_channel;
  const size_t previous = recorded_samples_;
  recorded_samples_ = 0;
  if (recorded_capacity_ < total) {
    const size_t capacity =
        std::max(total, recorded_capacity_ + recorded_capacity_ / 2);
    recording_buffer_.reset(new int16_t[capacity]);
    recorded_capacity_ = capacity;
  }
  if (total > 0 && samples != nullptr)
    memcpy(recording_buffer_.get(), samples, total * sizeof(int16_t));
  else if (total > 0)
    memset(recording_buffer_.get(), 0, total * sizeof(int16_t));
  recorded_samples_ = total;
  if (total != previous)
    RTC_LOG(LS_VERBOSE) << "Size of recording buffer: " << total;
  return 0;
}

void AudioDeviceBuffer::ZeroRecordedSamples() {
  if (recorded_samples_ > 0)
    memset(recording_buffer_.get(), 0, recorded_samples_ * sizeof(int16_t));
}

int32_t AudioDeviceBuffer::PushRecordedData(bool real_data) {
  std::lock_guard<std::mutex> lock(transport_mutex_);
  if (input_ == nullptr) {
    if (input_missing_count_ % kMissingTransportLogPeriod == 0)
      RTC_LOG(LS_WARNING) << "Invalid audio transport";
    ++input_missing_count_;
    return 0;
  }
  const size_t channels = recording_channels_.load();
  if (channels == 0) {
    // No format yet: the block cannot be split into frames.
    if (zero_channel_count_++ % kMissingTransportLogPeriod == 0)
      RTC_LOG(LS_WARNING) << "PushRecordedData: recording channels are 0, "
                             "block dropped";
    return 0;
  }
  const size_t samples_per_channel = recorded_samples_ / channels;
  const size_t bytes_per_frame = 2 * channels;
  const uint32_t total_delay =
      static_cast<uint32_t>(playout_delay_ms_ + recording_delay_ms_);
  bool first = false;
  if (real_data && !first_recorded_seen_) {
    first_recorded_seen_ = true;
    first = true;
    if (observer_ != nullptr)
      observer_->on_first_recorded_data(rtc::TimeMillis() -
                                        last_recording_start_ms_);
  }
  if (real_data && only_zeros_) {
    const int16_t* data = recording_buffer_.get();
    for (size_t i = 0; i < recorded_samples_; ++i) {
      if (data[i] != 0) {
        only_zeros_ = false;
        break;
      }
    }
  }
  uint32_t new_mic_level = 0;
  const int32_t result = input_->RecordedDataIsAvailable(
      recording_buffer_.get(), samples_per_channel, bytes_per_frame, channels,
      static_cast<uint32_t>(recording_sample_rate_.load()), total_delay, 0, 0,
      key_pressed_, new_mic_level, first);
  if (result == -1)
    RTC_LOG(LS_ERROR) << "RecordedDataIsAvailable() failed";
  return 0;
}

int32_t AudioDeviceBuffer::PullPlayoutData(size_t samples_per_channel,
                                           int64_t* elapsed_time_ms) {
  const size_t channels = playout_channels_.load();
  if (channels == 0) {
    if (zero_channel_count_++ % kMissingTransportLogPeriod == 0)
      RTC_LOG(LS_WARNING) << "PullPlayoutData: playout channels are 0, "
                             "nothing pulled";
    return 0;
  }
  const size_t total = channels * samples_per_channel;
  if (total != playout_samples_) {
    if (playout_capacity_ < total) {
      const size_t capacity =
          std::max(total, playout_capacity_ + playout_capacity_ / 2);
      std::unique_ptr<int16_t[]> grown(new int16_t[capacity]);
      if (playout_samples_ > 0)
        memcpy(grown.get(), playout_buffer_.get(),
               playout_samples_ * sizeof(int16_t));
      playout_buffer_ = std::move(grown);
      playout_capacity_ = capacity;
    }
    playout_samples_ = total;
    memset(playout_buffer_.get(), 0, total * sizeof(int16_t));
    RTC_LOG(LS_VERBOSE) << "Size of playout buffer: " << total;
  }
  std::lock_guard<std::mutex> lock(transport_mutex_);
  if (output_ == nullptr) {
    if (output_missing_count_ % kMissingTransportLogPeriod == 0)
      RTC_LOG(LS_WARNING) << "Invalid audio transport";
    ++output_missing_count_;
    return 0;
  }
  int64_t elapsed = -1;
  int64_t ntp_time = -1;
  size_t samples_out = 0;
  bool first = false;
  if (!first_playout_seen_) {
    first_playout_seen_ = true;
    first = true;
    if (observer_ != nullptr)
      observer_->on_first_playout_data(rtc::TimeMillis() -
                                       last_playout_start_ms_);
  }
  output_->FillPlayoutData(samples_per_channel, 2 * channels, channels,
                           static_cast<uint32_t>(playout_sample_rate_.load()),
                           playout_buffer_.get(), samples_out, &elapsed,
                           &ntp_time, first);
  if (elapsed_time_ms != nullptr)
    *elapsed_time_ms = elapsed;
  return static_cast<int32_t>(samples_out / channels);
}

int32_t AudioDeviceBuffer::CopyPlayoutData(int16_t* destination) {
  const size_t channels = playout_channels_.load();
  if (channels == 0 || destination == nullptr)
    return 0;
  if (playout_samples_ > 0)
    memcpy(destination, playout_buffer_.get(),
           playout_samples_ * sizeof(int16_t));
  return static_cast<int32_t>(playout_samples_ / channels);
}

}  // namespace vexo
