// The local control messager: client-side mixing of a live transcoding
// task. It talks to no server: it checks the layout's rooms against those
// this process knows, turns the parameter into an audio mixing record and a
// video mixing record and asks the engine's media layer (bus type 0x10016)
// to start, update or stop mixing, handing it the two mixing sinks through
// which the mixed frames come back to the observer. One per engine, in
// component slot 31, serving the task whose id it was last given.
#ifndef FEATURES_TRANSCODING_LOCAL_CONTROL_MESSAGE_H_
#define FEATURES_TRANSCODING_LOCAL_CONTROL_MESSAGE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/media/pcm_capture_config.h"
#include "features/transcoding/control_message_status.h"
#include "features/transcoding/mixing_sinks.h"
#include "modules/rtc_media/video_processing/client_mix_renderer.h"
#include "vexortc/vexo_rtc_event_handler.h"
#include "vexortc/vexo_rtc_transcoder_param.h"

namespace vexo {

// The records the media layer receives: the audio mixing record is the
// audio manager's capture-tap configuration, the video mixing record the
// client mix renderer's layout.
using AudioMixingParam = PcmCaptureConfig;
using VideoMixingParam = ClientMixConfig;
using VideoMixingRegion = VideoCompositingRegion;

// Whether a room-info message has announced `room_id` in this process.
bool IsKnownMixingRoom(const std::string& room_id);

class LocalControlMessager : public LifetimeGuard, public MixingSinkHost {
 public:
  static constexpr int32_t kTranscoderEventType = 0x10015;
  static constexpr int32_t kMediaCallType = 0x10016;
  static constexpr int32_t kCallbackType = 0x10005;
  // The media layer's calls ("api_name").
  enum MediaCall : int32_t {
    kStartAudioMixing = 7,
    kUpdateAudioMixing = 8,
    kStopAudioMixing = 9,
    kStartVideoMixing = 10,
    kUpdateVideoMixing = 11,
    kStopVideoMixing = 12,
  };

  explicit LocalControlMessager(const EngineContextRef& engine);
  ~LocalControlMessager() override;
  LocalControlMessager(const LocalControlMessager&) = delete;
  LocalControlMessager& operator=(const LocalControlMessager&) = delete;

  // The content type is accepted and not used.
  virtual void SetUp(const std::string& task_id,
                     const std::string& content_type);
  virtual void StartTranscoding(vexortc::ITranscoderParam* param,
                                vexortc::ITranscoderObserver* observer);
  virtual void StopTranscoding();
  virtual void UpdateTranscoding(vexortc::ITranscoderParam* param);
  // While mixing runs, stops it at the media layer first (calls 9 and 12),
  // so no delivery reaches the sinks once they are gone.
  virtual void ShutDown();

  void SetTaskId(const std::string& task_id);
  // The bus handler of the transcoder events (public for tests).
  void HandleMassage(const BusMessage& message);

  // MixingSinkHost: read without the messager's lock.
  MixingSinkSnapshot SinkSnapshot() const override;
  void SendStreamMixingEvent(int32_t event,
                             const std::string& data,
                             int32_t error_code) override;

  int32_t status();
  std::string room_id();
  std::string session_id();
  std::string task_id();
  MixingAudioSink* audio_sink() { return audio_sink_.get(); }
  MixingVideoSink* video_sink() { return video_sink_.get(); }

  static VideoMixingParam BuildVideoMixingParam(
      const std::string& task_id,
      vexortc::ITranscoderParam* param);
  static AudioMixingParam BuildAudioMixingParam(
      vexortc::ITranscoderParam* param);

 private:
  // The values the sinks and the event records read, copied under
  // `snapshot_mutex_` whenever the messager changes them.
  struct Snapshot {
    vexortc::ITranscoderObserver* observer = nullptr;
    int32_t status = kControlMessagerStatusInited;
    std::string task_id;
    std::string room_id;
    std::string session_id;
  };

  bool CheckRoomList(vexortc::ITranscoderParam* param);
  void PostMediaCall(MediaCall call, const char* name);
  void SendMixingRecords(vexortc::ITranscoderParam* param, bool start);
  void Publish_l();
  std::string StatusName() const;

  std::mutex lock_;
  std::string room_id_;
  std::string session_id_;
  std::string task_id_;
  int32_t status_ = kControlMessagerStatusInited;
  vexortc::ITranscoderObserver* observer_ = nullptr;
  std::unique_ptr<MixingVideoSink> video_sink_;
  std::unique_ptr<MixingAudioSink> audio_sink_;
  EngineContextRef engine_;
  mutable std::mutex snapshot_mutex_;
  Snapshot snapshot_;
};

// Slot 31. Create makes the messager when the slot is empty; the others do
// nothing without it.
void CreateLocalControlMessager(const EngineContextRef& engine);
void SetUpLocalControlMessager(const EngineContextRef& engine,
                               const std::string& task_id,
                               const std::string& content_type);
// The component manager's stop pass.
void ShutDownLocalControlMessager(const EngineContextRef& engine);
// The destroy pass: clears the slot.
void DestroyLocalControlMessager(const EngineContextRef& engine);
std::weak_ptr<LocalControlMessager> GetLocalControlMessager(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // FEATURES_TRANSCODING_LOCAL_CONTROL_MESSAGE_H_
