// The process-wide table behind zeroing weak references and associated
// objects, which GCC's Objective-C runtime lacks (ObjcWeakSlot<id> in
// sdk/objc/objc_weak_slot.h, sdk/objc/objc_associated_object.h).
//
// NSObject's -release is replaced once, on the table's first use, through
// the runtime (method_setImplementation). For an object with weak slots or
// associated objects the replacement takes the table lock, decrements the
// reference count (NSDecrementExtraRefCountWasZero) and, when that was the
// last reference, zeroes the object's slots and takes its associated values
// out before it calls -dealloc; the values are released after -dealloc has
// run. A weak load takes the same lock and retains, so it never hands out an
// object whose deallocation began. Other objects take the original
// -release. An object whose class implements -release itself never passes
// through the replacement and cannot be tracked: stores refuse it.
//
// Lock order: the table lock is innermost; no Objective-C message other than
// -retain runs under it.
#ifndef SDK_OBJC_OBJC_WEAK_TABLE_H_
#define SDK_OBJC_OBJC_WEAK_TABLE_H_

#ifdef __OBJC__

#include <objc/objc.h>

#include <cstddef>

namespace vexo {

// Installs the -release replacement (once per process; later calls do
// nothing). The table calls it itself before its first entry.
void InstallObjcWeakTable();

// Whether the table can follow `object`: true for an object whose class
// takes NSObject's (replaced) -release; false for nil and other objects.
bool ObjcWeakTableCanTrack(id object);

// The number of weak slots pointing at `object`; for tests.
size_t ObjcWeakSlotCountForTesting(id object);

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_OBJC_WEAK_TABLE_H_
