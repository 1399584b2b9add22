#include "video/capture/desktop/window_list_utils.h"

#include <cfloat>
#include <cmath>
#include <map>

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

}  // namespace window_list_utils_internal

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
