// The Core Audio calls of the platform audio devices behind one replaceable
// interface, the names of Core Audio status codes, and the API reports, start
// and stop events and call traces the AudioUnit devices send to their device
// event sink.
#ifndef AUDIO_DEVICE_MAC_CORE_AUDIO_API_H_
#define AUDIO_DEVICE_MAC_CORE_AUDIO_API_H_

#include <stdint.h>

#include <string>

#include "audio/device/mac/core_audio_types.h"
#include "base/rtc/location.h"

namespace vexo {

class AudioDeviceEventObserver;

// Wraps each Core Audio call one for one: same arguments in the same order,
// result returned unchanged. The default forwards to core_audio_hal.h and
// keeps no state; tests and other platforms replace it.
class CoreAudioApi {
 public:
  virtual ~CoreAudioApi();
  virtual Boolean HasProperty(AudioObjectID id,
                              const AudioObjectPropertyAddress* address);
  virtual OSStatus GetPropertyData(AudioObjectID id,
                                   const AudioObjectPropertyAddress* address,
                                   UInt32 qualifier_size,
                                   const void* qualifier,
                                   UInt32* io_data_size,
                                   void* out_data);
  virtual OSStatus GetPropertyDataSize(
      AudioObjectID id,
      const AudioObjectPropertyAddress* address,
      UInt32 qualifier_size,
      const void* qualifier,
      UInt32* out_data_size);
  virtual OSStatus IsPropertySettable(AudioObjectID id,
                                      const AudioObjectPropertyAddress* address,
                                      Boolean* out_settable);
  virtual OSStatus SetPropertyData(AudioObjectID id,
                                   const AudioObjectPropertyAddress* address,
                                   UInt32 qualifier_size,
                                   const void* qualifier,
                                   UInt32 data_size,
                                   const void* data);
  virtual OSStatus AddPropertyListener(
      AudioObjectID id,
      const AudioObjectPropertyAddress* address,
      AudioObjectPropertyListenerProc listener,
      void* client_data);
  virtual OSStatus RemovePropertyListener(
      AudioObjectID id,
      const AudioObjectPropertyAddress* address,
      AudioObjectPropertyListenerProc listener,
      void* client_data);
  virtual OSStatus OutputUnitStart(AudioUnit unit);
  virtual OSStatus UnitRender(AudioUnit unit,
                              AudioUnitRenderActionFlags* io_flags,
                              const AudioTimeStamp* time_stamp,
                              UInt32 bus,
                              UInt32 frames,
                              AudioBufferList* io_data);
  virtual OSStatus UnitGetProperty(AudioUnit unit,
                                   AudioUnitPropertyID property,
                                   AudioUnitScope scope,
                                   AudioUnitElement element,
                                   void* out_data,
                                   UInt32* io_data_size);
  virtual OSStatus UnitSetProperty(AudioUnit unit,
                                   AudioUnitPropertyID property,
                                   AudioUnitScope scope,
                                   AudioUnitElement element,
                                   const void* data,
                                   UInt32 data_size);
  virtual OSStatus UnitInitialize(AudioUnit unit);
  virtual OSStatus UnitUninitialize(AudioUnit unit);
  virtual OSStatus OutputUnitStop(AudioUnit unit);
  virtual AudioComponent ComponentFindNext(
      AudioComponent component,
      const AudioComponentDescription* description);
  virtual OSStatus ComponentInstanceNew(AudioComponent component,
                                        AudioComponentInstance* out_instance);
  virtual OSStatus ComponentInstanceDispose(AudioComponentInstance instance);
  virtual OSStatus HardwareUnload();
};

// The name of a Core Audio status constant; "kAudioUnknownError" for values
// without one. Never null.
const char* CoreAudioStatusName(OSStatus status);

// Steps of a device operation, carried with every report and trace.
enum CoreAudioApiStep : int32_t {
  kCoreAudioStepSelectDevice = 2,
  kCoreAudioStepInit = 3,
  kCoreAudioStepStart = 4,
  kCoreAudioStepStop = 5,
  kCoreAudioStepCountDevices = 7,
  kCoreAudioStepNameDevice = 8,
  kCoreAudioStepStartRequested = 16,
  kCoreAudioStepStopRequested = 17,
  kCoreAudioStepRunning = 100,
};

// Sends the messages of one AudioUnit device (capture or render) to its
// device event sink, synchronously on the calling thread. Text values are
// copied into the message, so the sink may keep it.
class CoreAudioApiReporter {
 public:
  // Event codes of the sink.
  static constexpr int32_t kEventApiReport = 5200;
  static constexpr int32_t kEventApiTrace = 5500;
  static constexpr int32_t kEventCaptureStart = 1100;
  static constexpr int32_t kEventCaptureStop = 1103;
  static constexpr int32_t kEventPlayoutStart = 1200;
  static constexpr int32_t kEventPlayoutStop = 1203;
  // Message types.
  static constexpr int32_t kApiReportType = 2106;
  static constexpr int32_t kStartStopType = 2107;
  static constexpr int32_t kApiTraceType = 2500;
  // The result that marks a failed call that does not end the operation.
  static constexpr int32_t kNonFatalCallFailure = -10;

  // `sink` may be null (then nothing is built or sent); not owned.
  CoreAudioApiReporter(bool capture, AudioDeviceEventObserver* sink);

  // An API report (5200) of a step's outcome, then the start or stop event
  // it implies: step 3 with a non-zero result or any step 4 gives the start
  // event, step 5 with a result other than -10 the stop event.
  void report_api_event(const rtc::Location& location,
                        int32_t status,
                        int32_t step,
                        int32_t result,
                        const std::string& api_name,
                        const std::string& detail,
                        int64_t elapsed_ms,
                        const std::string& device_id,
                        const std::string& device_name);

  // A call trace (5500) just before (`before` true) or after a timed call.
  void trace_api_call(int32_t step,
                      const char* method,
                      const char* system_api,
                      bool before,
                      const std::string& device_name);

 private:
  const bool capture_;
  AudioDeviceEventObserver* const sink_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_CORE_AUDIO_API_H_
