#include "video/capture/desktop/window_list_utils.h"

#include <libyuv/scale_argb.h>
#include <string.h>
#include <sys/stat.h>
#include <cfloat>
#include <cmath>

#include <cstdlib>
#include <map>
#include <mutex>

#include "base/engine/engine_log.h"

namespace vexo {

namespace window_list_utils_internal {

std::optional<CGWindowRecord> Describe(uint32_t id) {
  CGWindowConnection connection;
  return connection.DescribeWindow(id);
}

bool FullScreenIn(const DesktopConfiguration& config, const DesktopRect& r) {
  for (const DisplayConfiguration& display : config.displays) {
    if (display.bounds == r)
      return true;
  }
  return false;
}

struct IconBitmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

// Icons by application name; calls may overlap, so the map is guarded.
struct IconCache {
  std::mutex mutex;
  std::map<std::string, IconBitmap> icons;
};
IconCache& GetIconCache() {
  static IconCache* cache = new IconCache();
  return *cache;
}

void FreeIcon(vexortc::VideoFrameDescription* description) {
  if (description) {
    std::free(description->plane_data[0]);
    description->plane_data[0] = nullptr;
  }
}

}  // namespace window_list_utils_internal

vexortc::IVideoFrame* GetWindowIcon(uint32_t id,
                                    int32_t width,
                                    int32_t height) {
  using window_list_utils_internal::IconBitmap;
  const int32_t pid = GetWindowOwnerPid(id);
  if (pid == 0) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "GetWindowIcon",
                     "ScreenCapture")
        << "GetWindowOwnerPid fail.";
    return nullptr;
  }
  struct stat info;
  if (stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "GetWindowIcon",
                     "ScreenCapture")
        << "runningApplicationWithProcessIdentifier fail.";
    return nullptr;
  }
  if (width <= 0 || height <= 0)
    return nullptr;
  const std::string key = GetWindowOwnerName(id);
  auto& cache = window_list_utils_internal::GetIconCache();
  std::vector<uint8_t> pixels;
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.icons.find(key);
    if (it != cache.icons.end() && it->second.width == width &&
        it->second.height == height) {
      pixels = it->second.rgba;
    }
  }
  if (pixels.empty()) {
    CGWindowConnection connection;
    int32_t icon_w = 0;
    int32_t icon_h = 0;
    std::optional<std::vector<uint32_t>> icon =
        connection.WindowIcon(id, &icon_w, &icon_h);
    if (!icon) {
      EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "GetWindowIcon",
                       "ScreenCapture")
          << "app icon is nil.";
      return nullptr;
    }
    // ARGB words as BGRA octets, premultiplied, then scaled.
    std::vector<uint8_t> bgra(static_cast<size_t>(icon_w) * icon_h * 4);
    for (size_t i = 0; i < icon->size(); ++i) {
      const uint32_t argb = (*icon)[i];
      const uint32_t a = argb >> 24;
      bgra[i * 4 + 0] = static_cast<uint8_t>(((argb & 0xFF) * a) / 255);
      bgra[i * 4 + 1] = static_cast<uint8_t>((((argb >> 8) & 0xFF) * a) / 255);
      bgra[i * 4 + 2] = static_cast<uint8_t>((((argb >> 16) & 0xFF) * a) / 255);
      bgra[i * 4 + 3] = static_cast<uint8_t>(a);
    }
    std::vector<uint8_t> scaled(static_cast<size_t>(width) * height * 4);
    libyuv::ARGBScale(bgra.data(), icon_w * 4, icon_w, icon_h, scaled.data(),
                      width * 4, width, height, libyuv::kFilterBox);
    pixels.resize(scaled.size());
    for (size_t i = 0; i < scaled.size(); i += 4) {
      pixels[i + 0] = scaled[i + 2];
      pixels[i + 1] = scaled[i + 1];
      pixels[i + 2] = scaled[i + 0];
      pixels[i + 3] = scaled[i + 3];
    }
    std::lock_guard<std::mutex> lock(cache.mutex);
    IconBitmap& entry = cache.icons[key];
    entry.width = width;
    entry.height = height;
    entry.rgba = pixels;
  }
  uint8_t* buffer = static_cast<uint8_t*>(std::malloc(pixels.size()));
  if (!buffer)
    return nullptr;
  memcpy(buffer, pixels.data(), pixels.size());
  vexortc::VideoFrameDescription description;
  description.frame_type = vexortc::kVideoFrameTypeRawMemory;
  description.pixel_format = vexortc::kVideoPixelFormatRGBA;
  description.plane_data[0] = buffer;
  description.plane_stride[0] = width * 4;
  description.width = width;
  description.height = height;
  description.release_callback = window_list_utils_internal::FreeIcon;
  return buildVideoFrame(description);
}

bool IsWindowShareable(const CGWindowRecord& record) {
  // The window's image is its whole area at one pixel per point.
  const int32_t width = record.bounds.width();
  const int32_t height = record.bounds.height();
  return width >= 2 && height >= 2 && (width >= 20 || height >= 20);
}

bool GetWindowSourceList(DesktopCapturer::SourceList* sources) {
  if (!sources)
    return false;
  sources->clear();
  CGWindowConnection connection;
  std::optional<std::vector<CGWindowRecord>> on_screen =
      connection.CopyWindowInfo(true);
  std::optional<std::vector<CGWindowRecord>> all =
      connection.CopyWindowInfo(false);
  if (!on_screen || !all) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "GetWindowSourceList",
                     "ScreenCapture")
        << "all win list or on screen win list is empty.";
    return false;
  }
  // Application entries are referred to by their position in the result.
  std::vector<std::optional<DesktopCapturer::Source>> result;
  std::map<int32_t, std::optional<size_t>> app_entries;
  auto walk = [&](const CGWindowRecord& record) {
    if (record.layer != 0 || !IsWindowShareable(record))
      return;
    DesktopCapturer::Source source;
    source.id = record.number;
    source.title = record.name.value_or("");
    source.application_name = record.owner_name;
    source.pid = record.owner_pid;
    source.rect = record.bounds;
    if (!source.title.empty()) {
      result.push_back(source);
      auto it = app_entries.find(record.owner_pid);
      if (it != app_entries.end() && it->second) {
        result[*it->second].reset();
        it->second.reset();
      }
      return;
    }
    if (app_entries.count(record.owner_pid) == 0 &&
        !record.owner_name.empty()) {
      source.title = record.owner_name;
      result.push_back(source);
      app_entries[record.owner_pid] = result.size() - 1;
    }
  };
  for (const CGWindowRecord& record : *on_screen)
    walk(record);
  for (const CGWindowRecord& record : *all) {
    bool listed = false;
    for (const CGWindowRecord& seen : *on_screen)
      listed = listed || seen == record;
    if (!listed)
      walk(record);
  }
  for (const auto& entry : result) {
    if (entry)
      sources->push_back(*entry);
  }
  return false;
}

bool GetScreenSourceList(DesktopCapturer::SourceList* sources) {
  if (!sources)
    return false;
  const DesktopConfiguration config =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
  if (config.displays.empty()) {
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "GetScreenSourceList",
                     "ScreenCapture")
        << "get active display list fail, error:" << 1001;
    return false;
  }
  sources->clear();
  for (size_t i = 0; i < config.displays.size(); ++i) {
    DesktopCapturer::Source source;
    source.id = static_cast<int32_t>(config.displays[i].id);
    source.is_primary = i == 0;
    source.rect = config.displays[i].bounds;
    sources->push_back(source);
  }
  return true;
}

bool GetWindowList(const std::function<bool(const CGWindowRecord&)>& on_window,
                   bool ignore_minimized,
                   bool only_zero_layer,
                   bool only_on_screen) {
  CGWindowConnection connection;
  std::optional<std::vector<CGWindowRecord>> windows =
      connection.CopyWindowInfo(only_on_screen);
  if (!windows)
    return false;
  const DesktopConfiguration config =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
  for (const CGWindowRecord& record : *windows) {
    if (record.number == 0)
      continue;
    if (only_zero_layer && record.layer != 0)
      continue;
    const bool visible =
        record.on_screen ||
        window_list_utils_internal::FullScreenIn(config, record.bounds);
    if (only_on_screen && ignore_minimized && !visible)
      continue;
    if (!only_on_screen && ignore_minimized && !IsWindowShareable(record))
      continue;
    if (!record.name && !visible)
      continue;
    if (!on_window(record))
      break;
  }
  return true;
}

std::string GetWindowTitle(const CGWindowRecord& record) {
  return record.name.value_or("");
}

std::string GetWindowTitle(uint32_t id) {
  auto record = window_list_utils_internal::Describe(id);
  return record ? GetWindowTitle(*record) : std::string();
}

std::string GetWindowOwnerName(const CGWindowRecord& record) {
  return record.owner_name;
}

std::string GetWindowOwnerName(uint32_t id) {
  auto record = window_list_utils_internal::Describe(id);
  return record ? record->owner_name : std::string();
}

int32_t GetWindowOwnerPid(const CGWindowRecord& record) {
  return record.owner_pid;
}

int32_t GetWindowOwnerPid(uint32_t id) {
  auto record = window_list_utils_internal::Describe(id);
  return record ? record->owner_pid : 0;
}

uint32_t GetWindowId(const CGWindowRecord& record) {
  return record.number;
}

DesktopRect GetWindowBounds(const CGWindowRecord& record) {
  return record.bounds;
}

DesktopRect GetWindowBounds(uint32_t id) {
  auto record = window_list_utils_internal::Describe(id);
  return record ? record->bounds : DesktopRect();
}

bool IsWindowOnScreen(const CGWindowRecord& record) {
  return record.on_screen;
}

bool IsWindowOnScreen(uint32_t id) {
  auto record = window_list_utils_internal::Describe(id);
  return record && record->on_screen;
}

bool IsWindowFullScreen(const DesktopConfiguration& config, uint32_t id) {
  auto record = window_list_utils_internal::Describe(id);
  if (!record)
    return false;
  return window_list_utils_internal::FullScreenIn(config, record->bounds);
}

bool IsWindowValid(uint32_t id) {
  return window_list_utils_internal::Describe(id).has_value();
}

float GetWindowScaleFactor(uint32_t id, DesktopSize size) {
  const DesktopRect bounds = GetWindowBounds(id);
  if (bounds.is_empty() || size.width <= 0 || size.height <= 0)
    return 1.0f;
  const int32_t qx = size.width / bounds.width();
  const int32_t qy = size.height / bounds.height();
  const float sx = static_cast<float>(qx);
  const float sy = static_cast<float>(qy);
  if (std::fabs(sx - sy) <= std::fmax(sx, sy) * FLT_EPSILON && qx > 0)
    return sx;
  return 1.0f;
}

float GetScaleFactorAtPosition(const DesktopConfiguration& config,
                               DesktopVector position) {
  for (const DisplayConfiguration& display : config.displays) {
    if (display.bounds.Contains(position))
      return display.dip_to_pixel_scale;
  }
  return 1.0f;
}

}  // namespace vexo
