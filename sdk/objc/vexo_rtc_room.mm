#include "sdk/objc/vexo_rtc_room.h"

#include "sdk/objc/objc_retained.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_room_event_handler.h"

// One forwarding method: the delegate, loaded for the call, gets the same
// selector and arguments when it implements it.
#define VEXO_RTC_ROOM_FORWARD(declaration, selector_words, message) \
  -(void)VEXO_RTC_DELEGATE_UNWRAP declaration {                     \
    id<VexoRTCRoomDelegate> delegate = [self delegate];             \
    if ([delegate respondsToSelector:@selector(selector_words)])    \
      [[self delegate] VEXO_RTC_DELEGATE_UNWRAP message];           \
  }

@implementation VexoRTCRoom

- (instancetype)initWithRtcRoom:(vexortc::IRTCRoom*)rtcRoom
                         roomId:(NSString*)roomId {
  if ((self = [super init])) {
    _delegateSlot = new vexo::ObjcWeakSlot<id>();
    _roomId = [roomId copy];
    _rtcRoom = rtcRoom;
    _vexoRtcRoomEventHandler = new vexo::VexoRtcRoomEventHandler(self, self);
    if (_rtcRoom)
      _rtcRoom->setRtcRoomEventHandler(_vexoRtcRoomEventHandler);
  }
  return self;
}

- (NSString*)roomId {
  return _roomId;
}

- (id<VexoRTCRoomDelegate>)delegate {
  return [_delegateSlot->LoadRetained() autorelease];
}

- (void)setDelegate:(id<VexoRTCRoomDelegate>)delegate {
  _delegateSlot->Store(delegate);
}

- (void)setRtcRoomDelegate:(id<VexoRTCRoomDelegate>)delegate {
  // The block keeps the room and the delegate alive until it ran.
  vexo::ObjcRetained room(self);
  vexo::ObjcRetained held(delegate);
  vexo::RunOnEngineMsgQueue(
      ^{
        [room.get() setDelegate:held.get()];
      },
      false);
}

- (void)destroyResourceInternal {
  if (_rtcRoom) {
    _rtcRoom->destroy();
    _rtcRoom = nullptr;
  }
  delete _vexoRtcRoomEventHandler;
  _vexoRtcRoomEventHandler = nullptr;
}

- (void)destroyResource {
  vexo::ObjcRetained room(self);
  vexo::RunOnEngineMsgQueue(
      ^{
        [room.get() destroyResourceInternal];
      },
      true);
}

- (NSData*)TransCodeProfiletoJson:(VexoRTCLiveTranscoding*)transcoding
                           Action:(NSString*)action {
  return vexo::LiveTranscodingDocument(transcoding, action);
}

- (NSData*)getStreamJsonStr:(VexoRTCPublicStreaming*)streaming
                     Action:(NSString*)action {
  return vexo::RoomPublicStreamDocument(streaming, action);
}

- (NSData*)cloudRendingInfoToJson:(NSString*)info Action:(NSString*)action {
  return vexo::CloudRenderDocument(info, action);
}

- (void)dealloc {
  [self destroyResourceInternal];
  [_roomId release];
  delete _delegateSlot;
  [super dealloc];
}

VEXO_RTC_ROOM_FORWARDED_METHODS(VEXO_RTC_ROOM_FORWARD)

@end
