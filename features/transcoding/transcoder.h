// The transcoding objects of a room, in their least form: a live
// transcoding or CDN push task (Transcoder) and the room's public-stream
// object (PublicStreamer). They keep what the room hands them; the server
// side that runs the tasks comes with the transcoding work.
#ifndef FEATURES_TRANSCODING_TRANSCODER_H_
#define FEATURES_TRANSCODING_TRANSCODER_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class Transcoder {
 public:
  explicit Transcoder(const EngineContextRef& engine);

  // content type "transcode", "pushSingleStream" or "render".
  void Setup(const std::string& task_id, const std::string& content_type);
  // 0, or 1091 when the parameter text is empty. `mixing_type` is the
  // parameter's mixing type: 0 on the server, 1 on the client.
  int StartTranscoding(const std::string& json,
                       int32_t mixing_type,
                       void* observer);
  int StopTranscoding();
  int UpdateTranscoding(const std::string& json);
  int StartPushSingleStream(void* observer, const std::string& json);
  void OnRoomStatus(int32_t status);
  void OnRoomLeaving();
  void Shutdown();

  const std::string& task_id() const { return task_id_; }
  const std::string& content_type() const { return content_type_; }
  std::vector<std::string> calls();

 private:
  void Record(const std::string& call);

  EngineContextRef engine_;
  std::string task_id_;
  std::string content_type_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class PublicStreamer {
 public:
  PublicStreamer(const EngineContextRef& engine, const std::string& name);

  int StartPushPublicStream(const std::string& stream_id,
                            const std::string& json);
  int StopPushPublicStream(const std::string& stream_id);
  int UpdatePublicStreamParam(const std::string& stream_id,
                              const std::string& json);
  void OnRoomSession(const std::string& room_id, const std::string& session_id);
  void OnRoomStatus(const std::string& room_id, int32_t status);
  void Shutdown();

  const std::string& name() const { return name_; }
  std::vector<std::string> calls();

 private:
  void Record(const std::string& call);

  EngineContextRef engine_;
  const std::string name_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace vexo

#endif  // FEATURES_TRANSCODING_TRANSCODER_H_
