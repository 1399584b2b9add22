#include "video/capture/desktop/desktop_geometry.h"

#include <algorithm>

namespace vexo {

bool DesktopRect::Contains(const DesktopVector& point) const {
  return point.x >= left && point.x < right && point.y >= top &&
         point.y < bottom;
}

bool DesktopRect::ContainsRect(const DesktopRect& rect) const {
  return rect.left >= left && rect.right <= right && rect.top >= top &&
         rect.bottom <= bottom;
}

void DesktopRect::IntersectWith(const DesktopRect& rect) {
  left = std::max(left, rect.left);
  top = std::max(top, rect.top);
  right = std::min(right, rect.right);
  bottom = std::min(bottom, rect.bottom);
  if (is_empty()) {
    left = 0;
    top = 0;
    right = 0;
    bottom = 0;
  }
}

void DesktopRect::UnionWith(const DesktopRect& rect) {
  if (is_empty()) {
    *this = rect;
    return;
  }
  if (rect.is_empty())
    return;
  left = std::min(left, rect.left);
  top = std::min(top, rect.top);
  right = std::max(right, rect.right);
  bottom = std::max(bottom, rect.bottom);
}

void DesktopRect::Translate(int32_t dx, int32_t dy) {
  left += dx;
  right += dx;
  top += dy;
  bottom += dy;
}

}  // namespace vexo
