// The room layer's engine components: the room manager (slot 23), the stream
// manager (32), the signaling manager (29) and the messaging manager (27),
// with the steps the component manager runs.
#ifndef ROOM_MANAGER_ROOM_MANAGER_H_
#define ROOM_MANAGER_ROOM_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "base/engine/reader_writer_gate.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "room/connection/signaling_manager.h"
#include "room/manager/room_connection_observer.h"
#include "room/manager/room_settings_observer.h"
#include "room/manager/vexo_rtc_post_process_manager.h"
#include "room/session_mux/pc_session_mux_observers.h"
#include "room/shared_observer.h"
#include "room/stream_manager/rtc_stream_manager.h"
#include "stats/stream_stats/stream_stats_entry.h"

namespace vexo {

class BusMessage;

class FailReportManager;
class PublishRoomArbiter;
class RTCRoomEventSender;
class RTCRoomImpl;

// The rooms' form of the peer connection's volume report (see
// RoomManager::OnRemoteAudioVolume); entries without a stream id are left
// out and volumes are kept to 0..32767.
RoomVolumeReport RoomVolumeReportOf(const RemoteAudioVolumeReport& report);

// The rooms of an engine (context slot 23). It allows one usable room facade
// per room id: a count of the facades created with sharing allowed per id and
// the set of ids created without sharing, both under a writer-preferring
// gate. The facade is constructed on the worker queue while the creator
// waits. The manager owns the engine's PublishRoomArbiter and keeps, for the
// rooms, three engine-wide values the older engine interface sets.
class RoomManager : public PCSessionMuxObserver, public SessionMuxListener {
 public:
  explicit RoomManager(const EngineContextRef& engine);
  ~RoomManager() override;

  // The facade, or null: an id held without sharing refuses a shared
  // creation with "OnCreateRoomStateChanged" -1013 (bus type 0x10002); a
  // creation without sharing of an id held in either table is refused
  // without a callback; a gone worker queue gives null. With `refuse_held`
  // (the application's createRTCRoom) a shared creation of an id that any
  // facade still holds is refused with -1013 too, so the application never
  // gets a second object for one id.
  RTCRoomImpl* CreateRoom(const EngineContextRef& engine,
                          const std::string& room_id,
                          bool is_standalone,
                          bool allow_shared,
                          bool refuse_held = false);
  std::weak_ptr<FailReportManager> GetFailReportManager() const {
    return fail_report_manager_;
  }
  std::weak_ptr<PublishRoomArbiter> GetPublishRoomArbiter() const {
    return local_stream_owner_;
  }
  std::weak_ptr<PublishRoomArbiter> GetLocalStreamOwner() const {
    return local_stream_owner_;
  }
  // The engine-wide event sender (no room id): the rooms tell it when they
  // join and leave and when their local main publisher is made or ended;
  // engine components observe it (RoomLifecycleObserver).
  std::weak_ptr<RTCRoomEventSender> GetRoomEventSender() const {
    return room_event_sender_;
  }
  // Facades created and not yet released.
  size_t room_count();
  int32_t shared_count(const std::string& room_id);
  bool held_exclusively(const std::string& room_id);

  // Engine-wide values the rooms read: automatic publishing of the older
  // engine interface, the audio volume indication interval and the
  // telemetry room key of the joined room.
  bool auto_publish() const { return auto_publish_.load(); }
  void set_auto_publish(bool value) { auto_publish_.store(value); }
  int32_t volume_indication_interval() const { return volume_interval_.load(); }
  void set_volume_indication_interval(int32_t value) {
    volume_interval_.store(value);
  }
  std::string room_key();
  void set_room_key(const std::string& key);

  // Connection events reach every registered room base on the worker queue:
  // the signaling manager's events (bus type 0x1000E) and the session mux's
  // reports. Adding and removing wait for a broadcast in progress.
  void AddConnectionObserver(RoomConnectionObserver* observer);
  void RemoveConnectionObserver(RoomConnectionObserver* observer);
  // PCSessionMuxObserver.
  void OnIceConnectionChange(int32_t state, int32_t detail) override;
  void OnSdpOfferCreateInAdvance(int32_t status,
                                 const std::string& sdp,
                                 const std::string& connection_id) override;
  // SessionMuxListener: the session mux's reports, handed to the operations
  // above (its offer made in advance goes into the rooms' join requests).
  void OnOfferCreated(int32_t code,
                      const std::string& sdp,
                      const std::string& connection_id) override;
  void OnIceStateChanged(int32_t state, bool timeout) override;
  // The peer connection's volume report as the rooms take it: its send
  // entries as the local list, its receive entries as the remote list and
  // its playout total; broadcast to every room base (worker queue).
  void OnRemoteAudioVolume(const RemoteAudioVolumeReport& report) override;
  // After a connection (kind 3) or a reconnection (kind 4): kind 4 forgets
  // the offer made in advance and tells every room.
  void CleanUpSdpInfo(const std::string& connection_id, int32_t kind);

  // Room-wide settings. Each setter stores its value and pushes it to every
  // registered room core; those marked "changes only" do nothing when the
  // value is the stored one. All run on the worker queue except
  // SetFgLabels, which runs on the caller's thread: the record is written
  // and copied under its own mutex, so a room base copying it on the worker
  // queue never reads a half-written text. Observers are called under the
  // reader side of their gate; adding and removing one waits for a
  // broadcast in progress, so an observer must not do either from inside a
  // broadcast.
  void AddSettingsObserver(RoomSettingsObserver* observer);
  void RemoveSettingsObserver(RoomSettingsObserver* observer);
  // A copy of the record.
  RoomSettings GetRoomSettings();
  // Changes only.
  void SetPublishFallbackOption(int32_t option);
  void SetSubscribeFallbackOption(int32_t option);
  void SetBusinessId(const std::string& business_id);
  void OnNetworkTypeChanged(int32_t type);
  void SetFgLabels(const std::string& labels);
  void SetSharedSourceUserId(const std::string& user_id);
  void SetSharedStreamId(const std::string& stream_id, bool is_screen);
  void SetUserWorkerType(int32_t type);
  // Always pushed. The record keeps, per room id, only the latest priority.
  void SetRemoteUserPriority(const std::string& room_id,
                             const std::string& user_id,
                             int32_t priority);
  // Pushed, never stored.
  void SetRemoteAudioPlaybackVolume(const std::string& room_id,
                                    const std::string& user_id,
                                    int32_t volume);
  void SetRemoteVideoConfig(const std::string& user_id,
                            const RoomRemoteVideoConfig& config);
  void SetGameInfo(const std::string& room_id,
                   const std::string& business_type,
                   const std::string& game_message);
  // Signaling state back to 0 (disconnected); nobody is told.
  void ResetSignalingState();
  // The connection facts kept for new rooms.
  void SetSignalingState(int32_t state);
  void SetSdpOffer(int32_t status, const std::string& sdp);

 private:
  // A facade of `room_id` is being released (bus type 0x10029).
  void OnRoomReleasedMessage(const BusMessage& message);
  // The game engine's information of a room (bus type 0x10013): room id,
  // business type and game message at positions 0, 1 and 2; applied on the
  // worker queue.
  void OnGameInfoMessage(const BusMessage& message);
  // The signaling manager's event (bus type 0x1000E): handled at once on
  // the worker queue, posted there from any other thread.
  void OnSignalingEventMessage(const BusMessage& message);
  void HandleSignalingEvent(const BusMessage& message);
  template <typename F>
  void BroadcastConnection(F&& call);
  template <typename F>
  void BroadcastSettings(F&& call);

  EngineContextRef engine_;
  ReaderWriterGate gate_;
  std::map<std::string, int32_t> shared_counts_;
  std::map<std::string, int32_t> exclusive_ids_;
  std::shared_ptr<FailReportManager> fail_report_manager_;
  std::shared_ptr<PublishRoomArbiter> local_stream_owner_;
  std::shared_ptr<RTCRoomEventSender> room_event_sender_;
  std::atomic<bool> auto_publish_{true};
  std::atomic<int32_t> volume_interval_{0};
  std::mutex key_mutex_;
  std::string room_key_;
  std::mutex settings_mutex_;
  RoomSettings settings_;
  ReaderWriterGate settings_gate_;
  std::unordered_set<RoomSettingsObserver*> settings_observers_;
  ReaderWriterGate connection_gate_;
  std::unordered_set<RoomConnectionObserver*> connection_observers_;
  // Last member: reset first in the destructor, so queued tasks of this
  // manager turn inert and a running one is waited for.
  SharedObserver observer_{this};
};

// The component steps of slot 23: create (once), start and stop (which only
// look the manager up) and destroy.
void CreateRoomManager(const EngineContextRef& engine);
void StartRoomManager(const EngineContextRef& engine);
void StopRoomManager(const EngineContextRef& engine);
void DestroyRoomManager(const EngineContextRef& engine);
// The component manager's names of the same steps.
inline void CreateRoomManagerComponent(const EngineContextRef& engine) {
  CreateRoomManager(engine);
}
inline void StartRoomManagerComponent(const EngineContextRef& engine) {
  StartRoomManager(engine);
}
inline void StopRoomManagerComponent(const EngineContextRef& engine) {
  StopRoomManager(engine);
}
inline void DestroyRoomManagerComponent(const EngineContextRef& engine) {
  DestroyRoomManager(engine);
}
std::weak_ptr<RoomManager> GetRoomManager(const EngineContextRef& engine);

void CreateStreamManagerComponent(const EngineContextRef& engine);
void StartStreamManagerComponent(const EngineContextRef& engine);
void StopStreamManagerComponent(const EngineContextRef& engine);
void DestroyStreamManagerComponent(const EngineContextRef& engine);

// Made only when slot 26 holds the network thread.
// The component passes' names of the signaling manager hooks
// (signaling_manager.h).
inline void CreateSignalingManagerComponent(const EngineContextRef& engine) {
  CreateSignalingManager(engine);
}
inline void StartSignalingManagerComponent(const EngineContextRef& engine) {
  StartSignalingManager(engine);
}
inline void StopSignalingManagerComponent(const EngineContextRef& engine) {
  StopSignalingManager(engine);
}
inline void DestroySignalingManagerComponent(const EngineContextRef& engine) {
  DestroySignalingManager(engine);
}

// Slot 27 holds the RtmManager (room/manager/rtm_manager.h).
void CreateMessagingManagerComponent(const EngineContextRef& engine);
void DestroyMessagingManagerComponent(const EngineContextRef& engine);

}  // namespace vexo

#endif  // ROOM_MANAGER_ROOM_MANAGER_H_
