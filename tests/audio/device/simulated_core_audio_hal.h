// A simulated Core Audio HAL for the device tests: scripted devices (ids,
// UIDs, names, transports, model UIDs, formats, per-element volume and mute,
// hog owner, can-be-default, data sources), virtual loopback boxes, property
// listeners with notifications, a status that fails chosen calls and a
// microphone permission switch. Constructing one installs it as the Core
// Audio backend; destroying it restores the previous backend.
#ifndef TESTS_AUDIO_DEVICE_SIMULATED_CORE_AUDIO_HAL_H_
#define TESTS_AUDIO_DEVICE_SIMULATED_CORE_AUDIO_HAL_H_

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/device/mac/core_audio_hal.h"
#include "voice/effects/wav_file.h"

namespace vexo {
namespace device_test {

// One direction (input or output scope) of a simulated device.
struct SimulatedScope {
  bool present = false;
  AudioStreamBasicDescription format = {};
  // Volume scalars and mute flags by element (0 the main element).
  std::map<AudioObjectPropertyElement, float> volume;
  std::map<AudioObjectPropertyElement, uint32_t> mute;
  // Elements whose volume and mute cannot be written.
  std::set<AudioObjectPropertyElement> read_only;
  bool has_hog = false;
  int32_t hog_owner = -1;
  bool has_can_be_default = true;
  uint32_t can_be_default = 1;
  bool has_data_source = false;
  uint32_t data_source = 0;
};

struct SimulatedDevice {
  AudioDeviceID id = kAudioObjectUnknown;
  std::string uid;
  bool has_uid = true;
  std::string name;
  std::string model_uid;
  bool has_model_uid = true;
  uint32_t transport = kAudioDeviceTransportTypeUSB;
  bool has_transport = true;
  SimulatedScope input;
  SimulatedScope output;
};

// An interleaved 16-bit linear PCM format.
AudioStreamBasicDescription SimulatedPcmFormat(double rate, uint32_t channels);

class SimulatedCoreAudioHal : public CoreAudioHalBackend {
 public:
  SimulatedCoreAudioHal();
  ~SimulatedCoreAudioHal() override;

  // A device with the given directions at 48 kHz, main-element volume 0.5
  // and mute 0 on each present direction.
  static SimulatedDevice MakeDevice(AudioDeviceID id,
                                    const std::string& uid,
                                    const std::string& name,
                                    uint32_t input_channels,
                                    uint32_t output_channels);

  // Adds (or replaces) a device and notifies the device-list listeners.
  void AddDevice(const SimulatedDevice& device);
  // Removes a device and notifies the device-list listeners; a default that
  // pointed at it becomes 0.
  void RemoveDevice(AudioDeviceID id);
  // Changes a device under the lock; no notification.
  void UpdateDevice(AudioDeviceID id,
                    const std::function<void(SimulatedDevice&)>& change);
  // Sets a system default and notifies its listeners.
  void SetDefault(bool input, AudioDeviceID id);
  AudioDeviceID default_device(bool input) const;
  void set_defaults_settable(bool settable);
  // A virtual loopback box reachable by its UID.
  void AddBox(const std::string& box_uid, AudioObjectID box);
  bool box_acquired(AudioObjectID box) const;
  int box_writes() const;

  // Every call whose selector (or, for unit calls, any call) matches fails
  // with `status`; 0 clears. A selector of 0 fails every property call.
  void FailSelector(AudioObjectPropertySelector selector, OSStatus status);
  void set_microphone_status(int32_t status);

  // Calls every listener registered for the property (wildcards honoured)
  // on the calling thread.
  void Notify(AudioObjectID id, const AudioObjectPropertyAddress& address);
  size_t listener_count() const;

  // AudioUnit calls: "FindNext", "InstanceNew", "Initialize", "Start",
  // "Stop", "Uninitialize", "Dispose", "Render", "GetProperty" and
  // "SetProperty:<property id>" fail with `status` (0 clears).
  void FailUnitCall(const std::string& call, OSStatus status);
  // Capture units render this signal (frame index from the unit's start,
  // channel); by default a ramp (frame + 1000 x channel, wrapped to 16 bits).
  void set_capture_signal(std::function<int16_t(uint64_t, uint32_t)> signal);
  // Calls the input callback of every running capture unit `callbacks` times
  // with `frames` frames (0: the unit's buffer frame size).
  void RunCaptureCallbacks(int callbacks, UInt32 frames = 0);
  // Calls the render callback of every running playout unit; the samples
  // played (in the unit's client format) are appended to `played`.
  void RunRenderCallbacks(int callbacks,
                          UInt32 frames,
                          std::vector<int16_t>* played);
  // Clocked units: each running unit owes callbacks as its clock advances
  // (its rate, its buffer frame size; capture and render alike). Advancing
  // by `ms` runs the callbacks that came due, on the calling thread.
  void AdvanceClock(int64_t ms);
  // Advances the clock in real time on a thread of its own, every
  // `period_ms`; stopped by StopRealTimeClock or the destructor.
  void StartRealTimeClock(int64_t period_ms);
  void StopRealTimeClock();
  // Capture units render the samples of a 16-bit PCM WAV file from its
  // start (channels beyond the file's repeat its last; silence after its
  // end). False when the file cannot be read.
  bool LoadCaptureWav(const std::string& path);
  // What render units play from now on goes to a 16-bit PCM WAV file, until
  // FinishPlayoutWav.
  bool StartPlayoutWav(const std::string& path, int rate, size_t channels);
  void FinishPlayoutWav();
  // A 16-bit PCM WAV file's samples (interleaved); false when unreadable.
  static bool ReadWav(const std::string& path,
                      std::vector<int16_t>* samples,
                      int* rate,
                      size_t* channels);

  // Units alive, and what the last created unit was told.
  size_t unit_count() const;
  struct UnitState {
    AudioDeviceID device = kAudioObjectUnknown;
    bool input_enabled = false;
    bool output_enabled = true;
    AudioStreamBasicDescription client_format = {};
    UInt32 buffer_frames = 0;
    UInt32 max_frames = 0;
    bool initialized = false;
    bool running = false;
  };
  UnitState last_unit() const;

  // CoreAudioHalBackend:
  Boolean HasProperty(AudioObjectID id,
                      const AudioObjectPropertyAddress* address) override;
  OSStatus GetPropertyData(AudioObjectID id,
                           const AudioObjectPropertyAddress* address,
                           UInt32 qualifier_size,
                           const void* qualifier,
                           UInt32* io_data_size,
                           void* out_data) override;
  OSStatus GetPropertyDataSize(AudioObjectID id,
                               const AudioObjectPropertyAddress* address,
                               UInt32 qualifier_size,
                               const void* qualifier,
                               UInt32* out_data_size) override;
  OSStatus IsPropertySettable(AudioObjectID id,
                              const AudioObjectPropertyAddress* address,
                              Boolean* out_settable) override;
  OSStatus SetPropertyData(AudioObjectID id,
                           const AudioObjectPropertyAddress* address,
                           UInt32 qualifier_size,
                           const void* qualifier,
                           UInt32 data_size,
                           const void* data) override;
  OSStatus AddPropertyListener(AudioObjectID id,
                               const AudioObjectPropertyAddress* address,
                               AudioObjectPropertyListenerProc listener,
                               void* client_data) override;
  // Returns only after running notifications of the listener on other
  // threads have returned.
  OSStatus RemovePropertyListener(AudioObjectID id,
                                  const AudioObjectPropertyAddress* address,
                                  AudioObjectPropertyListenerProc listener,
                                  void* client_data) override;
  OSStatus OutputUnitStart(AudioUnit unit) override;
  OSStatus UnitRender(AudioUnit unit,
                      AudioUnitRenderActionFlags* io_flags,
                      const AudioTimeStamp* time_stamp,
                      UInt32 bus,
                      UInt32 frames,
                      AudioBufferList* io_data) override;
  OSStatus UnitGetProperty(AudioUnit unit,
                           AudioUnitPropertyID property,
                           AudioUnitScope scope,
                           AudioUnitElement element,
                           void* out_data,
                           UInt32* io_data_size) override;
  OSStatus UnitSetProperty(AudioUnit unit,
                           AudioUnitPropertyID property,
                           AudioUnitScope scope,
                           AudioUnitElement element,
                           const void* data,
                           UInt32 data_size) override;
  OSStatus UnitInitialize(AudioUnit unit) override;
  OSStatus UnitUninitialize(AudioUnit unit) override;
  OSStatus OutputUnitStop(AudioUnit unit) override;
  AudioComponent ComponentFindNext(
      AudioComponent component,
      const AudioComponentDescription* description) override;
  OSStatus ComponentInstanceNew(AudioComponent component,
                                AudioComponentInstance* out_instance) override;
  OSStatus ComponentInstanceDispose(AudioComponentInstance instance) override;
  OSStatus HardwareUnload() override;
  int32_t MicrophoneAuthorizationStatus() override;

 private:
  struct Listener {
    AudioObjectID id;
    AudioObjectPropertyAddress address;
    AudioObjectPropertyListenerProc proc;
    void* client_data;
  };
  struct SimulatedUnit {
    UnitState state;
    AURenderCallbackStruct input_callback = {nullptr, nullptr};
    AURenderCallbackStruct render_callback = {nullptr, nullptr};
    uint64_t frames_rendered = 0;
    // Frames owed by the clock, in thousandths of a frame.
    uint64_t clock_debt_milliframes = 0;
    // Callbacks running now; a stop or dispose waits until none runs.
    int in_flight = 0;
  };
  // Runs the input (capture) or render callback of each running unit once,
  // counted as in flight while it runs.
  void RunUnitCallbacks(bool capture,
                        UInt32 frames,
                        std::vector<int16_t>* played,
                        AudioUnit only = nullptr);
  OSStatus UnitFailure(const std::string& call) const;
  SimulatedUnit* UnitOf(AudioUnit unit) const;

  struct Running {
    AudioObjectPropertyListenerProc proc;
    void* client_data;
    std::thread::id thread;
  };

  OSStatus FailureFor(AudioObjectPropertySelector selector) const;
  const SimulatedScope* ScopeOf(const SimulatedDevice& device,
                                AudioObjectPropertyScope scope) const;
  SimulatedScope* MutableScopeOf(SimulatedDevice& device,
                                 AudioObjectPropertyScope scope);
  bool HasLocked(AudioObjectID id,
                 const AudioObjectPropertyAddress& address) const;

  CoreAudioHalBackend* previous_;
  mutable std::mutex mutex_;
  std::condition_variable listeners_idle_;
  std::condition_variable units_idle_;
  std::map<AudioDeviceID, SimulatedDevice> devices_;
  std::vector<AudioDeviceID> order_;
  AudioDeviceID default_input_ = kAudioObjectUnknown;
  AudioDeviceID default_output_ = kAudioObjectUnknown;
  bool defaults_settable_ = true;
  std::map<std::string, AudioObjectID> boxes_;
  std::map<AudioObjectID, bool> box_acquired_;
  int box_writes_ = 0;
  std::map<AudioObjectPropertySelector, OSStatus> failures_;
  int32_t microphone_status_ = AVAuthorizationStatusAuthorized;
  std::vector<Listener> listeners_;
  std::vector<Running> running_;
  std::map<std::string, OSStatus> unit_failures_;
  std::map<AudioUnit, std::unique_ptr<SimulatedUnit>> units_;
  UnitState last_unit_;
  std::function<int16_t(uint64_t, uint32_t)> capture_signal_;
  std::mutex wav_mutex_;
  std::unique_ptr<nimbra::WavWriter> playout_wav_;
  std::mutex clock_mutex_;
  std::condition_variable clock_wake_;
  bool clock_running_ = false;
  std::thread clock_thread_;
};

}  // namespace device_test
}  // namespace vexo

#endif  // TESTS_AUDIO_DEVICE_SIMULATED_CORE_AUDIO_HAL_H_
