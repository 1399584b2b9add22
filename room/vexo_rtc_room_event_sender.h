// The room event sender: turns what happens in a room into callback records
// (BusMessage type 0x10005, or 0x10007 for statistics and volumes) on the
// engine's bus. The event handler manager takes the records over to
// "rtc_callback_queue" and calls the application's handlers, reading the
// values by position, so the parameter order of every record is binding.
//
// Every record starts with "callback_name", "room_id" and (but for the six
// message events and OnNeedAvatar) "session_id". Every value is an owned copy;
// the caller's texts and arrays may go as soon as a call returns. The records
// take no lock: the room core calls them on the worker queue, which also sets
// the session id.
//
// The room manager's own sender (no room id) also tells engine components of
// the rooms' lifecycle: it keeps the ids of the rooms that joined and calls
// its RoomLifecycleObservers when the last of them left and when a room's
// local main publisher was made or ended. The observer set is guarded by a
// writer-preferring gate (the notices walk it under the reader side, so an
// observer must not add or remove itself from inside a notice); the id set
// by a mutex.
#ifndef ROOM_VEXO_RTC_ROOM_EVENT_SENDER_H_
#define ROOM_VEXO_RTC_ROOM_EVENT_SENDER_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/engine/reader_writer_gate.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "stats/traces/frame_traces.h"
#include "vexortc/vexo_rtc_event_handler.h"

namespace vexo {

// One entry of an audio volume indication as the audio side reports it.
struct SpeakerVolumeEntry {
  const char* user_id = nullptr;
  uint32_t linear_volume = 0;
  uint32_t nonlinear_volume = 0;
};

// What the room manager's event sender tells engine components about the
// rooms; the server configuration manager implements it.
class RoomLifecycleObserver {
 public:
  virtual ~RoomLifecycleObserver() = default;
  virtual void OnLastRoomLeave() = 0;
  // `text` is the id of the room whose local main publisher was made.
  virtual void OnLocalPublisherCreate(const std::string& text) = 0;
  virtual void OnLocalPublisherDestroy() = 0;
};

class RTCRoomEventSender : public vexortc::IRTCRoomEventHandler,
                           public FrameStateObserver {
 public:
  RTCRoomEventSender(const EngineContextRef& engine,
                     const std::string& room_id,
                     const std::string& session_id);
  ~RTCRoomEventSender() override;

  // Later records carry this session id.
  void SetSessionId(const std::string& session_id);
  const std::string& room_id() const { return room_id_; }
  const std::string& session_id() const { return session_id_; }

  // Room lifecycle. Adding a present observer or removing an absent one
  // changes nothing; the sender does not own them.
  void AddObserver(RoomLifecycleObserver* observer);
  void RemoveObserver(RoomLifecycleObserver* observer);
  // A room starts joining: true when no other room was in the set (it is
  // the engine's first room).
  bool AddRoomId(const std::string& room_id);
  // A room left: when taking its id out leaves the set empty, every
  // observer's OnLastRoomLeave. An id not in the set changes nothing.
  void RemoveRoomId(const std::string& room_id);
  size_t room_id_count();
  // Every observer's OnLocalPublisherCreate (room id) or
  // OnLocalPublisherDestroy.
  void NotifyLocalPublisherCreate(const std::string& room_id);
  void NotifyLocalPublisherDestroy();

  // Room, user and stream events.
  void OnRoomStateChanged(const char* room_id,
                          const char* user_id,
                          int state,
                          const char* extra_info);
  void OnStreamStateChanged(const char* room_id,
                            const char* user_id,
                            int state,
                            const char* extra_info);
  void OnLeaveRoom(const vexortc::RtcRoomStats& stats);
  void OnRoomWarning(int warning);
  void OnRoomError(int error);
  void OnTokenWillExpire();
  void OnRtcStats(const vexortc::RtcRoomStats& stats);
  void OnLocalStreamStats(const vexortc::LocalStreamStats& stats);
  void OnRemoteStreamStats(const vexortc::RemoteStreamStats& stats);
  void OnUserJoined(const vexortc::UserInfo& user_info, int elapsed);
  void OnUserOffline(const char* user_id, int reason);
  void OnMuteAllRemoteAudio(const char* user_id, int mute_state);
  void OnMuteAllRemoteVideo(const char* user_id, int mute_state);
  void OnStreamRemove(const vexortc::MediaStreamInfo& stream, int reason);
  void OnStreamAdd(const vexortc::MediaStreamInfo& stream);
  void OnUserPublishStream(const char* user_id, int type);
  void OnUserUnPublishStream(const char* user_id, int type, int reason);
  void OnUserPublishScreen(const char* user_id, int type);
  void OnUserUnPublishScreen(const char* user_id, int type, int reason);
  void OnStreamSubscribed(int state,
                          const char* user_id,
                          const vexortc::SubscribeConfig& info);
  void OnStreamPublishSucceed(const char* user_id, bool is_screen);

  // Message events (no "session_id").
  void OnRoomMessageReceived(const char* user_id, const char* message);
  void OnRoomBinaryMessageReceived(const char* user_id,
                                   int size,
                                   const uint8_t* message);
  void OnUserMessageReceived(const char* user_id, const char* message);
  void OnUserBinaryMessageReceived(const char* user_id,
                                   int size,
                                   const uint8_t* message);
  void OnUserMessageSendResult(int64_t message_id, int error);
  void OnRoomMessageSendResult(int64_t message_id, int error);

  void OnRoomModeChanged(int mode);
  void OnSubscribe(const char* user_id, bool is_reconnect);
  void OnUnSubscribe(const char* user_id, bool is_reconnect);
  void OnNeedAvatar(const char* user_id);
  void OnVideoStreamBanned(const char* user_id, bool banned);
  void OnAVSyncStateChange(int state);
  void OnAudioStreamBanned(const char* user_id, bool banned);
  void OnForwardStreamStateChanged(const vexortc::ForwardStreamStateInfo* infos,
                                   int count);
  void OnForwardStreamEvent(const vexortc::ForwardStreamEventInfo* infos,
                            int count);

  // The sender's own operations.
  void OnAudioVolumeIndication(const SpeakerVolumeEntry* speakers,
                               uint32_t count,
                               int total_volume);
  void OnUserMuteAudio(const char* user_id, int mute_state);
  void OnUserEnableLocalAudio(const char* user_id, bool enabled);
  void OnUserStartAudioCapture(const char* user_id);
  void OnUserStopAudioCapture(const char* user_id);
  void OnUserStartVideoCapture(const char* user_id);
  void OnUserStopVideoCapture(const char* user_id);
  void OnFirstLocalAudioFrame(int index);
  void OnFirstRemoteAudioFrame(const vexortc::RemoteStreamKey& key);
  void OnLocalAudioStateChanged(int state, int error);
  void OnRemoteAudioStateChanged(const vexortc::RemoteStreamKey& key,
                                 int state,
                                 int reason);
  void OnSimulcastSubscribeFallback(const vexortc::RemoteStreamSwitch& event);
  void OnFirstLocalVideoFrameCaptured(int index, vexortc::VideoFrameInfo info);
  void OnLocalVideoSizeChanged(int index, const vexortc::VideoFrameInfo& info);
  void OnRemoteVideoSizeChanged(vexortc::RemoteStreamKey key,
                                const vexortc::VideoFrameInfo& info);
  void OnFirstRemoteVideoFrameRendered(vexortc::RemoteStreamKey key,
                                       const vexortc::VideoFrameInfo& info);
  void OnUserMuteVideo(const char* user_id, int mute_state);
  void OnUserEnableLocalVideo(const char* user_id, bool enabled);
  void OnLocalVideoStateChanged(int index, int state, int error);
  void OnRemoteVideoStateChanged(vexortc::RemoteStreamKey key,
                                 int state,
                                 int reason);
  // The frame traces' state changes (FrameStateObserver).
  void OnAudioFrameSendStateChanged(const vexortc::RtcUser& user,
                                    int state) override;
  void OnVideoFrameSendStateChanged(const vexortc::RtcUser& user,
                                    int state) override;
  void OnScreenVideoFrameSendStateChanged(const vexortc::RtcUser& user,
                                          int state) override;
  void OnAudioFramePlayStateChanged(const vexortc::RtcUser& user,
                                    int state) override;
  void OnVideoFramePlayStateChanged(const vexortc::RtcUser& user,
                                    int state) override;
  void OnScreenVideoFramePlayStateChanged(const vexortc::RtcUser& user,
                                          int state) override;
  void OnNetworkQuality(
      const vexortc::NetworkQualityStats& local,
      const std::vector<vexortc::NetworkQualityStats>& remote);

  // The interface's operations map onto the operations above; the three
  // whose events the room reports otherwise have empty bodies.
  void onRoomStateChanged(const char* room_id,
                          const char* uid,
                          int state,
                          const char* extra_info) override;
  void onStreamStateChanged(const char* room_id,
                            const char* uid,
                            int state,
                            const char* extra_info) override;
  void onLeaveRoom(const vexortc::RtcRoomStats& stats) override;
  void onRoomWarning(int warn) override;
  void onRoomError(int err) override;
  void onTokenWillExpire() override;
  void onRoomStats(const vexortc::RtcRoomStats& stats) override;
  void onUserJoined(const vexortc::UserInfo& user_info, int elapsed) override;
  void onUserLeave(const char* uid, vexortc::UserOfflineReason reason) override;
  void onMaximumScreenShareFpsUpdated(int) override {}
  void onMaximumScreenSharePixelsUpdated(int) override {}
  void onNetworkQuality(const vexortc::NetworkQualityStats&,
                        const vexortc::NetworkQualityStats*,
                        int) override {}

 private:
  // Starts a record with "callback_name", "room_id" and, when asked,
  // "session_id".
  class Record;
  void OnFrameState(int32_t callback_id,
                    const char* function,
                    const vexortc::RtcUser& user,
                    int state,
                    bool send);
  void OnRemoteVideoKeyEvent(int32_t callback_id,
                             const char* index_name,
                             const vexortc::RemoteStreamKey& key,
                             const vexortc::VideoFrameInfo& info);

  const std::string room_id_;
  std::string session_id_;
  EngineContextRef engine_;
  std::mutex room_ids_mutex_;
  std::unordered_set<std::string> room_ids_;
  ReaderWriterGate observer_gate_;
  std::unordered_set<RoomLifecycleObserver*> observers_;
};

// The nonlinear total volume of an indication: 20 * ln(total / 255 + 1e-20),
// at least -127, truncated toward zero.
int NonlinearTotalVolume(int total_volume);

}  // namespace vexo

#endif  // ROOM_VEXO_RTC_ROOM_EVENT_SENDER_H_
