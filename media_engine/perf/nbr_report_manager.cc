#include "media_engine/perf/nbr_report_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <shared_mutex>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/perf/nbr_report_line.h"

namespace vexo {

namespace nbr_report_manager_internal {

constexpr char kReportSource[] = "nbr_report_manager";
// Window of the rate counters the cycle reads (their whole span).
constexpr int64_t kRateWindowMs = 2000;

template <typename Map, typename Record>
bool CopyRecord(std::mutex& mutex,
                const Map& records,
                uint32_t track_number,
                Record* out) {
  if (!out)
    return false;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = records.find(track_number);
  if (it == records.end())
    return false;
  *out = it->second;
  return true;
}

template <typename Map, typename Record>
void StoreRecord(std::mutex& mutex,
                 Map& records,
                 uint32_t track_number,
                 const Record& record) {
  std::lock_guard<std::mutex> lock(mutex);
  records[track_number] = record;
}

uint32_t RateOf(nbr::NbrRateStatistics& rate) {
  const double value = rate.Rate(kRateWindowMs);
  return value > 0 ? static_cast<uint32_t>(value) : 0;
}

}  // namespace nbr_report_manager_internal

uint32_t SendLossPercent(const nbr::NBRCongestionControlStatistics& cc) {
  if (cc.mean_loss_percent > 0)
    return static_cast<uint32_t>(std::min(cc.mean_loss_percent, 100));
  // NaN and negative values fail the comparison and count as no loss.
  if (!(cc.fraction_loss > 0.0f))
    return 0;
  const float fraction = std::min(cc.fraction_loss, 1.0f);
  return static_cast<uint32_t>(std::lround(fraction * 100.0f));
}

int32_t UplinkQueueDelayJitter(nbr::NBRGlobalContext* context) {
  if (!context)
    return 0;
  uint32_t jitter = 0;
  for (const std::set<int32_t>& ids : {context->audio_send_pipeline_ids(),
                                       context->video_send_pipeline_ids()}) {
    for (int32_t id : ids) {
      if (nbr::NBRNetworkStatistics* network =
              context->find_network_statistics(static_cast<uint32_t>(id)))
        jitter = std::max(jitter, network->jitter_ms.load());
    }
  }
  return static_cast<int32_t>(
      std::min<uint32_t>(jitter, static_cast<uint32_t>(INT32_MAX)));
}

uint32_t ReceiveRoundTripMs(const nbr::NBRNetworkStatistics& network) {
  const int64_t rtt = network.receiver_rtt_ms.load();
  if (rtt <= 0)
    return 0;
  return static_cast<uint32_t>(std::min<int64_t>(rtt, UINT32_MAX));
}

NBRReportManager::NBRReportManager() = default;
NBRReportManager::~NBRReportManager() = default;

void NBRReportManager::Update(const TrackList& audio_send,
                              const TrackList& audio_receive,
                              const TrackList& video_send,
                              const TrackList& video_receive,
                              nbr::NBRGlobalContext* context) {
  if (!context)
    return;
  if (!context_) {
    context_ = context;
  } else {
    CopyConfiguration();
    const NetworkQualityConfig& config = bandwidth_states_.config;
    if (LineEnabled(2)) {
      ReportLine line("bw_low_threshold:", false);
      line.D("", config.bw_low_threshold)
          .D(",bw_exlow_threshold:", config.bw_exlow_threshold)
          .D(",addition:", config.addition);
      WriteLine(2, line.str());
    }
  }
  audio_send_level_[0] = audio_send_level_[1] = 0;
  video_send_level_[0] = video_send_level_[1] = 0;
  rxoribw_ = 0;
  active_receive_streams_ = 0;
  active_send_streams_ = 0;
  dn_qdelay_jitter_ = 0;

  const ReportLinkInputs link = ReadLinkInputs(context_);
  const uint32_t audio_receive_count =
      static_cast<uint32_t>(audio_receive.size());
  const uint32_t video_receive_count =
      static_cast<uint32_t>(video_receive.size());
  CollectAudioSend(audio_send, audio_receive_count, link);
  CollectAudioReceive(audio_receive, audio_receive_count, link);
  CollectVideoSend(video_send, video_receive_count, link);
  CollectVideoReceive(video_receive, video_receive_count, link);

  TakeSnapshots();
  UpdateBandwidthStates(&bandwidth_states_, active_send_streams_,
                        link.send_bandwidth_kbps, active_receive_streams_,
                        rxoribw_);
  {
    std::lock_guard<std::mutex> lock(snapshot_mutex_);
    meta_block_.send_bandwidth = bandwidth_states_.send_bandwidth;
    meta_block_.send_bandwidth_state = bandwidth_states_.send.state;
    meta_block_.receive_bandwidth = bandwidth_states_.receive_bandwidth;
    meta_block_.receive_bandwidth_state = bandwidth_states_.receive.state;
  }
  RefreshMeta(link);
  WriteMetaLine();
}

void NBRReportManager::CopyConfiguration() {
  const nbr::NBRGlobalConfig& c = context_->config();
  std::shared_lock<std::shared_mutex> lock(context_->config().lock());
  NetworkQualityConfig& q = bandwidth_states_.config;
  q.evaluation_enabled = c.enable_net_quality_report;
  q.rate_ratio_raise = c.enable_bw_ratio_factor;
  q.headroom_adjust = c.enable_qoe_related;
  q.cpu_override = c.enable_cpu_usage;
  q.further_flag = c.enable_audio_dtx;
  q.rate_audio_screen_streams = c.reserved_15;
  q.delay_threshold = c.qos_rtt;
  q.screen_delay_threshold = c.qos_screen_rtt;
  q.loss_threshold = c.qos_loss;
  q.screen_loss_threshold = c.qos_screen_loss;
  q.rate_ratio_threshold = c.qos_bw_ratio;
  q.headroom_loss_threshold = c.qoe_rloss;
  q.screen_headroom_loss_threshold = c.qoe_screen_rloss;
  q.video_stall_ratio_threshold = c.qoe_video_stuck_ratio;
  q.audio_stall_ratio_threshold = c.qoe_audio_stuck_ratio;
  q.screen_stall_ratio_threshold = c.qoe_screen_stuck_ratio;
  q.e2e_delay_threshold = c.qoe_e2edly;
  q.screen_e2e_delay_threshold = c.qoe_e2edly_sharevideo;
  q.cpu_limit = c.cpu_usage_threshold;
  q.bw_exlow_threshold = c.bw_extreme_low_thresh;
  q.bw_low_threshold = c.bw_low_thresh;
  q.bandwidth_margin = c.bw_share_region;
  q.addition = c.bw_low_addtion;
  q.bandwidth_hold_cycles = c.bw_continuous_thresh;
}

ReportLinkInputs NBRReportManager::ReadLinkInputs(
    nbr::NBRGlobalContext* context) {
  using nbr_report_manager_internal::RateOf;
  ReportLinkInputs link;
  if (!context)
    return link;
  {
    nbr::NBRCongestionControlStatistics& cc = context->cc_statistics;
    std::lock_guard<std::mutex> lock(cc.mutex);
    link.queue_delay = cc.delay_ms;
    link.loss = SendLossPercent(cc);
  }
  const int32_t bandwidth_kbps = context->detector_bandwidth_kbps.load();
  link.send_bandwidth_kbps = bandwidth_kbps;
  link.send_bandwidth =
      bandwidth_kbps > 0 ? static_cast<uint32_t>(bandwidth_kbps) * 1000u : 0;
  {
    std::lock_guard<std::mutex> lock(context->send_side_mutex);
    link.sent_bitrate = RateOf(context->send_side_rate);
  }
  nbr::NBRNetworkStatisticsGroup& group = context->network_statistics_group();
  link.rtcp_send_rate = RateOf(group.rtcp_send_bitrate);
  link.rtcp_receive_rate = RateOf(group.rtcp_receive_bitrate);
  link.srtp_errors = static_cast<uint32_t>(
      std::max(0, context->rtp_unprotect_failures.load()));
  link.srtcp_errors = static_cast<uint32_t>(
      std::max(0, context->rtcp_unprotect_failures.load()));
  link.p2p_flag = context->p2p_connected() ? 1 : 0;
  link.receive_loss = group.receive_loss_window.GetLossPercent();
  link.up_qdelay_jitter = UplinkQueueDelayJitter(context);
  link.network_state = context->network_state.load();
  link.total_cpu_usage = context->system_cpu_usage.load();
  return link;
}

PerformanceRecord NBRReportManager::GetPerformanceSnapshot() const {
  std::lock_guard<std::mutex> lock(snapshot_mutex_);
  return performance_;
}

PerfControllerRecord NBRReportManager::GetPerfControllerSnapshot() const {
  std::lock_guard<std::mutex> lock(snapshot_mutex_);
  return perf_controller_;
}

void NBRReportManager::TakeSnapshots() {
  nbr::NBRPerformanceRecord record;
  {
    std::lock_guard<std::mutex> record_lock(context_->performance_record_mutex);
    record = context_->performance_record;
  }
  std::lock_guard<std::mutex> lock(snapshot_mutex_);
  performance_.cpu_app_usage = context_->process_cpu_usage.load();
  performance_.cpu_total_usage = context_->system_cpu_usage.load();
  performance_.app_memory_usage = context_->memory_footprint_mb.load();
  performance_.device_time_cpu_app_usage = record.device_time_cpu_app_usage;
  performance_.device_time_cpu_total_usage = record.device_time_cpu_total_usage;
  performance_.cpu_cores = record.cpu_cores;
  performance_.thread_count = record.thread_count;
  performance_.charge_status = record.charge_status;
  performance_.thermal_state = record.thermal_state;
  performance_.battery_level = record.battery_level;
  performance_.battery_save_status = record.battery_save_status;
  performance_.battery_temperature = record.battery_temperature;
  performance_.full_memory = record.full_memory;
  performance_.total_memory_usage = record.total_memory_usage;
  performance_.free_memory = record.free_memory;
  performance_.app_memory_ratio = record.app_memory_ratio;
  performance_.total_memory_ratio = record.total_memory_ratio;
  performance_.gpu_app_usage = record.gpu_app_usage;
  performance_.gpu_total_usage = record.gpu_total_usage;
  performance_.screen_brightness = record.screen_brightness;
  performance_.cpu_cur_frequency = record.cpu_cur_frequency;
  perf_controller_.unit_limit_state = context_->unit_limit_state.load();
  perf_controller_.unit_global_state = context_->unit_global_state.load();
  perf_controller_.unit_local_state = context_->unit_local_state.load();
  // Other threads count failed allocations; one exchange takes the count
  // since the previous cycle and restarts it, so no increment is lost or
  // counted twice.
  const int32_t bad_allocs =
      context_->performance_readings().counter.exchange(0);
  performance_.bad_alloc_count =
      bad_allocs > 0 ? static_cast<uint32_t>(bad_allocs) : 0;
}

void NBRReportManager::RefreshMeta(const ReportLinkInputs& link) {
  std::unique_lock<std::mutex> snapshot_lock(snapshot_mutex_);
  ReportMetaBlock& m = meta_block_;
  m.requested_bitrate = link.requested_bitrate;
  m.available_bitrate = link.send_bandwidth;
  m.acknowledged_bitrate = link.acknowledged_bitrate;
  m.sent_bitrate = link.sent_bitrate;
  m.queue_delay = link.queue_delay;
  m.relative_delay = link.relative_delay;
  m.loss = link.loss;
  m.rloss = link.rloss;
  m.receive_loss = link.receive_loss;
  m.padding_bitrate_cfg = link.padding_bitrate_cfg;
  m.dropped_bitrate = link.dropped_bitrate;
  m.rtcp_send_rate = link.rtcp_send_rate;
  m.rtcp_receive_rate = link.rtcp_receive_rate;
  m.network_dropped_packets = link.network_dropped_packets;
  m.srtp_errors = link.srtp_errors;
  m.srtcp_errors = link.srtcp_errors;
  m.is_p2p = link.p2p_flag & 1;
  m.up_qdelay_jitter = link.up_qdelay_jitter;
  m.dn_qdelay_jitter = dn_qdelay_jitter_;
  m.receive_bandwidth_figure = rxoribw_;

  NetworkMetaRecord record;
  record.local_tx_bwe_kbps = m.send_bandwidth;
  record.local_tx_bwe_status = static_cast<int32_t>(m.send_bandwidth_state);
  record.qos_qdelay_jitter = m.up_qdelay_jitter;
  record.smoothed_delay = m.queue_delay;
  record.gcc_request_bitrate = m.requested_bitrate;
  record.gcc_available_bandwidth = m.available_bitrate;
  record.gcc_ack_bitrate = m.acknowledged_bitrate;
  record.padding_bitrate_cfg_bps = m.padding_bitrate_cfg;
  record.pacer_drop_rate_bps = m.dropped_bitrate;
  record.rtcp_send_bitrate = m.rtcp_send_rate;
  record.gcc_min_req_bitrate = m.min_requested_bitrate;
  record.local_rx_bwe_kbps = m.receive_bandwidth;
  record.local_rx_bwe_status = static_cast<int32_t>(m.receive_bandwidth_state);
  record.srtp_unprotect_errors = m.srtp_errors;
  record.srtcp_unprotect_errors = m.srtcp_errors;
  record.rtcp_recv_bitrate = m.rtcp_receive_rate;
  record.is_p2p = m.is_p2p != 0;
  record.send_net_loss_percent = static_cast<int32_t>(m.loss);
  record.receive_net_loss_percent = static_cast<int32_t>(m.receive_loss);
  record.residual_loss_percent = static_cast<int32_t>(m.rloss);
  snapshot_lock.unlock();
  std::lock_guard<std::mutex> lock(meta_mutex_);
  meta_ = record;
}

std::string NBRReportManager::ReceiveSessionLineText(
    const char* tag,
    const ReceiveSessionReport& s) {
  ReportLine line(tag, s.is_screen != 0);
  line.Kbps(", br: { rtp/m/r/f: ", s.rtp_bitrate)
      .Kbps("/", s.media_bitrate)
      .Kbps("/", s.retransmit_bitrate)
      .Kbps("/", s.fec_bitrate)
      .Kbps(", max: ", s.max_bitrate)
      .D(" }, trans: ", s.stream_count)
      .U(", rtt: ", s.rtt)
      .U(", jitter: ", s.jitter)
      .G(", loss/rloss: ", s.loss)
      .G("/", s.rloss)
      .U(", fecRcvr/nackRcvr: ", s.fec_repaired_packets)
      .U("/", s.retransmit_repaired_packets)
      .U(", srtpErr/srtcpErr: ", s.srtp_errors)
      .U("/", s.srtcp_errors);
  return line.str();
}

std::string NBRReportManager::SendSessionLineText(
    const char* tag,
    const SendSessionReport& s,
    const std::function<void(ReportLine*)>& middle) {
  ReportLine line(tag, s.is_screen != 0);
  line.Kbps(", br: { rtp/m/r/f: ", s.rtp_bitrate)
      .Kbps("/", s.media_bitrate)
      .Kbps("/", s.retransmit_bitrate)
      .Kbps("/", s.fec_bitrate)
      .Kbps(", max: ", s.max_bitrate)
      .Kbps(", avail: ", s.available_bitrate)
      .U(", down: ", s.down_value)
      .Kbps(", pad: ", s.padding_bitrate)
      .D(" }, trans: ", s.stream_count)
      .U(", rtt: ", s.rtt)
      .U(", jitter: ", s.jitter)
      .G(", loss/rloss: ", s.loss)
      .G("/", s.rloss)
      .D(", Qdelay/relatDelay: ", s.queue_delay)
      .D("/", s.relative_delay);
  middle(&line);
  line.Kbps(", bwa: { in_m/p/r/f: ", s.bwa_input_media_bitrate)
      .Hundredths("/", s.bwa_allocation[0])
      .Hundredths("/", s.bwa_allocation[1])
      .Hundredths("/", s.bwa_allocation[2])
      .Hundredths(" target_p/r/f: ", s.bwa_target[0])
      .Hundredths("/", s.bwa_target[1])
      .Hundredths("/", s.bwa_target[2])
      .Hundredths(" ratio_enc/fec: ", s.bwa_encoder_ratio)
      .Text(" }");
  return line.str();
}

std::string NBRReportManager::MetaLineText(uint32_t rcv_total,
                                           uint32_t pad_total) const {
  const ReportMetaBlock& m = meta_block_;
  ReportLine line("STAT_META", false);
  line.Kbps(", br: { req: ", m.requested_bitrate)
      .Kbps(", avail: ", m.available_bitrate)
      .Kbps(", ack: ", m.acknowledged_bitrate)
      .Kbps(", snd: ", m.sent_bitrate)
      .Kbps(", rcv: ", rcv_total)
      .Kbps(", rtcpsnd: ", m.rtcp_send_rate)
      .Kbps(", rtcprcv: ", m.rtcp_receive_rate)
      .Kbps(", padcfg: ", m.padding_bitrate_cfg)
      .Kbps(", pad: ", pad_total)
      .Kbps(", drop: ", m.dropped_bitrate)
      .Kbps(", minreq: ", m.min_requested_bitrate)
      .U(" }, netdroppkt: ", m.network_dropped_packets)
      .D(", is_p2p: ", m.is_p2p)
      .D(", txbwstat:", static_cast<int32_t>(m.send_bandwidth_state))
      .D(", txbw:", m.send_bandwidth)
      .D(", rxbwstat:", static_cast<int32_t>(m.receive_bandwidth_state))
      .D(", rxbw:", m.receive_bandwidth)
      .D(", rxoribw:", rxoribw_)
      .D(", up_qdly_jitter:", m.up_qdelay_jitter)
      .D(", dn_qdly_jitter:", m.dn_qdelay_jitter);
  return line.str();
}

void NBRReportManager::WriteMetaLine() {
  const int severity = LineSeverity();
  if (!LineEnabled(severity))
    return;
  uint64_t rcv = meta_block_.rtcp_receive_rate;
  uint64_t pad = 0;
  {
    std::lock_guard<std::mutex> lock(audio_receive_mutex_);
    for (const auto& entry : audio_receive_) {
      const AudioReceiveReport& r = entry.second;
      rcv += static_cast<uint32_t>(r.recv_media_bitratebps) +
             static_cast<uint32_t>(r.recv_retransmit_bitratebps) +
             static_cast<uint32_t>(r.recv_fec_bitratebps);
    }
  }
  {
    std::lock_guard<std::mutex> lock(video_receive_mutex_);
    for (const auto& entry : video_receive_) {
      const VideoReceiveReport& r = entry.second;
      rcv += static_cast<uint32_t>(r.recv_media_bitratebps) +
             static_cast<uint32_t>(r.recv_fec_bitratebps) +
             static_cast<uint32_t>(r.recv_retransmit_bitratebps);
    }
  }
  {
    std::lock_guard<std::mutex> lock(audio_send_mutex_);
    for (const auto& entry : audio_send_)
      pad += entry.second.padding_bitrate;
  }
  {
    std::lock_guard<std::mutex> lock(video_send_mutex_);
    for (const auto& entry : video_send_)
      pad += entry.second.padding_bitrate;
  }
  auto clamp = [](uint64_t v) {
    return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
  };
  WriteLine(severity, MetaLineText(clamp(rcv), clamp(pad)));
}

bool NBRReportManager::LineEnabled(int severity) const {
  return !rtc::LogMessage::IsDropped(
      static_cast<rtc::LoggingSeverity>(std::clamp(severity, 0, 4)));
}

void NBRReportManager::WriteLine(int severity, const std::string& text) {
  const rtc::LoggingSeverity sev =
      static_cast<rtc::LoggingSeverity>(std::clamp(severity, 0, 4));
  RTC_LOG_FILE_LINE_M(rtc::LM_ENGINE, sev,
                      nbr_report_manager_internal::kReportSource, __LINE__)
      << text;
}

bool NBRReportManager::GetAudioSendReport(const nbr::NBRTrackInfo& track,
                                          AudioSendReport* record) const {
  return GetAudioSendRecord(track.id, record);
}

bool NBRReportManager::GetAudioReceiveReport(const nbr::NBRTrackInfo& track,
                                             AudioReceiveReport* record) const {
  return GetAudioReceiveRecord(track.id, record);
}

bool NBRReportManager::GetVideoSendReport(const nbr::NBRTrackInfo& track,
                                          VideoSendReport* record) const {
  return GetVideoSendRecord(track.id, record);
}

bool NBRReportManager::GetVideoReceiveReport(const nbr::NBRTrackInfo& track,
                                             VideoReceiveReport* record) const {
  return GetVideoReceiveRecord(track.id, record);
}

bool NBRReportManager::GetAudioSendRecord(uint32_t track_number,
                                          AudioSendStatsRecord* record) const {
  return nbr_report_manager_internal::CopyRecord(audio_send_mutex_, audio_send_,
                                                 track_number, record);
}

bool NBRReportManager::GetAudioReceiveRecord(
    uint32_t track_number,
    AudioReceiveStatsRecord* record) const {
  return nbr_report_manager_internal::CopyRecord(
      audio_receive_mutex_, audio_receive_, track_number, record);
}

bool NBRReportManager::GetVideoSendRecord(uint32_t track_number,
                                          VideoSendStatsRecord* record) const {
  return nbr_report_manager_internal::CopyRecord(video_send_mutex_, video_send_,
                                                 track_number, record);
}

bool NBRReportManager::GetVideoReceiveRecord(
    uint32_t track_number,
    VideoReceiveStatsRecord* record) const {
  return nbr_report_manager_internal::CopyRecord(
      video_receive_mutex_, video_receive_, track_number, record);
}

void NBRReportManager::GetMetaSnapshot(ReportMetaBlock* meta) const {
  if (!meta)
    return;
  std::lock_guard<std::mutex> lock(snapshot_mutex_);
  *meta = meta_block_;
}

NetworkMetaRecord NBRReportManager::GetNetworkMetaRecord() const {
  std::lock_guard<std::mutex> lock(meta_mutex_);
  return meta_;
}

void NBRReportManager::SetAudioSendRecord(uint32_t track_number,
                                          const AudioSendStatsRecord& record) {
  nbr_report_manager_internal::StoreRecord(audio_send_mutex_, audio_send_,
                                           track_number, record);
}

void NBRReportManager::SetAudioReceiveRecord(
    uint32_t track_number,
    const AudioReceiveStatsRecord& record) {
  nbr_report_manager_internal::StoreRecord(audio_receive_mutex_, audio_receive_,
                                           track_number, record);
}

void NBRReportManager::SetVideoSendRecord(uint32_t track_number,
                                          const VideoSendStatsRecord& record) {
  nbr_report_manager_internal::StoreRecord(video_send_mutex_, video_send_,
                                           track_number, record);
}

void NBRReportManager::SetVideoReceiveRecord(
    uint32_t track_number,
    const VideoReceiveStatsRecord& record) {
  nbr_report_manager_internal::StoreRecord(video_receive_mutex_, video_receive_,
                                           track_number, record);
}

void NBRReportManager::RemoveTrackRecords(uint32_t track_number) {
  {
    std::lock_guard<std::mutex> lock(audio_send_mutex_);
    audio_send_.erase(track_number);
    codecs_[0].erase(track_number);
  }
  {
    std::lock_guard<std::mutex> lock(audio_receive_mutex_);
    audio_receive_.erase(track_number);
    codecs_[1].erase(track_number);
    previous_totals_.erase(track_number);
  }
  {
    std::lock_guard<std::mutex> lock(video_send_mutex_);
    video_send_.erase(track_number);
    codecs_[2].erase(track_number);
  }
  std::lock_guard<std::mutex> lock(video_receive_mutex_);
  video_receive_.erase(track_number);
  codecs_[3].erase(track_number);
}

void NBRReportManager::SetTrackCodecs(int32_t kind,
                                      uint32_t track_number,
                                      std::vector<NBRStatsCodec> codecs) {
  switch (kind) {
    case 0: {
      std::lock_guard<std::mutex> lock(audio_send_mutex_);
      audio_send_[track_number].codecs = codecs;
      codecs_[0][track_number] = std::move(codecs);
      break;
    }
    case 1: {
      std::lock_guard<std::mutex> lock(audio_receive_mutex_);
      audio_receive_[track_number].codecs = codecs;
      codecs_[1][track_number] = std::move(codecs);
      break;
    }
    case 2: {
      std::lock_guard<std::mutex> lock(video_send_mutex_);
      video_send_[track_number].codecs = codecs;
      codecs_[2][track_number] = std::move(codecs);
      break;
    }
    case 3: {
      std::lock_guard<std::mutex> lock(video_receive_mutex_);
      video_receive_[track_number].codecs = codecs;
      codecs_[3][track_number] = std::move(codecs);
      break;
    }
    default:
      break;
  }
}

void NBRReportManager::SetNetworkMetaRecord(const NetworkMetaRecord& record) {
  std::lock_guard<std::mutex> lock(meta_mutex_);
  meta_ = record;
}

}  // namespace vexo
