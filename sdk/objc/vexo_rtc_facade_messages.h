// The messaging forwarders outside rooms the engine kit and the video
// object share, over either engine interface. `Engine` is
// vexortc::IRtcEngine or vexortc::IDAREvuro (the two forms made in the
// source file); a null `engine` makes no call and gives 0. The answers are
// the engine's message ids. Binary messages reach the engine as their
// octets, never as a null pointer (also for empty or nil data). Any thread
// (the facades call them on the application's).
#ifndef SDK_OBJC_VEXO_RTC_FACADE_MESSAGES_H_
#define SDK_OBJC_VEXO_RTC_FACADE_MESSAGES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <cstdint>

namespace vexo {

// `message` to user `uid` with message config `config`.
template <typename Engine>
int64_t FacadeSendUserMessageOutsideRoom(Engine* engine,
                                         NSString* uid,
                                         NSString* message,
                                         NSInteger config);
template <typename Engine>
int64_t FacadeSendUserBinaryMessageOutsideRoom(Engine* engine,
                                               NSString* uid,
                                               NSData* message,
                                               NSInteger config);
// `message` to the application server.
template <typename Engine>
int64_t FacadeSendServerMessage(Engine* engine, NSString* message);
template <typename Engine>
int64_t FacadeSendServerBinaryMessage(Engine* engine, NSData* message);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_FACADE_MESSAGES_H_
