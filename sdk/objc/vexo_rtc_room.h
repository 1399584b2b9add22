// VexoRTCRoom, the Objective-C room over one IRTCRoom, in the form its
// event bridge needs: it owns the bridge (VexoRtcRoomEventHandler),
// answers the forwarded room selectors by passing each on to its delegate,
// and tears the room down. The delegate is held weakly.
#ifndef SDK_OBJC_VEXO_RTC_ROOM_H_
#define SDK_OBJC_VEXO_RTC_ROOM_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_rtc_event_delegates.h"
#include "sdk/objc/vexo_rtc_stream_documents.h"
#include "vexortc/vexo_rtc_room.h"

namespace vexo {
class VexoRtcRoomEventHandler;
}  // namespace vexo

@interface VexoRTCRoom : NSObject {
  vexortc::IRTCRoom* _rtcRoom;
  NSString* _roomId;
  vexo::VexoRtcRoomEventHandler* _vexoRtcRoomEventHandler;
  vexo::ObjcWeakSlot<id>* _delegateSlot;
}

// Takes ownership of `rtcRoom` (freed by -destroyResource or at
// deallocation), creates the event bridge with the new object as both of
// its references and installs it on the room. A null room gives a room
// object without engine room: its events never arrive. nil only when the
// superclass initialiser fails.
- (instancetype)initWithRtcRoom:(vexortc::IRTCRoom*)rtcRoom
                         roomId:(NSString*)roomId;

// The room id given at creation.
@property(nonatomic, readonly) NSString* roomId;
// The application's room delegate, held weakly (nil once it went); the
// setter stores it at once, on the calling thread.
@property(nonatomic, assign) id<VexoRTCRoomDelegate> delegate;
// Stores the delegate asynchronously on the engine message queue
// ("VexoRtcEngineMsgQueue"); events before that find the previous one.
- (void)setRtcRoomDelegate:(id<VexoRTCRoomDelegate>)delegate;
// Destroys the engine room (no event arrives afterwards), then deletes the
// bridge; synchronously on the engine message queue. Later calls do
// nothing.
- (void)destroyResource;

// The transcoding document of `transcoding` with `action` as compact UTF-8
// JSON; nil for a nil transcoding or one with non-JSON advancedConfig or
// authInfo.
- (NSData*)TransCodeProfiletoJson:(VexoRTCLiveTranscoding*)transcoding
                           Action:(NSString*)action;
// The room's public-stream document of `streaming` with `action`: bitrates
// in kbps, both mode keys always, no "roomId" key without a room id; nil for
// a nil streaming.
- (NSData*)getStreamJsonStr:(VexoRTCPublicStreaming*)streaming
                     Action:(NSString*)action;
// The cloud-render document of the rendering information `info` with
// `action` ("started", "changed", "stopped"); nil for a nil info.
- (NSData*)cloudRendingInfoToJson:(NSString*)info Action:(NSString*)action;

// The forwarded room selectors: each one, when the delegate implements
// the same selector, sends it to the delegate with the same arguments,
// synchronously on the calling thread (the engine's callback thread).
VEXO_RTC_ROOM_FORWARDED_METHODS(VEXO_RTC_DELEGATE_DECLARE)
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_ROOM_H_
