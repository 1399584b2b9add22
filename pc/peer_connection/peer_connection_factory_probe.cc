// The peer connection factory's probe pipeline: the media engine's probe
// pipeline of a network detection, running over the packet transport of the
// detection's own probe connection rather than over a peer connection.
#include <memory>
#include <string>
#include <utility>

#include "base/rtc/pc_log.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/pipelines/nbr_probe_pipeline_impl.h"
#include "media_engine/transport/rtp_transport.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "pc/peer_connection/peer_connection_factory.h"
#include "pc/transport/pre_ice_transport_provider.h"
#include "pc/transport/probe_rtp_transport_factory.h"
#include "stats/network_probe/network_probe_connection_manager.h"

namespace vexo {
namespace pc_factory_probe {

constexpr char kProbeFile[] = "peer_connection_factory_probe.cc";

rtc::Location ProbeHere(const char* operation) {
  return rtc::Location(operation, kProbeFile, 0);
}

// Hands the RTP transport factory the probe connection's DTLS transport,
// which exists already, instead of building transports of its own.
class ExistingDtlsProvider : public PreIceTransportProvider {
 public:
  explicit ExistingDtlsProvider(std::shared_ptr<DtlsTransportInternal> dtls)
      : dtls_(std::move(dtls)) {}

  std::unique_ptr<IceTransportInternal> CreateIceTransport(const std::string&,
                                                           int) override {
    return nullptr;
  }
  std::shared_ptr<DtlsTransportInternal> CreateDtlsTransport(
      std::unique_ptr<IceTransportInternal>,
      const CryptoOptions&,
      const std::string&) override {
    return dtls_;
  }
  int32_t GetIceRole() const override { return 0; }
  std::shared_ptr<nbr::NBRReliableMessageObserver>
  CreateReliableMessageObserver() override {
    return nullptr;
  }

 private:
  std::shared_ptr<DtlsTransportInternal> dtls_;
};

// The transport of one probe task: the RTP transport over the probe
// connection's DTLS transport, which it keeps alive (the RTP transport
// refers to it without owning it, so it is released last).
class ProbeTaskTransport : public nbr::NBRProbeTransport {
 public:
  ProbeTaskTransport(std::shared_ptr<DtlsTransportInternal> dtls,
                     std::unique_ptr<RtpTransport> rtp)
      : dtls_(std::move(dtls)), rtp_(std::move(rtp)) {}
  ~ProbeTaskTransport() override { rtp_.reset(); }

  RtpTransport* rtp_transport() const override { return rtp_.get(); }

 private:
  std::shared_ptr<DtlsTransportInternal> dtls_;
  std::unique_ptr<RtpTransport> rtp_;
};

// Makes the probe task's transport on the network thread from the probe
// connection (the task's parameter, a ProbeTransportProvider whose packet
// transport is the channel's DTLS transport).
class ProbeTaskTransportFactory : public nbr::NBRProbeTransportFactory {
 public:
  explicit ProbeTaskTransportFactory(
      std::shared_ptr<ProbeRtpTransportFactory> rtp_factory)
      : rtp_factory_(std::move(rtp_factory)) {}

  std::unique_ptr<nbr::NBRProbeTransport> create(void* parameter,
                                                 bool) override {
    auto* provider = static_cast<ProbeTransportProvider*>(parameter);
    if (!provider || !rtp_factory_)
      return nullptr;
    std::shared_ptr<DtlsTransportInternal> dtls =
        std::static_pointer_cast<DtlsTransportInternal>(
            provider->GetTransport());
    if (!dtls) {
      PC_LOG(kProbeFile, LS_WARNING)
          << "probe pipeline: the probe connection has no packet transport";
      return nullptr;
    }
    ExistingDtlsProvider existing(dtls);
    ProbeRtpTransportRequest request;
    request.provider = &existing;
    // Media keys come from the DTLS handshake when the channel runs one;
    // a channel without DTLS carries the probe streams as plain RTP.
    request.unencrypted = !dtls->IsDtlsActive();
    std::unique_ptr<RtpTransport> rtp =
        rtp_factory_->CreateRtpTransport(request);
    if (!rtp) {
      PC_LOG(kProbeFile, LS_WARNING)
          << "probe pipeline: no RTP transport over the probe connection";
      return nullptr;
    }
    return std::make_unique<ProbeTaskTransport>(std::move(dtls),
                                                std::move(rtp));
  }

 private:
  std::shared_ptr<ProbeRtpTransportFactory> rtp_factory_;
};

// The media engine's probe pipeline behind the detection's interface. It
// holds the factory, whose media engine the pipeline's nodes belong to.
class FactoryProbePipeline : public ProbePipeline {
 public:
  FactoryProbePipeline(rtc::scoped_refptr<PeerConnectionFactory> factory,
                       std::unique_ptr<nbr::NBRProbePipelineImpl> pipeline)
      : factory_(std::move(factory)), pipeline_(std::move(pipeline)) {}
  ~FactoryProbePipeline() override {
    // Stops a running task and releases the nodes on the engine's threads
    // while the media engine still exists.
    pipeline_.reset();
    factory_ = nullptr;
  }

  void Start(ResultCallback callback) override {
    if (pipeline_->start_probe(std::move(callback)) != 0) {
      PC_LOG(kProbeFile, LS_WARNING)
          << "probe pipeline: start refused, no probe results will follow";
    }
  }
  void Stop() override { pipeline_->stop_probe(); }

 private:
  rtc::scoped_refptr<PeerConnectionFactory> factory_;
  std::unique_ptr<nbr::NBRProbePipelineImpl> pipeline_;
};

}  // namespace pc_factory_probe

std::unique_ptr<ProbePipeline> PeerConnectionFactory::CreateProbePipeline(
    const ProbePipelineConfig& config) {
  if (!media_engine_) {
    PC_LOG(pc_factory_probe::kProbeFile, LS_WARNING)
        << "CreateProbePipeline: the factory has no media engine";
    return nullptr;
  }
  if (!config.transport_provider) {
    PC_LOG(pc_factory_probe::kProbeFile, LS_WARNING)
        << "CreateProbePipeline: no probe connection given";
    return nullptr;
  }
  nbr::NBRProbeConfig probe;
  probe.transport_flag = config.non_kcp_channel;
  probe.uplink_probe = config.probe_uplink;
  probe.uplink_start_rate = config.expected_uplink_bitrate;
  probe.downlink_probe = config.probe_downlink;
  probe.downlink_value = config.expected_downlink_biterate;
  probe.transport_parameter = config.transport_provider;
  probe.transport_factory =
      std::make_shared<pc_factory_probe::ProbeTaskTransportFactory>(
          config.rtp_transport ? config.rtp_transport
                               : std::make_shared<ProbeRtpTransportFactory>());
  std::unique_ptr<nbr::NBRProbePipelineImpl> pipeline =
      worker_thread()->Invoke<std::unique_ptr<nbr::NBRProbePipelineImpl>>(
          pc_factory_probe::ProbeHere("CreateProbePipeline"),
          [&] { return media_engine_->create_probe_pipeline(probe); });
  if (!pipeline) {
    PC_LOG(pc_factory_probe::kProbeFile, LS_WARNING)
        << "CreateProbePipeline: the media engine made no probe pipeline";
    return nullptr;
  }
  return std::make_unique<pc_factory_probe::FactoryProbePipeline>(
      rtc::scoped_refptr<PeerConnectionFactory>(this), std::move(pipeline));
}

}  // namespace vexo
