#include "sdk/objc/vexo_audio_engine_reports.h"

#include "base/engine/engine_log.h"

@implementation VexoAudioTypeAdpter
+ (NSDictionary*)statisReport2NSDictionary:
    (std::map<std::string, std::string>)report {
  NSMutableDictionary* dictionary = [[NSMutableDictionary alloc] init];
  const NSStringEncoding encoding = [NSString defaultCStringEncoding];
  for (const auto& entry : report) {
    NSString* key = [[NSString alloc] initWithCString:entry.first.c_str()
                                             encoding:encoding];
    NSString* value = [[NSString alloc] initWithCString:entry.second.c_str()
                                               encoding:encoding];
    if (key && value) {
      [dictionary setObject:value forKey:key];
    } else {
      VEXO_ENGINE_LOG(vexo::kEngineLogWarning, "VexoAudioEngine")
          << "report entry not in the default encoding: " << entry.first;
    }
    [key release];
    [value release];
  }
  return [dictionary autorelease];
}
@end
