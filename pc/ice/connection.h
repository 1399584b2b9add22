// One ICE candidate pair: a local candidate of its port (by index) and a copy
// of one remote candidate. It pings the remote side on behalf of the ICE
// channel, learns writability, receiving state, round-trip time and
// nominations from the answers, learns peer-reflexive local candidates from
// mapped addresses, carries data packets, and decides by itself when it has
// timed out or is dead.
//
// Owned by its port; lives on the port's network thread. Never deleted
// synchronously: Destroy posts a delete message to that thread, so the call
// that decided to destroy it finishes first; SignalDestroyed is raised just
// before deletion.
#ifndef PC_ICE_CONNECTION_H_
#define PC_ICE_CONNECTION_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/bucket_rate_tracker.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/stun_request.h"
#include "pc/event_log/rtc_event_log.h"
#include "pc/ice/candidate.h"
#include "pc/ice/connection_info.h"

namespace vexo {

class IceEventLog;
class Port;
class Connection;

// Defaults of the connection's timeout settings.
constexpr int kConnectionUnwritableTimeoutMs = 5000;
constexpr int kConnectionUnwritableMinChecks = 5;
constexpr int kConnectionInactiveTimeoutMs = 6000;
constexpr int kConnectionReceivingTimeoutMs = 2500;
// A ping is sent once and answered within this time or never.
constexpr int kConnectionPingTimeoutMs = 60000;
// A connection that received something is dead this long after it.
constexpr int kConnectionDeadTimeoutMs = 30000;
// One that never received anything dies this long after creation.
constexpr int kConnectionMinLifetimeMs = 10000;
// Minimum gap between two SignalSendError.
constexpr int kConnectionSendErrorIntervalMs = 15000;
// Message id of the deferred deletion.
constexpr uint32_t kConnectionMsgDelete = 0;

// The request that carries one ping of a connection.
class ConnectionRequest : public StunRequest {
 public:
  explicit ConnectionRequest(Connection* connection);
  ~ConnectionRequest() override;

 protected:
  void Prepare(StunMessage* request) override;
  void OnResponse(StunMessage* response) override;
  void OnErrorResponse(StunMessage* response) override;
  void OnTimeout() override;
  void OnSent() override;
  int resend_delay() override;

 private:
  Connection* connection_;
};

class Connection : public rtc::MessageHandler, public rtc::SignalReceiver {
 public:
  enum WriteState {
    STATE_WRITABLE = 0,
    STATE_WRITE_UNRELIABLE = 1,
    STATE_WRITE_INIT = 2,
    STATE_WRITE_TIMEOUT = 3,
  };
  enum class IceCandidatePairState {
    WAITING = 0,
    IN_PROGRESS = 1,
    SUCCEEDED = 2,
    FAILED = 3,
  };
  enum class IceMode { FULL = 0, LITE = 1 };

  struct SentPing {
    std::string id;
    int64_t sent_time;
    uint32_t nomination;
  };

  Connection(Port* port, size_t index, const Candidate& remote_candidate);
  ~Connection() override;

  virtual const Candidate& local_candidate() const;
  virtual const Candidate& remote_candidate() const {
    return remote_candidate_;
  }
  // Octets sent or a negative value.
  virtual int Send(const void* data,
                   size_t size,
                   const rtc::PacketOptions& options) = 0;
  virtual int GetError() = 0;
  virtual void OnConnectionRequestResponse(ConnectionRequest* request,
                                           StunMessage* response);
  void OnMessage(rtc::Message* msg) override;

  uint32_t id() const { return id_; }
  Port* port() const { return port_; }
  WriteState write_state() const { return write_state_; }
  bool writable() const { return write_state_ == STATE_WRITABLE; }
  bool receiving() const { return receiving_; }
  bool connected() const { return connected_; }
  bool active() const { return write_state_ != STATE_WRITE_TIMEOUT; }
  bool pruned() const { return pruned_; }
  bool selected() const { return selected_; }
  void set_selected(bool selected) { selected_ = selected; }
  bool standby() const { return standby_; }
  void set_standby(bool standby) { standby_ = standby; }
  bool reported() const { return reported_; }
  void set_reported(bool reported) { reported_ = reported; }
  IceCandidatePairState state() const { return state_; }
  int rtt() const { return rtt_; }
  int rtt_samples() const { return rtt_samples_; }
  bool use_candidate_attr() const { return use_candidate_attr_; }
  void set_use_candidate_attr(bool enable) { use_candidate_attr_ = enable; }
  uint32_t nomination() const { return nomination_; }
  void set_nomination(uint32_t value) { nomination_ = value; }
  uint32_t acked_nomination() const { return acked_nomination_; }
  uint32_t remote_nomination() const { return remote_nomination_; }
  bool renomination_wanted() const { return renomination_wanted_; }
  void set_renomination_wanted(bool value) { renomination_wanted_ = value; }
  IceMode remote_ice_mode() const { return remote_ice_mode_; }
  void set_remote_ice_mode(IceMode mode) { remote_ice_mode_ = mode; }
  int64_t last_ping_sent() const { return last_ping_sent_; }
  int64_t last_ping_received() const { return last_ping_received_; }
  int64_t last_data_received() const { return last_data_received_; }
  int64_t last_ping_response_received() const {
    return last_ping_response_received_;
  }
  int64_t last_received() const;
  int64_t receiving_unchanged_since() const {
    return receiving_unchanged_since_;
  }
  int64_t time_created_ms() const { return time_created_ms_; }
  uint64_t num_pings_sent() const { return num_pings_sent_; }
  const std::vector<SentPing>& pings_since_last_response() const {
    return pings_since_last_response_;
  }
  StunRequestManager& requests() { return requests_; }

  int receiving_timeout() const;
  void set_receiving_timeout(std::optional<int> value) {
    receiving_timeout_ = value;
  }
  int unwritable_timeout() const;
  void set_unwritable_timeout(std::optional<int> value) {
    unwritable_timeout_ = value;
  }
  // At least 1: the unwritable check reads the outstanding ping at this
  // position, so a smaller setting is taken as 1.
  int unwritable_min_checks() const;
  void set_unwritable_min_checks(std::optional<int> value) {
    unwritable_min_checks_ = value;
  }
  int inactive_timeout() const;
  void set_inactive_timeout(std::optional<int> value) {
    inactive_timeout_ = value;
  }
  int media_timeout() const;
  void set_media_timeout(std::optional<int> value) { media_timeout_ = value; }
  void set_socket_buffers(std::optional<int> recv, std::optional<int> send) {
    socket_recv_buffer_ = recv;
    socket_send_buffer_ = send;
  }
  void set_ice_event_log(IceEventLog* log) { ice_event_log_ = log; }

  void set_write_state(WriteState state);
  void set_state(IceCandidatePairState state);
  void set_connected(bool value);

  // Sends one binding request.
  void Ping(int64_t now);
  // The periodic check the ICE channel runs on every connection.
  void UpdateState(int64_t now);
  // Every packet from the remote address.
  void OnReadPacket(const char* data, size_t size, int64_t packet_time_us);
  void ReceivedPing();
  void ReceivedPingResponse(int rtt, const std::string& request_id);
  void OnReadyToSend();

  void Prune();
  void FailAndPrune();
  void FailAndDestroy();
  void Destroy();

  // Answers a binding request that reached the ICE channel through its
  // port's unknown-address handling.
  void HandleBindingRequest(IceMessage* msg);
  void MaybeSetRemoteIceParametersAndGeneration(const std::string& ufrag,
                                                const std::string& password,
                                                int generation);
  void MaybeUpdatePeerReflexiveCandidate(const Candidate& new_candidate);

  uint32_t ComputeNetworkCost() const;
  uint64_t priority() const;
  bool rtt_converged() const { return rtt_samples_ > 4; }
  bool missing_responses(int64_t now) const;
  bool stable(int64_t now) const;
  bool dead(int64_t now) const;
  std::string ToString() const;

  // Statistics (refreshed copy), the loss estimate and the event-log
  // description (built once).
  ConnectionInfo stats();
  double packet_loss(int64_t now);
  const CandidatePairDescription& ToLogDescription();
  PacketLossEstimator& packet_loss_estimator() {
    return packet_loss_estimator_;
  }

  rtc::Signal<Connection*> SignalStateChange;
  rtc::Signal<Connection*, int> SignalStunErrorResponse;
  rtc::Signal<Connection*, int> SignalSendError;
  rtc::Signal<Connection*> SignalDestroyed;
  rtc::Signal<Connection*, const char*, size_t, int64_t> SignalReadPacket;
  rtc::Signal<Connection*> SignalReadyToSend;
  rtc::Signal<Connection*, int, int64_t> SignalUnreliableWithMedia;
  rtc::Signal<Connection*> SignalNominated;

 protected:
  // Send-side counting of a data packet, before the kind sends it.
  void CountSentPacket(const void* data, size_t size);
  // A failed data send: counts it and raises SignalSendError when due.
  void OnDataSendFailed(int error);
  void OnDataSent(size_t size);

  ConnectionInfo stats_;

 private:
  void OnSendStunPacket(const void* data, size_t size, StunRequest* req);
  void OnConnectionRequestErrorResponse(ConnectionRequest* request,
                                        StunMessage* response);
  void OnConnectionRequestTimeout(ConnectionRequest* request);
  void OnConnectionRequestSent(ConnectionRequest* request);
  void UpdateReceiving(int64_t now);
  void MaybeUpdateLocalCandidate(ConnectionRequest* request,
                                 StunMessage* response);
  void LogCandidatePairEvent(IceCandidatePairEventType type,
                             uint32_t transaction_id);
  void ReportPingEvent(int event,
                       const std::string& packet_id,
                       bool use_cand,
                       uint32_t nomination);
  uint32_t PingNomination() const;

  uint32_t id_;
  Port* port_;
  size_t local_candidate_index_;
  Candidate remote_candidate_;
  rtc::BucketRateTracker recv_rate_tracker_;
  rtc::BucketRateTracker send_rate_tracker_;
  // Last socket error of a ping send, 0 after a successful one.
  int stun_send_error_ = 0;
  int64_t last_send_error_signal_ms_ = 0;
  WriteState write_state_ = STATE_WRITE_INIT;
  bool receiving_ = false;
  bool connected_ = true;
  bool pruned_ = false;
  bool selected_ = false;
  bool media_alive_armed_ = false;
  bool renomination_wanted_ = false;
  bool use_candidate_attr_ = false;
  uint32_t nomination_ = 0;
  uint32_t acked_nomination_ = 0;
  uint32_t remote_nomination_ = 0;
  IceMode remote_ice_mode_ = IceMode::FULL;
  StunRequestManager requests_;
  int rtt_ = 3000;
  int rtt_samples_ = 0;
  uint64_t total_round_trip_time_ms_ = 0;
  std::optional<uint32_t> current_round_trip_time_ms_;
  int64_t last_ping_sent_ = 0;
  int64_t last_ping_received_ = 0;
  int64_t last_data_received_ = 0;
  int64_t last_ping_response_received_ = 0;
  int64_t receiving_unchanged_since_ = 0;
  std::vector<SentPing> pings_since_last_response_;
  PacketLossEstimator packet_loss_estimator_;
  std::optional<int> unwritable_timeout_;
  std::optional<int> unwritable_min_checks_;
  std::optional<int> inactive_timeout_;
  std::optional<int> media_timeout_;
  std::optional<int> socket_recv_buffer_;
  std::optional<int> socket_send_buffer_;
  bool reported_ = false;
  bool standby_ = false;
  IceCandidatePairState state_ = IceCandidatePairState::WAITING;
  std::optional<int> receiving_timeout_;
  int64_t time_created_ms_;
  uint64_t num_pings_sent_ = 0;
  uint64_t consecutive_send_failures_ = 0;
  uint64_t recv_ping_requests_reported_ = 0;
  bool logged_first_rtp_[2] = {false, false};   // [sent, received]
  bool logged_first_rtcp_[2] = {false, false};  // [sent, received]
  std::optional<CandidatePairDescription> log_description_;
  IceEventLog* ice_event_log_ = nullptr;

  friend class ConnectionRequest;
  friend class Port;
};

// The connection of the UDP, STUN, TURN and relay ports: sends through the
// port's SendTo.
class ProxyConnection : public Connection {
 public:
  ProxyConnection(Port* port, size_t index, const Candidate& remote);
  int Send(const void* data,
           size_t size,
           const rtc::PacketOptions& options) override;
  int GetError() override { return error_; }

 private:
  int error_ = 0;
};

}  // namespace vexo

#endif  // PC_ICE_CONNECTION_H_
