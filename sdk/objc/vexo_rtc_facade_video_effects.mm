#include "sdk/objc/vexo_rtc_facade_video_effects.h"

#include <cstdint>

#include "sdk/objc/vexo_rtc_objc_helpers.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_video_effect.h"

namespace vexo {
namespace facade_video_effects {

// One node-list operation with the texts of `nodes`, freed after the call.
template <typename Operation>
int WithNodeTexts(NSArray* nodes, Operation operation) {
  VexoRtcStringArray texts;
  NSStringArrayToVector(&texts, nodes);
  const int result = operation(texts.strings, texts.count);
  delete[] texts.strings;
  return result;
}

}  // namespace facade_video_effects

vexortc::VirtualBackgroundSource FacadeBackgroundSource(
    VexoRTCVirtualBackgroundSource* source) {
  vexortc::VirtualBackgroundSource record;
  record.sourceType = source.sourceType != 0 ? 1 : 0;
  record.sourceColor = static_cast<uint32_t>(source.sourceColor);
  NSString* path = source.sourcePath;
  record.sourcePath = path ? [path UTF8String] : nullptr;
  return record;
}

int FacadeSetVideoEffectNodes(vexortc::IVideoEffect* effect, NSArray* nodes) {
  if (!effect)
    return 0;
  return facade_video_effects::WithNodeTexts(
      nodes, [effect](const char** texts, int32_t count) {
        return effect->setEffectNodes(texts, count);
      });
}

int FacadeAppendVideoEffectNodes(vexortc::IVideoEffect* effect,
                                 NSArray* nodes) {
  if (!effect)
    return 0;
  return facade_video_effects::WithNodeTexts(
      nodes, [effect](const char** texts, int32_t count) {
        return effect->appendEffectNodes(texts, count);
      });
}

int FacadeRemoveVideoEffectNodes(vexortc::IVideoEffect* effect,
                                 NSArray* nodes) {
  if (!effect)
    return 0;
  return facade_video_effects::WithNodeTexts(
      nodes, [effect](const char** texts, int32_t count) {
        return effect->removeEffectNodes(texts, count);
      });
}

int FacadeSetVideoEffectExpressionDetect(
    vexortc::IVideoEffect* effect,
    VexoRTCExpressionDetectConfig* config) {
  if (!effect)
    return 0;
  vexortc::ExpressionDetectConfig record;
  record.enableAgeDetect = config.enableAgeDetect ? true : false;
  record.enableGenderDetect = config.enableGenderDetect ? true : false;
  record.enableEmotionDetect = config.enableEmotionDetect ? true : false;
  record.enableAttractivenessDetect =
      config.enableAttractivenessDetect ? true : false;
  record.enableHappinessDetect = config.enableHappinessDetect ? true : false;
  return effect->setVideoEffectExpressionDetect(record);
}

int FacadeEnableVirtualBackground(vexortc::IVideoEffect* effect,
                                  VexoRTCVirtualBackgroundSource* source) {
  if (!effect)
    return 0;
  return effect->enableVirtualBackground(FacadeBackgroundSource(source));
}

template <typename Engine>
int FacadeSetBeautyIntensity(Engine* engine,
                             NSUInteger beauty_mode,
                             float intensity) {
  if (!engine)
    return 0;
  const int mode = (beauty_mode == 1 || beauty_mode == 2)
                       ? static_cast<int>(beauty_mode)
                       : 0;
  return engine->setBeautyIntensity(
      static_cast<vexortc::EffectBeautyMode>(mode), intensity);
}

// The two engine interfaces the facades hold.
template int FacadeSetBeautyIntensity<vexortc::IRtcEngine>(vexortc::IRtcEngine*,
                                                           NSUInteger,
                                                           float);
template int FacadeSetBeautyIntensity<vexortc::IDAREvuro>(vexortc::IDAREvuro*,
                                                          NSUInteger,
                                                          float);

}  // namespace vexo
