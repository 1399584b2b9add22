#include "sdk/objc/ns_application_notifications.h"

NSString* const NSApplicationDidHideNotification =
    @"NSApplicationDidHideNotification";
NSString* const NSApplicationWillUnhideNotification =
    @"NSApplicationWillUnhideNotification";
NSString* const NSApplicationWillResignActiveNotification =
    @"NSApplicationWillResignActiveNotification";
NSString* const NSApplicationDidBecomeActiveNotification =
    @"NSApplicationDidBecomeActiveNotification";
