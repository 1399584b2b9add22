// The messaging kit: login and messages outside rooms. Every operation hands
// its work to the engine's messaging component (RtmManager) on the worker
// queue; answers come back as callback records.
//
// Operations are virtual so that a recording kit can stand in for the
// facades' tests; the kit itself has no subclasses.
#ifndef ENGINE_KIT_RTM_KIT_IMPL_BASE_H_
#define ENGINE_KIT_RTM_KIT_IMPL_BASE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {

class RtmManager;

class RtmKitImplBase : public LifetimeGuard {
 public:
  // Written in place of tokens and signatures in API-call records.
  static constexpr const char* kCredentialMask = "******";

  explicit RtmKitImplBase(const EngineContextRef& engine);
  ~RtmKitImplBase() override;

  // 0 accepted, -1 empty user id or no messaging component (also when the
  // worker queue is gone or stopped), -2 while a login is active.
  virtual int64_t Login(const char* token, const char* uid);
  virtual void Logout();
  virtual void UpdateLoginToken(const char* token);
  virtual void SetServerParams(const char* signature, const char* url);
  virtual void GetPeerOnlineStatus(const char* peer_user_id);
  // The sends return the message id at once; the outcome arrives as a
  // send-result event with that id. A binary send with a negative length,
  // or null data with a positive length, is refused with -1 and takes no id.
  virtual int64_t SendUserMessageOutsideRoom(const char* uid,
                                             const char* message,
                                             vexortc::MessageConfig config);
  virtual int64_t SendUserBinaryMessageOutsideRoom(
      const char* uid,
      int length,
      const uint8_t* message,
      vexortc::MessageConfig config);
  virtual int64_t SendServerMessage(const char* message);
  virtual int64_t SendServerBinaryMessage(int length, const uint8_t* message);

 private:
  EngineContextRef engine_;
  std::weak_ptr<RtmManager> rtm_manager_;
};

}  // namespace vexo

#endif  // ENGINE_KIT_RTM_KIT_IMPL_BASE_H_
