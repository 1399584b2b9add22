// Produces all outgoing RTCP of one RTP stream (one entry of a pipeline's
// RTCP SSRC list): keeps one pending request per packet kind, builds the
// pending requests into compound packets of at most 1450 octets and hands
// each fragment to the send callback. Periodic sender or receiver reports are
// scheduled with a randomised interval through the scheduler the RTCP send
// node installs. Everything reported is read from the pipeline's records in
// the global context.
//
// Threads: every operation except SetSendCallback and Start takes the
// sender's mutex for its whole run, send callback included; the callback must
// not call back into the same sender. Callers that also hold the send node's
// pipeline-map mutex take it first. The global context's records are read
// without their locks; the SSRC lists of the network context may change while
// the sender exists, so every index is checked where it is used.
#ifndef MEDIA_ENGINE_RTP_RTCP_NBR_NET_RTCP_SENDER_H_
#define MEDIA_ENGINE_RTP_RTCP_NBR_NET_RTCP_SENDER_H_

#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "base/media/nbr_clock.h"
#include "media_engine/estimators/nbr_receive_statistics.h"

namespace nbr {

class NBRAudioRecvStatistics;
class NBRGlobalContext;
class NBRNetworkContext;
class NBRNetworkStatistics;
class NBRVideoReceiveTrackStatisticsGroup;
class NBRVideoRecvSubpipelineContext;
class ReportBlock;
class RtcpPacket;
class TransportFeedback;

// Pending-request kinds; a value names its packet kind. The four extended
// report kinds share the key kXrGroup.
enum RtcpRequestType : uint32_t {
  kSenderReport = 0x2,
  kReceiverReport = 0x4,
  kBye = 0x10,
  kPli = 0x20,
  kNack = 0x40,
  kFir = 0x80,
  kNetFeedback = 0x1000,
  kRemb = 0x10000,
  kXrReceiverTime = 0x40000,
  kXrDlrr = 0x80000,
  kXrTargetBitrate = 0x200000,
  kFirstRtpFb = 0x800000,
  kNetQualityReport = 0x1000000,
  kFrameAck = 0x2000000,
  kXrStreamBitrate = 0x4000000,
  kXrGroup = 0x42C0000,
};

// A receiver reference time report received from a peer, answered with a
// DLRR item in the next extended report.
struct RrtrInfo {
  uint32_t remote_ssrc = 0;
  uint32_t rrtr_compact_ntp = 0;
  uint32_t receive_compact_ntp = 0;
};

struct StreamBitrateEntry {
  uint32_t first_bitrate_bps = 0;
  uint32_t second_bitrate_bps = 0;
};

class NBRNetRtcpSender {
 public:
  using SendCallback = std::function<void(const std::vector<uint8_t>&)>;
  // Posts `task` to run after `delay_ms`.
  using Scheduler =
      std::function<void(std::function<void()> task, int64_t delay_ms)>;

  static constexpr size_t kMaxNackItems = 230;
  static constexpr size_t kMaxDlrrItems = 50;
  static constexpr size_t kMaxRrtrRecords = 51;
  static constexpr int64_t kMinRembBitrateBps = 300000;

  // `clock` gives monotonic nanoseconds; it also times the statistics
  // refresh and the receiver reference times.
  NBRNetRtcpSender(uint32_t pipeline_id,
                   std::shared_ptr<NbrClock> clock,
                   NBRGlobalContext* global_context,
                   Scheduler scheduler,
                   int32_t ssrc_index);
  ~NBRNetRtcpSender();

  NBRNetRtcpSender(const NBRNetRtcpSender&) = delete;
  NBRNetRtcpSender& operator=(const NBRNetRtcpSender&) = delete;

  void SetSendCallback(SendCallback callback);
  // Schedules the first report: at once for a sending pipeline, after a
  // randomised interval otherwise.
  void Start();
  // The report task: builds the periodic report when it falls due within the
  // next 100 ms; otherwise nothing (and nothing is rescheduled).
  void Process();

  void SendBye();
  void RequestKeyFrame(bool force_fir);
  void SendNack(const std::vector<uint16_t>& sequence_numbers, bool fec);
  void SendFirstRtpFeedback();
  void SendTransportFeedback(std::unique_ptr<TransportFeedback> packet,
                             bool with_system_info);
  void SetRemb(int64_t bitrate_bps, const std::vector<uint32_t>& ssrcs);
  void SendNetFeedback();
  void SetFrameAck(const std::vector<uint16_t>& values,
                   uint8_t state_flag0,
                   uint8_t state_flag2,
                   uint32_t state_level,
                   std::optional<uint16_t> last_rtp_seq);
  void SetStreamBitrates(const std::map<uint32_t, StreamBitrateEntry>& table);
  // The target-bitrate path is off (nothing turns its switch on): ignored.
  void SetTargetBitrate(int32_t bitrate, int32_t second, int32_t third);
  void OnRrtrReceived(const RrtrInfo& record);
  void Reset();

  // For tests and the node.
  uint32_t pipeline_id() const { return pipeline_id_; }
  int32_t ssrc_index() const { return ssrc_index_; }
  bool is_sender() const { return is_sender_; }
  uint16_t report_interval_ms() const { return report_interval_ms_; }
  bool sys_feedback_enabled() const { return sys_feedback_enabled_; }
  bool frame_ack_enabled() const { return frame_ack_enabled_; }
  int64_t next_report_time_ns() const;
  bool HasRequest(uint32_t type) const;

 private:
  using PacketList = std::vector<std::unique_ptr<RtcpPacket>>;

  void AddRequest(uint32_t type, bool one_shot);
  bool RemoveRequest(uint32_t type, bool force);
  std::vector<std::vector<uint8_t>> BuildCompound(bool periodic);
  void BuildRequest(uint32_t type, PacketList* packets);
  void BuildSenderReport(PacketList* packets);
  void BuildReceiverReport(PacketList* packets);
  void BuildNack(PacketList* packets);
  void BuildNetFeedback(PacketList* packets);
  void BuildExtendedReports(PacketList* packets);
  void SuppressIdleReports();
  void SendNowLocked();
  void Deliver(const std::vector<std::vector<uint8_t>>& fragments);
  double NextRandomFactor();
  uint32_t NextRandom();
  int64_t NowNs() const { return clock_->NowNs(); }
  int64_t NowUs() const { return clock_->NowNs() / 1000; }
  // The SSRC at `index` of the RTCP SSRC list; logs once per kind when
  // absent.
  std::optional<uint32_t> RtcpSsrcAt(size_t index, uint32_t kind);
  std::optional<uint32_t> OwnSsrc(uint32_t kind) {
    return RtcpSsrcAt(static_cast<size_t>(ssrc_index_), kind);
  }
  std::optional<uint32_t> FirstSsrc(uint32_t kind) {
    return RtcpSsrcAt(0, kind);
  }
  uint32_t ReportRate() const;
  // The report block of the received stream `source_ssrc`.
  void MakeReportBlock(ReportBlock* block, uint32_t source_ssrc);

  const std::shared_ptr<NbrClock> clock_;
  mutable std::mutex mutex_;
  SendCallback send_callback_;
  int64_t last_statistics_refresh_ns_ = 0;
  bool statistics_taken_ = false;
  int64_t next_report_time_ns_ = 0;
  int64_t last_extended_sequence_ = -1;

  NBRGlobalContext* const global_context_;
  NBRNetworkContext* network_context_ = nullptr;
  NBRNetworkStatistics* network_statistics_ = nullptr;
  NBRAudioRecvStatistics* jitter_statistics_ = nullptr;
  NBRVideoRecvSubpipelineContext* video_recv_context_ = nullptr;
  NBRVideoReceiveTrackStatisticsGroup* video_track_statistics_ = nullptr;

  bool extended_key_frame_request_ = false;
  std::map<uint32_t, bool> requests_;
  std::map<uint32_t, StreamBitrateEntry> stream_bitrates_;
  int64_t remb_bitrate_bps_ = 0;
  std::vector<uint32_t> remb_ssrcs_;
  std::deque<uint16_t> media_nacks_;
  std::deque<uint16_t> fec_nacks_;
  std::deque<RrtrInfo> rrtr_records_;
  int32_t target_bitrates_[3] = {-1, -1, -1};
  bool stream_bitrate_pending_ = false;
  const uint32_t pipeline_id_;
  const int32_t ssrc_index_;
  uint32_t random_state_ = 1;
  Scheduler scheduler_;
  uint32_t last_rtp_timestamp_ = 0;
  int32_t last_capture_time_ms_ = 0;
  ReceiveReportStats statistics_;
  uint16_t report_interval_ms_ = 1000;
  uint16_t fir_sequence_number_ = 0;
  bool is_sender_ = false;
  bool rrtr_enabled_ = false;
  bool sys_feedback_enabled_ = false;
  bool frame_ack_enabled_ = false;
  bool net_quality_report_enabled_ = false;
  bool xr_stream_bitrate_enabled_ = false;
  bool idle_report_switch_a_ = false;
  bool idle_report_switch_b_ = false;
  uint8_t performance_notify_counter_ = 0;
  uint8_t system_info_counter_ = 0;
  uint8_t net_feedback_counter_ = 0;
  uint8_t last_net_feedback_[3] = {0, 0, 0};
  std::vector<uint16_t> ack_values_;
  uint8_t ack_state_flag0_ = 0;
  uint8_t ack_state_flag2_ = 0;
  uint32_t ack_state_level_ = 0;
  std::optional<uint16_t> ack_last_rtp_seq_;
  // Request kinds whose missing SSRC was already logged.
  std::set<uint32_t> missing_ssrc_logged_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_NBR_NET_RTCP_SENDER_H_
