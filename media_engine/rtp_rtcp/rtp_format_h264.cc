#include "media_engine/rtp_rtcp/rtp_format_h264.h"

#include <string.h>

#include <algorithm>

#include "base/media/nbr_bit_reader.h"
#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"
#include "media_engine/video/nbr_h264_sps_pps_parser.h"
#include "media_engine/video/nbr_h264_sps_vui_rewriter.h"
#include "media_engine/video/nbr_nalu.h"

namespace nbr {

namespace {

constexpr uint8_t kH264NalTypeMask = 0x1F;
constexpr uint8_t kH264FnriMask = 0xE0;
constexpr uint8_t kH264StapA = 24;
constexpr uint8_t kH264FuA = 28;
constexpr uint8_t kH264Idr = 5;
constexpr uint8_t kH264Slice = 1;
constexpr uint8_t kH264Sps = 7;
constexpr uint8_t kH264Pps = 8;
constexpr size_t kH264FuAHeaderSize = 2;
constexpr size_t kH264NalHeaderSize = 1;
constexpr size_t kH264LengthFieldSize = 2;
constexpr size_t kH264RebuiltCapacity = 1500;

}  // namespace

namespace rtp_format_h264 {

// The PPS id of a slice payload; -1 when it cannot be read or is beyond
// the 256 ids H.264 allows.
int32_t PpsIdOfSlice(const uint8_t* data, size_t length) {
  const uint32_t id = H264PpsParser::ParsePpsIdFromSlice(data, length);
  return id <= 255 ? static_cast<int32_t>(id) : -1;
}

// An SPS with the colour fields of its VUI; none when it cannot be parsed or
// its picture does not fit the 16-bit sizes of the frame record.
std::optional<H264SpsState> SpsWithColour(const uint8_t* data, size_t length) {
  std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  NbrBitReader reader(rbsp.data(), rbsp.size());
  std::optional<H264SpsState> sps = H264SpsParser::ParseSpsUpToVui(&reader);
  if (!sps || sps->id > 31 || sps->width > 0xFFFF || sps->height > 0xFFFF)
    return std::nullopt;
  H264SpsState colour;
  if (!H264SpsVuiRewriter::ReadVuiColour(*sps, &reader, &colour))
    return sps;
  sps->video_signal_type_present_flag = colour.video_signal_type_present_flag;
  sps->video_full_range_flag = colour.video_full_range_flag;
  sps->colour_description_present_flag = colour.colour_description_present_flag;
  sps->colour_primaries = colour.colour_primaries;
  sps->transfer_characterisitcs = colour.transfer_characterisitcs;
  sps->matrix_coefficients = colour.matrix_coefficients;
  return sps;
}

}  // namespace rtp_format_h264

NBRH264Packetizer::NBRH264Packetizer(
    const uint8_t* data,
    size_t size,
    const std::vector<std::pair<size_t, size_t>>& fragments,
    NBRPacketizerLimits limits)
    : limits_(limits) {
  fragments_.reserve(fragments.size());
  size_t payload = 0;
  for (const auto& fragment : fragments) {
    // NAL units outside the frame or without a header are not sent.
    if (data == nullptr || fragment.second == 0 || fragment.first > size ||
        fragment.second > size - fragment.first) {
      continue;
    }
    fragments_.push_back(Fragment{data + fragment.first, fragment.second});
    payload += fragment.second;
  }
  // One packet per NAL unit at most, plus the FU-A pieces of the frame's
  // octets: the list is reserved once.
  const size_t piece = limits_.max_payload_len > 3
                           ? static_cast<size_t>(limits_.max_payload_len) - 3
                           : 1;
  packets_.reserve(fragments_.size() + payload / piece + 2);
  if (!GeneratePackets()) {
    packets_.clear();
    next_ = 0;
    packets_left_ = 0;
  }
}

int32_t NBRH264Packetizer::Capacity(size_t i) const {
  int32_t capacity = limits_.max_payload_len;
  if (fragments_.size() == 1)
    capacity -= limits_.single_packet_reduction;
  else if (i == 0)
    capacity -= limits_.first_packet_reduction;
  else if (i + 1 == fragments_.size())
    capacity -= limits_.last_packet_reduction;
  return capacity;
}

bool NBRH264Packetizer::GeneratePackets() {
  for (size_t i = 0; i < fragments_.size();) {
    if (limits_.packetization_mode == SingleNalUnit) {
      if (!PacketizeSingleNalu(i))
        return false;
      ++i;
      continue;
    }
    int64_t threshold = Capacity(i);
    if (limits_.split_target_octets != 0) {
      int64_t target =
          static_cast<int64_t>(2 * limits_.split_target_octets / 3);
      threshold = std::min(threshold, target);
    }
    if (static_cast<int64_t>(fragments_[i].size) < threshold) {
      i = PacketizeStapA(i);
    } else {
      if (!PacketizeFuA(i))
        return false;
      ++i;
    }
  }
  return true;
}

bool NBRH264Packetizer::PacketizeSingleNalu(size_t i) {
  int32_t capacity = Capacity(i);
  const Fragment& fragment = fragments_[i];
  if (capacity < 0 || fragment.size > static_cast<size_t>(capacity)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Failed to fit a fragment to packet in SingleNalu packetization "
           "mode. Payload size left "
        << capacity << ", fragment length " << fragment.size
        << ", packet capacity " << limits_.max_payload_len;
    return false;
  }
  packets_.push_back(PacketUnit{fragment.data, fragment.size, true, true, false,
                                fragment.data[0]});
  ++packets_left_;
  return true;
}

bool NBRH264Packetizer::PacketizeFuA(size_t i) {
  const Fragment& fragment = fragments_[i];
  NBRPacketizerLimits limits = limits_;
  limits.max_payload_len -= static_cast<int32_t>(kH264FuAHeaderSize);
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
  if (fragment.size - kH264NalHeaderSize > 0x7FFFFFFF)
    return false;
  std::vector<int32_t> pieces = SplitPayloadEvenly(
      static_cast<int32_t>(fragment.size - kH264NalHeaderSize), limits);
  if (pieces.empty())
    return false;
  const uint8_t* at = fragment.data + kH264NalHeaderSize;
  for (size_t k = 0; k < pieces.size(); ++k) {
    packets_.push_back(PacketUnit{at, static_cast<size_t>(pieces[k]), k == 0,
                                  k + 1 == pieces.size(), false,
                                  fragment.data[0]});
    at += pieces[k];
  }
  packets_left_ += pieces.size();
  return true;
}

size_t NBRH264Packetizer::PacketizeStapA(size_t i) {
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
                                  fragment.data[0]});
    room -= static_cast<int64_t>(fragment.size) + header;
    header = i == first_index ? 5 : 2;
    ++i;
  }
  if (i == first_index) {
    // Not even one NAL unit fits: fragment it instead (caller advances).
    if (!PacketizeFuA(i)) {
      packets_.clear();
      next_ = 0;
      packets_left_ = 0;
      fragments_.clear();
      return 0;
    }
    return i + 1;
  }
  packets_.back().last_fragment = true;
  ++packets_left_;
  return i;
}

bool NBRH264Packetizer::WriteNextPacket(NBRNetRtpPacket& packet) {
  if (next_ == packets_.size())
    return false;
  PacketUnit unit = packets_[next_];
  if (unit.first_fragment && unit.last_fragment) {
    uint8_t* out = packet.AllocatePayload(unit.size);
    if (out == nullptr)
      return false;
    memcpy(out, unit.data, unit.size);
    ++next_;
  } else if (unit.aggregated) {
    if (!WriteStapA(packet))
      return false;
  } else {
    WriteFuA(packet);
  }
  --packets_left_;
  packet.SetMarker(next_ == packets_.size());
  return true;
}

bool NBRH264Packetizer::WriteStapA(NBRNetRtpPacket& packet) {
  // The payload area is sized to all room left, then trimmed.
  size_t max_size = packet.info() ? packet.info()->max_packet_size : 0;
  size_t room =
      max_size > packet.headers_size() ? max_size - packet.headers_size() : 0;
  size_t needed = kH264NalHeaderSize;
  for (size_t k = next_; k < packets_.size(); ++k) {
    const PacketUnit& unit = packets_[k];
    needed += kH264LengthFieldSize + unit.size;
    if (unit.last_fragment)
      break;
  }
  room = std::max(room, needed);
  uint8_t* out = packet.AllocatePayload(room);
  if (out == nullptr)
    return false;
  size_t index = 0;
  out[index++] = static_cast<uint8_t>((packets_[next_].header & kH264FnriMask) |
                                      kH264StapA);
  bool last = false;
  while (!last && next_ < packets_.size()) {
    const PacketUnit& unit = packets_[next_];
    WriteBe16(out + index, static_cast<uint16_t>(unit.size));
    index += kH264LengthFieldSize;
    memcpy(out + index, unit.data, unit.size);
    index += unit.size;
    last = unit.last_fragment;
    ++next_;
  }
  packet.SetPayloadSize(index);
  return true;
}

void NBRH264Packetizer::WriteFuA(NBRNetRtpPacket& packet) {
  PacketUnit unit = packets_[next_];
  uint8_t* out = packet.AllocatePayload(unit.size + kH264FuAHeaderSize);
  ++next_;
  if (out == nullptr)
    return;
  out[0] = static_cast<uint8_t>((unit.header & kH264FnriMask) | kH264FuA);
  out[1] = static_cast<uint8_t>((unit.first_fragment ? 0x80 : 0) |
                                (unit.last_fragment ? 0x40 : 0) |
                                (unit.header & kH264NalTypeMask));
  memcpy(out + kH264FuAHeaderSize, unit.data, unit.size);
}

bool NBRH264Depacketizer::ParsePayload(NBRDepacketizedPayload& out,
                                       const uint8_t* payload,
                                       size_t length) {
  if (payload == nullptr || length == 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Empty payload.";
    return false;
  }
  offset_ = 0;
  length_ = length;
  rebuilt_nal_.reset();
  out.h264_header = std::make_shared<NBRNalCodecHeader>();
  out.codec = 3;
  bool ok = (payload[0] & kH264NalTypeMask) == kH264FuA
                ? ParseFuA(out, payload)
                : ProcessStapAOrSingleNalu(out, payload);
  if (!ok)
    return false;
  const uint8_t* base = rebuilt_nal_ ? rebuilt_nal_->data() : payload;
  out.payload = base + offset_;
  out.payload_length = length_;
  if (colour_space_) {
    const VideoColorSpace& cs = *colour_space_;
    bool bt601 = cs.primaries() == 6 && cs.transfer() == 6 && cs.matrix() == 6;
    bool bt709 = cs.primaries() == 1 && cs.transfer() == 1 && cs.matrix() == 1;
    bool full = cs.range() == VideoColorSpace::kFull;
    bool limited = cs.range() == VideoColorSpace::kLimited;
    out.colour_format = bt601 && limited   ? 1
                        : bt601 && full    ? 2
                        : bt709 && limited ? 3
                        : bt709 && full    ? 4
                                           : 0;
  }
  return true;
}

bool NBRH264Depacketizer::ParseFuA(NBRDepacketizedPayload& out,
                                   const uint8_t* payload) {
  if (length_ < kH264FuAHeaderSize) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "FU-A NAL units truncated.";
    return false;
  }
  uint8_t fnri = payload[0] & kH264FnriMask;
  uint8_t original_type = payload[1] & kH264NalTypeMask;
  bool first_fragment = (payload[1] & 0x80) != 0;
  NBRNalUnitInfo info;
  info.type = original_type;
  if (first_fragment) {
    offset_ = 0;
    length_ -= 1;
    const int32_t pps_id = rtp_format_h264::PpsIdOfSlice(
        payload + kH264FuAHeaderSize, length_ - kH264NalHeaderSize);
    if (pps_id < 0) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Failed to parse PPS from first fragment of FU-A NAL unit with "
             "original type: "
          << static_cast<int>(original_type);
    }
    info.pps_id = pps_id < 0 ? -1 : pps_id;
    auto rebuilt =
        std::make_unique<NBRCpuMemory>(std::max(kH264RebuiltCapacity, length_));
    if (rebuilt->data() == nullptr || !rebuilt->append(payload + 1, length_)) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "FU-A append_memory error";
      return false;
    }
    rebuilt->mutable_data()[0] = static_cast<uint8_t>(fnri | original_type);
    rebuilt_nal_ = std::move(rebuilt);
  } else {
    offset_ = kH264FuAHeaderSize;
    length_ -= kH264FuAHeaderSize;
  }
  out.frame_type = original_type == kH264Idr ? 1 : 2;
  out.width = 0;
  out.height = 0;
  out.is_first_packet_in_frame = first_fragment;
  NBRNalCodecHeader& header = *out.h264_header;
  header.packetization_type = 2;
  header.nalu_type = original_type;
  if (first_fragment) {
    header.nal_units[0] = info;
    header.nal_unit_count = 1;
  }
  return true;
}

bool NBRH264Depacketizer::ProcessStapAOrSingleNalu(NBRDepacketizedPayload& out,
                                                   const uint8_t* payload) {
  out.width = 0;
  out.height = 0;
  out.is_first_packet_in_frame = true;
  NBRNalCodecHeader& header = *out.h264_header;
  uint8_t type = payload[0] & kH264NalTypeMask;
  // (offset, length) of every NAL unit of the payload.
  std::vector<std::pair<size_t, size_t>> nal_units;
  if (type == kH264StapA) {
    if (length_ <= 3) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING) << "StapA header truncated.";
      return false;
    }
    size_t pos = kH264NalHeaderSize;
    while (pos < length_) {
      if (length_ - pos < kH264LengthFieldSize) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "StapA packet with incorrect NALU packet lengths.";
        return false;
      }
      size_t size = ReadBe16(payload + pos);
      pos += kH264LengthFieldSize;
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
                           : payload[nal_units[0].first] & kH264NalTypeMask;
  } else {
    nal_units.emplace_back(0, length_);
    header.packetization_type = 0;
    header.nalu_type = type;
  }
  out.frame_type = 2;
  for (const auto& nal : nal_units) {
    if (nal.second == 0) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING) << "STAP-A packet too short";
      return false;
    }
    const uint8_t* nal_data = payload + nal.first;
    const uint8_t* body = nal_data + kH264NalHeaderSize;
    size_t body_size = nal.second - kH264NalHeaderSize;
    NBRNalUnitInfo info;
    info.type = nal_data[0] & kH264NalTypeMask;
    switch (info.type) {
      case kH264Idr:
      case kH264Slice: {
        if (info.type == kH264Idr)
          out.frame_type = 1;
        const int32_t pps_id = rtp_format_h264::PpsIdOfSlice(body, body_size);
        if (pps_id < 0) {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "Failed to parse PPS id from slice of type: "
              << static_cast<int>(info.type);
        } else {
          info.pps_id = pps_id;
        }
        break;
      }
      case kH264Sps: {
        std::optional<H264SpsState> sps =
            rtp_format_h264::SpsWithColour(body, body_size);
        if (sps) {
          out.width = static_cast<uint16_t>(sps->width);
          out.height = static_cast<uint16_t>(sps->height);
          info.sps_id = static_cast<int32_t>(sps->id);
          if (sps->video_signal_type_present_flag &&
              sps->colour_description_present_flag) {
            VideoColorSpace colour;
            colour.set_range(sps->video_full_range_flag
                                 ? VideoColorSpace::kFull
                                 : VideoColorSpace::kLimited);
            colour.set_primaries(static_cast<uint8_t>(sps->colour_primaries));
            colour.set_transfer(
                static_cast<uint8_t>(sps->transfer_characterisitcs));
            colour.set_matrix(static_cast<uint8_t>(sps->matrix_coefficients));
            colour_space_ = colour;
          }
        } else {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "Failed to parse SPS id from SPS slice.";
        }
        out.frame_type = 1;
        break;
      }
      case kH264Pps: {
        uint32_t pps_id = 0, sps_id = 0;
        if (H264PpsParser::ParsePpsIds(body, body_size, &pps_id, &sps_id) &&
            pps_id <= 255 && sps_id <= 31) {
          info.pps_id = static_cast<int32_t>(pps_id);
          info.sps_id = static_cast<int32_t>(sps_id);
        } else {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "Failed to parse PPS id and SPS id from PPS slice.";
        }
        break;
      }
      case kH264StapA:
      case kH264FuA:
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "Unexpected STAP-A or FU-A received.";
        return false;
      default:
        break;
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
