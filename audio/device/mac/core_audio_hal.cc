#include "audio/device/mac/core_audio_hal.h"

#include <string.h>

#include <atomic>
#include <string>

#include "audio/device/mac/core_audio_hal_pulse.h"
#include "base/engine/not_available.h"

namespace vexo {

namespace core_audio_hal_internal {

std::atomic<CoreAudioHalBackend*> g_backend{nullptr};

constexpr char kComponent[] = "Core Audio HAL";

// The installed backend, else the sound server backend; null (reported as
// not available, once per call) only when that cannot be made.
CoreAudioHalBackend* BackendFor(const char* call) {
  CoreAudioHalBackend* backend = g_backend.load();
  if (backend == nullptr)
    backend = PulseCoreAudioHal::Default();
  if (backend == nullptr)
    ReportNotAvailable(kComponent, call);
  return backend;
}

}  // namespace core_audio_hal_internal

struct CoreAudioTextValue {
  std::string utf8;
};

CoreAudioHalBackend* SetCoreAudioHalBackend(CoreAudioHalBackend* backend) {
  return core_audio_hal_internal::g_backend.exchange(backend);
}

CoreAudioHalBackend* GetCoreAudioHalBackend() {
  return core_audio_hal_internal::g_backend.load();
}

Boolean AudioObjectHasProperty(AudioObjectID id,
                               const AudioObjectPropertyAddress* address) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioObjectHasProperty");
  return backend ? backend->HasProperty(id, address) : false;
}

OSStatus AudioObjectGetPropertyData(AudioObjectID id,
                                    const AudioObjectPropertyAddress* address,
                                    UInt32 qualifier_size,
                                    const void* qualifier,
                                    UInt32* io_data_size,
                                    void* out_data) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioObjectGetPropertyData");
  return backend ? backend->GetPropertyData(id, address, qualifier_size,
                                            qualifier, io_data_size, out_data)
                 : kAudioHardwareNotRunningError;
}

OSStatus AudioObjectGetPropertyDataSize(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    UInt32 qualifier_size,
    const void* qualifier,
    UInt32* out_data_size) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioObjectGetPropertyDataSize");
  return backend ? backend->GetPropertyDataSize(id, address, qualifier_size,
                                                qualifier, out_data_size)
                 : kAudioHardwareNotRunningError;
}

OSStatus AudioObjectIsPropertySettable(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    Boolean* out_settable) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioObjectIsPropertySettable");
  return backend ? backend->IsPropertySettable(id, address, out_settable)
                 : kAudioHardwareNotRunningError;
}

OSStatus AudioObjectSetPropertyData(AudioObjectID id,
                                    const AudioObjectPropertyAddress* address,
                                    UInt32 qualifier_size,
                                    const void* qualifier,
                                    UInt32 data_size,
                                    const void* data) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioObjectSetPropertyData");
  return backend ? backend->SetPropertyData(id, address, qualifier_size,
                                            qualifier, data_size, data)
                 : kAudioHardwareNotRunningError;
}

OSStatus AudioObjectAddPropertyListener(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    AudioObjectPropertyListenerProc listener,
    void* client_data) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioObjectAddPropertyListener");
  return backend
             ? backend->AddPropertyListener(id, address, listener, client_data)
             : kAudioHardwareNotRunningError;
}

OSStatus AudioObjectRemovePropertyListener(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    AudioObjectPropertyListenerProc listener,
    void* client_data) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioObjectRemovePropertyListener");
  return backend ? backend->RemovePropertyListener(id, address, listener,
                                                   client_data)
                 : kAudioHardwareNotRunningError;
}

OSStatus AudioOutputUnitStart(AudioUnit unit) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioOutputUnitStart");
  return backend ? backend->OutputUnitStart(unit)
                 : kAudioHardwareNotRunningError;
}

OSStatus AudioUnitRender(AudioUnit unit,
                         AudioUnitRenderActionFlags* io_flags,
                         const AudioTimeStamp* time_stamp,
                         UInt32 bus,
                         UInt32 frames,
                         AudioBufferList* io_data) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioUnitRender");
  return backend ? backend->UnitRender(unit, io_flags, time_stamp, bus, frames,
                                       io_data)
                 : kAudioHardwareNotRunningError;
}

OSStatus AudioUnitGetProperty(AudioUnit unit,
                              AudioUnitPropertyID property,
                              AudioUnitScope scope,
                              AudioUnitElement element,
                              void* out_data,
                              UInt32* io_data_size) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioUnitGetProperty");
  return backend ? backend->UnitGetProperty(unit, property, scope, element,
                                            out_data, io_data_size)
                 : kAudioHardwareNotRunningError;
}

OSStatus AudioUnitSetProperty(AudioUnit unit,
                              AudioUnitPropertyID property,
                              AudioUnitScope scope,
                              AudioUnitElement element,
                              const void* data,
                              UInt32 data_size) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioUnitSetProperty");
  return backend ? backend->UnitSetProperty(unit, property, scope, element,
                                            data, data_size)
                 : kAudioHardwareNotRunningError;
}

OSStatus AudioUnitInitialize(AudioUnit unit) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioUnitInitialize");
  return backend ? backend->UnitInitialize(unit)
                 : kAudioHardwareNotRunningError;
}

OSStatus AudioUnitUninitialize(AudioUnit unit) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioUnitUninitialize");
  return backend ? backend->UnitUninitialize(unit)
                 : kAudioHardwareNotRunningError;
}

OSStatus AudioOutputUnitStop(AudioUnit unit) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioOutputUnitStop");
  return backend ? backend->OutputUnitStop(unit)
                 : kAudioHardwareNotRunningError;
}

AudioComponent AudioComponentFindNext(
    AudioComponent component,
    const AudioComponentDescription* description) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioComponentFindNext");
  return backend ? backend->ComponentFindNext(component, description) : nullptr;
}

OSStatus AudioComponentInstanceNew(AudioComponent component,
                                   AudioComponentInstance* out_instance) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioComponentInstanceNew");
  return backend ? backend->ComponentInstanceNew(component, out_instance)
                 : kAudioHardwareNotRunningError;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance) {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioComponentInstanceDispose");
  return backend ? backend->ComponentInstanceDispose(instance)
                 : kAudioHardwareNotRunningError;
}

OSStatus AudioHardwareUnload() {
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("AudioHardwareUnload");
  return backend ? backend->HardwareUnload() : kAudioHardwareNotRunningError;
}

namespace core_audio_hal_internal {

// True when `text` is well-formed UTF-8; `units` gets its UTF-16 length.
bool Utf16Length(const std::string& text, CFIndex* units) {
  CFIndex count = 0;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    if (lead < 0x80)
      extra = 0;
    else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2)
      extra = 1;
    else if ((lead & 0xF0) == 0xE0)
      extra = 2;
    else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4)
      extra = 3;
    else
      return false;
    if (i + extra >= text.size())
      return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        return false;
    }
    count += extra == 3 ? 2 : 1;
    i += extra + 1;
  }
  *units = count;
  return true;
}

}  // namespace core_audio_hal_internal

CFStringRef CFStringCreateWithCString(const void*,
                                      const char* text,
                                      CFStringEncoding encoding) {
  if (text == nullptr || encoding != kCFStringEncodingUTF8)
    return nullptr;
  CFIndex units = 0;
  if (!core_audio_hal_internal::Utf16Length(text, &units))
    return nullptr;
  return new CoreAudioTextValue{text};
}

void CFRelease(CFStringRef value) {
  delete value;
}

CFIndex CFStringGetLength(CFStringRef value) {
  CFIndex units = 0;
  if (value == nullptr ||
      !core_audio_hal_internal::Utf16Length(value->utf8, &units))
    return 0;
  return units;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length,
                                          CFStringEncoding encoding) {
  if (encoding != kCFStringEncodingUTF8 || length < 0)
    return -1;
  return length * 3;
}

Boolean CFStringGetCString(CFStringRef value,
                           char* buffer,
                           CFIndex buffer_size,
                           CFStringEncoding encoding) {
  if (value == nullptr || buffer == nullptr ||
      encoding != kCFStringEncodingUTF8 || buffer_size < 0 ||
      value->utf8.size() + 1 > static_cast<size_t>(buffer_size))
    return false;
  memcpy(buffer, value->utf8.c_str(), value->utf8.size() + 1);
  return true;
}

const char* CoreAudioTextOf(CFStringRef value) {
  return value == nullptr ? "" : value->utf8.c_str();
}

const char AVMediaTypeAudio[] = "soun";

int32_t AVCaptureDevice::authorizationStatusForMediaType(
    const char* media_type) {
  if (media_type == nullptr || strcmp(media_type, AVMediaTypeAudio) != 0)
    return AVAuthorizationStatusNotDetermined;
  CoreAudioHalBackend* backend =
      core_audio_hal_internal::BackendFor("authorizationStatusForMediaType");
  return backend ? backend->MicrophoneAuthorizationStatus()
                 : AVAuthorizationStatusNotDetermined;
}

namespace core_audio_property {

bool Matches(const AudioObjectPropertyAddress& registered,
             const AudioObjectPropertyAddress& changed) {
  return (registered.mSelector == kWildcardSelector ||
          registered.mSelector == changed.mSelector) &&
         (registered.mScope == kWildcardScope ||
          registered.mScope == changed.mScope) &&
         (registered.mElement == kWildcardElement ||
          registered.mElement == changed.mElement);
}

bool SameAddress(const AudioObjectPropertyAddress& a,
                 const AudioObjectPropertyAddress& b) {
  return a.mSelector == b.mSelector && a.mScope == b.mScope &&
         a.mElement == b.mElement;
}

OSStatus WriteUInt32(uint32_t value, UInt32* io_size, void* out) {
  if (io_size == nullptr || out == nullptr || *io_size < sizeof(value))
    return kAudioHardwareBadPropertySizeError;
  memcpy(out, &value, sizeof(value));
  *io_size = sizeof(value);
  return kAudioHardwareNoError;
}

OSStatus WriteText(const std::string& text, UInt32* io_size, void* out) {
  if (io_size == nullptr || out == nullptr || *io_size < sizeof(CFStringRef))
    return kAudioHardwareBadPropertySizeError;
  CFStringRef value =
      CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
  memcpy(out, &value, sizeof(value));
  *io_size = sizeof(value);
  return kAudioHardwareNoError;
}

}  // namespace core_audio_property

}  // namespace vexo
