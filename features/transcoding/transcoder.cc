#include "features/transcoding/transcoder.h"

namespace vexo {

Transcoder::Transcoder(const EngineContextRef& engine) : engine_(engine) {}

void Transcoder::Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(call);
}

std::vector<std::string> Transcoder::calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void Transcoder::Setup(const std::string& task_id,
                       const std::string& content_type) {
  task_id_ = task_id;
  content_type_ = content_type;
  Record("setup " + task_id + " " + content_type);
}

int Transcoder::StartTranscoding(const std::string& json,
                                 int32_t mixing_type,
                                 void* observer) {
  (void)observer;
  if (json.empty())
    return 1091;
  Record("start " + json + " mixing " + std::to_string(mixing_type));
  return 0;
}

int Transcoder::StopTranscoding() {
  Record("stop");
  return 0;
}

int Transcoder::UpdateTranscoding(const std::string& json) {
  Record("update " + json);
  return 0;
}

int Transcoder::StartPushSingleStream(void* observer, const std::string& json) {
  (void)observer;
  Record("push " + json);
  return 0;
}

void Transcoder::OnRoomStatus(int32_t status) {
  Record("status " + std::to_string(status));
}

void Transcoder::OnRoomLeaving() {
  Record("leaving");
}

void Transcoder::Shutdown() {
  Record("shutdown");
}

PublicStreamer::PublicStreamer(const EngineContextRef& engine,
                               const std::string& name)
    : engine_(engine), name_(name) {}

void PublicStreamer::Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(call);
}

std::vector<std::string> PublicStreamer::calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

int PublicStreamer::StartPushPublicStream(const std::string& stream_id,
                                          const std::string& json) {
  Record("start " + stream_id + " " + json);
  return 0;
}

int PublicStreamer::StopPushPublicStream(const std::string& stream_id) {
  Record("stop " + stream_id);
  return 0;
}

int PublicStreamer::UpdatePublicStreamParam(const std::string& stream_id,
                                            const std::string& json) {
  Record("update " + stream_id + " " + json);
  return 0;
}

void PublicStreamer::OnRoomSession(const std::string& room_id,
                                   const std::string& session_id) {
  Record("session " + room_id + " " + session_id);
}

void PublicStreamer::OnRoomStatus(const std::string& room_id, int32_t status) {
  Record("status " + room_id + " " + std::to_string(status));
}

void PublicStreamer::Shutdown() {
  Record("shutdown");
}

}  // namespace vexo
