#include "media_engine/congestion_control/network_detector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/rtp_rtcp/rtp_extension_type.h"

namespace nbr {

namespace {

constexpr uint8_t kDetectorTransportSequenceExtension = 5;

int64_t DetectorMs(int64_t us) {
  if (CcIsInfinite(us))
    return us;
  return (us + 500) / 1000;
}

}  // namespace

NetworkDetector::NetworkDetector(const NetworkControllerConfig& config)
    : probe_controller_(std::make_unique<NBRProbeController>()),
      probe_estimator_(std::make_unique<NBRProbeBitrateEstimator>()),
      has_config_(true),
      config_(config) {
  probe_controller_->SetClusterSize(100, 20);
  const auto& start = config.constraints.start_rate;
  if (start && *start > 0) {
    base_rate_ = static_cast<int32_t>(std::min<int64_t>(*start, 1000000000));
    max_rate_ = base_rate_;
  }
  floor_rate_ = 200000;
  probe_start_ = max_rate_ < 2400000 ? 200000 : max_rate_ / 12;
  padding_extensions_.emplace_back(kDetectorTransportSequenceExtension, 5);
}

NetworkDetector::~NetworkDetector() {
  padding_sender_ = nullptr;
  link_samples_.clear();
  probe_estimator_.reset();
  probe_controller_.reset();
}

void NetworkDetector::SetPaddingIdentity(uint32_t id,
                                         uint32_t ssrc,
                                         uint8_t payload_type,
                                         int64_t time_ms) {
  padding_id_ = id;
  padding_ssrc_ = ssrc;
  padding_payload_type_ = payload_type;
  score_time_ms_ = time_ms;
  probe_cycle_start_ms_ = time_ms;
  timestamp_base_ms_ = time_ms;
  probe_result_time_ms_ = time_ms;
}

CcUpdate NetworkDetector::DetectorTick(int64_t now_ms) {
  CcUpdate update;
  if (now_ms - score_time_ms_ <= 999) {
    if (now_ms - last_padding_time_ms_ >= 10)
      SendPaddingPacket(200, now_ms);
    return update;
  }
  if (now_ms - last_padding_time_ms_ >= 100)
    SendPaddingPacket(500, now_ms);
  update.probe_clusters = UpdateProbing(now_ms * 1000);
  PacingSection pacing;
  pacing.at_time = now_ms * 1000;
  pacing.pacing_rate = std::max(floor_rate_, probe_result_);
  pacing.padding_rate = 0;
  pacing.window = 300000;
  pacing.enabled = true;
  update.pacing = pacing;
  return update;
}

void NetworkDetector::SendPaddingPacket(int32_t length, int64_t now_ms) {
  std::unique_ptr<NBRBuffer> packet = NBRBuffer::Create(5);
  if (!packet || !packet->packet_info())
    return;
  NBRRtpPacketInfo* info = packet->packet_info();
  info->payload_type = padding_payload_type_;
  info->ssrc = padding_ssrc_;
  info->timestamp = static_cast<uint32_t>((now_ms - timestamp_base_ms_) * 90);
  info->sequence_number = padding_sequence_number_;
  info->max_packet_size = 1450;
  // The transport-wide sequence number extension is registered with the
  // value 0; the send-side controller writes the real number.
  for (const auto& extension : padding_extensions_) {
    info->extension_map.emplace_back(
        static_cast<RtpExtensionType>(extension.first),
        static_cast<uint8_t>(extension.second));
  }
  // `length` octets of zeros as payload.
  if (length > 0) {
    auto payload =
        std::make_unique<NBRCpuMemory>(static_cast<uint64_t>(length));
    if (payload->mutable_data()) {
      std::memset(payload->mutable_data(), 0, static_cast<size_t>(length));
      payload->set_size(static_cast<uint64_t>(length));
      info->payload_size = static_cast<uint64_t>(length);
      packet->append_memory(std::move(payload));
    }
  }
  padding_sequence_number_ =
      static_cast<uint16_t>(padding_sequence_number_ + 1);
  last_padding_time_ms_ = now_ms;
  if (padding_sender_)
    padding_sender_(padding_id_, padding_ssrc_, std::move(packet));
}

std::vector<ProbeClusterRequest> NetworkDetector::UpdateProbing(CcTime now) {
  const int64_t now_ms = DetectorMs(now);
  if (!probing_) {
    const float keep = std::max(0.4f, 1.0f - loss_);
    max_rate_ = CcTruncateToInt32(static_cast<float>(base_rate_) / keep);
    probe_start_ = max_rate_ / 12;
    if (probe_result_ > 0)
      probe_start_ = std::min(
          probe_start_,
          CcTruncateToInt32(static_cast<float>(probe_result_ / 3) / keep));
    probe_start_ = std::max(probe_start_, floor_rate_);
    probing_ = true;
    return probe_controller_->SetBitrates(floor_rate_, probe_start_, max_rate_,
                                          now_ms);
  }
  if (now_ms - score_time_ms_ < 2001)
    return {};
  int32_t loss_class = 5;
  if (loss_ < 0)
    loss_class = 6;
  else if (loss_ < 0.15f)
    loss_class = 1;
  else if (loss_ < 0.3f)
    loss_class = 2;
  else if (loss_ < 0.45f)
    loss_class = 3;
  else if (loss_ < 0.6f)
    loss_class = 4;
  int32_t rtt_class = 5;
  if (rtt_ms_ <= 0)
    rtt_class = 6;
  else if (rtt_ms_ < 250)
    rtt_class = 1;
  else if (rtt_ms_ < 500)
    rtt_class = 2;
  else if (rtt_ms_ < 750)
    rtt_class = 3;
  else if (rtt_ms_ < 1000)
    rtt_class = 4;
  int32_t bandwidth_class = 1;
  if (probe_result_ > 0 && base_rate_ > 0) {
    const double r = static_cast<double>(probe_result_) / base_rate_;
    bandwidth_class = r < 0.25 ? 3 : (r < 0.5 ? 2 : 1);
  }
  int32_t score = std::max({loss_class, rtt_class, bandwidth_class});
  if (score > 5)
    score = 0;
  if (score_observer_ && now_ms - link_stats_time_ms_ <= 4000)
    score_observer_(padding_id_, std::min(base_rate_, probe_result_) / 1000,
                    loss_, rtt_ms_, jitter_ms_, score);
  RTC_LOG_M(LM_NETWORK, LS_DEBUG)
      << "++++time to probe: " << probe_result_ / 1000
      << ", max: " << max_rate_ / 1000 << ", rtt: " << rtt_ms_
      << ", los: " << loss_ << ", jitter: " << jitter_ms_
      << ", score: " << score;
  score_time_ms_ = now_ms;
  if (probe_result_time_ms_ > probe_cycle_start_ms_ ||
      now_ms - probe_cycle_start_ms_ >= 6001) {
    probe_controller_->Reset(now_ms);
    probe_cycle_start_ms_ = now_ms;
    probing_ = false;
  }
  return {};
}

CcUpdate NetworkDetector::OnFeedback(const FeedbackReport& report) {
  CcUpdate update;
  if (report.packet_results.empty())
    return update;
  UpdateLinkStats(report);
  probe_estimator_->SetMinOctetsFactor(static_cast<float>(
      (1 - loss_) * floor_rate_ / (3.0 * std::max(probe_start_, 1))));
  const int64_t feedback_ms = DetectorMs(report.feedback_time);
  for (const PacketDeliveryResult& packet : report.packet_results) {
    if (CcIsInfinite(packet.receive_time))
      continue;
    if (packet.sent_packet.pacing_info.probe_cluster_id ==
        PacingInfo::kNotAProbe)
      continue;
    SentPacketRecord record;
    record.creation_time_ms = feedback_ms;
    record.arrival_time_ms = DetectorMs(packet.receive_time);
    record.send_time_ms = DetectorMs(packet.sent_packet.send_time);
    record.payload_size = static_cast<uint64_t>(packet.sent_packet.size);
    record.unacknowledged_octets =
        static_cast<uint64_t>(packet.sent_packet.unacknowledged_octets);
    record.pacing_info = packet.sent_packet.pacing_info;
    record.unwrapped_sequence_number = packet.sent_packet.sequence_number;
    probe_estimator_->HandleProbeAndEstimateBitrate(record);
  }
  std::optional<int32_t> fetched =
      probe_estimator_->FetchAndResetLastEstimatedBitrate();
  if (!fetched || *fetched <= 0)
    return update;
  int32_t result = *fetched;
  if (0.9 * max_rate_ >= result)
    result = CcTruncateToInt32(result / 0.95);
  RTC_LOG_M(LM_NETWORK, LS_DEBUG)
      << "++++time fetch probe bitrate: " << result / 1000
      << ", prev bitrate: " << probe_result_ / 1000 << ", rtt: " << rtt_ms_
      << ", los: " << loss_;
  probe_result_ = result;
  update.probe_clusters = probe_controller_->SetEstimatedBitrate(
      CcTruncateToInt32(result / std::max(0.4f, 1.0f - loss_)), feedback_ms);
  PacingSection pacing;
  pacing.at_time = report.feedback_time;
  pacing.pacing_rate = std::max(floor_rate_, probe_result_);
  pacing.padding_rate = 0;
  pacing.window = 300000;
  pacing.enabled = true;
  update.pacing = pacing;
  probe_result_time_ms_ = feedback_ms;
  return update;
}

void NetworkDetector::UpdateLinkStats(const FeedbackReport& report) {
  if (CcIsInfinite(report.feedback_time))
    return;
  const std::vector<PacketDeliveryResult> received = report.ReceivedPackets();
  if (received.empty())
    return;
  int64_t latest = received.front().receive_time;
  for (const auto& packet : received)
    latest = std::max(latest, packet.receive_time);
  int64_t min_rtt = kCcPlusInfinity;
  int32_t jitter = 0;
  int64_t previous_transit = 0;
  int counted = 0;
  for (const auto& packet : received) {
    if (packet.sent_packet.pacing_info.probe_cluster_id !=
        PacingInfo::kNotAProbe)
      continue;
    const int64_t rtt = (report.feedback_time - packet.sent_packet.send_time) -
                        (latest - packet.receive_time);
    min_rtt = std::min(min_rtt, rtt);
    const int64_t transit = DetectorMs(packet.receive_time) -
                            DetectorMs(packet.sent_packet.send_time);
    if (counted > 0)
      jitter += static_cast<int32_t>(
          (std::llabs(transit - previous_transit) - jitter) / 16);
    previous_transit = transit;
    ++counted;
  }
  if (counted < 2 || !CcIsFinite(min_rtt))
    return;
  int32_t packets = 0;
  int32_t received_count = 0;
  for (const auto& packet : report.packet_results) {
    if (packet.sent_packet.pacing_info.probe_cluster_id !=
        PacingInfo::kNotAProbe)
      continue;
    ++packets;
    if (CcIsFinite(packet.receive_time))
      ++received_count;
  }
  sample_packets_ += packets;
  sample_received_ += received_count;
  LinkStatsSample sample;
  sample.packets = packets;
  sample.received = received_count;
  sample.rtt_ms = static_cast<int32_t>(CcUsToMs(min_rtt));
  sample.jitter_ms = jitter;
  sample.time_ms = (report.feedback_time + 500) / 1000;
  link_samples_.push_back(sample);
  RefreshLinkStats(sample.time_ms);
}

void NetworkDetector::DropOldestSample() {
  sample_packets_ -= link_samples_.front().packets;
  sample_received_ -= link_samples_.front().received;
  link_samples_.pop_front();
}

void NetworkDetector::RefreshLinkStats(int64_t time_ms) {
  while (link_samples_.size() > 9)
    DropOldestSample();
  while (!link_samples_.empty()) {
    if (link_samples_.front().time_ms < score_time_ms_) {
      DropOldestSample();
      continue;
    }
    if (sample_packets_ > 10) {
      int64_t rtt_sum = 0;
      int64_t jitter_sum = 0;
      for (const auto& sample : link_samples_) {
        rtt_sum += sample.rtt_ms;
        jitter_sum += sample.jitter_ms;
      }
      const int64_t count = static_cast<int64_t>(link_samples_.size());
      rtt_ms_ = static_cast<int32_t>(rtt_sum / count);
      jitter_ms_ = static_cast<int32_t>(jitter_sum / count);
      loss_ = std::min(0.95f,
                       std::max(0.0f, static_cast<float>(sample_packets_ -
                                                         sample_received_) /
                                          static_cast<float>(sample_packets_)));
      link_stats_time_ms_ = time_ms;
    }
    break;
  }
}

}  // namespace nbr
