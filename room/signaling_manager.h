// The signaling manager of an engine (context slot 29), in its least form:
// it takes the room's request objects (bus type 0x1000c, "request_obj") and
// connect requests (0x1002a) and keeps them, without any connection behind
// it. Acknowledgements and pushed events reach the rooms as bus messages of
// type 0x1000d ("ack_name", "request_obj") and 0x1000f ("push_name"); the
// two Publish functions below post them the way the manager will.
//
// Thread-safe: the bus delivers on the posting thread (the worker queue for
// the rooms), tests read from theirs.
#ifndef ROOM_SIGNALING_MANAGER_H_
#define ROOM_SIGNALING_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class BusMessage;
class SignalingRequest;
class SignalingAck;
class SignalingEvent;

class SignalingManager {
 public:
  explicit SignalingManager(const EngineContextRef& engine);
  ~SignalingManager();
  SignalingManager(const SignalingManager&) = delete;
  SignalingManager& operator=(const SignalingManager&) = delete;

  // The initialisation step of the create hook; nothing to prepare while
  // no channel stands behind the manager.
  void InitSignalingManager() {}
  // Subscribes to the request and connect types; Shutdown unsubscribes.
  void Startup();
  void Stop();
  void Shutdown();
  bool started() const { return started_.load(); }

  // The connection state the rooms start from: 0 disconnected, 1 connecting,
  // 2 reconnecting, 3 connected, 5 failed. Nothing connects yet, so it stays
  // what it was set to (0 by default).
  int32_t connection_state() const { return connection_state_.load(); }
  void set_connection_state(int32_t state) { connection_state_.store(state); }

  // The requests taken so far, oldest first, and the connect requests.
  std::vector<std::shared_ptr<SignalingRequest>> requests();
  void ClearRequests();
  int32_t connect_requests() const { return connect_requests_.load(); }

 private:
  void OnRequest(const BusMessage& message);

  EngineContextRef engine_;
  std::atomic<bool> started_{false};
  std::atomic<int32_t> connection_state_{0};
  std::atomic<int32_t> connect_requests_{0};
  std::mutex mutex_;
  std::vector<std::shared_ptr<SignalingRequest>> requests_;
};

// The component hooks of slot 29. Create does nothing when the slot is
// taken or when there is no network thread (slot 26); the others do nothing
// when the slot is empty. Destroy shuts the manager down and empties the
// slot; pointers obtained earlier keep the object alive.
void CreateSignalingManager(const EngineContextRef& engine);
void StartSignalingManager(const EngineContextRef& engine);
void StopSignalingManager(const EngineContextRef& engine);
void DestroySignalingManager(const EngineContextRef& engine);
// The manager of slot 29; empty when there is none or the engine is gone.
std::shared_ptr<SignalingManager> GetSignalingManager(
    const EngineContextRef& engine);

// Posts an acknowledgement of `request` (type 0x1000d) on the engine's bus.
void PublishSignalingAck(const EngineContextRef& engine,
                         const std::shared_ptr<SignalingAck>& ack,
                         const std::shared_ptr<SignalingRequest>& request);
// Posts a pushed event (type 0x1000f) on the engine's bus.
void PublishSignalingEvent(const EngineContextRef& engine,
                           const std::shared_ptr<SignalingEvent>& event);

}  // namespace vexo

#endif  // ROOM_SIGNALING_MANAGER_H_
