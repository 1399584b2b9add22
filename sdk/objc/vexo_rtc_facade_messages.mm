#include "sdk/objc/vexo_rtc_facade_messages.h"

#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
namespace facade_messages {

// Octets for the engine: never a null pointer, also for empty data.
const uint8_t* MessageOctets(NSData* message) {
  static const uint8_t kNone = 0;
  const void* bytes = [message bytes];
  return bytes ? static_cast<const uint8_t*>(bytes) : &kNone;
}

}  // namespace facade_messages

template <typename Engine>
int64_t FacadeSendUserMessageOutsideRoom(Engine* engine,
                                         NSString* uid,
                                         NSString* message,
                                         NSInteger config) {
  if (!engine)
    return 0;
  return engine->sendUserMessageOutsideRoom(
      [uid UTF8String], [message UTF8String],
      static_cast<vexortc::MessageConfig>(static_cast<int>(config)));
}

template <typename Engine>
int64_t FacadeSendUserBinaryMessageOutsideRoom(Engine* engine,
                                               NSString* uid,
                                               NSData* message,
                                               NSInteger config) {
  if (!engine)
    return 0;
  return engine->sendUserBinaryMessageOutsideRoom(
      [uid UTF8String], static_cast<int>([message length]),
      facade_messages::MessageOctets(message),
      static_cast<vexortc::MessageConfig>(static_cast<int>(config)));
}

template <typename Engine>
int64_t FacadeSendServerMessage(Engine* engine, NSString* message) {
  if (!engine)
    return 0;
  return engine->sendServerMessage([message UTF8String]);
}

template <typename Engine>
int64_t FacadeSendServerBinaryMessage(Engine* engine, NSData* message) {
  if (!engine)
    return 0;
  return engine->sendServerBinaryMessage(
      static_cast<int>([message length]),
      facade_messages::MessageOctets(message));
}

// The two engine interfaces the facades hold.
#define VEXO_FACADE_MESSAGES_FOR(Engine)                                \
  template int64_t FacadeSendUserMessageOutsideRoom<Engine>(            \
      Engine*, NSString*, NSString*, NSInteger);                        \
  template int64_t FacadeSendUserBinaryMessageOutsideRoom<Engine>(      \
      Engine*, NSString*, NSData*, NSInteger);                          \
  template int64_t FacadeSendServerMessage<Engine>(Engine*, NSString*); \
  template int64_t FacadeSendServerBinaryMessage<Engine>(Engine*, NSData*);
VEXO_FACADE_MESSAGES_FOR(vexortc::IRtcEngine)
VEXO_FACADE_MESSAGES_FOR(vexortc::IDAREvuro)
#undef VEXO_FACADE_MESSAGES_FOR

}  // namespace vexo
