// The configuration dispatchers of the server-pushed configuration: the
// video dispatcher (engine-context component 35, video key table, observer
// id 0) and the engine dispatcher (component 36, engine key table, observer
// id 1), with the steps the component manager runs for them.
//
// Each dispatcher registers its key observer and itself (as listener of its
// observer id) with the configuration store in slot 10 when it is created,
// and withdraws both when it is destroyed. The store calls it inside every
// apply; it copies the map and posts the delivery to the engine's worker
// queue ("rtc_worker_queue") through its lifetime guard, so deliveries
// reach the observers on the worker queue, in the order the texts were
// applied, and a delivery still queued when the dispatcher is destroyed
// calls nobody.
//
// Threads: AddObserver and RemoveObserver may come from any thread and take
// the writer side of the observer gate; deliveries run under its reader
// side, so once RemoveObserver returns the observer is not called again. An
// observer must not add or remove observers of the same dispatcher from
// inside OnConfigUpdated (the writer side would wait for the running
// reader). The dispatcher never owns its observers; they remove themselves
// before they go. The destructor waits for a delivery of this dispatcher
// that is running on the worker queue.
#ifndef RTC_UTIL_LOGSDK_VPAAS_CONFIG_DISPATCHER_H_
#define RTC_UTIL_LOGSDK_VPAAS_CONFIG_DISPATCHER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/reader_writer_gate.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "media_engine/config/nbr_config_dispatcher_impl.h"
#include "rtc/util/logsdk/nbr_vpaas_config.h"

namespace vexo {

class VpaasConfigDispatcher : public VpaasConfigObserver,
                              public LifetimeGuard,
                              public nbr::NBRConfigListener {
 public:
  // Invalidates the guard first (queued deliveries then do nothing), then
  // withdraws the key observer and the listener from the store and empties
  // the list.
  ~VpaasConfigDispatcher() override;

  // Appends `observer` unless it is listed already; null is ignored.
  void AddObserver(VpaasConfigObserver* observer);
  // Removes every entry equal to `observer`; an unknown one changes nothing.
  void RemoveObserver(VpaasConfigObserver* observer);
  // Called by the store inside its apply: posts the delivery of a copy of
  // `config` to the worker queue; dropped when the queue is gone.
  void OnConfigUpdated(const nbr::NBRMessageFieldMap& config) override;
  // The store's last map of this dispatcher's observer id; empty when the
  // engine has no store or no text parsed yet.
  nbr::NBRMessageFieldMap CurrentConfig();

  // 0 for the video dispatcher, 1 for the engine dispatcher.
  int32_t observer_id() const { return observer_id_; }
  // The number of observers listed now.
  size_t observer_count();

 protected:
  VpaasConfigDispatcher(const EngineContextRef& engine,
                        int32_t observer_id,
                        const char* source_file,
                        std::shared_ptr<nbr::NBRConfigObserver> key_observer);

 private:
  // NBRConfigListener: the store's dispatcher calls it inside Dispatch.
  void OnConfig(const nbr::NBRMessageFieldMap& config) override {
    OnConfigUpdated(config);
  }
  void Deliver(const nbr::NBRMessageFieldMap& config);

  ReaderWriterGate gate_;
  EngineContextRef engine_;
  const int32_t observer_id_;
  const char* const source_file_;
  std::vector<VpaasConfigObserver*> observers_;
  std::shared_ptr<nbr::NBRConfigObserver> key_observer_;
};

// Slot 35: the video key table's values.
class VideoVpaasDispatcher : public VpaasConfigDispatcher {
 public:
  explicit VideoVpaasDispatcher(const EngineContextRef& engine);
};

// Slot 36: the engine key table's values.
class EngineVpaasDispatcher : public VpaasConfigDispatcher {
 public:
  explicit EngineVpaasDispatcher(const EngineContextRef& engine);
};

// Component steps, run by the component manager on the worker queue after
// the store was made.
// Makes the video dispatcher in slot 35 unless the slot is set and, when
// the engine has a store, registers it as listener of observer id 0.
void CreateVideoVpaasDispatcher(const EngineContextRef& engine);
// Makes the engine dispatcher in slot 36 unless the slot is set and, when
// the engine has a store, registers it as listener of observer id 1.
void CreateEngineVpaasDispatcher(const EngineContextRef& engine);
// Empties slot 35 when set; the dispatcher goes with its last owner.
void DestroyVideoVpaasDispatcher(const EngineContextRef& engine);
// Empties slot 36 when set; the dispatcher goes with its last owner.
void DestroyEngineVpaasDispatcher(const EngineContextRef& engine);
// The engine dispatcher of slot 36; empty when the slot is empty.
std::weak_ptr<EngineVpaasDispatcher> GetEngineVpaasDispatcher(
    const EngineContextRef& engine);
// The video dispatcher of slot 35; empty when the slot is empty.
std::weak_ptr<VideoVpaasDispatcher> GetVideoVpaasDispatcher(
    const EngineContextRef& engine);

// Earlier names of the steps, kept for their callers.
inline void CreateVideoVpaasDispatcherComponent(
    const EngineContextRef& engine) {
  CreateVideoVpaasDispatcher(engine);
}
inline void DestroyVideoVpaasDispatcherComponent(
    const EngineContextRef& engine) {
  DestroyVideoVpaasDispatcher(engine);
}
inline void CreateEngineVpaasDispatcherComponent(
    const EngineContextRef& engine) {
  CreateEngineVpaasDispatcher(engine);
}
inline void DestroyEngineVpaasDispatcherComponent(
    const EngineContextRef& engine) {
  DestroyEngineVpaasDispatcher(engine);
}

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_VPAAS_CONFIG_DISPATCHER_H_
