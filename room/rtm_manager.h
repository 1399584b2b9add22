// Messaging outside rooms (slot 27): login to the messaging service, server
// parameters, peer online status and messages to users and to the
// application server. Each operation runs its checks and answers a refused
// send at once with its send-result event; what passes the checks waits for
// the signaling link, which this platform does not open yet.
#ifndef ROOM_RTM_MANAGER_H_
#define ROOM_RTM_MANAGER_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

// The process-wide message id counter of messages outside and inside rooms:
// 1 first, each call returns the next one.
int64_t TakeNextMessageId();

class RtmManager {
 public:
  // Send-result errors.
  static constexpr int kErrorTooLong = 103;
  static constexpr int kErrorNoPeer = 104;
  static constexpr int kErrorNotLoggedIn = 105;
  static constexpr int kErrorNoServerParams = 106;
  static constexpr size_t kMaxMessageSize = 65536;

  explicit RtmManager(const EngineContextRef& engine);

  // -1 empty user id, -2 while a login is active, else 0.
  int Login(const std::string& token, const std::string& uid);
  void Logout();
  void UpdateLoginToken(const std::string& token);
  void SetServerParams(const std::string& signature, const std::string& url);
  void GetPeerOnlineStatus(const std::string& peer_user_id);
  void SendUserMessageOutsideRoom(const std::string& uid,
                                  const std::string& message,
                                  int64_t message_id,
                                  int config,
                                  int flag);
  void SendUserBinaryMessageOutsideRoom(
      const std::string& uid,
      int length,
      std::shared_ptr<const std::vector<uint8_t>> data,
      int64_t message_id,
      int config,
      int flag);
  void SendServerMessage(const std::string& message, int64_t message_id);
  void SendServerBinaryMessage(int length,
                               std::shared_ptr<const std::vector<uint8_t>> data,
                               int64_t message_id);
  void SetStatsCollector(std::weak_ptr<void> collector);

  // The service's answer to the login request: publishes "OnLoginResult";
  // error 0 marks the login as succeeded.
  void HandleLoginResult(int error_code, int64_t elapsed_ms);

  bool login_active();
  bool login_succeeded();
  std::string user_id();

 private:
  void PublishUserSendResult(int64_t message_id, int error);
  void PublishServerSendResult(int64_t message_id, int error);
  // The error of a user-message send, 0 when it may be sent.
  int CheckUserSend(const std::string& uid, size_t size);
  int CheckServerSend(size_t size);

  EngineContextRef engine_;
  std::mutex mutex_;
  bool login_active_ = false;
  bool login_succeeded_ = false;
  std::string user_id_;
  std::string token_;
  std::string login_session_id_;
  std::string signature_;
  std::string server_url_;
  std::weak_ptr<void> stats_collector_;
};

// The messaging component of slot 27; empty when absent.
std::weak_ptr<RtmManager> GetRtmManager(const EngineContextRef& engine);

}  // namespace vexo

#endif  // ROOM_RTM_MANAGER_H_
