// The LAN traceroute detector: traces the route towards the media server
// hop by hop with ICMP echo probes of growing ttl, a fixed number per hop,
// until a hop answers from outside the private IPv4 ranges or a limit is
// reached, and records the hops (replying address, last, minimum, average and
// maximum rtt, loss rate, probes sent) as a request and a response event of
// the ICMP traceroute detect method (3). A trace runs on a thread of its own.
#ifndef STATS_DETECTORS_LAN_TRACEROUTE_DETECTOR_H_
#define STATS_DETECTORS_LAN_TRACEROUTE_DETECTOR_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "stats/detectors/icmp_traceroute.h"
#include "stats/detectors/network_detector.h"
#include "stats/task_liveness_guard.h"

namespace vexo {

class BusMessage;

// One recorded hop.
struct LanHopRecord {
  float last_rtt = 0;
  float min_rtt = 0;
  float avg_rtt = 0;
  float max_rtt = 0;
  float loss_rate = 0;
  int32_t sent_packets = 0;
  int32_t index = 0;
  std::string ip = "*";
};

// The request (type 1) or response (type 2) of a detection, as the
// RtcNetDetectEventMessage telemetry event carries it.
struct NetDetectEventRecord {
  int32_t detect_method = 0;
  std::string host;
  int32_t type = 0;
  std::string config_id;
  std::string group_config_id;
  int32_t code = 0;
  std::string reason;
  std::string message;
  int64_t elapse = 0;
};

// Where the detectors' events go instead of the telemetry (tests).
using NetDetectEventSink = std::function<void(const EngineContextRef& engine,
                                              const NetDetectEventRecord&)>;
// Installs the sink (null removes it). Without one the events become
// RtcNetDetectEventMessage telemetry events (ReportRtcNetDetectEvent).
void SetNetDetectEventSink(NetDetectEventSink sink);
// Hands `record` to the installed sink, else to the telemetry.
void ReportNetDetectEvent(const EngineContextRef& engine,
                          const NetDetectEventRecord& record);

// True for a dotted IPv4 text inside 10.0.0.0/8, 172.16.0.0/12 or
// 192.168.0.0/16.
bool IsPrivateIPv4(const std::string& text);
// Fixed notation with two decimals ("2.00").
std::string FormatFixed2(float value);
// The hop list as compact JSON (keys in ascending order, a line feed at the
// end).
std::string LanHopsJson(const std::vector<LanHopRecord>& hops);

class LanTracerouteDetectorImpl : public TaskLivenessGuard,
                                  public LanTracerouteDetector {
 public:
  // One probe: TraceRouteProbe's arguments.
  using ProbeFunction = std::function<int32_t(const char* host,
                                              TraceRouteResult* result,
                                              int32_t first_ttl,
                                              int32_t max_ttl,
                                              int32_t probes,
                                              int32_t receive_socket,
                                              int32_t send_socket)>;

  // With `settings.enable` the sockets are opened and a trace starts.
  LanTracerouteDetectorImpl(const EngineContextRef& engine,
                            const LanDetectSettings& settings,
                            const std::string& host,
                            ProbeFunction probe = nullptr);
  ~LanTracerouteDetectorImpl() override;

  // Starts a trace unless one runs.
  void Start() override;
  // The handler of bus type 0x10028 ("net_tx_qos_quality").
  void OnQosQuality(const BusMessage& message);
  // Whether a trace runs.
  bool started() const { return started_.load(); }
  // Waits for the trace thread (tests).
  void JoinForTesting();

 private:
  void Run();

  EngineContextRef engine_;
  const LanDetectSettings settings_;
  const std::string host_;
  ProbeFunction probe_;
  std::atomic<bool> started_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
  int receive_socket_ = -1;
  int send_socket_ = -1;
  std::string subscriber_;
  // The bus message a wrapped handler task reads, per thread.
  static thread_local const BusMessage* current_message_;
};

}  // namespace vexo

#endif  // STATS_DETECTORS_LAN_TRACEROUTE_DETECTOR_H_
