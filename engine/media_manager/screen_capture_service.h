// The sources of screen sharing the media manager drives: the screen-capture
// context (an object the application hands in, or one a platform screen
// service makes when it reports that it started) and the platform screen
// service itself. Both are made through process-wide hooks; on this
// platform, as on the desktop platform the engine follows, neither hook
// makes anything and the application's context is the only source.
#ifndef ENGINE_MEDIA_MANAGER_SCREEN_CAPTURE_SERVICE_H_
#define ENGINE_MEDIA_MANAGER_SCREEN_CAPTURE_SERVICE_H_

#include <functional>
#include <memory>
#include <string>

namespace vexo {

class ScreenCaptureContext {
 public:
  virtual ~ScreenCaptureContext() = default;
  // The extension configuration; 0 when taken.
  virtual int SetConfig(const std::string& config) = 0;
  virtual void Stop() = 0;
  virtual void SendMessage(const char* data, unsigned length) = 0;
};

// Told by a screen service when the system's capture started or ended.
class ScreenServiceObserver {
 public:
  virtual ~ScreenServiceObserver() = default;
  virtual void OnScreenServiceStart() = 0;
  virtual void OnScreenServiceStop() = 0;
};

class ScreenService {
 public:
  virtual ~ScreenService() = default;
  // `bundle_id` may be null.
  virtual long Start(const char* bundle_id) = 0;
  virtual void Stop() = 0;
};

using ScreenServiceFactory = std::function<std::unique_ptr<ScreenService>(
    ScreenServiceObserver* observer)>;
using ScreenCaptureContextFactory =
    std::function<std::shared_ptr<ScreenCaptureContext>()>;

// The hooks; empty ones (the default) make nothing.
void SetScreenServiceFactory(ScreenServiceFactory factory);
void SetScreenCaptureContextFactory(ScreenCaptureContextFactory factory);
std::unique_ptr<ScreenService> CreateScreenService(
    ScreenServiceObserver* observer);
std::shared_ptr<ScreenCaptureContext> CreateScreenCaptureContext();

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_SCREEN_CAPTURE_SERVICE_H_
