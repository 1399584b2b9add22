#include "engine/media_manager/default_video_event_observer.h"

#include "base/engine/message_bus.h"
#include "base/engine/source_location.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "room/room_bus_params.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {
namespace default_video_event_observer {

constexpr int32_t kFirstLocalVideoFrameCaptured = 50;
constexpr int32_t kLocalVideoSizeChanged = 51;

vexortc::VideoFrameInfo FrameInfo(int32_t width,
                                  int32_t height,
                                  int32_t rotation) {
  vexortc::VideoFrameInfo info;
  info.width = width;
  info.height = height;
  info.rotation = static_cast<decltype(info.rotation)>(rotation);
  return info;
}

}  // namespace default_video_event_observer

void DefaultVideoEventObserver::OnFirstLocalVideoFrameCaptured(
    int32_t stream_index,
    int32_t width,
    int32_t height) {
  namespace dveo = default_video_event_observer;
  BusMessage(kBusEngineCallback, VEXO_FROM_HERE)
      .AddParam("callback_name",
                MakeCallbackNameParam(dveo::kFirstLocalVideoFrameCaptured))
      .AddParam("index", roomparam::MakeStreamIndexMessageValue(stream_index))
      .AddParam("info", roomparam::MakeVideoFrameInfoMessageValue(
                            dveo::FrameInfo(width, height, 0)))
      .Post(engine_);
}

void DefaultVideoEventObserver::OnLocalVideoSizeChanged(int32_t stream_index,
                                                        int32_t width,
                                                        int32_t height,
                                                        int32_t rotation) {
  namespace dveo = default_video_event_observer;
  BusMessage(kBusEngineCallback, VEXO_FROM_HERE)
      .AddParam("callback_name",
                MakeCallbackNameParam(dveo::kLocalVideoSizeChanged))
      .AddParam("room_id", MakeTextParam(std::string()))
      .AddParam("session_id", MakeTextParam(std::string()))
      .AddParam("index", roomparam::MakeStreamIndexMessageValue(stream_index))
      .AddParam("info", roomparam::MakeVideoFrameInfoMessageValue(
                            dveo::FrameInfo(width, height, rotation)))
      .Post(engine_);
}

}  // namespace vexo
