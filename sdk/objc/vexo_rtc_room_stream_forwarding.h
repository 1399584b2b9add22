// Stream forwarding to other rooms as both Objective-C room faces offer it:
// the destination list built from an NSArray of ForwardStreamConfiguration
// (shared by VexoRTCRoom and the engine kit), and the engine kit's copies of
// the room's forwarding methods and of -enableSubscribeSelf:, which act on
// the kit engine's current room.
#ifndef SDK_OBJC_VEXO_RTC_ROOM_STREAM_FORWARDING_H_
#define SDK_OBJC_VEXO_RTC_ROOM_STREAM_FORWARDING_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <vector>

#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {

// The engine's forward configuration of `configurations`: one entry per
// element, in array order, the UTF-8 texts of its token and room id (nil,
// or an element that is not a ForwardStreamConfiguration, gives null
// texts, which the engine skips). The texts belong to the array's strings:
// use the configuration while the array and the current autorelease pool
// live, for one engine call.
class ForwardStreamDestinations {
 public:
  explicit ForwardStreamDestinations(NSArray* configurations);
  ForwardStreamDestinations(const ForwardStreamDestinations&) = delete;
  ForwardStreamDestinations& operator=(const ForwardStreamDestinations&) =
      delete;

  // No destination (a nil or empty array): the callers answer -1 without
  // asking the engine.
  bool empty() const { return entries_.empty(); }
  const vexortc::ForwardStreamConfiguration& configuration() const {
    return configuration_;
  }

 private:
  std::vector<vexortc::ForwardStreamInfo> entries_;
  vexortc::ForwardStreamConfiguration configuration_;
};

}  // namespace vexo

// The engine kit's copies of the room's methods (same conversions and
// results) on its engine's current room; without an engine they call
// nothing and answer 0 (or nothing).
@interface VexoRTCEngineKit (VexoRTCRoomStreamForwarding)
// Whether automatic subscription also takes this user's own streams
// published from another device.
- (void)enableSubscribeSelf:(BOOL)enable;
// Forwards the published streams to the rooms of `configurations`
// (ForwardStreamConfiguration each); the engine's result (0 posted), -1 for
// a nil or empty array without a call, 0 without an engine.
- (int)startForwardStreamToRooms:(NSArray*)configurations;
// Replaces the destinations, as -startForwardStreamToRooms:.
- (int)updateForwardStreamToRooms:(NSArray*)configurations;
// Ends, pauses or resumes forwarding to every destination room.
- (void)stopForwardStreamToRooms;
- (void)pauseForwardStreamToAllRooms;
- (void)resumeForwardStreamToAllRooms;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_ROOM_STREAM_FORWARDING_H_
