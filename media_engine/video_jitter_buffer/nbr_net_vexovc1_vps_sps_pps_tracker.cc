#include "media_engine/video_jitter_buffer/nbr_net_vexovc1_vps_sps_pps_tracker.h"

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/video/nbr_vexovc1_vps_sps_pps_parser.h"
#include "media_engine/video_jitter_buffer/annex_b_payload.h"

namespace nbr {

namespace nbr_net_vexovc1_vps_sps_pps_tracker {

constexpr uint8_t kIrapFirst = 16;
constexpr uint8_t kIrapLast = 21;
constexpr uint8_t kVps = 32;
constexpr uint8_t kSps = 33;
constexpr uint8_t kPps = 34;
constexpr size_t kAggregationHeaderSize = 2;
constexpr size_t kNalHeaderSize = 2;
constexpr uint8_t kAppendedTag = 2;

}  // namespace nbr_net_vexovc1_vps_sps_pps_tracker

PacketVerdict NBRNetVexoVC1VpsSpsPpsTracker::ConvertPacket(
    VideoPacket* packet) {
  namespace k = nbr_net_vexovc1_vps_sps_pps_tracker;
  VideoNaluList* list = packet->video_header.vexovc1.get();
  const bool first_in_frame = packet->video_header.is_first_packet_in_frame;
  const uint64_t count = list ? std::min<uint64_t>(list->nal_unit_count,
                                                   VideoNaluList::kMaxNalUnits)
                              : 0;

  const VpsRecord* front_vps = nullptr;
  const SpsRecord* front_sps = nullptr;
  const PpsRecord* front_pps = nullptr;
  uint32_t front_vps_id = 0;
  uint32_t front_sps_id = 0;
  uint32_t front_pps_id = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const VideoNaluInfo& nalu = list->nal_units[i];
    if (nalu.type == k::kVps) {
      vps_data_[static_cast<uint32_t>(nalu.vps_id)].vps_id = nalu.vps_id;
    } else if (nalu.type == k::kSps) {
      SpsRecord& sps = sps_data_[static_cast<uint32_t>(nalu.sps_id)];
      sps.width = packet->width;
      sps.height = packet->height;
      sps.vps_id = nalu.vps_id;
      last_sps_id_ = static_cast<uint32_t>(nalu.sps_id);
    } else if (nalu.type == k::kPps) {
      pps_data_[static_cast<uint32_t>(nalu.pps_id)].sps_id = nalu.sps_id;
      last_pps_id_ = static_cast<uint32_t>(nalu.pps_id);
    } else if (nalu.type >= k::kIrapFirst && nalu.type <= k::kIrapLast &&
               first_in_frame) {
      if (nalu.pps_id == -1) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING) << "No PPS id in IDR nalu.";
        return PacketVerdict::kRequestKeyFrame;
      }
      auto pps = pps_data_.find(static_cast<uint32_t>(nalu.pps_id));
      if (pps == pps_data_.end())
        pps = pps_data_.find(last_pps_id_);
      if (pps == pps_data_.end()) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "No PPS with id << " << nalu.pps_id << " received";
        return PacketVerdict::kRequestKeyFrame;
      }
      auto sps = sps_data_.find(static_cast<uint32_t>(pps->second.sps_id));
      if (pps->second.sps_id < 0 || sps == sps_data_.end()) {
        pps->second.sps_id = static_cast<int32_t>(last_sps_id_);
        sps = sps_data_.find(last_sps_id_);
        if (sps == sps_data_.end()) {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "No SPS with id << " << last_sps_id_ << " received";
          return PacketVerdict::kRequestKeyFrame;
        }
      }
      packet->width = sps->second.width;
      packet->height = sps->second.height;
      auto vps = vps_data_.find(static_cast<uint32_t>(sps->second.vps_id));
      if (sps->second.vps_id < 0 || vps == vps_data_.end()) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "No VPS with id << " << sps->second.vps_id << " received";
        return PacketVerdict::kRequestKeyFrame;
      }
      if (!vps->second.octets.empty() && !sps->second.octets.empty() &&
          !pps->second.octets.empty()) {
        front_vps = &vps->second;
        front_sps = &sps->second;
        front_pps = &pps->second;
        front_vps_id = vps->first;
        front_sps_id = sps->first;
        front_pps_id = pps->first;
      }
    }
  }

  const uint8_t* data = packet->payload.data();
  const size_t size = packet->payload.size();
  const bool aggregation =
      list && list->packetization_type == kNaluAggregationPacket;

  std::vector<uint8_t> out;
  if (front_vps) {
    for (const std::vector<uint8_t>* set :
         {&front_vps->octets, &front_sps->octets, &front_pps->octets}) {
      AppendAnnexBStartCode(&out);
      out.insert(out.end(), set->begin(), set->end());
    }
  }

  if (!AppendAnnexBPayload(data, size,
                           aggregation ? k::kAggregationHeaderSize : 0,
                           first_in_frame, &out))
    return PacketVerdict::kDrop;

  if (front_vps) {
    if (count + 3 > VideoNaluList::kMaxNalUnits) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Not enough space in vexovc1 codec header to insert "
             "VPS/SPS/PPS provided out-of-band.";
    } else {
      VideoNaluInfo info;
      info.codec_tag = k::kAppendedTag;
      info.type = k::kVps;
      info.vps_id = static_cast<int32_t>(front_vps_id);
      AppendNalu(list, info);
      info.type = k::kSps;
      info.sps_id = static_cast<int32_t>(front_sps_id);
      AppendNalu(list, info);
      info.type = k::kPps;
      info.pps_id = static_cast<int32_t>(front_pps_id);
      AppendNalu(list, info);
    }
  }
  packet->payload = std::move(out);
  return PacketVerdict::kInsert;
}

void NBRNetVexoVC1VpsSpsPpsTracker::StoreParameterSets(
    const std::vector<uint8_t>& vps,
    const std::vector<uint8_t>& sps,
    const std::vector<uint8_t>& pps) {
  namespace k = nbr_net_vexovc1_vps_sps_pps_tracker;
  const struct {
    const char* name;
    const std::vector<uint8_t>* set;
  } sets[] = {{"VPS", &vps}, {"SPS", &sps}, {"PPS", &pps}};
  for (const auto& s : sets) {
    if (s.set->size() < k::kNalHeaderSize) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << s.name << " size  " << s.set->size() << " is smaller than "
          << k::kNalHeaderSize;
      return;
    }
  }
  const auto parsed_vps = VexoVC1VpsParser::ParseVps(
      vps.data() + k::kNalHeaderSize, vps.size() - k::kNalHeaderSize);
  const auto parsed_sps = VexoVC1SpsParser::ParseSps(
      sps.data() + k::kNalHeaderSize, sps.size() - k::kNalHeaderSize);
  const auto parsed_pps = VexoVC1PpsParser::ParsePps(
      pps.data() + k::kNalHeaderSize, pps.size() - k::kNalHeaderSize);
  if (!parsed_vps)
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Failed to parse VPS.";
  if (!parsed_sps)
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Failed to parse SPS.";
  if (!parsed_pps)
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Failed to parse PPS.";
  if (!parsed_vps || !parsed_sps || !parsed_pps)
    return;

  VpsRecord& vps_record = vps_data_[parsed_vps->vps_id];
  vps_record.vps_id = static_cast<int32_t>(parsed_vps->vps_id);
  vps_record.octets = vps;
  SpsRecord& sps_record = sps_data_[parsed_sps->sps_id];
  sps_record.width = parsed_sps->width;
  sps_record.height = parsed_sps->height;
  sps_record.vps_id = static_cast<int32_t>(parsed_sps->vps_id);
  sps_record.octets = sps;
  PpsRecord& pps_record = pps_data_[parsed_pps->pps_id];
  pps_record.sps_id = static_cast<int32_t>(parsed_pps->sps_id);
  pps_record.octets = pps;
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << " SPS id " << parsed_sps->sps_id << " (referencing VPS "
      << parsed_sps->vps_id << ")"
      << " and PPS id " << parsed_pps->pps_id << " (referencing SPS "
      << parsed_pps->sps_id << ")";
}

}  // namespace nbr
