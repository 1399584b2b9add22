#include "media_engine/congestion_control/transport_feedback_adapter.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "base/rtc/logging.h"

namespace nbr {

TransportFeedbackView ToTransportFeedbackView(
    const TransportFeedback& feedback) {
  TransportFeedbackView view;
  view.packet_status_count = feedback.PacketStatusCount();
  view.base_sequence_number = feedback.BaseSequence();
  view.base_time_us = feedback.BaseTimeUs();
  const std::vector<TransportFeedback::ReceivedPacket>& received =
      feedback.ReceivedPackets();
  view.received_packets.reserve(received.size());
  for (const TransportFeedback::ReceivedPacket& packet : received) {
    TransportFeedbackView::ReceivedPacket entry;
    entry.sequence_number = packet.sequence_number;
    entry.delta_ticks = packet.delta_ticks;
    view.received_packets.push_back(entry);
  }
  return view;
}

TransportFeedbackAdapter::TransportFeedbackAdapter(
    const CongestionControlConfig& config)
    : history_(config.long_history ? kLongHistoryMs : kShortHistoryMs),
      long_history_(config.long_history) {}

TransportFeedbackAdapter::~TransportFeedbackAdapter() = default;

void TransportFeedbackAdapter::SetLongHistory(bool long_history) {
  rtc::CritScope scope(&lock_);
  history_.SetPacketAgeLimit(long_history ? kLongHistoryMs : kShortHistoryMs);
  long_history_ = long_history;
}

void TransportFeedbackAdapter::RegisterPacket(uint32_t /*ssrc*/,
                                              uint16_t sequence_number,
                                              uint64_t payload_size,
                                              const PacingInfo& pacing_info,
                                              int64_t creation_time_us,
                                              uint16_t rtp_sequence_number,
                                              uint64_t media_ssrcid,
                                              uint8_t packet_type) {
  rtc::CritScope scope(&lock_);
  const int64_t creation_time_ms = (creation_time_us + 500) / 1000;
  SentPacketRecord record(creation_time_ms, sequence_number, payload_size,
                          local_net_id_, remote_net_id_, pacing_info,
                          rtp_sequence_number, media_ssrcid, packet_type);
  history_.Insert(record, creation_time_ms);
}

std::optional<SentPacketReport> TransportFeedbackAdapter::HandleSentPacket(
    const SentPacketNotice& notice) {
  rtc::CritScope scope(&lock_);
  if (notice.info.included_in_feedback || notice.packet_id != -1) {
    const uint16_t sequence_number =
        static_cast<uint16_t>(notice.packet_id & 0xFFFF);
    history_.MarkSent(sequence_number, notice.send_time_ms,
                      newest_acknowledged_);
    std::optional<SentPacketRecord> record = history_.Lookup(sequence_number);
    if (record) {
      SentPacketReport report;
      report.send_time = CcMsToUs(record->send_time_ms);
      report.size = static_cast<CcSize>(record->payload_size);
      report.unacknowledged_octets =
          static_cast<CcSize>(record->unacknowledged_octets);
      report.sequence_number = record->unwrapped_sequence_number;
      report.octets_in_flight = static_cast<CcSize>(
          history_.InFlightOctets(local_net_id_, remote_net_id_));
      report.media_ssrcid = record->media_ssrcid;
      report.packet_type = record->packet_type;
      return report;
    }
    return std::nullopt;
  }
  if (notice.info.included_in_allocation) {
    history_.AddUntrackedOctets(static_cast<uint64_t>(std::max<int64_t>(
                                    notice.info.packet_size_octets, 0)),
                                notice.send_time_ms);
  }
  return std::nullopt;
}

std::vector<SentPacketRecord> TransportFeedbackAdapter::BuildPacketRecords(
    const TransportFeedbackView& feedback,
    int64_t receive_time_us) {
  const int64_t base_time_us = feedback.base_time_us;
  if (last_base_time_us_ == -1) {
    current_offset_ms_ = (receive_time_us + 500) / 1000;
  } else {
    const int64_t delta = base_time_us - last_base_time_us_;
    int64_t chosen = delta;
    if (std::llabs(delta - kBaseTimeWrapUs) < std::llabs(delta))
      chosen = delta - kBaseTimeWrapUs;
    else if (std::llabs(delta + kBaseTimeWrapUs) < std::llabs(delta))
      chosen = delta + kBaseTimeWrapUs;
    current_offset_ms_ += chosen / 1000;
    if (current_offset_ms_ < 0) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "last timestamp is " << last_base_time_us_
          << " current timestamp is " << base_time_us << " and delta is "
          << chosen << " make " << current_offset_ms_
          << " == current_offset_ms_ < 0 ! reset it ";
      current_offset_ms_ = (receive_time_us + 500) / 1000;
    }
  }
  last_base_time_us_ = base_time_us;

  std::vector<SentPacketRecord> records;
  if (feedback.packet_status_count == 0) {
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "Empty transport feedback packet received.";
    return records;
  }
  records.reserve(feedback.packet_status_count);
  rtc::CritScope scope(&lock_);
  uint16_t next = feedback.base_sequence_number;
  int64_t offset_us = 0;
  int misses = 0;
  auto resolve = [&](SentPacketRecord record) {
    if (!history_.ResolveFeedback(&record, false))
      ++misses;
    if (record.local_net_id == local_net_id_ &&
        record.remote_net_id == remote_net_id_)
      records.push_back(record);
  };
  for (const auto& packet : feedback.received_packets) {
    // Every number between the previous received packet and this one was
    // reported lost. A list that runs backwards would wrap through all 65536
    // numbers; that many is the most one feedback can name.
    int guard = 0;
    while (next != packet.sequence_number && guard++ < 65536) {
      resolve(SentPacketRecord(-1, next));
      next = static_cast<uint16_t>(next + 1);
    }
    offset_us += static_cast<int64_t>(packet.delta_ticks) * 250;
    resolve(SentPacketRecord(current_offset_ms_ + offset_us / 1000,
                             packet.sequence_number));
    next = static_cast<uint16_t>(packet.sequence_number + 1);
  }
  if (misses > 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Failed to lookup send time for " << misses << " packet"
        << (misses > 1 ? "s" : "") << ". Send time history too small?";
  }
  return records;
}

std::optional<FeedbackReport> TransportFeedbackAdapter::HandleFeedback(
    const TransportFeedback& feedback,
    int64_t receive_time_us) {
  return HandleFeedback(ToTransportFeedbackView(feedback), receive_time_us);
}

std::optional<FeedbackReport> TransportFeedbackAdapter::HandleFeedback(
    const TransportFeedbackView& feedback,
    int64_t receive_time_us) {
  CcSize prior_in_flight = 0;
  {
    rtc::CritScope scope(&lock_);
    prior_in_flight = static_cast<CcSize>(
        history_.InFlightOctets(local_net_id_, remote_net_id_));
  }
  std::vector<SentPacketRecord> records =
      BuildPacketRecords(feedback, receive_time_us);
  {
    rtc::CritScope scope(&lock_);
    last_feedback_records_ = records;
  }
  if (records.empty())
    return std::nullopt;

  const SentPacketRecord& newest = records.back();
  UpdateDeliveryRate(newest.sequence_number, newest.send_time_ms,
                     newest.arrival_time_ms);

  std::vector<SentPacketRecord> sorted = records;
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const SentPacketRecord& a, const SentPacketRecord& b) {
        return std::tie(a.arrival_time_ms, a.send_time_ms, a.sequence_number) <
               std::tie(b.arrival_time_ms, b.send_time_ms, b.sequence_number);
      });

  FeedbackReport report;
  for (const SentPacketRecord& record : sorted) {
    if (record.send_time_ms == -1) {
      report.arrival_times_without_send_record.push_back(
          record.arrival_time_ms == -1 ? kCcPlusInfinity
                                       : CcMsToUs(record.arrival_time_ms));
      continue;
    }
    PacketDeliveryResult result;
    result.sent_packet.send_time = CcMsToUs(record.send_time_ms);
    result.sent_packet.size = static_cast<CcSize>(record.payload_size);
    result.sent_packet.unacknowledged_octets =
        static_cast<CcSize>(record.unacknowledged_octets);
    result.sent_packet.pacing_info = record.pacing_info;
    result.sent_packet.sequence_number = record.unwrapped_sequence_number;
    result.sent_packet.rtp_sequence_number = record.rtp_sequence_number;
    result.sent_packet.media_ssrcid = record.media_ssrcid;
    result.sent_packet.packet_type = record.packet_type;
    result.receive_time = record.arrival_time_ms == -1
                              ? kCcPlusInfinity
                              : CcMsToUs(record.arrival_time_ms);
    report.packet_results.push_back(result);
  }
  {
    rtc::CritScope scope(&lock_);
    std::optional<int64_t> first_unacked = history_.FirstUnackedSendTime();
    report.first_unacked_send_time =
        first_unacked ? CcMsToUs(*first_unacked) : kCcPlusInfinity;
  }
  {
    rtc::CritScope scope(&lock_);
    report.octets_in_flight = static_cast<CcSize>(
        history_.InFlightOctets(local_net_id_, remote_net_id_));
    report.delivery_rate_kbps = delivery_rate_kbps_;
    report.loss_ratio = loss_ratio_;
    report.sending_rate_kbps = sending_rate_kbps_;
  }
  report.feedback_time = receive_time_us;
  report.prior_octets_in_flight = prior_in_flight;
  return report;
}

void TransportFeedbackAdapter::UpdateDeliveryRate(uint16_t sequence_number,
                                                  int64_t send_time_ms,
                                                  int64_t arrival_time_ms) {
  // The newest acknowledgement is read under the lock by HandleSentPacket on
  // the sending thread: it is written under the same lock.
  rtc::CritScope scope(&lock_);
  newest_acknowledged_.sequence_number = sequence_number;
  newest_acknowledged_.arrival_time_ms = arrival_time_ms;
  newest_acknowledged_.send_time_ms = send_time_ms;
  const DeliveryStamp stamp = history_.LookupStamp(sequence_number);
  const SendTimeHistory::WindowOctets window =
      history_.CountWindowOctets(sequence_number, stamp.sequence_number);
  const uint32_t arrived = window.arrived;
  const uint32_t lost = window.lost;
  const uint32_t no_feedback = window.no_feedback;
  const uint64_t reported = uint64_t{arrived} + lost;
  if (!(stamp.arrival_time_ms > 0 && stamp.arrival_time_ms < arrival_time_ms &&
        reported > 0 && stamp.send_time_ms < send_time_ms))
    return;
  const int32_t send_interval =
      static_cast<int32_t>(send_time_ms - stamp.send_time_ms);
  const int32_t ack_interval =
      static_cast<int32_t>(arrival_time_ms - stamp.arrival_time_ms);
  const float delivered = static_cast<float>(no_feedback) *
                              static_cast<float>(arrived) /
                              static_cast<float>(reported) +
                          static_cast<float>(arrived);
  delivery_rate_kbps_ = CcTruncateToInt32(
      delivered * 8.0f /
      static_cast<float>(std::max(send_interval, ack_interval)));
  sending_rate_kbps_ = static_cast<int32_t>(
      (reported + no_feedback) * 8 / static_cast<uint64_t>(send_interval));
  loss_ratio_ = static_cast<float>(lost) / static_cast<float>(reported);
  RTC_LOG_M(LM_NETWORK, LS_DEBUG)
      << "calc delivery rate, send_time: " << send_interval
      << ", ack_time: " << ack_interval << ", arrive_bytes: " << arrived
      << ", no_feedback: " << no_feedback << ", loss_bytes: " << lost
      << ", loss: " << loss_ratio_
      << ", delivery_rate: " << delivery_rate_kbps_;
}

void TransportFeedbackAdapter::ExpireOlderThan(int64_t now_ms) {
  rtc::CritScope scope(&lock_);
  history_.ExpireOlderThan(now_ms);
}

void TransportFeedbackAdapter::Clear() {
  rtc::CritScope scope(&lock_);
  history_.Clear();
}

std::vector<SentPacketRecord> TransportFeedbackAdapter::last_feedback_records()
    const {
  rtc::CritScope scope(&lock_);
  return last_feedback_records_;
}

}  // namespace nbr
