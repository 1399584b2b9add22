// The effect forwarders the engine kit and the video object share: node
// lists, expression detection and virtual backgrounds over the engine's
// video-effect interface, and the beauty intensity over either engine
// interface (`Engine` is vexortc::IRtcEngine or vexortc::IDAREvuro, the two
// forms made in the source file). A null effect interface or engine makes
// no call and gives 0. Any thread (the facades call them on the
// application's).
#ifndef SDK_OBJC_VEXO_RTC_FACADE_VIDEO_EFFECTS_H_
#define SDK_OBJC_VEXO_RTC_FACADE_VIDEO_EFFECTS_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

@class VexoRTCExpressionDetectConfig;
@class VexoRTCVirtualBackgroundSource;

#include "vexortc/vexo_rtc_video_effect.h"

namespace vexo {

// The engine's record of a background source: type 1 for any non-zero
// type; the path (the text lives as long as the current autorelease pool)
// only when there is one.
vexortc::VirtualBackgroundSource FacadeBackgroundSource(
    VexoRTCVirtualBackgroundSource* source);

// The effect's answer for the texts of the NSString elements of `nodes`
// (held for the one call) as its whole node list, as nodes added, or as
// nodes removed.
int FacadeSetVideoEffectNodes(vexortc::IVideoEffect* effect, NSArray* nodes);
int FacadeAppendVideoEffectNodes(vexortc::IVideoEffect* effect, NSArray* nodes);
int FacadeRemoveVideoEffectNodes(vexortc::IVideoEffect* effect, NSArray* nodes);
// The effect's answer for the detections `config` switches on (nil: none).
int FacadeSetVideoEffectExpressionDetect(vexortc::IVideoEffect* effect,
                                         VexoRTCExpressionDetectConfig* config);
// The effect's answer for the record of `source` (FacadeBackgroundSource).
int FacadeEnableVirtualBackground(vexortc::IVideoEffect* effect,
                                  VexoRTCVirtualBackgroundSource* source);

// The engine's answer for beauty mode `beauty_mode` (1 and 2 pass, others
// as 0) at `intensity`.
template <typename Engine>
int FacadeSetBeautyIntensity(Engine* engine,
                             NSUInteger beauty_mode,
                             float intensity);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_FACADE_VIDEO_EFFECTS_H_
