#include "pc/ice/connection_info.h"

#include <vector>

namespace vexo {

namespace {

// Multi-link packets carry a 4-octet header before the packet.
constexpr uint8_t kConnectionInfoMultiLinkMarker = 0xC8;
constexpr size_t kConnectionInfoMultiLinkHeader = 4;

}  // namespace

int32_t PacketKindCounters::Classify(const uint8_t* data, size_t size) {
  if (size == 0 || data == nullptr)
    return kPacketKindUnclassified;
  const bool prefixed = data[0] == kConnectionInfoMultiLinkMarker;
  const size_t inner = prefixed ? kConnectionInfoMultiLinkHeader : 0;
  int32_t kind = kPacketKindUnclassified;
  if (size >= 12 && size > inner + 1 && data[inner] >= 0x80 &&
      data[inner] <= 0xBF) {
    if ((data[inner + 1] & 0x60) == 0x40) {
      kind = kPacketKindRtcp;
      ++rtcp_packets;
      rtcp_octets += size;
      rtcp_prefixed += prefixed ? 1 : 0;
    } else {
      kind = kPacketKindRtp;
      ++rtp_packets;
      rtp_octets += size;
      rtp_prefixed += prefixed ? 1 : 0;
    }
  } else {
    const uint8_t octet =
        (prefixed && size > kConnectionInfoMultiLinkHeader + 1) ? data[4]
                                                                : data[0];
    if (octet == 0xC7) {
      kind = kPacketKindDataChannel;
      ++kind2_packets;
      kind2_octets += size;
      kind2_prefixed += prefixed ? 1 : 0;
    } else if (octet == 0x13) {
      kind = kPacketKindOwn3;
      ++kind3_packets;
      kind3_octets += size;
      kind3_prefixed += prefixed ? 1 : 0;
    } else if (size >= 13 && octet >= 20 && octet <= 63) {
      kind = kPacketKindDtls;
      ++dtls_packets;
      dtls_octets += size;
      dtls_prefixed += prefixed ? 1 : 0;
    }
  }
  if (size > largest_packet_size) {
    largest_packet_size = size;
    largest_packet_kind = kind;
  }
  return kind;
}

ConnectionInfo::ConnectionInfo() = default;
ConnectionInfo::ConnectionInfo(const ConnectionInfo&) = default;
ConnectionInfo& ConnectionInfo::operator=(const ConnectionInfo&) = default;
ConnectionInfo::~ConnectionInfo() = default;

PacketLossEstimator::PacketLossEstimator(int64_t consider_lost_after_ms,
                                         int64_t forget_after_ms)
    : consider_lost_after_ms_(consider_lost_after_ms),
      forget_after_ms_(forget_after_ms) {}

PacketLossEstimator::~PacketLossEstimator() = default;

void PacketLossEstimator::ExpectResponse(const std::string& id,
                                         int64_t sent_time) {
  tracked_[id] = PacketInfo{sent_time, false};
  MaybeForgetOldRequests(sent_time);
}

void PacketLossEstimator::ReceivedResponse(const std::string& id,
                                           int64_t received_time) {
  auto it = tracked_.find(id);
  if (it != tracked_.end())
    it->second.response_received = true;
  MaybeForgetOldRequests(received_time);
}

void PacketLossEstimator::MaybeForgetOldRequests(int64_t now) {
  if (now - last_forgot_at_ <= forget_after_ms_)
    return;
  for (auto it = tracked_.begin(); it != tracked_.end();) {
    if (now - it->second.sent_time > forget_after_ms_)
      it = tracked_.erase(it);
    else
      ++it;
  }
  last_forgot_at_ = now;
}

void PacketLossEstimator::UpdateResponseRate(int64_t now) {
  int expected = 0;
  int received = 0;
  for (auto it = tracked_.begin(); it != tracked_.end();) {
    const PacketInfo& info = it->second;
    if (now - info.sent_time > forget_after_ms_) {
      it = tracked_.erase(it);
      continue;
    }
    if (info.response_received) {
      ++expected;
      ++received;
    } else if (now - info.sent_time > consider_lost_after_ms_) {
      ++expected;
    }
    ++it;
  }
  response_rate_ =
      expected > 0 ? static_cast<double>(received) / expected : 1.0;
  last_forgot_at_ = now;
}

}  // namespace vexo
