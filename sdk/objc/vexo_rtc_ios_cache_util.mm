#include "sdk/objc/vexo_rtc_ios_cache_util.h"

#include <mutex>

#include "base/engine/engine_log.h"

namespace {

NSString* const kVexoCacheUtilDefaultsKey = @"VexoiOSCacheUtilCacheKey";

// The classes a stored archive may name: the store, its dictionary and the
// values the add methods take (with their superclasses, which archives
// list too).
NSSet* CacheUtilAllowedClassNames() {
  return [NSSet setWithObjects:@"VexoRtciOSCacheUtil", @"NSObject",
                               @"NSDictionary", @"NSMutableDictionary",
                               @"NSString", @"NSMutableString", @"NSNumber",
                               @"NSValue", @"NSData", @"NSMutableData", nil];
}

// Whether `value` (a class record of the archive, or anything else) only
// names allowed classes.
bool CacheUtilClassRecordAllowed(id value, NSSet* allowed) {
  if (![value isKindOfClass:[NSDictionary class]])
    return true;
  id name = [value objectForKey:@"$classname"];
  if (name && (![name isKindOfClass:[NSString class]] ||
               ![allowed containsObject:name]))
    return false;
  id classes = [value objectForKey:@"$classes"];
  if (classes) {
    if (![classes isKindOfClass:[NSArray class]])
      return false;
    for (id each in classes) {
      if (![each isKindOfClass:[NSString class]] ||
          ![allowed containsObject:each])
        return false;
    }
  }
  return true;
}

}  // namespace

namespace vexo {

bool CacheArchiveHasOnlyAllowedClasses(NSData* archive) {
  if (![archive isKindOfClass:[NSData class]] || [archive length] == 0)
    return false;
  id plist = nil;
  @try {
    plist = [NSPropertyListSerialization
        propertyListWithData:archive
                     options:NSPropertyListImmutable
                      format:NULL
                       error:NULL];
  } @catch (NSException* exception) {
    plist = nil;
  }
  if (![plist isKindOfClass:[NSDictionary class]])
    return false;
  id objects = [plist objectForKey:@"$objects"];
  if (![objects isKindOfClass:[NSArray class]])
    return false;
  NSSet* allowed = CacheUtilAllowedClassNames();
  for (id object in objects) {
    if (!CacheUtilClassRecordAllowed(object, allowed))
      return false;
  }
  return true;
}

VexoRtciOSCacheUtil* LoadCacheUtilFromUserDefaults() {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  VexoRtciOSCacheUtil* loaded = nil;
  id stored = [[NSUserDefaults standardUserDefaults]
      objectForKey:kVexoCacheUtilDefaultsKey];
  if (stored) {
    if (!CacheArchiveHasOnlyAllowedClasses(stored)) {
      VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
          << "cache utility: stored value refused (classes outside the "
             "allowed ones, or not an archive); starting empty";
    } else {
      @try {
        id decoded = [NSKeyedUnarchiver unarchiveObjectWithData:stored];
        if ([decoded isKindOfClass:[VexoRtciOSCacheUtil class]])
          loaded = [decoded retain];
      } @catch (NSException* exception) {
        VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
            << "cache utility: stored archive does not decode; starting "
               "empty";
      }
    }
  }
  if (!loaded)
    loaded = [[VexoRtciOSCacheUtil alloc] init];
  [pool drain];
  return loaded;
}

}  // namespace vexo

@implementation VexoRtciOSCacheUtil

@synthesize cacheDict = _cacheDict;

+ (instancetype)sharedInstance {
  static VexoRtciOSCacheUtil* shared = nil;
  static std::once_flag once;
  std::call_once(once, [] { shared = vexo::LoadCacheUtilFromUserDefaults(); });
  return shared;
}

+ (void)destory {
}

- (instancetype)init {
  if ((self = [super init])) {
    if (!_cacheDict)
      _cacheDict = [[NSMutableDictionary alloc] init];
  }
  return self;
}

- (instancetype)initWithCoder:(NSCoder*)coder {
  if ((self = [super init])) {
    id decoded = [coder decodeObjectForKey:@"cacheDict"];
    // Kept mutable, whatever form the archive gave it.
    _cacheDict = [decoded isKindOfClass:[NSDictionary class]]
                     ? [decoded mutableCopy]
                     : [[NSMutableDictionary alloc] init];
  }
  return self;
}

- (void)encodeWithCoder:(NSCoder*)coder {
  @synchronized(self) {
    [coder encodeObject:_cacheDict forKey:@"cacheDict"];
  }
}

- (void)setValue:(id)value inCacheForKey:(NSString*)key {
  if (!key)
    return;
  @synchronized(self) {
    if (value)
      [_cacheDict setObject:value forKey:key];
    else
      [_cacheDict removeObjectForKey:key];
  }
}

- (void)addString:(NSString*)value Key:(NSString*)key {
  [self setValue:value inCacheForKey:key];
}

- (void)addNumber:(NSNumber*)value Key:(NSString*)key {
  [self setValue:value inCacheForKey:key];
}

- (id)getObjectWithKey:(NSString*)key {
  if (!key)
    return nil;
  id value = nil;
  @synchronized(self) {
    value = [[_cacheDict objectForKey:key] retain];
  }
  return [value autorelease];
}

- (void)updateCache {
  NSData* archive = [NSKeyedArchiver archivedDataWithRootObject:self];
  NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
  [defaults setObject:archive forKey:kVexoCacheUtilDefaultsKey];
  [defaults synchronize];
}

- (void)dealloc {
  [_cacheDict release];
  [super dealloc];
}

@end
