/*
 * NBRSdkMediaEngine: the media engine the engine layer uses. It is an
 * NBRMediaEngine that tells a track observer (the session mux) before and
 * after every track addition and before every removal, and hands the
 * engine's tasks to the observer's own queue instead of running them.
 *
 * Threads: the observer is set from the engine layer's threads while tracks
 * are added on the worker thread. The pointer is read and written under the
 * observer mutex; each operation reads it into a local and calls the
 * observer without holding the mutex. The engine never deletes the observer.
 */
#ifndef MEDIA_ENGINE_ENGINE_NBR_SDK_MEDIA_ENGINE_H_
#define MEDIA_ENGINE_ENGINE_NBR_SDK_MEDIA_ENGINE_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/tracks/nbr_track_params.h"

namespace nbr {

class NBRVideoSendTrackObserver {
 public:
  virtual void OnPrepareVideoSendTrack(
      const std::string& stream_id,
      std::shared_ptr<VideoSendTrackParams> params) = 0;
  virtual void OnVideoSendTrackReady(
      const std::string& stream_id,
      NBRVideoSendTrackProxyWithInternal* result) = 0;
  virtual void OnVideoSendTrackRemove(const std::string& stream_id) = 0;

 protected:
  virtual ~NBRVideoSendTrackObserver() = default;
};

class NBRVideoReceiveTrackObserver {
 public:
  virtual void OnPrepareVideoReceiveTrack(
      const std::string& stream_id,
      std::shared_ptr<VideoReceiveTrackParams> params) = 0;
  virtual void OnVideoReceiveTrackReady(
      const std::string& stream_id,
      NBRVideoReceiveTrackProxyWithInternal* result) = 0;
  virtual void OnVideoReceiveTrackRemove(const std::string& stream_id) = 0;

 protected:
  virtual ~NBRVideoReceiveTrackObserver() = default;
};

class NBRAudioSendTrackObserver {
 public:
  virtual void OnPrepareAudioSendTrack(
      const std::string& stream_id,
      std::shared_ptr<AudioSendTrackParams> params) = 0;
  virtual void OnAudioSendTrackReady(
      const std::string& stream_id,
      NBRAudioSendTrackProxyWithInternal* result) = 0;
  virtual void OnAudioSendTrackRemove(const std::string& stream_id) = 0;

 protected:
  virtual ~NBRAudioSendTrackObserver() = default;
};

class NBRAudioReceiveTrackObserver {
 public:
  virtual void OnPrepareAudioReceiveTrack(
      const std::string& stream_id,
      std::shared_ptr<AudioReceiveTrackParams> params) = 0;
  virtual void OnAudioReceiveTrackReady(
      const std::string& stream_id,
      NBRAudioReceiveTrackProxyWithInternal* result) = 0;
  virtual void OnAudioReceiveTrackRemove(const std::string& stream_id) = 0;

 protected:
  virtual ~NBRAudioReceiveTrackObserver() = default;
};

// Told of every track addition and removal of an NBRSdkMediaEngine; runs
// the engine's tasks on its own queue.
class NBRTrackObserver : public NBRVideoSendTrackObserver,
                         public NBRVideoReceiveTrackObserver,
                         public NBRAudioSendTrackObserver,
                         public NBRAudioReceiveTrackObserver {
 public:
  ~NBRTrackObserver() override = default;
  // Runs `task` later on the observer's queue.
  virtual void PostTask(std::function<void()> task) = 0;
};

class NBRSdkMediaEngine : public NBRMediaEngine {
 public:
  NBRSdkMediaEngine(rtc::Thread* signaling_thread,
                    rtc::Thread* network_thread,
                    rtc::Thread* worker_thread,
                    vexo::NBREngineEventObserver* observer,
                    void* encryption_handler,
                    VaeEngine* audio_engine,
                    const NBRMediaEngineOptions& options);
  ~NBRSdkMediaEngine() override;

  // The observer's params flag is set on the request before the addition
  // when an observer is registered.
  NBRAudioSendTrackProxyWithInternal* AddAudioSendTrack(
      NBRTrackInfo& info,
      const AudioSendTrackParams& params,
      std::shared_ptr<NBRTrackMediaDescription> description) override;
  NBRAudioReceiveTrackProxyWithInternal* AddAudioReceiveTrack(
      NBRTrackInfo& info,
      const AudioReceiveTrackParams& params,
      std::shared_ptr<NBRTrackMediaDescription> description) override;
  NBRVideoSendTrackProxyWithInternal* AddVideoSendTrack(
      NBRTrackInfo& info,
      const VideoSendTrackParams& params,
      std::shared_ptr<NBRTrackMediaDescription> description) override;
  NBRVideoReceiveTrackProxyWithInternal* AddVideoReceiveTrack(
      NBRTrackInfo& info,
      const VideoReceiveTrackParams& params,
      std::shared_ptr<NBRTrackMediaDescription> description) override;
  void RemoveTrack(uint32_t id, int32_t kind) override;
  // Dropped without an observer; otherwise handed to its PostTask.
  void RunTask(std::function<void()> task) override;

  // May be null (stops all reports).
  void SetTrackObserver(NBRTrackObserver* observer);

 private:
  NBRTrackObserver* observer() const;

  mutable std::mutex observer_mutex_;
  NBRTrackObserver* observer_ = nullptr;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ENGINE_NBR_SDK_MEDIA_ENGINE_H_
