#include "video/capture/desktop/full_screen_window_detector.h"

#include <utility>

#include "base/engine/engine_clock.h"

namespace vexo {

int64_t FullScreenApplicationHandler::FindFullScreenWindow(
    const DesktopCapturer::SourceList& /*window_list*/,
    int64_t /*timestamp*/) const {
  return 0;
}

FullScreenWindowDetector::FullScreenWindowDetector(
    ApplicationHandlerFactory factory)
    : application_handler_factory_(std::move(factory)) {}

FullScreenWindowDetector::~FullScreenWindowDetector() = default;

void FullScreenWindowDetector::AddRef() {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

bool FullScreenWindowDetector::Release() {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return false;
  }
  return true;
}

void FullScreenWindowDetector::SetClockForTesting(
    std::function<int64_t()> now_ms) {
  now_ms_ = std::move(now_ms);
}

int64_t FullScreenWindowDetector::NowMs() const {
  return now_ms_ ? now_ms_() : MonotonicNowMs();
}

void FullScreenWindowDetector::UpdateWindowListIfNeeded(
    int64_t source_id,
    const WindowListFunction& list_function) {
  const bool same = source_id == previous_source_id_;
  previous_source_id_ = source_id;
  if (!same)
    return;
  if (source_id == no_handler_source_id_) {
    if (!app_handler_)
      return;
  } else if (!app_handler_ || app_handler_->GetSourceId() != source_id) {
    app_handler_ = application_handler_factory_
                       ? application_handler_factory_(source_id)
                       : nullptr;
    if (!app_handler_) {
      no_handler_source_id_ = source_id;
      return;
    }
  }
  if (NowMs() - last_update_time_ms_ < 501)
    return;
  DesktopCapturer::SourceList list;
  if (list_function && list_function(&list)) {
    last_update_time_ms_ = NowMs();
    window_list_ = std::move(list);
  }
}

int64_t FullScreenWindowDetector::FindFullScreenWindow(int64_t source_id) {
  if (!app_handler_ || app_handler_->GetSourceId() != source_id)
    return 0;
  return app_handler_->FindFullScreenWindow(window_list_, last_update_time_ms_);
}

}  // namespace vexo
