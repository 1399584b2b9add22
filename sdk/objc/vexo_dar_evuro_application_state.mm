// The video object's application-state observers and its small adapters
// for the metadata and video delegates.
#include "base/engine/engine_log.h"
#include "sdk/objc/ns_application_notifications.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_encoded_frame_bridges.h"
#include "vexortc/vexo_rtc_engine_exports.h"

namespace vexo {

// Referenced by the video object's +initialize, so that a static link
// takes this file's category along with the class.
void DarEvuroApplicationStateLinked() {}

}  // namespace vexo

@implementation VexoDAREvuro (ApplicationState)

- (void)initBackgroundObserver {
  NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
  [center addObserver:self
             selector:@selector(applicationDidEnterBackground:)
                 name:NSApplicationDidHideNotification
               object:nil];
  [center addObserver:self
             selector:@selector(applicationWillEnterForeground:)
                 name:NSApplicationWillUnhideNotification
               object:nil];
  [center addObserver:self
             selector:@selector(applicationWillResignActive:)
                 name:NSApplicationWillResignActiveNotification
               object:nil];
  [center addObserver:self
             selector:@selector(applicationDidBecomeActive:)
                 name:NSApplicationDidBecomeActiveNotification
               object:nil];
}

- (void)removeBackgroundObserver {
  NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
  for (NSString* name in @[
         NSApplicationDidHideNotification, NSApplicationWillUnhideNotification,
         NSApplicationWillResignActiveNotification,
         NSApplicationDidBecomeActiveNotification
       ]) {
    [center removeObserver:self name:name object:nil];
  }
}

- (void)applicationDidEnterBackground:(NSNotification*)notification {
  setAppState(_rtcEngine, "background");
}

- (void)applicationWillEnterForeground:(NSNotification*)notification {
  setAppState(_rtcEngine, "enter_foreground");
}

- (void)applicationWillResignActive:(NSNotification*)notification {
  setAppState(_rtcEngine, "resign_active");
}

- (void)applicationDidBecomeActive:(NSNotification*)notification {
  setAppState(_rtcEngine, "active");
}

- (void)notifyErrorCode:(NSInteger)errorCode {
}

- (void)forceCrash:(int)value {
  if (value == 0) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "ObjC")
        << "forceCrash: the crash hook is not offered";
  }
}

- (NSData*)videoFrameMediaMetaDataAtTime:(double)timestamp {
  id delegate = self.mediaMetadataDataDelegate;
  if (![delegate respondsToSelector:@selector(videoFrameMediaMetaDataAtTime:)])
    return nil;
  return [delegate videoFrameMediaMetaDataAtTime:timestamp / 1000];
}

- (void)receiveVideoFrameFromUID:(NSString*)uid
                withExtendedData:(NSData*)extendedData
                     atTimestamp:(double)timestamp {
  id delegate = self.mediaMetadataDataDelegate;
  if ([delegate respondsToSelector:@selector
                (receiveVideoFrameFromUID:withExtendedData:atTimestamp:)])
    [delegate receiveVideoFrameFromUID:uid
                      withExtendedData:extendedData
                           atTimestamp:timestamp / 1000];
}

- (void)onAudioPlaybackDeviceChanged:(NSInteger)device {
  id delegate = self.delegate;
  if ([delegate respondsToSelector:@selector(rtcEngine:
                                       onAudioPlaybackDeviceChanged:)])
    [delegate rtcEngine:self onAudioPlaybackDeviceChanged:device];
}

@end
