// Small helpers of the Objective-C layer: a boxed BOOL, the stream fields
// and JSON text of dictionaries, and the conversion of string arrays into
// the C text arrays the engine's list operations take.
#ifndef SDK_OBJC_VEXO_RTC_OBJC_HELPERS_H_
#define SDK_OBJC_VEXO_RTC_OBJC_HELPERS_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <cstdint>

// An object that boxes one BOOL. Internal to the framework.
@interface NSBoolean : NSObject {
  BOOL _boolValue;
}
@property(nonatomic, assign) BOOL boolValue;
// Runs the superclass's init and stores `value`.
- (instancetype)init:(BOOL)value;
@end

// The fields of a stream description dictionary, and any dictionary as JSON.
@interface NSDictionary (VexoRtc)
// The value stored under "streamId", unchanged; nil when absent.
@property(nonatomic, readonly, copy) NSString* vexoStreamId;
// The value stored under "clientId", unchanged; nil when absent.
@property(nonatomic, readonly, copy) NSString* vexoUserId;
// boolValue of the value under "video"; NO when absent or not a number or
// text.
- (BOOL)vexoHasVideo;
// boolValue of the value under "audio"; NO when absent or not a number or
// text.
- (BOOL)vexoHasAudio;
// boolValue of the value under "screen"; NO when absent or not a number or
// text.
- (BOOL)vexoIsScreen;
// The dictionary as compact UTF-8 JSON text; nil (and one log line) when it
// holds values JSON cannot represent.
- (NSString*)toJosnString;
@end

namespace vexo {

// A C array of UTF-8 texts for one engine call. `strings` is allocated with
// array new and freed by the caller with array delete; the texts belong to
// the strings, which stay alive until the current autorelease pool drains.
struct VexoRtcStringArray {
  const char** strings = nullptr;
  int32_t count = 0;
};

}  // namespace vexo

// YES when `value` is a tree JSON can represent: dictionaries with text keys,
// arrays, texts, numbers and NSNull, nested to any depth. Checked before
// serializing, because this runtime's own check looks at the top level only.
BOOL VexoRtcIsJsonTree(id value);

// Fills `record` with the UTF-8 texts of the NSString elements of `array`, in
// order. A nil or empty array leaves a null pointer and count 0 and allocates
// nothing; elements that are not strings are left out (logged once per
// call). `record` null: nothing happens.
void NSStringArrayToVector(vexo::VexoRtcStringArray* record, NSArray* array);

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_OBJC_HELPERS_H_
