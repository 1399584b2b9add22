// The media engine's probe pipeline as the network detection sees it: what it
// is made from and the two operations the detection drives. The peer
// connection factory makes it (PeerConnectionFactory::CreateProbePipeline);
// the network probe manager owns it on the signaling queue.
#ifndef STATS_NETWORK_PROBE_PROBE_PIPELINE_H_
#define STATS_NETWORK_PROBE_PROBE_PIPELINE_H_

#include <cstdint>
#include <functional>
#include <memory>

namespace vexo {

class ProbeRtpTransportFactory;
class ProbeTransportProvider;

// What the probe pipeline is made from.
struct ProbePipelineConfig {
  // The probe channel's data-channel type is other than 1.
  bool non_kcp_channel = false;
  bool probe_uplink = false;
  int32_t expected_uplink_bitrate = 0;
  bool probe_downlink = false;
  int32_t expected_downlink_biterate = 0;
  // The probe connection, which lends the pipeline its packet transport.
  ProbeTransportProvider* transport_provider = nullptr;
  // Builds the RTP transport of the probe streams over that packet
  // transport; a new one for every pipeline (made by the engine's signaling
  // side when the detection leaves it empty).
  std::shared_ptr<ProbeRtpTransportFactory> rtp_transport;
};

// The media engine's probe pipeline.
class ProbePipeline {
 public:
  // type, quality, rtt, loss, jitter, bitrate.
  using ResultCallback =
      std::function<void(int32_t, int32_t, int32_t, double, int32_t, int32_t)>;
  virtual ~ProbePipeline() = default;
  // Starts measuring; results come through `callback` on any thread. A
  // pipeline that cannot start (no transport to probe over) logs why and
  // never calls back.
  virtual void Start(ResultCallback callback) = 0;
  // Stops measuring.
  virtual void Stop() = 0;
};

}  // namespace vexo

#endif  // STATS_NETWORK_PROBE_PROBE_PIPELINE_H_
