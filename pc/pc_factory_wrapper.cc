#include "pc/pc_factory_wrapper.h"

#include "base/engine/engine_log.h"
#include "base/engine/task_thread.h"

namespace vexo {

bool PCFactoryWrapper::CreateFactory(const EngineContextRef& engine,
                                     bool option37) {
  (void)option37;  // Given to the factory once there is one.
  auto signal_thread = engine.GetComponentAs<TaskThread>(kSlotPcSignalThread);
  if (signal_thread && !signal_thread->IsRunning())
    signal_thread->rtc::Thread::Start();
  // No peer connection layer is built into this framework yet.
  VEXO_ENGINE_LOG(kEngineLogWarning, "PCFactory")
      << "CreateFactory: peer connection factory not available";
  return false;
}

void PCFactoryWrapper::SetTrackObserver(std::weak_ptr<PCSessionMux> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  track_observer_ = std::move(observer);
}

std::shared_ptr<PCSessionMux> PCFactoryWrapper::track_observer() {
  std::lock_guard<std::mutex> lock(mutex_);
  return track_observer_.lock();
}

int PCFactoryWrapper::SetEncryptInfo(const EncryptionSettings& settings) {
  std::lock_guard<std::recursive_mutex> lock(encrypt_mutex_);
  encrypt_info_ = settings;
  // No peer connection factory exists on this platform yet to apply them.
  return -1;
}

EncryptionSettings PCFactoryWrapper::encrypt_info() {
  std::lock_guard<std::recursive_mutex> lock(encrypt_mutex_);
  return encrypt_info_;
}

std::weak_ptr<PCFactoryWrapper> GetPCFactoryWrapper(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<PCFactoryWrapper>(kSlotPeerConnectionFactory);
}

void CreatePCFactoryWrapperComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotPeerConnectionFactory))
    return;
  engine.SetComponent(kSlotPeerConnectionFactory,
                      std::make_shared<PCFactoryWrapper>());
  auto worker = std::make_shared<TaskThread>();
  worker->Start("pc_worker_thread");
  engine.SetComponent(kSlotPcWorkerThread, worker);
}

void StartPCFactoryWrapperComponent(const EngineContextRef& engine,
                                    bool option37) {
  auto wrapper =
      engine.GetComponentAs<PCFactoryWrapper>(kSlotPeerConnectionFactory);
  if (!wrapper || !engine.GetComponent(kSlotNetworkThread) ||
      !engine.GetComponent(kSlotPcSignalThread) ||
      !engine.GetComponent(kSlotMediaManager))
    return;
  wrapper->CreateFactory(engine, option37);
}

void StopPCFactoryWrapperComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotPeerConnectionFactory))
    return;
  engine.RemoveComponent(kSlotPeerConnectionFactory);
  if (auto worker = engine.GetComponentAs<TaskThread>(kSlotPcWorkerThread))
    worker->Stop();
  if (engine.HasComponent(kSlotPcWorkerThread))
    engine.RemoveComponent(kSlotPcWorkerThread);
}

}  // namespace vexo
