// The default Core Audio backend: the HAL over a PulseAudio sound server.
//
// Objects: the system object (1); each sink an output device, each source
// that is not a monitor an input device, each null sink a virtual loopback
// device (transport 'virt') whose input side is its ".monitor" source. Device
// ids are stable per server object and new when an object comes back. UID is
// the server's object name, name its description, the model UID
// "description:vendor:product" from "device.vendor.id"/"device.product.id".
// Stream formats are interleaved 16-bit linear PCM at the object's sample
// spec; volume scalars are volume / PA_VOLUME_NORM on the main element (the
// average) and on channels 1..N; there is no hog owner. The defaults are the
// server's default sink and source. A loopback box "<X>Box_UID" is acquired
// while the null sink "<X>AudioDevice_UID" is loaded.
//
// Property listeners are called on a notification thread of the backend,
// fed by the server's change subscription. A HAL output unit is a record or
// playback stream with an I/O thread of its own that calls the unit's
// callback with the buffer frame size.
//
// Without a reachable server every call answers kAudioHardwareNotRunningError
// (logged once per connection attempt); connecting never waits longer than
// a short timeout, and a new attempt is made at most every two seconds.
#ifndef AUDIO_DEVICE_MAC_CORE_AUDIO_HAL_PULSE_H_
#define AUDIO_DEVICE_MAC_CORE_AUDIO_HAL_PULSE_H_

#include <memory>
#include <string>

#include "audio/device/mac/core_audio_hal.h"

namespace vexo {

class PulseCoreAudioHal : public CoreAudioHalBackend {
 public:
  // `server`: a PulseAudio server address ("unix:/path"); empty uses the
  // client library's default (PULSE_SERVER, then the usual sockets). The
  // server is never spawned.
  explicit PulseCoreAudioHal(const std::string& server);
  ~PulseCoreAudioHal() override;
  PulseCoreAudioHal(const PulseCoreAudioHal&) = delete;
  PulseCoreAudioHal& operator=(const PulseCoreAudioHal&) = delete;

  // The process-wide backend the Core Audio calls use when none is installed
  // (created on first use, over the default server).
  static PulseCoreAudioHal* Default();

  // True while connected to the server (tries to connect when not).
  bool Connected();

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
  // Returns only after a running notification of the listener (on the
  // notification thread) has returned.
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
  // Returns after the unit's last callback has returned.
  OSStatus OutputUnitStop(AudioUnit unit) override;
  AudioComponent ComponentFindNext(
      AudioComponent component,
      const AudioComponentDescription* description) override;
  OSStatus ComponentInstanceNew(AudioComponent component,
                                AudioComponentInstance* out_instance) override;
  OSStatus ComponentInstanceDispose(AudioComponentInstance instance) override;
  OSStatus HardwareUnload() override;
  int32_t MicrophoneAuthorizationStatus() override;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_CORE_AUDIO_HAL_PULSE_H_
