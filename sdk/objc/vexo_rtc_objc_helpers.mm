#include "sdk/objc/vexo_rtc_objc_helpers.h"

#include "base/engine/engine_log.h"

@implementation NSBoolean
@synthesize boolValue = _boolValue;

- (instancetype)init:(BOOL)value {
  if ((self = [super init]))
    _boolValue = value;
  return self;
}

@end

namespace {

// boolValue of the number or text stored under `key`; NO for anything else.
BOOL VexoRtcDictionaryFlag(NSDictionary* dictionary, NSString* key) {
  id value = [dictionary objectForKey:key];
  if ([value isKindOfClass:[NSNumber class]] ||
      [value isKindOfClass:[NSString class]])
    return [value boolValue];
  return NO;
}

}  // namespace

BOOL VexoRtcIsJsonTree(id value) {
  if ([value isKindOfClass:[NSString class]] ||
      [value isKindOfClass:[NSNumber class]] ||
      [value isKindOfClass:[NSNull class]])
    return YES;
  if ([value isKindOfClass:[NSArray class]]) {
    for (id element in value) {
      if (!VexoRtcIsJsonTree(element))
        return NO;
    }
    return YES;
  }
  if ([value isKindOfClass:[NSDictionary class]]) {
    for (id key in value) {
      if (![key isKindOfClass:[NSString class]] ||
          !VexoRtcIsJsonTree([value objectForKey:key]))
        return NO;
    }
    return YES;
  }
  return NO;
}

@implementation NSDictionary (VexoRtc)

- (NSString*)vexoStreamId {
  return [self objectForKey:@"streamId"];
}

- (NSString*)vexoUserId {
  return [self objectForKey:@"clientId"];
}

- (BOOL)vexoHasVideo {
  return VexoRtcDictionaryFlag(self, @"video");
}

- (BOOL)vexoHasAudio {
  return VexoRtcDictionaryFlag(self, @"audio");
}

- (BOOL)vexoIsScreen {
  return VexoRtcDictionaryFlag(self, @"screen");
}

- (NSString*)toJosnString {
  // The serializer throws on values JSON cannot represent; such a
  // dictionary has no text.
  if (![NSJSONSerialization isValidJSONObject:self] ||
      !VexoRtcIsJsonTree(self)) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "ObjC")
        << "toJosnString: the dictionary holds values that are not JSON";
    return nil;
  }
  NSData* data = [NSJSONSerialization dataWithJSONObject:self
                                                 options:0
                                                   error:nullptr];
  if (!data)
    return nil;
  return [[[NSString alloc] initWithData:data
                                encoding:NSUTF8StringEncoding] autorelease];
}

@end

void NSStringArrayToVector(vexo::VexoRtcStringArray* record, NSArray* array) {
  if (!record)
    return;
  record->strings = nullptr;
  record->count = 0;
  const NSUInteger count = [array count];
  if (count == 0)
    return;
  if (count > static_cast<NSUInteger>(INT32_MAX)) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "ObjC")
        << "NSStringArrayToVector: " << count << " texts are too many";
    return;
  }
  record->strings = new const char*[count];
  bool skipped = false;
  for (NSUInteger i = 0; i < count; ++i) {
    id element = [array objectAtIndex:i];
    if (![element isKindOfClass:[NSString class]]) {
      skipped = true;
      continue;
    }
    // Kept alive until the pool drains, so the text stays valid.
    [[element retain] autorelease];
    record->strings[record->count++] = [element UTF8String];
  }
  if (skipped) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "ObjC")
        << "NSStringArrayToVector: left out elements that are not strings";
  }
  if (record->count == 0) {
    delete[] record->strings;
    record->strings = nullptr;
  }
}
