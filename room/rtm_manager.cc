#include "room/rtm_manager.h"

#include <atomic>
#include <utility>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "stats/traces/callback_names.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {
namespace rtm_manager {

constexpr int32_t kEngineCallback = 0x10002;
constexpr int32_t kEngineDataCallback = 0x10008;

template <typename T>
std::shared_ptr<BusParam> Param(T value, const std::string& text) {
  return std::make_shared<BusParam>(std::make_shared<T>(std::move(value)),
                                    std::make_shared<std::string>(text));
}

std::shared_ptr<BusParam> CallbackName(int32_t id) {
  return Param<int32_t>(id, CallbackIdName(id));
}

std::shared_ptr<BusParam> Int(int32_t value) {
  return Param<int32_t>(value, std::to_string(value));
}

std::shared_ptr<BusParam> Int64(int64_t value) {
  return Param<int64_t>(value, std::to_string(value));
}

std::shared_ptr<BusParam> Text(const std::string& value) {
  return Param<std::string>(value, value);
}

std::atomic<int64_t> g_next_message_id{1};
std::atomic<int64_t> g_next_login_session{1};

}  // namespace rtm_manager

int64_t TakeNextMessageId() {
  return rtm_manager::g_next_message_id.fetch_add(1);
}

RtmManager::RtmManager(const EngineContextRef& engine) : engine_(engine) {}

int RtmManager::Login(const std::string& token, const std::string& uid) {
  if (uid.empty())
    return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  if (login_active_)
    return -2;
  user_id_ = uid;
  token_ = token;
  login_session_id_ =
      std::to_string(rtm_manager::g_next_login_session.fetch_add(1));
  login_active_ = true;
  login_succeeded_ = false;
  // The request leaves once the signaling link is up; no link is opened
  // on this platform yet.
  ReportNotAvailable("signaling link", "RtmManager::Login");
  return 0;
}

void RtmManager::Logout() {
  std::string user_id, session;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!login_active_)
      return;
    user_id = user_id_;
    session = login_session_id_;
    login_active_ = false;
    login_succeeded_ = false;
    user_id_.clear();
    token_.clear();
    login_session_id_.clear();
    signature_.clear();
    server_url_.clear();
  }
  BusMessage event(rtm_manager::kEngineCallback, VEXO_FROM_HERE);
  event.AddParam("callback_name", rtm_manager::CallbackName(kOnLogout));
  event.AddParam("user_id", rtm_manager::Text(user_id));
  event.AddParam("login_session_id", rtm_manager::Text(session));
  event.Post(engine_);
}

void RtmManager::UpdateLoginToken(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  token_ = token;
}

void RtmManager::SetServerParams(const std::string& signature,
                                 const std::string& url) {
  if (signature.empty() || url.empty())
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  signature_ = signature;
  server_url_ = url;
}

void RtmManager::GetPeerOnlineStatus(const std::string& peer_user_id) {
  if (peer_user_id.empty())
    return;
  ReportNotAvailable("signaling link", "RtmManager::GetPeerOnlineStatus");
}

void RtmManager::PublishUserSendResult(int64_t message_id, int error) {
  BusMessage event(rtm_manager::kEngineDataCallback, VEXO_FROM_HERE);
  event.AddParam("callback_name", rtm_manager::CallbackName(
                                      kOnUserMessageSendResultOutsideRoom));
  event.AddParam("msg_id", rtm_manager::Int64(message_id));
  event.AddParam("error", rtm_manager::Int(error));
  event.Post(engine_);
}

void RtmManager::PublishServerSendResult(int64_t message_id, int error) {
  BusMessage event(rtm_manager::kEngineDataCallback, VEXO_FROM_HERE);
  event.AddParam("callback_name",
                 rtm_manager::CallbackName(kOnServerMessageSendResult));
  event.AddParam("msg_id", rtm_manager::Int64(message_id));
  event.AddParam("error", rtm_manager::Int(error));
  event.AddParam("data", rtm_manager::Param<vexortc::ServerACKMsg>(
                             vexortc::ServerACKMsg(), std::string()));
  event.Post(engine_);
}

int RtmManager::CheckUserSend(const std::string& uid, size_t size) {
  if (uid.empty())
    return kErrorNoPeer;
  if (size > kMaxMessageSize)
    return kErrorTooLong;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!login_succeeded_)
    return kErrorNotLoggedIn;
  return 0;
}

int RtmManager::CheckServerSend(size_t size) {
  if (size > kMaxMessageSize)
    return kErrorTooLong;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!login_succeeded_)
    return kErrorNotLoggedIn;
  if (signature_.empty() || server_url_.empty())
    return kErrorNoServerParams;
  return 0;
}

void RtmManager::SendUserMessageOutsideRoom(const std::string& uid,
                                            const std::string& message,
                                            int64_t message_id,
                                            int config,
                                            int flag) {
  (void)config, (void)flag;
  int error = CheckUserSend(uid, message.size());
  if (error != 0) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Rtm")
        << "SendUserMessageOutsideRoom"
        << ", message id: " << message_id << ", error code: " << error
        << ", peer user id: " << uid;
    PublishUserSendResult(message_id, error);
    return;
  }
  ReportNotAvailable("signaling link",
                     "RtmManager::SendUserMessageOutsideRoom");
}

void RtmManager::SendUserBinaryMessageOutsideRoom(
    const std::string& uid,
    int length,
    std::shared_ptr<const std::vector<uint8_t>> data,
    int64_t message_id,
    int config,
    int flag) {
  (void)config, (void)flag;
  size_t size = length > 0 ? static_cast<size_t>(length) : 0;
  int error = CheckUserSend(uid, size);
  if (error != 0) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Rtm")
        << "SendUserMessageOutsideRoom"
        << ", message id: " << message_id << ", error code: " << error
        << ", peer user id: " << uid;
    PublishUserSendResult(message_id, error);
    return;
  }
  (void)data;
  ReportNotAvailable("signaling link",
                     "RtmManager::SendUserBinaryMessageOutsideRoom");
}

void RtmManager::SendServerMessage(const std::string& message,
                                   int64_t message_id) {
  int error = CheckServerSend(message.size());
  if (error != 0) {
    PublishServerSendResult(message_id, error);
    return;
  }
  ReportNotAvailable("signaling link", "RtmManager::SendServerMessage");
}

void RtmManager::SendServerBinaryMessage(
    int length,
    std::shared_ptr<const std::vector<uint8_t>> data,
    int64_t message_id) {
  (void)data;
  int error = CheckServerSend(length > 0 ? static_cast<size_t>(length) : 0);
  if (error != 0) {
    PublishServerSendResult(message_id, error);
    return;
  }
  ReportNotAvailable("signaling link", "RtmManager::SendServerBinaryMessage");
}

void RtmManager::SetStatsCollector(std::weak_ptr<void> collector) {
  std::lock_guard<std::mutex> lock(mutex_);
  stats_collector_ = std::move(collector);
}

void RtmManager::HandleLoginResult(int error_code, int64_t elapsed_ms) {
  std::string user_id, session;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!login_active_)
      return;
    login_succeeded_ = error_code == 0;
    user_id = user_id_;
    session = login_session_id_;
  }
  BusMessage event(rtm_manager::kEngineCallback, VEXO_FROM_HERE);
  event.AddParam("callback_name", rtm_manager::CallbackName(kOnLoginResult));
  event.AddParam("user_id", rtm_manager::Text(user_id));
  event.AddParam("login_session_id", rtm_manager::Text(session));
  event.AddParam("error_code", rtm_manager::Int(error_code));
  event.AddParam("login_type", rtm_manager::Int(0));
  event.AddParam("elapsed", rtm_manager::Int(static_cast<int32_t>(elapsed_ms)));
  event.Post(engine_);
}

bool RtmManager::login_active() {
  std::lock_guard<std::mutex> lock(mutex_);
  return login_active_;
}

bool RtmManager::login_succeeded() {
  std::lock_guard<std::mutex> lock(mutex_);
  return login_succeeded_;
}

std::string RtmManager::user_id() {
  std::lock_guard<std::mutex> lock(mutex_);
  return user_id_;
}

std::weak_ptr<RtmManager> GetRtmManager(const EngineContextRef& engine) {
  return engine.GetComponentAs<RtmManager>(kSlotMessagingManager);
}

}  // namespace vexo
