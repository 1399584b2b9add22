#include "engine/media_manager/raw_file_muxer.h"

#include <cerrno>
#include <utility>

#include "base/engine/engine_log.h"

namespace vexo {

RawFileMuxer::RawFileMuxer(const EngineContextRef& engine,
                           int32_t stream_index,
                           Clock clock)
    : RtcBaseMuxer(engine, stream_index, std::move(clock)) {}

RawFileMuxer::~RawFileMuxer() {
  Stop();
  CloseFile(false);
}

void RawFileMuxer::CloseFile(bool report) {
  if (!file_)
    return;
  std::FILE* file = file_;
  file_ = nullptr;
  const bool flushed = std::fflush(file) == 0;
  const int flush_error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!report)
    return;
  if (!flushed)
    ReportFailure("flush", flush_error);
  else if (!closed)
    ReportFailure("close", errno);
}

int32_t RawFileMuxer::Init(const RecordingConfig& config) {
  if (initialised_)
    Stop();
  // A file opened by an earlier Init that never started has no data yet.
  CloseFile(false);
  initialised_ = false;
  file_ = std::fopen(config.file_path.c_str(), "wb");
  if (!file_) {
    VEXO_ENGINE_LOG(kEngineLogError, "Media")
        << "RawFileMuxer cannot open the file, error: " << errno;
    return -1;
  }
  RtcBaseMuxer::Init(config);
  initialised_ = true;
  return 0;
}

int32_t RawFileMuxer::Start() {
  if (started())
    return 0;
  if (!initialised_ || !file_)
    return -1;
  return RtcBaseMuxer::Start();
}

int32_t RawFileMuxer::Stop() {
  if (!started())
    return 0;
  StopTimer();
  CloseFile(true);
  initialised_ = false;
  PublishStopped();
  return 0;
}

void RawFileMuxer::SetExtraData(const uint8_t* data, size_t size) {
  (void)data;
  (void)size;
}

void RawFileMuxer::WriteVideo(const vexortc::IEncodedVideoFrame& unit) {
  (void)unit;
}

void RawFileMuxer::WriteAudio(const vexortc::IEncodedAudioFrame& unit) {
  Write(unit.data(), unit.dataSize());
}

void RawFileMuxer::Write(const uint8_t* data, size_t size) {
  if (!initialised_ || !started() || failed() || !file_ || !data || !size)
    return;
  AddBytesWritten(size);
  if (std::fwrite(data, 1, size, file_) != size)
    ReportFailure("write", errno);
}

}  // namespace vexo
