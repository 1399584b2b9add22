/*
 * The send-side congestion-control node "SSCC" (factory
 * "sender_side_congestion_controller"), one per network-transport pipeline.
 * The packetizers of the published streams push their RTP packets into its
 * input ports (one per pipeline and simulcast index); the node hands them to
 * its NetSendSideCongestionController, whose sending path calls the node back
 * with each packet to send, which leaves through the node's only output port
 * towards the network-transport node. The transport and the RTCP receive node
 * report sent packets and RTCP feedback through the entry points below.
 *
 * Threads: the pipeline's thread (state changes, ports, input packets,
 * messages), the worker queue of the options (posted tasks, the controller's
 * posted closures, the 100 ms statistics task), the node's own pacer queue
 * "NBRPacedQueue" (the pacer task) and the transport and RTCP threads (entry
 * points).
 *
 * Locks, always in this order: `controller_lock_` (reader/writer: exclusive
 * while the controller is built, reconfigured or a port is added or removed,
 * shared for every other use of the controller), `stream_lock_` (the stream
 * maps), `context_lock_` (the pipeline maps and the global-context records
 * reached through them), then the frame-start and frame-end tag locks. The
 * send-priority table has a leaf lock of its own.
 */
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_NBR_NET_SENDSIDE_CONGESTIONCONTROLLER_NODE_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_NBR_NET_SENDSIDE_CONGESTIONCONTROLLER_NODE_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/media/nbr_task_queue.h"
#include "media_engine/congestion_control/net_sendside_congestioncontroller.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_node_settings.h"
#include "media_engine/rtp_rtcp/report_block.h"

namespace nbr {

class NBRGlobalContext;
class NBRNetworkContext;
class NBRNetworkStatistics;
class NBRSubPipelineStatistics;
class NBRVideoSendSubpipelineContext;
class NBRAudioSendSubpipelineContext;
struct NBRAudioSendStatistics;

// Given by the creator and copied into the node.
struct SendSideCcNodeOptions : NBRNodeSettings {
  ~SendSideCcNodeOptions() override { worker_queue.reset(); }

  uint8_t pacer_enabled = 1;
  // Longest wait (ms) between two runs of the pacer task; 0 is read as 5.
  // An idle sleep of the paced sender (which its wake ends) is not cut.
  uint16_t pacer_interval_cap_ms = 5;
  // 0: the pacer task is never made.
  uint8_t pacer_task_allowed = 1;
  // kbit/s; above 0 only in the network-probe pipeline (probe mode).
  int32_t probe_rate_cap_kbps = 0;
  std::shared_ptr<NBRTaskQueue> worker_queue;
};

// Message types and fields of the node.
enum SendSideCcMessage : int32_t {
  kSsccMessageFrameStartSent = 1008,
  kSsccMessageFrameEndSent = 1015,
  kSsccMessageRouteChanged = 1016,
  kSsccMessageDetectorScore = 1021,
  kSsccMessageAcknowledged = 1026,
  kSsccMessageStreamBitrates = 1029,
  kSsccMessageConfiguration = 4000,
};
enum SendSideCcField : int32_t {
  kSsccFieldTime = 5,
  kSsccFieldMediaClass = 8,
  kSsccFieldRouteTag = 10,
  kSsccFieldSsrc = 1006,
  kSsccFieldAckSequenceNumbers = 1025,
  kSsccFieldAckValue = 1027,
  kSsccFieldBitrateMap = 1031,
};
// Port properties.
enum SendSideCcPortKey : uint32_t {
  kSsccPortPipelineId = 0,
  kSsccPortSimulcastIndex = 1,
  kSsccPortShare = 4001,
};

// The object of field 1031 of message 1029: SSRC -> (first rate << 32 |
// second rate). It lives only while the message is delivered.
class SsccStreamBitrateMap : public NbrMessageObject {
 public:
  std::map<uint32_t, uint64_t> rates;
};

class NBRNetSendSideCongestionControllerNode : public NBRNode {
 public:
  static constexpr int64_t kProcessIntervalMs = 100;
  static constexpr int64_t kStreamIdleMs = 5000;
  static constexpr int64_t kBitrateReportIntervalMs = 10000;
  static constexpr int32_t kDefaultVideoRateFloorBps = 100000;
  static constexpr uint32_t kDefaultAudioSendRate = 58000;

  // Media class of a MediaKind: 0 for 0, 1 audio (1, 5), 2 video (2, 4),
  // 3 for 3 and anything above 5.
  static uint32_t MediaClassOf(int kind);
  // Send-priority class of a MediaKind: 0 for 1, 3 and 5; 3 for 2; 6 else.
  static int32_t SendPriorityClassOf(int kind);
  // Stream key: simulcast index << 32 | pipeline id.
  static uint64_t StreamKey(uint32_t pipeline_id, uint32_t simulcast_index) {
    return (static_cast<uint64_t>(simulcast_index) << 32) | pipeline_id;
  }
  // Route tag a is newer than b: (a - b) mod 65536 in 1..32767, or exactly
  // 32768 with a > b.
  static bool RouteTagNewer(uint16_t a, uint16_t b);

  NBRNetSendSideCongestionControllerNode(NBRNodeFactory* factory,
                                         const SendSideCcNodeOptions& options,
                                         std::shared_ptr<NbrClock> clock);
  ~NBRNetSendSideCongestionControllerNode() override;

  // NBRNode.
  int32_t on_message(const NBRMessage& message) override;
  NBRInputPort* create_input_port(const NBRPortParams& params) override;
  void remove_input_port(NBRInputPort* port) override;
  void release_input_port_by_pipeline_id(uint32_t pipeline_id) override;
  NBROutputPort* create_output_port(const NBRPortParams& params) override;
  void remove_output_port(NBROutputPort* port) override;
  // The framework hands every queued item (a configuration message) to
  // on_queued_item, which posts ReconfigureTask whatever the item holds.
  void on_queued_message(std::unique_ptr<NBRMessage>& message) override;
  void on_queued_item(std::unique_ptr<NBRMessage>& item);
  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;
  int32_t on_push_batch(NBRInputPort* port, NBRBufferBatch& batch) override;

  // Entry points of the transport and the RTCP receive node.
  void OnTransportSentPacket(uint16_t transport_sequence_number,
                             int64_t send_time_ms);
  void OnTransportFeedbackPacket(const uint8_t* buffer,
                                 size_t length,
                                 int64_t arrival_time_ms);
  void OnRemoteLossReport(uint8_t a,
                          uint8_t b,
                          uint8_t c,
                          int64_t time_ms,
                          uint32_t value);
  void OnReportBlocks(const std::vector<ReportBlock>& blocks,
                      int64_t rtt_ms,
                      int64_t now_ms,
                      uint32_t value);
  void OnReceiverBitrateLimit(uint32_t limit_bps, int64_t time_ms);
  void OnNackList(uint32_t pipeline_id,
                  uint32_t ssrc,
                  const std::vector<uint16_t>& sequence_numbers);
  void OnNetworkReportRecord(const NetworkReportRecord& record);

  // Configuration (the node reads the pipeline's global configuration).
  bool FillControllerConfig(CongestionControlConfig* config,
                            PacerOptions* pacer_options,
                            StreamOptions* stream_options,
                            RateConstraints* constraints,
                            DesiredBwaConfig* bwa_config);
  void ReconfigureTask();
  RateConstraints BuildRateConstraints();

  // Statistics.
  void StatisticsRefresh(int64_t now_ms);
  void DetectorScoreReport(uint32_t pipeline_id,
                           int32_t bandwidth_kbps,
                           float loss,
                           int32_t rtt_ms,
                           int32_t jitter,
                           int32_t score);

  // Read-outs for the pipeline and tests.
  std::shared_ptr<NetSendSideCongestionController> controller() const;
  bool pacer_task_running() const;
  bool statistics_task_running() const;
  bool air_play() const { return air_play_.load(); }
  bool pacer_flag() const { return pacer_flag_.load(); }
  bool probe_mode() const { return probe_mode_; }
  uint16_t pacer_interval_cap_ms() const { return pacer_interval_cap_ms_; }
  int32_t congestion_control_mode() const { return cc_mode_.load(); }
  int32_t video_rate_floor_bps() const { return video_rate_floor_bps_.load(); }
  int32_t content_type() const { return content_type_.load(); }
  std::map<int32_t, int32_t> send_priorities() const;
  std::map<uint64_t, uint32_t> stream_ssrcs() const;
  std::map<uint64_t, int32_t> stream_media_types() const;
  std::map<uint64_t, int64_t> stream_last_input_ms() const;
  bool has_network_context(uint32_t pipeline_id) const;
  int64_t last_statistics_ms() const { return last_statistics_ms_.load(); }
  // The pacer queue is made by this function (tests hand a manual queue);
  // by default an NBRPacedQueue "NBRPacedQueue" of priority 0.
  void SetPacerQueueFactoryForTesting(
      std::function<std::unique_ptr<NBRTaskQueue>()> factory);

  // Shared with posted tasks: they run only while `node` is set, holding
  // `mutex` shared; the destructor clears it holding it exclusive.
  struct Guard {
    std::shared_mutex mutex;
    NBRNetSendSideCongestionControllerNode* node = nullptr;
  };

 private:
  class RepeatingTask;
  // What the paced sender's wake callback needs to run the pacer task now,
  // without the node: the running pacer queue (null while none runs), its
  // stop flag, the guard and clock of the node's tasks, and the generation
  // of the pacer task that may run. A wake starts a new generation; the
  // task it leaves asleep in the queue (the sleeper) stays there, and when
  // the new one goes idle again it hands over to the sleeper (which is due
  // first) instead of sleeping too, so at most two pacer tasks exist.
  // `mutex` is a leaf lock; `generation` is written under it.
  struct PacerWakeState {
    std::mutex mutex;
    NBRTaskQueue* queue = nullptr;
    std::shared_ptr<std::atomic<bool>> stop;
    std::weak_ptr<Guard> guard;
    std::shared_ptr<NbrClock> clock;
    std::atomic<uint64_t> generation{0};
    bool sleeper_pending = false;
    uint64_t sleeper_generation = 0;
    // The last pacer step answered an idle sleep (pacer queue thread only).
    bool last_step_idle = false;
  };

  int64_t NowMs() const { return clock_->NowNs() / 1000000; }
  bool Post(std::function<void(NBRNetSendSideCongestionControllerNode*)> fn);
  int32_t RebuildController();
  void StartNodeTasks();
  void StopPacer();
  int64_t PacerTaskRun();
  // Posts a run of a new pacer task generation after `delay_ms` (the paced
  // sender's wake callback; any thread, no node lock needed).
  static void WakePacerTask(const std::shared_ptr<PacerWakeState>& state,
                            int64_t delay_ms);
  int64_t StatisticsTaskRun();
  void ApplyStreamConfigs();
  void RegisterStreamConfig(uint32_t pipeline_id, uint32_t ssrc);
  void UnregisterStream(uint32_t pipeline_id, uint32_t simulcast_index);
  void InputBookkeepingTask(uint32_t pipeline_id,
                            int32_t priority,
                            int kind,
                            bool share,
                            const PacketFrameInfo& frame_info,
                            int64_t now_ms);
  void SendPacket(NetSendSideCongestionController* controller,
                  std::unique_ptr<NBRNetRtpPacket> packet,
                  int kind,
                  int packet_type,
                  uint32_t pipeline_id,
                  int64_t transport_sequence_number);
  void UpdateStreamCounters(NBRNetworkContext* network,
                            NBRNetworkStatistics* statistics,
                            uint32_t media_class,
                            int packet_type,
                            uint32_t ssrc,
                            uint16_t sequence_number,
                            size_t size);
  void StreamSendRatesUpdate(uint32_t media_class,
                             uint32_t ssrc,
                             uint32_t pipeline_id);
  void SessionObserverRefresh(int64_t now_ms);
  void StreamBitrateReport(int64_t now_ms);
  void ControllerStatisticsExport();
  // The send-priority table's value for a class, or `fallback`.
  int32_t PriorityOfClass(int32_t priority_class, int32_t fallback) const;
  // The global context, logging the missing-pipeline line; null without one.
  NBRGlobalContext* GlobalContextLogged();

  std::shared_ptr<NbrClock> clock_;
  mutable std::recursive_mutex context_lock_;
  mutable std::recursive_mutex stream_lock_;
  mutable std::shared_mutex controller_lock_;
  std::shared_ptr<NetSendSideCongestionController> controller_;
  std::map<uint64_t, uint32_t> stream_ssrcs_;
  std::map<uint64_t, int32_t> stream_media_types_;
  std::map<uint64_t, int64_t> stream_last_input_ms_;
  std::map<uint32_t, NBRSubPipelineStatistics*> video_send_statistics_;
  std::map<uint32_t, NBRVideoSendSubpipelineContext*> video_send_contexts_;
  std::map<uint32_t, NBRAudioSendStatistics*> audio_send_statistics_;
  std::map<uint32_t, NBRAudioSendSubpipelineContext*> audio_send_contexts_;
  std::map<uint32_t, NBRNetworkContext*> network_contexts_;
  std::map<uint32_t, NBRNetworkStatistics*> network_statistics_;
  // Streams a pipeline registered (simulcast indexes), to forget the
  // pipeline's records only when its last stream goes.
  std::map<uint32_t, std::map<uint32_t, uint32_t>> pipeline_streams_;
  // Last capture time (ns) per pipeline and media SSRC position.
  std::map<std::pair<uint32_t, size_t>, int64_t> last_capture_ns_;
  std::atomic<int64_t> last_refresh_ms_;
  int64_t last_bitrate_report_ms_ = 0;
  std::atomic<NBROutputPort*> output_port_{nullptr};
  SendSideCcNodeOptions options_;
  std::unique_ptr<NBRTaskQueue> pacer_queue_;
  std::function<std::unique_ptr<NBRTaskQueue>()> pacer_queue_factory_;
  std::shared_ptr<std::atomic<bool>> pacer_task_stop_;
  const std::shared_ptr<PacerWakeState> pacer_wake_ =
      std::make_shared<PacerWakeState>();
  std::shared_ptr<std::atomic<bool>> statistics_task_stop_;
  std::atomic<bool> pacer_flag_;
  std::atomic<bool> bitrate_report_flag_{false};
  uint16_t pacer_interval_cap_ms_;
  std::atomic<bool> air_play_{false};
  std::atomic<int32_t> cc_mode_{0};
  std::mutex frame_start_lock_;
  std::unordered_map<uint32_t, uint16_t> frame_start_tags_;
  std::mutex frame_end_lock_;
  std::unordered_map<uint32_t, uint16_t> frame_end_tags_;
  std::atomic<bool> reset_on_empty_{true};
  // A leaf lock: the table is read on every path.
  mutable std::mutex priorities_lock_;
  std::map<int32_t, int32_t> send_priorities_;
  std::atomic<int64_t> last_statistics_ms_{0};
  std::atomic<int32_t> content_type_{1};
  const bool probe_mode_;
  std::atomic<int32_t> video_rate_floor_bps_{kDefaultVideoRateFloorBps};
  // The state as the sending threads see it.
  std::atomic<int32_t> node_state_{kNull};
  std::shared_ptr<Guard> guard_;
};

class NBRNetSendSideCongestionControllerNodeFactory : public NBRNodeFactory {
 public:
  NBRNetSendSideCongestionControllerNodeFactory();
  explicit NBRNetSendSideCongestionControllerNodeFactory(
      std::shared_ptr<NbrClock> clock);
  // `argument` is a SendSideCcNodeOptions (null: defaults). The node is
  // named "SSCC".
  std::unique_ptr<NBRNode> create(void* argument) override;

 private:
  std::shared_ptr<NbrClock> clock_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_NBR_NET_SENDSIDE_CONGESTIONCONTROLLER_NODE_H_
