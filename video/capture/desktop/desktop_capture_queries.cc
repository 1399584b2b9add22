#include "video/capture/desktop/desktop_capture_queries.h"

#include <mutex>
#include <utility>

namespace vexo {
namespace desktop_capture_queries {

struct Maker {
  std::mutex mutex;
  DesktopCaptureQueriesFactory factory;
};

Maker& GetMaker() {
  static Maker* maker = new Maker();
  return *maker;
}

}  // namespace desktop_capture_queries

void SetDesktopCaptureQueriesFactory(DesktopCaptureQueriesFactory factory) {
  desktop_capture_queries::Maker& maker = desktop_capture_queries::GetMaker();
  std::lock_guard<std::mutex> lock(maker.mutex);
  maker.factory = std::move(factory);
}

std::unique_ptr<DesktopCaptureQueries> CreateDesktopCaptureQueries() {
  desktop_capture_queries::Maker& maker = desktop_capture_queries::GetMaker();
  DesktopCaptureQueriesFactory factory;
  {
    std::lock_guard<std::mutex> lock(maker.mutex);
    factory = maker.factory;
  }
  return factory ? factory() : nullptr;
}

}  // namespace vexo
