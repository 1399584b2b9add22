#include "stats/traces/callback_records.h"

namespace vexo {

OwnedRemoteStreamKey MakeOwnedRemoteStreamKey(
    const vexortc::RemoteStreamKey& key) {
  return OwnedRemoteStreamKey(OwnedText(key.room_id), OwnedText(key.user_id),
                              key.stream_index);
}

void NetworkQualityRecord::ToPublicNetworkQualityStats(
    vexortc::NetworkQualityStats* stats) const {
  stats->uid = user_id.c_str();
  stats->fraction_lost = fraction_lost;
  stats->rtt = rtt;
  stats->total_bandwidth = total_bandwidth;
  stats->tx_quality = static_cast<vexortc::NetworkQuality>(tx_quality);
  stats->rx_quality = static_cast<vexortc::NetworkQuality>(rx_quality);
}

vexortc::NetworkQualityStats ToPublicNetworkQuality(
    const NetworkQualityRecord& record) {
  vexortc::NetworkQualityStats stats;
  record.ToPublicNetworkQualityStats(&stats);
  return stats;
}

MediaStreamInfoRecord::MediaStreamInfoRecord(
    const vexortc::MediaStreamInfo& info)
    : user_id(OwnedText(info.user_id)),
      is_screen(info.is_screen),
      has_video(info.has_video),
      has_audio(info.has_audio),
      max_description(info.max_profile) {
  if (info.video_stream_descriptions) {
    for (int i = 0; i < info.video_stream_description_count; ++i)
      video_descriptions.push_back(info.video_stream_descriptions[i]);
  }
}

void MediaStreamInfoRecord::ToPublicMediaStreamInfo(
    vexortc::MediaStreamInfo* info) const {
  info->user_id = user_id.c_str();
  info->is_screen = is_screen;
  info->has_audio = has_audio;
  info->has_video = has_video;
  // The public record's pointer is not const; the handler only reads it.
  info->video_stream_descriptions =
      video_descriptions.empty()
          ? nullptr
          : const_cast<vexortc::VideoSolutionDescription*>(
                video_descriptions.data());
  info->video_stream_description_count =
      static_cast<int>(video_descriptions.size());
  info->max_profile = max_description;
}

vexortc::MediaStreamInfo ToPublicMediaStreamInfo(
    const MediaStreamInfoRecord& record) {
  vexortc::MediaStreamInfo info;
  record.ToPublicMediaStreamInfo(&info);
  return info;
}

std::vector<ForwardDestinationRecord> MakeForwardDestinationRecords(
    const vexortc::ForwardStreamInfo* destinations,
    int count) {
  std::vector<ForwardDestinationRecord> records;
  if (!destinations || count <= 0)
    return records;
  for (int i = 0; i < count; ++i) {
    if (!destinations[i].token || !destinations[i].room_id)
      continue;
    records.push_back({destinations[i].token, destinations[i].room_id});
  }
  return records;
}

std::shared_ptr<BusParam> MakeRecordingInfoMessageValue(
    const std::string& file_path,
    int32_t video_codec,
    int32_t width,
    int32_t height) {
  auto record = std::make_shared<RecordingInfoRecord>(
      file_path,
      video_codec == 1   ? vexortc::kVideoCodecTypeH264
      : video_codec == 2 ? vexortc::kVideoCodecTypeByteVC1
                         : vexortc::kVideoCodecTypeUnknown,
      width, height);
  return std::make_shared<BusParam>(
      record, std::make_shared<std::string>("unknow_conversion"));
}

std::shared_ptr<BusParam> MakeRecordingProgressMessageValue(
    uint64_t duration_ms,
    uint64_t file_size) {
  auto progress = std::make_shared<vexortc::RecordingProgress>();
  progress->duration = duration_ms;
  progress->file_size = file_size;
  return std::make_shared<BusParam>(
      progress, std::make_shared<std::string>("unknow_conversion"));
}

}  // namespace vexo
