#include "sdk/objc/vexo_rtc_ios_cache_util.h"

#include <gtest/gtest.h>

#include "sdk/objc/objc_bridge_scope.h"

// A class no cache archive may bring back.
@interface VexoForeignArchived : NSObject <NSCoding>
@end
@implementation VexoForeignArchived
- (instancetype)initWithCoder:(NSCoder*)coder {
  return [super init];
}
- (void)encodeWithCoder:(NSCoder*)coder {
}
@end

namespace vexo {
namespace {

NSString* const kCacheKey = @"VexoiOSCacheUtilCacheKey";

void StoreInDefaults(id value) {
  [[NSUserDefaults standardUserDefaults] setObject:value forKey:kCacheKey];
}

TEST(VexoRtciOSCacheUtilTest, EmptyWithoutStoredValueAndDestoryKeepsIt) {
  ObjcBridgeScope scope;
  VexoRtciOSCacheUtil* shared = [VexoRtciOSCacheUtil sharedInstance];
  ASSERT_NE(nil, shared);
  EXPECT_EQ(0u, [shared.cacheDict count]);
  [VexoRtciOSCacheUtil destory];
  EXPECT_EQ(shared, [VexoRtciOSCacheUtil sharedInstance]);
}

TEST(VexoRtciOSCacheUtilTest, ValuesSurviveThroughTheUserDefaults) {
  ObjcBridgeScope scope;
  VexoRtciOSCacheUtil* shared = [VexoRtciOSCacheUtil sharedInstance];
  [shared addString:@"value" Key:@"text"];
  [shared addNumber:[NSNumber numberWithInt:42] Key:@"number"];
  [shared addString:@"gone" Key:@"removed"];
  [shared addString:nil Key:@"removed"];
  [shared addString:@"ignored" Key:nil];
  EXPECT_EQ(nil, [shared getObjectWithKey:@"removed"]);
  [shared updateCache];
  // What the next process reads.
  VexoRtciOSCacheUtil* next = [LoadCacheUtilFromUserDefaults() autorelease];
  EXPECT_NE(shared, next);
  EXPECT_TRUE([[next getObjectWithKey:@"text"] isEqual:@"value"]);
  EXPECT_EQ(42, [[next getObjectWithKey:@"number"] intValue]);
  EXPECT_EQ(nil, [next getObjectWithKey:@"removed"]);
  [next addString:@"more" Key:@"text2"];  // Still mutable.
  EXPECT_TRUE([[next getObjectWithKey:@"text2"] isEqual:@"more"]);
}

TEST(VexoRtciOSCacheUtilTest, ArchiveWithoutDictionaryGivesEmptyStore) {
  ObjcBridgeScope scope;
  VexoRtciOSCacheUtil* empty = [[[VexoRtciOSCacheUtil alloc] init] autorelease];
  empty.cacheDict = nil;
  StoreInDefaults([NSKeyedArchiver archivedDataWithRootObject:empty]);
  VexoRtciOSCacheUtil* loaded = [LoadCacheUtilFromUserDefaults() autorelease];
  ASSERT_NE(nil, loaded.cacheDict);
  EXPECT_EQ(0u, [loaded.cacheDict count]);
}

// Stored values naming other classes, or that are no archive at all, are
// never unarchived.
TEST(VexoRtciOSCacheUtilTest, ForeignOrBrokenStoredValuesGiveEmptyStore) {
  ObjcBridgeScope scope;
  VexoRtciOSCacheUtil* carrier =
      [[[VexoRtciOSCacheUtil alloc] init] autorelease];
  VexoForeignArchived* foreign =
      [[[VexoForeignArchived alloc] init] autorelease];
  [carrier.cacheDict setObject:foreign forKey:@"payload"];
  NSData* hostile = [NSKeyedArchiver archivedDataWithRootObject:carrier];
  EXPECT_FALSE(CacheArchiveHasOnlyAllowedClasses(hostile));
  NSData* array_root = [NSKeyedArchiver
      archivedDataWithRootObject:[NSArray arrayWithObject:@"x"]];
  const char garbage[] = "not an archive";
  NSData* broken = [NSData dataWithBytes:garbage length:sizeof(garbage)];
  id values[] = {hostile, array_root, broken, @"a string, not data"};
  for (id value : values) {
    StoreInDefaults(value);
    VexoRtciOSCacheUtil* loaded = [LoadCacheUtilFromUserDefaults() autorelease];
    ASSERT_NE(nil, loaded);
    EXPECT_EQ(0u, [loaded.cacheDict count]);
  }
}

}  // namespace
}  // namespace vexo
