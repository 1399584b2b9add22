// The Core Audio calls under their own names, dispatching to an installable
// backend. With none installed they go to the sound server backend
// (core_audio_hal_pulse.h), which answers kAudioHardwareNotRunningError
// (false for AudioObjectHasProperty) while no server is reachable.
#ifndef AUDIO_DEVICE_MAC_CORE_AUDIO_HAL_H_
#define AUDIO_DEVICE_MAC_CORE_AUDIO_HAL_H_

#include <string>

#include "audio/device/mac/core_audio_types.h"

namespace vexo {

// One implementation of the Core Audio calls. Methods take the arguments of
// the call of the same name.
class CoreAudioHalBackend {
 public:
  virtual ~CoreAudioHalBackend() = default;
  virtual Boolean HasProperty(AudioObjectID id,
                              const AudioObjectPropertyAddress* address) = 0;
  virtual OSStatus GetPropertyData(AudioObjectID id,
                                   const AudioObjectPropertyAddress* address,
                                   UInt32 qualifier_size,
                                   const void* qualifier,
                                   UInt32* io_data_size,
                                   void* out_data) = 0;
  virtual OSStatus GetPropertyDataSize(
      AudioObjectID id,
      const AudioObjectPropertyAddress* address,
      UInt32 qualifier_size,
      const void* qualifier,
      UInt32* out_data_size) = 0;
  virtual OSStatus IsPropertySettable(AudioObjectID id,
                                      const AudioObjectPropertyAddress* address,
                                      Boolean* out_settable) = 0;
  virtual OSStatus SetPropertyData(AudioObjectID id,
                                   const AudioObjectPropertyAddress* address,
                                   UInt32 qualifier_size,
                                   const void* qualifier,
                                   UInt32 data_size,
                                   const void* data) = 0;
  virtual OSStatus AddPropertyListener(
      AudioObjectID id,
      const AudioObjectPropertyAddress* address,
      AudioObjectPropertyListenerProc listener,
      void* client_data) = 0;
  virtual OSStatus RemovePropertyListener(
      AudioObjectID id,
      const AudioObjectPropertyAddress* address,
      AudioObjectPropertyListenerProc listener,
      void* client_data) = 0;
  virtual OSStatus OutputUnitStart(AudioUnit unit) = 0;
  virtual OSStatus UnitRender(AudioUnit unit,
                              AudioUnitRenderActionFlags* io_flags,
                              const AudioTimeStamp* time_stamp,
                              UInt32 bus,
                              UInt32 frames,
                              AudioBufferList* io_data) = 0;
  virtual OSStatus UnitGetProperty(AudioUnit unit,
                                   AudioUnitPropertyID property,
                                   AudioUnitScope scope,
                                   AudioUnitElement element,
                                   void* out_data,
                                   UInt32* io_data_size) = 0;
  virtual OSStatus UnitSetProperty(AudioUnit unit,
                                   AudioUnitPropertyID property,
                                   AudioUnitScope scope,
                                   AudioUnitElement element,
                                   const void* data,
                                   UInt32 data_size) = 0;
  virtual OSStatus UnitInitialize(AudioUnit unit) = 0;
  virtual OSStatus UnitUninitialize(AudioUnit unit) = 0;
  virtual OSStatus OutputUnitStop(AudioUnit unit) = 0;
  virtual AudioComponent ComponentFindNext(
      AudioComponent component,
      const AudioComponentDescription* description) = 0;
  virtual OSStatus ComponentInstanceNew(
      AudioComponent component,
      AudioComponentInstance* out_instance) = 0;
  virtual OSStatus ComponentInstanceDispose(
      AudioComponentInstance instance) = 0;
  virtual OSStatus HardwareUnload() = 0;
  // The microphone authorization status of this process (3: authorized).
  virtual int32_t MicrophoneAuthorizationStatus() { return 3; }
};

// Installs `backend` (not owned; null goes back to the sound server
// backend) and returns the installed one it replaces (null for none). Install
// before any device is created and keep the backend alive while calls may run.
CoreAudioHalBackend* SetCoreAudioHalBackend(CoreAudioHalBackend* backend);
CoreAudioHalBackend* GetCoreAudioHalBackend();

Boolean AudioObjectHasProperty(AudioObjectID id,
                               const AudioObjectPropertyAddress* address);
OSStatus AudioObjectGetPropertyData(AudioObjectID id,
                                    const AudioObjectPropertyAddress* address,
                                    UInt32 qualifier_size,
                                    const void* qualifier,
                                    UInt32* io_data_size,
                                    void* out_data);
OSStatus AudioObjectGetPropertyDataSize(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    UInt32 qualifier_size,
    const void* qualifier,
    UInt32* out_data_size);
OSStatus AudioObjectIsPropertySettable(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    Boolean* out_settable);
OSStatus AudioObjectSetPropertyData(AudioObjectID id,
                                    const AudioObjectPropertyAddress* address,
                                    UInt32 qualifier_size,
                                    const void* qualifier,
                                    UInt32 data_size,
                                    const void* data);
OSStatus AudioObjectAddPropertyListener(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    AudioObjectPropertyListenerProc listener,
    void* client_data);
OSStatus AudioObjectRemovePropertyListener(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    AudioObjectPropertyListenerProc listener,
    void* client_data);
OSStatus AudioOutputUnitStart(AudioUnit unit);
OSStatus AudioUnitRender(AudioUnit unit,
                         AudioUnitRenderActionFlags* io_flags,
                         const AudioTimeStamp* time_stamp,
                         UInt32 bus,
                         UInt32 frames,
                         AudioBufferList* io_data);
OSStatus AudioUnitGetProperty(AudioUnit unit,
                              AudioUnitPropertyID property,
                              AudioUnitScope scope,
                              AudioUnitElement element,
                              void* out_data,
                              UInt32* io_data_size);
OSStatus AudioUnitSetProperty(AudioUnit unit,
                              AudioUnitPropertyID property,
                              AudioUnitScope scope,
                              AudioUnitElement element,
                              const void* data,
                              UInt32 data_size);
OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
OSStatus AudioOutputUnitStop(AudioUnit unit);
AudioComponent AudioComponentFindNext(
    AudioComponent component,
    const AudioComponentDescription* description);
OSStatus AudioComponentInstanceNew(AudioComponent component,
                                   AudioComponentInstance* out_instance);
OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance);
OSStatus AudioHardwareUnload();

// Core Foundation text values (UTF-8 only). A null text or a text that is not
// valid UTF-8 gives null.
CFStringRef CFStringCreateWithCString(const void* allocator,
                                      const char* text,
                                      CFStringEncoding encoding);
// Releases a text value made by CFStringCreateWithCString or handed out by a
// property read; null is ignored.
void CFRelease(CFStringRef value);
// The length in UTF-16 units.
CFIndex CFStringGetLength(CFStringRef value);
// The most bytes `length` UTF-16 units take in UTF-8 (3 each).
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length,
                                          CFStringEncoding encoding);
// Copies the text and a terminating zero into `buffer`; false when it does
// not fit or the encoding is not UTF-8.
Boolean CFStringGetCString(CFStringRef value,
                           char* buffer,
                           CFIndex buffer_size,
                           CFStringEncoding encoding);
// The UTF-8 text of a value; empty for null.
const char* CoreAudioTextOf(CFStringRef value);

// Microphone authorization, as the capture framework reports it.
constexpr int32_t AVAuthorizationStatusNotDetermined = 0;
constexpr int32_t AVAuthorizationStatusAuthorized = 3;
extern const char AVMediaTypeAudio[];
struct AVCaptureDevice {
  // The installed backend's status for AVMediaTypeAudio; without a backend
  // AVAuthorizationStatusNotDetermined. Other media types are not determined.
  static int32_t authorizationStatusForMediaType(const char* media_type);
};

// What every HAL backend needs: wildcard listener addresses and writing a
// property value into the caller's buffer.
namespace core_audio_property {

constexpr AudioObjectPropertySelector kWildcardSelector =
    CoreAudioFourCC("****");
constexpr AudioObjectPropertyScope kWildcardScope = CoreAudioFourCC("****");
constexpr AudioObjectPropertyElement kWildcardElement = 0xFFFFFFFF;

// Whether a listener registered for `registered` (parts may be wildcards)
// hears a change of `changed`.
bool Matches(const AudioObjectPropertyAddress& registered,
             const AudioObjectPropertyAddress& changed);
bool SameAddress(const AudioObjectPropertyAddress& a,
                 const AudioObjectPropertyAddress& b);
// kAudioHardwareBadPropertySizeError when the buffer is missing or small.
OSStatus WriteUInt32(uint32_t value, UInt32* io_size, void* out);
// A new text object the caller releases.
OSStatus WriteText(const std::string& text, UInt32* io_size, void* out);

}  // namespace core_audio_property

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_CORE_AUDIO_HAL_H_
