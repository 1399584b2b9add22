#include "stats/traces/callback_records.h"

namespace vexo {

std::shared_ptr<BusParam> MakeRecordingInfoMessageValue(
    const std::string& file_path,
    int32_t video_codec,
    int32_t width,
    int32_t height) {
  auto record = std::make_shared<RecordingInfoRecord>();
  record->file_path = file_path;
  record->info.video_codec_type =
      video_codec == 1   ? vexortc::kVideoCodecTypeH264
      : video_codec == 2 ? vexortc::kVideoCodecTypeByteVC1
                         : vexortc::kVideoCodecTypeUnknown;
  record->info.width = width;
  record->info.height = height;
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
