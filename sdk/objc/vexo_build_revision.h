// The source revision the Objective-C API was built from, fixed when the
// tree is configured (sdk/CMakeLists.txt).
#ifndef SDK_OBJC_VEXO_BUILD_REVISION_H_
#define SDK_OBJC_VEXO_BUILD_REVISION_H_

namespace vexo {

// 40 lower-case hexadecimal characters: the git commit of the configured
// tree, or 40 "0" outside a git checkout. A static text.
const char* ObjcBuildRevision();

}  // namespace vexo

#endif  // SDK_OBJC_VEXO_BUILD_REVISION_H_
