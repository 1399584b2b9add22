// The P2P session's path decisions: link quality, the probing rounds in both
// directions and the move of the media transport between the server path
// and the direct path.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/location.h"
#include "base/rtc/thread.h"
#include "pc/ice/connection_info.h"
#include "pc/ice/ice_transport_internal.h"
#include "room/p2p/p2p_session.h"

namespace vexo {
namespace p2p_session_switching {

rtc::Location SwitchStep(const char* name) {
  return rtc::Location(name, "p2p_session_switching", 0);
}

int32_t LossBand(double loss) {
  if (loss == 0.0)
    return 0;
  if (loss > 0.0 && loss <= 0.15)
    return 1;
  if (loss > 0.15 && loss <= 0.3)
    return 2;
  if (loss > 0.3 && loss <= 0.45)
    return 3;
  if (loss > 0.45 && loss <= 0.6)
    return 4;
  return 5;  // Above 0.6, negative or not a number.
}

int32_t RttBand(uint32_t rtt) {
  if (rtt <= 50)
    return 0;
  if (rtt <= 250)
    return 1;
  if (rtt <= 500)
    return 2;
  if (rtt <= 750)
    return 3;
  if (rtt <= 1000)
    return 4;
  return 5;
}

int32_t MedianOfSorted(const std::vector<int32_t>& sorted) {
  const size_t n = sorted.size();
  if (n % 2 == 1)
    return sorted[n / 2];
  return (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

std::string StatsText(const P2PLinkStats& stats) {
  return "[ rtt: " + std::to_string(stats.rtt_ms) +
         ", lost: " + std::to_string(stats.lost) +
         ", quality: " + std::to_string(stats.quality) + " ]";
}

// RTT and loss of the selected connection of `transport`; false without one.
bool ReadSelectedLink(IceTransportInternal* transport,
                      uint32_t* rtt,
                      double* loss) {
  if (!transport)
    return false;
  std::vector<CandidateStats> candidates;
  std::vector<ConnectionInfo> connections;
  if (!transport->GetStats(&candidates, &connections))
    return false;
  for (const ConnectionInfo& info : connections) {
    if (!info.best_connection)
      continue;
    *rtt = static_cast<uint32_t>(info.rtt);
    *loss = info.packet_loss;
    return true;
  }
  return false;
}

}  // namespace p2p_session_switching

int32_t P2PLinkQuality(uint32_t rtt_ms, double loss) {
  return 1 + p2p_session_switching::LossBand(loss) +
         p2p_session_switching::RttBand(rtt_ms);
}

int32_t MedianQuality(const std::vector<int32_t>& samples) {
  const size_t n = samples.size();
  if (n == 0)
    return 11;
  if (n == 1)
    return samples[0];
  if (n == 2)
    return (samples[0] + samples[1]) / 2;
  // Mirror two samples at each end, then a median of five around each one.
  std::vector<int32_t> padded;
  padded.reserve(n + 4);
  padded.push_back(samples[1]);
  padded.push_back(samples[0]);
  padded.insert(padded.end(), samples.begin(), samples.end());
  padded.push_back(samples[n - 1]);
  padded.push_back(samples[n - 2]);
  std::vector<int32_t> filtered(n);
  for (size_t i = 0; i < n; ++i) {
    int32_t window[5];
    std::copy(padded.begin() + i, padded.begin() + i + 5, window);
    std::sort(window, window + 5);
    filtered[i] = window[2];
  }
  std::sort(filtered.begin(), filtered.end());
  return p2p_session_switching::MedianOfSorted(filtered);
}

bool IsP2PStable(const std::vector<uint32_t>& bad_rounds,
                 uint32_t rounds,
                 double threshold) {
  if (bad_rounds.empty())
    return true;
  if (rounds == 0)
    return false;
  const double ratio = static_cast<double>(bad_rounds.size()) / rounds;
  if (ratio >= threshold)
    return false;
  uint32_t longest = 0;
  uint32_t run = 0;
  for (size_t i = 1; i < bad_rounds.size(); ++i) {
    run = bad_rounds[i] == bad_rounds[i - 1] + 1 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const double factor = longest >= 20 ? 2.9 : 1.0 + 0.1 * longest;
  if (ratio * factor >= threshold)
    return false;
  const size_t k = bad_rounds.size();
  if (bad_rounds[k - 1] == rounds)
    return false;
  if (k >= 2 && bad_rounds[k - 1] == rounds - 1 &&
      bad_rounds[k - 2] == rounds - 2)
    return false;
  return true;
}

bool IsP2PBetter(int32_t a, int32_t b, int32_t c, int32_t d, int32_t n) {
  if (a == 1 && c == 1)
    return true;
  if (a > n && c <= d && a + 1 <= b && c <= n)
    return true;
  if (a <= n && c <= n && a <= b && c <= d)
    return true;
  if (a <= n && c > n && a <= b && c + 1 <= d)
    return true;
  return a + 1 < b && c + 1 < d;
}

std::string NetworkProbeInfoText(const std::vector<int32_t>& local_p2p,
                                 const std::vector<int32_t>& local_sfu,
                                 const std::vector<int32_t>& peer_p2p,
                                 const std::vector<int32_t>& peer_sfu) {
  std::string out = "{";
  const std::vector<int32_t>* lists[] = {&local_p2p, &local_sfu, &peer_p2p,
                                         &peer_sfu};
  for (size_t i = 0; i < 4; ++i) {
    out += "[";
    for (int32_t value : *lists[i])
      out += std::to_string(value) + ",";
    out += i < 3 ? "]," : "]";
  }
  return out + "}";
}

bool P2PSession::SwitchTransport(int32_t direction) {
  if (IsClosed() || !ice_channel_ || !sfu_transport_)
    return false;
  if (direction != kP2PSwitchToP2P && direction != kP2PSwitchToSfu)
    return false;
  if (direction == kP2PSwitchToP2P && IsSelected())
    return false;
  if (direction == kP2PSwitchToSfu && !IsSelected())
    return false;
  if (!params_.transport_holder || !params_.network_thread)
    return false;
  std::shared_ptr<TransportHolder> p2p = params_.transport_holder(ice_channel_);
  std::shared_ptr<TransportHolder> sfu =
      params_.transport_holder(sfu_transport_);
  if (!p2p || !sfu)
    return false;
  TransportHolder* from = direction == kP2PSwitchToP2P ? sfu.get() : p2p.get();
  TransportHolder* to = direction == kP2PSwitchToP2P ? p2p.get() : sfu.get();
  const bool switched = params_.network_thread->Invoke<bool>(
      p2p_session_switching::SwitchStep("NotifyJsepSwitchTransport"),
      [this, from, to, direction] {
        return NotifyJsepSwitchTransport(from, to, direction);
      });
  if (!switched)
    return false;
  if (direction == kP2PSwitchToP2P)
    CompleteSwitchToP2P();
  else
    CompleteSwitchToSfu();
  return true;
}

bool P2PSession::NotifyJsepSwitchTransport(TransportHolder* from,
                                           TransportHolder* to,
                                           int32_t direction) {
  if (!from || !to || !from->IsReady())
    return false;
  from->HandOverTo(to);
  if (!to->IsReady())
    return false;
  to->Activate(direction);
  return true;
}

std::shared_ptr<TransportHolder> P2PSession::TakeTransportForSwitch() {
  if (IsClosed() || !ice_channel_ || !switch_requested_ ||
      !params_.transport_holder)
    return nullptr;
  std::shared_ptr<TransportHolder> holder =
      params_.transport_holder(ice_channel_);
  if (!holder)
    return nullptr;
  Post([this, holder] {
    if (params_.network_thread) {
      params_.network_thread->Invoke<void>(
          p2p_session_switching::SwitchStep("operator()"),
          [holder] { holder->Activate(kP2PSwitchToP2P); });
    }
    CompleteSwitchToP2P();
  });
  return holder;
}

void P2PSession::CompleteSwitchToP2P() {
  restart_delay_ms_ = 300;
  ReportP2PEvent("P2PSuccess", "P2PSuccess", 0);
  SetState(kP2PStateSelected);
  ever_selected_ = true;
  selected_since_ms_ = WallMs();
  StartP2PToSfuProbe();
}

void P2PSession::CompleteSwitchToSfu() {
  ReportP2PEvent("P2PStop", "P2PStop", 0);
  SetState(kP2PStateUnselected);
  const int64_t now = WallMs();
  if (selected_since_ms_ != 0 && now > selected_since_ms_)
    total_selected_ms_ += static_cast<uint64_t>(now - selected_since_ms_);
  selected_since_ms_ = 0;
}

void P2PSession::GetStatsAndCalculateQuality() {
  if (!BothVersionsAbove1() || !params_.network_thread)
    return;
  std::shared_ptr<ICEChannel> channel = ice_channel_;
  std::shared_ptr<ICEChannel> sfu = sfu_transport_;
  params_.network_thread->Invoke<void>(
      p2p_session_switching::SwitchStep("GetStatsAndCalculateQuality"),
      [this, channel, sfu] {
        p2p_session_switching::ReadSelectedLink(GetIceTransport(channel.get()),
                                                &local_p2p_.rtt_ms,
                                                &local_p2p_.lost);
        local_p2p_.quality = P2PLinkQuality(local_p2p_.rtt_ms, local_p2p_.lost);
        VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
            << "P2P Stats: { local: "
            << p2p_session_switching::StatsText(local_p2p_)
            << ", remote: " << p2p_session_switching::StatsText(peer_p2p_)
            << " }";
        p2p_session_switching::ReadSelectedLink(
            GetIceTransport(sfu.get()), &local_sfu_.rtt_ms, &local_sfu_.lost);
        const P2PSwitchConfig& sw = config_.switch_config;
        const uint32_t rtt =
            peer_sfu_.rtt_ms + local_sfu_.rtt_ms + sw.SFURttRelay;
        const double loss = 1.0 - (1.0 - peer_sfu_.lost) * (1.0 - sw.SFULost) *
                                      (1.0 - local_sfu_.lost);
        local_sfu_.quality = P2PLinkQuality(rtt, loss);
        VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
            << " SFU Stats: { local: "
            << p2p_session_switching::StatsText(local_sfu_)
            << ", remote: " << p2p_session_switching::StatsText(peer_sfu_)
            << " }";
      });
}

void P2PSession::SetTransportProbe(bool enable, int64_t interval_ms) {
  if (!params_.network_thread)
    return;
  std::shared_ptr<ICEChannel> channel = ice_channel_;
  std::shared_ptr<ICEChannel> sfu = sfu_transport_;
  params_.network_thread->Invoke<void>(
      p2p_session_switching::SwitchStep("SetTransportProbe"),
      [this, channel, sfu, enable, interval_ms] {
        // The transport's probe: checks at the fixed interval while on.
        std::optional<int32_t> interval;
        if (enable)
          interval = static_cast<int32_t>(interval_ms);
        for (ICEChannel* c : {channel.get(), sfu.get()}) {
          if (IceTransportInternal* transport = GetIceTransport(c))
            transport->SetFixedPingInterval(interval);
        }
      });
}

void P2PSession::ClearQualitySamples() {
  local_p2p_samples_.clear();
  local_sfu_samples_.clear();
  peer_p2p_samples_.clear();
  peer_sfu_samples_.clear();
}

void P2PSession::StartSfuToP2PProbe() {
  if (!P2PByQualityNegotiated())
    return;
  const int64_t interval = config_.switch_config.SFU2P2PProbeNetworkInterval;
  probe_start_ms_ = SteadyMs();
  SetTransportProbe(true, interval);
  ClearQualitySamples();
  bad_rounds_.clear();
  rounds_ = 0;
  PostDelayed(interval, sfu_to_p2p_task_id_,
              [this, interval] { SfuToP2PProbeTick(interval); });
}

void P2PSession::SfuToP2PProbeTick(int64_t interval_ms) {
  if (!ice_channel_ || !sfu_transport_ || IsSelected()) {
    if (BothVersionsAbove1())
      SetTransportProbe(false, 0);
    return;
  }
  GetStatsAndCalculateQuality();
  if (ice_role_ == kP2PIceRoleControlling) {
    ++rounds_;
    local_p2p_samples_.push_back(local_p2p_.quality);
    local_sfu_samples_.push_back(local_sfu_.quality);
    if (!IsP2PBetter(local_p2p_.quality, local_sfu_.quality, peer_p2p_.quality,
                     peer_sfu_.quality,
                     static_cast<int32_t>(
                         config_.switch_config.NormalNetworkQualityLevel)))
      bad_rounds_.push_back(rounds_);
  }
  if (SteadyMs() - probe_start_ms_ <
      static_cast<int64_t>(config_.switch_config.SFU2P2PProbeNetworkPeriod)) {
    SendDirectMessage(kP2PDirectConnectivityCheck);
    PostDelayed(interval_ms, sfu_to_p2p_task_id_,
                [this, interval_ms] { SfuToP2PProbeTick(interval_ms); });
    return;
  }
  if (BothVersionsAbove1())
    SetTransportProbe(false, 0);
  if (ice_role_ != kP2PIceRoleControlling &&
      !(ever_selected_ && state_ == kP2PStateUnselected))
    return;
  Post([this] { DecideSwitchToP2P(); });
}

void P2PSession::DecideSwitchToP2P() {
  const int32_t a = MedianQuality(local_p2p_samples_);
  const int32_t b = MedianQuality(local_sfu_samples_);
  const int32_t c = MedianQuality(peer_p2p_samples_);
  const int32_t d = MedianQuality(peer_sfu_samples_);
  const bool better =
      IsP2PBetter(a, b, c, d,
                  static_cast<int32_t>(
                      config_.switch_config.NormalNetworkQualityLevel)) &&
      IsP2PStable(bad_rounds_, rounds_,
                  config_.switch_config.SFU2P2PSwitchWeakThreshold);
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << Prefix() << "network probe: switch_to_p2p=" << (better ? 1 : 0)
      << ", quality_info: "
      << NetworkProbeInfoText(local_p2p_samples_, local_sfu_samples_,
                              peer_p2p_samples_, peer_sfu_samples_);
  if (better) {
    AskSwitchToP2P();
    return;
  }
  if (local_p2p_version_ >= 3 && remote_p2p_version_ >= 3) {
    CancelDelayed(select_timer_task_id_);
    if (state_ == kP2PStateConnected)
      SetState(kP2PStateUnselected);
    SendDirectMessage(kP2PDirectStartNetworkProbe);
    StartSfuToP2PProbe();
    ArmSelectTimer(0);
    return;
  }
  OnRestartP2P(kP2PRestartStartFailed);
}

void P2PSession::OnStartNetworkProbeMessage() {
  if (ice_role_ != kP2PIceRoleControlled)
    return;
  if (state_ != kP2PStateUnselected && state_ != kP2PStateConnected)
    return;
  CancelDelayed(select_timer_task_id_);
  CancelDelayed(sfu_to_p2p_task_id_);
  if (state_ == kP2PStateConnected)
    SetState(kP2PStateUnselected);
  StartSfuToP2PProbe();
  ArmSelectTimer(0);
}

void P2PSession::StorePeerStats(const P2PQualityMessage& message) {
  peer_sfu_.rtt_ms = message.sfuRtt;
  peer_sfu_.lost = message.sfuLost;
  peer_sfu_.quality = static_cast<int32_t>(message.sfuQuality);
  peer_p2p_.rtt_ms = message.p2pRtt;
  peer_p2p_.lost = message.p2pLost;
  peer_p2p_.quality = static_cast<int32_t>(message.p2pQuality);
  if (IsSelected())
    return;
  peer_sfu_samples_.push_back(static_cast<int32_t>(message.sfuQuality));
  peer_p2p_samples_.push_back(static_cast<int32_t>(message.p2pQuality));
}

void P2PSession::StartP2PToSfuProbe() {
  if (!SfuByQualityNegotiated())
    return;
  SetTransportProbe(false, 0);
  ClearQualitySamples();
  weak_network_ = false;
  const int64_t interval =
      config_.switch_config.P2P2SFUNormalNetworkProbeInterval;
  PostDelayed(interval, p2p_to_sfu_task_id_,
              [this, interval] { P2PToSfuProbeTick(interval); });
}

void P2PSession::P2PToSfuProbeTick(int64_t interval_ms) {
  if (!ice_channel_ || !sfu_transport_ || !IsSelected()) {
    if (BothVersionsAbove1())
      SetTransportProbe(false, 0);
    return;
  }
  GetStatsAndCalculateQuality();
  const P2PSwitchConfig& sw = config_.switch_config;
  const int32_t n = static_cast<int32_t>(sw.NormalNetworkQualityLevel);
  if (!weak_network_ && local_p2p_.quality > n &&
      local_p2p_.quality > local_sfu_.quality + 1) {
    weak_network_ = true;
    weak_start_ms_ = SteadyMs();
    interval_ms = sw.P2P2SFUWeakNetworkProbeInterval;
    if (BothVersionsAbove1())
      SetTransportProbe(true, interval_ms);
  }
  if (weak_network_) {
    local_p2p_samples_.push_back(local_p2p_.quality);
    local_sfu_samples_.push_back(local_sfu_.quality);
    if (SteadyMs() - weak_start_ms_ >=
        static_cast<int64_t>(sw.P2P2SFUNetworkProbePeriod)) {
      if (BothVersionsAbove1())
        SetTransportProbe(false, 0);
      Post([this] { DecideSwitchToSfu(); });
      return;
    }
  }
  SendDirectMessage(kP2PDirectConnectivityCheck);
  PostDelayed(interval_ms, p2p_to_sfu_task_id_,
              [this, interval_ms] { P2PToSfuProbeTick(interval_ms); });
}

void P2PSession::DecideSwitchToSfu() {
  const int32_t a = MedianQuality(local_p2p_samples_);
  const int32_t b = MedianQuality(local_sfu_samples_);
  const int32_t n =
      static_cast<int32_t>(config_.switch_config.NormalNetworkQualityLevel);
  const bool to_sfu = a > n && a > b + 1;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << Prefix() << "network probe: switch_to_sfu=" << (to_sfu ? 1 : 0)
      << ", quality_info: "
      << NetworkProbeInfoText(local_p2p_samples_, local_sfu_samples_,
                              peer_p2p_samples_, peer_sfu_samples_);
  if (to_sfu) {
    Stop(kP2PStopBadNetwork);
    return;
  }
  StartP2PToSfuProbe();
}

}  // namespace vexo
