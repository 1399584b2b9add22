// The engine video manager's local tracks over the media engine's video
// input pipeline and local video track, and its camera watcher over the
// camera device observer. The engine factory installs it as the process's
// default factory (InstallDefaultVideoTrackFactory) before it makes the
// first engine.
#ifndef ENGINE_VIDEO_TRACK_VIDEO_MANAGER_TRACK_FACTORY_H_
#define ENGINE_VIDEO_TRACK_VIDEO_MANAGER_TRACK_FACTORY_H_

#include <memory>
#include <string>

#include "engine/media_manager/video_manager_tracks.h"

namespace vexo {

class VideoCaptureSourceFactory;

namespace video_tracks {

class PipelineVideoTrackFactory : public VideoManagerTrackFactory {
 public:
  // `cameras` makes the capture sources; none: the platform's.
  explicit PipelineVideoTrackFactory(
      std::shared_ptr<VideoCaptureSourceFactory> cameras = nullptr);
  ~PipelineVideoTrackFactory() override;

  std::shared_ptr<VideoManagerTrack> CreateLocalVideoTrack(
      const EngineContextRef& engine,
      int32_t index,
      const LocalVideoTrackParams& params) override;
  // The media engine's remote video track of the stream; frames reach the
  // application through the media manager's frame observer, so the
  // registry is not kept here.
  std::shared_ptr<VideoManagerRemoteTrack> CreateRemoteVideoTrack(
      const EngineContextRef& engine,
      const std::string& stream_id,
      void* frame_data_registry) override;
  std::unique_ptr<VideoDeviceWatcher> CreateDeviceWatcher(
      const EngineContextRef& engine,
      VideoDeviceStateListener* listener) override;
  // The camera capture layer's device list.
  std::vector<vexortc::DeviceCollectionEntry> ListCameraDevices(
      const EngineContextRef& engine) override;

 private:
  std::shared_ptr<VideoCaptureSourceFactory> cameras_;
};

}  // namespace video_tracks
}  // namespace vexo

#endif  // ENGINE_VIDEO_TRACK_VIDEO_MANAGER_TRACK_FACTORY_H_
