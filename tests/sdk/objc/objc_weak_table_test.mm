#include "sdk/objc/objc_weak_table.h"

#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sdk/objc/objc_associated_object.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/objc_weak_slot.h"

// Counts its live instances and -dealloc calls.
static std::atomic<int> weak_probe_live{0};
static std::atomic<int> weak_probe_deallocs{0};

@interface VexoWeakProbe : NSObject
@end
@implementation VexoWeakProbe
- (instancetype)init {
  if ((self = [super init]))
    weak_probe_live.fetch_add(1);
  return self;
}
- (void)dealloc {
  weak_probe_live.fetch_sub(1);
  weak_probe_deallocs.fetch_add(1);
  [super dealloc];
}
@end

// A probe whose -copy makes a new probe.
@interface VexoCopyProbe : VexoWeakProbe <NSCopying>
@end
@implementation VexoCopyProbe
- (id)copyWithZone:(NSZone*)zone {
  return [[VexoCopyProbe allocWithZone:zone] init];
}
@end

// A class that keeps its own reference counting: the table cannot follow it.
@interface VexoOwnReleaseProbe : NSObject
@end
@implementation VexoOwnReleaseProbe
- (oneway void)release {
  [super release];
}
@end

namespace vexo {
namespace {

TEST(ObjcWeakTableTest, SlotReadsNilAfterTheLastRelease) {
  ObjcBridgeScope scope;
  VexoWeakProbe* probe = [[VexoWeakProbe alloc] init];
  ObjcWeakSlot<id> slot(probe);
  ObjcWeakSlot<id> second(probe);
  EXPECT_EQ(2u, ObjcWeakSlotCountForTesting(probe));
  id loaded = slot.LoadRetained();
  EXPECT_EQ(probe, loaded);
  [probe release];  // The load still holds it.
  id again = second.LoadRetained();
  EXPECT_EQ(probe, again);
  [again release];
  [loaded release];  // The last reference: both slots zeroed.
  EXPECT_EQ(nil, slot.LoadRetained());
  EXPECT_EQ(nil, second.LoadRetained());
  EXPECT_EQ(0, weak_probe_live.load());
}

TEST(ObjcWeakTableTest, AutoreleasedObjectIsFollowedThroughThePool) {
  ObjcWeakSlot<id> slot;
  {
    ObjcBridgeScope scope;
    slot.Store([[[VexoWeakProbe alloc] init] autorelease]);
    id loaded = slot.LoadRetained();
    EXPECT_NE(nil, loaded);
    [loaded release];
  }
  EXPECT_EQ(nil, slot.LoadRetained());
  EXPECT_EQ(0, weak_probe_live.load());
}

TEST(ObjcWeakTableTest, StoreOverAndDestroyLeaveTheTable) {
  ObjcBridgeScope scope;
  VexoWeakProbe* first = [[VexoWeakProbe alloc] init];
  VexoWeakProbe* second = [[VexoWeakProbe alloc] init];
  {
    ObjcWeakSlot<id> slot(first);
    slot.Store(second);
    EXPECT_EQ(0u, ObjcWeakSlotCountForTesting(first));
    EXPECT_EQ(1u, ObjcWeakSlotCountForTesting(second));
  }
  EXPECT_EQ(0u, ObjcWeakSlotCountForTesting(second));
  [first release];
  [second release];
  EXPECT_EQ(0, weak_probe_live.load());
}

TEST(ObjcWeakTableTest, ClassWithItsOwnReleaseIsRefused) {
  ObjcBridgeScope scope;
  VexoOwnReleaseProbe* own = [[VexoOwnReleaseProbe alloc] init];
  ObjcWeakSlot<id> slot;
  EXPECT_EQ(nil, slot.Store(own));
  EXPECT_EQ(nil, slot.LoadRetained());
  EXPECT_FALSE(ObjcSetAssociatedObject(
      own, "key", @"value", ObjcAssociationPolicy::kRetainNonatomic));
  EXPECT_FALSE(ObjcWeakTableCanTrack(nil));
  [own release];
}

// Loads race the last release on another thread: every object is freed
// exactly once and a load yields the object or nil, never a freed one.
TEST(ObjcWeakTableTest, LoadsRaceTheLastRelease) {
  const int kRounds = 2000;
  const int deallocs_before = weak_probe_deallocs.load();
  for (int round = 0; round < kRounds; ++round) {
    VexoWeakProbe* probe = [[VexoWeakProbe alloc] init];
    ObjcWeakSlot<id> slot(probe);
    std::atomic<bool> go{false};
    std::thread loader([&] {
      ObjcBridgeScope scope;
      while (!go.load()) {
      }
      for (int i = 0; i < 4; ++i) {
        id loaded = slot.LoadRetained();
        if (loaded) {
          EXPECT_TRUE([loaded isKindOfClass:[VexoWeakProbe class]]);
          [loaded release];
        }
      }
    });
    go.store(true);
    [probe release];
    loader.join();
    EXPECT_EQ(nil, slot.LoadRetained());
  }
  EXPECT_EQ(kRounds, weak_probe_deallocs.load() - deallocs_before);
  EXPECT_EQ(0, weak_probe_live.load());
}

struct AssociationCase {
  ObjcAssociationPolicy policy;
  bool same_object;  // The stored value is the one given.
  bool kept_alive;   // The table holds the given value.
};

TEST(ObjcAssociatedObjectTest, PoliciesKeepAndReleaseTheirValues) {
  const AssociationCase cases[] = {
      {ObjcAssociationPolicy::kRetainNonatomic, true, true},
      {ObjcAssociationPolicy::kCopyNonatomic, false, false},
      {ObjcAssociationPolicy::kAssign, true, false},
  };
  static const char kKey = 0;
  for (const AssociationCase& c : cases) {
    ObjcBridgeScope scope;
    VexoWeakProbe* owner = [[VexoWeakProbe alloc] init];
    VexoCopyProbe* value = [[VexoCopyProbe alloc] init];
    ObjcWeakSlot<id> value_slot(value);
    ASSERT_TRUE(ObjcSetAssociatedObject(owner, &kKey, value, c.policy));
    id read = ObjcCopyAssociatedObject(owner, &kKey);
    EXPECT_EQ(c.same_object, read == value);
    EXPECT_TRUE([read isKindOfClass:[VexoCopyProbe class]]);
    [read release];
    [value release];
    id kept = value_slot.LoadRetained();
    EXPECT_EQ(c.kept_alive, kept != nil);
    [kept release];
    [owner release];  // Releases a retained value or the copy.
    EXPECT_EQ(nil, value_slot.LoadRetained());
    EXPECT_EQ(0, weak_probe_live.load());
  }
}

TEST(ObjcAssociatedObjectTest, ReplacingAndRemovingReleaseTheOldValue) {
  ObjcBridgeScope scope;
  static const char kKey = 0;
  VexoWeakProbe* owner = [[VexoWeakProbe alloc] init];
  VexoWeakProbe* first = [[VexoWeakProbe alloc] init];
  ObjcSetAssociatedObject(owner, &kKey, first,
                          ObjcAssociationPolicy::kRetainNonatomic);
  [first release];
  EXPECT_EQ(2, weak_probe_live.load());
  ObjcSetAssociatedObject(owner, &kKey, nil,
                          ObjcAssociationPolicy::kRetainNonatomic);
  EXPECT_EQ(1, weak_probe_live.load());
  EXPECT_EQ(nil, ObjcCopyAssociatedObject(owner, &kKey));
  [owner release];
  EXPECT_EQ(0, weak_probe_live.load());
}

}  // namespace
}  // namespace vexo
