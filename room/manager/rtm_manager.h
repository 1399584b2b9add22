// Messaging outside rooms (engine component slot 27): logs a user in to the
// service outside any room and keeps that login across reconnections, sends
// text and binary messages to other users and to the application's server,
// asks for a peer's online status, answers every "p2p" message of direction 0
// (rooms' too) and runs the peer version probe when the direct peer path comes
// up.
//
// It talks to the signaling manager only through the engine's MessageBus:
// requests go out on 0x1000c (login family, channel types 3 and up),
// 0x1001a-0x1001c (messages in mode 0 on channel type 0-2) and 0x1001d
// (messages on the direct peer path); acknowledgements (0x1000d), pushed
// events (0x1000f), connection notices (0x1000e) and peer-path notices
// (0x10017) come back. Results reach the application as callback records on
// 0x10002 and 0x10008.
//
// Threads: the operations, acknowledgements, events, notices, login retries
// and probes run on the engine's worker queue "rtc_worker_queue"; every field
// not marked otherwise belongs to it. The rooms' messages (0x1001e) are sent
// on the publisher's thread. Sends on the direct peer path pass through the
// manager's own queue "rtm_worker_thread" and back to the worker queue. Every
// bus handler and task holds the liveness guard; the destructor closes it
// first (waiting for a running body), so nothing of the manager runs after.
#ifndef ROOM_MANAGER_RTM_MANAGER_H_
#define ROOM_MANAGER_RTM_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "room/shared_observer.h"

namespace vexo {

class BusMessage;
class DcMessageStats;
// The statistics of messages outside rooms are the engine's data-channel
// message statistics.
using MessageStatsObserver = DcMessageStats;
class P2pEvent;
class P2pRequest;
class SignalingAck;
class SignalingRequest;
class TaskQueue;
class UserDisconnectionEvent;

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

  // Login results ("error_code" of OnLoginResult).
  static constexpr int kLoginAwaitingToken = -1000;  // 7xx but 708.
  static constexpr int kLoginFailed = -1001;         // Other codes; gave up.
  static constexpr int kLoginRefused708 = -1002;     // 708.
  static constexpr int kLoginStillRetrying = -1003;  // Every 3rd 5xx retry.

  // Connection states from the signaling manager's notices.
  enum ConnectionState : int32_t {
    kDisconnected = 0,
    kConnecting = 1,
    kReconnecting = 2,
    kConnected = 3,
    kFailed = 5,
  };

  // Subscribes to the bus and starts "rtm_worker_thread". The app id is the
  // engine's unless given.
  explicit RtmManager(const EngineContextRef& engine);
  RtmManager(const EngineContextRef& engine, const std::string& app_id);
  virtual ~RtmManager();
  RtmManager(const RtmManager&) = delete;
  RtmManager& operator=(const RtmManager&) = delete;

  // On the worker queue. -1 empty user id, -2 while a login is requested,
  // else 0 (the request leaves now when connected, else at the next
  // connected or reconnected notice).
  int Login(const std::string& token, const std::string& uid);
  void Logout();
  void UpdateLoginToken(const std::string& token);
  void SetServerParams(const std::string& signature, const std::string& url);
  void GetPeerOnlineStatus(const std::string& peer_user_id);

  // On the worker queue. `config` is the mode (0 through the server, 1
  // ordered and 2 unordered on the direct peer path); results arrive as
  // OnUserMessageSendResultOutsideRoom / OnServerMessageSendResult.
  void SendUserMessageOutsideRoom(const std::string& uid,
                                  const std::string& message,
                                  int64_t message_id,
                                  int config,
                                  int channel_type);
  // `length` octets of `data` (never more than it holds); a negative length
  // is refused as too long.
  void SendUserBinaryMessageOutsideRoom(
      const std::string& uid,
      int length,
      std::shared_ptr<const std::vector<uint8_t>> data,
      int64_t message_id,
      int config,
      int channel_type);
  void SendServerMessage(const std::string& message, int64_t message_id);
  void SendServerBinaryMessage(int length,
                               std::shared_ptr<const std::vector<uint8_t>> data,
                               int64_t message_id);
  // Any thread.
  void SetMessageStatsObserver(std::weak_ptr<MessageStatsObserver> observer);

  // A login answer given by its result: 0 is handled as the service's 200,
  // any other value as that code. Runs on the worker queue (waits for it
  // when called from elsewhere).
  void HandleLoginResult(int error_code, int64_t elapsed_ms);

  // Any thread.
  bool login_requested() const { return login_requested_.load(); }
  bool logged_in() const { return logged_in_.load(); }
  // A login is requested (pending or logged in).
  bool login_active() const { return login_requested(); }
  int32_t connection_state() const { return connection_state_.load(); }
  int32_t peer_version() const { return peer_version_.load(); }
  // Returns once the sends on the direct peer path queued so far have
  // reached the worker queue (the caller flushes that one).
  bool FlushPeerPathForTesting();

 private:
  void SubscribeBus();
  void PostToWorker(std::function<void()> task);
  void PostDelayedToWorker(int64_t delay_ms, std::function<void()> task);

  // Bus intake (worker queue unless noted).
  void OnAck(const std::shared_ptr<SignalingAck>& ack,
             const std::shared_ptr<SignalingRequest>& request);
  void OnConnectionNotice(int32_t sig_name);
  void OnPeerPathNotice(int32_t state, bool is_p2p);
  void OnUserDisconnection(const UserDisconnectionEvent& event);
  void OnP2pEvent(const std::shared_ptr<P2pEvent>& event, int32_t channel_type);

  // Login family.
  void SendLoginRequest();
  void SendSetServerParamsRequest();
  void OnLoginAck(int32_t code,
                  const std::string& body,
                  const std::string& user_id,
                  const std::string& session_id);
  void StartLoginRetry(const std::string& user_id,
                       const std::string& session_id);
  void PostLoginResult(const std::string& user_id,
                       const std::string& session_id,
                       int32_t result,
                       int64_t elapsed_ms);
  void PublishRequest(std::shared_ptr<SignalingRequest> request);
  void ReportSignaling(int32_t code,
                       const std::string& message,
                       int32_t signaling_event,
                       const std::string& user_id,
                       int64_t elapsed_ms);
  std::string Authorization() const;

  // Messages. Dispatch runs on the worker queue or on the publisher's thread
  // of a room's message.
  void Dispatch(const std::shared_ptr<P2pRequest>& request,
                int32_t channel_type,
                bool report_sent);
  void PublishOnPeerPath(const std::shared_ptr<P2pRequest>& request,
                         int32_t channel_type);
  std::shared_ptr<P2pRequest> NewOutgoing(int32_t type,
                                          const std::string& to,
                                          const std::string& message,
                                          bool binary,
                                          int64_t message_id,
                                          int32_t mode,
                                          int32_t kind);
  void SendUserMessage(const std::string& uid,
                       const std::string& payload,
                       size_t check_length,
                       bool binary,
                       int64_t message_id,
                       int config,
                       int channel_type);
  void SendServer(const std::string& payload,
                  size_t check_length,
                  bool binary,
                  int64_t message_id,
                  const char* operation);
  void PostUserSendResult(int64_t message_id, int32_t error);
  void PostServerSendResult(int64_t message_id,
                            int32_t error,
                            const std::string& data);
  void OnFeedback(const P2pEvent& event, int32_t mode);
  void Deliver(const P2pEvent& event, int32_t mode);
  void ProbeTimer();
  void SendProbe(int32_t dir);
  std::shared_ptr<MessageStatsObserver> stats_observer();

  SharedObserver liveness_;
  int32_t probe_interval_ms_ = 100;
  std::atomic<int32_t> connection_state_{kDisconnected};
  const std::string app_id_;
  int64_t login_request_ms_ = 0;
  int64_t login_start_ms_ = 0;
  int32_t successful_logins_ = 0;
  std::atomic<bool> login_requested_{false};
  std::atomic<bool> logged_in_{false};
  std::string user_id_;
  std::string login_session_id_;
  std::string token_;
  bool awaiting_token_ = false;
  std::string server_signature_;
  std::string server_url_;
  bool server_params_set_ = false;
  int64_t server_params_ms_ = 0;
  int64_t peer_status_ms_ = 0;
  int32_t retry_count_ = 0;
  std::atomic<int32_t> peer_version_{-1};
  int32_t probes_left_ = 3;
  int32_t retry_delay_ms_ = 100;
  int32_t retry_total_ms_ = 0;
  std::shared_ptr<TaskQueue> rtm_thread_;
  std::mutex stats_mutex_;  // Guards `stats_observer_`.
  std::weak_ptr<MessageStatsObserver> stats_observer_;
  EngineContextRef engine_;
  // Looked up once: the engine reference's own cache is not for several
  // threads, and the peer-path relay posts from "rtm_worker_thread".
  std::weak_ptr<TaskQueue> worker_queue_;
};

// Component access (slot 27). Create makes the manager with the engine's app
// id when the slot is empty; Destroy empties the slot (the last owner
// destroys the manager); Get is empty when the slot is.
void CreateRtmManager(const EngineContextRef& engine);
void DestroyRtmManager(const EngineContextRef& engine);
std::weak_ptr<RtmManager> GetRtmManager(const EngineContextRef& engine);

}  // namespace vexo

#endif  // ROOM_MANAGER_RTM_MANAGER_H_
