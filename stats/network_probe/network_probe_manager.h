// Network detection of an engine: on the application's request the manager
// opens a probe connection of its own to the server node of the current
// signaling connection, asks the server to probe the uplink, the downlink or
// both ("startNetworkProbe"), runs the media engine's probe pipeline over that
// connection and reports each direction's quality as "OnNetworkDetectionResult"
// records (3000 ms after the start, then every 2000 ms) until the detection
// stops, which "OnNetworkDetectionStopped" reports with its reason.
//
// The signaling side (probe channel, connection state, access settings,
// device id, probe pipeline) comes through NetworkProbeSignaling, which the
// room layer implements over its SignalingManager.
#ifndef STATS_NETWORK_PROBE_NETWORK_PROBE_MANAGER_H_
#define STATS_NETWORK_PROBE_NETWORK_PROBE_MANAGER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/bus_param.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "stats/network_probe/network_probe_connection_manager.h"
#include "stats/network_probe/probe_pipeline.h"
#include "stats/task_liveness_guard.h"

namespace vexo {

class BusMessage;

// The engine's signaling side as the network detection uses it.
class NetworkProbeSignaling {
 public:
  virtual ~NetworkProbeSignaling() = default;
  // The signaling queue every timer and channel task runs on.
  virtual std::shared_ptr<ProbeWorkQueue> GetSignalingQueue() = 0;
  // Runs a task on the engine's worker queue.
  virtual void PostToWorker(std::function<void()> task) = 0;
  // A new channel to the server node of the current signaling channel, or
  // null without one.
  virtual std::unique_ptr<ProbeChannel> CreateChannelToCurrentNode() = 0;
  // 0 disconnected, 1 connecting, 2 reconnecting, 3 connected,
  // 4 reconnected, 5 failed.
  virtual int32_t GetConnectionState() = 0;
  // The access configuration's "enableNetworkDetect": -1 without a
  // configuration, else 0 or 1.
  virtual int32_t GetEnableNetworkDetect() = 0;
  // The signaling round-trip estimate in ms.
  virtual int32_t GetRttEstimate() = 0;
  // The engine's device id.
  virtual std::string GetDeviceId() = 0;
  // The frame codec of a probe connection.
  virtual std::unique_ptr<ProbeFrameCodec> CreateFrameCodec() = 0;
  // A probe pipeline of the peer connection factory; null without one.
  virtual std::unique_ptr<ProbePipeline> CreateProbePipeline(
      const ProbePipelineConfig& config) = 0;
  // Whether a peer connection factory exists.
  virtual bool HasPeerConnectionFactory() = 0;
  // Publishes an acknowledgement as the signaling manager does its own
  // (bus type 0x1000D); `kind` 20 start, 21 stop.
  virtual void PublishAck(int32_t kind,
                          const std::string& ack_body,
                          const std::string& request_name) = 0;
  // The RtcInvokeStatus telemetry of a message not sent.
  virtual void ReportInvokeStatus(const std::string& message,
                                  const std::string& api_name) = 0;
};

// The bus value of a double: the double and its "%f" text ("0.250000").
std::shared_ptr<BusParam> MakeDoubleMessageValue(double value);

class NetworkProbeManager : public NetworkProbeConnectionListener,
                            public TaskLivenessGuard {
 public:
  static constexpr int kStarted = 0;
  static constexpr int kBadArguments = 1;
  static constexpr int kMediaStarted = 2;
  static constexpr int kAlreadyRunning = 3;
  static constexpr int kNotSupported = 4;
  static constexpr int kDefaultBitrate = 1000;
  static constexpr int kMinBitrate = 100;
  static constexpr int kMaxBitrate = 10000;
  static constexpr int kProbeTimeoutMs = 180000;
  static constexpr int kReportIntervalMs = 2000;
  static constexpr int kFirstReportIntervalMs = 3000;
  static constexpr int kDelayedCloseMs = 3000;

  // Stop reasons of "OnNetworkDetectionStopped".
  static constexpr int kStopByApi = 0;
  static constexpr int kStopTimeout = 1;
  static constexpr int kStopConnectionFailed = 2;
  static constexpr int kStopMediaStarted = 3;
  static constexpr int kStopServerRefused = 4;

  NetworkProbeManager(const std::string& app_id,
                      const EngineContextRef& engine);
  ~NetworkProbeManager() override;

  // The signaling side; called right after construction, before anything
  // else. Without one (an engine without signaling) every accepted request
  // is answered 4.
  void SetSignalingManager(std::shared_ptr<NetworkProbeSignaling> signaling);
  // 0 accepted; 1 neither direction or a bitrate (0 meaning 1000) outside
  // 100..10000; 2 media already flowed in this engine; 3 already running;
  // 4 no signaling side.
  int StartNetworkDetection(bool probe_uplink,
                            int expected_uplink_bitrate,
                            bool probe_downlink,
                            int expected_downlink_biterate);
  // Stops a running detection with reason 0.
  void StopNetworkDetection();
  // Cancels the timers, closes the probe connection and stops the pipeline;
  // waits for the signaling queue.
  void Shutdown();
  // Destroys the probe connection and the pipeline on the signaling queue.
  void ReleaseResources();
  bool running();
  int probe_state();

  // NetworkProbeConnectionListener.
  void OnProbeConnected(const std::string& connection_id) override;
  void OnProbeReconnected() override;
  void OnProbeDisconnected(int32_t reason) override;
  void OnSignalingEvent(const std::string& name,
                        const std::string& body) override;
  void OnCurrChannelNodeChange(const Json::Value& record) override;

  // Acknowledgement and pushed-event handlers.
  void OnSignalingStartNetworkProbeAck(const std::string& body);
  void OnSignalingStopNetworkProbeAck(const std::string& body);
  void OnSignalingProbeResultEvent(const std::string& body);

  NetworkProbeConnectionManager* connection_manager_for_testing() {
    return connection_manager_.get();
  }

 private:
  struct Result {
    int32_t type = 0;
    int32_t quality = 3;
    int32_t rtt = 0;
    double loss = 0;
    int32_t jitter = 0;
    int32_t bitrate = 0;
  };
  struct Slot {
    bool valid = false;
    int32_t miss_count = 0;
    Result last;
  };

  void OnSignalingStateMessage(const BusMessage& message);
  void OnCallbackRecord(const BusMessage& message);
  void ApplySignalingState(int32_t sig_name);
  void StartProbeImpl();
  void StopProbe(int32_t reason);
  void CreateProbePipeline();
  void SendStartRequest();
  void SendStopRequest();
  void SendSignalingMessageImpl(const std::string& name,
                                const Json::Value& body,
                                const std::string& connection_id);
  void OnResult(const Result& result);
  void ReportTask();
  void FixedReportTask(int32_t quality, int32_t up_rate, int32_t down_rate);
  void EmitResult(const Result& result);
  void EmitStopped(int32_t reason);
  void ResetResults();
  bool Requested(int32_t type);
  std::shared_ptr<ProbeWorkQueue> queue();

  const std::string app_id_;
  EngineContextRef engine_;
  std::shared_ptr<NetworkProbeSignaling> signaling_;
  std::shared_ptr<ProbeWorkQueue> signaling_queue_;
  std::unique_ptr<NetworkProbeConnectionManager> connection_manager_;
  std::unique_ptr<ProbePipeline> probe_pipeline_;
  std::map<std::string, std::function<void(const std::string&)>>
      event_handlers_;

  // Guards the fields below, read and written on the worker queue, the
  // signaling queue and the threads that publish callback records.
  std::mutex mutex_;
  int32_t signaling_state_ = 0;
  bool running_ = false;
  bool probe_uplink_ = false;
  int32_t expected_uplink_bitrate_ = 0;
  bool probe_downlink_ = false;
  int32_t expected_downlink_biterate_ = 0;
  bool media_started_ = false;
  int32_t probe_state_ = 0;
  int32_t report_interval_ = kFirstReportIntervalMs;
  bool first_interval_ = true;
  bool uplink_first_reported_ = false;
  bool downlink_first_reported_ = false;
  Slot uplink_;
  Slot downlink_;

  const int64_t fixed_report_task_id_;
  const int64_t timeout_task_id_;
  const int64_t report_task_id_;
  const int64_t delayed_close_task_id_;
};

}  // namespace vexo

#endif  // STATS_NETWORK_PROBE_NETWORK_PROBE_MANAGER_H_
