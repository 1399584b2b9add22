// Doubles of the layers under the JSEP transports: an ICE transport that
// records what it is told and reports the states a test sets, and a DTLS
// transport over it whose DTLS state and writability a test sets.
#ifndef TESTS_PC_TRANSPORT_JSEP_TEST_UTIL_H_
#define TESTS_PC_TRANSPORT_JSEP_TEST_UTIL_H_

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/logging.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "pc/ice/connection_info.h"
#include "pc/ice/ice_transport_internal.h"
#include "pc/ice/port_allocator.h"

namespace vexo {
namespace jsep_test {

class JsepFakeIce : public IceTransportInternal {
 public:
  JsepFakeIce(const std::string& name, int component)
      : name_(name), component_(component) {}
  ~JsepFakeIce() override { DisconnectAll(); }

  const std::string& transport_name() const override { return name_; }
  bool writable() const override { return writable_; }
  bool receiving() const override { return false; }
  int SendPacket(const char*, size_t, const rtc::PacketOptions&, int) override {
    return -1;
  }
  int SetOption(rtc::Socket::Option, int) override { return 0; }
  int GetError() override { return 0; }
  int32_t state() const override { return state_; }
  int32_t GetIceTransportState() const override { return standard_state_; }
  int component() const override { return component_; }
  int32_t GetIceRole() const override { return role_; }
  void SetIceRole(int32_t role) override { role_ = role; }
  void SetIceTiebreaker(uint64_t tiebreaker) override {
    tiebreaker_ = tiebreaker;
  }
  void SetIceParameters(const std::string& ufrag,
                        const std::string& pwd,
                        bool renomination) override {
    local_ufrag = ufrag;
    local_pwd = pwd;
    local_renomination = renomination;
  }
  void SetRemoteIceParameters(const std::string& ufrag,
                              const std::string& pwd,
                              bool renomination) override {
    remote_ufrag = ufrag;
    remote_pwd = pwd;
    (void)renomination;
  }
  void SetRemoteIceMode(int32_t mode) override { remote_mode = mode; }
  void SetIceConfig(const IceConfig& config) override {
    ++config_calls;
    config_ = config;
  }
  void SetFixedPingInterval(std::optional<int32_t>) override {}
  void MaybeStartGathering() override { ++gather_calls; }
  void AddRemoteCandidate(const Candidate& candidate) override {
    added.push_back(candidate);
  }
  void RemoveRemoteCandidate(const Candidate& candidate) override {
    removed.push_back(candidate);
  }
  void RemoveAllRemoteCandidates() override {}
  int32_t gathering_state() const override { return gathering_; }
  bool GetStats(std::vector<CandidateStats>*,
                std::vector<ConnectionInfo>* infos) override {
    if (!stats_available)
      return false;
    infos->push_back(ConnectionInfo());
    return true;
  }
  std::optional<int32_t> GetRttEstimate() const override {
    return std::nullopt;
  }
  const Connection* selected_connection() const override { return nullptr; }
  bool strong_writable() const override { return writable_; }
  void SetCellularEnhancement(const CellularEnhancementConfig&) override {}
  CellularEnhancementConfig GetCellularEnhancement() const override {
    return CellularEnhancementConfig();
  }

  // (channel state, published state, gathering state)
  void SetStates(int32_t state, int32_t standard, int32_t gathering) {
    state_ = state;
    standard_state_ = standard;
    gathering_ = gathering;
  }
  void SetWritable(bool writable) { writable_ = writable; }
  const IceConfig& config() const { return config_; }
  uint64_t tiebreaker() const { return tiebreaker_; }

  std::string local_ufrag;
  std::string local_pwd;
  bool local_renomination = false;
  std::string remote_ufrag;
  std::string remote_pwd;
  int32_t remote_mode = -1;
  std::vector<Candidate> added;
  std::vector<Candidate> removed;
  int gather_calls = 0;
  int config_calls = 0;
  bool stats_available = true;

 private:
  std::string name_;
  int component_;
  bool writable_ = false;
  int32_t state_ = 0;
  int32_t standard_state_ = 0;
  int32_t gathering_ = 0;
  int32_t role_ = ICEROLE_CONTROLLING;
  uint64_t tiebreaker_ = 0;
  IceConfig config_;
};

// The real DTLS transport with its DTLS state and writability set by the
// test.
class JsepFakeDtls : public DtlsTransport {
 public:
  explicit JsepFakeDtls(std::unique_ptr<IceTransportInternal> ice)
      : DtlsTransport(std::move(ice)) {}
  int32_t dtls_state() const override {
    return forced_ ? forced_state_ : DtlsTransport::dtls_state();
  }
  bool writable() const override {
    return forced_ ? forced_writable_ : DtlsTransport::writable();
  }
  bool strong_writable() const override { return writable(); }

  JsepFakeIce* ice() { return static_cast<JsepFakeIce*>(ice_transport()); }
  void Force(bool writable, int32_t dtls_state) {
    forced_ = true;
    forced_writable_ = writable;
    forced_state_ = dtls_state;
  }

 private:
  bool forced_ = false;
  bool forced_writable_ = false;
  int32_t forced_state_ = 0;
};

// Collects every log line while it lives.
class JsepLogCollector : public rtc::LogSink {
 public:
  JsepLogCollector() { rtc::LogMessage::AddLogToStream(this, rtc::LS_DEBUG); }
  ~JsepLogCollector() override { rtc::LogMessage::RemoveLogToStream(this); }
  using rtc::LogSink::OnLogLine;
  void OnLogLine(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    all_ += text;
    all_ += "\n";
  }
  std::string All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return all_;
  }

 private:
  mutable std::mutex mutex_;
  std::string all_;
};

}  // namespace jsep_test
}  // namespace vexo

#endif  // TESTS_PC_TRANSPORT_JSEP_TEST_UTIL_H_
