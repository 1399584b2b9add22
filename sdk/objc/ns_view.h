// NSView for the Objective-C API on this platform, which has no AppKit: an
// Objective-C object owning one view of the headless view layer
// (modules/rtc_media/video_processing/ns_view.h). Canvas records carry the
// handle of that view, so the engine's renderers draw into it; what they
// presented is read through -layerView.
#ifndef SDK_OBJC_NS_VIEW_H_
#define SDK_OBJC_NS_VIEW_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

#include <memory>

#include "modules/rtc_media/video_processing/ns_view.h"

@interface NSView : NSObject {
  std::shared_ptr<vexo::NSView>* _layerView;
}

// A view of `frame` (negative sizes count as 0).
- (instancetype)initWithFrame:(NSRect)frame;
// A view of zero size.
- (instancetype)init;
// The frame in the parent's coordinates; setting it resizes the view.
@property(nonatomic, assign) NSRect frame;
// The handle the engine's canvas record takes: the address of the layer's
// view, valid while this object lives.
- (void*)viewHandle;
// The layer's view, shared.
- (std::shared_ptr<vexo::NSView>)layerView;
@end

#endif  // __OBJC__

#endif  // SDK_OBJC_NS_VIEW_H_
