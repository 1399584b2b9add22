// Associated objects, standing in for the Objective-C runtime's
// objc_setAssociatedObject and objc_getAssociatedObject, which GCC's
// runtime lacks. Values live in the weak table's entry of their object
// (sdk/objc/objc_weak_table.h), keyed by address, and are released when the
// object's last reference goes. Any thread.
#ifndef SDK_OBJC_OBJC_ASSOCIATED_OBJECT_H_
#define SDK_OBJC_OBJC_ASSOCIATED_OBJECT_H_

#ifdef __OBJC__

#include <objc/objc.h>

namespace vexo {

enum class ObjcAssociationPolicy {
  kAssign,           // Stored as it is: neither retained nor zeroed.
  kRetainNonatomic,  // Retained; released when replaced or at deallocation.
  kCopyNonatomic,    // Copied (-copy); the copy is released like a retain.
};

// Attaches `value` to `object` under `key`, releasing the value it replaces
// (after the table lock is let go). A nil value removes the key. Returns
// false, with one error line, when `object` is nil or cannot be tracked
// (its class implements -release itself).
bool ObjcSetAssociatedObject(id object,
                             const void* key,
                             id value,
                             ObjcAssociationPolicy policy);

// The value under `key`, retained under the table lock (the caller releases
// it); nil when there is none.
id ObjcCopyAssociatedObject(id object, const void* key);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_OBJC_ASSOCIATED_OBJECT_H_
