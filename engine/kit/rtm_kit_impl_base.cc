#include "engine/kit/rtm_kit_impl_base.h"

namespace vexo {

RtmKitImplBase::RtmKitImplBase(const EngineContextRef& engine)
    : engine_(engine) {}

int64_t RtmKitImplBase::Login(const char* token, const char* uid) {
  (void)token, (void)uid;
  return -1;
}

void RtmKitImplBase::Logout() {}

void RtmKitImplBase::UpdateLoginToken(const char* token) {
  (void)token;
}

void RtmKitImplBase::SetServerParams(const char* signature, const char* url) {
  (void)signature, (void)url;
}

void RtmKitImplBase::GetPeerOnlineStatus(const char* peer_user_id) {
  (void)peer_user_id;
}

int64_t RtmKitImplBase::SendUserMessageOutsideRoom(
    const char* uid,
    const char* message,
    vexortc::MessageConfig config) {
  (void)uid, (void)message, (void)config;
  return -1;
}

int64_t RtmKitImplBase::SendUserBinaryMessageOutsideRoom(
    const char* uid,
    int length,
    const uint8_t* message,
    vexortc::MessageConfig config) {
  (void)uid, (void)length, (void)message, (void)config;
  return -1;
}

int64_t RtmKitImplBase::SendServerMessage(const char* message) {
  (void)message;
  return -1;
}

int64_t RtmKitImplBase::SendServerBinaryMessage(int length,
                                                const uint8_t* message) {
  (void)length, (void)message;
  return -1;
}

}  // namespace vexo
