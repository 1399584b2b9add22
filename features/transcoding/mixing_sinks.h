// The sinks through which the media layer delivers the audio and video it
// mixes for a live transcoding task mixed on the client. The local control
// messager owns both, sets them up with itself and lends them to the media
// layer with its start-mixing calls; each sink announces its first buffer or
// frame with a stream-mixing event and hands every buffer, frame and data
// frame on to the task's observer.
#ifndef FEATURES_TRANSCODING_MIXING_SINKS_H_
#define FEATURES_TRANSCODING_MIXING_SINKS_H_

#include <cstdint>
#include <mutex>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/media/vae_audio_types.h"
#include "features/transcoding/control_message_status.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_event_handler.h"
#include "vexortc/vexo_rtc_media_defines.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {

// What a sink reads from its messager: a copy the messager keeps under a
// leaf lock of its own, so a sink never takes the messager's lock (the lock
// order is messager, then sink).
struct MixingSinkSnapshot {
  vexortc::ITranscoderObserver* observer = nullptr;
  int32_t status = kControlMessagerStatusInited;
  std::string task_id;
};

// The side of the local control messager the sinks use.
class MixingSinkHost {
 public:
  virtual MixingSinkSnapshot SinkSnapshot() const = 0;
  // Posts a stream-mixing callback record for the task (mix type 1).
  virtual void SendStreamMixingEvent(int32_t event,
                                     const std::string& data,
                                     int32_t error_code) = 0;

 protected:
  virtual ~MixingSinkHost() = default;
};

// Receives the mixed audio buffers of the audio engine.
class MixingAudioSink : public VexoAudioInputStreamSink {
 public:
  explicit MixingAudioSink(const EngineContextRef& engine);
  ~MixingAudioSink() override;
  MixingAudioSink(const MixingAudioSink&) = delete;
  MixingAudioSink& operator=(const MixingAudioSink&) = delete;

  // 0, or 1091 when the sink has no messager or the messager is Inited.
  int32_t on_push_audio_buffer(VexoAudioInputStream* stream,
                               const VaeAudioBuffer& buffer) override;

  // Called by the messager under its lock; ShutDown waits for a delivery
  // in progress.
  void SetUp(MixingSinkHost* messager);
  void ShutDown();

 private:
  std::mutex lock_;
  MixingSinkHost* messager_ = nullptr;
  bool first_frame_ = false;
  EngineContextRef engine_;
};

// Receives the mixed video frames of the video mixer.
class MixingVideoSink : public vexortc::IVideoSink {
 public:
  explicit MixingVideoSink(const EngineContextRef& engine);
  ~MixingVideoSink() override;
  MixingVideoSink(const MixingVideoSink&) = delete;
  MixingVideoSink& operator=(const MixingVideoSink&) = delete;

  // True when the frame reached the observer.
  bool onFrame(vexortc::IVideoFrame* frame) override;
  int getRenderElapse() override { return 0; }
  // The messager owns the sink: nothing to free here.
  void release() override {}

  void SetUp(MixingSinkHost* messager);
  void ShutDown();

 private:
  std::mutex lock_;
  MixingSinkHost* messager_ = nullptr;
  bool first_frame_ = false;
  EngineContextRef engine_;
};

// Hands the data frames of a mixed video frame's extended data to
// `observer`: chunks of a 16-bit length (least significant octet first) and
// that many octets. Nothing for 2 octets or fewer; a chunk running past the
// end ends the walk. Visible for tests.
void DeliverMixingDataFrames(vexortc::ITranscoderObserver* observer,
                             const char* task_id,
                             const uint8_t* data,
                             int32_t size,
                             int64_t timestamp_us);

}  // namespace vexo

#endif  // FEATURES_TRANSCODING_MIXING_SINKS_H_
