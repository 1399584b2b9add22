// The observers through which the Objective-C engine object (the facade)
// receives the reports of its live transcoding tasks and single-stream
// pushes: TranscoderObserverBridge and PushStreamObserverBridge. Each refers
// to the facade without owning it, maps the engine's values into the ranges
// the public classes know and turns every observer call into one message to
// the facade; once the facade went, calls do nothing and
// isSupportClientPushStream answers false.
#ifndef SDK_OBJC_VEXO_RTC_TRANSCODER_OBSERVER_OCC_H_
#define SDK_OBJC_VEXO_RTC_TRANSCODER_OBSERVER_OCC_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sdk/objc/objc_weak_slot.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_event_handler.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {

// A mixed audio frame as the facade receives it: a view of the frame's
// octets (not copied, valid during the call only), the channel count (1 or
// 2), the number of 16-bit samples per channel and the mapped rate.
struct MixingAudioFrameView {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int32_t channel = 1;
  uint64_t samples = 0;
  int32_t sample_rate = 48000;
};

// A data frame of a mixed video frame: a view of its octets (valid during
// the call only) and the frame type, always 0.
struct MixingDataFrameView {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int32_t frame_type = 0;
};

// The facade as the bridges reach it: its six methods
// "isSupportClientPushStream", "onStreamMixingEvent:taskId:error:mixType:",
// "onMixingVideoFrame:taskId:", "onMixingAudioFrame:taskId:",
// "onMixingDataFrame:taskId:" and "onStreamPushEvent:taskId:error:". Task
// ids are the engine's UTF-8 texts.
class TranscoderResponder {
 public:
  virtual ~TranscoderResponder() = default;
  virtual bool IsSupportClientPushStream() = 0;
  virtual void OnStreamMixingEvent(int32_t event,
                                   const char* task_id,
                                   int32_t error,
                                   int32_t mix_type) = 0;
  // Null for a null frame.
  virtual void OnMixingVideoFrame(vexortc::IVideoFrame* frame,
                                  const char* task_id) = 0;
  // Null for a null frame.
  virtual void OnMixingAudioFrame(const MixingAudioFrameView* frame,
                                  const char* task_id) = 0;
  virtual void OnMixingDataFrame(const MixingDataFrameView& frame,
                                 const char* task_id) = 0;
  virtual void OnStreamPushEvent(int32_t event,
                                 const char* task_id,
                                 int32_t error) = 0;
};

// The value mappings the bridges apply.
int32_t MapStreamMixingEvent(int32_t event);      // 1..16, else 0
int32_t MapStreamMixingErrorCode(int32_t error);  // 0, 1091..1101, else 1090
int32_t MapStreamMixingType(int32_t mix_type);    // 1, else 0
int32_t MapSingleStreamPushEvent(int32_t event);  // 1..6, else 0
int32_t MapMixingAudioSampleRate(int32_t rate);   // 8000..44100, else 48000
int32_t MapMixingAudioChannel(int32_t channel);   // 2, else 1

class TranscoderObserverBridge final : public vexortc::ITranscoderObserver {
 public:
  explicit TranscoderObserverBridge(
      const std::shared_ptr<TranscoderResponder>& facade);
  ~TranscoderObserverBridge() override;
  TranscoderObserverBridge(const TranscoderObserverBridge&) = delete;
  TranscoderObserverBridge& operator=(const TranscoderObserverBridge&) = delete;

  bool isSupportClientPushStream() override;
  void onStreamMixingEvent(vexortc::StreamMixingEvent event,
                           const char* task_id,
                           vexortc::StreamMixingErrorCode error,
                           vexortc::StreamMixingType mix_type) override;
  void onStreamMixingVideoFrame(const char* task_id,
                                vexortc::IVideoFrame* frame) override;
  void onStreamMixingAudioFrame(const char* task_id,
                                vexortc::IAudioFrame* frame) override;
  void onStreamMixingDataFrame(const char* task_id,
                               vexortc::IDataFrame* frame) override;

 private:
  ObjcWeakSlot<TranscoderResponder> facade_;
};

class PushStreamObserverBridge final
    : public vexortc::IPushSingleStreamToCDNObserver {
 public:
  explicit PushStreamObserverBridge(
      const std::shared_ptr<TranscoderResponder>& facade);
  ~PushStreamObserverBridge() override;
  PushStreamObserverBridge(const PushStreamObserverBridge&) = delete;
  PushStreamObserverBridge& operator=(const PushStreamObserverBridge&) = delete;

  void onStreamPushEvent(vexortc::SingleStreamPushEvent event,
                         const char* task_id,
                         int error) override;

 private:
  ObjcWeakSlot<TranscoderResponder> facade_;
};

}  // namespace vexo

#endif  // SDK_OBJC_VEXO_RTC_TRANSCODER_OBSERVER_OCC_H_
