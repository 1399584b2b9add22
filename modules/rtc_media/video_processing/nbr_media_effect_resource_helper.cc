#include "modules/rtc_media/video_processing/nbr_media_effect_resource_helper.h"

#include <mutex>

#include "base/media/nbr_resource_dirs.h"

namespace vexo {
namespace {

struct ResourceLocations {
  std::mutex mutex;
  std::string resources;
  std::string beauty_folder;
  std::string node_path;
  std::string model_folder;
};

ResourceLocations& Locations() {
  static ResourceLocations* const locations = new ResourceLocations();
  return *locations;
}

// Fills the empty strings; the caller holds the lock.
void ComputeLocked(ResourceLocations& l) {
  if (l.resources.empty()) {
    l.resources = EffectResourceHelper::ResourcesFolderFor(
        nbr::ResourceBaseDir() + "libCorvaneRTC.so");
  }
  if (l.beauty_folder.empty())
    l.beauty_folder = l.resources + "/basic_beauty";
  if (l.node_path.empty())
    l.node_path =
        l.beauty_folder + "/" + "ComposeMakeup" + "/" + "beauty_Android_lite";
  if (l.model_folder.empty())
    l.model_folder = l.beauty_folder + "/" + "ModelResource";
}

}  // namespace

std::string EffectResourceHelper::ResourcesFolderFor(
    const std::string& image_path) {
  const size_t cut = image_path.find_last_of("/\\");
  return (cut == std::string::npos ? image_path : image_path.substr(0, cut)) +
         "/Resources";
}

std::string EffectResourceHelper::FrameworkFolder() {
  std::string folder = nbr::ResourceBaseDir();
  if (!folder.empty() && folder.back() == '/')
    folder.pop_back();
  return folder;
}

std::string EffectResourceHelper::ResourcesFolder() {
  ResourceLocations& l = Locations();
  std::lock_guard<std::mutex> lock(l.mutex);
  ComputeLocked(l);
  return l.resources;
}

std::string EffectResourceHelper::BasicBeautyFolder() {
  ResourceLocations& l = Locations();
  std::lock_guard<std::mutex> lock(l.mutex);
  ComputeLocked(l);
  return l.beauty_folder;
}

std::string EffectResourceHelper::BeautyNodePath() {
  ResourceLocations& l = Locations();
  std::lock_guard<std::mutex> lock(l.mutex);
  ComputeLocked(l);
  return l.node_path;
}

std::string EffectResourceHelper::ModelFolder() {
  ResourceLocations& l = Locations();
  std::lock_guard<std::mutex> lock(l.mutex);
  ComputeLocked(l);
  return l.model_folder;
}

void EffectResourceHelper::ResetForTesting() {
  ResourceLocations& l = Locations();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.resources.clear();
  l.beauty_folder.clear();
  l.node_path.clear();
  l.model_folder.clear();
}

}  // namespace vexo
