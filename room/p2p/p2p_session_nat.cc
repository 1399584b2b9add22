// NAT probing of the P2P session: the probe configuration from the probe
// servers, the prober's results and their telemetry record.
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "room/p2p/p2p_session.h"
#include "stats/nat_probe/basic_nat_prober.h"
#include "stats/traces/p2p_telemetry.h"

namespace vexo {
namespace p2p_session_nat {

// Telemetry codes of the prober's NAT types.
int32_t NatTypeCode(int32_t type) {
  switch (type) {
    case kNatTypeNone:
      return 4;
    case kNatTypeEndpointIndependent:
      return 1;
    case kNatTypeAddressDependent:
      return 2;
    case kNatTypeAddressPortDependent:
      return 3;
    default:
      return 0;
  }
}

NatProbeConfig BuildNatProbeConfig(const P2PSessionConfig& config) {
  NatProbeConfig out;
  for (const rtc::SocketAddress& address : config.probe_servers) {
    const std::string ip = address.ipaddr().ToString();
    if (out.server.primary_ip.empty())
      out.server.primary_ip = ip;
    else if (out.server.alternate_ip.empty() && ip != out.server.primary_ip)
      out.server.alternate_ip = ip;
    const uint16_t port = static_cast<uint16_t>(address.port());
    if (out.server.primary_port == 0)
      out.server.primary_port = port;
    else if (out.server.alternate_port == 0 && port != out.server.primary_port)
      out.server.alternate_port = port;
  }
  if (!IsValidNatProbeConfig(out))
    return NatProbeConfig();
  out.min_port = config.start_port;
  out.max_port = config.end_port;
  out.probe_mode = 2;
  out.timeout_ms = static_cast<int32_t>(config.switch_config.NATProbeTimeout);
  return out;
}

}  // namespace p2p_session_nat

void P2PSession::StartNatProbe() {
  if (!config_.switch_config.EnableNATProbe || !reprobe_wanted_ ||
      !InitNatProber())
    return;
  if (!(filter_done_ && mapping_done_))
    nat_prober_->Stop();
  if (config_.start_port != 0 && config_.start_port == config_.end_port)
    wait_nat_probe_ = true;
  reprobe_wanted_ = false;
  filter_done_ = false;
  mapping_done_ = false;
  Post([this] {
    if (nat_prober_)
      nat_prober_->Start();
  });
}

bool P2PSession::InitNatProber() {
  const NatProbeConfig probe = p2p_session_nat::BuildNatProbeConfig(config_);
  if (!IsValidNatProbeConfig(probe)) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Conn")
        << Prefix()
        << " initialize nat prober failed: nat probe config is invalid";
    return false;
  }
  if (!nat_prober_) {
    // A session made without a factory probes with the engine's own
    // prober, as the default session factory does.
    if (!params_.nat_prober_factory)
      params_.nat_prober_factory = CreateNatProberFactory();
    nat_prober_ = params_.nat_prober_factory->Create(
        params_.task_queue, params_.network_thread, params_.network_manager,
        socket_factory_.get());
    if (!nat_prober_)
      return false;
  }
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << Prefix()
      << " initialize nat prober, config: " << NatProbeConfigText(probe);
  nat_prober_->SetConfig(probe);
  nat_prober_->SetObserver(this);
  return true;
}

void P2PSession::OnFilterProbeSuccess(const NatProbeResult& result) {
  if (filter_done_ && mapping_done_)
    return;
  filter_type_ = result.type;
  filter_address_ = result.local_address;
  filter_done_ = true;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << Prefix()
      << "nat filter probe finished, filter type: " << NatTypeName(result.type);
  if (filter_done_ && mapping_done_)
    Post([this] { OnNatProbeDone(); });
}

void P2PSession::OnMappingProbeSuccess(const NatProbeResult& result) {
  if (filter_done_ && mapping_done_)
    return;
  mapping_type_ = result.type;
  mapping_address_ = result.local_address;
  mapping_done_ = true;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << Prefix() << "nat mapping probe finished, mapping type: "
      << NatTypeName(result.type);
  if (filter_done_ && mapping_done_)
    Post([this] { OnNatProbeDone(); });
}

void P2PSession::OnProbeError(const std::string& reason) {
  VEXO_ENGINE_LOG(kEngineLogError, "Conn")
      << Prefix() << " nat probe failed for " << reason;
  if (nat_prober_)
    nat_prober_->Stop();
}

void P2PSession::OnNatProbeDone() {
  if (nat_prober_)
    nat_prober_->Stop();
  ReportNatProbe();
  if (!wait_nat_probe_)
    return;
  wait_nat_probe_ = false;
  ContinueStart();
}

void P2PSession::ReportNatProbe() {
  if (!(filter_done_ && mapping_done_))
    return;
  ReportP2pNatProbeEvent(
      params_.engine, p2p_session_nat::NatTypeCode(mapping_type_),
      p2p_session_nat::NatTypeCode(filter_type_), mapping_address_.ToString(),
      filter_address_.ToString(), p2p_connection_id_);
}

}  // namespace vexo
