#include "sdk/objc/vexo_rtc_push_single_stream_param.h"

@implementation VexoRTCPushSingleStreamParam

@synthesize url = _url;
@synthesize roomId = _roomId;
@synthesize userId = _userId;
@synthesize isScreen = _isScreen;

- (void)dealloc {
  [_url release];
  [_roomId release];
  [_userId release];
  [super dealloc];
}

@end
