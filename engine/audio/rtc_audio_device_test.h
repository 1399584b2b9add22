// The audio device tests of the audio device manager, run on the worker
// queue "rtc_worker_queue":
// - the record and loopback test records the microphone into memory through
//   an audio filter of the capture path, reports the input level, then plays
//   the recording back through an aux stream and stops by itself once it has
//   been played out (or 30 s after the start when nobody stops the
//   recording);
// - the playback test plays a file in a loop and reports the playback level.
// Levels reach the application as callback records on the engine's bus.
#ifndef ENGINE_AUDIO_RTC_AUDIO_DEVICE_TEST_H_
#define ENGINE_AUDIO_RTC_AUDIO_DEVICE_TEST_H_

#include <stdint.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/vexo_audio_aux_types.h"
#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_timer.h"
#include "base/media/vae_audio_types.h"
#include "base/media/vae_aux_stream.h"

namespace vexo {

// What the device manager hears of the tests.
class IAudioDeviceTestObserver {
 public:
  virtual ~IAudioDeviceTestObserver() = default;
  virtual void OnRecordTestStart() = 0;
  virtual void OnRecordTestStop() = 0;
  virtual void SetTestState(int32_t state) = 0;
};

// A filter of the audio engine's capture path: sees every captured buffer.
class IVexoAudioFilter {
 public:
  virtual ~IVexoAudioFilter() = default;
  virtual int32_t process_audio_buffer(::VexoAudioStreamBuffer* buffer) = 0;
};

// The capture level figures of the audio engine's statistics.
struct AudioDeviceTestEngineStats {
  double level = 0;  // on the 16-bit sample scale
  std::vector<float> spectrum;
  int32_t vad = 0;
};

// What the tests use of the audio engine.
class AudioDeviceTestEngine {
 public:
  virtual ~AudioDeviceTestEngine() = default;
  virtual VexoAudioInputStream* create_input_stream(const char* name) = 0;
  virtual void destroy_input_stream(VexoAudioInputStream* stream) = 0;
  virtual int32_t register_audio_filter(int32_t position,
                                        IVexoAudioFilter* filter) = 0;
  virtual int32_t unregister_audio_filter(int32_t position,
                                          IVexoAudioFilter* filter) = 0;
  // False when the engine gives no figures.
  virtual bool get_engine_stats(AudioDeviceTestEngineStats* stats) = 0;
  virtual VexoAudioAuxStream* create_aux_stream(const char* name) = 0;
  virtual void destroy_aux_stream(VexoAudioAuxStream* stream) = 0;
};

// Where the tests' delayed tasks go: the worker queue, or a test's clock.
class AudioDeviceTestDelays {
 public:
  virtual ~AudioDeviceTestDelays() = default;
  // False when nothing was posted (the queue is gone).
  virtual bool PostDelayed(int64_t delay_ns,
                           std::function<void()> task,
                           int64_t task_id) = 0;
  virtual void Cancel(int64_t task_id) = 0;
};

class RtcAudioDeviceTest : public IVexoAudioAuxSink,
                           public IVexoAudioFilter,
                           public LifetimeGuard {
 public:
  static constexpr size_t kBlockOctets = 19200;
  static constexpr int64_t kAutoStopNs = 30000000000;
  static constexpr int64_t kPlayedOutStopNs = 1000000000;

  // `engine` may be null: the tests then run without streams.
  RtcAudioDeviceTest(const EngineContextRef& context,
                     std::shared_ptr<AudioDeviceTestEngine> engine,
                     IAudioDeviceTestObserver* observer);
  ~RtcAudioDeviceTest() override;

  void StartAudioDeviceRecordTest(int32_t indication_interval);
  void StopAudioDeviceRecordAndPlayTest();
  void StopAudioDevicePlayTest();
  void StartAudioPlaybackDeviceTest(const std::string& test_audio_file_path,
                                    int32_t indication_interval);
  void StopAudioPlaybackDeviceTest();

  // IVexoAudioFilter, on the capture thread.
  int32_t process_audio_buffer(::VexoAudioStreamBuffer* buffer) override;
  // IVexoAudioAuxSink, on the aux stream's pull thread.
  int32_t on_pull_audio_buffer(VexoAudioAuxStream* stream,
                               VaeAudioBuffer* buffer) override;
  void on_aux_mixing_begin(VexoAudioAuxStream*) override {}
  void on_aux_mixing_end(VexoAudioAuxStream*) override {}
  void on_aux_mixing_progress(VexoAudioAuxStream*, int64_t) override {}
  void on_aux_file_opened(VexoAudioAuxStream*, bool) override {}

  // Tests run the delayed tasks on their own clock.
  void SetDelaysForTesting(std::shared_ptr<AudioDeviceTestDelays> delays);
  // The level reports the timers run, for tests that drive them.
  void ReportRecordLevel();
  void ReportPlaybackLevel();

  int32_t loopback_test_status() const { return loopback_test_status_; }
  int32_t record_interval_ms() const { return record_interval_ms_; }
  int32_t playback_interval_ms() const { return playback_interval_ms_; }
  uint32_t record_length();

 private:
  void OpenRecordStream();
  void CloseRecordStream();
  void OpenPlaybackStream(bool loopback);
  void ClosePlaybackStream();
  void StartLevelTimer(std::unique_ptr<RepeatingTimer>* timer,
                       int32_t interval_ms,
                       void (RtcAudioDeviceTest::*report)());
  void CancelAutoStop();
  void OnInternalNotice(int32_t volume);

  EngineContextRef context_;
  std::shared_ptr<AudioDeviceTestEngine> engine_;
  IAudioDeviceTestObserver* observer_;
  VexoAudioInputStream* record_stream_ = nullptr;
  int32_t record_interval_ms_ = 2000;
  int32_t loopback_test_status_ = 2;
  std::unique_ptr<RepeatingTimer> record_timer_;
  int64_t auto_stop_task_id_;
  bool auto_stop_scheduled_ = false;
  std::mutex buffer_mutex_;
  std::deque<std::vector<uint8_t>> record_blocks_;
  int32_t record_sample_rate_ = -1;
  int32_t record_channels_ = -1;
  uint32_t record_length_ = 0;
  int32_t buffer_state_ = 0;
  std::string test_audio_file_path_;
  int32_t playback_interval_ms_ = 2000;
  VexoAudioAuxStream* playback_stream_ = nullptr;
  std::unique_ptr<RepeatingTimer> playback_timer_;
  int32_t playback_gain_ = 2147483647;
  std::shared_ptr<AudioDeviceTestDelays> delays_;
};

// The device test engine of an engine context: input streams of the audio
// engine in context slot 13 and aux streams of the mixing layer. The audio
// engine has no capture filters or level figures here yet, so a record test
// made over it records nothing and reports no levels.
std::shared_ptr<AudioDeviceTestEngine> MakeAudioDeviceTestEngine(
    const EngineContextRef& context,
    std::shared_ptr<VexoAudioAuxStreamFactory> aux_streams);

}  // namespace vexo

#endif  // ENGINE_AUDIO_RTC_AUDIO_DEVICE_TEST_H_
