#include "engine/media_manager/video_manager_tracks.h"

#include <mutex>
#include <utility>
#include <vector>

#include "base/engine/not_available.h"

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

// Whether the factory was ever set; guarded by FactoryMutex().
bool g_factory_set = false;

}  // namespace video_manager_tracks

std::vector<vexortc::DeviceCollectionEntry>
VideoManagerTrackFactory::ListCameraDevices(const EngineContextRef& engine) {
  (void)engine;
  return NotAvailable<std::vector<vexortc::DeviceCollectionEntry>>(
      "video track factory", "ListCameraDevices");
}

void SetDefaultVideoManagerTrackFactory(
    std::shared_ptr<VideoManagerTrackFactory> factory) {
  std::lock_guard<std::mutex> lock(video_manager_tracks::FactoryMutex());
  video_manager_tracks::Factory() = std::move(factory);
  video_manager_tracks::g_factory_set = true;
}

bool SetDefaultVideoManagerTrackFactoryIfUnset(
    std::shared_ptr<VideoManagerTrackFactory> factory) {
  std::lock_guard<std::mutex> lock(video_manager_tracks::FactoryMutex());
  if (video_manager_tracks::g_factory_set)
    return false;
  video_manager_tracks::Factory() = std::move(factory);
  video_manager_tracks::g_factory_set = true;
  return true;
}

std::shared_ptr<VideoManagerTrackFactory> GetDefaultVideoManagerTrackFactory() {
  std::lock_guard<std::mutex> lock(video_manager_tracks::FactoryMutex());
  return video_manager_tracks::Factory();
}

}  // namespace vexo
