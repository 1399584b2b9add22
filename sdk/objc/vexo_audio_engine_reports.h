// The statistics reports of the audio stream objects as dictionaries of
// texts. The report records and their text forms are those of
// sdk/objc/vexo_audio_engine_port.h (InputReportToMap, OutputReportToMap);
// this class turns such a map into the NSDictionary the application reads.
#ifndef SDK_OBJC_VEXO_AUDIO_ENGINE_REPORTS_H_
#define SDK_OBJC_VEXO_AUDIO_ENGINE_REPORTS_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <map>
#include <string>

@interface VexoAudioTypeAdpter : NSObject
// A new dictionary (autoreleased) with one entry per map entry, in the
// map's key order; key and value each become an NSString in the default
// C-string encoding. A text that encoding cannot hold is left out with one
// log line. Any thread.
+ (NSDictionary*)statisReport2NSDictionary:
    (std::map<std::string, std::string>)report;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_AUDIO_ENGINE_REPORTS_H_
