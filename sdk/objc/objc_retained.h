// A strong reference to an Objective-C object as a C++ value: it retains
// on construction and copy and releases on destruction. Blocks copy C++
// values they capture with the value's copy constructor and destroy them
// with the block, so a block that captures an ObjcRetained keeps its object
// alive until the block is released, which the blocks runtime here does not
// do for plain object pointers.
#ifndef SDK_OBJC_OBJC_RETAINED_H_
#define SDK_OBJC_OBJC_RETAINED_H_

#ifdef __OBJC__

#import <Foundation/Foundation.h>

namespace vexo {

class ObjcRetained {
 public:
  ObjcRetained() = default;
  explicit ObjcRetained(id object) : object_([object retain]) {}
  ObjcRetained(const ObjcRetained& other) : object_([other.object_ retain]) {}
  ObjcRetained& operator=(const ObjcRetained& other) {
    id previous = object_;
    object_ = [other.object_ retain];
    [previous release];
    return *this;
  }
  ~ObjcRetained() { [object_ release]; }

  id get() const { return object_; }

 private:
  id object_ = nil;
};

}  // namespace vexo

#endif  // __OBJC__

#endif  // SDK_OBJC_OBJC_RETAINED_H_
