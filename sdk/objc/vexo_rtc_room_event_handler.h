// The bridge that carries one room's events to the Objective-C room
// (VexoRTCRoom), which forwards them to its delegate; the users' publish
// and unpublish notices go to the room's delegate directly.
//
// The room creates the bridge with itself as both references, installs it
// with setRtcRoomEventHandler and deletes it after the IRTCRoom is
// destroyed; the bridge holds both references weakly. The engine calls
// every operation on "rtc_callback_queue", one at a time; each one runs in
// an ObjcBridgeScope, asks respondsToSelector: with the selector it sends
// and calls the receiver synchronously on that thread. Nothing is reported
// back to the engine.
#ifndef SDK_OBJC_VEXO_RTC_ROOM_EVENT_HANDLER_H_
#define SDK_OBJC_VEXO_RTC_ROOM_EVENT_HANDLER_H_

#ifdef __OBJC__

#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_rtc_event_delegates.h"
#include "vexortc/vexo_rtc_event_handler.h"

namespace vexo {

class VexoRtcRoomEventHandler : public vexortc::IRTCRoomEventHandler {
 public:
  // `room` (a VexoRTCRoom) is the first argument of every selector and the
  // source of the delegate of the publish notices; `target` receives the
  // other selectors. Both are held weakly.
  VexoRtcRoomEventHandler(id room, id target);
  ~VexoRtcRoomEventHandler() override;
  VexoRtcRoomEventHandler(const VexoRtcRoomEventHandler&) = delete;
  VexoRtcRoomEventHandler& operator=(const VexoRtcRoomEventHandler&) = delete;

  // Points the forwarded selectors at another object; any thread.
  void setTarget(id target);

  void onRoomStateChanged(const char* room_id,
                          const char* uid,
                          int state,
                          const char* extra_info) override;
  void onStreamStateChanged(const char* room_id,
                            const char* uid,
                            int state,
                            const char* extra_info) override;
  // The statistics are filled as onRoomStats fills them.
  void onLeaveRoom(const vexortc::RtcRoomStats& stats) override;
  void onRoomWarning(int warn) override;
  void onRoomError(int err) override;
  void onTokenWillExpire() override;
  void onRoomStats(const vexortc::RtcRoomStats& stats) override;
  void onLocalStreamStats(const vexortc::LocalStreamStats& stats) override;
  void onRemoteStreamStats(const vexortc::RemoteStreamStats& stats) override;
  void onUserJoined(const vexortc::UserInfo& user_info, int elapsed) override;
  void onUserLeave(const char* uid, vexortc::UserOfflineReason reason) override;
  void onMuteAllRemoteAudio(const char* uid,
                            vexortc::MuteState mute_state) override;
  void onMuteAllRemoteVideo(const char* uid,
                            vexortc::MuteState mute_state) override;
  void onStreamRemove(const vexortc::MediaStreamInfo& stream,
                      vexortc::StreamRemoveReason reason) override;
  void onStreamAdd(const vexortc::MediaStreamInfo& stream) override;
  void onUserPublishStream(const char* uid,
                           vexortc::MediaStreamType type) override;
  void onUserUnpublishStream(const char* uid,
                             vexortc::MediaStreamType type,
                             vexortc::StreamRemoveReason reason) override;
  void onUserPublishScreen(const char* uid,
                           vexortc::MediaStreamType type) override;
  void onUserUnpublishScreen(const char* uid,
                             vexortc::MediaStreamType type,
                             vexortc::StreamRemoveReason reason) override;
  // States other than 1, 2 and 3 arrive as 0.
  void onStreamSubscribed(vexortc::SubscribeState state_code,
                          const char* user_id,
                          const vexortc::SubscribeConfig& info) override;
  void onStreamPublishSuccess(const char* user_id, bool is_screen) override;
  void onRoomMessageReceived(const char* uid, const char* message) override;
  void onRoomBinaryMessageReceived(const char* uid,
                                   int size,
                                   const uint8_t* message) override;
  void onUserMessageReceived(const char* uid, const char* message) override;
  void onUserBinaryMessageReceived(const char* uid,
                                   int size,
                                   const uint8_t* message) override;
  void onUserMessageSendResult(int64_t msgid, int error) override;
  void onRoomMessageSendResult(int64_t msgid, int error) override;
  void onVideoStreamBanned(const char* uid, bool banned) override;
  void onAVSyncStateChange(vexortc::AVSyncState state) override;
  void onAudioStreamBanned(const char* uid, bool banned) override;
  void onForwardStreamStateChanged(vexortc::ForwardStreamStateInfo* infos,
                                   int info_count) override;
  void onForwardStreamEvent(vexortc::ForwardStreamEventInfo* infos,
                            int info_count) override;
  void onNetworkQuality(const vexortc::NetworkQualityStats& local_quality,
                        const vexortc::NetworkQualityStats* remote_qualities,
                        int remote_quality_num) override;

 private:
  // Runs `send` (target, room) when the target implements `selector`.
  template <typename Send>
  void Forward(SEL selector, Send&& send);
  // Runs `send` (room's delegate, room) when that delegate implements
  // `selector`.
  template <typename Send>
  void ForwardToRoomDelegate(SEL selector, Send&& send);

  ObjcWeakSlot<id> target_;
  ObjcWeakSlot<id> room_;
};

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_ROOM_EVENT_HANDLER_H_
