#include "sdk/objc/vexo_rtc_weak_delegates.h"

@implementation VexoWeakDelegateHolder

- (instancetype)initWithDelegate:(id)delegate {
  if ((self = [super init]))
    _slot = new vexo::ObjcWeakSlot<id>(delegate);
  return self;
}

- (instancetype)init {
  return [self initWithDelegate:nil];
}

- (id)delegate {
  return _slot ? [_slot->LoadRetained() autorelease] : nil;
}

- (void)dealloc {
  delete _slot;
  [super dealloc];
}

@end

@implementation WeakDelegateAudioFrameObserver
@end

@implementation WeakDelegateAudioProcessor
@end

@implementation WeakDelegateClientMix
@end

@implementation WeakDelegateSingleStreamPush
@end
