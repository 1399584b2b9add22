#include "audio/device/mac/core_audio_hal.h"

#include <atomic>

#include "base/engine/not_available.h"

namespace vexo {

namespace core_audio_hal_internal {

std::atomic<CoreAudioHalBackend*> g_backend{nullptr};

constexpr char kComponent[] = "Core Audio HAL";

}  // namespace core_audio_hal_internal

CoreAudioHalBackend* SetCoreAudioHalBackend(CoreAudioHalBackend* backend) {
  return core_audio_hal_internal::g_backend.exchange(backend);
}

CoreAudioHalBackend* GetCoreAudioHalBackend() {
  return core_audio_hal_internal::g_backend.load();
}

Boolean AudioObjectHasProperty(AudioObjectID id,
                               const AudioObjectPropertyAddress* address) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioObjectHasProperty");
    return false;
  }
  return backend->HasProperty(id, address);
}

OSStatus AudioObjectGetPropertyData(AudioObjectID id,
                                    const AudioObjectPropertyAddress* address,
                                    UInt32 qualifier_size,
                                    const void* qualifier,
                                    UInt32* io_data_size,
                                    void* out_data) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioObjectGetPropertyData");
    return kAudioHardwareNotRunningError;
  }
  return backend->GetPropertyData(id, address, qualifier_size, qualifier,
                                  io_data_size, out_data);
}

OSStatus AudioObjectGetPropertyDataSize(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    UInt32 qualifier_size,
    const void* qualifier,
    UInt32* out_data_size) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioObjectGetPropertyDataSize");
    return kAudioHardwareNotRunningError;
  }
  return backend->GetPropertyDataSize(id, address, qualifier_size, qualifier,
                                      out_data_size);
}

OSStatus AudioObjectIsPropertySettable(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    Boolean* out_settable) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioObjectIsPropertySettable");
    return kAudioHardwareNotRunningError;
  }
  return backend->IsPropertySettable(id, address, out_settable);
}

OSStatus AudioObjectSetPropertyData(AudioObjectID id,
                                    const AudioObjectPropertyAddress* address,
                                    UInt32 qualifier_size,
                                    const void* qualifier,
                                    UInt32 data_size,
                                    const void* data) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioObjectSetPropertyData");
    return kAudioHardwareNotRunningError;
  }
  return backend->SetPropertyData(id, address, qualifier_size, qualifier,
                                  data_size, data);
}

OSStatus AudioObjectAddPropertyListener(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    AudioObjectPropertyListenerProc listener,
    void* client_data) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioObjectAddPropertyListener");
    return kAudioHardwareNotRunningError;
  }
  return backend->AddPropertyListener(id, address, listener, client_data);
}

OSStatus AudioObjectRemovePropertyListener(
    AudioObjectID id,
    const AudioObjectPropertyAddress* address,
    AudioObjectPropertyListenerProc listener,
    void* client_data) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioObjectRemovePropertyListener");
    return kAudioHardwareNotRunningError;
  }
  return backend->RemovePropertyListener(id, address, listener, client_data);
}

OSStatus AudioOutputUnitStart(AudioUnit unit) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioOutputUnitStart");
    return kAudioHardwareNotRunningError;
  }
  return backend->OutputUnitStart(unit);
}

OSStatus AudioUnitRender(AudioUnit unit,
                         AudioUnitRenderActionFlags* io_flags,
                         const AudioTimeStamp* time_stamp,
                         UInt32 bus,
                         UInt32 frames,
                         AudioBufferList* io_data) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent, "AudioUnitRender");
    return kAudioHardwareNotRunningError;
  }
  return backend->UnitRender(unit, io_flags, time_stamp, bus, frames, io_data);
}

OSStatus AudioUnitGetProperty(AudioUnit unit,
                              AudioUnitPropertyID property,
                              AudioUnitScope scope,
                              AudioUnitElement element,
                              void* out_data,
                              UInt32* io_data_size) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioUnitGetProperty");
    return kAudioHardwareNotRunningError;
  }
  return backend->UnitGetProperty(unit, property, scope, element, out_data,
                                  io_data_size);
}

OSStatus AudioUnitSetProperty(AudioUnit unit,
                              AudioUnitPropertyID property,
                              AudioUnitScope scope,
                              AudioUnitElement element,
                              const void* data,
                              UInt32 data_size) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioUnitSetProperty");
    return kAudioHardwareNotRunningError;
  }
  return backend->UnitSetProperty(unit, property, scope, element, data,
                                  data_size);
}

OSStatus AudioUnitInitialize(AudioUnit unit) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioUnitInitialize");
    return kAudioHardwareNotRunningError;
  }
  return backend->UnitInitialize(unit);
}

OSStatus AudioUnitUninitialize(AudioUnit unit) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioUnitUninitialize");
    return kAudioHardwareNotRunningError;
  }
  return backend->UnitUninitialize(unit);
}

OSStatus AudioOutputUnitStop(AudioUnit unit) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioOutputUnitStop");
    return kAudioHardwareNotRunningError;
  }
  return backend->OutputUnitStop(unit);
}

AudioComponent AudioComponentFindNext(
    AudioComponent component,
    const AudioComponentDescription* description) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioComponentFindNext");
    return nullptr;
  }
  return backend->ComponentFindNext(component, description);
}

OSStatus AudioComponentInstanceNew(AudioComponent component,
                                   AudioComponentInstance* out_instance) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioComponentInstanceNew");
    return kAudioHardwareNotRunningError;
  }
  return backend->ComponentInstanceNew(component, out_instance);
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance) {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioComponentInstanceDispose");
    return kAudioHardwareNotRunningError;
  }
  return backend->ComponentInstanceDispose(instance);
}

OSStatus AudioHardwareUnload() {
  CoreAudioHalBackend* backend = core_audio_hal_internal::g_backend.load();
  if (backend == nullptr) {
    ReportNotAvailable(core_audio_hal_internal::kComponent,
                       "AudioHardwareUnload");
    return kAudioHardwareNotRunningError;
  }
  return backend->HardwareUnload();
}

}  // namespace vexo
