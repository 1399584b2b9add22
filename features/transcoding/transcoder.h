// The transcoding objects of a room: a live transcoding or CDN push task
// (Transcoder, still in its least form: it keeps what the room hands it) and
// the room's public streams (PublicStreamer).
#ifndef FEATURES_TRANSCODING_TRANSCODER_H_
#define FEATURES_TRANSCODING_TRANSCODER_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "features/transcoding/public_stream_param.h"
#include "features/transcoding/server_control_message.h"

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

// The room's public streams: one server control messager per public stream
// id, which sends the "publicstream" control messages and reports the
// result. The streamer keeps the last update sent for each id and skips
// updates that change nothing. Setup, the push operations and ShutDown hold
// one mutex; the room calls everything from its own queue.
class PublicStreamer {
 public:
  // Results of the push operations besides 0.
  static constexpr int32_t kInvalidRequest = 1191;
  static constexpr int32_t kNotStarted = 1192;

  // `timers` reaches the messagers (a test's clock); null uses the engine's
  // worker queue.
  explicit PublicStreamer(const EngineContextRef& engine,
                          std::shared_ptr<ControlTimerQueue> timers = nullptr);
  virtual ~PublicStreamer();
  PublicStreamer(const PublicStreamer&) = delete;
  PublicStreamer& operator=(const PublicStreamer&) = delete;

  virtual int Setup(const std::string& content_type);
  // Borrows `param`; 0 or kInvalidRequest.
  virtual int StartPushPublicStream(PublicStreamParam* param);
  virtual int StopPushPublicStream(const std::string& stream_id);
  // Takes the parameter over (leaving `param` null) when the update is
  // sent; otherwise the caller keeps it.
  virtual int UpdatePublicStreamParam(
      std::unique_ptr<PublicStreamParam>* param);
  virtual int ShutDown();
  virtual int NotifyRoomInfo(const std::string& room_id,
                             const std::string& session_id);
  virtual int NotifyRoomStatus(const std::string& room_id, int32_t status);

  // The messager of a public stream id, or null.
  ServerControlMessager* FindTask(const std::string& stream_id);
  bool started();
  int32_t room_status() const { return room_status_; }

 private:
  bool IdenticalToStored(PublicStreamParam* stored, PublicStreamParam* param);

  EngineContextRef engine_;
  std::shared_ptr<ControlTimerQueue> timers_;
  std::unordered_map<std::string, std::unique_ptr<ServerControlMessager>>
      tasks_;
  std::unordered_map<std::string, std::unique_ptr<PublicStreamParam>>
      last_params_;
  bool started_ = false;
  std::mutex mutex_;
  std::string content_type_;
  int32_t room_status_ = 2;
};

}  // namespace vexo

#endif  // FEATURES_TRANSCODING_TRANSCODER_H_
