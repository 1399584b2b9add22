#include "stats/nbr_report_manager.h"

namespace vexo {

namespace nbr_report_manager_internal {

template <typename Record>
bool CopyRecord(std::mutex& mutex,
                const std::map<uint32_t, Record>& records,
                uint32_t track_number,
                Record* out) {
  if (!out)
    return false;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = records.find(track_number);
  if (it == records.end())
    return false;
  *out = it->second;
  return true;
}

template <typename Record>
void StoreRecord(std::mutex& mutex,
                 std::map<uint32_t, Record>& records,
                 uint32_t track_number,
                 const Record& record) {
  std::lock_guard<std::mutex> lock(mutex);
  records[track_number] = record;
}

template <typename Record>
void StoreCodecs(std::mutex& mutex,
                 std::map<uint32_t, Record>& records,
                 uint32_t track_number,
                 std::vector<NBRStatsCodec> codecs) {
  std::lock_guard<std::mutex> lock(mutex);
  records[track_number].codecs = std::move(codecs);
}

}  // namespace nbr_report_manager_internal

NBRReportManager::NBRReportManager() = default;
NBRReportManager::~NBRReportManager() = default;

bool NBRReportManager::GetAudioSendRecord(uint32_t track_number,
                                          AudioSendStatsRecord* record) const {
  return nbr_report_manager_internal::CopyRecord(audio_send_mutex_, audio_send_,
                                                 track_number, record);
}

bool NBRReportManager::GetAudioReceiveRecord(
    uint32_t track_number,
    AudioReceiveStatsRecord* record) const {
  return nbr_report_manager_internal::CopyRecord(
      audio_receive_mutex_, audio_receive_, track_number, record);
}

bool NBRReportManager::GetVideoSendRecord(uint32_t track_number,
                                          VideoSendStatsRecord* record) const {
  return nbr_report_manager_internal::CopyRecord(video_send_mutex_, video_send_,
                                                 track_number, record);
}

bool NBRReportManager::GetVideoReceiveRecord(
    uint32_t track_number,
    VideoReceiveStatsRecord* record) const {
  return nbr_report_manager_internal::CopyRecord(
      video_receive_mutex_, video_receive_, track_number, record);
}

NetworkMetaRecord NBRReportManager::GetNetworkMetaRecord() const {
  std::lock_guard<std::mutex> lock(meta_mutex_);
  return meta_;
}

void NBRReportManager::SetAudioSendRecord(uint32_t track_number,
                                          const AudioSendStatsRecord& record) {
  nbr_report_manager_internal::StoreRecord(audio_send_mutex_, audio_send_,
                                           track_number, record);
}

void NBRReportManager::SetAudioReceiveRecord(
    uint32_t track_number,
    const AudioReceiveStatsRecord& record) {
  nbr_report_manager_internal::StoreRecord(audio_receive_mutex_, audio_receive_,
                                           track_number, record);
}

void NBRReportManager::SetVideoSendRecord(uint32_t track_number,
                                          const VideoSendStatsRecord& record) {
  nbr_report_manager_internal::StoreRecord(video_send_mutex_, video_send_,
                                           track_number, record);
}

void NBRReportManager::SetVideoReceiveRecord(
    uint32_t track_number,
    const VideoReceiveStatsRecord& record) {
  nbr_report_manager_internal::StoreRecord(video_receive_mutex_, video_receive_,
                                           track_number, record);
}

void NBRReportManager::RemoveTrackRecords(uint32_t track_number) {
  {
    std::lock_guard<std::mutex> lock(audio_send_mutex_);
    audio_send_.erase(track_number);
  }
  {
    std::lock_guard<std::mutex> lock(audio_receive_mutex_);
    audio_receive_.erase(track_number);
  }
  {
    std::lock_guard<std::mutex> lock(video_send_mutex_);
    video_send_.erase(track_number);
  }
  std::lock_guard<std::mutex> lock(video_receive_mutex_);
  video_receive_.erase(track_number);
}

void NBRReportManager::SetTrackCodecs(int32_t kind,
                                      uint32_t track_number,
                                      std::vector<NBRStatsCodec> codecs) {
  using nbr_report_manager_internal::StoreCodecs;
  switch (kind) {
    case 0:
      StoreCodecs(audio_send_mutex_, audio_send_, track_number,
                  std::move(codecs));
      break;
    case 1:
      StoreCodecs(audio_receive_mutex_, audio_receive_, track_number,
                  std::move(codecs));
      break;
    case 2:
      StoreCodecs(video_send_mutex_, video_send_, track_number,
                  std::move(codecs));
      break;
    case 3:
      StoreCodecs(video_receive_mutex_, video_receive_, track_number,
                  std::move(codecs));
      break;
    default:
      break;
  }
}

void NBRReportManager::SetNetworkMetaRecord(const NetworkMetaRecord& record) {
  std::lock_guard<std::mutex> lock(meta_mutex_);
  meta_ = record;
}

}  // namespace vexo
