// Small holders of objects that other parties hand to the engine:
// ScreenCaptureContextHolder keeps the application's capture context
// retained; EncodedFramePusher carries externally encoded audio into the
// media engine for the local main stream; VideoSinkHolder keeps the
// application's video sink of one canvas and hands frames to it.
#ifndef ENGINE_FRAMES_MEDIA_HOLDERS_H_
#define ENGINE_FRAMES_MEDIA_HOLDERS_H_

#include <memory>
#include <mutex>
#include <string>

#include "engine/media_manager/rtc_media_stream_context.h"
#include "engine/media_manager/screen_capture_service.h"
#include "media_engine/framework/nbr_media_unit.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexo {

// The engine kit's screen-capture context: on this platform it takes any
// configuration and ignores stop and extension messages.
class ScreenCaptureContextHolder : public ScreenCaptureContext {
 public:
  explicit ScreenCaptureContextHolder(void* context);
  ~ScreenCaptureContextHolder() override;
  int SetConfig(const std::string& config) override {
    (void)config;
    return 0;
  }
  void Stop() override {}
  void SendMessage(const char* data, unsigned length) override {
    (void)data, (void)length;
  }
  void* context() const { return context_; }

 private:
  void* context_ = nullptr;
};

// The media engine's transport of externally encoded media.
class MediaTransport {
 public:
  virtual ~MediaTransport() = default;
  // 0 on success.
  virtual int SendEncodedAudio(
      const MediaStreamRecord& stream,
      std::unique_ptr<nbr::NBREncodedAudioUnit> unit) = 0;
};

class EncodedFramePusher {
 public:
  // Not owned; null removes it.
  void SetMediaTransport(MediaTransport* transport);
  // Screen streams (index 1) are ignored.
  void SetLocalStream(std::shared_ptr<const MediaStreamRecord> stream);
  void ClearLocalStream(const std::string& stream_id);
  // True when the transport took the frame's unit; the frame is left empty.
  bool PushEncodedAudioFrame(vexortc::IEncodedAudioFrame* frame);
  // Not supported here: always false, the frame untouched.
  bool PushEncodedVideoFrame(vexortc::IEncodedVideoFrame* frame);

 private:
  std::recursive_mutex mutex_;
  std::shared_ptr<const MediaStreamRecord> stream_;
  MediaTransport* transport_ = nullptr;
};

class VideoSinkHolder {
 public:
  // `required_format` 1: I420 in CPU memory; anything else: as it comes.
  explicit VideoSinkHolder(int required_format)
      : required_format_(required_format) {}
  virtual ~VideoSinkHolder();
  // Never waits: a frame that meets a sink change or another delivery is
  // dropped (false).
  virtual bool DeliverFrame(std::unique_ptr<nbr::NBRVideoFrame> frame);

  // Releases the previous sink (once) when it differs from `sink`.
  void SetSink(vexortc::IVideoSink* sink);
  vexortc::IVideoSink* GetSink();
  int GetRequiredFormat() const { return required_format_; }
  int GetRenderElapse();
  std::unique_ptr<nbr::NBRVideoFrame> PrepareFrame(
      std::unique_ptr<nbr::NBRVideoFrame> frame);

 private:
  std::recursive_mutex mutex_;
  vexortc::IVideoSink* sink_ = nullptr;
  const int required_format_;
};

}  // namespace vexo

#endif  // ENGINE_FRAMES_MEDIA_HOLDERS_H_
