#include "tests/sdk/objc/dar_evuro_engine_seam.h"

@implementation VexoDAREvuro (RecordingEngineSeam)
- (void)useEngineForTesting:(vexortc::IDAREvuro*)engine {
  _rtcEngine = engine;
}
@end
