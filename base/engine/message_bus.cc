#include "base/engine/message_bus.h"

#include <atomic>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace {

std::atomic<int32_t> g_next_sequence{0};

}  // namespace

BusMessage::BusMessage(int32_t type_id, const SourceLocation& location)
    : type_id_(type_id),
      sequence_(g_next_sequence.fetch_add(1)),
      location_(location) {}

BusMessage::~BusMessage() = default;

BusMessage& BusMessage::AddParam(const std::string& name,
                                 std::shared_ptr<BusParam>&& param) {
  params_.emplace_back(name, std::move(param));
  param.reset();
  return *this;
}

BusMessage& BusMessage::AddParam(const char* name,
                                 std::shared_ptr<BusParam>&& param) {
  return AddParam(std::string(name ? name : ""), std::move(param));
}

BusMessage& BusMessage::AddParam(const char* name,
                                 std::shared_ptr<BusParam>& param) {
  return AddParam(std::string(name ? name : ""), std::move(param));
}

void BusMessage::Post(const EngineContextRef& engine) {
  if (std::shared_ptr<MessageBus> bus = GetMessageBus(engine).lock())
    bus->Dispatch(type_id_, *this);
}

void BusMessage::PostToLatestEngine() {
  if (std::shared_ptr<MessageBus> bus = GetLatestEngineMessageBus().lock())
    bus->Dispatch(type_id_, *this);
}

std::shared_ptr<void> BusMessage::GetParam(const BusMessage& message,
                                           const std::string& name) {
  for (const Param& param : message.params_) {
    if (param.first == name)
      return param.second ? param.second->value : nullptr;
  }
  return nullptr;
}

MessageBus::MessageBus() {
  table_.max_load_factor(1.0f);
}

MessageBus::~MessageBus() = default;

namespace {

void UpdateOnEngine(const EngineContextRef& engine,
                    int32_t type_id,
                    BusHandler handler,
                    bool one_shot,
                    const std::string& name,
                    bool append) {
  if (std::shared_ptr<MessageBus> bus = GetMessageBus(engine).lock())
    bus->UpdateHandler(type_id, std::move(handler), one_shot, name, append);
}

void SubscribeOnEngine(const EngineContextRef& engine,
                       int32_t type_id,
                       BusHandler handler,
                       bool one_shot,
                       const std::string& name,
                       bool append) {
  if (!handler)
    return;  // An empty handler would mean removal.
  UpdateOnEngine(engine, type_id, std::move(handler), one_shot, name, append);
}

}  // namespace

void MessageBus::Subscribe(int32_t type_id,
                           BusHandler handler,
                           const std::string& subscriber_name,
                           const EngineContextRef& engine,
                           bool append) {
  SubscribeOnEngine(engine, type_id, std::move(handler), false, subscriber_name,
                    append);
}

void MessageBus::SubscribeAnonymous(int32_t type_id,
                                    BusHandler handler,
                                    const EngineContextRef& engine,
                                    bool append) {
  SubscribeOnEngine(engine, type_id, std::move(handler), false, std::string(),
                    append);
}

void MessageBus::SubscribeOnce(int32_t type_id,
                               BusHandler handler,
                               const std::string& subscriber_name,
                               const EngineContextRef& engine,
                               bool append) {
  SubscribeOnEngine(engine, type_id, std::move(handler), true, subscriber_name,
                    append);
}

void MessageBus::SubscribeOnceAnonymous(int32_t type_id,
                                        BusHandler handler,
                                        const EngineContextRef& engine,
                                        bool append) {
  SubscribeOnEngine(engine, type_id, std::move(handler), true, std::string(),
                    append);
}

void MessageBus::Unsubscribe(int32_t type_id,
                             const std::string& subscriber_name,
                             const EngineContextRef& engine) {
  UpdateOnEngine(engine, type_id, nullptr, false, subscriber_name, true);
}

void MessageBus::UnsubscribeAnonymous(int32_t type_id,
                                      const EngineContextRef& engine) {
  UpdateOnEngine(engine, type_id, nullptr, false, std::string(), true);
}

void MessageBus::UpdateHandler(int32_t type_id,
                               BusHandler handler,
                               bool one_shot,
                               const std::string& subscriber_name,
                               bool append) {
  std::list<BusHandlerEntry> removed;  // Destroyed after the lock.
  std::lock_guard<std::mutex> lock(table_mutex_);
  if (!handler) {
    auto it = table_.find(type_id);
    if (it == table_.end())
      return;
    if (subscriber_name.empty()) {
      removed.swap(it->second);
      table_.erase(it);
      return;
    }
    std::list<BusHandlerEntry>& entries = it->second;
    for (auto entry = entries.begin(); entry != entries.end();) {
      auto next = std::next(entry);
      if (entry->subscriber_name == subscriber_name)
        removed.splice(removed.end(), entries, entry);
      entry = next;
    }
    return;
  }
  std::list<BusHandlerEntry>& entries = table_[type_id];
  BusHandlerEntry entry{subscriber_name, std::move(handler), one_shot};
  if (append)
    entries.push_back(std::move(entry));
  else
    entries.push_front(std::move(entry));
}

void MessageBus::Dispatch(int32_t type_id, const BusMessage& message) {
  std::vector<BusHandler> handlers;
  std::list<BusHandlerEntry> removed;
  {
    std::unique_lock<std::mutex> state_lock(state_mutex_, std::defer_lock);
    std::unique_lock<std::mutex> table_lock(table_mutex_, std::defer_lock);
    std::lock(state_lock, table_lock);
    if (enabled_) {
      auto it = table_.find(type_id);
      if (it != table_.end()) {
        std::list<BusHandlerEntry>& entries = it->second;
        for (auto entry = entries.begin(); entry != entries.end();) {
          auto next = std::next(entry);
          handlers.push_back(entry->handler);
          if (entry->one_shot || !entry->handler)
            removed.splice(removed.end(), entries, entry);
          entry = next;
        }
      }
    }
  }
  // Handlers run without any bus lock held.
  for (const BusHandler& handler : handlers) {
    if (handler)
      handler(message);
  }
}

void MessageBus::SetEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(state_mutex_);
  enabled_ = enabled;
}

bool MessageBus::enabled() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return enabled_;
}

void MessageBus::Shutdown() {
  SetEnabled(false);
  std::unordered_map<int32_t, std::list<BusHandlerEntry>> freed;
  {
    std::lock_guard<std::mutex> lock(table_mutex_);
    freed.swap(table_);
  }
}

void ShutdownMessageBus(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotMessageBus))
    return;
  if (auto bus = engine.GetComponentAs<MessageBus>(kSlotMessageBus))
    bus->Shutdown();
  engine.RemoveComponent(kSlotMessageBus);
}

std::weak_ptr<MessageBus> GetMessageBus(const EngineContextRef& engine) {
  return engine.GetComponentAs<MessageBus>(kSlotMessageBus);
}

std::weak_ptr<MessageBus> GetLatestEngineMessageBus() {
  std::shared_ptr<EngineContext> context = EngineContextRegistry::GetLatest();
  if (!context)
    return std::weak_ptr<MessageBus>();
  return context->GetComponentAs<MessageBus>(kSlotMessageBus);
}

}  // namespace vexo
