#include "modules/rtc_media/video_processing/cv_display_link.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vexo {

// The tick thread shares the state, so a link released from its own tick
// leaves the thread something valid to finish with.
struct DisplayLinkState {
  std::mutex mutex;
  std::condition_variable wake;
  CVDisplayLinkOutputCallback callback = nullptr;
  void* user_context = nullptr;
  bool running = false;
  std::thread thread;
};

struct CVDisplayLinkImpl {
  std::shared_ptr<DisplayLinkState> state =
      std::make_shared<DisplayLinkState>();
  // The fields below stand for the state's, as the functions use them.
  std::mutex& mutex = state->mutex;
  std::condition_variable& wake = state->wake;
  CVDisplayLinkOutputCallback& callback = state->callback;
  void*& user_context = state->user_context;
  bool& running = state->running;
  std::thread& thread = state->thread;
};

namespace {

std::atomic<bool> g_manual_ticks{false};

void TickLoop(std::shared_ptr<DisplayLinkState> state, CVDisplayLinkRef link) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(1000000 / 60);
  auto next = Clock::now() + period;
  std::unique_lock<std::mutex> lock(state->mutex);
  while (state->running) {
    if (state->wake.wait_until(lock, next,
                               [&state] { return !state->running; })) {
      break;
    }
    next += period;
    CVDisplayLinkOutputCallback callback = state->callback;
    void* context = state->user_context;
    lock.unlock();
    if (callback)
      callback(link, context);
    lock.lock();
  }
}

}  // namespace

CVDisplayLinkReturn CVDisplayLinkCreateWithActiveCGDisplays(
    CVDisplayLinkRef* link_out) {
  if (!link_out)
    return kCVDisplayLinkError;
  *link_out = new CVDisplayLinkImpl();
  return kCVDisplayLinkSuccess;
}

CVDisplayLinkReturn CVDisplayLinkSetOutputCallback(
    CVDisplayLinkRef link,
    CVDisplayLinkOutputCallback callback,
    void* user_context) {
  if (!link)
    return kCVDisplayLinkError;
  std::lock_guard<std::mutex> lock(link->mutex);
  link->callback = callback;
  link->user_context = user_context;
  return kCVDisplayLinkSuccess;
}

CVDisplayLinkReturn CVDisplayLinkSetCurrentCGDisplayFromOpenGLContext(
    CVDisplayLinkRef link,
    CGLContextObj context,
    void* pixel_format) {
  (void)context;
  (void)pixel_format;
  return link ? kCVDisplayLinkSuccess : kCVDisplayLinkError;
}

CVDisplayLinkReturn CVDisplayLinkStart(CVDisplayLinkRef link) {
  if (!link)
    return kCVDisplayLinkError;
  std::lock_guard<std::mutex> lock(link->mutex);
  if (link->running)
    return kCVDisplayLinkSuccess;
  link->running = true;
  if (!g_manual_ticks)
    link->thread = std::thread(&TickLoop, link->state, link);
  return kCVDisplayLinkSuccess;
}

CVDisplayLinkReturn CVDisplayLinkStop(CVDisplayLinkRef link) {
  if (!link)
    return kCVDisplayLinkError;
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(link->mutex);
    link->running = false;
    thread = std::move(link->thread);
  }
  link->wake.notify_all();
  if (thread.joinable()) {
    // A tick that stops its own link cannot wait for itself.
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();
    else
      thread.join();
  }
  return kCVDisplayLinkSuccess;
}

bool CVDisplayLinkIsRunning(CVDisplayLinkRef link) {
  if (!link)
    return false;
  std::lock_guard<std::mutex> lock(link->mutex);
  return link->running;
}

void CVDisplayLinkRelease(CVDisplayLinkRef link) {
  if (!link)
    return;
  CVDisplayLinkStop(link);
  delete link;
}

void CVDisplayLinkSetManualTicksForTesting(bool manual) {
  g_manual_ticks = manual;
}

bool CVDisplayLinkTickForTesting(CVDisplayLinkRef link) {
  if (!link)
    return false;
  CVDisplayLinkOutputCallback callback = nullptr;
  void* context = nullptr;
  {
    std::lock_guard<std::mutex> lock(link->mutex);
    if (!link->running)
      return false;
    callback = link->callback;
    context = link->user_context;
  }
  if (callback)
    callback(link, context);
  return true;
}

}  // namespace vexo
