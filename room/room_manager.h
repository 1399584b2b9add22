// The room layer's engine components: the room manager (slot 23), the stream
// manager (32), the signaling manager (29), the messaging manager (27) and
// the post-process manager (40), with the steps the component manager runs.
#ifndef ROOM_ROOM_MANAGER_H_
#define ROOM_ROOM_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class FailReportManager;
class VexoRtcRoom;

class RoomManager {
 public:
  explicit RoomManager(const EngineContextRef& engine);

  // A new room facade for `room_id`; null when a room with that id exists
  // (reported to the application with "OnCreateRoomStateChanged", -1013).
  VexoRtcRoom* CreateRoom(const EngineContextRef& engine,
                          const std::string& room_id,
                          int kind,
                          bool register_room);
  // Called by a room facade that is being destroyed.
  void RemoveRoom(const std::string& room_id, const VexoRtcRoom* room);
  size_t room_count();
  std::weak_ptr<FailReportManager> GetFailReportManager() const {
    return fail_report_manager_;
  }

 private:
  EngineContextRef engine_;
  std::mutex mutex_;
  std::map<std::string, VexoRtcRoom*> rooms_;
  std::shared_ptr<FailReportManager> fail_report_manager_;
};

// One stream's statistics entry, keyed by stream id in the collections of
// the stream information registry.
struct StreamStatsEntry {
  std::string room_id;
  std::string user_id;
  int64_t bytes = 0;
};

class StreamManager {
 public:
  // Adds the entries of every publisher and then of every subscriber; this
  // manager holds none yet, so nothing is added.
  void CollectStreamStats(std::map<std::string, StreamStatsEntry>* stats) {
    (void)stats;
  }
  void Start() { running_ = true; }
  void Stop() { running_ = false; }
  bool running() const { return running_.load(); }
  void SetEventSink(void* sink) { event_sink_.store(sink); }
  void* event_sink() const { return event_sink_.load(); }

 private:
  std::atomic<bool> running_{false};
  std::atomic<void*> event_sink_{nullptr};
};

class SignalingManager {
 public:
  void Startup() { started_ = true; }
  void Stop() { started_ = false; }
  void Shutdown() { started_ = false; }
  bool started() const { return started_.load(); }

 private:
  std::atomic<bool> started_{false};
};

class PostProcessManager {};

void CreateRoomManagerComponent(const EngineContextRef& engine);
void StartRoomManagerComponent(const EngineContextRef& engine);
void StopRoomManagerComponent(const EngineContextRef& engine);
void DestroyRoomManagerComponent(const EngineContextRef& engine);
std::weak_ptr<RoomManager> GetRoomManager(const EngineContextRef& engine);

void CreateStreamManagerComponent(const EngineContextRef& engine);
void StartStreamManagerComponent(const EngineContextRef& engine);
void StopStreamManagerComponent(const EngineContextRef& engine);
void DestroyStreamManagerComponent(const EngineContextRef& engine);
std::shared_ptr<StreamManager> GetStreamManager(const EngineContextRef& engine);

// Made only when slot 26 holds the network thread.
void CreateSignalingManagerComponent(const EngineContextRef& engine);
void StartSignalingManagerComponent(const EngineContextRef& engine);
void StopSignalingManagerComponent(const EngineContextRef& engine);
void DestroySignalingManagerComponent(const EngineContextRef& engine);

// Slot 27 holds the RtmManager (room/rtm_manager.h).
void CreateMessagingManagerComponent(const EngineContextRef& engine);
void DestroyMessagingManagerComponent(const EngineContextRef& engine);
void CreatePostProcessManagerComponent(const EngineContextRef& engine);
void DestroyPostProcessManagerComponent(const EngineContextRef& engine);

}  // namespace vexo

#endif  // ROOM_ROOM_MANAGER_H_
