#include "pc/event_log/rtc_event_log_output_file.h"

#include "base/rtc/logging.h"

namespace vexo {

RtcEventLogOutputFile::RtcEventLogOutputFile(const std::string& file_name)
    : RtcEventLogOutputFile(file_name, kMaxReasonableFileSize) {}

RtcEventLogOutputFile::RtcEventLogOutputFile(const std::string& file_name,
                                             size_t max_size_bytes)
    : max_size_bytes_(max_size_bytes) {
  Open(rtc::CreateFileForWriting(file_name));
}

RtcEventLogOutputFile::RtcEventLogOutputFile(rtc::PlatformFile file)
    : RtcEventLogOutputFile(file, kMaxReasonableFileSize) {}

RtcEventLogOutputFile::RtcEventLogOutputFile(rtc::PlatformFile file,
                                             size_t max_size_bytes)
    : max_size_bytes_(max_size_bytes) {
  Open(file);
}

RtcEventLogOutputFile::~RtcEventLogOutputFile() {
  CloseStream();
}

void RtcEventLogOutputFile::Open(rtc::PlatformFile file) {
  if (file == rtc::kInvalidPlatformFileValue) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "Invalid file. WebRTC event log not started.";
    return;
  }
  file_ = rtc::FileDescriptorToWriteStream(file);
  if (!file_) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "Can't open file. WebRTC event log not started.";
    if (!rtc::CloseFileDescriptor(file))
      RTC_LOG_M(LM_WEBRTC, LS_ERROR) << "Can't close file.";
  }
}

void RtcEventLogOutputFile::CloseStream() {
  if (file_) {
    fclose(file_);
    file_ = nullptr;
  }
}

bool RtcEventLogOutputFile::Write(const std::string& output) {
  if (!file_)
    return false;
  // Compared as room left, so that no sum can wrap.
  if (max_size_bytes_ != 0 &&
      output.size() > max_size_bytes_ - written_bytes_) {
    RTC_LOG_M(LM_WEBRTC, LS_DEBUG) << "Max file size reached.";
    CloseStream();
    return false;
  }
  size_t written = fwrite(output.data(), 1, output.size(), file_);
  if (written != output.size()) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR) << "Write to WebRtcEventLog file failed.";
    CloseStream();
    return false;
  }
  written_bytes_ += written;
  return true;
}

}  // namespace vexo
