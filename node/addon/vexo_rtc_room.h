// The native class of the JavaScript class "VexoRTCRoom" (exported as
// "zolvanRoom"): one engine room (IRTCRoom) per JavaScript object, with its
// own callback and its own room event handler (node/
// vexo_rtc_room_event_handler.h) that delivers the room's events to it.
//
// States: Live (the constructor obtained a room and registered the
// handler), Empty (the constructor's arguments were refused, there was no
// engine, or the engine refused the room id) and Destroyed (after destroy,
// or after destroyDAREvuro ended the room). Empty and Destroyed answer every
// method with -1 (getRoomId with the empty string) and call nothing.
//
// Ownership: the engine room, the handler and the room's thread-safe
// function live in a record that the process-wide list of live rooms holds
// as well as the object, so that a Live object collected without destroy
// keeps delivering its events, and destroyDAREvuro can still end its room
// before the engine goes (EndAllRooms). Ending a room destroys the engine
// room, then frees the handler, then releases the function; closures queued
// before still arrive, and once every room is ended nothing of a room keeps
// the Node.js event loop alive.
//
// Threads: every method, the constructor, the destructor and EndAllRooms run
// on the JavaScript thread; only the handler runs on engine threads.
#ifndef NODE_ADDON_VEXO_RTC_ROOM_H_
#define NODE_ADDON_VEXO_RTC_ROOM_H_

#include <napi.h>

#include <memory>
#include <string>

#include "node/addon/vexo_darevuro.h"
#include "node/addon/vexo_method_tables.h"
#include "node/addon/vexo_rtc_room_event_handler.h"
#include "vexortc/vexo_rtc_room.h"

// A room as the object and the list of live rooms share it.
struct VexoRTCRoomRecord {
  // The engine's room: null until the constructor obtains one, and again
  // once the room is ended.
  vexortc::IRTCRoom* m_pRtcRoom = nullptr;
  // The room id given to the constructor; emptied when the room is ended.
  std::string m_roomId;
  // The handler this room made and owns; null once the room is ended.
  VexoRTCRoomEventHandler* m_pRtcRoomHandler = nullptr;
  // The room's hold on "VexoRTCRoomCallback" (also the handler's).
  std::shared_ptr<VexoRoomCallbackHandle> callback;
};

class VexoRTCRoom : public Napi::ObjectWrap<VexoRTCRoom> {
 public:
  // Defines the JavaScript class "VexoRTCRoom" with its 36 methods in the
  // order of VEXO_RTC_ROOM_METHODS.
  static Napi::Function DefineJsClass(Napi::Env env);

  // new zolvanRoom(room_id: string, callback: function): asks the engine of
  // the video object for the room and registers the room's handler, whose
  // events reach `callback` as {"Type", "Object"} on the JavaScript thread.
  // The object stays Empty (no room, no thread-safe function) when the
  // arguments are of the wrong kind, when no engine was created, or when
  // the engine refuses the room id.
  explicit VexoRTCRoom(const Napi::CallbackInfo& info);
  // Prints "VexoRTCRoom destructure"; a Live room stays alive and keeps
  // delivering events until destroy or destroyDAREvuro ends it.
  ~VexoRTCRoom() override;

  // Ends every room still live, collected or not, as destroy does; the
  // thread-safe functions are released unless `release_callbacks` is false
  // (the environment is being torn down: Node-API finalises them itself).
  // Called by the video object before it destroys the engine.
  static void EndAllRooms(bool release_callbacks);

  // The JavaScript methods. Every one answers -1 (a number) on an Empty or
  // Destroyed object, without a range or spatial audio interface, or when a
  // positional argument is missing or of the wrong kind (logged, no
  // JavaScript error, no engine call). A key of an object argument that is
  // missing or of the wrong kind leaves a pending JavaScript error (the
  // caller receives it), reads as 0, false or "" together with every later
  // key of the call, and the engine is still called.
  // getRoomId(): the room id given to the constructor; "" without a room.
  // destroy(): ends the room (engine room, handler, thread-safe function):
  //   0; events queued before still arrive afterwards.
  // joinRoom(token: string, user: {uid, extra_info}, config:
  //   {room_profile_type, is_auto_subscribe_audio, is_auto_subscribe_video,
  //   is_auto_publish, remote_video_config: {framerate, resolution_width,
  //   resolution_height}}): the engine's result (0 posted, -1 invalid ids,
  //   -2 refused); the outcome arrives as "onRoomStateChanged".
  // leaveRoom(): 0; "onLeaveRoom" follows.
  // setUserVisibility(enable: boolean), setMultiDeviceAVSync(audio_user_id:
  //   string), updateToken(token: string): 0.
  // setRemoteVideoConfig(user_id: string, config: {framerate,
  //   resolution_width, resolution_height}): 0.
  // publishStream(media_type), unpublishStream(media_type): the media bits
  //   (1 audio, 2 video, 3 both) unchanged: 0.
  // publishScreen(media_type), unpublishScreen(media_type),
  //   subscribeStream(user_id, media_type), unsubscribeStream(user_id,
  //   media_type), subscribeScreen(user_id, media_type),
  //   unsubscribeScreen(user_id, media_type): 2 and 3 as they are, any other
  //   number as 1 (audio): 0.
  // pauseAllSubscribedStream(type), resumeAllSubscribedStream(type): 0
  //   audio, 1 video, 2 both: 0.
  // sendUserMessage(user_id: string, message: string, config: number): 0
  //   (the message id is logged; "onUserMessageSendResult" follows).
  // sendUserBinaryMessage(user_id: string, length: number, data:
  //   TypedArray, config: number), sendRoomMessage(message: string),
  //   sendRoomBinaryMessage(size: number, data: TypedArray): the message id
  //   or the engine's negative code. The length counts octets of the view,
  //   whatever its element kind: below 0 or above the view's length in
  //   octets it is refused with -1.
  // startForwardStreamToRooms(config: {forward_stream_dests: {room_id,
  //   token}[]}), updateForwardStreamToRooms(config): the engine's result
  //   (-1 without destinations).
  // stopForwardStreamToRooms(), pauseForwardStreamToAllRooms(),
  //   resumeForwardStreamToAllRooms(): 0.
  // enableRangeAudio(enable: boolean), registerRangeAudioObserver(): 0; the
  //   factors then arrive as "onRangeAudioInfo".
  // updateReceiveRange({min, max}), updateRangePosition({x, y, z}),
  //   setAttenuationModel(type: number, coefficient: number (a 32-bit
  //   float)): the engine's result (-1 for an invalid range).
  // enableSpatialAudio(enable: boolean), disableRemoteOrientation(): 0.
  // updateSpatialPosition({x, y, z}), updateSelfOrientation({forward,
  //   right, up}: each {x, y, z}, 32-bit floats): the engine's result.
  VEXO_RTC_ROOM_METHODS(VEXO_NODE_DECLARE)

  // Left empty and never released (suppress-destruct).
  static Napi::FunctionReference constructor;

#ifdef VEXO_NODE_TEST_HOOKS
  // Test builds only: the room's handler (null unless Live).
  VexoRTCRoomEventHandler* HandlerForTest() const {
    return record_->m_pRtcRoomHandler;
  }
  // Test builds only: whether the object made a thread-safe function.
  bool HasCallbackForTest() const {
    return record_->callback != nullptr;
  }
  // Test builds only: the next `count` hand-overs of the room fail as they
  // do while Node-API closes the function.
  void FailHandOversForTest(int count);
  // Test builds only: rooms that are live now, and the handler of the
  // `index`-th of them (null when there is none), collected or not.
  static int LiveRoomsForTest();
  static VexoRTCRoomEventHandler* LiveHandlerForTest(int index);
#endif

 private:
  std::shared_ptr<VexoRTCRoomRecord> record_;
};

#endif  // NODE_ADDON_VEXO_RTC_ROOM_H_
