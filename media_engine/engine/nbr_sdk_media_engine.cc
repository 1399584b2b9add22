#include "media_engine/engine/nbr_sdk_media_engine.h"

#include <utility>

#include "media_engine/tracks/nbr_tracks.h"

namespace nbr {
namespace nbr_sdk_media_engine {

// One addition seen by the observer: prepare with a shared copy of the
// request whose params flag is set, the engine's addition with that copy,
// then ready with the result.
template <typename Params,
          typename Result,
          typename Prepare,
          typename Add,
          typename Ready>
Result* ObservedAdd(NBRTrackObserver* observer,
                    const std::string& stream_id,
                    const Params& params,
                    Prepare prepare,
                    Add add,
                    Ready ready,
                    NBRTrackObserver* (*read_again)(const NBRSdkMediaEngine*),
                    const NBRSdkMediaEngine* engine) {
  Result* result = nullptr;
  if (observer) {
    auto request = std::make_shared<Params>(params);
    request->params_flag = true;
    prepare(observer, stream_id, request);
    result = add(*request);
  } else {
    result = add(params);
  }
  if (NBRTrackObserver* after = read_again(engine))
    ready(after, stream_id, result);
  return result;
}

}  // namespace nbr_sdk_media_engine

NBRSdkMediaEngine::NBRSdkMediaEngine(rtc::Thread* signaling_thread,
                                     rtc::Thread* network_thread,
                                     rtc::Thread* worker_thread,
                                     vexo::NBREngineEventObserver* observer,
                                     void* encryption_handler,
                                     VaeEngine* audio_engine,
                                     const NBRMediaEngineOptions& options)
    : NBRMediaEngine(signaling_thread,
                     network_thread,
                     worker_thread,
                     observer,
                     encryption_handler,
                     audio_engine,
                     options) {}

NBRSdkMediaEngine::~NBRSdkMediaEngine() {
  StopTasks();
}

void NBRSdkMediaEngine::SetTrackObserver(NBRTrackObserver* observer) {
  std::lock_guard<std::mutex> lock(observer_mutex_);
  observer_ = observer;
}

NBRTrackObserver* NBRSdkMediaEngine::observer() const {
  std::lock_guard<std::mutex> lock(observer_mutex_);
  return observer_;
}

#define NBR_SDK_READ_OBSERVER                                \
  [](const NBRSdkMediaEngine* engine) -> NBRTrackObserver* { \
    return engine->observer();                               \
  }

NBRAudioSendTrackProxyWithInternal* NBRSdkMediaEngine::AddAudioSendTrack(
    NBRTrackInfo& info,
    const AudioSendTrackParams& params,
    std::shared_ptr<NBRTrackMediaDescription> description) {
  return nbr_sdk_media_engine::ObservedAdd<AudioSendTrackParams,
                                           NBRAudioSendTrackProxyWithInternal>(
      observer(), info.stream_id, params,
      [](NBRTrackObserver* o, const std::string& id,
         std::shared_ptr<AudioSendTrackParams> request) {
        o->OnPrepareAudioSendTrack(id, std::move(request));
      },
      [&](const AudioSendTrackParams& request) {
        return NBRMediaEngine::AddAudioSendTrack(info, request, description);
      },
      [](NBRTrackObserver* o, const std::string& id,
         NBRAudioSendTrackProxyWithInternal* result) {
        o->OnAudioSendTrackReady(id, result);
      },
      NBR_SDK_READ_OBSERVER, this);
}

NBRAudioReceiveTrackProxyWithInternal* NBRSdkMediaEngine::AddAudioReceiveTrack(
    NBRTrackInfo& info,
    const AudioReceiveTrackParams& params,
    std::shared_ptr<NBRTrackMediaDescription> description) {
  return nbr_sdk_media_engine::ObservedAdd<
      AudioReceiveTrackParams, NBRAudioReceiveTrackProxyWithInternal>(
      observer(), info.stream_id, params,
      [](NBRTrackObserver* o, const std::string& id,
         std::shared_ptr<AudioReceiveTrackParams> request) {
        o->OnPrepareAudioReceiveTrack(id, std::move(request));
      },
      [&](const AudioReceiveTrackParams& request) {
        return NBRMediaEngine::AddAudioReceiveTrack(info, request, description);
      },
      [](NBRTrackObserver* o, const std::string& id,
         NBRAudioReceiveTrackProxyWithInternal* result) {
        o->OnAudioReceiveTrackReady(id, result);
      },
      NBR_SDK_READ_OBSERVER, this);
}

NBRVideoSendTrackProxyWithInternal* NBRSdkMediaEngine::AddVideoSendTrack(
    NBRTrackInfo& info,
    const VideoSendTrackParams& params,
    std::shared_ptr<NBRTrackMediaDescription> description) {
  return nbr_sdk_media_engine::ObservedAdd<VideoSendTrackParams,
                                           NBRVideoSendTrackProxyWithInternal>(
      observer(), info.stream_id, params,
      [](NBRTrackObserver* o, const std::string& id,
         std::shared_ptr<VideoSendTrackParams> request) {
        o->OnPrepareVideoSendTrack(id, std::move(request));
      },
      [&](const VideoSendTrackParams& request) {
        return NBRMediaEngine::AddVideoSendTrack(info, request, description);
      },
      [](NBRTrackObserver* o, const std::string& id,
         NBRVideoSendTrackProxyWithInternal* result) {
        o->OnVideoSendTrackReady(id, result);
      },
      NBR_SDK_READ_OBSERVER, this);
}

NBRVideoReceiveTrackProxyWithInternal* NBRSdkMediaEngine::AddVideoReceiveTrack(
    NBRTrackInfo& info,
    const VideoReceiveTrackParams& params,
    std::shared_ptr<NBRTrackMediaDescription> description) {
  return nbr_sdk_media_engine::ObservedAdd<
      VideoReceiveTrackParams, NBRVideoReceiveTrackProxyWithInternal>(
      observer(), info.stream_id, params,
      [](NBRTrackObserver* o, const std::string& id,
         std::shared_ptr<VideoReceiveTrackParams> request) {
        o->OnPrepareVideoReceiveTrack(id, std::move(request));
      },
      [&](const VideoReceiveTrackParams& request) {
        return NBRMediaEngine::AddVideoReceiveTrack(info, request, description);
      },
      [](NBRTrackObserver* o, const std::string& id,
         NBRVideoReceiveTrackProxyWithInternal* result) {
        o->OnVideoReceiveTrackReady(id, result);
      },
      NBR_SDK_READ_OBSERVER, this);
}

#undef NBR_SDK_READ_OBSERVER

void NBRSdkMediaEngine::RemoveTrack(uint32_t id, int32_t kind) {
  if (NBRTrackObserver* current = observer()) {
    const NBRTrackInfo* info = FindTrackInfo(id, kind);
    if (info) {
      const std::string stream_id = info->stream_id;
      switch (kind) {
        case kNBRAudioSendTrack:
          current->OnAudioSendTrackRemove(stream_id);
          break;
        case kNBRAudioReceiveTrack:
          current->OnAudioReceiveTrackRemove(stream_id);
          break;
        case kNBRVideoSendTrack:
          current->OnVideoSendTrackRemove(stream_id);
          break;
        case kNBRVideoReceiveTrack:
          current->OnVideoReceiveTrackRemove(stream_id);
          break;
        default:
          break;
      }
    }
  }
  NBRMediaEngine::RemoveTrack(id, kind);
}

void NBRSdkMediaEngine::RunTask(std::function<void()> task) {
  if (NBRTrackObserver* current = observer())
    current->PostTask(task);
}

}  // namespace nbr
