// The seam of the engine kit's tests: a kit over an engine double. The test
// gives the double back (nullptr) before the kit goes, so the kit's teardown
// never hands the double to destroyGameRtcEngine.
#ifndef TESTS_SDK_OBJC_ENGINE_KIT_ENGINE_SEAM_H_
#define TESTS_SDK_OBJC_ENGINE_KIT_ENGINE_SEAM_H_

#include "sdk/objc/vexo_rtc_engine_kit.h"

@interface VexoRTCEngineKit (RecordingEngineSeam)
- (void)useEngineForTesting:(vexortc::IRtcEngine*)engine;
@end

#endif  // TESTS_SDK_OBJC_ENGINE_KIT_ENGINE_SEAM_H_
