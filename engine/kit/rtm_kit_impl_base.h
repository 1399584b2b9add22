// The messaging kit: login and messages outside rooms.
// Operations that nothing implements yet answer "not available" (-1, false
// or null) without side effects.
#ifndef ENGINE_KIT_RTM_KIT_IMPL_BASE_H_
#define ENGINE_KIT_RTM_KIT_IMPL_BASE_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {

class RtmKitImplBase {
 public:
  explicit RtmKitImplBase(const EngineContextRef& engine);

  int64_t Login(const char* token, const char* uid);
  void Logout();
  void UpdateLoginToken(const char* token);
  void SetServerParams(const char* signature, const char* url);
  void GetPeerOnlineStatus(const char* peer_user_id);
  int64_t SendUserMessageOutsideRoom(const char* uid,
                                     const char* message,
                                     vexortc::MessageConfig config);
  int64_t SendUserBinaryMessageOutsideRoom(const char* uid,
                                           int length,
                                           const uint8_t* message,
                                           vexortc::MessageConfig config);
  int64_t SendServerMessage(const char* message);
  int64_t SendServerBinaryMessage(int length, const uint8_t* message);

 private:
  EngineContextRef engine_;
};

}  // namespace vexo

#endif  // ENGINE_KIT_RTM_KIT_IMPL_BASE_H_
