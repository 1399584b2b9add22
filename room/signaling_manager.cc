#include "room/signaling_manager.h"

#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "room/room_bus_params.h"
#include "room/signaling_ack.h"
#include "room/signaling_event.h"
#include "room/signaling_request.h"

namespace vexo {
namespace signaling_manager {

constexpr char kSubscriberName[] = "SignalingManager";

}  // namespace signaling_manager

SignalingManager::SignalingManager(const EngineContextRef& engine)
    : engine_(engine) {}

SignalingManager::~SignalingManager() {
  Shutdown();
}

void SignalingManager::Startup() {
  if (started_.exchange(true))
    return;
  MessageBus::Subscribe(
      roomparam::kRequestObjectType,
      [this](const BusMessage& message) { OnRequest(message); },
      signaling_manager::kSubscriberName, engine_);
  MessageBus::Subscribe(
      roomparam::kConnectRequestType,
      [this](const BusMessage&) {
        connect_requests_.fetch_add(1);
        // No signaling channel stands behind this manager yet: the request
        // is kept, never answered, and the log says so.
        ReportNotAvailable("SignalingManager", "connect");
      },
      signaling_manager::kSubscriberName, engine_);
}

void SignalingManager::Stop() {}

void SignalingManager::Shutdown() {
  if (!started_.exchange(false))
    return;
  MessageBus::Unsubscribe(roomparam::kRequestObjectType,
                          signaling_manager::kSubscriberName, engine_);
  MessageBus::Unsubscribe(roomparam::kConnectRequestType,
                          signaling_manager::kSubscriberName, engine_);
}

void SignalingManager::OnRequest(const BusMessage& message) {
  std::shared_ptr<SignalingRequest> request =
      std::static_pointer_cast<SignalingRequest>(
          BusMessage::GetParam(message, "request_obj"));
  if (!request)
    return;
  ReportNotAvailable("SignalingManager", "send request");
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(std::move(request));
}

std::vector<std::shared_ptr<SignalingRequest>> SignalingManager::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void SignalingManager::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

void CreateSignalingManager(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotSignalingManager) ||
      !engine.GetComponent(kSlotNetworkThread))
    return;
  auto manager = std::make_shared<SignalingManager>(engine);
  manager->InitSignalingManager();
  engine.SetComponent(kSlotSignalingManager, manager);
}

void StartSignalingManager(const EngineContextRef& engine) {
  if (std::shared_ptr<SignalingManager> manager = GetSignalingManager(engine))
    manager->Startup();
}

void StopSignalingManager(const EngineContextRef& engine) {
  if (std::shared_ptr<SignalingManager> manager = GetSignalingManager(engine))
    manager->Stop();
}

void DestroySignalingManager(const EngineContextRef& engine) {
  std::shared_ptr<SignalingManager> manager = GetSignalingManager(engine);
  if (!manager)
    return;
  manager->Shutdown();
  engine.RemoveComponent(kSlotSignalingManager);
}

std::shared_ptr<SignalingManager> GetSignalingManager(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<SignalingManager>(kSlotSignalingManager);
}

void PublishSignalingAck(const EngineContextRef& engine,
                         const std::shared_ptr<SignalingAck>& ack,
                         const std::shared_ptr<SignalingRequest>& request) {
  BusMessage message(roomparam::kAckMessageType, VEXO_FROM_HERE);
  message.AddParam("ack_name", std::make_shared<BusParam>(
                                   ack, std::make_shared<std::string>("Obj")));
  message.AddParam("request_obj",
                   std::make_shared<BusParam>(
                       request, std::make_shared<std::string>("Obj")));
  message.Post(engine);
}

void PublishSignalingEvent(const EngineContextRef& engine,
                           const std::shared_ptr<SignalingEvent>& event) {
  BusMessage message(roomparam::kPushMessageType, VEXO_FROM_HERE);
  message.AddParam(
      "push_name",
      std::make_shared<BusParam>(event, std::make_shared<std::string>("Obj")));
  message.Post(engine);
}

}  // namespace vexo
