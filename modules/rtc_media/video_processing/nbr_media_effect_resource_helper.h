// EffectResourceHelper: where the effect resources shipped with the
// framework live. The resources folder is "Resources" beside the framework's
// own file (nbr::ResourceBaseDir, found with dladdr); the basic beauty's
// node and models are below it. Each location is computed on first use and
// kept; the computation runs under one lock, so concurrent first calls never
// write the same string at once.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_NBR_MEDIA_EFFECT_RESOURCE_HELPER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_NBR_MEDIA_EFFECT_RESOURCE_HELPER_H_

#include <string>

namespace vexo {

class EffectResourceHelper {
 public:
  // The framework's folder: ResourceBaseDir() without its final "/".
  static std::string FrameworkFolder();
  // FrameworkFolder() + "/Resources".
  static std::string ResourcesFolder();
  // ResourcesFolder() + "/basic_beauty".
  static std::string BasicBeautyFolder();
  // BasicBeautyFolder() + "/ComposeMakeup/beauty_Android_lite".
  static std::string BeautyNodePath();
  // BasicBeautyFolder() + "/ModelResource".
  static std::string ModelFolder();

  // The resources folder of a framework image at `image_path`: the path up
  // to its last slash or backslash (the whole path without one) +
  // "/Resources".
  static std::string ResourcesFolderFor(const std::string& image_path);

  // Forgets the kept locations; for tests that move the base folder.
  static void ResetForTesting();
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_NBR_MEDIA_EFFECT_RESOURCE_HELPER_H_
