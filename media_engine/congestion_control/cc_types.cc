#include "media_engine/congestion_control/cc_types.h"

#include <cmath>

namespace nbr {

int64_t CcSub(int64_t a, int64_t b) {
  if (a == kCcPlusInfinity || b == kCcMinusInfinity)
    return kCcPlusInfinity;
  if (a == kCcMinusInfinity || b == kCcPlusInfinity)
    return kCcMinusInfinity;
  int64_t result = 0;
  if (__builtin_sub_overflow(a, b, &result))
    return b < 0 ? kCcPlusInfinity : kCcMinusInfinity;
  return result;
}

int64_t CcAdd(int64_t a, int64_t b) {
  if (a == kCcPlusInfinity || b == kCcPlusInfinity)
    return kCcPlusInfinity;
  if (a == kCcMinusInfinity || b == kCcMinusInfinity)
    return kCcMinusInfinity;
  int64_t result = 0;
  if (__builtin_add_overflow(a, b, &result))
    return b > 0 ? kCcPlusInfinity : kCcMinusInfinity;
  return result;
}

int64_t CcFromDouble(double value) {
  if (std::isnan(value))
    return 0;
  // 2^63 is the first double at or beyond +infinity.
  if (value >= 9223372036854775807.0)
    return kCcPlusInfinity;
  if (value <= -9223372036854775808.0)
    return kCcMinusInfinity;
  return static_cast<int64_t>(value);
}

int64_t CcRoundFromDouble(double value) {
  if (std::isnan(value))
    return 0;
  return CcFromDouble(std::round(value));
}

int64_t CcScale(int64_t value, double factor, bool round) {
  if (value == kCcPlusInfinity || value == kCcMinusInfinity) {
    if (std::isnan(factor) || factor == 0.0)
      return 0;
    const bool positive = (value > 0) == (factor > 0);
    return positive ? kCcPlusInfinity : kCcMinusInfinity;
  }
  const double product = static_cast<double>(value) * factor;
  return round ? CcRoundFromDouble(product) : CcFromDouble(product);
}

int64_t CcUsToMs(int64_t us) {
  if (CcIsInfinite(us))
    return us;
  return us >= 0 ? (us + 500) / 1000 : (us - 500) / 1000;
}

int64_t CcMsToUs(int64_t ms) {
  if (CcIsInfinite(ms))
    return ms;
  return CcScale(ms, 1000.0);
}

int64_t CcOctetsAtRate(CcRate rate_bps, CcDuration span_us) {
  const __int128 bits =
      static_cast<__int128>(rate_bps) * static_cast<__int128>(span_us);
  const __int128 octets = (bits + 4000000) / 8000000;
  if (octets >= static_cast<__int128>(kCcPlusInfinity))
    return kCcPlusInfinity;
  if (octets <= static_cast<__int128>(kCcMinusInfinity))
    return kCcMinusInfinity;
  return static_cast<int64_t>(octets);
}

int32_t CcSaturateInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t CcTruncateToInt32(double value) {
  if (std::isnan(value))
    return 0;
  if (value >= 2147483647.0)
    return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0)
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

SentPacketRecord::SentPacketRecord(int64_t arrival_time_ms,
                                   uint16_t sequence_number)
    : arrival_time_ms(arrival_time_ms), sequence_number(sequence_number) {}

SentPacketRecord::SentPacketRecord(int64_t creation_time_ms,
                                   int64_t arrival_time_ms,
                                   int64_t send_time_ms,
                                   uint16_t sequence_number,
                                   uint64_t payload_size,
                                   uint16_t local_net_id,
                                   uint16_t remote_net_id,
                                   const PacingInfo& pacing_info,
                                   uint16_t rtp_sequence_number,
                                   uint64_t media_ssrcid,
                                   uint8_t packet_type)
    : creation_time_ms(creation_time_ms),
      arrival_time_ms(arrival_time_ms),
      send_time_ms(send_time_ms),
      sequence_number(sequence_number),
      payload_size(payload_size),
      local_net_id(local_net_id),
      remote_net_id(remote_net_id),
      pacing_info(pacing_info),
      rtp_sequence_number(rtp_sequence_number),
      media_ssrcid(media_ssrcid),
      packet_type(packet_type) {}

SentPacketRecord::SentPacketRecord(int64_t arrival_time_ms,
                                   int64_t send_time_ms,
                                   uint16_t sequence_number,
                                   uint64_t payload_size,
                                   const PacingInfo& pacing_info,
                                   uint16_t rtp_sequence_number,
                                   uint64_t media_ssrcid,
                                   uint8_t packet_type)
    : arrival_time_ms(arrival_time_ms),
      send_time_ms(send_time_ms),
      sequence_number(sequence_number),
      payload_size(payload_size),
      pacing_info(pacing_info),
      rtp_sequence_number(rtp_sequence_number),
      media_ssrcid(media_ssrcid),
      packet_type(packet_type) {}

SentPacketRecord::SentPacketRecord(int64_t creation_time_ms,
                                   uint16_t sequence_number,
                                   uint64_t payload_size,
                                   uint16_t local_net_id,
                                   uint16_t remote_net_id,
                                   const PacingInfo& pacing_info,
                                   uint16_t rtp_sequence_number,
                                   uint64_t media_ssrcid,
                                   uint8_t packet_type)
    : creation_time_ms(creation_time_ms),
      sequence_number(sequence_number),
      payload_size(payload_size),
      local_net_id(local_net_id),
      remote_net_id(remote_net_id),
      pacing_info(pacing_info),
      rtp_sequence_number(rtp_sequence_number),
      media_ssrcid(media_ssrcid),
      packet_type(packet_type) {}

std::vector<PacketDeliveryResult> FeedbackReport::ReceivedPackets() const {
  std::vector<PacketDeliveryResult> out;
  for (const auto& result : packet_results) {
    if (CcIsFinite(result.receive_time))
      out.push_back(result);
  }
  return out;
}

std::vector<PacketDeliveryResult> FeedbackReport::LostPackets() const {
  std::vector<PacketDeliveryResult> out;
  for (const auto& result : packet_results) {
    if (result.receive_time == kCcPlusInfinity)
      out.push_back(result);
  }
  return out;
}

DelayState OveruseHysteresis::Update(double signal,
                                     double threshold,
                                     double value,
                                     double previous_value,
                                     double send_delta_ms,
                                     double overusing_time_threshold) {
  if (signal > threshold) {
    if (time_over_using == -1)
      time_over_using = send_delta_ms / 2;
    else
      time_over_using += send_delta_ms;
    const int32_t before = overuse_counter++;
    if (before >= 1 && time_over_using > overusing_time_threshold &&
        value >= previous_value) {
      time_over_using = 0;
      overuse_counter = 0;
      state = kDelayOverusing;
    }
  } else if (signal < -threshold) {
    time_over_using = -1;
    overuse_counter = 0;
    state = kDelayUnderusing;
  } else {
    time_over_using = -1;
    overuse_counter = 0;
    state = kDelayNormal;
  }
  return state;
}

}  // namespace nbr
