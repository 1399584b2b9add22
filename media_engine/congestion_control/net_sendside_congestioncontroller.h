// The send-side congestion controller: every outgoing RTP packet of the
// send-side node's pipelines passes through it. It remembers each stream,
// stores packets for retransmission and padding, releases them through the
// paced sender (or straight to the transport), turns retransmissions into RTX
// packets, stamps the absolute-send-time and transport-wide sequence-number
// extensions, registers packets with the transport feedback adapter, feeds
// feedback and sent-packet notices to the network controller, runs the
// bitrate allocator and keeps per-pipeline session statistics.
//
// Threads and locks:
// - One recursive lock guards the per-stream maps, the padding state and the
//   send callback; the send callback runs with it held.
// - A second mutex serialises every call into the network controller and the
//   network detector (they have no lock of their own). It is never taken
//   while the controller lock is held; the detector's padding sender enters
//   InsertPacket (and so the controller lock) under it.
// - `observer_map_` is touched only from the node's worker queue (pipeline
//   registration, statistics, the periodic step and the posted closures).
// - Closures posted through the post-task callback hold a weak reference and
//   do nothing once the controller is gone: create it with std::make_shared.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_NET_SENDSIDE_CONGESTIONCONTROLLER_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_NET_SENDSIDE_CONGESTIONCONTROLLER_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/media/nbr_metrics.h"
#include "base/rtc/critical_section.h"
#include "base/rtc/random.h"
#include "base/rtc/rate_statistics.h"
#include "media_engine/congestion_control/audio_resend_scheduler.h"
#include "media_engine/congestion_control/cc_types.h"
#include "media_engine/congestion_control/congestion_control_config.h"
#include "media_engine/congestion_control/frame_statistic.h"
#include "media_engine/congestion_control/history_frame_ctl.h"
#include "media_engine/congestion_control/nbr_network_bwa.h"
#include "media_engine/congestion_control/network_detector.h"
#include "media_engine/congestion_control/network_statistics.h"
#include "media_engine/congestion_control/nimbra_cc_network_control.h"
#include "media_engine/congestion_control/packet_frame_info.h"
#include "media_engine/congestion_control/report_block_statistics.h"
#include "media_engine/congestion_control/rtp_packet_history.h"
#include "media_engine/congestion_control/transport_feedback_adapter.h"
#include "media_engine/net/nbr_session_observer.h"
#include "media_engine/net/paced_sender.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/report_block.h"

namespace nbr {

// Stream key: (pipeline id << 32) | SSRC.
using media_ssrcid = uint64_t;

inline media_ssrcid MakeMediaSsrcId(uint32_t pipeline_id, uint32_t ssrc) {
  return (static_cast<uint64_t>(pipeline_id) << 32) | ssrc;
}

enum MediaKind : int {
  kMediaKindNone = 0,
  kMediaKindAudio = 1,
  kMediaKindVideo = 2,
  kMediaKindOther = 3,
  kMediaKindScreenVideo = 4,
  kMediaKindScreenAudio = 5,
};

enum PacketType : int {
  kPacketTypeFec = 1,
  kPacketTypeRetransmission = 2,
  kPacketTypeAudioResend = 3,
  kPacketTypeMedia = 4,
  kPacketTypeFecRetransmission = 7,
  kPacketTypePadding = 8,
};

// Media type of the packet info (1 audio, 2 video, 3 other) and screen flag.
int MediaKindFromMediaType(int media_type, bool screen);
int PacerPriorityClass(int kind);

// One stream's value of GetFrameControlStatistics.
struct FrameControlStatistics {
  uint32_t pause_count = 0;
  uint32_t paused_time_ms = 0;
  uint32_t nack_resend_delay_ms = 0;
  uint32_t stuck_frames = 0;
  uint32_t stuck_packets = 0;
  uint32_t paused_resend_kbps = 0;
  uint32_t allowed_resend_kbps = 0;
};

class NetSendSideCongestionController
    : public PacingSink,
      public std::enable_shared_from_this<NetSendSideCongestionController> {
 public:
  // (packet, MediaKind, send type, pipeline id, transport sequence number or
  // -1) -> the packet holder back; the controller discards it.
  using SendPacketCallback = std::function<std::unique_ptr<NBRNetRtpPacket>(
      std::unique_ptr<NBRNetRtpPacket> packet,
      int kind,
      int send_type,
      uint32_t pipeline_id,
      int64_t transport_sequence_number)>;
  using PostTaskCallback = std::function<void(std::function<void()>)>;
  // Receives each audio-only send state change (0..3); the application's
  // network-event sink when empty.
  using SendStateObserver = std::function<void(int32_t)>;

  static constexpr int32_t kDefaultHistorySize = 600;
  static constexpr int32_t kFecHistorySize = 300;
  static constexpr int32_t kAudioResendHistorySize = 40;
  static constexpr int64_t kRateLimiterWindowMs = 500;
  static constexpr uint32_t kInitialPacingRateBps = 300000;
  static constexpr int32_t kPlainPaddingOctets = 224;
  static constexpr int64_t kAudioOnlyHoldMs = 1001;
  static constexpr uint32_t kDetectorPaddingId = 0xABCD;
  static constexpr uint32_t kDetectorPaddingSsrc = 1638;
  static constexpr uint8_t kDetectorPaddingPayloadType = 111;

  NetSendSideCongestionController(const CongestionControlConfig& config,
                                  const PacerOptions& pacer_options,
                                  const StreamOptions& stream_options,
                                  NbrClock* clock,
                                  const DesiredBwaConfig& bwa_config,
                                  const RateConstraints& constraints,
                                  uint16_t constraints_value,
                                  int32_t mode,
                                  bool network_detector);
  ~NetSendSideCongestionController() override;

  NetSendSideCongestionController(const NetSendSideCongestionController&) =
      delete;
  NetSendSideCongestionController& operator=(
      const NetSendSideCongestionController&) = delete;

  // PacingSink: the paced sender's process step.
  bool time_to_send_packet(uint64_t stream_key,
                           uint16_t sequence_number,
                           int64_t capture_time_ms,
                           bool retransmission,
                           const PacingInfo& info,
                           int32_t* sent_size,
                           bool fec) override {
    return TimeToSendPacket(stream_key, sequence_number, capture_time_ms,
                            retransmission, info, sent_size, fec);
  }
  uint64_t time_to_send_padding(uint64_t octets,
                                const PacingInfo& info) override {
    return TimeToSendPadding(octets, info);
  }

  virtual bool TimeToSendPacket(media_ssrcid key,
                                uint16_t sequence_number,
                                int64_t capture_time_ms,
                                bool retransmission,
                                const PacingInfo& info,
                                int32_t* sent_size,
                                bool fec);
  virtual uint64_t TimeToSendPadding(uint64_t budget, const PacingInfo& info);
  virtual void GetPipelineSendRates(uint32_t pipeline_id,
                                    uint32_t ssrc,
                                    int32_t* media,
                                    int32_t* fec,
                                    int32_t* retransmission,
                                    int32_t* fec_retransmission,
                                    int32_t* padding);
  virtual void GetNetworkControlStatistics(CcStatisticsReport* out);
  virtual void GetPacerStatistics(PacerQueueStats* out);
  virtual BwaAllocationMap Process(int64_t now_ms);
  virtual void GetHistoryStatistics(std::map<media_ssrcid, uint64_t>* out);
  virtual void GetFrameControlStatistics(
      std::map<media_ssrcid, FrameControlStatistics>* out);

  // Callbacks; both are installed before the first packet.
  void SetSendPacketCallback(SendPacketCallback callback);
  void SetPostTaskCallback(PostTaskCallback callback);
  void SetSendStateObserver(SendStateObserver observer);
  // Lets the paced sender (this one and any later one) sleep while it has
  // nothing to send: `wake` is called on the thread that gives it work, at
  // most once per idle sleep, with the milliseconds after which the pacer
  // task must run (PacedSender::SetWakeCallback). An empty function turns
  // idle sleep off.
  void SetPacerWakeCallback(PacedSender::WakeCallback wake);

  // Sending path.
  void InsertPacket(uint32_t pipeline_id,
                    uint32_t media_ssrc,
                    int media_type,
                    int packet_type,
                    std::unique_ptr<NBRNetRtpPacket> packet,
                    bool screen);

  // RTX and header-extension registration.
  void AddStreamExtension(uint32_t pipeline_id,
                          uint32_t ssrc,
                          uint8_t type,
                          int32_t id);
  void SetRepairedRid(uint32_t pipeline_id,
                      uint32_t ssrc,
                      const std::string& rid);
  void SetMid(uint32_t pipeline_id, uint32_t ssrc, const std::string& mid);
  void SetRtxStatus(uint32_t pipeline_id, uint32_t ssrc, int32_t status);
  void SetRtxPayloadType(uint32_t pipeline_id,
                         int32_t rtx_payload_type,
                         int32_t media_payload_type);
  void SetRtxSsrc(uint32_t pipeline_id, uint32_t rtx_ssrc, uint32_t media_ssrc);
  int32_t IsRtxEnabled(uint32_t pipeline_id, uint32_t ssrc);

  // Pipelines and streams.
  void AddPipeline(uint32_t pipeline_id, int32_t priority, int32_t kind);
  void UpdatePipelineMediaType(uint32_t pipeline_id,
                               int32_t media_type,
                               std::optional<int32_t> content_type);
  void SetPipelinePriority(uint32_t pipeline_id, int32_t priority);
  void RemovePipeline(uint32_t pipeline_id);
  void RemoveSessionObserver(uint32_t pipeline_id);
  void RemoveSubPipeline(uint32_t pipeline_id);
  void AddRateLimiter(uint32_t pipeline_id);
  void RemoveRateLimiter(uint32_t pipeline_id);
  void UpdateSessionObserverState(uint32_t pipeline_id,
                                  uint8_t flag,
                                  uint32_t a,
                                  uint32_t b,
                                  int32_t c,
                                  int32_t d,
                                  int64_t time_ms);
  uint32_t AverageNackResendDelay(uint32_t pipeline_id);
  std::pair<std::array<uint32_t, 7>, int32_t> GetPipelineResilienceState(
      uint32_t pipeline_id) const;
  bool RemoveSsrc(uint32_t pipeline_id, uint32_t media_ssrc, uint32_t fec_ssrc);
  void SetPacingRate(uint32_t pacing_rate_bps);

  // Network events.
  void OnSentPacket(const SentPacketNotice& notice);
  void ResetRoute();
  void OnRouteChanged(NetworkRouteChangeNotice notice);
  // The pacer task's step; ms until the next call.
  int64_t PacerProcess();
  // The same; `idle_sleep` (may be null) is set when the answer is an idle
  // sleep that the wake callback ends (so it must not be cut short).
  int64_t PacerProcess(bool* idle_sleep);
  int64_t PacerQueuedPackets();

  // Feedback.
  void OnTransportFeedbackPacket(const uint8_t* buffer,
                                 uint32_t length,
                                 int64_t arrival_time_ms);
  void OnReportBlocks(const std::vector<ReportBlock>& blocks,
                      int64_t rtt_ms,
                      int64_t now_ms,
                      uint32_t value);
  void OnReceiverBitrateLimit(uint32_t limit_bps, int64_t time_ms);
  void OnRemoteLossReport(uint8_t a,
                          uint8_t b,
                          uint8_t c,
                          int64_t time_ms,
                          uint32_t value);
  void OnNetworkReportRecord(const NetworkReportRecord& record);
  int64_t ReportBlockSourceCount();
  void OnNackList(uint32_t pipeline_id,
                  uint32_t ssrc,
                  const std::vector<uint16_t>& sequence_numbers);
  void PruneAcknowledged(uint32_t pipeline_id,
                         uint32_t ssrc,
                         const std::vector<uint16_t>& frames,
                         uint16_t value);

  // Reconfiguration and setters.
  void ApplyConfiguration(const CongestionControlConfig& config,
                          const PacerOptions& pacer_options,
                          const StreamOptions& stream_options,
                          const DesiredBwaConfig& bwa_config,
                          int32_t mode,
                          RateConstraints constraints);
  void SetSendPriorityTable(const std::map<int32_t, int32_t>& table);
  void SetDetectorScoreObserver(NetworkDetector::ScoreObserver observer);
  void SetPipelineFrameInfo(const PacketFrameInfo& info, uint32_t pipeline_id);

  // Read-outs for the node's statistics and tests.
  int32_t HistorySizeForKind(int kind) const;
  std::map<int32_t, int32_t> send_priority_map() const;
  bool HasPacedSender() const;
  std::shared_ptr<PacedSender> paced_sender() const;
  NetworkDetector* network_detector() const { return network_detector_.get(); }
  NetworkControllerInterface* network_controller() const {
    return network_controller_.get();
  }
  // Replaces the network controller (tests script its updates).
  void SetNetworkControllerForTesting(
      std::unique_ptr<NetworkControllerInterface> controller);
  NBRNetworkBwa* allocator() const { return allocator_.get(); }
  std::shared_ptr<NBRSessionObserver> observer(uint32_t pipeline_id) const;
  bool HasRateLimiter(uint32_t pipeline_id) const;
  RtpPacketHistory* media_history(media_ssrcid key) const;
  RtpPacketHistory* fec_history(media_ssrcid key) const;
  AudioResendScheduler* audio_resend_scheduler(media_ssrcid key) const;
  // The stream's frame statistics (video and other streams) and its history
  // frame control (while the frame-statistic switch is on); null otherwise.
  FrameStatistic* frame_statistic(media_ssrcid key) const;
  HistoryFrameCtl* history_frame_ctl(media_ssrcid key) const;
  std::vector<std::pair<uint8_t, int32_t>> stream_extensions(
      media_ssrcid key) const;
  std::optional<uint16_t> rtx_sequence_number(media_ssrcid key) const;
  int32_t mode() const { return mode_; }
  int32_t audio_only_send_state() const { return audio_only_send_state_; }
  std::array<int32_t, 6> band_thresholds_kbps() const;
  int64_t retransmission_rtt_ms() const {
    rtc::CritScope scope(&lock_);
    return retransmission_rtt_ms_;
  }
  float retransmission_loss() const {
    rtc::CritScope scope(&lock_);
    return retransmission_loss_;
  }
  bool direct_mode() const { return direct_mode_; }
  bool rtp_padding_allowed_now() const {
    rtc::CritScope scope(&lock_);
    return rtp_padding_allowed_now_;
  }
  bool allocator_send_flag() const {
    rtc::CritScope scope(&lock_);
    return allocator_send_flag_;
  }
  void set_allocator_send_flag(bool flag) {
    rtc::CritScope scope(&lock_);
    allocator_send_flag_ = flag;
  }
  int32_t total_send_rate_bps() const { return total_send_rate_bps_; }
  uint8_t route_flag() const { return route_flag_; }
  bool enable_audio_tcc() const { return enable_audio_tcc_; }
  bool use_video_probe() const { return use_video_probe_; }
  int32_t allocation_switch() const { return allocation_switch_; }
  std::pair<int32_t, int32_t> resend_copy_counts() const;
  int32_t second_retransmission_limit() const;
  size_t last_report_block_count() const;
  // Test seam: the padding rate statistics (bps).
  std::optional<int64_t> PaddingRate(int64_t now_ms);

 private:
  using StreamKind = std::pair<int, int>;

  int64_t NowMs() const { return clock_->NowNs() / 1000000; }
  bool AudioResendOn() const { return audio_resend_settings_.proactive_resend; }
  bool FrameStatisticOn() const { return config_.frame_statistic_enable != 0; }
  // The stream's frame statistics while the switch is on, else null.
  FrameStatistic* ActiveFrameStatistic(media_ssrcid key) const;
  bool AirPlayHold() const {
    return enable_air_play_up_policy_ && mode_ == 3 &&
           retran_mode_in_air_play_ == 0;
  }
  void ReadOptions(const CongestionControlConfig& config,
                   const StreamOptions& stream_options,
                   const DesiredBwaConfig& bwa_config);
  NetworkControllerConfig MakeNetworkConfig(
      const RateConstraints& constraints,
      double pacing_factor,
      const CongestionControlConfig& config,
      const StreamOptions& stream_options) const;
  void ConfigurePacer(PacedSender* pacer) const;
  // Replaces the paced sender and hands it to every audio resend scheduler.
  void SetPacerLocked(std::shared_ptr<PacedSender> pacer);
  std::shared_ptr<PacedSender> Pacer() const;

  int32_t PriorityFor(int32_t key);
  bool SendPacket(uint32_t pipeline_id,
                  std::unique_ptr<NBRNetRtpPacket> packet,
                  bool rtx,
                  bool retransmission,
                  bool padding,
                  bool counted,
                  const PacingInfo& info,
                  int* kind_out);
  bool AssignTransportSequenceNumber(media_ssrcid key,
                                     NBRNetRtpPacket* packet,
                                     uint16_t* sequence_number,
                                     media_ssrcid* media_key,
                                     int kind);
  std::unique_ptr<NBRNetRtpPacket> BuildRtxPacket(
      uint32_t pipeline_id,
      const NBRNetRtpPacket& packet);
  uint64_t SendPaddingFromHistory(uint32_t pipeline_id,
                                  uint32_t ssrc,
                                  RtpPacketHistory* history,
                                  uint64_t budget,
                                  const PacingInfo& info);
  uint64_t SendPlainPadding(uint64_t budget, const PacingInfo& info);
  void PostSessionUpdate(media_ssrcid key,
                         int packet_type,
                         int64_t octets,
                         uint8_t direction);
  void ApplySessionUpdate(media_ssrcid key,
                          int packet_type,
                          int64_t octets,
                          uint8_t direction,
                          int64_t now_ms);
  void AddProbeClusters(const std::vector<ProbeClusterRequest>& clusters);
  void AckPackets(const FeedbackReport& report);
  void ResendNacked(uint32_t pipeline_id,
                    media_ssrcid key,
                    RtpPacketHistory* history,
                    const std::vector<uint16_t>& sequence_numbers,
                    int64_t rtt_ms,
                    bool fec);
  void UpdateAudioOnlyState(int32_t rate_bps, int64_t now_us);
  void ReportSendState(int32_t state);
  void LoadBandThresholds(const CongestionControlConfig& config);

  mutable rtc::CriticalSection lock_;
  // Serialises the calls into the network controller and the detector.
  std::mutex network_mutex_;
  std::unique_ptr<TransportFeedbackAdapter> feedback_adapter_;
  NbrClock* clock_;
  rtc::Random random_;
  std::map<media_ssrcid, std::unique_ptr<RtpPacketHistory>>
      media_packet_history;
  std::map<media_ssrcid, std::unique_ptr<RtpPacketHistory>> fec_packet_history;
  std::map<media_ssrcid, std::shared_ptr<FrameStatistic>>
      media_frame_statistic_map;
  std::map<media_ssrcid, std::unique_ptr<HistoryFrameCtl>>
      media_frame_control_map;
  int64_t frame_control_statistics_time_ms_ = 0;
  std::shared_ptr<PacedSender> paced_sender_;
  PacedSender::WakeCallback pacer_wake_;
  std::unique_ptr<NetworkDetector> network_detector_;
  std::atomic<uint32_t> transport_seq_counter{0};
  std::map<media_ssrcid, std::string> repaired_rid_map;
  std::map<media_ssrcid, std::string> mid_map;
  std::map<media_ssrcid, std::vector<std::pair<uint8_t, int32_t>>>
      ssrc_rtp_extension;
  std::map<media_ssrcid, media_ssrcid> media_ssrc;
  std::map<media_ssrcid, StreamKind> media_packet_type_map;
  std::map<media_ssrcid, int32_t> rtx_status;
  std::map<uint64_t, int32_t> rtx_payloadtype;
  std::map<media_ssrcid, uint32_t> rtx_ssrc;
  std::map<media_ssrcid, uint16_t> rtx_seq_number;
  std::map<uint32_t, std::unique_ptr<NbrRateLimiter>> rate_limiter_map;
  std::map<uint32_t, std::shared_ptr<NBRSessionObserver>> observer_map_;
  std::unique_ptr<NBRNetworkBwa> allocator_;
  int32_t allocation_switch_ = 1;
  bool use_video_probe_ = true;
  bool enable_fec_nack_ = false;
  int32_t first_retransmission_limit_ = 2;
  int32_t video_resend_copies_ = 1;
  int32_t audio_resend_copies_ = 1;
  int32_t second_retransmission_limit_ = 50;
  CongestionControlConfig config_;
  int64_t retransmission_rtt_ms_ = 50;
  float retransmission_loss_ = 0.0f;
  SendPacketCallback send_packet_callback_;
  std::shared_ptr<ReportBlockStatistics> report_block_statistics_;
  std::shared_ptr<NetworkStatistics> network_statistics_;
  rtc::RateStatistics padding_rate_;
  media_ssrcid last_media_stream_ = 0;
  media_ssrcid last_rtx_stream_ = 0;
  uint8_t last_rtx_payload_type_ = 0;
  std::map<media_ssrcid, uint16_t> publish_event_session_id_history;
  std::atomic<int32_t> mode_;
  int32_t configured_mode_;
  StreamOptions stream_options_;
  bool enable_air_play_up_policy_ = false;
  std::atomic<int32_t> total_send_rate_bps_{0};
  int32_t retran_mode_in_air_play_ = 0;
  bool enable_audio_tcc_ = false;
  std::map<int32_t, int32_t> send_priority_map_;
  PostTaskCallback post_task_;
  std::unique_ptr<NetworkControllerInterface> network_controller_;
  std::map<uint32_t, ReportBlock> last_report_blocks;
  ResilienceParameterSet audio_resend_settings_;
  PacerOptions pacer_options_;
  std::map<media_ssrcid, std::unique_ptr<AudioResendScheduler>>
      audio_resend_map;
  std::atomic<uint8_t> route_flag_{0};
  bool enable_rtppad_for_padding_ = false;
  bool rtp_padding_allowed_now_ = false;
  RateConstraints constraints_;
  bool network_detector_option_;
  bool post_task_warned_ = false;
  SendStateObserver send_state_observer_;

  // Rate-control fields of the periodic step.
  int32_t last_padding_rate_bps_ = 0;
  int32_t logged_padding_rate_bps_ = 0;
  int32_t logged_pacing_rate_bps_ = 0;
  bool no_feedback_period_ = false;
  bool direct_mode_ = false;
  uint8_t audio_only_state_ = 0;
  bool allocator_send_flag_ = false;
  int32_t audio_only_send_state_ = 0;
  int64_t low_band_start_ms_ = -1;
  int64_t middle_band_start_ms_ = -1;
  int64_t high_band_start_ms_ = -1;
  int32_t rate_floor_bps_ = 0;
  bool long_history_ = false;
  bool audio_only_tracking_ = false;
  // Middle, low and high thresholds (kbit/s) in audio-only states 0 and 1.
  std::array<int32_t, 2> middle_kbps_ = {50, 20};
  std::array<int32_t, 2> low_kbps_ = {20, 20};
  std::array<int32_t, 2> high_kbps_ = {100, 50};
  bool middle_gives_state3_ = true;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_NET_SENDSIDE_CONGESTIONCONTROLLER_H_
