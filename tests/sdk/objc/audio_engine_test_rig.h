// What the Objective-C audio engine tests do to the shared audio engine
// itself, in plain C++ (the engine's class names are those of the
// Objective-C classes, so the test files cannot include its headers): feed
// its external recording device, drain its external playout device, report
// device events as its device manager does, and count the engine's handler
// registrations in its log.
#ifndef TESTS_SDK_OBJC_AUDIO_ENGINE_TEST_RIG_H_
#define TESTS_SDK_OBJC_AUDIO_ENGINE_TEST_RIG_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexo {
namespace audio_engine_test {

// The shared engine's capture and playout go through its external devices,
// without the voice chain; call once a stream object holds the engine.
// False when the engine's threads do not run.
bool UseExternalDevices();
// Runs every task the engine and its device thread have queued.
bool SettleEngine();
// 10 ms of 16-bit PCM into the external recording device: its result.
int32_t PushCapture(std::vector<int16_t> samples,
                    int32_t rate,
                    int32_t channels);
// 10 ms of playout from the external playout device.
std::vector<int16_t> PullPlayout(int32_t rate, int32_t channels);
// Device events as the device manager reports them to the engine.
void ReportDeviceStateChanged(const std::string& device_id,
                              int32_t type,
                              int32_t state,
                              const std::string& info);
void ReportEvent(int32_t event, int32_t code, const std::string& message);
// The shared engine's reference count (0 without one).
int32_t EngineReferences();

// Scripted devices of a simulated Core Audio HAL, the platform's audio
// devices while the object lives (make it before the first engine
// reference of the process): a microphone (id 10, UID "scripted-mic") and
// a speaker (id 20, UID "scripted-speaker"), both system defaults.
class ScriptedDevices {
 public:
  ScriptedDevices();
  ~ScriptedDevices();
  ScriptedDevices(const ScriptedDevices&) = delete;
  ScriptedDevices& operator=(const ScriptedDevices&) = delete;
  // Unplugs the device, telling the HAL's listeners.
  void Remove(uint32_t id);

 private:
  class Hal;
  std::unique_ptr<Hal> hal_;
};

// Counts the engine's log lines that contain a text while it lives.
class EngineLogCounter {
 public:
  explicit EngineLogCounter(std::string text);
  ~EngineLogCounter();
  EngineLogCounter(const EngineLogCounter&) = delete;
  EngineLogCounter& operator=(const EngineLogCounter&) = delete;
  int count() const;

 private:
  class Sink;
  std::unique_ptr<Sink> sink_;
};

}  // namespace audio_engine_test
}  // namespace vexo

#endif  // TESTS_SDK_OBJC_AUDIO_ENGINE_TEST_RIG_H_
