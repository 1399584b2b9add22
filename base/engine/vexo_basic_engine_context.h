#ifndef BASE_ENGINE_VEXO_BASIC_ENGINE_CONTEXT_H_
#define BASE_ENGINE_VEXO_BASIC_ENGINE_CONTEXT_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/engine/reader_writer_gate.h"

namespace vexo {

class MessageBus;
class TaskQueue;

// Component slots of an engine context (0 to 41).
enum EngineComponentSlot : int32_t {
  kSlotEngine = 0,
  kSlotAppId = 1,
  kSlotEventHandlerHolder = 2,
  // Slot 3 holds the callback dispatcher that runs the callback messages on
  // "rtc_callback_queue"; the engine core's event handler manager plays that
  // part.
  kSlotEventHandlerManager = 3,
  kSlotWorkerQueue = 4,
  kSlotMessageBus = 7,
  kSlotLogReport = 8,
  kSlotEngineProperties = 9,
  kSlotEngineConfig = 10,
  kSlotMediaControlConfig = 11,
  kSlotPeerConnectionFactory = 12,
  kSlotAudioEngine = 13,
  kSlotRoomStatsLog = 14,
  kSlotFeedbackClient = 17,
  kSlotMediaManager = 19,
  // The component started and stopped by the component passes in slot 20 is
  // the engine core's stream info registry.
  kSlotStreamInfoRegistry = 20,
  kSlotServerConfigManager = 21,
  kSlotStatsReportController = 22,
  kSlotRoomManager = 23,
  kSlotRtcWorkerThread = 24,
  kSlotPcSignalThread = 25,
  kSlotNetworkThread = 26,
  kSlotMessagingManager = 27,
  kSlotEventBusObserver = 28,
  kSlotSignalingManager = 29,
  kSlotSessionMux = 30,
  kSlotLocalControlMessager = 31,
  kSlotStreamManager = 32,
  kSlotFileSystemUtility = 33,
  kSlotResourceManager = 34,
  kSlotVideoConfigDispatcher = 35,
  kSlotEngineConfigDispatcher = 36,
  kSlotPcWorkerThread = 38,
  kSlotTranscodingDataManager = 39,
  kSlotPostProcessManager = 40,
  kSlotWifiMonitor = 41,
  kLastComponentSlot = 41,
};

// The component registry of one engine: slot number -> shared component of
// any type (the reader casts it back to the type the slot is known to hold).
// Components that lose their last owner through Set/Remove are destroyed
// after the context's gate is released.
class EngineContext {
 public:
  explicit EngineContext(int64_t engine_id) : engine_id_(engine_id) {}
  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;

  std::shared_ptr<void> GetComponent(int32_t slot);
  template <typename T>
  std::shared_ptr<T> GetComponentAs(int32_t slot) {
    return std::static_pointer_cast<T>(GetComponent(slot));
  }
  // An empty pointer leaves the slot present (HasComponent() is true).
  void SetComponent(int32_t slot, std::shared_ptr<void> component);
  void RemoveComponent(int32_t slot);
  bool HasComponent(int32_t slot);
  int64_t engine_id() const { return engine_id_; }

 private:
  const int64_t engine_id_;
  ReaderWriterGate gate_;
  std::map<int32_t, std::shared_ptr<void>> components_;
};

// The process-wide map of engine ids (1, 2, 3 ... never reused) to contexts.
class EngineContextRegistry {
 public:
  static int64_t Create();
  static std::shared_ptr<EngineContext> Find(int64_t engine_id);
  // The context with the highest id, or empty.
  static std::shared_ptr<EngineContext> GetLatest();
  // First context, in ascending id order, whose `slot` holds `object`.
  static std::shared_ptr<EngineContext> FindByComponent(int32_t slot,
                                                        const void* object);
  static std::shared_ptr<void> GetComponentOfOwner(int32_t slot_a,
                                                   const void* object,
                                                   int32_t slot_b);
  // Calls `fn` for every context in ascending id order while holding the
  // registry's read side: `fn` must not create or destroy contexts.
  static void ForEach(
      const std::function<void(const std::shared_ptr<EngineContext>&)>& fn);
  static int64_t Count();
  // Unregisters the context, then empties its slots 0 to 41 in ascending
  // order on the calling thread.
  static void Destroy(int64_t engine_id);
};

// Per-engine reference: the engine id plus cached lookups. Every operation
// looks the context up again, so a reference that outlives its engine is
// harmless. Not synchronised: each copy belongs to one owner.
class EngineContextRef {
 public:
  // Registers a new engine context.
  EngineContextRef();
  // Refers to an existing context; caches its app id (slot 1).
  explicit EngineContextRef(int64_t engine_id);
  static EngineContextRef Attach(int64_t engine_id) {
    return EngineContextRef(engine_id);
  }

  std::shared_ptr<void> GetComponent(int32_t slot) const;
  template <typename T>
  std::shared_ptr<T> GetComponentAs(int32_t slot) const {
    return std::static_pointer_cast<T>(GetComponent(slot));
  }
  void SetComponent(int32_t slot, std::shared_ptr<void> component) const;
  void RemoveComponent(int32_t slot) const;
  bool HasComponent(int32_t slot) const;

  int64_t engine_id() const { return engine_id_; }
  std::string app_id() const { return app_id_; }
  void SetAppId(const std::string& app_id);

  // The worker queue (slot 4); the cached one while alive.
  std::weak_ptr<TaskQueue> GetWorkerQueue();
  // The bus (slot 7); the cached one while alive.
  std::weak_ptr<MessageBus> GetMessageBus();

  // Creates the worker queue "rtc_worker_queue" (slot 4, started) and the
  // MessageBus (slot 7) when absent.
  void InitRuntime();
  // Runs a last task on the worker queue that quits it, shuts the bus down
  // and removes slot 7, then stops the worker queue (its pending tasks run)
  // and removes slot 4.
  void ShutdownRuntime();

 private:
  int64_t engine_id_ = 0;
  std::string app_id_;
  std::weak_ptr<MessageBus> bus_;
  std::weak_ptr<TaskQueue> worker_queue_;
};

}  // namespace vexo

#endif  // BASE_ENGINE_VEXO_BASIC_ENGINE_CONTEXT_H_
