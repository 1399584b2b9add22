// Holders that keep one delegate by a zeroing weak reference, so a facade
// can attach them (as associated objects or dictionary values) without
// keeping the application's delegate alive. `delegate` reads nil once the
// delegate went.
#ifndef SDK_OBJC_VEXO_RTC_WEAK_DELEGATES_H_
#define SDK_OBJC_VEXO_RTC_WEAK_DELEGATES_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include "sdk/objc/objc_weak_slot.h"

// The common form: -initWithDelegate: and the weak, read-only delegate.
@interface VexoWeakDelegateHolder : NSObject {
  vexo::ObjcWeakSlot<id>* _slot;
}
- (instancetype)initWithDelegate:(id)delegate;
// Autoreleased; nil once the delegate went.
@property(nonatomic, readonly) id delegate;
@end

// Holder of the facade's audioFrameObserverDelegate.
@interface WeakDelegateAudioFrameObserver : VexoWeakDelegateHolder
@end

// Holder of audioProcessorDelegate and audioFrameProcessorDelegate.
@interface WeakDelegateAudioProcessor : VexoWeakDelegateHolder
@end

// Holder of one live-transcoding task's delegate.
@interface WeakDelegateClientMix : VexoWeakDelegateHolder
@end

// Holder of the video object's singleStreamPushDelegate (one for all push
// tasks).
@interface WeakDelegateSingleStreamPush : VexoWeakDelegateHolder
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_VEXO_RTC_WEAK_DELEGATES_H_
