// A small process-wide key/value store of the Objective-C layer: strings
// and numbers kept in a dictionary that survives restarts as a keyed
// archive in the standard user defaults, under "VexoiOSCacheUtilCacheKey".
// Changes reach the user defaults when -updateCache is called.
//
// A stored archive is decoded only when it names nothing but the store's
// own class, dictionaries, strings, numbers and data; anything else (or an
// archive that does not decode) gives an empty store.
#ifndef SDK_OBJC_VEXO_RTC_IOS_CACHE_UTIL_H_
#define SDK_OBJC_VEXO_RTC_IOS_CACHE_UTIL_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

@interface VexoRtciOSCacheUtil : NSObject <NSCoding> {
  NSMutableDictionary* _cacheDict;
}
// The store, made on the first call (from the user defaults when a
// stored archive decodes, else empty).
+ (instancetype)sharedInstance;
// Does nothing; the shared store stays.
+ (void)destory;
// Sets (a nil value removes) the value for the key; a nil key is ignored.
- (void)addString:(NSString*)value Key:(NSString*)key;
- (void)addNumber:(NSNumber*)value Key:(NSString*)key;
// The value for the key, or nil.
- (id)getObjectWithKey:(NSString*)key;
// Archives the store into the user defaults and synchronises them.
- (void)updateCache;
@property(nonatomic, retain) NSMutableDictionary* cacheDict;
@end

namespace vexo {
// A new store (retained) from the user defaults' archive, or an empty one:
// what +sharedInstance keeps on its first call.
VexoRtciOSCacheUtil* LoadCacheUtilFromUserDefaults();
// Whether a keyed archive names only the classes the store accepts; false
// for data that is not a keyed archive.
bool CacheArchiveHasOnlyAllowedClasses(NSData* archive);
}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_IOS_CACHE_UTIL_H_
