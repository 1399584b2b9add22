// The application notifications of AppKit's NSApplication that the
// Objective-C API follows, for this platform, which has no AppKit: the
// same names as constants of ours, posted and observed on GNUstep's
// default notification center. An application (or a test) posts them when
// it hides, unhides, resigns or becomes active.
#ifndef SDK_OBJC_NS_APPLICATION_NOTIFICATIONS_H_
#define SDK_OBJC_NS_APPLICATION_NOTIFICATIONS_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

extern NSString* const NSApplicationDidHideNotification;
extern NSString* const NSApplicationWillUnhideNotification;
extern NSString* const NSApplicationWillResignActiveNotification;
extern NSString* const NSApplicationDidBecomeActiveNotification;

#endif  // __OBJC__

#endif  // SDK_OBJC_NS_APPLICATION_NOTIFICATIONS_H_
