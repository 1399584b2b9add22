#include "engine/media_manager/rtc_media_muxer_manager.h"

#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "engine/media_manager/ffmpeg_mp4_muxer.h"
#include "engine/media_manager/raw_file_muxer.h"
#include "engine/media_manager/rtc_media_stream_context_manager.h"

namespace vexo {
namespace rtc_media_muxer_manager {

constexpr int32_t kCodecH264 = 1;
constexpr int32_t kCodecH265 = 2;
constexpr int kKeyFrame = 1;
constexpr int32_t kRecordAudioOnly = 0;
constexpr int32_t kRecordVideoOnly = 1;
constexpr int32_t kTapSampleRate = 48000;
constexpr int32_t kTapChannels = 2;

bool IsSafeNameOctet(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '.' || c == '@' || c == '_' || c == '-';
}

const char* ExtensionOf(int32_t file_type) {
  if (file_type == 0)
    return ".aac";
  if (file_type == 1)
    return ".mp4";
  return "";
}

// `path` with "_<n>" before its extension.
std::string NumberedPath(const std::string& path,
                         const std::string& extension,
                         int n) {
  const std::string stem = path.substr(0, path.size() - extension.size());
  return stem + "_" + std::to_string(n) + extension;
}

}  // namespace rtc_media_muxer_manager

std::unique_ptr<RtcBaseMuxer> CreateMuxer(int32_t file_type,
                                          const EngineContextRef& engine,
                                          int32_t stream_index,
                                          RtcBaseMuxer::Clock clock) {
  if (file_type == 1)
    return std::make_unique<FfmpegMp4Muxer>(engine, stream_index,
                                            std::move(clock));
  if (file_type == 0)
    return std::make_unique<RawFileMuxer>(engine, stream_index,
                                          std::move(clock));
  return nullptr;
}

int32_t ParameterSetHeaderLength(const uint8_t* data,
                                 size_t size,
                                 int32_t codec) {
  namespace rmm = rtc_media_muxer_manager;
  if (!data || size <= 104 ||
      (codec != rmm::kCodecH264 && codec != rmm::kCodecH265))
    return -1;
  // H.264: SPS, PPS. H.265: VPS, SPS, PPS. In this order.
  const int kH264[] = {7, 8};
  const int kH265[] = {32, 33, 34};
  const int* wanted = codec == rmm::kCodecH264 ? kH264 : kH265;
  const size_t count = codec == rmm::kCodecH264 ? 2 : 3;
  size_t found = 0;
  for (size_t i = 0; i < 100; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
      continue;
    const size_t start = i > 0 && data[i - 1] == 0 ? i - 1 : i;
    if (found == count)
      return static_cast<int32_t>(start);
    const uint8_t header = data[i + 3];
    const int type =
        codec == rmm::kCodecH264 ? (header & 0x1f) : ((header >> 1) & 0x3f);
    if (type == wanted[found])
      ++found;
    i += 2;
  }
  return -1;
}

std::string SafeRecordingNamePart(const std::string& text) {
  std::string safe = text;
  for (char& c : safe) {
    if (!rtc_media_muxer_manager::IsSafeNameOctet(c))
      c = '_';
  }
  return safe;
}

std::string RecordingFileNameOf(const std::string& directory,
                                const std::string& room_id,
                                const std::string& stream_id,
                                int32_t stream_index,
                                int32_t file_type,
                                const std::string& local_time) {
  if (directory.empty())
    return std::string();
  std::string name = directory;
  if (name.back() != '/')
    name += '/';
  name += SafeRecordingNamePart(room_id);
  name += '_';
  name += SafeRecordingNamePart(stream_id);
  name += '_';
  name += stream_index == 1 ? "screen_" : "main_";
  name += local_time;
  name += rtc_media_muxer_manager::ExtensionOf(file_type);
  return name;
}

RtcMediaMuxerManager::RtcMediaMuxerManager(
    const EngineContextRef& engine,
    RTCMediaSteramContextManager* streams,
    RtcBaseMuxer::Clock clock)
    : engine_(engine), streams_(streams), clock_(std::move(clock)) {}

RtcMediaMuxerManager::~RtcMediaMuxerManager() {
  Shutdown();
}

void RtcMediaMuxerManager::Init() {
  std::lock_guard<std::mutex> lock(tap_mutex_);
  if (tap_)
    return;
  tap_ = std::make_unique<AudioObserverStream>(engine_, "mixed_audio_muxer",
                                               kAudioObserverRecorder, 1);
  tap_->SetFormat(rtc_media_muxer_manager::kTapSampleRate,
                  rtc_media_muxer_manager::kTapChannels);
  tap_->SetEncodedConsumer(this);
}

void RtcMediaMuxerManager::Shutdown() {
  StopRecording(0);
  StopRecording(1);
  std::vector<int32_t> others;
  {
    GateReadScope read(gate_);
    for (const auto& entry : entries_)
      others.push_back(entry.first);
  }
  for (int32_t index : others)
    StopRecording(index);
  std::unique_ptr<AudioObserverStream> tap;
  {
    std::lock_guard<std::mutex> lock(tap_mutex_);
    tap = std::move(tap_);
  }
  if (tap) {
    // No callback reaches this manager once the consumer is cleared.
    tap->SetEncodedConsumer(nullptr);
    tap->Stop();
  }
}

void RtcMediaMuxerManager::SwitchTap(bool on) {
  std::lock_guard<std::mutex> lock(tap_mutex_);
  if (!tap_)
    return;
  if (on)
    tap_->Start();
  else
    tap_->Stop();
}

std::string RtcMediaMuxerManager::RecordingFileName(Entry* entry) {
  std::shared_ptr<audio_tracks::MediaStreamDescription> description =
      streams_ ? streams_->GetLocalStreamContextByIndex(entry->stream_index)
               : nullptr;
  // A stream published through the room without a description in the
  // stream registry still records; its file name lacks the two ids.
  if (!description) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Media")
        << "no local stream description for stream index "
        << entry->stream_index
        << ": the recording's name has no room and stream id";
  }
  std::string path = RecordingFileNameOf(
      entry->directory, description ? description->room_id : std::string(),
      description ? description->stream_id : std::string(), entry->stream_index,
      entry->file_type, CompactLocalTimestamp());
  if (path.empty())
    return path;
  // A file started within the same millisecond (a size change right after
  // the start) gets a number instead of replacing the first.
  const std::string extension =
      rtc_media_muxer_manager::ExtensionOf(entry->file_type);
  const std::string first = path;
  for (int n = 1; path == entry->last_path || FileExists(path); ++n)
    path = rtc_media_muxer_manager::NumberedPath(first, extension, n);
  entry->last_path = path;
  return path;
}

void RtcMediaMuxerManager::StartMuxer(Entry* entry, RecordingConfig config) {
  if (entry->muxer) {
    entry->muxer->Stop();
    entry->muxer.reset();
  }
  std::unique_ptr<RtcBaseMuxer> muxer =
      CreateMuxer(entry->file_type, engine_, entry->stream_index, clock_);
  if (!muxer) {
    VEXO_ENGINE_LOG(kEngineLogError, "Media")
        << "no muxer for the file type " << entry->file_type;
    PublishRecordingState(engine_, entry->stream_index,
                          kRecordingStateValueError,
                          kRecordingErrorValueNoMuxer, config);
    return;
  }
  muxer->SetExtraData(config.extra_data.data(), config.extra_data.size());
  if (muxer->Init(config) != 0 || muxer->Start() != 0) {
    PublishRecordingState(engine_, entry->stream_index,
                          kRecordingStateValueError,
                          kRecordingErrorValueInitFailed, config);
    return;
  }
  entry->muxer = std::move(muxer);
}

void RtcMediaMuxerManager::RemoveEntry(int32_t stream_index) {
  auto it = entries_.find(stream_index);
  if (it == entries_.end())
    return;
  if (it->second.muxer)
    it->second.muxer->Stop();
  entries_.erase(it);
}

void RtcMediaMuxerManager::StartRecording(const RecordingRequest& request) {
  namespace rmm = rtc_media_muxer_manager;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
      << "StartRecording, stream_index: " << request.stream_index
      << ", file_type: " << request.file_type
      << ", recording_type: " << request.recording_type;
  {
    GateWriteScope write(gate_);
    RemoveEntry(request.stream_index);
    Entry& entry = entries_[request.stream_index];
    entry.stream_index = request.stream_index;
    entry.directory = request.directory;
    entry.file_type = request.file_type;
    entry.recording_type = request.recording_type;
    if (request.stream_index == 0 &&
        request.recording_type == rmm::kRecordAudioOnly) {
      RecordingConfig config;
      config.file_path = RecordingFileName(&entry);
      StartMuxer(&entry, std::move(config));
    }
  }
  if (request.stream_index == 0 &&
      request.recording_type != rmm::kRecordVideoOnly)
    SwitchTap(true);
}

void RtcMediaMuxerManager::StopRecording(int32_t stream_index) {
  {
    GateWriteScope write(gate_);
    if (entries_.find(stream_index) == entries_.end())
      return;
    RemoveEntry(stream_index);
  }
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
      << "StopRecording, stream_index: " << stream_index;
  // Only the main stream's recording takes the mixed audio.
  if (stream_index == 0)
    SwitchTap(false);
}

void RtcMediaMuxerManager::OnEncodedVideoFrame(
    int32_t stream_index,
    const vexortc::IEncodedVideoFrame& unit) {
  namespace rmm = rtc_media_muxer_manager;
  GateWriteScope write(gate_);
  auto it = entries_.find(stream_index);
  if (it == entries_.end())
    return;
  Entry& entry = it->second;
  // An audio-only recording keeps its file free of video.
  if (entry.recording_type == rmm::kRecordAudioOnly)
    return;
  const int32_t codec = unit.codecType();
  if (!entry.muxer || codec != entry.codec || unit.width() != entry.width ||
      unit.height() != entry.height || unit.rotation() != entry.rotation) {
    if (unit.pictureType() != rmm::kKeyFrame)
      return;
    RecordingConfig config;
    config.video_codec = codec;
    config.width = unit.width();
    config.height = unit.height();
    config.rotation = unit.rotation();
    config.file_path = RecordingFileName(&entry);
    const int32_t header = ParameterSetHeaderLength(
        unit.data(), unit.dataSize() > 0 ? unit.dataSize() : 0, codec);
    if (header > 0)
      config.extra_data.assign(unit.data(), unit.data() + header);
    entry.codec = codec;
    entry.width = unit.width();
    entry.height = unit.height();
    entry.rotation = unit.rotation();
    StartMuxer(&entry, std::move(config));
  }
  if (entry.muxer)
    entry.muxer->WriteVideo(unit);
  else
    entries_.erase(it);
}

void RtcMediaMuxerManager::OnMixedAudio(
    int32_t stream_index,
    const vexortc::IEncodedAudioFrame& unit) {
  GateReadScope read(gate_);
  auto it = entries_.find(stream_index);
  if (it == entries_.end() || !it->second.muxer ||
      it->second.recording_type == rtc_media_muxer_manager::kRecordVideoOnly)
    return;
  it->second.muxer->WriteAudio(unit);
}

void RtcMediaMuxerManager::OnRecordingVideoFrame(
    int stream_index,
    const vexortc::IEncodedVideoFrame& frame) {
  OnEncodedVideoFrame(stream_index, frame);
}

void RtcMediaMuxerManager::OnEncodedAudioFrame(
    int32_t kind,
    const vexortc::IEncodedAudioFrame& frame) {
  (void)kind;
  OnMixedAudio(0, frame);
}

bool RtcMediaMuxerManager::IsRecording(int32_t stream_index) {
  GateReadScope read(gate_);
  return entries_.count(stream_index) != 0;
}

bool RtcMediaMuxerManager::HasRecordingWithVideo() {
  GateReadScope read(gate_);
  for (const auto& entry : entries_) {
    if (entry.second.recording_type !=
        rtc_media_muxer_manager::kRecordAudioOnly)
      return true;
  }
  return false;
}

std::string RtcMediaMuxerManager::CurrentFilePath(int32_t stream_index) {
  GateReadScope read(gate_);
  auto it = entries_.find(stream_index);
  if (it == entries_.end() || !it->second.muxer)
    return std::string();
  return it->second.muxer->config().file_path;
}

uint64_t RtcMediaMuxerManager::BytesWritten(int32_t stream_index) {
  GateReadScope read(gate_);
  auto it = entries_.find(stream_index);
  if (it == entries_.end() || !it->second.muxer)
    return 0;
  return it->second.muxer->bytes_written();
}

}  // namespace vexo
