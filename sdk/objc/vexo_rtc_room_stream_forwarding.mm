#include "sdk/objc/vexo_rtc_room_stream_forwarding.h"

#include <climits>

#include "sdk/objc/vexo_rtc_room_values.h"

namespace vexo {

ForwardStreamDestinations::ForwardStreamDestinations(NSArray* configurations) {
  const NSUInteger count = [configurations count];
  // The engine takes a 32-bit count; longer lists are cut there.
  const NSUInteger kept = count > INT_MAX ? INT_MAX : count;
  entries_.reserve(kept);
  for (NSUInteger i = 0; i < kept; ++i) {
    id element = [configurations objectAtIndex:i];
    vexortc::ForwardStreamInfo entry;
    if ([element isKindOfClass:[ForwardStreamConfiguration class]]) {
      ForwardStreamConfiguration* destination = element;
      entry.token = [destination.token UTF8String];
      entry.room_id = [destination.roomId UTF8String];
    }
    entries_.push_back(entry);
  }
  configuration_.forward_stream_dests = entries_.data();
  configuration_.dest_count = static_cast<int>(entries_.size());
}

}  // namespace vexo

@implementation VexoRTCEngineKit (VexoRTCRoomStreamForwarding)

- (void)enableSubscribeSelf:(BOOL)enable {
  if (vexortc::IRtcEngine* engine = [self rtcEngine])
    engine->enableSubscribeLocalStream(enable ? true : false);
}

- (int)startForwardStreamToRooms:(NSArray*)configurations {
  vexortc::IRtcEngine* engine = [self rtcEngine];
  if (!engine)
    return 0;
  vexo::ForwardStreamDestinations destinations(configurations);
  if (destinations.empty())
    return -1;
  return engine->startForwardStreamToRooms(destinations.configuration());
}

- (int)updateForwardStreamToRooms:(NSArray*)configurations {
  vexortc::IRtcEngine* engine = [self rtcEngine];
  if (!engine)
    return 0;
  vexo::ForwardStreamDestinations destinations(configurations);
  if (destinations.empty())
    return -1;
  return engine->updateForwardStreamToRooms(destinations.configuration());
}

- (void)stopForwardStreamToRooms {
  if (vexortc::IRtcEngine* engine = [self rtcEngine])
    engine->stopForwardStreamToRooms();
}

- (void)pauseForwardStreamToAllRooms {
  if (vexortc::IRtcEngine* engine = [self rtcEngine])
    engine->pauseForwardStreamToAllRooms();
}

- (void)resumeForwardStreamToAllRooms {
  if (vexortc::IRtcEngine* engine = [self rtcEngine])
    engine->resumeForwardStreamToAllRooms();
}

@end
