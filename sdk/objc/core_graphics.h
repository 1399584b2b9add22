// The geometry records of the Objective-C API. This runtime has no graphics
// framework, so points, sizes and rectangles are plain records of doubles of
// our own, with the usual constructors.
#ifndef SDK_OBJC_CORE_GRAPHICS_H_
#define SDK_OBJC_CORE_GRAPHICS_H_

struct CGPoint {
  double x;
  double y;
};

struct CGSize {
  double width;
  double height;
};

struct CGRect {
  CGPoint origin;
  CGSize size;
};

// A point at (x, y).
inline CGPoint CGPointMake(double x, double y) {
  return CGPoint{x, y};
}

// A size of width × height.
inline CGSize CGSizeMake(double width, double height) {
  return CGSize{width, height};
}

// A rectangle with its origin at (x, y) and the given size.
inline CGRect CGRectMake(double x, double y, double width, double height) {
  return CGRect{CGPoint{x, y}, CGSize{width, height}};
}

#endif  // SDK_OBJC_CORE_GRAPHICS_H_
