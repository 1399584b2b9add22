#include "audio/device/mac/core_audio_api.h"

#include <memory>

#include "audio/device/audio_device_event_observer.h"
#include "audio/device/mac/core_audio_hal.h"
#include "base/rtc/platform_thread.h"
#include "base/rtc/time_utils.h"
#include "media_engine/framework/nbr_message.h"

namespace vexo {

CoreAudioApi::~CoreAudioApi() = default;

Boolean CoreAudioApi::HasProperty(AudioObjectID id,
                                  const AudioObjectPropertyAddress* address) {
  return AudioObjectHasProperty(id, address);
}

OSStatus CoreAudioApi::GetPropertyData(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    UInt32 qualifier_size,
    const void* qualifier,
    UInt32* io_data_size,
    void* out_data) {
  return AudioObjectGetPropertyData(id, address, qualifier_size, qualifier,
                                    io_data_size, out_data);
}

OSStatus CoreAudioApi::GetPropertyDataSize(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    UInt32 qualifier_size,
    const void* qualifier,
    UInt32* out_data_size) {
  return AudioObjectGetPropertyDataSize(id, address, qualifier_size, qualifier,
                                        out_data_size);
}

OSStatus CoreAudioApi::IsPropertySettable(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    Boolean* out_settable) {
  return AudioObjectIsPropertySettable(id, address, out_settable);
}

OSStatus CoreAudioApi::SetPropertyData(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    UInt32 qualifier_size,
    const void* qualifier,
    UInt32 data_size,
    const void* data) {
  return AudioObjectSetPropertyData(id, address, qualifier_size, qualifier,
                                    data_size, data);
}

OSStatus CoreAudioApi::AddPropertyListener(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    AudioObjectPropertyListenerProc listener,
    void* client_data) {
  return AudioObjectAddPropertyListener(id, address, listener, client_data);
}

OSStatus CoreAudioApi::RemovePropertyListener(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    AudioObjectPropertyListenerProc listener,
    void* client_data) {
  return AudioObjectRemovePropertyListener(id, address, listener, client_data);
}

OSStatus CoreAudioApi::OutputUnitStart(AudioUnit unit) {
  return AudioOutputUnitStart(unit);
}

OSStatus CoreAudioApi::UnitRender(AudioUnit unit,
                                  AudioUnitRenderActionFlags* io_flags,
                                  const AudioTimeStamp* time_stamp,
                                  UInt32 bus,
                                  UInt32 frames,
                                  AudioBufferList* io_data) {
  return AudioUnitRender(unit, io_flags, time_stamp, bus, frames, io_data);
}

OSStatus CoreAudioApi::UnitGetProperty(AudioUnit unit,
                                       AudioUnitPropertyID property,
                                       AudioUnitScope scope,
                                       AudioUnitElement element,
                                       void* out_data,
                                       UInt32* io_data_size) {
  return AudioUnitGetProperty(unit, property, scope, element, out_data,
                              io_data_size);
}

OSStatus CoreAudioApi::UnitSetProperty(AudioUnit unit,
                                       AudioUnitPropertyID property,
                                       AudioUnitScope scope,
                                       AudioUnitElement element,
                                       const void* data,
                                       UInt32 data_size) {
  return AudioUnitSetProperty(unit, property, scope, element, data, data_size);
}

OSStatus CoreAudioApi::UnitInitialize(AudioUnit unit) {
  return AudioUnitInitialize(unit);
}

OSStatus CoreAudioApi::UnitUninitialize(AudioUnit unit) {
  return AudioUnitUninitialize(unit);
}

OSStatus CoreAudioApi::OutputUnitStop(AudioUnit unit) {
  return AudioOutputUnitStop(unit);
}

AudioComponent CoreAudioApi::ComponentFindNext(
    AudioComponent component,
    const AudioComponentDescription* description) {
  return AudioComponentFindNext(component, description);
}

OSStatus CoreAudioApi::ComponentInstanceNew(
    AudioComponent component,
    AudioComponentInstance* out_instance) {
  return AudioComponentInstanceNew(component, out_instance);
}

OSStatus CoreAudioApi::ComponentInstanceDispose(
    AudioComponentInstance instance) {
  return AudioComponentInstanceDispose(instance);
}

OSStatus CoreAudioApi::HardwareUnload() {
  return AudioHardwareUnload();
}
const char* CoreAudioStatusName(OSStatus status) {
  switch (status) {
    case 0:
      return "success";
    case 22:
      return "kAudioUnitProperty_LastRenderError";
    case -66784:
      return "kAUVoiceIOErr_UnexpectedNumberOfInputChannels";
    case -66749:
      return "kAudioComponentErr_InstanceInvalidated";
    case -10879:
      return "kAudioUnitErr_InvalidProperty";
    case -10878:
      return "kAudioUnitErr_InvalidParameter";
    case -10877:
      return "kAudioUnitErr_InvalidElement";
    case -10876:
      return "kAudioUnitErr_NoConnection";
    case -10875:
      return "kAudioUnitErr_FailedInitialization";
    case -10874:
      return "kAudioUnitErr_TooManyFramesToProcess";
    case -10873:
      return "kAudioUnitErr_IllegalInstrument";
    case -10872:
      return "kAudioUnitErr_InstrumentTypeNotFound";
    case -10871:
      return "kAudioUnitErr_InvalidFile";
    case -10870:
      return "kAudioUnitErr_UnknownFileType";
    case -10869:
      return "kAudioUnitErr_FileNotSpecified";
    case -10868:
      return "kAudioUnitErr_FormatNotSupported";
    case -10867:
      return "kAudioUnitErr_Uninitialized";
    case -10866:
      return "kAudioUnitErr_InvalidScope";
    case -10865:
      return "kAudioUnitErr_PropertyNotWritable";
    case -10863:
      return "kAudioUnitErr_CannotDoInCurrentContext";
    case -10851:
      return "kAudioUnitErr_InvalidPropertyValue";
    case -10850:
      return "kAudioUnitErr_PropertyNotInUse";
    case -10849:
      return "kAudioUnitErr_Initialized";
    case -10848:
      return "kAudioUnitErr_InvalidOfflineRender";
    case -10847:
      return "kAudioUnitErr_Unauthorized";
    case static_cast<OSStatus>(CoreAudioFourCC("!buf")):
      return "kAudioCodecNotEnoughBufferSpaceError";
    case static_cast<OSStatus>(CoreAudioFourCC("!dat")):
      return "kAudioCodecUnsupportedFormatError";
    case static_cast<OSStatus>(CoreAudioFourCC("!obj")):
      return "kAudioHardwareBadObjectError";
    case static_cast<OSStatus>(CoreAudioFourCC("!siz")):
      return "kAudioCodecBadPropertySizeError";
    case static_cast<OSStatus>(CoreAudioFourCC("!stt")):
      return "kAudioCodecStateError";
    case static_cast<OSStatus>(CoreAudioFourCC("nope")):
      return "kAudioCodecIllegalOperationError";
    case static_cast<OSStatus>(CoreAudioFourCC("what")):
      return "kAudioCodecUnspecifiedError";
    case static_cast<OSStatus>(CoreAudioFourCC("who?")):
      return "kAudioCodecUnknownPropertyError";
    default:
      return "kAudioUnknownError";
  }
}

CoreAudioApiReporter::CoreAudioApiReporter(bool capture,
                                           AudioDeviceEventObserver* sink)
    : capture_(capture), sink_(sink) {}

void CoreAudioApiReporter::report_api_event(const rtc::Location& location,
                                            int32_t status,
                                            int32_t step,
                                            int32_t result,
                                            const std::string& api_name,
                                            const std::string& detail,
                                            int64_t elapsed_ms,
                                            const std::string& device_id,
                                            const std::string& device_name) {
  if (sink_ == nullptr)
    return;
  auto report = std::make_unique<nbr::NBRMessage>(kApiReportType);
  auto& f = report->fields();
  f.set(2013, nbr::NbrMessageValue::FromInt32(capture_ ? 1 : 0));
  f.set_text(2100, location.ToString());
  f.set(2101, nbr::NbrMessageValue::FromInt32(status));
  f.set(2102, nbr::NbrMessageValue::FromInt32(step));
  f.set_text(2103, api_name);
  f.set_text(2104, detail);
  f.set_text(2105, CoreAudioStatusName(status));
  f.set(2107, nbr::NbrMessageValue::FromInt64(elapsed_ms < 1 ? 1 : elapsed_ms));
  f.set_text(2011, device_id);
  f.set_text(2012, device_name);
  sink_->on_event(kEventApiReport, result, report);

  int32_t event = 0;
  if ((step == kCoreAudioStepInit && result != 0) ||
      step == kCoreAudioStepStart) {
    event = capture_ ? kEventCaptureStart : kEventPlayoutStart;
  } else if (step == kCoreAudioStepStop && result != kNonFatalCallFailure) {
    event = capture_ ? kEventCaptureStop : kEventPlayoutStop;
  }
  if (event == 0)
    return;
  auto start_stop = std::make_unique<nbr::NBRMessage>(kStartStopType);
  sink_->on_event(event, result, start_stop);
}

void CoreAudioApiReporter::trace_api_call(int32_t step,
                                          const char* method,
                                          const char* system_api,
                                          bool before,
                                          const std::string& device_name) {
  if (sink_ == nullptr)
    return;
  auto trace = std::make_unique<nbr::NBRMessage>(kApiTraceType);
  auto& f = trace->fields();
  f.set(2013, nbr::NbrMessageValue::FromInt32(capture_ ? 1 : 0));
  f.set(2102, nbr::NbrMessageValue::FromInt32(step));
  f.set_text(2012, device_name);
  f.set_text(2150, method != nullptr ? method : "");
  f.set_text(2151, system_api != nullptr ? system_api : "");
  f.set(2152, nbr::NbrMessageValue::FromBool(before));
  f.set(2153, nbr::NbrMessageValue::FromInt64(
                  static_cast<int64_t>(rtc::CurrentThreadId())));
  f.set(7, nbr::NbrMessageValue::FromInt64(rtc::TimeMillis()));
  sink_->on_event(kEventApiTrace, 0, trace);
}

}  // namespace vexo
