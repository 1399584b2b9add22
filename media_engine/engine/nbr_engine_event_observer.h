/*
 * The media engine's observer of device and model events, implemented by
 * the peer connection factory wrapper. The media engine calls it from the
 * audio engine's threads and from the model download thread; an
 * implementation must be thread-safe.
 */
#ifndef MEDIA_ENGINE_ENGINE_NBR_ENGINE_EVENT_OBSERVER_H_
#define MEDIA_ENGINE_ENGINE_NBR_ENGINE_EVENT_OBSERVER_H_

#include <stdint.h>

#include <string>

namespace vexo {

class NBREngineEventObserver {
 public:
  virtual ~NBREngineEventObserver() = default;
  // One engine event: category (for example "audio_device_event"), code,
  // message text and event name.
  virtual void OnEngineEvent(const std::string& category,
                             int32_t code,
                             const std::string& message,
                             const std::string& event_name) = 0;
  // A model downloader's result: the model name, a status (0 success) and
  // the local path of the fetched file.
  virtual void OnModelDownloaderEvent(const std::string& model_name,
                                      int32_t status,
                                      const std::string& path) {
    (void)model_name;
    (void)status;
    (void)path;
  }
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_ENGINE_NBR_ENGINE_EVENT_OBSERVER_H_
