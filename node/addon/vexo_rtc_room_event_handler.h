// The room event handler of one JavaScript room object: the engine calls it
// on its callback thread (onRangeAudioInfo on its worker thread); each
// operation copies its arguments into one closure and queues it on the
// room's thread-safe function "VexoRTCRoomCallback". On the JavaScript
// thread the closure builds the event object {"Type", "Object"} and calls
// the room's callback with it.
//
// Ownership: made, registered and freed by its VexoRTCRoom (node/
// vexo_rtc_room.h), which frees it only after IRTCRoom::destroy has
// returned, so no engine thread is inside an operation then. The function
// lives in `m_callbackTsfn`, a handle shared with the function's finaliser:
// freeing the handler does not release it (the room does that, after the
// handler is gone), and a function that Node-API finalises at environment
// teardown is forgotten there, so a later hand-over answers
// kVexoNoCallbackFunction instead of touching freed memory.
//
// Failure: a hand-over that is refused drops the event; the operation's exit
// line shows the refusal's status. Operations the room does not report keep
// the interface's empty body and deliver nothing.
#ifndef NODE_ADDON_VEXO_RTC_ROOM_EVENT_HANDLER_H_
#define NODE_ADDON_VEXO_RTC_ROOM_EVENT_HANDLER_H_

#include <napi.h>

#include <functional>
#include <memory>

#include "node/bridge/callback_handle.h"
#include "vexortc/vexo_rtc_event_handler.h"
#include "vexortc/vexo_rtc_room.h"

// The room's hold on its thread-safe function.
using VexoRoomCallbackHandle = VexoCallbackHandle<Napi::ThreadSafeFunction>;

class VexoRTCRoomEventHandler : public vexortc::IRTCRoomEventHandler,
                                public vexortc::IRangeAudioObserver {
 public:
  VexoRTCRoomEventHandler();
  // Empty: the thread-safe function is not released here.
  ~VexoRTCRoomEventHandler() override;

  // Hands `deliver` to the JavaScript thread, where it runs with the
  // environment and the room's callback. Any thread. Answers the hand-over's
  // status: 0 when queued; otherwise the closure was destroyed unrun.
  int Queue(std::function<void(Napi::Env, Napi::Function)> deliver);

  // Room, user and stream events.
  void onRoomStateChanged(const char* room_id,
                          const char* uid,
                          int state,
                          const char* extra_info) override;
  void onStreamStateChanged(const char* room_id,
                            const char* uid,
                            int state,
                            const char* extra_info) override;
  void onLeaveRoom(const vexortc::RtcRoomStats& stats) override;
  void onTokenWillExpire() override;
  void onRoomStats(const vexortc::RtcRoomStats& stats) override;
  void onLocalStreamStats(const vexortc::LocalStreamStats& stats) override;
  void onRemoteStreamStats(const vexortc::RemoteStreamStats& stats) override;
  void onUserJoined(const vexortc::UserInfo& user_info, int elapsed) override;
  void onUserLeave(const char* uid, vexortc::UserOfflineReason reason) override;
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
  void onStreamSubscribed(vexortc::SubscribeState state_code,
                          const char* user_id,
                          const vexortc::SubscribeConfig& info) override;
  // Messages and their send results.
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
  // Bans and audio-video sync.
  void onVideoStreamBanned(const char* uid, bool banned) override;
  void onAVSyncStateChange(vexortc::AVSyncState state) override;
  void onAudioStreamBanned(const char* uid, bool banned) override;
  // Forwarding, network quality and range audio; counts of 0 or less give
  // empty arrays and the array is then not read.
  void onForwardStreamStateChanged(vexortc::ForwardStreamStateInfo* infos,
                                   int info_count) override;
  void onForwardStreamEvent(vexortc::ForwardStreamEventInfo* infos,
                            int info_count) override;
  void onNetworkQuality(const vexortc::NetworkQualityStats& local_quality,
                        const vexortc::NetworkQualityStats* remote_qualities,
                        int remote_quality_num) override;
  void onRangeAudioInfo(const vexortc::RangeAudioInfo* range_audio_info,
                        int len) override;

  // Set by the room before it registers the handler; never changed after.
  std::shared_ptr<VexoRoomCallbackHandle> m_callbackTsfn;

#ifdef VEXO_NODE_TEST_HOOKS
  // Room event closures made and not yet destroyed.
  static int LiveClosuresForTest();
#endif
};

#endif  // NODE_ADDON_VEXO_RTC_ROOM_EVENT_HANDLER_H_
