// The engine-wide entry of live transcoding, single-stream CDN pushes and
// public streams (context slot 40). Every room core registers itself under
// its room id; each operation checks and records the call on the caller's
// thread, then posts a task that hands the parameter's JSON text to the room
// on the worker queue. The parameter objects of the public API are not built
// yet, so parameters arrive here as (room id, JSON text) records.
//
// The room registry is guarded by a writer-preferring gate; the task and
// stream maps are touched only by the manager's tasks on the worker queue.
// Tasks run only while the manager lives (SharedObserver).
#ifndef ROOM_MANAGER_VEXO_RTC_POST_PROCESS_MANAGER_H_
#define ROOM_MANAGER_VEXO_RTC_POST_PROCESS_MANAGER_H_

#include <map>
#include <memory>
#include <string>

#include "base/engine/reader_writer_gate.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "room/shared_observer.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_public_stream.h"
#include "vexortc/vexo_rtc_transcoder_param.h"

namespace vexo {

class RoomPostProcessObserver;

using PushSingleStreamParam = vexortc::PushSingleStreamParam;

class PostProcessManager {
 public:
  explicit PostProcessManager(const EngineContextRef& engine);
  ~PostProcessManager();
  PostProcessManager(const PostProcessManager&) = delete;
  PostProcessManager& operator=(const PostProcessManager&) = delete;

  // A later registration under the same room id replaces the earlier one;
  // unregistering removes only the entry that holds `observer`.
  void RegisterRoom(const std::string& room_id,
                    RoomPostProcessObserver* observer);
  void UnregisterRoom(const std::string& room_id,
                      RoomPostProcessObserver* observer);
  bool HasRoom(const std::string& room_id);

  // The parameters stay the caller's: they are read (and their JSON text
  // written by flatten) during the call only; the tasks carry text.
  void StartLiveTranscoding(const char* task_id,
                            vexortc::ITranscoderParam* param,
                            vexortc::ITranscoderObserver* observer);
  void StopLiveTranscoding(const char* task_id);
  void UpdateLiveTranscoding(const char* task_id,
                             vexortc::ITranscoderParam* param);
  void StartPushSingleStreamToCDN(
      const char* task_id,
      const PushSingleStreamParam& param,
      vexortc::IPushSingleStreamToCDNObserver* observer);
  void StopPushStreamToCDN(const char* task_id);
  // 0 posted; -1 refused or not posted (worker queue gone).
  int StartPushPublicStream(const char* stream_id,
                            vexortc::IPublicStreamParam* param);
  int StopPushPublicStream(const char* stream_id);
  int UpdatePublicStreamParam(const char* stream_id,
                              vexortc::IPublicStreamParam* param);

 private:
  RoomPostProcessObserver* FindRoom(const std::string& room_id);
  // Posts a guarded task; false when the worker queue is gone.
  bool Post(std::function<void()> task);
  std::string RoomKey();

  SharedObserver observer_;
  EngineContextRef engine_;
  ReaderWriterGate gate_;
  std::map<std::string, RoomPostProcessObserver*> rooms_;
  std::map<std::string, std::string> task_rooms_;
  std::map<std::string, std::string> public_stream_rooms_;
};

// 1 to 128 characters, each a digit, an ASCII letter, "@", ".", "_" or "-".
bool IsValidPublicStreamId(const char* id);

void CreatePostProcessManagerComponent(const EngineContextRef& engine);
void DestroyPostProcessManagerComponent(const EngineContextRef& engine);
std::weak_ptr<PostProcessManager> GetPostProcessManager(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // ROOM_MANAGER_VEXO_RTC_POST_PROCESS_MANAGER_H_
