#include "media_engine/video_jitter_buffer/nbr_net_h264_sps_pps_tracker.h"

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/video/nbr_h264_sps_pps_parser.h"
#include "media_engine/video_jitter_buffer/annex_b_payload.h"

namespace nbr {

namespace nbr_net_h264_sps_pps_tracker {

constexpr uint8_t kH264Idr = 5;
constexpr uint8_t kH264Sps = 7;
constexpr uint8_t kH264Pps = 8;
constexpr size_t kStapAHeaderSize = 1;

}  // namespace nbr_net_h264_sps_pps_tracker

PacketVerdict NBRNetH264SpsPpsTracker::ConvertPacket(VideoPacket* packet) {
  namespace k = nbr_net_h264_sps_pps_tracker;
  VideoNaluList* list = packet->video_header.h264.get();
  const bool first_in_frame = packet->video_header.is_first_packet_in_frame;
  const uint64_t count = list ? std::min<uint64_t>(list->nal_unit_count,
                                                   VideoNaluList::kMaxNalUnits)
                              : 0;

  // Parameter sets carried in this packet are recorded before its IDR is
  // checked, so a STAP-A with SPS, PPS and IDR starts a stream.
  for (uint64_t i = 0; i < count; ++i) {
    const VideoNaluInfo& nalu = list->nal_units[i];
    if (nalu.type == k::kH264Sps) {
      SpsRecord& sps = sps_data_[static_cast<uint32_t>(nalu.sps_id)];
      sps.width = packet->width;
      sps.height = packet->height;
    } else if (nalu.type == k::kH264Pps) {
      pps_data_[static_cast<uint32_t>(nalu.pps_id)].sps_id = nalu.sps_id;
    }
  }

  const PpsRecord* front_pps = nullptr;
  const SpsRecord* front_sps = nullptr;
  uint32_t front_pps_id = 0;
  uint32_t front_sps_id = 0;
  for (uint64_t i = 0; i < count && first_in_frame; ++i) {
    const VideoNaluInfo& nalu = list->nal_units[i];
    if (nalu.type != k::kH264Idr)
      continue;
    if (nalu.pps_id == -1) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING) << "No PPS id in IDR nalu.";
      return PacketVerdict::kRequestKeyFrame;
    }
    auto pps = pps_data_.find(static_cast<uint32_t>(nalu.pps_id));
    if (pps == pps_data_.end()) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "No PPS with id << " << nalu.pps_id << " received";
      return PacketVerdict::kRequestKeyFrame;
    }
    auto sps = sps_data_.find(static_cast<uint32_t>(pps->second.sps_id));
    if (pps->second.sps_id < 0 || sps == sps_data_.end()) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "No SPS with id << " << pps->second.sps_id << " received";
      return PacketVerdict::kRequestKeyFrame;
    }
    packet->width = sps->second.width;
    packet->height = sps->second.height;
    if (!pps->second.octets.empty() && !sps->second.octets.empty()) {
      front_pps = &pps->second;
      front_sps = &sps->second;
      front_pps_id = pps->first;
      front_sps_id = sps->first;
    }
  }

  const uint8_t* data = packet->payload.data();
  const size_t size = packet->payload.size();
  const bool aggregation =
      list && list->packetization_type == kNaluAggregationPacket;

  std::vector<uint8_t> out;
  if (front_sps) {
    out.reserve(8 + front_sps->octets.size() + front_pps->octets.size() + size +
                4);
    AppendAnnexBStartCode(&out);
    out.insert(out.end(), front_sps->octets.begin(), front_sps->octets.end());
    AppendAnnexBStartCode(&out);
    out.insert(out.end(), front_pps->octets.begin(), front_pps->octets.end());
  }

  if (!AppendAnnexBPayload(data, size, aggregation ? k::kStapAHeaderSize : 0,
                           first_in_frame, &out))
    return PacketVerdict::kDrop;

  if (front_sps) {
    if (count + 2 > VideoNaluList::kMaxNalUnits) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Not enough space in H.264 codec header to insert SPS/PPS "
             "provided out-of-band.";
    } else {
      VideoNaluInfo sps_info;
      sps_info.type = k::kH264Sps;
      sps_info.sps_id = static_cast<int32_t>(front_sps_id);
      AppendNalu(list, sps_info);
      VideoNaluInfo pps_info;
      pps_info.type = k::kH264Pps;
      pps_info.sps_id = static_cast<int32_t>(front_sps_id);
      pps_info.pps_id = static_cast<int32_t>(front_pps_id);
      AppendNalu(list, pps_info);
    }
  }
  packet->payload = std::move(out);
  return PacketVerdict::kInsert;
}

void NBRNetH264SpsPpsTracker::StoreParameterSets(
    const std::vector<uint8_t>& sps,
    const std::vector<uint8_t>& pps) {
  namespace k = nbr_net_h264_sps_pps_tracker;
  if (sps.empty()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "SPS size " << sps.size() << " is smaller than " << 1;
    return;
  }
  if ((sps[0] & 0x1f) != k::kH264Sps) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "SPS Nalu header missing";
    return;
  }
  if (pps.empty()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "PPS size " << pps.size() << " is smaller than " << 1;
    return;
  }
  if ((pps[0] & 0x1f) != k::kH264Pps) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "PPS Nalu header missing";
    return;
  }
  const auto parsed_sps =
      H264SpsParser::ParseSps(sps.data() + 1, sps.size() - 1);
  const auto parsed_pps =
      H264PpsParser::ParsePps(pps.data() + 1, pps.size() - 1);
  if (!parsed_sps)
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Failed to parse SPS.";
  if (!parsed_pps)
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Failed to parse PPS.";
  if (!parsed_sps || !parsed_pps)
    return;

  SpsRecord& sps_record = sps_data_[parsed_sps->id];
  sps_record.width = parsed_sps->width;
  sps_record.height = parsed_sps->height;
  sps_record.octets = sps;
  PpsRecord& pps_record = pps_data_[parsed_pps->id];
  pps_record.sps_id = static_cast<int32_t>(parsed_pps->sps_id);
  pps_record.octets = pps;
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "Inserted SPS id " << parsed_sps->id << " and PPS id "
      << parsed_pps->id << " (referencing SPS " << parsed_pps->sps_id << ")";
}

}  // namespace nbr
