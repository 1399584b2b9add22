#include "sdk/objc/ns_view.h"

@implementation NSView

- (instancetype)initWithFrame:(NSRect)frame {
  if ((self = [super init])) {
    _layerView = new std::shared_ptr<vexo::NSView>(vexo::NSView::initWithFrame(
        vexo::NSMakeRect(frame.origin.x, frame.origin.y, frame.size.width,
                         frame.size.height)));
  }
  return self;
}

- (instancetype)init {
  return [self initWithFrame:NSMakeRect(0, 0, 0, 0)];
}

- (NSRect)frame {
  const vexo::NSRect frame = (*_layerView)->frame();
  return NSMakeRect(frame.origin.x, frame.origin.y, frame.size.width,
                    frame.size.height);
}

- (void)setFrame:(NSRect)frame {
  (*_layerView)
      ->setFrame(vexo::NSMakeRect(frame.origin.x, frame.origin.y,
                                  frame.size.width, frame.size.height));
}

- (void*)viewHandle {
  return _layerView->get();
}

- (std::shared_ptr<vexo::NSView>)layerView {
  return *_layerView;
}

- (void)dealloc {
  delete _layerView;
  [super dealloc];
}

@end
