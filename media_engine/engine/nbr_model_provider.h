/*
 * NBRModelProvider: the media engine's model downloader factory. The
 * engine makes one at initialisation around the resource manager it was
 * given; it carries the callback into the engine's event observer, the
 * HTTP service and the downloader enable flag that configuration updates
 * set, and makes the model runner that fetches voice-processing models.
 *
 * NBRModelRunner: fetches one model into a local file on the engine's model
 * download thread.
 *
 * Threads: the setters run on the engine's threads, the enable flag is read
 * from the audio engine's threads (atomic); create_runner runs under the
 * engine's download mutex.
 */
#ifndef MEDIA_ENGINE_ENGINE_NBR_MODEL_PROVIDER_H_
#define MEDIA_ENGINE_ENGINE_NBR_MODEL_PROVIDER_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vexo {
class ResourceManager;
}

namespace nbr {

class NBRModelRunner {
 public:
  virtual ~NBRModelRunner() = default;
  // Prepares the runner for the engine's version text, environment type
  // and the request's extra word; 1 when ready.
  virtual int32_t init(const std::string& version,
                       int32_t environment_type,
                       const std::string& extra) = 0;
  // Fetches `model_name` of `kind` within `timeout_ms`; 1 when `path` got
  // the local file.
  virtual int32_t fetch(int32_t kind,
                        const std::string& model_name,
                        uint32_t timeout_ms,
                        std::string* path) = 0;
  // Ends a fetch that is running; later calls fail.
  virtual void stop() = 0;
};

class NBRModelProvider {
 public:
  // A downloader's result for the engine's observer: the model name, a
  // status (0 success) and the local path.
  using DownloaderCallback =
      std::function<void(const std::string&, int32_t, const std::string&)>;

  explicit NBRModelProvider(
      std::shared_ptr<vexo::ResourceManager> resource_manager);
  virtual ~NBRModelProvider();

  NBRModelProvider(const NBRModelProvider&) = delete;
  NBRModelProvider& operator=(const NBRModelProvider&) = delete;

  void set_callback(DownloaderCallback callback);
  void set_service_a(std::shared_ptr<void> service);
  void set_enabled(bool enabled) { enabled_.store(enabled); }
  bool enabled() const { return enabled_.load(); }

  // Calls the observer callback, when one was set.
  void notify(const std::string& model_name,
              int32_t status,
              const std::string& path) const;

  // The runner for model downloads. No runner is part of this build: null.
  virtual std::unique_ptr<NBRModelRunner> create_runner();

  const std::shared_ptr<vexo::ResourceManager>& resource_manager() const {
    return resource_manager_;
  }
  std::shared_ptr<void> service_a() const;

 private:
  const std::shared_ptr<vexo::ResourceManager> resource_manager_;
  mutable std::mutex mutex_;
  DownloaderCallback callback_;
  std::shared_ptr<void> service_a_;
  std::atomic<bool> enabled_{false};
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ENGINE_NBR_MODEL_PROVIDER_H_
