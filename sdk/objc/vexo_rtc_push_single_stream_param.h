// The settings of one single-stream push to a content-delivery address,
// read by -[VexoDAREvuro startPushSingleStreamToCDN:singleStream:observer:].
#ifndef SDK_OBJC_VEXO_RTC_PUSH_SINGLE_STREAM_PARAM_H_
#define SDK_OBJC_VEXO_RTC_PUSH_SINGLE_STREAM_PARAM_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

@interface VexoRTCPushSingleStreamParam : NSObject {
  BOOL _isScreen;
  NSString* _url;
  NSString* _roomId;
  NSString* _userId;
}
// The address to push the stream to (copied; nil before set).
@property(nonatomic, copy) NSString* url;
// The room and user of the stream (copied; nil before set).
@property(nonatomic, copy) NSString* roomId;
@property(nonatomic, copy) NSString* userId;
// The screen stream rather than the main stream; NO before set.
@property(nonatomic, assign) BOOL isScreen;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_PUSH_SINGLE_STREAM_PARAM_H_
