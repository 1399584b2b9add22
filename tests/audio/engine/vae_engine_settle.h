// Waiting for the work an audio engine queued for itself. The engine's
// worker runs tasks in posting order, so a synchronous worker call is a
// barrier there; the device manager's device thread is a plain rtc::Thread,
// whose synchronous calls (run_on_device_thread and every getter) overtake
// the tasks posted to it, so they are none. The device thread's barrier is a
// task posted from the device thread itself.
#ifndef TESTS_AUDIO_ENGINE_VAE_ENGINE_SETTLE_H_
#define TESTS_AUDIO_ENGINE_VAE_ENGINE_SETTLE_H_

#include <memory>

#include "audio/device/vae_device_manager.h"
#include "audio/engine/vae_engine_device_manager.h"
#include "audio/engine/vae_engine_impl.h"
#include "base/rtc/event.h"
#include "base/rtc/location.h"
#include "base/rtc/thread.h"

namespace vexo {
namespace vae_engine_settle {

// Returns once the device thread has run every task posted to it before the
// call (false when it does not run or takes longer than 60 s).
inline bool DrainDeviceThread(VexoAudioDeviceManager* devices) {
  if (!devices)
    return false;
  auto drained = std::make_shared<rtc::Event>();
  const bool posted = devices->run_on_device_thread([drained] {
    rtc::Thread::Current()->PostTask(RTC_FROM_HERE,
                                     [drained] { drained->Set(); });
  });
  return posted && drained->Wait(60000);
}

// Lets the engine's start-up chains finish: a device-thread task (turning an
// external device on) posts a notice as a new device-thread task, which
// posts the strategy run to the worker. Each round moves every chain one
// step on both threads.
inline bool SettleEngine(VexoAudioEngineImp* engine) {
  auto* manager =
      dynamic_cast<VaeEngineDeviceManagerImpl*>(engine->device_manager());
  if (!manager)
    return engine->sync_worker();
  for (int round = 0; round < 3; ++round) {
    if (!engine->sync_worker() || !DrainDeviceThread(manager->manager()))
      return false;
  }
  return engine->sync_worker();
}

}  // namespace vae_engine_settle
}  // namespace vexo

#endif  // TESTS_AUDIO_ENGINE_VAE_ENGINE_SETTLE_H_
