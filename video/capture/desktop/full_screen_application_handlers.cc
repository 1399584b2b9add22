#include "video/capture/desktop/full_screen_application_handlers.h"

#include <string.h>

#include "video/capture/desktop/desktop_configuration.h"
#include "video/capture/desktop/proc_info.h"
#include "video/capture/desktop/window_list_utils.h"

namespace vexo {

namespace full_screen_application_handlers {

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

}  // namespace full_screen_application_handlers

TitleRuleFullScreenHandler::TitleRuleFullScreenHandler(int64_t source_id,
                                                       TitleRule rule)
    : FullScreenApplicationHandler(source_id),
      title_rule_(std::move(rule)),
      owner_pid_(GetWindowOwnerPid(static_cast<uint32_t>(source_id))),
      shared_title_(GetWindowTitle(static_cast<uint32_t>(source_id))) {}

bool TitleRuleFullScreenHandler::SlideShowRule(const std::string& shared,
                                               const std::string& title) {
  using full_screen_application_handlers::StartsWith;
  return shared.empty() || title.find(shared) != std::string::npos ||
         StartsWith(title, "PowerPoint Slide Show") ||
         StartsWith(title, "PowerPoint 幻灯片放映") ||
         StartsWith(title, "PowerPoint 演示者视图");
}

bool TitleRuleFullScreenHandler::BothTitledRule(const std::string& shared,
                                                const std::string& title) {
  return !shared.empty() && !title.empty();
}

bool TitleRuleFullScreenHandler::UntitledWindowRule(const std::string& shared,
                                                    const std::string& title) {
  return !shared.empty() && title.empty();
}

bool TitleRuleFullScreenHandler::EqualTitleRule(const std::string& shared,
                                                const std::string& title) {
  return title == shared;
}

void TitleRuleFullScreenHandler::RefreshCache(
    const DesktopCapturer::SourceList& window_list,
    int64_t timestamp) const {
  if (timestamp == cache_timestamp_)
    return;
  cache_.clear();
  for (const DesktopCapturer::Source& source : window_list) {
    if (GetWindowOwnerPid(static_cast<uint32_t>(source.id)) == owner_pid_)
      cache_.push_back(source);
  }
  cache_timestamp_ = timestamp;
}

int64_t TitleRuleFullScreenHandler::FindFullScreenWindow(
    const DesktopCapturer::SourceList& window_list,
    int64_t timestamp) const {
  RefreshCache(window_list, timestamp);
  if (cache_.empty())
    return 0;
  const DesktopConfiguration config =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
  for (const DesktopCapturer::Source& source : cache_) {
    if (source.id == GetSourceId())
      return 0;
    const uint32_t window = static_cast<uint32_t>(source.id);
    const std::string title = GetWindowTitle(window);
    if (title_rule_ && !title_rule_(shared_title_, title))
      continue;
    if (IsWindowFullScreen(config, window))
      return source.id;
  }
  return 0;
}

FirefoxFullScreenHandler::FirefoxFullScreenHandler(int64_t source_id)
    : TitleRuleFullScreenHandler(source_id, EqualTitleRule),
      remembered_window_(source_id) {}

int64_t FirefoxFullScreenHandler::FindFullScreenWindow(
    const DesktopCapturer::SourceList& window_list,
    int64_t timestamp) const {
  RefreshCache(window_list, timestamp);
  if (cache_.empty())
    return remembered_window_;
  const DesktopConfiguration config =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
  for (const DesktopCapturer::Source& source : cache_) {
    if (source.id == remembered_window_)
      return remembered_window_;
    const uint32_t window = static_cast<uint32_t>(source.id);
    if (EqualTitleRule(shared_title_, GetWindowTitle(window)) ||
        IsWindowFullScreen(config, window)) {
      remembered_window_ = source.id;
      return source.id;
    }
  }
  return 0;
}

std::unique_ptr<FullScreenApplicationHandler> CreateFullScreenAppHandler(
    int64_t source_id) {
  const uint32_t window = static_cast<uint32_t>(source_id);
  char path[4096];
  if (proc_pidpath(GetWindowOwnerPid(window), path, sizeof(path)) <= 0)
    return nullptr;
  std::string application = path;
  const size_t slash = application.rfind('/');
  if (slash != std::string::npos)
    application = application.substr(slash + 1);
  const std::string owner = GetWindowOwnerName(window);
  using Handler = TitleRuleFullScreenHandler;
  if (application == "Microsoft PowerPoint")
    return std::make_unique<Handler>(source_id, Handler::SlideShowRule);
  if (application == "Keynote")
    return std::make_unique<Handler>(source_id, Handler::BothTitledRule);
  if (owner == "OpenOffice" || owner == "WPS Office" ||
      owner == "Safari浏览器") {
    return std::make_unique<Handler>(source_id, Handler::UntitledWindowRule);
  }
  if (owner == "Firefox")
    return std::make_unique<FirefoxFullScreenHandler>(source_id);
  return nullptr;
}

}  // namespace vexo
