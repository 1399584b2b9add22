// Doubles for the DTLS transport tests: an ICE transport whose packets wait
// in a queue until the test delivers them to its linked peer, and a network
// event sink that records what it is told.
#ifndef TESTS_PC_DTLS_SRTP_DTLS_TEST_UTIL_H_
#define TESTS_PC_DTLS_SRTP_DTLS_TEST_UTIL_H_

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "base/rtc/logging.h"
#include "base/rtc/net_event_sink.h"
#include "base/rtc/ssl_identity.h"
#include "pc/ice/ice_transport_internal.h"

namespace vexo {
namespace dtls_test {

class QueuedIceTransport : public IceTransportInternal {
 public:
  explicit QueuedIceTransport(const std::string& name = "audio",
                              int component = 1)
      : name_(name), component_(component) {}
  ~QueuedIceTransport() override { DisconnectAll(); }

  const std::string& transport_name() const override { return name_; }
  bool writable() const override { return writable_; }
  bool receiving() const override { return receiving_; }
  int component() const override { return component_; }
  std::optional<int32_t> GetRttEstimate() const override { return rtt_; }
  bool strong_writable() const override { return strong_writable_; }
  std::optional<NetworkRoute> network_route() const override { return route_; }
  int SetOption(rtc::Socket::Option opt, int value) override {
    last_option_ = std::make_pair(static_cast<int>(opt), value);
    return 0;
  }
  int GetError() override { return 77; }

  // The ICE part is not used by the DTLS transports.
  int32_t state() const override { return 0; }
  int32_t GetIceTransportState() const override { return 0; }
  int32_t GetIceRole() const override { return ICEROLE_UNKNOWN; }
  void SetIceRole(int32_t) override {}
  void SetIceTiebreaker(uint64_t) override {}
  void SetIceParameters(const std::string&, const std::string&, bool) override {
  }
  void SetRemoteIceParameters(const std::string&,
                              const std::string&,
                              bool) override {}
  void SetRemoteIceMode(int32_t) override {}
  void SetIceConfig(const IceConfig&) override {}
  void SetFixedPingInterval(std::optional<int32_t>) override {}
  void MaybeStartGathering() override {}
  void AddRemoteCandidate(const Candidate&) override {}
  void RemoveRemoteCandidate(const Candidate&) override {}
  void RemoveAllRemoteCandidates() override {}
  int32_t gathering_state() const override { return 0; }
  bool GetStats(std::vector<CandidateStats>*,
                std::vector<ConnectionInfo>*) override {
    return false;
  }
  const Connection* selected_connection() const override { return nullptr; }
  void SetCellularEnhancement(const CellularEnhancementConfig&) override {}
  CellularEnhancementConfig GetCellularEnhancement() const override {
    return CellularEnhancementConfig();
  }

  int SendPacket(const char* data,
                 size_t len,
                 const rtc::PacketOptions& options,
                 int flags) override {
    sent_.emplace_back(data, len);
    sent_flags_.push_back(flags);
    sent_kinds_.push_back(options.packet_kind);
    if (peer_)
      pending_.emplace_back(data, len);
    return static_cast<int>(len);
  }

  void Link(QueuedIceTransport* peer) {
    peer_ = peer;
    peer->peer_ = this;
  }
  void SetWritable(bool writable) {
    writable_ = writable;
    SignalWritableState(this);
  }
  void SetReceiving(bool receiving) {
    receiving_ = receiving;
    SignalReceivingState(this);
  }
  void SetRtt(std::optional<int32_t> rtt) { rtt_ = rtt; }
  void SetStrongWritable(bool strong) { strong_writable_ = strong; }
  void SetRoute(std::optional<NetworkRoute> route) {
    route_ = route;
    SignalNetworkRouteChanged(route);
  }
  // Hands a packet up as if it came from the network.
  void Receive(const std::string& packet, int64_t time_us = 1234) {
    SignalReadPacket(this, packet.data(), packet.size(), time_us, 0);
  }
  // Delivers the packets sent so far to the peer; returns how many.
  size_t DeliverPending() {
    std::deque<std::string> packets;
    packets.swap(pending_);
    for (const std::string& p : packets)
      peer_->Receive(p);
    return packets.size();
  }
  // Forgets the packets sent so far without delivering them.
  size_t DropPending() {
    size_t n = pending_.size();
    pending_.clear();
    return n;
  }
  const std::vector<std::string>& sent() const { return sent_; }
  const std::vector<int>& sent_flags() const { return sent_flags_; }
  const std::vector<int>& sent_kinds() const { return sent_kinds_; }
  std::pair<int, int> last_option() const { return last_option_; }

 private:
  std::string name_;
  int component_;
  bool writable_ = false;
  bool receiving_ = false;
  bool strong_writable_ = false;
  std::optional<int32_t> rtt_;
  std::optional<NetworkRoute> route_;
  QueuedIceTransport* peer_ = nullptr;
  std::deque<std::string> pending_;
  std::vector<std::string> sent_;
  std::vector<int> sent_flags_;
  std::vector<int> sent_kinds_;
  std::pair<int, int> last_option_{-1, -1};
};

// Delivers both ways until neither side has anything left to send.
inline void DeliverUntilQuiet(QueuedIceTransport* a, QueuedIceTransport* b) {
  for (int round = 0; round < 50; ++round) {
    if (a->DeliverPending() + b->DeliverPending() == 0)
      return;
  }
}

struct NetEvent {
  std::string name;
  Json::Value body;
};

// Installed as the process's network event sink while it lives.
class RecordingNetEventSink : public rtc::NetEventSink {
 public:
  RecordingNetEventSink() { rtc::NetEventSink::SetSink(this); }
  ~RecordingNetEventSink() override { rtc::NetEventSink::SetSink(nullptr); }

  void OnEngineEvent(const std::string&, const std::string&) override {}
  void OnNetEvent(const std::string& name, const std::string& body) override {
    NetEvent event;
    event.name = name;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(body.data(), body.data() + body.size(), &event.body, &errors);
    events.push_back(event);
  }
  void OnBandwidthStateChangeEvent(int) override {}
  void OnProxyEvent(const std::string&,
                    const std::string&,
                    const std::string&,
                    const std::string&,
                    int,
                    int64_t) override {}

  std::vector<NetEvent> Named(const std::string& name) const {
    std::vector<NetEvent> out;
    for (const NetEvent& e : events) {
      if (e.name == name)
        out.push_back(e);
    }
    return out;
  }

  std::vector<NetEvent> events;
};

// Collects log lines while it lives.
class DtlsLogCollector : public rtc::LogSink {
 public:
  DtlsLogCollector() { rtc::LogMessage::AddLogToStream(this, rtc::LS_VERBOSE); }
  ~DtlsLogCollector() override { rtc::LogMessage::RemoveLogToStream(this); }
  using rtc::LogSink::OnLogLine;
  void OnLogLine(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
  }
  int Count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos)
        ++n;
    }
    return n;
  }
  std::string All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const std::string& line : lines_)
      all += line;
    return all;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace dtls_test
}  // namespace vexo

#endif  // TESTS_PC_DTLS_SRTP_DTLS_TEST_UTIL_H_
