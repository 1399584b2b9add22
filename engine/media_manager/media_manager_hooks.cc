// The process-wide makers the media manager uses: the screen service and
// screen-capture context hooks and the recording muxer manager. Each is
// installed by the library or platform layer that implements it. (The desktop
// capture queries' maker is kept beside its interface, in video/capture.)
#include <mutex>
#include <utility>

#include "engine/media_manager/recording_muxer_manager_interface.h"
#include "engine/media_manager/rtc_media_muxer_manager.h"
#include "engine/media_manager/screen_capture_service.h"

namespace vexo {
namespace media_manager_hooks {

struct Hooks {
  std::mutex mutex;
  ScreenServiceFactory screen_service;
  ScreenCaptureContextFactory screen_context;
  RecordingMuxerManagerFactory muxer_manager;
};

Hooks& GetHooks() {
  static Hooks* hooks = new Hooks();
  return *hooks;
}

}  // namespace media_manager_hooks

namespace mmh = media_manager_hooks;

void SetScreenServiceFactory(ScreenServiceFactory factory) {
  std::lock_guard<std::mutex> lock(mmh::GetHooks().mutex);
  mmh::GetHooks().screen_service = std::move(factory);
}

void SetScreenCaptureContextFactory(ScreenCaptureContextFactory factory) {
  std::lock_guard<std::mutex> lock(mmh::GetHooks().mutex);
  mmh::GetHooks().screen_context = std::move(factory);
}

std::unique_ptr<ScreenService> CreateScreenService(
    ScreenServiceObserver* observer) {
  ScreenServiceFactory factory;
  {
    std::lock_guard<std::mutex> lock(mmh::GetHooks().mutex);
    factory = mmh::GetHooks().screen_service;
  }
  return factory ? factory(observer) : nullptr;
}

std::shared_ptr<ScreenCaptureContext> CreateScreenCaptureContext() {
  ScreenCaptureContextFactory factory;
  {
    std::lock_guard<std::mutex> lock(mmh::GetHooks().mutex);
    factory = mmh::GetHooks().screen_context;
  }
  return factory ? factory() : nullptr;
}

void SetDefaultRecordingMuxerManagerFactory(
    RecordingMuxerManagerFactory factory) {
  std::lock_guard<std::mutex> lock(mmh::GetHooks().mutex);
  mmh::GetHooks().muxer_manager = std::move(factory);
}

RecordingMuxerManagerFactory GetDefaultRecordingMuxerManagerFactory() {
  {
    std::lock_guard<std::mutex> lock(mmh::GetHooks().mutex);
    if (mmh::GetHooks().muxer_manager)
      return mmh::GetHooks().muxer_manager;
  }
  // The engine's own muxer manager (MP4 through FFmpeg, raw ".aac").
  return [](const EngineContextRef& engine,
            RTCMediaSteramContextManager* streams) {
    return std::make_shared<RtcMediaMuxerManager>(engine, streams);
  };
}

}  // namespace vexo
