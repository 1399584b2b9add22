#include "base/engine/vexo_basic_engine_context.h"

#include <utility>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/weak_queue_ref.h"

namespace vexo {
namespace {

struct Registry {
  ReaderWriterGate gate;
  int64_t last_id = 0;
  std::map<int64_t, std::shared_ptr<EngineContext>> contexts;
};

Registry& GetRegistry() {
  // Created on first use and never destroyed.
  static Registry* registry = new Registry();
  return *registry;
}

}  // namespace

// EngineContext ------------------------------------------------------------

std::shared_ptr<void> EngineContext::GetComponent(int32_t slot) {
  GateReadScope scope(gate_);
  auto it = components_.find(slot);
  return it == components_.end() ? nullptr : it->second;
}

void EngineContext::SetComponent(int32_t slot,
                                 std::shared_ptr<void> component) {
  // The previous value is released after the gate, never inside it.
  std::shared_ptr<void> previous = GetComponent(slot);
  {
    GateWriteScope scope(gate_);
    std::shared_ptr<void>& entry = components_[slot];
    if (entry != component)
      entry = std::move(component);
  }
  previous.reset();
}

void EngineContext::RemoveComponent(int32_t slot) {
  std::shared_ptr<void> previous = GetComponent(slot);
  {
    GateWriteScope scope(gate_);
    components_.erase(slot);
  }
  previous.reset();
}

bool EngineContext::HasComponent(int32_t slot) {
  GateReadScope scope(gate_);
  return components_.count(slot) != 0;
}

// EngineContextRegistry ----------------------------------------------------

int64_t EngineContextRegistry::Create() {
  Registry& registry = GetRegistry();
  GateWriteScope scope(registry.gate);
  const int64_t id = ++registry.last_id;
  registry.contexts[id] = std::make_shared<EngineContext>(id);
  return id;
}

std::shared_ptr<EngineContext> EngineContextRegistry::Find(int64_t engine_id) {
  Registry& registry = GetRegistry();
  GateReadScope scope(registry.gate);
  auto it = registry.contexts.find(engine_id);
  return it == registry.contexts.end() ? nullptr : it->second;
}

std::shared_ptr<EngineContext> EngineContextRegistry::GetLatest() {
  Registry& registry = GetRegistry();
  GateReadScope scope(registry.gate);
  if (registry.contexts.empty())
    return nullptr;
  return registry.contexts.rbegin()->second;
}

std::shared_ptr<EngineContext> EngineContextRegistry::FindByComponent(
    int32_t slot,
    const void* object) {
  Registry& registry = GetRegistry();
  GateReadScope scope(registry.gate);
  for (const auto& entry : registry.contexts) {
    std::shared_ptr<void> component = entry.second->GetComponent(slot);
    if (component && component.get() == object)
      return entry.second;
  }
  return nullptr;
}

std::shared_ptr<void> EngineContextRegistry::GetComponentOfOwner(
    int32_t slot_a,
    const void* object,
    int32_t slot_b) {
  std::shared_ptr<EngineContext> context = FindByComponent(slot_a, object);
  return context ? context->GetComponent(slot_b) : nullptr;
}

void EngineContextRegistry::ForEach(
    const std::function<void(const std::shared_ptr<EngineContext>&)>& fn) {
  if (!fn)
    return;
  Registry& registry = GetRegistry();
  GateReadScope scope(registry.gate);
  for (const auto& entry : registry.contexts)
    fn(entry.second);
}

int64_t EngineContextRegistry::Count() {
  Registry& registry = GetRegistry();
  GateReadScope scope(registry.gate);
  return static_cast<int64_t>(registry.contexts.size());
}

void EngineContextRegistry::Destroy(int64_t engine_id) {
  std::shared_ptr<EngineContext> context = Find(engine_id);
  if (!context)
    return;
  {
    Registry& registry = GetRegistry();
    GateWriteScope scope(registry.gate);
    registry.contexts.erase(engine_id);
  }
  for (int32_t slot = 0; slot <= kLastComponentSlot; ++slot)
    context->RemoveComponent(slot);
}

// EngineContextRef ---------------------------------------------------------

EngineContextRef::EngineContextRef()
    : engine_id_(EngineContextRegistry::Create()) {}

EngineContextRef::EngineContextRef(int64_t engine_id) : engine_id_(engine_id) {
  if (std::shared_ptr<EngineContext> context =
          EngineContextRegistry::Find(engine_id)) {
    if (auto app_id = context->GetComponentAs<std::string>(kSlotAppId))
      app_id_ = *app_id;
  }
}

std::shared_ptr<void> EngineContextRef::GetComponent(int32_t slot) const {
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::Find(engine_id_);
  return context ? context->GetComponent(slot) : nullptr;
}

void EngineContextRef::SetComponent(int32_t slot,
                                    std::shared_ptr<void> component) const {
  if (std::shared_ptr<EngineContext> context =
          EngineContextRegistry::Find(engine_id_))
    context->SetComponent(slot, std::move(component));
}

void EngineContextRef::RemoveComponent(int32_t slot) const {
  if (std::shared_ptr<EngineContext> context =
          EngineContextRegistry::Find(engine_id_))
    context->RemoveComponent(slot);
}

bool EngineContextRef::HasComponent(int32_t slot) const {
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::Find(engine_id_);
  return context && context->HasComponent(slot);
}

void EngineContextRef::SetAppId(const std::string& app_id) {
  app_id_ = app_id;
  if (std::shared_ptr<EngineContext> context =
          EngineContextRegistry::Find(engine_id_))
    context->SetComponent(kSlotAppId, std::make_shared<std::string>(app_id));
}

std::weak_ptr<TaskQueue> EngineContextRef::GetWorkerQueue() {
  if (!worker_queue_.expired())
    return worker_queue_;
  worker_queue_ = GetComponentAs<TaskQueue>(kSlotWorkerQueue);
  return worker_queue_;
}

std::weak_ptr<MessageBus> EngineContextRef::GetMessageBus() {
  if (!bus_.expired())
    return bus_;
  bus_ = GetComponentAs<MessageBus>(kSlotMessageBus);
  return bus_;
}

void EngineContextRef::InitRuntime() {
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::Find(engine_id_);
  if (!context)
    return;
  if (!context->HasComponent(kSlotWorkerQueue)) {
    auto queue = std::make_shared<TaskQueue>(-1, "rtc_worker_queue");
    queue->SetEngineId(engine_id_);
    context->SetComponent(kSlotWorkerQueue, queue);
    queue->Start();
    worker_queue_ = queue;
  }
  if (!context->HasComponent(kSlotMessageBus)) {
    auto bus = std::make_shared<MessageBus>();
    context->SetComponent(kSlotMessageBus, bus);
    bus->SetEnabled(true);
    bus_ = bus;
  }
}

void EngineContextRef::ShutdownRuntime() {
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::Find(engine_id_);
  if (!context || !context->HasComponent(kSlotWorkerQueue))
    return;
  std::weak_ptr<TaskQueue> weak_queue =
      context->GetComponentAs<TaskQueue>(kSlotWorkerQueue);
  // Runs after every task posted earlier; from then on the queue accepts
  // nothing and its delayed tasks are gone.
  WeakQueueRef(weak_queue,
               SourceLocation("vexo_basic_engine_context", __LINE__))
      .InvokeSync([weak_queue] {
        if (std::shared_ptr<TaskQueue> queue = weak_queue.lock())
          queue->Quit();
      });
  if (context->HasComponent(kSlotMessageBus)) {
    if (auto bus = context->GetComponentAs<MessageBus>(kSlotMessageBus))
      bus->Shutdown();
    context->RemoveComponent(kSlotMessageBus);
  }
  if (std::shared_ptr<TaskQueue> queue = weak_queue.lock()) {
    queue->Stop(false);
    queue.reset();
    context->RemoveComponent(kSlotWorkerQueue);
  }
}

}  // namespace vexo
