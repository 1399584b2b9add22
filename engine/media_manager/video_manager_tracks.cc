#include "engine/media_manager/video_manager_tracks.h"

#include <mutex>
#include <utility>

namespace vexo {
namespace video_manager_tracks {

std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<VideoManagerTrackFactory>& Factory() {
  static auto* factory = new std::shared_ptr<VideoManagerTrackFactory>();
  return *factory;
}

}  // namespace video_manager_tracks

void SetDefaultVideoManagerTrackFactory(
    std::shared_ptr<VideoManagerTrackFactory> factory) {
  std::lock_guard<std::mutex> lock(video_manager_tracks::FactoryMutex());
  video_manager_tracks::Factory() = std::move(factory);
}

std::shared_ptr<VideoManagerTrackFactory> GetDefaultVideoManagerTrackFactory() {
  std::lock_guard<std::mutex> lock(video_manager_tracks::FactoryMutex());
  return video_manager_tracks::Factory();
}

}  // namespace vexo
