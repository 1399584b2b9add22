// The server configuration manager (context slot 21): carries the
// configuration that the service sends with signaling answers into the
// engine. Once per signaling connection the first successful join applies
// module 1 of the configuration (worker priority, engine log settings) and
// keeps its values in the persistent cache for the next start; room
// settings go to the room observer (the media bridge); pushed scene
// configurations are stored and announced.
//
// Bus handlers run on the publishing thread and only post; all work runs on
// the worker queue while the manager lives.
#ifndef ENGINE_COMPONENTS_VEXO_RTC_VPAAS_MANAGER_H_
#define ENGINE_COMPONENTS_VEXO_RTC_VPAAS_MANAGER_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "room/manager/rtc_media_bridge.h"
#include "room/signaling/signaling_message_records.h"
#include "room/vexo_rtc_room_event_sender.h"

namespace vexo {

class BusMessage;

// RoomJoinConfig and RoomObserver (the media bridge's face) are the room
// layer's, and so is RoomLifecycleObserver, what the room manager's event
// sender calls: the manager registers with that sender while it runs and
// relays the three notices to its room observer.

class StatsCache;

class VpaasManager : public LifetimeGuard, public RoomLifecycleObserver {
 public:
  explicit VpaasManager(const EngineContextRef& engine);
  ~VpaasManager() override;

  static void CreateComponent(const EngineContextRef& engine);
  static void StartComponent(const EngineContextRef& engine);
  static void StopComponent(const EngineContextRef& engine);
  static void DestroyComponent(const EngineContextRef& engine);

  void Start();
  void Stop();
  // Not owned; valid until replaced.
  void SetRoomObserver(RoomObserver* observer);
  // Held weakly: a call in progress keeps the observer alive, and one that
  // went is not called (the media manager sets its bridge at start-up and
  // clears it at shut-down).
  void SetRoomObserver(const std::shared_ptr<RoomObserver>& observer);
  void SetRoomObserver(std::nullptr_t) {
    SetRoomObserver(static_cast<RoomObserver*>(nullptr));
  }
  std::shared_ptr<RoomObserver> room_observer();
  bool applied() const { return applied_.load(); }

  // RoomLifecycleObserver.
  void OnLastRoomLeave() override;
  void OnLocalPublisherCreate(const std::string& text) override;
  void OnLocalPublisherDestroy() override;

  // "debug" 0 ... "error" 4; any other text 5 (off).
  static int32_t LogLevelFromName(const std::string& name);

 private:
  void OnAckMessage(const BusMessage& message);
  void OnPushMessage(const BusMessage& message);
  void OnSignalingEvent(const BusMessage& message);
  void OnJoinRoomAck(const SignalingAckRecord& ack,
                     const SignalingRequestRecord& request);
  void OnPushStreamAck(const SignalingAckRecord& ack);
  void OnGetClientConfigAck(const SignalingAckRecord& ack,
                            const SignalingRequestRecord& request);
  void ApplyGetSceneConfig(const SignalingPushRecord& push);
  void NotifyRoomJoinConfig(int32_t channel_profile,
                            const SignalingAckRecord& ack,
                            const std::string& room_id);
  void StoreConfigText(const std::string& text);
  void StoreValue(const std::string& key, const std::string& value);
  void ApplyEngineConfig();
  void PostGuarded(std::function<void()> task);

  std::atomic<bool> applied_{false};
  std::mutex room_observer_mutex_;
  std::shared_ptr<RoomObserver> unowned_room_observer_;
  std::weak_ptr<RoomObserver> room_observer_;
  EngineContextRef engine_;
  // Where values are stored from, once the stats report controller runs.
  std::mutex stats_cache_mutex_;
  std::weak_ptr<StatsCache> stats_cache_;
  std::string subscriber_name_;
};

std::shared_ptr<VpaasManager> GetVpaasManager(const EngineContextRef& engine);

}  // namespace vexo

#endif  // ENGINE_COMPONENTS_VEXO_RTC_VPAAS_MANAGER_H_
