// The transcoding objects of a room: a live transcoding, cloud-render or
// CDN push task (Transcoder) and the room's public streams
// (PublicStreamer).
#ifndef FEATURES_TRANSCODING_TRANSCODER_H_
#define FEATURES_TRANSCODING_TRANSCODER_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/engine/vexo_basic_engine_context.h"
#include "features/transcoding/public_stream_param.h"
#include "features/transcoding/server_control_message.h"
#include "vexortc/vexo_rtc_event_handler.h"
#include "vexortc/vexo_rtc_transcoder_param.h"

namespace vexo {

// One live transcoding, cloud-render or single-stream push task of a room.
// It chooses where a transcoding is mixed: on the client (the engine's
// local control messager, slot 31) when the parameter's mixing type is not
// 0 and the observer supports client-side streams, otherwise on the server
// through its own server control messager, with the image regions taken
// out of the body. Every operation holds one mutex.
class Transcoder {
 public:
  enum TaskState : int32_t {
    kTaskIdle = 0,
    kTaskStarted = 1,
    kTaskStopped = 2,
    kTaskShutDown = 3,
  };
  static constexpr int32_t kInvalidParam = 1091;

  // `timers` reaches the server messager (a test's clock); null uses the
  // engine's worker queue.
  explicit Transcoder(const EngineContextRef& engine,
                      std::shared_ptr<ControlTimerQueue> timers = nullptr);
  virtual ~Transcoder();
  Transcoder(const Transcoder&) = delete;
  Transcoder& operator=(const Transcoder&) = delete;

  // content type "transcode", "pushSingleStream" or "render".
  virtual int Setup(const std::string& task_id,
                    const std::string& content_type);
  // Takes `param` over. 0, or 1091 for a missing parameter or body.
  virtual int StartTranscoding(vexortc::ITranscoderParam* param,
                               vexortc::ITranscoderObserver* observer);
  virtual int StopTranscoding();
  // Takes `param` over. 0, or 1091 for a missing, empty or invalid one.
  virtual int UpdateTranscoding(vexortc::ITranscoderParam* param);
  virtual int StartPushSingleStream(
      vexortc::IPushSingleStreamToCDNObserver* observer,
      PushSingleStreamInfo info);
  virtual int ShutDown();

  // The room's forms: the body text as the room keeps it (the parameter is
  // built from it), the push as {"roomId", "userId", "url", "isScreen"}.
  int StartTranscoding(const std::string& json,
                       int32_t mixing_type,
                       vexortc::ITranscoderObserver* observer);
  int UpdateTranscoding(const std::string& json);
  int StartPushSingleStream(vexortc::IPushSingleStreamToCDNObserver* observer,
                            const std::string& json);

  std::string task_id();
  std::string content_type();
  int32_t mix_mode();
  int32_t server_state();
  int32_t client_state();
  // The server side's messager; null after ShutDown.
  ServerControlMessager* server_messager();

  // The parameter's layout without its image regions (type 1).
  static void RemoveImageRegions(vexortc::ITranscoderParam* param);
  // Whether `now` differs from `before` in its application data only.
  static bool AppDataChangeOnly(vexortc::ITranscoderParam* before,
                                vexortc::ITranscoderParam* now);

 private:
  // The body of `param` rebuilt without image regions.
  static void RebuildForServer(vexortc::ITranscoderParam* param,
                               const char* action);

  EngineContextRef engine_;
  std::shared_ptr<ControlTimerQueue> timers_;
  vexortc::ITranscoderObserver* observer_ = nullptr;
  std::unique_ptr<ServerControlMessager> server_messager_;
  int32_t server_state_ = kTaskIdle;
  int32_t client_state_ = kTaskIdle;
  std::mutex lock_;
  std::string content_type_;
  std::string task_id_;
  int32_t mix_mode_ = 0;
  std::unique_ptr<vexortc::ITranscoderParam> update_param_;
  std::unique_ptr<vexortc::ITranscoderParam> start_param_;
};

Transcoder* CreateTranscoder(const EngineContextRef& engine);
// Null is ignored.
void DestroyTranscoder(Transcoder* transcoder);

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
