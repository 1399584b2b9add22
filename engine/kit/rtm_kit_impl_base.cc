#include "engine/kit/rtm_kit_impl_base.h"

#include <string>
#include <utility>
#include <vector>

#include "base/engine/source_location.h"
#include "engine/bus/vexo_rtc_api_params.h"
#include "engine/engine_service_components.h"
#include "engine/kit/kit_operation.h"
#include "room/manager/rtm_manager.h"

namespace vexo {
namespace rtm_kit_impl_base {

std::string TextOrEmpty(const char* text) {
  return text ? std::string(text) : std::string();
}

// A copy of the caller's octets; null when the length is negative or the
// data is null with a positive length.
std::shared_ptr<const std::vector<uint8_t>> CopyOctets(int length,
                                                       const uint8_t* data) {
  if (length < 0 || (length > 0 && !data))
    return nullptr;
  if (length == 0)
    return std::make_shared<const std::vector<uint8_t>>();
  return std::make_shared<const std::vector<uint8_t>>(data, data + length);
}

}  // namespace rtm_kit_impl_base

RtmKitImplBase::RtmKitImplBase(const EngineContextRef& engine)
    : engine_(engine), rtm_manager_(GetRtmManager(engine_)) {
  // Messages outside rooms count in the engine's message statistics.
  std::shared_ptr<RtmManager> rtm = rtm_manager_.lock();
  std::shared_ptr<StatsReportController> controller =
      GetStatsReportController(engine_);
  if (rtm && controller)
    rtm->SetMessageStatsObserver(controller->GetStatsCollector());
}

RtmKitImplBase::~RtmKitImplBase() {
  Invalidate();
}

int64_t RtmKitImplBase::Login(const char* token, const char* uid) {
  std::string token_text = rtm_kit_impl_base::TextOrEmpty(token);
  std::string uid_text = rtm_kit_impl_base::TextOrEmpty(uid);
  RecordKitApiCall(
      engine_, "Login", 0,
      FormatApiParams({{"token", kCredentialMask}, {"uid", uid_text}}),
      /*with_room_key=*/false);
  return InvokeKitSync(engine_.GetWorkerQueue(), VEXO_FROM_HERE, -1,
                       [this, token_text, uid_text] {
                         std::shared_ptr<RtmManager> rtm = rtm_manager_.lock();
                         return rtm ? rtm->Login(token_text, uid_text) : -1;
                       });
}

void RtmKitImplBase::Logout() {
  RecordKitApiCall(engine_, "Logout", 0, "", false);
  PostGuardedTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [rtm_manager = rtm_manager_] {
                    if (std::shared_ptr<RtmManager> rtm = rtm_manager.lock())
                      rtm->Logout();
                  });
}

void RtmKitImplBase::UpdateLoginToken(const char* token) {
  std::string token_text = rtm_kit_impl_base::TextOrEmpty(token);
  RecordKitApiCall(engine_, "UpdateLoginToken", 0,
                   FormatApiParamCString("token", kCredentialMask), false);
  PostGuardedTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [rtm_manager = rtm_manager_, token_text] {
                    if (std::shared_ptr<RtmManager> rtm = rtm_manager.lock())
                      rtm->UpdateLoginToken(token_text);
                  });
}

void RtmKitImplBase::SetServerParams(const char* signature, const char* url) {
  std::string signature_text = rtm_kit_impl_base::TextOrEmpty(signature);
  std::string url_text = rtm_kit_impl_base::TextOrEmpty(url);
  RecordKitApiCall(
      engine_, "SetServerParams", 0,
      FormatApiParams({{"signature", kCredentialMask}, {"url", url_text}}),
      false);
  PostGuardedTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [rtm_manager = rtm_manager_, signature_text, url_text] {
                    if (std::shared_ptr<RtmManager> rtm = rtm_manager.lock())
                      rtm->SetServerParams(signature_text, url_text);
                  });
}

void RtmKitImplBase::GetPeerOnlineStatus(const char* peer_user_id) {
  std::string peer = rtm_kit_impl_base::TextOrEmpty(peer_user_id);
  RecordKitApiCall(engine_, "GetPeerOnlineStatus", 0,
                   FormatApiParamString("peer_user_id", peer), false);
  PostGuardedTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [rtm_manager = rtm_manager_, peer] {
                    if (std::shared_ptr<RtmManager> rtm = rtm_manager.lock())
                      rtm->GetPeerOnlineStatus(peer);
                  });
}

int64_t RtmKitImplBase::SendUserMessageOutsideRoom(
    const char* uid,
    const char* message,
    vexortc::MessageConfig config) {
  int64_t message_id = TakeNextMessageId();
  std::string uid_text = rtm_kit_impl_base::TextOrEmpty(uid);
  std::string message_text = rtm_kit_impl_base::TextOrEmpty(message);
  int config_value = config;
  PostGuardedTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [rtm_manager = rtm_manager_, uid_text, message_text,
                   message_id, config_value] {
                    if (std::shared_ptr<RtmManager> rtm = rtm_manager.lock())
                      rtm->SendUserMessageOutsideRoom(
                          uid_text, message_text, message_id, config_value, 0);
                  });
  return message_id;
}

int64_t RtmKitImplBase::SendUserBinaryMessageOutsideRoom(
    const char* uid,
    int length,
    const uint8_t* message,
    vexortc::MessageConfig config) {
  std::shared_ptr<const std::vector<uint8_t>> data =
      rtm_kit_impl_base::CopyOctets(length, message);
  if (!data)
    return -1;
  int64_t message_id = TakeNextMessageId();
  std::string uid_text = rtm_kit_impl_base::TextOrEmpty(uid);
  int config_value = config;
  PostGuardedTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [rtm_manager = rtm_manager_, uid_text, length, data,
                   message_id, config_value] {
                    if (std::shared_ptr<RtmManager> rtm = rtm_manager.lock())
                      rtm->SendUserBinaryMessageOutsideRoom(
                          uid_text, length, data, message_id, config_value, 0);
                  });
  return message_id;
}

int64_t RtmKitImplBase::SendServerMessage(const char* message) {
  int64_t message_id = TakeNextMessageId();
  std::string message_text = rtm_kit_impl_base::TextOrEmpty(message);
  PostGuardedTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [rtm_manager = rtm_manager_, message_text, message_id] {
                    if (std::shared_ptr<RtmManager> rtm = rtm_manager.lock())
                      rtm->SendServerMessage(message_text, message_id);
                  });
  return message_id;
}

int64_t RtmKitImplBase::SendServerBinaryMessage(int length,
                                                const uint8_t* message) {
  std::shared_ptr<const std::vector<uint8_t>> data =
      rtm_kit_impl_base::CopyOctets(length, message);
  if (!data)
    return -1;
  int64_t message_id = TakeNextMessageId();
  PostGuardedTask(engine_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [rtm_manager = rtm_manager_, length, data, message_id] {
                    if (std::shared_ptr<RtmManager> rtm = rtm_manager.lock())
                      rtm->SendServerBinaryMessage(length, data, message_id);
                  });
  return message_id;
}

}  // namespace vexo
