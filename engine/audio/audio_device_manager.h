// The engine's audio device manager behind the public IAudioDeviceManager,
// and the standalone one that createAudioDeviceManager makes without an
// engine object. The engine's manager:
// device lists, selection, volume and mute go synchronously to the device
// face of the audio engine; the device tests run on the worker queue through
// RtcAudioDeviceTest. Every operation but the device checks writes an
// API-call telemetry record.
#ifndef ENGINE_AUDIO_AUDIO_DEVICE_MANAGER_H_
#define ENGINE_AUDIO_AUDIO_DEVICE_MANAGER_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "audio/engine/vae_engine_device.h"
#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/rtc_audio_device_test.h"
#include "vexortc/vexo_rtc_audio_device_manager.h"

namespace vexo {

// What the device manager tells its audio manager of the record test.
class IRecordTestHooks {
 public:
  virtual ~IRecordTestHooks() = default;
  virtual void OnRecordTestStart() = 0;
  virtual void OnRecordTestStop() = 0;
};

// States of the device tests.
enum DeviceTestState : int32_t {
  kDeviceTestIdle = -1,
  kDeviceTestPlayback = 0,
  kDeviceTestRecording = 2,
  kDeviceTestRecordPlayback = 3,
};

class AudioDeviceManagerImpl : public vexortc::IAudioDeviceManager,
                               public IAudioDeviceTestObserver,
                               public LifetimeGuard {
 public:
  // `device_control` may be null (no audio engine): device operations then
  // fail with -1. `hooks` may be null.
  AudioDeviceManagerImpl(const EngineContextRef& context,
                         IRecordTestHooks* hooks,
                         IVexoAudioEngineDevice* device_control,
                         std::shared_ptr<AudioDeviceTestEngine> test_engine);
  ~AudioDeviceManagerImpl() override;

  vexortc::IDeviceCollection* enumerateAudioPlaybackDevices() override;
  vexortc::IDeviceCollection* enumerateAudioCaptureDevices() override;
  void followSystemPlaybackDevice(bool followed) override;
  void followSystemCaptureDevice(bool followed) override;
  int setAudioPlaybackDevice(const char* device_id) override;
  int setAudioCaptureDevice(const char* device_id) override;
  int setAudioPlaybackDeviceVolume(unsigned int volume) override;
  int getAudioPlaybackDeviceVolume(unsigned int* volume) override;
  int setAudioCaptureDeviceVolume(unsigned int volume) override;
  int getAudioCaptureDeviceVolume(unsigned int* volume) override;
  int setAudioPlaybackDeviceMute(bool mute) override;
  int getAudioPlaybackDeviceMute(bool* mute) override;
  int setAudioCaptureDeviceMute(bool mute) override;
  int getAudioCaptureDeviceMute(bool* mute) override;
  int getAudioPlaybackDevice(char device_id[vexortc::kDeviceTextSize]) override;
  int getAudioCaptureDevice(char device_id[vexortc::kDeviceTextSize]) override;
  int initAudioPlaybackDeviceForTest(const char* device_id) override;
  int initAudioCaptureDeviceForTest(const char* device_id) override;
  int startAudioPlaybackDeviceTest(const char* test_audio_file_path,
                                   int indication_interval) override;
  int stopAudioPlaybackDeviceTest() override;
  int startAudioDeviceRecordTest(int indication_interval) override;
  int stopAudioDeviceRecordAndPlayTest() override;
  int stopAudioDevicePlayTest() override;

  // IAudioDeviceTestObserver, from the device test.
  void OnRecordTestStart() override;
  void OnRecordTestStop() override;
  void SetTestState(int32_t state) override;

  int32_t test_state();
  RtcAudioDeviceTest* device_test() { return device_test_.get(); }

  // The device check's result as the application sees it.
  static int MapDeviceCheckResult(int32_t result);

 private:
  vexortc::IDeviceCollection* Enumerate(int32_t direction,
                                        const char* api_name,
                                        const char* list_key);
  int SelectDevice(int32_t direction, const char* device_id);
  int GetDeviceId(int32_t direction, char* device_id, const char* api_name);
  void Record(const char* api_name, const std::string& params);
  // Moves the test state from `from` (any of the two) to `to`; false when
  // the state is elsewhere.
  bool MoveTestState(int32_t from_a, int32_t from_b, int32_t to);
  bool Post(std::function<void()> task);

  IRecordTestHooks* hooks_;
  IVexoAudioEngineDevice* device_control_;
  EngineContextRef context_;
  std::unique_ptr<RtcAudioDeviceTest> device_test_;
  int32_t test_state_ = kDeviceTestIdle;
  std::mutex test_mutex_;
};

// What the standalone device manager uses of the audio engine.
class StandaloneDeviceEngine {
 public:
  virtual ~StandaloneDeviceEngine() = default;
  // Null when the engine has no device face.
  virtual IVexoAudioEngineDevice* device() = 0;
  virtual VexoAudioInputStream* create_input_stream(const char* name) = 0;
  virtual void destroy_input_stream(VexoAudioInputStream* stream) = 0;
  virtual int32_t set_value(int32_t key, const VaeValue& value) = 0;
  virtual VexoAudioAuxStream* create_aux_stream(const char* name) = 0;
  virtual void destroy_aux_stream(VexoAudioAuxStream* stream) = 0;
};

// The process-wide audio engine, one reference of it held until the
// returned object goes; aux streams of the mixing layer.
std::unique_ptr<StandaloneDeviceEngine> AcquireStandaloneDeviceEngine();

// The sink of the recording and loopback tests' input streams: reports the
// microphone volume at most once per interval, the first report one
// interval after the start.
class DeviceTestVolumeObserver : public VexoAudioInputStreamSink {
 public:
  DeviceTestVolumeObserver(int32_t interval_ms,
                           vexortc::IAudioDeviceEventHandler* handler,
                           bool loopback,
                           std::function<int64_t()> now_ms);
  // -1 without an interval; 0 otherwise.
  int32_t on_push_audio_buffer(VexoAudioInputStream* stream,
                               const VaeAudioBuffer& buffer) override;
  // The audio level of a 16-bit PCM buffer: 0 (full scale) to 127
  // (silence) decibels below full scale; -1 for other codecs.
  static int32_t AudioLevelOf(const VaeAudioBuffer& buffer);

 private:
  const int32_t interval_ms_;
  int64_t next_report_ms_;
  vexortc::IAudioDeviceEventHandler* const handler_;
  const bool loopback_;
  std::function<int64_t()> now_ms_;
};

class AudioDeviceManagerExImpl : public vexortc::IAudioDeviceManagerEx,
                                 public LifetimeGuard {
 public:
  // `engine` null: the process-wide engine is acquired (and released at
  // destruction).
  AudioDeviceManagerExImpl(vexortc::IAudioDeviceEventHandler* handler,
                           std::unique_ptr<StandaloneDeviceEngine> engine);

  vexortc::IDeviceCollection* enumerateAudioPlaybackDevices() override;
  vexortc::IDeviceCollection* enumerateAudioCaptureDevices() override;
  void followSystemPlaybackDevice(bool followed) override;
  void followSystemCaptureDevice(bool followed) override;
  int setAudioPlaybackDevice(const char* device_id) override;
  int setAudioCaptureDevice(const char* device_id) override;
  int setAudioPlaybackDeviceVolume(unsigned int volume) override;
  int getAudioPlaybackDeviceVolume(unsigned int* volume) override;
  int setAudioCaptureDeviceVolume(unsigned int volume) override;
  int getAudioCaptureDeviceVolume(unsigned int* volume) override;
  int setAudioPlaybackDeviceMute(bool mute) override;
  int getAudioPlaybackDeviceMute(bool* mute) override;
  int setAudioCaptureDeviceMute(bool mute) override;
  int getAudioCaptureDeviceMute(bool* mute) override;
  int getAudioPlaybackDevice(char device_id[vexortc::kDeviceTextSize]) override;
  int getAudioCaptureDevice(char device_id[vexortc::kDeviceTextSize]) override;
  int initAudioPlaybackDeviceForTest(const char* device_id) override;
  int initAudioCaptureDeviceForTest(const char* device_id) override;
  int startAudioPlaybackDeviceTest(const char* test_audio_file_path,
                                   int indication_interval) override;
  int stopAudioPlaybackDeviceTest() override;
  int startAudioDeviceRecordTest(int indication_interval) override;
  int stopAudioDeviceRecordAndPlayTest() override;
  int stopAudioDevicePlayTest() override;
  void release() override;
  int setEnableSpeakerphone(bool enable) override;
  int startAudioRecordingDeviceTest(int indication_interval) override;
  int stopAudioRecordingDeviceTest() override;
  int startAudioDeviceLoopbackTest(int indication_interval) override;
  int stopAudioDeviceLoopbackTest() override;

  // The number of devices of `direction`, read at each call.
  virtual int32_t DeviceCount(int32_t direction);
  // A list's hold on the manager.
  void AddListReference();
  StandaloneDeviceEngine* engine() { return engine_.get(); }
  // Tests replace the steady clock of the volume reports.
  void SetClockForTesting(std::function<int64_t()> now_ms);

 private:
  ~AudioDeviceManagerExImpl() override;
  // The playback and capture forms of the device operations, by direction
  // (render 0, capture 1).
  int SetDeviceOf(int32_t direction, const char* device_id);
  int GetVolumeOf(int32_t direction, unsigned int* volume);
  int GetMuteOf(int32_t direction, bool* mute);
  int GetDeviceInUseOf(int32_t direction,
                       char device_id[vexortc::kDeviceTextSize]);
  int StartInputTest(bool loopback, int32_t interval_ms);
  // Under mutex_.
  void EndRecordingLocked();
  void EndLoopbackLocked();
  void EndPlaybackLocked();

  VexoAudioAuxStream* playback_test_stream_ = nullptr;
  VexoAudioInputStream* recording_test_stream_ = nullptr;
  std::unique_ptr<DeviceTestVolumeObserver> recording_observer_;
  VexoAudioInputStream* loopback_test_stream_ = nullptr;
  std::unique_ptr<DeviceTestVolumeObserver> loopback_observer_;
  vexortc::IAudioDeviceEventHandler* handler_;
  int32_t ref_count_ = 1;
  IVexoAudioEngineDevice* device_control_;
  std::unique_ptr<StandaloneDeviceEngine> engine_;
  std::mutex mutex_;
  std::function<int64_t()> now_ms_;
};

}  // namespace vexo

#endif  // ENGINE_AUDIO_AUDIO_DEVICE_MANAGER_H_
