#include "media_engine/rtp_rtcp/rtp_format_vexovc1.h"

#include <string.h>

#include <algorithm>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"
#include "media_engine/video/nbr_vexovc1_vps_sps_pps_parser.h"

namespace nbr {

namespace {

constexpr uint8_t kVc1Ap = 48;
constexpr uint8_t kVc1Fu = 49;
constexpr uint8_t kVc1Vps = 32;
constexpr uint8_t kVc1Sps = 33;
constexpr uint8_t kVc1Pps = 34;
constexpr size_t kVc1NalHeaderSize = 2;
constexpr size_t kVc1FuHeaderSize = 3;
constexpr size_t kVc1LengthFieldSize = 2;
constexpr size_t kVc1RebuiltCapacity = 1500;

uint8_t Vc1Type(uint16_t header) {
  return (header >> 9) & 0x3F;
}

bool Vc1IsIrap(uint8_t type) {
  return type >= 16 && type <= 21;
}

// The PPS id of a slice segment, or -1 when it cannot be read or lies
// outside H.265's 0..63.
int32_t Vc1SlicePpsId(const uint8_t* data, size_t length, uint8_t type) {
  const uint32_t id =
      VexoVC1PpsParser::ParsePpsIdFromSliceSegment(data, length, type);
  return id > 63 ? -1 : static_cast<int32_t>(id);
}

}  // namespace

NBRVexoVC1Packetizer::NBRVexoVC1Packetizer(
    const uint8_t* data,
    size_t size,
    const std::vector<std::pair<size_t, size_t>>& fragments,
    NBRPacketizerLimits limits)
    : limits_(limits) {
  limits_.packetization_mode = NonInterleaved;
  for (const auto& fragment : fragments) {
    // A NAL unit needs its two header octets.
    if (data == nullptr || fragment.second < kVc1NalHeaderSize ||
        fragment.first > size || fragment.second > size - fragment.first) {
      continue;
    }
    fragments_.push_back(Fragment{data + fragment.first, fragment.second});
  }
  if (!GeneratePackets()) {
    packets_.clear();
    packets_left_ = 0;
  }
}

int32_t NBRVexoVC1Packetizer::Capacity(size_t i) const {
  int32_t capacity = limits_.max_payload_len;
  if (fragments_.size() == 1)
    capacity -= limits_.single_packet_reduction;
  else if (i == 0)
    capacity -= limits_.first_packet_reduction;
  else if (i + 1 == fragments_.size())
    capacity -= limits_.last_packet_reduction;
  return capacity;
}

bool NBRVexoVC1Packetizer::GeneratePackets() {
  for (size_t i = 0; i < fragments_.size();) {
    if (static_cast<int64_t>(fragments_[i].size) < Capacity(i)) {
      size_t next = PacketizeAp(i);
      if (next == i)
        return false;
      i = next;
    } else {
      if (!PacketizeFu(i))
        return false;
      ++i;
    }
  }
  return true;
}

bool NBRVexoVC1Packetizer::PacketizeFu(size_t i) {
  const Fragment& fragment = fragments_[i];
  NBRPacketizerLimits limits = limits_;
  limits.max_payload_len -= static_cast<int32_t>(kVc1FuHeaderSize);
  bool several = fragments_.size() > 1;
  bool is_first = i == 0;
  bool is_last = i + 1 == fragments_.size();
  if (several) {
    if (is_last)
      limits.single_packet_reduction = limits_.last_packet_reduction;
    else if (is_first)
      limits.single_packet_reduction = limits_.first_packet_reduction;
    else
      limits.single_packet_reduction = 0;
  }
  if (!is_first)
    limits.first_packet_reduction = 0;
  if (!is_last)
    limits.last_packet_reduction = 0;
  if (fragment.size - kVc1NalHeaderSize > 0x7FFFFFFF)
    return false;
  std::vector<int32_t> pieces = SplitPayloadEvenly(
      static_cast<int32_t>(fragment.size - kVc1NalHeaderSize), limits);
  if (pieces.empty())
    return false;
  uint16_t header = ReadBe16(fragment.data);
  const uint8_t* at = fragment.data + kVc1NalHeaderSize;
  for (size_t k = 0; k < pieces.size(); ++k) {
    packets_.push_back(PacketUnit{at, static_cast<size_t>(pieces[k]), k == 0,
                                  k + 1 == pieces.size(), false, header});
    at += pieces[k];
  }
  packets_left_ += pieces.size();
  return true;
}

size_t NBRVexoVC1Packetizer::PacketizeAp(size_t i) {
  int64_t room = limits_.max_payload_len;
  if (fragments_.size() == 1)
    room -= limits_.single_packet_reduction;
  else if (i == 0)
    room -= limits_.first_packet_reduction;
  int64_t header = 0;
  size_t first_index = i;
  while (i < fragments_.size()) {
    const Fragment& fragment = fragments_[i];
    int64_t needed = header + static_cast<int64_t>(fragment.size);
    if (fragments_.size() > 1 && i + 1 == fragments_.size())
      needed += limits_.last_packet_reduction;
    if (room < needed)
      break;
    packets_.push_back(PacketUnit{fragment.data, fragment.size,
                                  i == first_index, false, true,
                                  ReadBe16(fragment.data)});
    room -= static_cast<int64_t>(fragment.size) + header;
    header = i == first_index ? 6 : 2;
    ++i;
  }
  if (i == first_index) {
    // Not even one NAL unit fits the aggregation: fragment it instead.
    return PacketizeFu(i) ? i + 1 : i;
  }
  packets_.back().last_fragment = true;
  ++packets_left_;
  return i;
}

bool NBRVexoVC1Packetizer::WriteNextPacket(NBRNetRtpPacket& packet) {
  if (packets_.empty())
    return false;
  const PacketUnit& unit = packets_.front();
  if (unit.first_fragment && unit.last_fragment) {
    uint8_t* out = packet.AllocatePayload(unit.size);
    if (out == nullptr)
      return false;
    memcpy(out, unit.data, unit.size);
    packets_.pop_front();
  } else if (unit.aggregated) {
    if (!WriteAp(packet))
      return false;
  } else {
    WriteFu(packet);
  }
  --packets_left_;
  packet.SetMarker(packets_.empty());
  return true;
}

bool NBRVexoVC1Packetizer::WriteAp(NBRNetRtpPacket& packet) {
  size_t needed = kVc1NalHeaderSize;
  bool last_of_frame = false;
  size_t units = 0;
  for (const PacketUnit& unit : packets_) {
    needed += kVc1LengthFieldSize + unit.size;
    ++units;
    if (unit.last_fragment) {
      last_of_frame = units == packets_.size();
      break;
    }
  }
  int64_t area = limits_.max_payload_len -
                 (last_of_frame ? limits_.last_packet_reduction : 0);
  size_t room =
      std::max<size_t>(area > 0 ? static_cast<size_t>(area) : 0, needed);
  uint8_t* out = packet.AllocatePayload(room);
  if (out == nullptr)
    return false;
  size_t index = 0;
  out[index++] = 0x60;
  out[index++] = 0x01;
  bool forbidden = false;
  bool last = false;
  while (!last && !packets_.empty()) {
    const PacketUnit& unit = packets_.front();
    WriteBe16(out + index, static_cast<uint16_t>(unit.size));
    index += kVc1LengthFieldSize;
    memcpy(out + index, unit.data, unit.size);
    index += unit.size;
    forbidden = forbidden || (unit.header & 0x8000) != 0;
    last = unit.last_fragment;
    packets_.pop_front();
  }
  if (forbidden)
    out[0] |= 0x80;
  packet.SetPayloadSize(index);
  return true;
}

void NBRVexoVC1Packetizer::WriteFu(NBRNetRtpPacket& packet) {
  PacketUnit unit = packets_.front();
  packets_.pop_front();
  uint8_t* out = packet.AllocatePayload(unit.size + kVc1FuHeaderSize);
  if (out == nullptr)
    return;
  out[0] = static_cast<uint8_t>(((unit.header >> 8) & 0x80) | 0x62);
  out[1] = static_cast<uint8_t>(unit.header & 0x07);
  out[2] = static_cast<uint8_t>((unit.first_fragment ? 0x80 : 0) |
                                (unit.last_fragment ? 0x40 : 0) |
                                Vc1Type(unit.header));
  memcpy(out + kVc1FuHeaderSize, unit.data, unit.size);
}

bool NBRVexoVC1Depacketizer::ParsePayload(NBRDepacketizedPayload& out,
                                          const uint8_t* payload,
                                          size_t length) {
  if (payload == nullptr || length == 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Empty payload.";
    return false;
  }
  offset_ = 0;
  length_ = length;
  rebuilt_nal_.reset();
  out.vexovc1_header = std::make_shared<NBRNalCodecHeader>();
  out.codec = 4;
  bool ok = ((payload[0] >> 1) & 0x3F) == kVc1Fu
                ? ParseFu(out, payload)
                : ProcessApOrSingleNalu(out, payload);
  if (!ok)
    return false;
  const uint8_t* base = rebuilt_nal_ ? rebuilt_nal_->data() : payload;
  out.payload = base + offset_;
  out.payload_length = length_;
  return true;
}

bool NBRVexoVC1Depacketizer::ParseFu(NBRDepacketizedPayload& out,
                                     const uint8_t* payload) {
  if (length_ <= 2) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "FU-A NAL units truncated.";
    return false;
  }
  uint8_t type = payload[2] & 0x3F;
  bool first_fragment = (payload[2] & 0x80) != 0;
  NBRNalUnitInfo info;
  info.type = type;
  info.codec_tag = 2;
  if (first_fragment) {
    offset_ = 0;
    length_ -= 1;
    int32_t pps_id = Vc1SlicePpsId(payload + kVc1FuHeaderSize,
                                   length_ + 1 - kVc1FuHeaderSize, type);
    if (pps_id < 0) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Failed to parse PPS from first fragment of FU-A NAL unit with "
             "original type: "
          << static_cast<int>(type);
    }
    info.pps_id = pps_id < 0 ? -1 : pps_id;
    auto rebuilt =
        std::make_unique<NBRCpuMemory>(std::max(kVc1RebuiltCapacity, length_));
    if (rebuilt->data() == nullptr || !rebuilt->append(payload + 1, length_)) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "FU-A append_memory error";
      return false;
    }
    rebuilt->mutable_data()[0] =
        static_cast<uint8_t>((type << 1) | (payload[0] & 0x80));
    rebuilt->mutable_data()[1] = payload[1];
    rebuilt_nal_ = std::move(rebuilt);
  } else {
    offset_ = kVc1FuHeaderSize;
    length_ -= kVc1FuHeaderSize;
  }
  out.frame_type = Vc1IsIrap(type) ? 1 : 2;
  out.width = 0;
  out.height = 0;
  out.is_first_packet_in_frame = first_fragment;
  NBRNalCodecHeader& header = *out.vexovc1_header;
  header.packetization_type = 2;
  header.nalu_type = type;
  if (first_fragment) {
    header.nal_units[0] = info;
    header.nal_unit_count = 1;
  }
  return true;
}

bool NBRVexoVC1Depacketizer::ProcessApOrSingleNalu(NBRDepacketizedPayload& out,
                                                   const uint8_t* payload) {
  out.width = 0;
  out.height = 0;
  out.is_first_packet_in_frame = true;
  out.frame_type = 2;
  NBRNalCodecHeader& header = *out.vexovc1_header;
  uint8_t type = (payload[0] >> 1) & 0x3F;
  std::vector<std::pair<size_t, size_t>> nal_units;
  if (type == kVc1Ap) {
    if (length_ <= 4) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING) << "StapA header truncated.";
      return false;
    }
    size_t pos = kVc1NalHeaderSize;
    while (pos < length_) {
      if (length_ - pos < kVc1LengthFieldSize) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "StapA packet with incorrect NALU packet lengths.";
        return false;
      }
      size_t size = ReadBe16(payload + pos);
      pos += kVc1LengthFieldSize;
      if (size > length_ - pos) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "StapA packet with incorrect NALU packet lengths.";
        return false;
      }
      nal_units.emplace_back(pos, size);
      pos += size;
    }
    header.packetization_type = 1;
    header.nalu_type = nal_units.empty() || nal_units[0].second == 0
                           ? 0
                           : (payload[nal_units[0].first] >> 1) & 0x3F;
  } else {
    nal_units.emplace_back(0, length_);
    header.packetization_type = 0;
    header.nalu_type = type;
  }
  for (const auto& nal : nal_units) {
    if (nal.second < kVc1NalHeaderSize) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING) << "STAP-A packet too short";
      return false;
    }
    const uint8_t* nal_data = payload + nal.first;
    const uint8_t* body = nal_data + kVc1NalHeaderSize;
    size_t body_size = nal.second - kVc1NalHeaderSize;
    NBRNalUnitInfo info;
    info.type = (nal_data[0] >> 1) & 0x3F;
    info.codec_tag = 2;
    if (Vc1IsIrap(info.type)) {
      out.frame_type = 1;
      int32_t pps_id = Vc1SlicePpsId(body, body_size, info.type);
      if (pps_id < 0) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "Failed to parse PPS id from slice of type: "
            << static_cast<int>(info.type);
      } else {
        info.pps_id = pps_id;
      }
    } else if (info.type == kVc1Vps) {
      uint32_t vps_id = 0;
      if (VexoVC1VpsParser::ParseVpsId(body, body_size, &vps_id)) {
        info.vps_id = static_cast<int32_t>(vps_id);
      } else {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "Failed to parse VPS_id from VPS slice.";
      }
    } else if (info.type == kVc1Sps) {
      if (nal_data[0] & 0x80) {
        uint32_t sps_id = 0, vps_id = 0;
        if (VexoVC1SpsParser::ParseSpsIds(body, body_size, &sps_id, &vps_id)) {
          info.sps_id = static_cast<int32_t>(sps_id);
          info.vps_id = static_cast<int32_t>(vps_id);
        } else {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "Failed to parse SPS id and VPS id from SPS slice.";
        }
      } else {
        std::optional<VexoVC1SpsState> sps =
            VexoVC1SpsParser::ParseSps(body, body_size);
        // A picture size the packet header cannot carry counts as unread.
        if (sps && sps->width > 0 && sps->height > 0 && sps->width <= 0xFFFF &&
            sps->height <= 0xFFFF) {
          out.width = static_cast<uint16_t>(sps->width);
          out.height = static_cast<uint16_t>(sps->height);
          info.sps_id = static_cast<int32_t>(sps->sps_id);
          info.vps_id = static_cast<int32_t>(sps->vps_id);
        } else {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "Failed to parse SPS id from SPS slice.";
        }
      }
      out.frame_type = 1;
    } else if (info.type == kVc1Pps) {
      uint32_t pps_id = 0, sps_id = 0;
      if (VexoVC1PpsParser::ParsePpsIds(body, body_size, &pps_id, &sps_id)) {
        info.pps_id = static_cast<int32_t>(pps_id);
        info.sps_id = static_cast<int32_t>(sps_id);
      } else {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "Failed to parse PPS id and SPS id from PPS slice.";
      }
      out.frame_type = 1;
    } else if (info.type == kVc1Ap || info.type == kVc1Fu) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Unexpected STAP-A or FU-A received.";
      return false;
    }
    if (header.nal_unit_count >= NBRNalCodecHeader::kMaxNalUnits) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Received packet containing more than "
          << static_cast<int>(NBRNalCodecHeader::kMaxNalUnits)
          << " NAL units. Will not keep track sps and pps ids for all of them.";
    } else {
      header.nal_units[header.nal_unit_count++] = info;
    }
  }
  return true;
}

}  // namespace nbr
