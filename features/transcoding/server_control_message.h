// The server-side control messager: runs one server task of a room (a live
// transcoding, a cloud render, a single-stream CDN push or a public stream)
// through "controlMessage" signaling requests. It sends the task's start,
// update and stop messages one at a time and in order, waits for each
// acknowledgement (or its timer), holds messages back while the room is not
// online and replays them when it comes back, and turns acknowledgements,
// post-process results and time-outs into callback records (bus type
// 0x10005) for the application.
//
// The request object belongs to the room layer, which this layer cannot
// include: the room installs a ControlRequestOutlet that builds the request
// and masks the secrets of a body for log lines and telemetry.
#ifndef FEATURES_TRANSCODING_SERVER_CONTROL_MESSAGE_H_
#define FEATURES_TRANSCODING_SERVER_CONTROL_MESSAGE_H_

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "features/transcoding/control_message_status.h"
#include "vexortc/vexo_rtc_event_handler.h"

namespace vexo {

// What a "controlMessage" request is made of.
struct ControlRequestFields {
  std::string body;
  std::string room_id;
  std::string session_id;
  std::string event_session_id;
  std::string task_id;
};

// A request ready to post: the object the signaling manager sends (posted
// as "request_obj"), its JSON object (the body's members plus the request's
// own) and that object's text with its secrets masked.
struct ControlRequest {
  std::shared_ptr<void> object;
  Json::Value json;
  std::string masked_text;
};

// Implemented by the room layer.
class ControlRequestOutlet {
 public:
  virtual ~ControlRequestOutlet() = default;
  virtual ControlRequest Make(const ControlRequestFields& fields) = 0;
  // `text` with "authInfo" and the push addresses masked; a text that is not
  // JSON is masked as text.
  virtual std::string Mask(const std::string& text) = 0;
};

// Process-wide; the room installs its outlet once. Null removes it.
void SetControlRequestOutlet(std::shared_ptr<ControlRequestOutlet> outlet);
std::shared_ptr<ControlRequestOutlet> GetControlRequestOutlet();

// Where the messager's delayed tasks run: the engine's worker queue, or a
// test's clock.
class ControlTimerQueue {
 public:
  virtual ~ControlTimerQueue() = default;
  virtual void PostDelayed(int64_t delay_ns,
                           std::function<void()> task,
                           int64_t task_id) = 0;
  virtual void Cancel(int64_t task_id) = 0;
};

// The rooms' session ids by room id, shared by every messager.
std::string ControlSessionOfRoom(const std::string& room_id);

// The room, user and address of a single-stream push. Null texts read as
// empty.
struct PushSingleStreamInfo {
  const char* room_id = nullptr;
  const char* user_id = nullptr;
  const char* push_url = nullptr;
  bool is_screen = false;
};

// What the messager reads from a transcoding or public stream parameter.
struct ControlMessageParam {
  std::string json;
  // Set for a public stream parameter only.
  std::string public_stream_id;
  std::string room_id;
};

struct ControlMessageEntry {
  enum EntryKind : int32_t {
    kNormal = 1852797549,  // 'norm'
    kRetry = 1919251570,   // 'retr'
  };
  std::string body;
  // "started", "stopped" or "update".
  std::string action;
  EntryKind kind = kNormal;
};

class ServerControlMessager : public LifetimeGuard {
 public:
  // Bus types: the transcoder events it handles, the requests and the
  // callback records it posts.
  static constexpr int32_t kTranscoderEventType = 0x10015;
  static constexpr int32_t kRequestType = 0x1000c;
  static constexpr int32_t kCallbackType = 0x10005;
  static constexpr int64_t kStartDelayNs = 10000000000;
  static constexpr int64_t kUpdateDelayNs = 10000000000;
  static constexpr int64_t kStopDelayNs = 2000000000;
  static constexpr int64_t kPostProcessDelayNs = 10000000000;

  // Without a timer queue the engine's worker queue runs the timers.
  explicit ServerControlMessager(
      const EngineContextRef& engine,
      std::shared_ptr<ControlTimerQueue> timers = nullptr);
  ~ServerControlMessager() override;
  ServerControlMessager(const ServerControlMessager&) = delete;
  ServerControlMessager& operator=(const ServerControlMessager&) = delete;

  virtual void SetUp(const std::string& task_id,
                     const std::string& content_type);
  virtual void StartTranscoding(const ControlMessageParam& param,
                                vexortc::ITranscoderObserver* observer);
  virtual void StopTranscoding();
  virtual void UpdateTranscoding(const ControlMessageParam& param);
  virtual void StartPushSingleStream(
      vexortc::IPushSingleStreamToCDNObserver* observer,
      PushSingleStreamInfo info);
  virtual void ShutDown();

  // The bus handler of the transcoder events (public for the fuzz target
  // and the tests; the subscription calls it through the guard).
  void HandleMassage(const BusMessage& message);

  // Views for tests and logs.
  int32_t status();
  std::list<ControlMessageEntry> queue();
  std::string room_id();
  std::string last_start_body();
  std::string last_update_body();
  std::string last_stop_body();
  int32_t retry_count();

  // The start body of a single-stream push (fast writer, sorted keys).
  static std::string PushSingleStreamBody(const PushSingleStreamInfo& info);
  // The stop body of a content type; the public stream id is written as an
  // escaped JSON string, whole.
  static std::string StopBody(const std::string& content_type,
                              const std::string& task_id);

 private:
  void HandleRoomStatus_l(int32_t value);
  void HandleMsgAck_l(const std::string& action);
  void Emit_l(const ControlMessageEntry& entry);
  bool CheckRequest(const Json::Value& request);
  void CompactQueue();
  void Enqueue_l(int32_t status, ControlMessageEntry entry);
  void EmitMixingEvent(int32_t event_type,
                       const std::string& event_data,
                       int32_t error_code,
                       int32_t mix_type);
  void EmitPushEvent(int32_t event_type,
                     const std::string& event_data,
                     int32_t error_code);
  void ReportTimeout_l(int32_t event_type,
                       const std::string& event_data,
                       int32_t error_code);
  void PostPublicStreamRecord(const std::string& room_id,
                              const std::string& session_id,
                              const std::string& stream_id,
                              int32_t error_code);

  void RunStartMsgTimerForPostProcess_l();
  void CancelPostProcessTimer();
  void CancelStartTimer();
  void CancelStopTimer();
  void CancelUpdateTimer();
  void ArmStartTimer();
  void ArmStopTimer();
  void ArmUpdateTimer();
  void ArmTimer(int64_t* id,
                int64_t delay_ns,
                void (ServerControlMessager::*)());
  void CancelTimer(int64_t* id);
  void OnPostProcessTimer();
  void OnStartTimer();
  void OnStopTimer();
  void OnUpdateTimer();
  void HandlePostProcessEvent(const BusMessage& message);
  void HandlePublicStreamPostProcessEvent(const BusMessage& message);
  void HandleMediaProcessorMsgEvent(const std::string& event_data,
                                    const std::string& transcode_type,
                                    int32_t code);
  void EmitPublicStreamResult(int32_t code);

  // The body with its secrets masked for texts leaving the messager.
  std::string Masked(const std::string& body);
  std::string StatusName();

  std::string room_id_;
  std::string task_id_;
  std::string public_stream_id_;
  std::string session_id_;
  std::string content_type_;
  int32_t status_ = kControlMessagerStatusInited;
  int32_t last_room_status_ = 2;
  vexortc::ITranscoderObserver* transcoder_observer_ = nullptr;
  vexortc::IPushSingleStreamToCDNObserver* push_observer_ = nullptr;
  std::string last_start_body_;
  std::string last_update_body_;
  std::string last_stop_body_;
  std::list<ControlMessageEntry> queue_;
  std::recursive_mutex lock_;
  EngineContextRef engine_;
  std::shared_ptr<ControlTimerQueue> timers_;
  int64_t post_process_timer_id_ = 0;
  int64_t start_timer_id_ = 0;
  int64_t stop_timer_id_ = 0;
  int64_t update_timer_id_ = 0;
  int32_t retry_count_ = 0;
  bool push_mode_ = false;
};

}  // namespace vexo

#endif  // FEATURES_TRANSCODING_SERVER_CONTROL_MESSAGE_H_
