// The renderer of a subscribed video stream as the engine hands it to the
// room layer: every decoded frame of the stream goes to the remote video
// sink the application set (setRemoteVideoSink) for the stream's room id,
// user id and stream index (a played public stream's frames: the sink set
// with setPublicStreamVideoSink for its public stream id), as an
// IVideoFrame in the pixel format the sink asked for (I420, or the decoder's
// own format for kOriginal). The sink is looked up in the canvas manager when
// each frame comes, so a sink set after the stream was subscribed is found;
// without one the frame is dropped. Before the sink, the application's video
// frame observers (registerVideoFrameObserver, held by the frame-data registry)
// see each frame as the remote user's video or screen frame.
//
// Threads: frames come on the media thread of the stream's output
// pipeline; the sink is called under its canvas holder's mutex, so a sink
// that was cleared is no longer called once the setter returned.
#ifndef ENGINE_VIDEO_MANAGER_REMOTE_VIDEO_SINK_RELAY_H_
#define ENGINE_VIDEO_MANAGER_REMOTE_VIDEO_SINK_RELAY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/video_manager/rtc_canvas_manager.h"
#include "media_engine/video/nbr_video_sink_holder.h"

namespace vexo {

class FrameDataObserver;

class RemoteVideoSinkRelay : public nbr::NBRVideoRender {
 public:
  RemoteVideoSinkRelay(std::weak_ptr<RtcCanvasManager> canvases,
                       const std::string& room_id,
                       const std::string& user_id,
                       bool is_screen,
                       std::weak_ptr<FrameDataObserver> observers =
                           std::weak_ptr<FrameDataObserver>());
  // The renderer of a played public stream: its frames go to the sink set
  // with setPublicStreamVideoSink for `public_stream_id` (no frame
  // observer sees them).
  RemoteVideoSinkRelay(std::weak_ptr<RtcCanvasManager> canvases,
                       const std::string& public_stream_id);

  // 0 when a sink took the frame, -1 otherwise.
  int32_t OnFrame(std::unique_ptr<nbr::NBRVideoFrame> frame) override;

 private:
  std::weak_ptr<RtcCanvasManager> canvases_;
  std::weak_ptr<FrameDataObserver> observers_;
  CanvasRecord key_;
};

// The renderer of the stream for the engine of `engine`; null when the
// engine has no media manager or video manager.
std::shared_ptr<nbr::NBRVideoRender> MakeRemoteVideoSinkRelay(
    const EngineContextRef& engine,
    const std::string& room_id,
    const std::string& user_id,
    int32_t stream_index);

// The renderer of the played public stream `public_stream_id` for the
// engine of `engine`; null as above.
std::shared_ptr<nbr::NBRVideoRender> MakePublicStreamVideoSinkRelay(
    const EngineContextRef& engine,
    const std::string& public_stream_id);

}  // namespace vexo

#endif  // ENGINE_VIDEO_MANAGER_REMOTE_VIDEO_SINK_RELAY_H_
