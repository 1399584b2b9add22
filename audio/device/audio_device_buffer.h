/*
 * The buffer between the platform capture and render devices and the device
 * module's two audio transports. Devices tell it the formats, store and push
 * recorded 16-bit interleaved blocks through it and pull playout blocks from
 * it; it calls the attached transports, keeps start/stop bookkeeping and
 * reports a direction that was started but never called back.
 *
 * No lock: each direction is driven by one audio thread; start/stop run on
 * the thread that starts or stops the device, which must run a message
 * queue for the 5000 ms no-callback check. The format setters store
 * atomically so that audio threads may read them concurrently.
 */
#ifndef AUDIO_DEVICE_AUDIO_DEVICE_BUFFER_H_
#define AUDIO_DEVICE_AUDIO_DEVICE_BUFFER_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "base/rtc/message_queue.h"

namespace vexo {

// Receiver of recorded blocks.
class AudioInputTransport {
 public:
  virtual ~AudioInputTransport() = default;
  // -1 means failure.
  virtual int32_t RecordedDataIsAvailable(const void* samples,
                                          size_t samples_per_channel,
                                          size_t bytes_per_frame,
                                          size_t channels,
                                          uint32_t sample_rate,
                                          uint32_t total_delay_ms,
                                          int32_t clock_drift,
                                          uint32_t current_mic_level,
                                          bool key_pressed,
                                          uint32_t& new_mic_level,
                                          bool first) = 0;
  virtual void on_recording_state(bool started) = 0;
};

// Producer of playout blocks.
class AudioOutputTransport {
 public:
  virtual ~AudioOutputTransport() = default;
  // `samples_out` counts the samples of all channels written.
  virtual int32_t FillPlayoutData(size_t samples_per_channel,
                                  size_t bytes_per_frame,
                                  size_t channels,
                                  uint32_t sample_rate,
                                  void* buffer,
                                  size_t& samples_out,
                                  int64_t* elapsed_time_ms,
                                  int64_t* ntp_time_ms,
                                  bool first) = 0;
  virtual void on_playout_state(bool started) = 0;
};

// What the buffer reports to its owner (the device module).
class AudioDeviceBufferObserver {
 public:
  virtual ~AudioDeviceBufferObserver() = default;
  virtual void on_first_recorded_data(int64_t ms_since_start) = 0;
  virtual void on_recording_no_callback(int32_t check_period) = 0;
  virtual void on_first_playout_data(int64_t ms_since_start) = 0;
  virtual void on_playout_no_callback(int32_t check_period) = 0;
};

class AudioDeviceBuffer : public rtc::MessageHandler {
 public:
  // Delay of the no-callback check after a start, and the period it hands
  // to the observer.
  static constexpr int64_t kNoCallbackCheckDelayMs = 5000;
  static constexpr int32_t kNoCallbackCheckPeriod = 5;
  // Message ids of the no-callback checks.
  static constexpr uint32_t kRecordingCheckId = 0;
  static constexpr uint32_t kPlayoutCheckId = 1;
  // One warning per this many calls without a transport.
  static constexpr uint64_t kMissingTransportLogPeriod = 500;
  // A recording at least this long (ms) whose blocks were all zeros says so
  // when it stops.
  static constexpr int64_t kOnlyZerosMinRecordingMs = 10001;

  explicit AudioDeviceBuffer(AudioDeviceBufferObserver* observer);
  ~AudioDeviceBuffer() override;

  AudioDeviceBuffer(const AudioDeviceBuffer&) = delete;
  AudioDeviceBuffer& operator=(const AudioDeviceBuffer&) = delete;

  // The no-callback check.
  void OnMessage(rtc::Message* msg) override;

  virtual int32_t StoreRecordedSamples(const int16_t* samples,
                                       size_t samples_per_channel);
  virtual void ZeroRecordedSamples();
  virtual void SetDelays(int32_t playout_delay_ms, int32_t recording_delay_ms);
  virtual int32_t PushRecordedData(bool real_data);
  // Returns the samples per channel delivered.
  virtual int32_t PullPlayoutData(size_t samples_per_channel,
                                  int64_t* elapsed_time_ms);
  // Copies the current playout block; returns its samples per channel.
  virtual int32_t CopyPlayoutData(int16_t* destination);

  void attach_audio_input(AudioInputTransport* transport);
  void dettach_audio_input();
  void attach_audio_output(AudioOutputTransport* transport);
  void dettach_audio_output();

  int32_t SetRecordingSampleRate(int32_t hz);
  int32_t SetPlayoutSampleRate(int32_t hz);
  int32_t SetRecordingChannels(size_t channels);
  int32_t SetPlayoutChannels(size_t channels);
  int32_t RecordingSampleRate() const { return recording_sample_rate_.load(); }
  int32_t PlayoutSampleRate() const { return playout_sample_rate_.load(); }
  size_t RecordingChannels() const { return recording_channels_.load(); }
  size_t PlayoutChannels() const { return playout_channels_.load(); }
  int32_t SetKeyPressed(bool pressed);

  int64_t LastRecordingStartMs() const { return last_recording_start_ms_; }
  int64_t LastPlayoutStartMs() const { return last_playout_start_ms_; }

  void MarkPlayoutStart();
  void MarkRecordingStart();
  void StartPlayout();
  void StartRecording();
  void StopPlayout();
  void StopRecording();

  bool playing() const { return playing_; }
  bool recording() const { return recording_; }
  // Whether every block delivered since the last StartRecording was silent.
  bool recorded_only_zeros() const { return only_zeros_; }

 private:
  void PostNoCallbackCheck(const char* location, uint32_t id, uint64_t gen);
  void ClearChecksWhenIdle();

  // Held while a transport is attached, detached or called, so that a
  // transport detached by its owner (the engine's pipelines at teardown) is
  // never called afterwards from an application or device thread.
  std::mutex transport_mutex_;
  AudioInputTransport* input_ = nullptr;
  AudioOutputTransport* output_ = nullptr;
  uint64_t input_missing_count_ = 0;
  uint64_t output_missing_count_ = 0;
  std::atomic<int32_t> recording_sample_rate_{0};
  std::atomic<int32_t> playout_sample_rate_{0};
  std::atomic<size_t> recording_channels_{0};
  std::atomic<size_t> playout_channels_{0};
  bool playing_ = false;
  bool recording_ = false;
  size_t playout_samples_ = 0;
  size_t playout_capacity_ = 0;
  std::unique_ptr<int16_t[]> playout_buffer_;
  size_t recorded_samples_ = 0;
  size_t recorded_capacity_ = 0;
  std::unique_ptr<int16_t[]> recording_buffer_;
  bool key_pressed_ = false;
  int32_t playout_delay_ms_ = 0;
  int32_t recording_delay_ms_ = 0;
  int64_t last_playout_start_ms_ = 0;
  int64_t last_recording_start_ms_ = 0;
  bool only_zeros_ = true;
  AudioDeviceBufferObserver* const observer_;
  bool first_recorded_seen_ = false;
  bool first_playout_seen_ = false;
  uint64_t recording_generation_ = 0;
  uint64_t playout_generation_ = 0;
  // Calls refused for a zero channel count, for the rate-limited warning.
  uint64_t zero_channel_count_ = 0;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_AUDIO_DEVICE_BUFFER_H_
