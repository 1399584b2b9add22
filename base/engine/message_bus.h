#ifndef BASE_ENGINE_MESSAGE_BUS_H_
#define BASE_ENGINE_MESSAGE_BUS_H_

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/source_location.h"

namespace vexo {

class EngineContextRef;

// A message of the engine-layer bus: type id, process-wide sequence number,
// the location of the publishing statement and ordered named parameters
// (names may repeat). Handlers receive it by constant reference; a copy
// shares the parameter values.
class BusMessage {
 public:
  using Param = std::pair<std::string, std::shared_ptr<BusParam>>;

  BusMessage(int32_t type_id, const SourceLocation& location);
  virtual ~BusMessage();
  BusMessage(const BusMessage&) = default;
  BusMessage& operator=(const BusMessage&) = default;

  // Appends (name, param), taking the value out of the caller's pointer,
  // which is left empty; returns the message for chaining.
  virtual BusMessage& AddParam(const std::string& name,
                               std::shared_ptr<BusParam>&& param);
  BusMessage& AddParam(const char* name, std::shared_ptr<BusParam>&& param);
  BusMessage& AddParam(const char* name, std::shared_ptr<BusParam>& param);
  // Delivers the message on the engine's bus; nothing when it has none.
  virtual void Post(const EngineContextRef& engine);
  // Delivers the message on the bus of the engine with the highest id.
  void PostToLatestEngine();

  // The value of the first parameter called `name`, or empty.
  static std::shared_ptr<void> GetParam(const BusMessage& message,
                                        const std::string& name);

  int32_t type_id() const { return type_id_; }
  int32_t sequence() const { return sequence_; }
  const SourceLocation& location() const { return location_; }
  const std::vector<Param>& params() const { return params_; }

 private:
  int32_t type_id_;
  int32_t sequence_;
  SourceLocation location_;
  std::vector<Param> params_;
};

using BusHandler = std::function<void(const BusMessage&)>;

// One subscription.
struct BusHandlerEntry {
  std::string subscriber_name;  // Empty for anonymous subscriptions.
  BusHandler handler;
  bool one_shot = false;
};

// Per-engine publish/subscribe by message type id (context slot 7). Dispatch
// copies the handlers of a type under the bus locks and calls them after
// releasing the locks, synchronously on the publisher's thread: a handler may
// subscribe, unsubscribe or publish; such changes apply from the next message.
class MessageBus {
 public:
  MessageBus();
  ~MessageBus();
  MessageBus(const MessageBus&) = delete;
  MessageBus& operator=(const MessageBus&) = delete;

  // Each operation names the engine; when it has no bus nothing happens.
  // `append` puts the handler at the back of the type's list, else in front.
  // Subscribing twice under one name keeps both entries.
  static void Subscribe(int32_t type_id,
                        BusHandler handler,
                        const std::string& subscriber_name,
                        const EngineContextRef& engine,
                        bool append = true);
  static void SubscribeAnonymous(int32_t type_id,
                                 BusHandler handler,
                                 const EngineContextRef& engine,
                                 bool append = true);
  static void SubscribeOnce(int32_t type_id,
                            BusHandler handler,
                            const std::string& subscriber_name,
                            const EngineContextRef& engine,
                            bool append = true);
  static void SubscribeOnceAnonymous(int32_t type_id,
                                     BusHandler handler,
                                     const EngineContextRef& engine,
                                     bool append = true);
  // Removes every entry of the type with that name.
  static void Unsubscribe(int32_t type_id,
                          const std::string& subscriber_name,
                          const EngineContextRef& engine);
  // Removes every subscription of the type, named or anonymous.
  static void UnsubscribeAnonymous(int32_t type_id,
                                   const EngineContextRef& engine);

  // An empty handler removes (see Unsubscribe/UnsubscribeAnonymous).
  void UpdateHandler(int32_t type_id,
                     BusHandler handler,
                     bool one_shot,
                     const std::string& subscriber_name,
                     bool append);
  void Dispatch(int32_t type_id, const BusMessage& message);

  void SetEnabled(bool enabled);
  bool enabled();
  // Disables the bus and frees the whole handler table.
  void Shutdown();

 private:
  std::mutex state_mutex_;
  std::mutex table_mutex_;
  bool enabled_ = false;
  std::unordered_map<int32_t, std::list<BusHandlerEntry>> table_;
};

// Disables the engine's bus, drops every subscription and removes slot 7.
void ShutdownMessageBus(const EngineContextRef& engine);
// The engine's bus (slot 7), empty when absent.
std::weak_ptr<MessageBus> GetMessageBus(const EngineContextRef& engine);
// The bus of the engine with the highest id.
std::weak_ptr<MessageBus> GetLatestEngineMessageBus();

}  // namespace vexo

#endif  // BASE_ENGINE_MESSAGE_BUS_H_
