#include "video/capture/desktop/core_graphics_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <set>

namespace vexo {

namespace core_graphics_windows_internal {

Display* AsDisplay(void* display) {
  return static_cast<Display*>(display);
}

// Errors of windows that vanish between listing and reading are expected;
// they must not end the process.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// Copies an XImage of 32 bits per pixel as BGRA rows with opaque alpha
// into `out` at (dx, dy), clipped to `out`.
void BlitImage(XImage* image, int dx, int dy, CGImage* out) {
  if (!image || image->bits_per_pixel != 32)
    return;
  const int x_begin = dx < 0 ? -dx : 0;
  const int x_end =
      dx + image->width > out->width ? out->width - dx : image->width;
  if (x_end <= x_begin)
    return;
  static const uint8_t kOpaque[4] = {0, 0, 0, 255};
  uint32_t alpha;
  memcpy(&alpha, kOpaque, 4);
  for (int y = 0; y < image->height; ++y) {
    const int ty = dy + y;
    if (ty < 0 || ty >= out->height)
      continue;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(image->data) +
                         static_cast<size_t>(y) * image->bytes_per_line +
                         static_cast<size_t>(x_begin) * 4;
    uint8_t* dst = out->data.data() +
                   static_cast<size_t>(ty) * out->bytes_per_row +
                   static_cast<size_t>(dx + x_begin) * 4;
    // Copy with opaque alpha (the fourth octet of each BGRA pixel), one
    // 32-bit pixel at a time; the loop vectorises.
    const int count = x_end - x_begin;
    for (int x = 0; x < count; ++x) {
      uint32_t pixel;
      memcpy(&pixel, src + x * 4, 4);
      pixel |= alpha;
      memcpy(dst + x * 4, &pixel, 4);
    }
  }
}

std::optional<std::string> TextProperty(Display* display,
                                        Window window,
                                        const char* name,
                                        const char* type) {
  Atom property = XInternAtom(display, name, False);
  Atom wanted = type ? XInternAtom(display, type, False) : AnyPropertyType;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, wanted,
                         &actual, &format, &count, &remaining,
                         &data) != Success ||
      !data || format != 8) {
    if (data)
      XFree(data);
    return std::nullopt;
  }
  std::string text(reinterpret_cast<char*>(data), count);
  XFree(data);
  return text;
}

int32_t CardinalProperty(Display* display, Window window, const char* name) {
  Atom property = XInternAtom(display, name, False);
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  int32_t value = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL,
                         &actual, &format, &count, &remaining,
                         &data) == Success &&
      data && format == 32 && count == 1) {
    value = static_cast<int32_t>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data)
    XFree(data);
  return value;
}

bool HasWindowType(Display* display, Window window, const char* type_name) {
  Atom property = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom wanted = XInternAtom(display, type_name, False);
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM,
                         &actual, &format, &count, &remaining,
                         &data) == Success &&
      data && format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i)
      found = found || atoms[i] == wanted;
  }
  if (data)
    XFree(data);
  return found;
}

std::optional<CGWindowRecord> ReadRecord(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) ||
      attributes.c_class != InputOutput) {
    return std::nullopt;
  }
  CGWindowRecord record;
  record.number = static_cast<uint32_t>(window);
  record.layer =
      attributes.override_redirect ||
              HasWindowType(display, window, "_NET_WM_WINDOW_TYPE_DOCK") ||
              HasWindowType(display, window, "_NET_WM_WINDOW_TYPE_DESKTOP")
          ? 1
          : 0;
  record.name = TextProperty(display, window, "_NET_WM_NAME", "UTF8_STRING");
  if (!record.name)
    record.name = TextProperty(display, window, "WM_NAME", nullptr);
  record.owner_pid = CardinalProperty(display, window, "_NET_WM_PID");
  XClassHint hint;
  if (XGetClassHint(display, window, &hint)) {
    if (hint.res_class)
      record.owner_name = hint.res_class;
    if (hint.res_name)
      XFree(hint.res_name);
    if (hint.res_class)
      XFree(hint.res_class);
  }
  record.bounds =
      DesktopRect::MakeXYWH(attributes.x, attributes.y,
                            attributes.width + 2 * attributes.border_width,
                            attributes.height + 2 * attributes.border_width);
  record.on_screen = attributes.map_state == IsViewable;
  return record;
}

}  // namespace core_graphics_windows_internal

struct CGWindowConnection::XState {
  bool composite = false;
  std::set<Window> redirected;
  // The shared-memory image of root grabs, reused while its size holds.
  bool shm = false;
  XShmSegmentInfo segment = {};
  XImage* shm_image = nullptr;

  void FreeShm(Display* display) {
    if (!shm_image)
      return;
    XShmDetach(display, &segment);
    XSync(display, False);
    XDestroyImage(shm_image);
    shmdt(segment.shmaddr);
    shm_image = nullptr;
  }
  XImage* ShmImage(Display* display, int width, int height) {
    if (shm_image && shm_image->width == width && shm_image->height == height)
      return shm_image;
    FreeShm(display);
    const int screen = DefaultScreen(display);
    XImage* image = XShmCreateImage(
        display, DefaultVisual(display, screen), DefaultDepth(display, screen),
        ZPixmap, nullptr, &segment, static_cast<unsigned>(width),
        static_cast<unsigned>(height));
    if (!image)
      return nullptr;
    segment.shmid = shmget(
        IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height,
        IPC_CREAT | 0600);
    if (segment.shmid < 0) {
      XDestroyImage(image);
      return nullptr;
    }
    segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    // Marked for removal now: it goes when both sides have detached.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
      XDestroyImage(image);
      return nullptr;
    }
    image->data = segment.shmaddr;
    segment.readOnly = False;
    if (!XShmAttach(display, &segment)) {
      shmdt(segment.shmaddr);
      image->data = nullptr;
      XDestroyImage(image);
      return nullptr;
    }
    XSync(display, False);
    shm_image = image;
    return shm_image;
  }
};

CGWindowConnection::CGWindowConnection() : state_(std::make_unique<XState>()) {
  XSetErrorHandler(core_graphics_windows_internal::IgnoreXError);
  display_ = XOpenDisplay(nullptr);
  if (!display_)
    return;
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 2;
  Display* display = core_graphics_windows_internal::AsDisplay(display_);
  state_->shm = XShmQueryExtension(display);
  state_->composite =
      XCompositeQueryExtension(display, &event_base, &error_base) &&
      XCompositeQueryVersion(display, &major, &minor) &&
      (major > 0 || minor >= 2);
}

CGWindowConnection::~CGWindowConnection() {
  if (display_) {
    Display* display = core_graphics_windows_internal::AsDisplay(display_);
    state_->FreeShm(display);
    XCloseDisplay(display);
  }
}

std::optional<std::vector<uint32_t>>
CGWindowConnection::OnScreenWindowNumbers() {
  if (!display_)
    return std::nullopt;
  Display* display = core_graphics_windows_internal::AsDisplay(display_);
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent,
                  &children, &count)) {
    return std::nullopt;
  }
  std::vector<uint32_t> windows;
  // XQueryTree lists bottom to top.
  for (unsigned int i = count; i-- > 0;) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable &&
        attributes.c_class == InputOutput) {
      windows.push_back(static_cast<uint32_t>(children[i]));
    }
  }
  if (children)
    XFree(children);
  return windows;
}

std::optional<std::vector<CGWindowRecord>> CGWindowConnection::CopyWindowInfo(
    bool on_screen_only) {
  if (!display_)
    return std::nullopt;
  Display* display = core_graphics_windows_internal::AsDisplay(display_);
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent,
                  &children, &count)) {
    return std::nullopt;
  }
  std::vector<CGWindowRecord> records;
  for (unsigned int i = count; i-- > 0;) {
    std::optional<CGWindowRecord> record =
        core_graphics_windows_internal::ReadRecord(display, children[i]);
    if (record && (!on_screen_only || record->on_screen))
      records.push_back(*record);
  }
  if (children)
    XFree(children);
  return records;
}

std::optional<CGWindowRecord> CGWindowConnection::DescribeWindow(
    uint32_t number) {
  if (!display_ || number == 0)
    return std::nullopt;
  Display* display = core_graphics_windows_internal::AsDisplay(display_);
  std::optional<CGWindowRecord> record =
      core_graphics_windows_internal::ReadRecord(display,
                                                 static_cast<Window>(number));
  XSync(display, False);
  return record;
}

std::unique_ptr<CGImage> CGWindowConnection::CreateWindowImage(
    uint32_t number) {
  if (!display_ || !state_->composite || number == 0)
    return nullptr;
  Display* display = core_graphics_windows_internal::AsDisplay(display_);
  const Window window = static_cast<Window>(number);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) ||
      attributes.map_state != IsViewable) {
    return nullptr;
  }
  if (state_->redirected.insert(window).second) {
    XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
    XSync(display, False);
  }
  Pixmap pixmap = XCompositeNameWindowPixmap(display, window);
  if (!pixmap)
    return nullptr;
  const int w = attributes.width + 2 * attributes.border_width;
  const int h = attributes.height + 2 * attributes.border_width;
  XImage* part = XGetImage(display, pixmap, 0, 0, static_cast<unsigned>(w),
                           static_cast<unsigned>(h), AllPlanes, ZPixmap);
  std::unique_ptr<CGImage> image;
  if (part) {
    image = std::make_unique<CGImage>();
    image->width = w;
    image->height = h;
    image->bytes_per_row = w * 4;
    image->data.assign(static_cast<size_t>(w) * h * 4, 0);
    core_graphics_windows_internal::BlitImage(part, 0, 0, image.get());
    XDestroyImage(part);
  }
  XFreePixmap(display, pixmap);
  XSync(display, False);
  return image;
}

std::optional<std::vector<uint32_t>> CGWindowConnection::WindowIcon(
    uint32_t number,
    int32_t* width,
    int32_t* height) {
  if (!display_ || number == 0)
    return std::nullopt;
  Display* display = core_graphics_windows_internal::AsDisplay(display_);
  Atom property = XInternAtom(display, "_NET_WM_ICON", False);
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, static_cast<Window>(number), property, 0,
                         1 << 20, False, XA_CARDINAL, &actual, &format, &count,
                         &remaining, &data) != Success ||
      !data || format != 32) {
    if (data)
      XFree(data);
    return std::nullopt;
  }
  // A sequence of (width, height, pixels...) entries; the largest is kept.
  const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
  unsigned long best_at = 0;
  unsigned long best_w = 0;
  unsigned long best_h = 0;
  for (unsigned long at = 0; at + 2 <= count;) {
    const unsigned long w = values[at];
    const unsigned long h = values[at + 1];
    if (w == 0 || h == 0 || w > 1024 || h > 1024 || at + 2 + w * h > count)
      break;
    if (w * h > best_w * best_h) {
      best_at = at;
      best_w = w;
      best_h = h;
    }
    at += 2 + w * h;
  }
  std::optional<std::vector<uint32_t>> pixels;
  if (best_w > 0) {
    pixels.emplace(best_w * best_h);
    for (unsigned long i = 0; i < best_w * best_h; ++i)
      (*pixels)[i] = static_cast<uint32_t>(values[best_at + 2 + i]);
    *width = static_cast<int32_t>(best_w);
    *height = static_cast<int32_t>(best_h);
  }
  XFree(data);
  return pixels;
}

bool CGWindowConnection::ActivateWindow(uint32_t number) {
  if (!display_ || number == 0)
    return false;
  Display* display = core_graphics_windows_internal::AsDisplay(display_);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, static_cast<Window>(number),
                            &attributes)) {
    return false;
  }
  XRaiseWindow(display, static_cast<Window>(number));
  if (attributes.map_state == IsViewable) {
    XSetInputFocus(display, static_cast<Window>(number), RevertToParent,
                   CurrentTime);
  }
  XSync(display, False);
  return true;
}

std::unique_ptr<CGImage> CGWindowConnection::CreateImage(
    const DesktopRect& rect,
    const std::vector<uint32_t>& windows,
    bool all_windows) {
  auto image = std::make_unique<CGImage>();
  if (!CreateImageInto(rect, windows, all_windows, image.get()))
    return nullptr;
  return image;
}

bool CGWindowConnection::CreateImageInto(const DesktopRect& rect,
                                         const std::vector<uint32_t>& windows,
                                         bool all_windows,
                                         CGImage* image) {
  if (!display_ || rect.is_empty() || !image)
    return false;
  Display* display = core_graphics_windows_internal::AsDisplay(display_);
  // The pixel storage is kept across calls of the same size: a display image
  // is several megabytes and is taken many times a second.
  const bool same_size =
      image->width == rect.width() && image->height == rect.height() &&
      image->bytes_per_row == rect.width() * 4 &&
      image->data.size() == static_cast<size_t>(rect.width()) * 4 *
                                static_cast<size_t>(rect.height());
  image->width = rect.width();
  image->height = rect.height();
  image->bits_per_pixel = 32;
  image->bytes_per_row = image->width * 4;
  if (all_windows) {
    if (!same_size) {
      image->data.resize(static_cast<size_t>(image->bytes_per_row) *
                         static_cast<size_t>(image->height));
    }
    // Every pixel of the area is written: no need to clear first.
    XWindowAttributes root;
    const Window root_window = DefaultRootWindow(display);
    const bool inside_root =
        XGetWindowAttributes(display, root_window, &root) && rect.left >= 0 &&
        rect.top >= 0 && rect.right <= root.width && rect.bottom <= root.height;
    if (state_->shm && inside_root) {
      XImage* shared = state_->ShmImage(display, rect.width(), rect.height());
      if (shared && XShmGetImage(display, root_window, shared, rect.left,
                                 rect.top, AllPlanes)) {
        core_graphics_windows_internal::BlitImage(shared, 0, 0, image);
        return true;
      }
    }
    // Without shared memory (a remote display) the pixels come over the
    // connection.
    XImage* grab =
        XGetImage(display, root_window, rect.left, rect.top,
                  static_cast<unsigned>(rect.width()),
                  static_cast<unsigned>(rect.height()), AllPlanes, ZPixmap);
    if (!grab)
      return false;
    core_graphics_windows_internal::BlitImage(grab, 0, 0, image);
    XDestroyImage(grab);
    return true;
  }
  if (!state_->composite)
    return false;
  // Compose back to front over a black desktop.
  image->data.assign(static_cast<size_t>(image->bytes_per_row) *
                         static_cast<size_t>(image->height),
                     0);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const Window window = static_cast<Window>(*it);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
      continue;
    if (state_->redirected.insert(window).second) {
      XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
      XSync(display, False);
    }
    Pixmap pixmap = XCompositeNameWindowPixmap(display, window);
    if (!pixmap)
      continue;
    const int w = attributes.width + 2 * attributes.border_width;
    const int h = attributes.height + 2 * attributes.border_width;
    XImage* part = XGetImage(display, pixmap, 0, 0, static_cast<unsigned>(w),
                             static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (part) {
      core_graphics_windows_internal::BlitImage(part, attributes.x - rect.left,
                                                attributes.y - rect.top, image);
      XDestroyImage(part);
    }
    XFreePixmap(display, pixmap);
  }
  XSync(display, False);
  return true;
}

}  // namespace vexo
