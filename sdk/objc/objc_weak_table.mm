#include "sdk/objc/objc_weak_table.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "sdk/objc/objc_associated_object.h"
#include "sdk/objc/objc_weak_slot.h"

namespace vexo {
namespace {

struct ObjcAssociatedValue {
  const void* key;
  id value;
  ObjcAssociationPolicy policy;
};

// What the table knows of one object.
struct ObjcTrackedEntry {
  std::vector<id*> weak_slots;
  std::vector<ObjcAssociatedValue> values;
};

struct ObjcWeakTableState {
  std::mutex mutex;
  std::unordered_map<id, ObjcTrackedEntry> entries;
  // Entries in `entries`; lets -release skip the lock while nothing is
  // tracked.
  std::atomic<size_t> tracked{0};
  IMP original_release = nullptr;
};

// Never destroyed: -release runs until the process ends.
ObjcWeakTableState& WeakTableState() {
  static ObjcWeakTableState* state = new ObjcWeakTableState();
  return *state;
}

void ReleaseAssociatedValue(const ObjcAssociatedValue& value) {
  if (value.policy != ObjcAssociationPolicy::kAssign)
    [value.value release];
}

void ObjcTrackedRelease(id self, SEL cmd) {
  ObjcWeakTableState& state = WeakTableState();
  if (state.tracked.load(std::memory_order_acquire) == 0) {
    state.original_release(self, cmd);
    return;
  }
  std::vector<ObjcAssociatedValue> values;
  {
    std::unique_lock<std::mutex> lock(state.mutex);
    auto it = state.entries.find(self);
    if (it == state.entries.end()) {
      lock.unlock();
      state.original_release(self, cmd);
      return;
    }
    if (!NSDecrementExtraRefCountWasZero(self))
      return;
    for (id* slot : it->second.weak_slots)
      *slot = nil;
    values = std::move(it->second.values);
    state.entries.erase(it);
    state.tracked.fetch_sub(1, std::memory_order_release);
  }
  [self dealloc];
  for (const ObjcAssociatedValue& value : values)
    ReleaseAssociatedValue(value);
}

// Under the table lock: the entry of `object`, made when absent.
ObjcTrackedEntry& EntryLocked(ObjcWeakTableState& state, id object) {
  auto inserted = state.entries.try_emplace(object);
  if (inserted.second)
    state.tracked.fetch_add(1, std::memory_order_release);
  return inserted.first->second;
}

// Under the table lock: drops the entry when nothing refers to it any more.
void PruneLocked(ObjcWeakTableState& state, id object) {
  auto it = state.entries.find(object);
  if (it != state.entries.end() && it->second.weak_slots.empty() &&
      it->second.values.empty()) {
    state.entries.erase(it);
    state.tracked.fetch_sub(1, std::memory_order_release);
  }
}

// The runtime copies a method's implementation into the dispatch tables of
// the classes that already took messages, and changing NSObject's method
// later does not reach all of them; so the replacement goes in when the
// library loads, before application classes take their first message.
__attribute__((constructor)) void InstallObjcWeakTableAtLoad() {
  InstallObjcWeakTable();
}

}  // namespace

void InstallObjcWeakTable() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Runtime calls only: this runs from a load-time constructor, before
    // the module's own selectors and classes are registered.
    Method method = class_getInstanceMethod(objc_getClass("NSObject"),
                                            sel_registerName("release"));
    WeakTableState().original_release = method_setImplementation(
        method, reinterpret_cast<IMP>(&ObjcTrackedRelease));
  });
}

bool ObjcWeakTableCanTrack(id object) {
  if (!object)
    return false;
  InstallObjcWeakTable();
  // The implementation the object's messages reach: a class whose dispatch
  // table kept the original -release is refused like one that overrides it.
  return class_getMethodImplementation(object_getClass(object),
                                       sel_registerName("release")) ==
         reinterpret_cast<IMP>(&ObjcTrackedRelease);
}

size_t ObjcWeakSlotCountForTesting(id object) {
  ObjcWeakTableState& state = WeakTableState();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto it = state.entries.find(object);
  return it == state.entries.end() ? 0 : it->second.weak_slots.size();
}

id ObjcWeakSlot<id>::Store(id object) {
  if (object && !ObjcWeakTableCanTrack(object)) {
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << "weak reference refused: class "
        << class_getName(object_getClass(object))
        << " implements -release itself";
    object = nil;
  }
  ObjcWeakTableState& state = WeakTableState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (object_ == object)
    return object_;
  if (object_) {
    auto it = state.entries.find(object_);
    if (it != state.entries.end()) {
      std::vector<id*>& slots = it->second.weak_slots;
      slots.erase(std::remove(slots.begin(), slots.end(), &object_),
                  slots.end());
    }
    PruneLocked(state, object_);
  }
  object_ = object;
  if (object)
    EntryLocked(state, object).weak_slots.push_back(&object_);
  return object_;
}

id ObjcWeakSlot<id>::LoadRetained() {
  ObjcWeakTableState& state = WeakTableState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return object_ ? [object_ retain] : nil;
}

bool ObjcSetAssociatedObject(id object,
                             const void* key,
                             id value,
                             ObjcAssociationPolicy policy) {
  if (!ObjcWeakTableCanTrack(object)) {
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << "associated object refused: "
        << (object ? class_getName(object_getClass(object)) : "nil object");
    return false;
  }
  ObjcAssociatedValue stored{key, value, policy};
  if (value && policy == ObjcAssociationPolicy::kRetainNonatomic)
    stored.value = [value retain];
  else if (value && policy == ObjcAssociationPolicy::kCopyNonatomic)
    stored.value = [value copy];
  ObjcAssociatedValue replaced{key, nil, ObjcAssociationPolicy::kAssign};
  {
    ObjcWeakTableState& state = WeakTableState();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<ObjcAssociatedValue>& values =
        EntryLocked(state, object).values;
    auto it = std::find_if(
        values.begin(), values.end(),
        [key](const ObjcAssociatedValue& v) { return v.key == key; });
    if (it != values.end()) {
      replaced = *it;
      if (stored.value)
        *it = stored;
      else
        values.erase(it);
    } else if (stored.value) {
      values.push_back(stored);
    }
    PruneLocked(state, object);
  }
  ReleaseAssociatedValue(replaced);
  return true;
}

id ObjcCopyAssociatedObject(id object, const void* key) {
  if (!object)
    return nil;
  ObjcWeakTableState& state = WeakTableState();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto it = state.entries.find(object);
  if (it == state.entries.end())
    return nil;
  for (const ObjcAssociatedValue& value : it->second.values) {
    if (value.key == key)
      return [value.value retain];
  }
  return nil;
}

}  // namespace vexo
