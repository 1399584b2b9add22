// The common base of the local recording muxers: the settings of one
// recording file, the started flag, the octets written, the progress timer on
// its own task queue "media_muxer_queue", and the recording state and
// progress callback records.
//
// A write, flush, close or trailer failure is reported once: the first one
// publishes a state record with state 0 and error -3 (other); the muxer drops
// the units that follow, and its stop publishes the success record (state 2)
// only when every write succeeded.
//
// Init, Start, Stop and the writes are serialised by the owner (the muxer
// manager's gate); the progress report runs on the muxer's queue and reads
// only atomics and what Init and Start set before the timer starts.
#ifndef ENGINE_MEDIA_MANAGER_RTC_BASE_MUXER_H_
#define ENGINE_MEDIA_MANAGER_RTC_BASE_MUXER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_encoded_frame.h"

namespace vexo {

class RepeatingTimer;
class TaskQueue;

// The settings of one recording file.
struct RecordingConfig {
  std::string file_path;
  int32_t video_codec = 1;  // 1 H.264, 2 H.265
  int32_t width = 640;
  int32_t height = 480;
  int32_t frame_rate = 15;
  int32_t reserved = 0;
  int32_t rotation = 0;  // degrees, the video stream's "rotate" metadata
  // The parameter-set header of the first key frame (Annex B), or empty.
  std::vector<uint8_t> extra_data;
  int32_t audio_sample_rate = 48000;
  int32_t audio_channels = 2;
};

// Recording states and error codes of the state records.
enum RecordingStateValue : int32_t {
  kRecordingStateValueError = 0,
  kRecordingStateValueProcessing = 1,
  kRecordingStateValueSuccess = 2,
};
enum RecordingErrorValue : int32_t {
  kRecordingErrorValueOk = 0,
  kRecordingErrorValueInitFailed = -1,
  kRecordingErrorValueNoMuxer = -2,
  kRecordingErrorValueOther = -3,
};

// Publishes a state record ("OnRecordingStateUpdate") for a stream.
void PublishRecordingState(const EngineContextRef& engine,
                           int32_t stream_index,
                           int32_t state,
                           int32_t error,
                           const RecordingConfig& config);

class RtcBaseMuxer {
 public:
  // Microseconds of a monotonic clock: the muxers' start time, progress and
  // packet stamps. Empty: the steady clock.
  using Clock = std::function<int64_t()>;

  RtcBaseMuxer(const EngineContextRef& engine,
               int32_t stream_index,
               Clock clock);
  virtual ~RtcBaseMuxer();
  RtcBaseMuxer(const RtcBaseMuxer&) = delete;
  RtcBaseMuxer& operator=(const RtcBaseMuxer&) = delete;

  // Copies the settings; 0.
  virtual int32_t Init(const RecordingConfig& config);
  // When not started: starts the progress timer (every 1000 ms) and
  // publishes state 1. 0.
  virtual int32_t Start();
  // When started: stops the timer and publishes the stop record. 0.
  virtual int32_t Stop();
  virtual void SetExtraData(const uint8_t* data, size_t size);
  virtual void WriteVideo(const vexortc::IEncodedVideoFrame& unit);
  virtual void WriteAudio(const vexortc::IEncodedAudioFrame& unit);

  // Publishes one progress record: the ms since the start and the octets
  // written. Nothing when not started or after a failure. The timer's task.
  void ReportProgress();

  bool started() const { return started_.load(); }
  bool failed() const { return failed_.load(); }
  uint64_t bytes_written() const { return bytes_written_.load(); }
  int32_t stream_index() const { return stream_index_; }
  const RecordingConfig& config() const { return config_; }

 protected:
  int64_t NowUs() const;
  // Clears the started flag and stops the timer and the queue.
  void StopTimer();
  // The stop record: state 2 when every write succeeded; nothing when a
  // failure was reported already.
  void PublishStopped();
  // The first failure publishes state 0 with error -3; later ones only log.
  void ReportFailure(const char* operation, int error);
  void AddBytesWritten(uint64_t count) { bytes_written_.fetch_add(count); }
  const EngineContextRef& engine() const { return engine_; }

  RecordingConfig config_;

 private:
  EngineContextRef engine_;
  const int32_t stream_index_;
  Clock clock_;
  std::atomic<bool> started_{false};
  std::atomic<bool> failed_{false};
  std::atomic<int64_t> start_time_ms_{0};
  std::atomic<uint64_t> bytes_written_{0};
  std::shared_ptr<TaskQueue> queue_;
  std::unique_ptr<RepeatingTimer> timer_;
};

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_RTC_BASE_MUXER_H_
