#include "tests/sdk/objc/engine_kit_engine_seam.h"

@implementation VexoRTCEngineKit (RecordingEngineSeam)
- (void)useEngineForTesting:(vexortc::IRtcEngine*)engine {
  _rtcEngine = engine;
}
@end
