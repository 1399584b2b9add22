// The seam of the video object's tests: a video object over an engine
// double. Such an object does not hold the process's engine, so its
// teardown only forgets the double.
#ifndef TESTS_SDK_OBJC_DAR_EVURO_ENGINE_SEAM_H_
#define TESTS_SDK_OBJC_DAR_EVURO_ENGINE_SEAM_H_

#include "sdk/objc/vexo_dar_evuro.h"

@interface VexoDAREvuro (RecordingEngineSeam)
- (void)useEngineForTesting:(vexortc::IDAREvuro*)engine;
@end

#endif  // TESTS_SDK_OBJC_DAR_EVURO_ENGINE_SEAM_H_
