// The room core: one per room object of the application. It keeps the local
// user's identity in the room, the room state machine (0 idle, 1 joining,
// 2 join request sent, 3 in the room, 4 disconnected, 5 join failed, 6 left,
// 7 destroyed), the signaling connection state as the room last heard it
// (0 disconnected, 1 connecting, 2 reconnecting, 3 connected, 5 failed), its
// local publishers and its subscribers, and turns each operation into a
// request object for the signaling manager (bus type 0x1000c). Events go to
// the application through the room event sender, which the room holds weakly.
//
// Threads: every operation, acknowledgement and pushed event runs on the
// engine's worker queue; the room takes no lock of its own for its fields.
// Other threads reach the room only through its SharedObserver (guarded
// tasks); room_state_ and the token-error flag are atomic because the facade
// reads them.
#ifndef ROOM_CORE_RTC_ROOM_H_
#define ROOM_CORE_RTC_ROOM_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/reader_writer_gate.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "features/game/game_voice_room.h"
#include "room/core/message_statistics.h"
#include "room/core/room_audio_volume.h"
#include "room/core/room_role_profile.h"
#include "room/core/room_user_record.h"
#include "room/core/stream_info_provider.h"
#include "room/core/stream_key.h"
#include "room/manager/local_stream_owner.h"
#include "room/manager/room_settings_observer.h"
#include "room/media_stream_description.h"
#include "room/shared_observer.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_message.h"
#include "room/signaling/signaling_request.h"
#include "room/streams/stream_publisher.h"
#include "room/streams/stream_subscriber.h"
#include "room/subscription/subscribe_config_storage.h"
#include "room/subscription/subscribe_strategy.h"
#include "stats/stream_stats/stats_cache.h"

namespace vexortc {
struct RangeAudioInfo;
}

namespace vexo {

class FailReportManager;
class RecvFrameTrace;
class SendFrameTrace;
class GameServerMessager;
class PublicStreamParam;
class PublicStreamer;
class RangeAudioCore;
class PCSessionMux;
class RoomSignalingDispatcher;
class ServerCommandExecutor;
class RoomMediaStateReporter;
class RTCRoomEventSender;
class SpatialAudioCore;
class StreamSubscriber;
class Transcoder;

class RoomStateObserver {
 public:
  virtual ~RoomStateObserver() = default;
  virtual void OnStateChanged(const std::string& room_id,
                              const std::string& user_id,
                              int32_t state) = 0;
  virtual void OnSessionChanged(const std::string& room_id,
                                const std::string& session_id) = 0;
};

// The shared peer connection's reports that reach each room: its ICE
// connection state and the offer made in advance for the join request.
class RoomStreamSessionObserver {
 public:
  virtual ~RoomStreamSessionObserver() = default;
  virtual void OnIceConnectionChange(int32_t status, int32_t second_status) = 0;
  virtual void OnSdpOfferCreateInAdvance(int32_t status,
                                         const std::string& sdp,
                                         const std::string& connection_id) = 0;
};

// The transcoding and public-stream operations that the post-process
// manager reaches by room id. Parameters travel as JSON texts. The results
// are for tests and logs: the application learns outcomes from its
// observers.
class RoomPostProcessObserver {
 public:
  virtual ~RoomPostProcessObserver() = default;
  virtual int StartLiveTranscoding(const std::string& task_id,
                                   const std::string& json,
                                   void* observer) = 0;
  virtual int StopLiveTranscoding(const std::string& task_id) = 0;
  virtual int UpdateLiveTranscoding(const std::string& task_id,
                                    const std::string& json) = 0;
  virtual int StartPushSingleStreamToCDN(const std::string& task_id,
                                         const std::string& json,
                                         void* observer) = 0;
  virtual int StopPushStreamToCDN(const std::string& task_id) = 0;
  virtual int StartPushPublicStream(const std::string& stream_id,
                                    const std::string& json) = 0;
  virtual int StopPushPublicStream(const std::string& stream_id) = 0;
  virtual int UpdatePublicStreamParam(const std::string& stream_id,
                                      const std::string& json) = 0;
};

// A remote stream as the room keeps it.
struct RemoteStreamRecord {
  SignalingStreamRecord stream;
  // The subscription's view of the stream, with the room's two decisions.
  RemoteStreamInfo info;
  int32_t audio_stream = -1;
  int32_t video_stream = -1;
  int32_t local_audio = -1;
  int32_t local_video = -1;
  int32_t ext_audio = -1;
  int32_t ext_video = -1;
  std::string first_frame_session_id;
};

class RTCRoom : public GameVoiceRoom,
                public RoomStreamSessionObserver,
                public RoomPublisherOwner,
                public PublishRoomHooks,
                public LocalStreamHolder,
                public RoomPostProcessObserver,
                public RoomSettingsObserver,
                public SubscribeStrategyRoom,
                public RoomSubscribeStrategyHost,
                public StatsObserver,
                public StreamInfoProvider,
                public std::enable_shared_from_this<RTCRoom> {
 public:
  RTCRoom(const EngineContextRef& engine,
          const std::string& room_id,
          const std::string& app_id,
          int32_t signaling_state,
          std::weak_ptr<FailReportManager> fail_report_manager,
          std::weak_ptr<LocalStreamOwner> local_stream_owner,
          MessageStatistics message_statistics);
  ~RTCRoom() override;
  RTCRoom(const RTCRoom&) = delete;
  RTCRoom& operator=(const RTCRoom&) = delete;

  // Makes the signaling dispatcher (it needs the room's shared pointer);
  // called once by whoever made the room.
  void Init();

  // Object as a whole.
  int Destroy();
  void SetRoomSession(const std::string& room_id,
                      const std::string& session_id);
  int SetRoomEventSender(std::weak_ptr<RTCRoomEventSender> sender);
  void SetRoomState(int32_t state);
  void AddRoomStateObserver(RoomStateObserver* observer);
  void RemoveRoomStateObserver(RoomStateObserver* observer);
  void SetSdpOfferStatus(int32_t status, const std::string& sdp);
  // The session mux made the offer that goes into the join request: stored
  // whatever the status; with a ready offer (status not -1) on a connected
  // channel while joining or joined, the join request goes out.
  void OnSdpOfferCreateInAdvance(int32_t status,
                                 const std::string& sdp,
                                 const std::string& connection_id) override;
  void SendMuteAudioAttribute(bool mute);
  void SendMuteVideoAttribute(bool mute);
  // Runs `task` on the worker queue while the room lives (RoomTaskPoster).
  void PostGuardedTask(std::function<void()> task,
                       const SourceLocation& location);
  void PostRequest(const std::shared_ptr<SignalingRequest>& request);
  SharedObserverRef SharedRef() const { return observer_.Share(); }

  // Join, leave, token, role and publishing.
  int SetUserRole(int32_t role);
  int SetUserVisibility(bool visible);
  int JoinRoom(const std::string& token,
               const std::string& user_id,
               const std::string& extra_info,
               int32_t room_profile);
  int LeaveRoom();
  int UpdateToken(const std::string& token);
  void SetRoomProfile(int32_t profile);
  int Publish();
  int PublishStream(int32_t media_bits);
  int Unpublish() override;
  int UnpublishStream(int32_t media_bits);
  int PublishScreen();
  int PublishScreen(int32_t media_bits);
  int UnpublishScreen();
  int UnpublishScreen(int32_t media_bits);
  void SetLocalStreamMuteState(int32_t media_bits,
                               bool is_screen,
                               int32_t state);
  void SendJoinRoomRequest(const std::string& connection_id);
  // The join request as SendJoinRoomRequest would post it now.
  std::shared_ptr<JoinRoomRequest> BuildJoinRoomRequest() const;
  void SendLeaveRoomRequest();
  std::string BuildAuthorization(const std::string& token) const;
  int64_t RequestElapse();
  void CreateMainPublisher();
  void CreateScreenPublisher();
  void DestroyMainPublisher(int32_t reason);
  void DestroyScreenPublisher(int32_t reason);
  void SetMultiDeviceAVSync(const std::string& audio_user_id);
  void SetCustomUserRole(const std::string& role) { role_text_ = role; }
  // The game room's team and its send and receive modes (-1 leaves the mode
  // out of the join request).
  void SetGameInfo(const std::string& team_id,
                   int32_t send_mode,
                   int32_t recv_mode) {
    team_id_ = team_id;
    send_mode_ = send_mode;
    recv_mode_ = recv_mode;
  }
  void SetVid(const std::string& vid);

  // Multi-device audio and video sync. A remote stream names in its audio
  // sync user id the user whose audio its video follows; each subscribed
  // video's track is bound to the stream of that audio user. When two users
  // bind to the same audio user, the smaller user id (octet order) loses its
  // binding. The sync state goes to the application as OnAVSyncStateChange.
  // Streams of the local user (and its "_self" id) never take part, and a
  // video is bound only to the audio user's main stream, never to its
  // screen stream.
  void CheckAVSyncAudioUser();
  void CheckAVSyncVideoUser();
  void OnAVSyncStreamRemoved(const std::string& user_id);
  // `stream` may lose its audio sync user id (its binding dropped).
  void OnAVSyncStreamUpdated(SignalingStreamRecord* stream);
  void UpdateAVSyncAudioUserStream(SignalingStreamRecord* stream);
  void UpdateAVSyncVideoUserStream(SignalingStreamRecord* stream);
  void UpdateAVSyncOtherStream(SignalingStreamRecord* stream);
  void OnAVSyncStreamSubscribed(const SignalingStreamRecord& stream);
  void OnAVSyncSubscriberRemoved(const StreamSubscriber& subscriber);
  // Takes the stream out of the engine's remote stream table.
  // The engine's stream table takes the room's own publications (with the
  // room, user and session), and lets them go when the publisher goes.
  void EnterLocalStream(const std::string& stream_id, bool screen);
  void ForgetLocalStream(const std::string& stream_id);
  // The room manager's event sender, which tells the engine's components
  // of the rooms' lifecycle; null without a room manager.
  std::shared_ptr<RTCRoomEventSender> EngineRoomEvents();
  void ForgetRemoteStream(const std::string& stream_id);
  const std::string& av_sync_audio_user_id() const {
    return av_sync_audio_user_id_;
  }
  const std::string& av_sync_video_user_id() const {
    return av_sync_video_user_id_;
  }
  const std::string& custom_user_role() const { return role_text_; }

  // Subscription and playback.
  void SubscribeStream(const std::string& user_id,
                       const vexortc::SubscribeConfig& config);
  // Records the request and hands the user's stream to the strategy.
  int32_t SubscribeStreamWithConfig(
      const std::string& user_id,
      bool is_screen,
      int32_t media_type,
      const vexortc::SubscribeVideoConfig& config);
  void SetStreamSubscription(const std::string& user_id,
                             bool is_screen,
                             int32_t media_type,
                             bool subscribe);
  // The game room forgets a user's subscription settings.
  void ForgetUserSubscriptions(const std::string& user_id, bool is_screen);
  void SetRemoteVideoConfig(const std::string& user_id,
                            const vexortc::RemoteVideoConfig& config);
  void SetDefaultRemoteVideoConfig(const vexortc::RemoteVideoConfig& config);
  void SubscribeStream(const std::string& user_id, int32_t media_type);
  void UnsubscribeStream(const std::string& user_id, int32_t media_type);
  void SubscribeScreen(const std::string& user_id, int32_t media_type);
  void UnsubscribeScreen(const std::string& user_id, int32_t media_type);
  void UnsubscribeStream(const std::string& user_id,
                         bool force,
                         bool is_screen);
  void PauseAllSubscribedStream(int32_t media_type);
  void ResumeAllSubscribedStream(int32_t media_type);
  void EnableSubscribeLocalStream(bool enable);
  // Re-evaluates every subscriber of `user_id` with the subscribe strategy.
  void ReevaluateUserSubscribers(const std::string& user_id);
  // The public form of a subscribe record. Its video profiles live in
  // `profiles`, which the caller keeps while it uses the result.
  static vexortc::MediaStreamInfo MakeStreamInfo(
      const RemoteStreamInfo& record,
      std::vector<vexortc::VideoSolutionDescription>* profiles);
  // Announces a stream's media: type 1 audio, 2 video, 3 both (publish or
  // removal reports by what the stream has).
  void ReportStreamPublished(int32_t type,
                             const vexortc::MediaStreamInfo& info);
  // Announces that the stream's counted media went away with `reason`.
  void ReportStreamUnpublished(const vexortc::MediaStreamInfo& info,
                               int32_t reason);
  int EnableAudioVolumeIndication(int32_t interval);
  void MuteRemoteAudio(const std::string& user_id, bool mute);
  void MuteRemoteVideo(const std::string& user_id, bool mute);
  void MuteAllRemoteAudio(int32_t mute);
  void MuteAllRemoteVideo(int32_t mute);
  int UpdateCloudRending(const std::string& json);
  void EnableAutoSubscribe(int32_t audio_mode, int32_t video_mode);
  void EnableAutoPublish(bool enable);
  void SetRemoteAudioPlaybackVolume(const std::string& room_id,
                                    const std::string& user_id,
                                    int32_t volume) override;
  // RoomSettingsObserver (the others are declared with their neighbours).
  void SetPublishFallbackOption(int32_t option) override;
  void SetBusinessId(const std::string& business_id) override;
  void SetSubscribeFallbackOption(int32_t option) override;
  void SetRemoteUserPriority(const std::string& room_id,
                             const std::string& user_id,
                             int32_t priority) override;
  // Any thread: the labels are stored by a guarded task on the worker.
  void SetFgLabels(const std::string& labels) override;
  void SetGameInfo(const std::string& room_id,
                   const std::string& business_type,
                   const std::string& game_message) override;
  void SetRemoteVideoConfig(const std::string& user_id,
                            const RoomRemoteVideoConfig& config) override;
  void SetPublisherProfileFlag(bool flag) override {
    publisher_profile_flag_ = flag;
  }
  int32_t publish_fallback_option() const { return publish_fallback_option_; }
  int32_t subscribe_fallback_option() const {
    return subscribe_fallback_option_;
  }
  const std::string& business_id() const { return business_id_; }
  const std::string& fg_labels() const { return fg_labels_; }
  bool publisher_profile_flag() const { return publisher_profile_flag_; }
  const SubscribeConfigStorage& subscribe_storage() const {
    return subscribe_storage_;
  }
  void SetPublishChannelName(const std::string& name);
  void SetPublishScreenChannelName(const std::string& name);
  void SetSubscribeChannelNames(const std::vector<std::string>& names);
  void SetPublishStreamFlag(int32_t flag);
  void SetSubscribeStreamFlags(const std::vector<int32_t>& flags);
  void SetAutoSubFlagAffectScreen(bool affect);
  void SetUnbundleMode(bool enable);
  void SetPublishMediaFlags(bool is_screen, bool audio_off, bool video_off);

  // Forwarding of the local streams to other rooms.
  int StartForwardStreamToRooms(
      const std::vector<std::pair<std::string, std::string>>& destinations);
  int UpdateForwardStreamToRooms(
      const std::vector<std::pair<std::string, std::string>>& destinations);
  void StopForwardStreamToRooms();
  void PauseForwardStreamToAllRooms();
  void ResumeForwardStreamToAllRooms();

  // Connection and acknowledgements.
  void OnConnecting();
  void OnReconnecting();
  void OnConnected(const std::string& connection_id);
  void OnReconnected(const std::string& connection_id);
  void OnDisconnected();
  void OnConnectionFailed();
  // The connection to the service was declared lost while the engine goes
  // on reconnecting: every remote stream is removed and every remote user
  // leaves (reason "connectionLost"), their subscriptions end; the join
  // after the reconnection announces those still in the room again.
  void OnConnectionLost();
  // What onLeaveRoom reports: the last statistics cycle's rates with the
  // session's duration in seconds (0 when the join never succeeded), the
  // bytes sent and received over all its cycles and the users in the room.
  vexortc::RtcRoomStats SessionStats() const;
  void OnNetworkTypeChanged(int32_t type) override;
  void OnIceInterrupted(bool interrupted);
  // Every stream of the room hears that ICE failed.
  void OnIceFailed();
  // Status 4, or a second status 1, is an ICE failure.
  void OnIceConnectionChange(int32_t status, int32_t second_status) override;
  // Speakers, the active speaker and the speaking flag of every subscriber.
  void OnAudioVolumeInfo(const RoomVolumeReport& report);
  // The network quality of the room's streams: the local and every remote
  // user's quality, reported to the application; false for another room.
  bool OnNetworkQualityStats(const std::string& room_id,
                             const std::vector<StreamQualityInfo>& entries);
  // One period of the room's figures, as the statistics cache totals them.
  using RoomStatsRecord = RoomTransportStats;
  // One period of one stream's figures; bit rates in bit/s.
  struct StreamStatsRecord {
    std::string stream_id;
    bool is_screen = false;
    // "<video codec>+<audio codec>".
    std::string codec;
    int32_t audio_bitrate = 0;
    int32_t video_bitrate = 0;
    vexortc::LocalAudioStats local_audio;
    vexortc::LocalVideoStats local_video;
    vexortc::RemoteAudioStats remote_audio;
    vexortc::RemoteVideoStats remote_video;
    int32_t remote_tx_quality = 0;
    int32_t remote_rx_quality = 0;
  };
  // Statistics observer operations (worker queue); records of another room
  // are ignored.
  void OnStreamStats(const std::string& room_id,
                     const StreamStatsRecord& stats);
  void OnRoomStats(const std::string& room_id, const RoomStatsRecord& stats);
  // StatsObserver: the statistics cache's summary of one stream, turned into
  // the stream statistics record above.
  void OnStreamStats(const std::string& room_id,
                     const StreamStatsSummary& summary) override;
  // StatsObserver: the room's totals (OnRoomStats), its streams' quality
  // (OnNetworkQualityStats, then the levels it computed), and the per-stream
  // values of a cycle.
  void OnTransportStats(const std::string& room_id,
                        const RoomTransportStats& stats) override;
  bool OnRoomQualityInfos(const std::string& room_id,
                          const std::vector<StreamQualityInfo>& infos,
                          uintptr_t* word) override;
  void GetRoomNetworkQuality(const std::string& room_id,
                             int32_t* tx_level,
                             int32_t* rx_level,
                             uintptr_t word) override;
  void OnRemoteStreamValue(const std::string& room_id,
                           const std::string& stream_id,
                           uint32_t value) override;
  void OnLocalStreamValue(const std::string& room_id,
                          const std::string& stream_key,
                          uint32_t value) override;
  void SetRemoteStreamAudioValue(const std::string& room_id,
                                 const std::string& stream_id,
                                 int32_t value);
  void OnLocalVideoError(const std::string& room_id,
                         const std::string& stream_id,
                         int32_t error);
  // Appends every remote user record in user-id order.
  void GetUsers(std::vector<RoomUserRecord>* users) const;
  uint32_t total_sent_octets() const { return total_sent_octets_; }
  uint32_t total_received_octets() const { return total_received_octets_; }
  void GetNetworkQuality(int32_t* tx, int32_t* rx) const {
    *tx = send_quality_;
    *rx = recv_quality_;
  }
  // Media kind 0 video, 1 screen, 2 audio.
  void SetQualityPriority(int32_t kind, int32_t priority) {
    quality_priorities_[kind] = priority;
  }
  void OnSignalingJoinRoomAck(const SignalingAck& ack,
                              const SignalingRequest& request);
  void OnSignalingLeaveRoomAck(const SignalingAck&, const SignalingRequest&) {}
  void OnSignalingUpdateTokenAck(const SignalingAck& ack,
                                 const SignalingRequest& request);
  void OnSignalingPublishAck(const SignalingAck& ack,
                             const SignalingRequest& request);
  void OnSignalingSubscribeAck(const SignalingAck& ack,
                               const SignalingRequest& request);
  void OnSignalingUpdateSubAck(const SignalingAck& ack,
                               const SignalingRequest& request);
  void OnSignalingUnPublishAck(const SignalingAck& ack,
                               const SignalingRequest& request);
  void OnSignalingUnSubscribeAck(const SignalingAck& ack,
                                 const SignalingRequest& request);
  void OnSignalingUpdateStreamAttrAck(const SignalingAck& ack,
                                      const SignalingRequest& request);
  void OnSignalingUpdateUserAttrAck(const SignalingAck& ack,
                                    const SignalingRequest& request);
  void OnSignalingForwardStreamAck(const SignalingAck& ack,
                                   const SignalingRequest& request);
  void OnSignalingControlMessageAck(const SignalingAck& ack,
                                    const SignalingRequest& request);
  void OnSignalingUpdatePubStreamChannelAck(const SignalingAck& ack,
                                            const SignalingRequest& request);
  void OnSignalingUpdateSubStreamChannelAck(const SignalingAck& ack,
                                            const SignalingRequest& request);
  void RetryJoin();
  void ScheduleJoinRetry(uint32_t delay_ms);
  void SetSharedSourceUserId(const std::string& ssuid) override;
  void SetSharedStreamId(const std::string& user_id, bool is_screen) override;
  void SetUserWorkerType(int32_t type) override;
  void ApplyRoomConfig(const std::string& room_id,
                       const std::string& key,
                       const std::string& json);
  // The IP stack kind of the host: 0 unknown, 1 IPv4 only, 2 IPv6 only,
  // 3 both (loopback, link-local and any addresses do not count).
  static int32_t ComputeIpStackKind();

  // Pushed events.
  void OnSignalingUserAddEvent(const SignalingEvent& event);
  void OnSignalingUserAddListEvent(const SignalingEvent& event);
  void OnSignalingUserTokenWillExpire(const SignalingEvent& event);
  void OnSignalingUserLeaveEvent(const SignalingEvent& event);
  void OnSignalingUserLeaveListEvent(const SignalingEvent& event);
  void OnSignalingUserAttrUpdateEvent(const SignalingEvent& event);
  void OnSignalingStreamAddEvent(const SignalingEvent& event);
  void OnSignalingStreamAddListEvent(const SignalingEvent& event);
  void OnSignalingStreamPushEvent(const SignalingEvent& event);
  void OnSignalingStreamRemoveEvent(const SignalingEvent& event);
  void OnSignalingStreamRemoveListEvent(const SignalingEvent& event);
  void OnSignalingStreamControlMessageEvent(const SignalingEvent& event);
  void OnSignalingStreamFailEvent(const SignalingEvent& event);
  void OnSignalingStreamAttrUpdateEvent(const SignalingEvent& event);
  void OnSignalingRoomAttrUpdateEvent(const SignalingEvent& event);
  void OnSignalingPostProcessingEvent(const SignalingEvent& event);
  void OnSignalingForwardDstRoomUserKickEvent(const SignalingEvent& event);
  void OnSignalingControlMsgEvent(const SignalingEvent& event);
  void OnSignalingStreamChannelChangeEvent(const SignalingEvent& event);
  void OnSignalingTrackPushEvent(const SignalingEvent& event);
  void OnSignalingTrackRemoveEvent(const SignalingEvent& event);
  // "onPushClientConfig": to the room's server command executor.
  void OnSignalingPushClientConfig(const PushClientConfigEvent& event);
  RoomMediaStateReporter* media_state_reporter() const {
    return media_state_reporter_.get();
  }
  ServerCommandExecutor* server_command_executor() const {
    return server_command_executor_.get();
  }
  void ApplyUserList(const std::vector<SignalingUserRecord>& users);
  void ApplyLeaveList(const std::vector<SignalingLeaveEntry>& entries);
  void ApplyStreamRemoveList(
      const std::vector<SignalingStreamRemoveEntry>& entries);

  // Remote streams and subscribers (the subscribe strategy calls these).
  void AddRemoteStreams(const std::vector<SignalingStreamRecord>& streams);
  void UpdateSubscribeStreams(const std::vector<SignalingStreamRecord>& streams,
                              int32_t reason);
  void DropRemoteUsersNotInList(const std::vector<SignalingUserRecord>& users);
  void DropRemoteStreamsNotInList(
      const std::vector<SignalingStreamRecord>& streams);
  void RemoveAllSubscribers();
  // The stream id of a user's main or screen stream; the local user's own
  // stream is found under its "_self" id while local streams are
  // subscribed.
  std::string StreamIdOf(const std::string& user_id, bool is_screen) const;
  // SubscribeStrategyRoom.
  RemoteStreamInfo* FindRemoteStream(const std::string& stream_id) override;
  RemoteStreamInfo* FindRemoteStreamOfUser(const std::string& user_id,
                                           bool is_screen) override;
  StreamSubscriber* FindSubscriber(const std::string& stream_id) override;
  const StreamSubscriber* FindSubscriber(const std::string& stream_id) const {
    auto it = subscribers_.find(stream_id);
    return it == subscribers_.end() ? nullptr : it->second.get();
  }
  StreamSubscriber* FindSubscriberOfUser(const std::string& user_id,
                                         bool is_screen) override;
  StreamSubscriber* CreateSubscriberForStream(
      const std::string& stream_id) override;
  StreamSubscriber* CreateSubscriber(const RemoteStreamInfo& r) override;
  void DestroySubscriber(StreamSubscriber* subscriber,
                         bool stop,
                         bool erase) override;
  SubscribeConfig GetEffectiveSubscribeConfig(
      const std::string& user_id,
      bool is_screen,
      const RemoteStreamInfo* stream) override;
  void TraceSubscribeStep(const RemoteStreamInfo& stream,
                          const SubscribeConfig& config,
                          StreamSubscriber* hooks,
                          int32_t reason,
                          bool flag) override;
  // The receive frame trace of the stream learns a subscription step
  // (made when the stream has none yet).
  void UpdateRecvFrameTrace(const RemoteStreamInfo& stream,
                            const StreamSubscriber* subscriber,
                            int32_t reason,
                            bool multi_chat);
  void TraceRecvMuteState(const std::string& user_id,
                          bool is_screen,
                          const SubscribeConfig& config) override;
  void TraceRecvUnsubscribed(const std::string& user_id,
                             bool is_screen) override;
  void TraceRecvVideoMuted(const std::string& user_id, bool is_screen) override;
  void TraceRecvDetach(const std::string& user_id, bool is_screen) override;
  void TraceRecvAudioTrack(const std::string& user_id,
                           bool is_screen,
                           bool added) override;
  void UpdateStreamMediaState(const std::string& user_id,
                              const std::string& stream_id,
                              const SubscribeConfig& config) override;
  // Passes the main stream's audio (flags bit 0) and video (bit 1) stream
  // flags to its send frame trace as the unmuted conditions.
  void TraceSendMuteState(int32_t flags);
  // The media manager's context of the stream; empty without one.
  std::shared_ptr<MediaStreamDescription> GetMediaStreamContext(
      const std::shared_ptr<StreamKey>& key) const;
  std::string GetSdpOffer() override { return sdp_offer_; }
  void MarkRemoteStream(RemoteStreamInfo* stream) override;
  void UpdateRemoteStreamFromPush(const RemoteStreamInfo& stream) override;
  void UpdateRemoteStreamAfterTrackRemoved(
      const RemoteStreamInfo& stream) override;
  std::vector<std::string> SubscriberStreamIds() override;
  SubscribeStrategy* subscribe_strategy() const { return strategy_; }
  // The subscriber delegate: a subscription refused for the subscribe
  // limit ends through the strategy.
  void OnSubscriberUnsubscribe(const std::string& stream_id) override;

  // Game-voice objects.
  // GameVoiceRoom.
  void SetRangeAudio(std::weak_ptr<RangeAudioCore> core) override;
  void OnRangeAudioEnabled(bool enable) override;
  void SetSpatialAudio(std::weak_ptr<SpatialAudioCore> core) override;
  // Hands the direction to the audio track of every subscribed stream of the
  // user; nothing once the room is destroyed.
  void SetRemoteAudioDirection(const char* user_id,
                               RemoteAudioDirection direction) override;
  // Stores the messager and connects the range and spatial audio cores to
  // it; a room already joining or joined then tells it what it missed.
  void SetGameServerMessager(std::weak_ptr<GameServerMessager> messager);
  // The game server's per-user factors: stored in the range audio object,
  // the admitted users' audio subscribed and scaled by factor x their own
  // volume / 100, the others silenced.
  void ApplyRangeAudioFactors(const vexortc::RangeAudioInfo* infos,
                              int32_t count);

  // Transcoding and public streams. A start or update whose JSON text is
  // not valid is refused with -1; a stop or update of a task id the room
  // never started gives 1091. Otherwise the task's transcoder decides.
  int StartLiveTranscoding(const std::string& task_id,
                           const std::string& json,
                           void* observer) override;
  int StopLiveTranscoding(const std::string& task_id) override;
  int UpdateLiveTranscoding(const std::string& task_id,
                            const std::string& json) override;
  int StartPushSingleStreamToCDN(const std::string& task_id,
                                 const std::string& json,
                                 void* observer) override;
  int StopPushStreamToCDN(const std::string& task_id) override;
  int StartPushPublicStream(const std::string& stream_id,
                            const std::string& json) override;
  int StopPushPublicStream(const std::string& stream_id) override;
  int UpdatePublicStreamParam(const std::string& stream_id,
                              const std::string& json) override;
  // Public streams with a parameter object of the engine's own: the room
  // names itself and the stream in it, writes its text again ("started" or
  // "layoutChanged") and hands it to the public streamer. A parameter whose
  // JSON text is not valid is refused with -1 and stays with the holder.
  int StartPushPublicStream(const std::string& stream_id,
                            std::unique_ptr<PublicStreamParam>* holder);
  int UpdatePublicStreamParam(const std::string& stream_id,
                              std::unique_ptr<PublicStreamParam>* holder);
  // Sends the layout data of a task to its transcode user at most once per
  // 5000 ms; a send inside the window is delayed to its end.
  void ScheduleTranscodingDataSend(const std::string& task_id,
                                   const std::string& transcode_uid);
  void SendLastTranscodingData(const std::string& task_id,
                               const std::string& transcode_uid);
  // The "p2p" user message of the layout data: int32 1, int32 length, text.
  static std::string BuildLayoutDataPayload(const std::string& text);

  // RoomPublisherOwner.
  void OnMainPublisherFinished() override;
  // PublishRoomHooks: a refused publication stops without "unpublish".
  void OnMainPublishRefused() override;
  void OnScreenPublishRefused() override;
  void OnScreenPublisherFinished() override;
  // LocalStreamHolder.
  bool IsMainStreamMediaEnabled() override;

  // The room's state and identity as other parts read them.
  int32_t GetRoomState() const { return room_state_.load(); }
  std::string GetSessionId() const { return session_id_; }
  std::string GetRoomId() const { return room_id_; }
  std::string GetUserId() const { return user_id_; }
  bool IsAutoPublish() const { return auto_publish_; }
  bool IsAutoPublishScreen() const { return auto_publish_screen_; }
  void SetAutoPublishScreen(bool enable) { auto_publish_screen_ = enable; }
  StreamPublisher* GetMainPublisher() const { return main_publisher_.get(); }
  // The audio and video stream flags of the main (screen) stream, handed to
  // its publisher when there is one.
  void SetMainStreamFlags(std::pair<bool, bool> flags);
  void SetScreenStreamFlags(std::pair<bool, bool> flags);
  // Statistics provider: the keys of the published and subscribed streams,
  // each inserted only when absent; GetStreamKey is empty for an unknown
  // stream id.
  void CollectStreamKeys(std::map<std::string, StreamKey>* keys) const;
  // The publishers' entries (stream id not empty), then every subscriber's.
  void CollectStreamStats(StreamStatsMap* stats) const;
  std::shared_ptr<StreamKey> GetStreamKey(const std::string& stream_id) const;
  // StreamInfoProvider (the engine's stream information registry), on the
  // worker queue: the entries above, one of them by stream id, and the
  // subscribed streams' identities (stream index 1 for a screen stream).
  void CollectStreamStats(StreamStatsMap* stats) override;
  std::shared_ptr<const StreamStatsEntry> FindStream(
      const std::string& stream_id) override;
  void CollectRemoteStreamIdentities(
      std::map<std::string, RemoteStreamIdentity>* identities) override;

  // Accessors.
  const std::string& room_id() const { return room_id_; }
  const std::string& session_id() const { return session_id_; }
  const std::string& user_id() const { return user_id_; }
  const std::string& token() const { return token_; }
  int32_t room_state() const { return room_state_.load(); }
  int32_t signaling_state() const { return signaling_state_; }
  // The engine's message counters as the room was made with them; the
  // room's message module counts through them.
  const MessageStatistics& message_statistics() const {
    return message_statistics_;
  }
  bool token_error() const { return token_error_.load(); }
  int32_t user_role() const { return role_profile_.GetClientRole(); }
  int32_t room_profile() const { return role_profile_.GetRoomProfile(); }
  const RoomRoleProfile& role_profile() const { return role_profile_; }
  // The decimal text of the room profile's channel-profile code.
  std::string GetChannelProfileText() const {
    return std::to_string(ChannelProfileCode(role_profile_));
  }
  bool silent() const { return silent_; }
  bool main_publish_wanted() const { return main_publish_wanted_; }
  bool screen_publish_active() const { return screen_publish_active_; }
  bool screen_publish_wanted() const { return screen_publish_wanted_; }
  bool auto_publish() const { return auto_publish_; }
  StreamPublisher* main_publisher() const { return main_publisher_.get(); }
  StreamPublisher* screen_publisher() const { return screen_publisher_.get(); }
  std::pair<bool, bool> main_stream_flags() const { return main_stream_flags_; }
  std::pair<bool, bool> screen_stream_flags() const {
    return screen_stream_flags_;
  }
  int32_t join_room_count() const { return join_room_count_; }
  int32_t join_attempt_count() const { return join_attempt_count_; }
  uint32_t retry_delay() const { return retry_delay_; }
  uint32_t retry_total() const { return retry_total_; }
  int32_t ip_stack_kind() const { return ip_stack_kind_; }
  int32_t av_sync_state() const { return av_sync_state_; }
  int32_t forward_state() const { return forward_state_; }
  int32_t multi_chat_mode() const { return multi_chat_mode_; }
  const std::map<int32_t, int32_t>& media_kind_map() const {
    return media_kind_map_;
  }
  const std::map<std::string, RoomUserRecord>& remote_users() const {
    return users_;
  }
  const std::map<std::string, RemoteStreamRecord>& remote_streams() const {
    return remote_streams_;
  }
  size_t subscriber_count() const { return subscribers_.size(); }
  SubscribeConfigStorage& subscribe_storage() { return subscribe_storage_; }
  PublicStreamer* public_streamer() const { return public_streamer_.get(); }
  Transcoder* FindTranscoder(const std::string& task_id) const;
  bool HasSubChannelVolumeScaler() const { return false; }

 private:
  bool InRoom() const;
  bool Joined() const;
  bool MaySend() const;
  void ResetSession();
  void WarnWithCode(int32_t code);
  std::string Key() const;
  std::string ExtraInfoText() const;
  // False when the request was dropped because the room may not send.
  bool PostUserAttributes(const std::string& log_name,
                          std::shared_ptr<UpdateUserAttributesRequest> request,
                          bool check_room);
  void JoinTraceFail(int32_t reason);
  void JoinTraceSuccess();
  void OnJoinAckSuccess(const JoinRoomAck& ack, int64_t elapsed);
  void ConnectedSequence(const std::string& connection_id, bool reconnected);
  void RenewStreamForwarding();
  void ReportSignalingEvent(int32_t code,
                            const std::string& raw,
                            int32_t type,
                            const std::string& fourth);
  void TearDownSubscriber(const std::string& stream_id);
  void CheckAVSyncLost();
  void ReportAVSyncState(int32_t state);
  bool IsOwnAVSyncUser(const std::string& user_id) const;
  // OnRoomError and OnStreamStateChanged of the local user with -1083.
  void ReportAVSyncConflict();
  // Reports `state` and stores it, only when the event sender lives.
  void ReportAVSyncStateIfHeard(int32_t state);
  // Binds (or, with empty ids, unbinds) a subscriber's video track.
  void BindAVSyncTrack(StreamSubscriber* subscriber,
                       const std::string& user_id,
                       const std::string& stream_id);
  void RefreshStreamInfo(RemoteStreamRecord* record);
  std::string FindStreamIdOf(const std::string& user_id, bool is_screen) const;
  // The mute, enable and capture events of another user's stream.
  void ReportUserMediaState(const RemoteStreamInfo& stream);
  // A user's new stream of a kind replaces the old one of the same kind.
  void HandleRepublish(const SignalingStreamRecord& stream);
  // Every remote stream's info, for the storage's room-wide decisions.
  std::vector<RemoteStreamInfo*> RemoteStreamInfos();
  // Posts a forwardStream request (0 start, 1 stop, 2 update) when the room
  // may send; false when it was dropped.
  bool PostForwardRequest(int32_t operation, bool with_destinations);
  struct ForwardStateRecord {
    std::string room_id;
    int32_t state;
    int32_t error;
  };
  void ReportForwardEvents(
      const std::vector<std::pair<std::string, int32_t>>& events);
  void ReportForwardStates(const std::vector<ForwardStateRecord>& states);
  void NotifyFeatureObjectsJoined();
  // Runs `f` on the receive frame trace of the remote user's stream, when
  // the failure-report manager and the trace exist.
  void WithRecvFrameTrace(const std::string& user_id,
                          bool is_screen,
                          const std::function<void(RecvFrameTrace*)>& f);
  // The frame traces of a local publication and of a subscription, added
  // the first time the room needs them.
  // Makes the send trace of the main or screen stream unless there is one
  // (true: made, not built yet); BuildSendFrameTrace ends its
  // configuration; EnsureSendFrameTrace does both.
  bool AddSendFrameTrace(bool is_screen);
  void BuildSendFrameTrace(bool is_screen);
  void EnsureSendFrameTrace(bool is_screen);
  // The room's part of a new send trace: role, publish modes, mutes.
  void ConfigureSendFrameTrace(SendFrameTrace* trace) const;
  void WithSendFrameTrace(bool is_screen,
                          const std::function<void(SendFrameTrace*)>& f);
  void WithSendFrameTraces(const std::function<void(SendFrameTrace*)>& f);
  void EnsureRecvFrameTrace(const RemoteStreamInfo& stream);
  // A remote stream's attribute update reaches its receive trace: the
  // publisher's mutes, source kinds and capture or push states (-1 values
  // were not announced).
  void TraceRecvStreamAttributes(const std::string& user_id,
                                 bool is_screen,
                                 int32_t audio,
                                 int32_t video,
                                 int32_t local_audio,
                                 int32_t local_video,
                                 int32_t ext_audio,
                                 int32_t ext_video);
  void FinishRecvFrameTrace(const std::string& stream_id);
  void AnnounceTranscodingStatus();
  // A MSG_TRANSCODER_EVENT of `kind` with the parameters after
  // "transcoder_event", in order.
  using TranscoderEventParams =
      std::vector<std::pair<std::string, std::shared_ptr<BusParam>>>;
  void PostTranscoderEvent(int32_t kind, const TranscoderEventParams& params);
  // The first start of a task id: its transcoder, then the room identity
  // (kind 1) and the room status (kind 0) of the task.
  Transcoder* AnnounceTranscodingTask(const std::string& task_id,
                                      const std::string& content_type);
  // The invoke-status record of a stop or update of an unknown task; 1091.
  int RefuseUnusedTask(const std::string& key,
                       const std::string& message,
                       const char* name);
  // Kind 5: the server's result of a public stream ("publicstreamCallback").
  void AnnouncePublicStreamResult(const Json::Value& body);
  // Kind 3 (transcoding task) or 6 (public stream): the acknowledgement of
  // a "controlMessage" request, with its "action".
  void AnnounceControlMessageAck(const ControlMessageRequest& request);
  // The public-stream start (update false) or update of a parameter.
  int PushPublicStreamParam(const std::string& stream_id,
                            std::unique_ptr<PublicStreamParam>* holder,
                            bool update);

  SharedObserver observer_;
  EngineContextRef engine_;
  std::unique_ptr<RoomSignalingDispatcher> dispatcher_;
  std::unique_ptr<ServerCommandExecutor> server_command_executor_;
  std::unique_ptr<RoomMediaStateReporter> media_state_reporter_;
  int32_t signaling_state_ = 0;
  std::weak_ptr<RTCRoomEventSender> sender_;
  std::weak_ptr<FailReportManager> fail_report_manager_;
  const MessageStatistics message_statistics_;
  const std::string app_id_;
  const std::string room_id_;
  std::string session_id_;
  std::string token_;
  std::string user_id_;
  std::string vid_;
  int32_t av_sync_state_ = -1;
  std::string extra_info_;
  std::string shared_source_user_id_;
  std::string shared_stream_id_;
  bool silent_ = false;
  RoomRoleProfile role_profile_;
  std::string fg_labels_;
  int32_t subscribe_fallback_option_ = 0;
  int32_t publish_fallback_option_ = 0;
  bool publisher_profile_flag_ = false;
  // Steady-clock time (ns) at which the last join request was posted.
  int64_t join_send_time_ = 0;
  int64_t join_start_ns_ = 0;
  std::atomic<bool> token_error_{false};
  int32_t join_room_count_ = 0;
  int32_t join_attempt_count_ = 0;
  bool main_publish_wanted_ = false;
  bool screen_publish_active_ = false;
  std::mutex observers_mutex_;
  ReaderWriterGate observers_gate_;
  std::unordered_set<RoomStateObserver*> state_observers_;
  std::atomic<int32_t> room_state_{0};
  bool screen_publish_wanted_ = false;
  std::map<std::string, std::unique_ptr<StreamSubscriber>> subscribers_;
  std::map<std::string, RoomUserRecord> users_;
  std::map<std::string, RemoteStreamRecord> remote_streams_;
  bool auto_publish_ = true;
  bool auto_publish_screen_ = false;
  bool auto_subscribe_audio_ = true;
  bool auto_subscribe_video_ = true;
  std::unique_ptr<StreamPublisher> main_publisher_;
  std::unique_ptr<StreamPublisher> screen_publisher_;
  std::string main_stream_id_;
  std::string screen_stream_id_;
  int32_t ip_stack_kind_ = 0;
  int32_t network_type_ = 0;
  bool ice_interrupted_ = false;
  int32_t send_quality_ = 0;
  int32_t recv_quality_ = 0;
  // The session's sums of the statistics cycles (worker queue), and the
  // last cycle's record; LeaveRoom reports them and starts them anew.
  uint32_t total_sent_octets_ = 0;
  uint32_t total_received_octets_ = 0;
  vexortc::RtcRoomStats last_room_stats_;
  // Steady-clock time of the session's first join, 0 until then.
  int64_t join_time_ns_ = 0;
  NetworkQualitySmoother quality_smoother_;
  std::map<int32_t, int32_t> quality_priorities_;
  std::weak_ptr<LocalStreamOwner> local_stream_owner_;
  std::weak_ptr<PCSessionMux> mux_;
  std::string team_id_;
  std::string business_id_;
  std::string sdp_offer_;
  int32_t sdp_status_ = -1;
  bool enable_mutlichat_config_ = false;
  bool unbundle_mode_ = true;
  bool ondemand_enable_ = false;
  bool ondemand_default_ = false;
  bool accurate_video_stall_ = false;
  int32_t first_frame_timeout_ = 10000;
  bool user_notify_disabled_ = false;
  int32_t multi_chat_mode_ = 0;
  bool mute_replace_unsub_ = false;
  int32_t user_worker_type_ = 0;
  int32_t send_mode_ = 0;
  int32_t recv_mode_ = 0;
  uint32_t retry_delay_ = 100;
  uint32_t retry_total_ = 0;
  std::map<int32_t, int32_t> media_kind_map_;
  std::recursive_mutex timers_mutex_;
  std::unordered_map<std::string, std::unique_ptr<Transcoder>> transcoders_;
  std::unordered_map<std::string, std::string> transcode_json_;
  std::unordered_map<std::string, std::string> transcode_uids_;
  std::unordered_map<std::string, int64_t> transcode_data_timers_;
  std::unordered_map<std::string, int64_t> transcode_data_sent_ms_;
  int64_t transcode_data_msg_id_ = 202220220401;
  std::unique_ptr<PublicStreamer> public_streamer_;
  std::weak_ptr<RangeAudioCore> range_audio_;
  std::weak_ptr<SpatialAudioCore> spatial_audio_;
  std::weak_ptr<GameServerMessager> messager_;
  std::string publish_channel_name_;
  std::string publish_screen_channel_name_;
  std::vector<std::string> subscribe_channel_names_;
  int32_t publish_stream_flag_ = 1;
  int32_t forward_state_ = 0;
  std::map<std::string, std::string> forward_destinations_;
  std::string av_sync_audio_user_id_;
  std::string av_sync_video_user_id_;
  // An explicit role text that overrides the client role in the join.
  std::string role_text_;
  // The user's initial mute flags and whether the client supports stream
  // flags (document sharing), as the join request announces them.
  bool mute_audio_ = false;
  bool mute_video_ = false;
  bool support_stream_flags_ = false;
  SubscribeConfigStorage subscribe_storage_;
  vexortc::RemoteVideoConfig default_remote_video_config_;
  SubscribeStrategy* strategy_ = GetDefaultSubscribeStrategy();
  // (audio stream, video stream) flags of the main and the screen stream.
  std::pair<bool, bool> main_stream_flags_{true, true};
  std::pair<bool, bool> screen_stream_flags_{true, true};
};

}  // namespace vexo

#endif  // ROOM_CORE_RTC_ROOM_H_
