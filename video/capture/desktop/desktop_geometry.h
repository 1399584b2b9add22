// Integer points, sizes and rectangles in desktop coordinates (points, origin
// at the top-left corner of the primary display, y growing downwards).
#ifndef VIDEO_CAPTURE_DESKTOP_DESKTOP_GEOMETRY_H_
#define VIDEO_CAPTURE_DESKTOP_DESKTOP_GEOMETRY_H_

#include <stdint.h>

namespace vexo {

struct DesktopVector {
  int32_t x = 0;
  int32_t y = 0;

  DesktopVector() = default;
  DesktopVector(int32_t x_in, int32_t y_in) : x(x_in), y(y_in) {}

  bool equals(const DesktopVector& other) const {
    return x == other.x && y == other.y;
  }
  bool operator==(const DesktopVector& other) const { return equals(other); }
  bool operator!=(const DesktopVector& other) const { return !equals(other); }
  DesktopVector add(const DesktopVector& other) const {
    return DesktopVector(x + other.x, y + other.y);
  }
  DesktopVector subtract(const DesktopVector& other) const {
    return DesktopVector(x - other.x, y - other.y);
  }
  DesktopVector operator+(const DesktopVector& other) const {
    return add(other);
  }
  DesktopVector operator-(const DesktopVector& other) const {
    return subtract(other);
  }
};

struct DesktopSize {
  int32_t width = 0;
  int32_t height = 0;

  DesktopSize() = default;
  DesktopSize(int32_t w, int32_t h) : width(w), height(h) {}

  bool is_empty() const { return width <= 0 || height <= 0; }
  bool equals(const DesktopSize& other) const {
    return width == other.width && height == other.height;
  }
  bool operator==(const DesktopSize& other) const { return equals(other); }
  bool operator!=(const DesktopSize& other) const { return !equals(other); }
};

// `right` and `bottom` are exclusive.
struct DesktopRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  DesktopRect() = default;
  static DesktopRect MakeLTRB(int32_t l, int32_t t, int32_t r, int32_t b) {
    DesktopRect rect;
    rect.left = l;
    rect.top = t;
    rect.right = r;
    rect.bottom = b;
    return rect;
  }
  static DesktopRect MakeXYWH(int32_t x, int32_t y, int32_t w, int32_t h) {
    return MakeLTRB(x, y, x + w, y + h);
  }
  static DesktopRect MakeWH(int32_t w, int32_t h) {
    return MakeLTRB(0, 0, w, h);
  }
  static DesktopRect MakeSize(const DesktopSize& size) {
    return MakeWH(size.width, size.height);
  }

  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  DesktopVector top_left() const { return DesktopVector(left, top); }
  DesktopSize size() const { return DesktopSize(width(), height()); }
  bool is_empty() const { return left >= right || top >= bottom; }

  bool equals(const DesktopRect& other) const {
    return left == other.left && top == other.top && right == other.right &&
           bottom == other.bottom;
  }
  bool operator==(const DesktopRect& other) const { return equals(other); }
  bool operator!=(const DesktopRect& other) const { return !equals(other); }

  // True when left <= p.x < right and top <= p.y < bottom.
  bool Contains(const DesktopVector& point) const;
  // True when `rect` lies wholly inside this rectangle.
  bool ContainsRect(const DesktopRect& rect) const;
  // This becomes the intersection; an empty result is (0, 0, 0, 0).
  void IntersectWith(const DesktopRect& rect);
  // This becomes the bounding rectangle of both; an empty side does not
  // count (an empty `this` becomes a copy of `rect`).
  void UnionWith(const DesktopRect& rect);
  void Translate(int32_t dx, int32_t dy);
  void Translate(const DesktopVector& d) { Translate(d.x, d.y); }
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_DESKTOP_GEOMETRY_H_
