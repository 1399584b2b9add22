// Handlers that find the full-screen window standing in for a shared
// presentation window: a slide show of the same process. The factory picks
// one by the application that owns the shared window; title-rule handlers
// match windows of the process by their titles, the Firefox handler also
// remembers the window it found last.
#ifndef VIDEO_CAPTURE_DESKTOP_FULL_SCREEN_APPLICATION_HANDLERS_H_
#define VIDEO_CAPTURE_DESKTOP_FULL_SCREEN_APPLICATION_HANDLERS_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

#include "video/capture/desktop/full_screen_window_detector.h"

namespace vexo {

class TitleRuleFullScreenHandler : public FullScreenApplicationHandler {
 public:
  // (shared title, candidate title) -> whether the candidate belongs to the
  // shared document.
  using TitleRule =
      std::function<bool(const std::string& shared, const std::string& title)>;

  TitleRuleFullScreenHandler(int64_t source_id, TitleRule rule);

  int64_t FindFullScreenWindow(const DesktopCapturer::SourceList& window_list,
                               int64_t timestamp) const override;

  // The rules of the table of applications.
  static bool SlideShowRule(const std::string& shared,
                            const std::string& title);
  static bool BothTitledRule(const std::string& shared,
                             const std::string& title);
  static bool UntitledWindowRule(const std::string& shared,
                                 const std::string& title);
  static bool EqualTitleRule(const std::string& shared,
                             const std::string& title);

 protected:
  // Keeps the sources of the handler's process from a list with a new time
  // stamp.
  void RefreshCache(const DesktopCapturer::SourceList& window_list,
                    int64_t timestamp) const;

  const TitleRule title_rule_;
  const int32_t owner_pid_;
  const std::string shared_title_;
  mutable int64_t cache_timestamp_ = 0;
  mutable DesktopCapturer::SourceList cache_;
};

class FirefoxFullScreenHandler : public TitleRuleFullScreenHandler {
 public:
  explicit FirefoxFullScreenHandler(int64_t source_id);

  int64_t FindFullScreenWindow(const DesktopCapturer::SourceList& window_list,
                               int64_t timestamp) const override;

 private:
  mutable int64_t remembered_window_;
};

// The handler for the window `source_id` by its application; none for an
// application without one (the detector then keeps the shared window).
std::unique_ptr<FullScreenApplicationHandler> CreateFullScreenAppHandler(
    int64_t source_id);

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_FULL_SCREEN_APPLICATION_HANDLERS_H_
