#include "engine/video_manager/remote_video_sink_relay.h"

#include <mutex>
#include <utility>

#include "engine/engine_service_components.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "media_engine/video/video_frame_impl.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "vexortc/vexo_rtc_media_defines.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {

RemoteVideoSinkRelay::RemoteVideoSinkRelay(
    std::weak_ptr<RtcCanvasManager> canvases,
    const std::string& room_id,
    const std::string& user_id,
    bool is_screen,
    std::weak_ptr<FrameDataObserver> observers)
    : canvases_(std::move(canvases)), observers_(std::move(observers)) {
  key_.room_id = room_id;
  key_.user_id = user_id;
  key_.is_screen = is_screen;
}

RemoteVideoSinkRelay::RemoteVideoSinkRelay(
    std::weak_ptr<RtcCanvasManager> canvases,
    const std::string& public_stream_id)
    : canvases_(std::move(canvases)) {
  key_.stream_id = public_stream_id;
}

int32_t RemoteVideoSinkRelay::OnFrame(
    std::unique_ptr<nbr::NBRVideoFrame> frame) {
  if (!frame)
    return -1;
  if (std::shared_ptr<FrameDataObserver> observers = observers_.lock())
    observers->OnRemoteUserVideoFrame(key_.room_id, key_.user_id,
                                      key_.is_screen, *frame);
  std::shared_ptr<RtcCanvasManager> canvases = canvases_.lock();
  if (!canvases)
    return -1;
  std::shared_ptr<CanvasObserverHolder> holder;
  canvases->QueryCanvas(
      key_, [&holder](int32_t, uint32_t, ViewHandle,
                      std::shared_ptr<CanvasObserverHolder> stored) {
        holder = std::move(stored);
      });
  if (!holder)
    return -1;
  std::lock_guard<std::recursive_mutex> lock(holder->mutex());
  vexortc::IVideoSink* sink = holder->observer();
  if (!sink)
    return -1;
  std::unique_ptr<VideoFrameImpl> shown = WrapVideoFrame(std::move(frame));
  if (holder->format() == vexortc::IVideoSink::kI420 &&
      shown->pixelFormat() != vexortc::kVideoPixelFormatI420)
    shown->toI420();
  sink->onFrame(shown.get());
  return 0;
}

std::shared_ptr<nbr::NBRVideoRender> MakeRemoteVideoSinkRelay(
    const EngineContextRef& engine,
    const std::string& room_id,
    const std::string& user_id,
    int32_t stream_index) {
  std::shared_ptr<RtcMediaManager> media = GetMediaManagerComponent(engine);
  std::shared_ptr<DarEvuroManager> video =
      media ? media->GetVideoManager().lock() : nullptr;
  if (!video)
    return nullptr;
  return std::make_shared<RemoteVideoSinkRelay>(
      video->GetCanvasManager(), room_id, user_id, stream_index == 1,
      media->GetFrameDataObserver());
}

std::shared_ptr<nbr::NBRVideoRender> MakePublicStreamVideoSinkRelay(
    const EngineContextRef& engine,
    const std::string& public_stream_id) {
  std::shared_ptr<RtcMediaManager> media = GetMediaManagerComponent(engine);
  std::shared_ptr<DarEvuroManager> video =
      media ? media->GetVideoManager().lock() : nullptr;
  if (!video)
    return nullptr;
  return std::make_shared<RemoteVideoSinkRelay>(video->GetCanvasManager(),
                                                public_stream_id);
}

}  // namespace vexo
