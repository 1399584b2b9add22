#include "sdk/objc/vexo_build_revision.h"

#ifndef VEXO_OBJC_BUILD_REVISION
#define VEXO_OBJC_BUILD_REVISION "0000000000000000000000000000000000000000"
#endif

namespace vexo {

const char* ObjcBuildRevision() {
  return VEXO_OBJC_BUILD_REVISION;
}

}  // namespace vexo
