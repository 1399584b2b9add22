#include "engine/media_manager/rtc_media_manager.h"

#include <mutex>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/not_available.h"
#include "base/engine/source_location.h"
#include "base/engine/stop_watch.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/view_handle_helper.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/components/vexo_rtc_vpaas_manager.h"
#include "engine/engine_service_components.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/media_manager/rtc_media_stream_context.h"
#include "engine/permissions/audio_recorder_permission.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/tracks/nbr_payload_encryption_context.h"
#include "modules/rtc_media/video_processing/video_mixer.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/manager/rtc_media_bridge.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/video_track_report.h"

namespace vexo {
namespace rtc_media_manager {

// The media engine's custom payload encryption, through the engine's
// registry of the application's encrypt handler. A registry that is gone
// drops the payload.
class FrameDataPayloadCipher : public nbr::NBRCustomPayloadCipher {
 public:
  explicit FrameDataPayloadCipher(std::weak_ptr<FrameDataObserver> registry)
      : registry_(std::move(registry)) {}
  std::shared_ptr<nbr::NBRCpuMemory> EncryptPayload(
      bool video,
      const std::shared_ptr<nbr::NBRCpuMemory>& input) override {
    std::shared_ptr<FrameDataObserver> registry = registry_.lock();
    if (!registry)
      return nullptr;
    return video ? registry->EncryptVideoFrame(input)
                 : registry->EncryptAudioFrame(input);
  }
  std::shared_ptr<nbr::NBRCpuMemory> DecryptPayload(
      bool video,
      const std::shared_ptr<nbr::NBRCpuMemory>& input) override {
    std::shared_ptr<FrameDataObserver> registry = registry_.lock();
    if (!registry)
      return nullptr;
    return video ? registry->DecryptVideoFrame(input)
                 : registry->DecryptAudioFrame(input);
  }

 private:
  const std::weak_ptr<FrameDataObserver> registry_;
};

// Each factory wrapper made after the first media manager gives its media
// engine the cipher of its engine's registry.
void InstallPayloadCipherMaker() {
  static std::once_flag once;
  std::call_once(once, [] {
    PCFactoryWrapper::SetPayloadCipherMaker(
        [](const EngineContextRef& engine)
            -> std::shared_ptr<nbr::NBRCustomPayloadCipher> {
          std::shared_ptr<RtcMediaManager> media =
              GetMediaManagerComponent(engine);
          if (!media)
            return nullptr;
          return std::make_shared<FrameDataPayloadCipher>(
              media->GetFrameDataObserver());
        });
  });
}

// The media engine's transport of encoded media, as the encoded-frame
// pusher sends through it: the unit's buffer goes to the audio send track of
// the stream's id.
class NbrEncodedMediaTransport : public MediaTransport {
 public:
  explicit NbrEncodedMediaTransport(nbr::NBRMediaTransport* transport)
      : transport_(transport) {}
  int SendEncodedAudio(
      const MediaStreamRecord& stream,
      std::unique_ptr<nbr::NBREncodedAudioUnit> unit) override {
    if (!unit || unit->empty())
      return -1;
    return transport_->push_encoded_audio(stream.stream_id, unit->release());
  }

 private:
  nbr::NBRMediaTransport* const transport_;
};

constexpr int32_t kApiMuteLocalVideo = 52;

// Internal notification kinds the manager acts on.
constexpr int32_t kNotifyCanvas = 0;
constexpr int32_t kNotifyViewBound = 1;
constexpr int32_t kNotifyMainSourceAlternative = 4;
constexpr int32_t kNotifyGameAudioEnable = 8;
constexpr int32_t kNotifyGameAudioStrategy = 9;
constexpr int32_t kNotifyWantedCaptureProfile = 12;

// Transcoding calls.
constexpr int32_t kStartAudioMixing = 7;
constexpr int32_t kUpdateAudioMixing = 8;
constexpr int32_t kStopAudioMixing = 9;
constexpr int32_t kStartVideoMixing = 10;
constexpr int32_t kUpdateVideoMixing = 11;
constexpr int32_t kStopVideoMixing = 12;

// The value of parameter `position` (1 the first) when it exists and is
// named `name`; the bus keeps parameters in the publisher's order.
template <typename T>
const T* ParamAt(const BusMessage& message, size_t position) {
  return BusParamAt<T>(message, position);
}

class EngineVideoManagerFactory : public VideoManagerFactory {
 public:
  std::shared_ptr<DarEvuroManager> Create(
      const EngineContextRef& engine) override {
    return std::make_shared<DarEvuroManager>(engine);
  }
};

}  // namespace rtc_media_manager

namespace rmm = rtc_media_manager;

AudioManagerFactory::AudioManagerFactory(const EngineContextRef& engine)
    : engine_(engine), hooks_(std::make_unique<AudioPlatformHooks>()) {
  SetMediaPermissionChecker(kMediaPermissionAudio, MicrophonePermissionChecker);
}

AudioManagerFactory::~AudioManagerFactory() = default;

std::shared_ptr<RtcAudioManager> AudioManagerFactory::Create() {
  std::shared_ptr<AudioPlatformHooks> hooks(std::move(hooks_));
  return std::make_shared<RtcAudioManager>(engine_, std::move(hooks));
}

std::unique_ptr<AudioManagerFactory> MakeDefaultAudioManagerFactory(
    const EngineContextRef& engine) {
  return std::make_unique<AudioManagerFactory>(engine);
}

std::unique_ptr<VideoManagerFactory> MakeDefaultVideoManagerFactory(
    const EngineContextRef& engine) {
  (void)engine;
  return std::make_unique<rmm::EngineVideoManagerFactory>();
}

RtcMediaManager::RtcMediaManager(const EngineContextRef& engine)
    : RtcMediaManager(engine,
                      MakeDefaultAudioManagerFactory(engine),
                      MakeDefaultVideoManagerFactory(engine)) {}

RtcMediaManager::RtcMediaManager(
    const EngineContextRef& engine,
    std::unique_ptr<AudioManagerFactory> audio_factory,
    std::unique_ptr<VideoManagerFactory> video_factory,
    RecordingMuxerManagerFactory muxer_factory)
    : engine_(engine),
      stream_contexts_(std::make_shared<RTCMediaSteramContextManager>()) {
  if (audio_factory)
    audio_manager_ = audio_factory->Create();
  if (video_factory) {
    video_manager_ = video_factory->Create(engine_);
    if (video_manager_)
      video_manager_->SetStreamContextManager(stream_contexts_.get());
  }
  screen_service_ = CreateScreenService(this);
  if (video_manager_)
    video_mixer_ = video_manager_->GetVideoMixer();
  if (!muxer_factory)
    muxer_factory = GetDefaultRecordingMuxerManagerFactory();
  if (muxer_factory) {
    muxer_manager_ = muxer_factory(engine_, stream_contexts_.get());
    if (muxer_manager_)
      muxer_manager_->Init();
  }
  {
    // The bridge looks its parts up at each room event: the managers as
    // long as they live, the configuration and the factory wrapper of the
    // engine when registered.
    MediaBridgeParts parts;
    std::weak_ptr<RtcAudioManager> audio = audio_manager_;
    std::weak_ptr<DarEvuroManager> video = video_manager_;
    parts.audio = [audio]() -> std::shared_ptr<MediaBridgeAudio> {
      return audio.lock();
    };
    parts.video = [video]() -> std::shared_ptr<MediaBridgeVideo> {
      return video.lock();
    };
    EngineContextRef engine = engine_;
    parts.factory = [engine] { return FindMediaBridgeFactory(engine); };
    parts.config = [engine]() -> std::shared_ptr<MediaBridgeControlConfig> {
      return GetMediaControlConfigerComponent(engine);
    };
    media_bridge_ = std::make_shared<RtcMediaBridge>(engine_, std::move(parts));
  }
  frame_data_observer_ =
      std::make_shared<FrameDataObserver>(engine_, stream_contexts_.get());
  main_stream_holder_ = std::make_shared<LocalMainStreamHolder>();
  rmm::InstallPayloadCipherMaker();
  Subscribe();
}

RtcMediaManager::~RtcMediaManager() {
  // No handler or posted task runs from here on; those in progress have
  // returned.
  Close();
  // Someone may still hold the audio manager: it must not keep the registry,
  // which goes with this manager.
  if (audio_manager_)
    audio_manager_->SetAudioFrameObserver(nullptr);
  audio_manager_.reset();
  video_manager_.reset();
  media_bridge_.reset();
  frame_data_observer_.reset();
  main_stream_holder_.reset();
  video_mixer_ = nullptr;
  screen_service_.reset();
  extension_config_.clear();
  screen_context_.reset();
  remote_streams_.clear();
  local_streams_.clear();
  if (muxer_manager_) {
    // A recording still open is closed with its state record.
    muxer_manager_->Shutdown();
    muxer_manager_.reset();
  }
  stream_contexts_.reset();
}

thread_local const RtcMediaManager* RtcMediaManager::inside_ = nullptr;

void RtcMediaManager::Subscribe() {
  MessageBus::SubscribeAnonymous(
      kApiCallType,
      Bound([this](const BusMessage& message) { OnApiCallMessage(message); }),
      engine_, true);
  // A transcoding call blocks its publisher until the worker ran it: the
  // handler holds no part of the guard while it waits (the worker's task
  // takes it), so a destructor waiting for the guard cannot block the
  // worker the handler waits for.
  MessageBus::SubscribeAnonymous(
      kTranscodingType,
      [engine = engine_,
       run = Bound([this](int32_t id, const BusMessage* message) {
         RunTranscoding(id, *message);
       })](const BusMessage& message) mutable {
        const int32_t* api_id = rmm::ParamAt<int32_t>(message, 1);
        if (!api_id)
          return;
        const int32_t id = *api_id;
        WeakQueueRef(engine.GetWorkerQueue(), VEXO_FROM_HERE)
            .InvokeSync([&run, id, &message] { run(id, &message); });
      },
      engine_, true);
  MessageBus::SubscribeAnonymous(
      kInternalNotifyType,
      Bound([this](const BusMessage& message) { OnInternalNotify(message); }),
      engine_, true);
}

void RtcMediaManager::PostGuarded(std::function<void()> task) {
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (!queue || !queue->IsStarted())
    return;
  queue->PostTask(VEXO_FROM_HERE, Bound(std::move(task)));
}

void RtcMediaManager::Startup() {
  StopWatch watch;
  // The audio manager's observer streams hand the captured, played, mixed
  // and screen audio to the registry, which calls the application's audio
  // frame observer; the registry lives as long as this manager.
  if (audio_manager_) {
    audio_manager_->SetAudioFrameObserver(frame_data_observer_.get());
    audio_manager_->Startup();
  }
  if (std::shared_ptr<VpaasManager> vpaas = GetVpaasManager(engine_))
    vpaas->SetRoomObserver(std::shared_ptr<RoomObserver>(media_bridge_));
  watch.LogSinceLastPhase("audio manager starup");
  if (video_manager_) {
    video_manager_->SetFrameDataObserverRegistry(frame_data_observer_.get());
    video_manager_->Startup();
  }
  watch.LogSinceLastPhase("video manager startup");
  running_ = true;
}

void RtcMediaManager::Shutdown() {
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "Shutdown", "Media")
      << "RtcMediaManager::Shutdown";
  running_ = false;
  // The media engine that owns the encoded-media transport may go before
  // the media manager is destroyed.
  SetEncodedMediaTransport(nullptr);
  if (audio_manager_)
    audio_manager_->Shutdown();
  if (std::shared_ptr<VpaasManager> vpaas = GetVpaasManager(engine_))
    vpaas->SetRoomObserver(nullptr);
  if (video_manager_)
    video_manager_->Shutdown();
  std::unique_ptr<ScreenService> service;
  std::shared_ptr<ScreenCaptureContext> context;
  {
    std::lock_guard<std::recursive_mutex> lock(screen_mutex_);
    service = std::move(screen_service_);
    context = std::move(screen_context_);
  }
  if (service)
    service->Stop();
  if (context)
    context->Stop();
}

std::weak_ptr<RtcAudioManager> RtcMediaManager::GetAudioManager() {
  return audio_manager_;
}

std::weak_ptr<DarEvuroManager> RtcMediaManager::GetVideoManager() {
  return video_manager_;
}

std::weak_ptr<FrameDataObserver> RtcMediaManager::GetFrameDataObserver() {
  return frame_data_observer_;
}

// Bus handlers
// ---------------------------------------------------------------------

void RtcMediaManager::OnApiCallMessage(const BusMessage& message) {
  const int32_t* api_id = rmm::ParamAt<int32_t>(message, 1);
  if (!api_id)
    return;
  const int32_t id = *api_id;
  auto copy = std::make_shared<BusMessage>(message);
  PostGuarded([this, id, copy] { RunApiCall(id, *copy); });
}

void RtcMediaManager::RunApiCall(int32_t api_id, const BusMessage& message) {
  StopWatch watch;
  if (api_id == rmm::kApiMuteLocalVideo && video_manager_) {
    const bool* mute = rmm::ParamAt<bool>(message, 2);
    if (mute)
      video_manager_->MuteLocalVideo(*mute, false);
  }
  watch.LogSinceLastPhase(ApiIdName(api_id));
}

void RtcMediaManager::OnTranscodingMessage(const BusMessage& message) {
  const int32_t* api_id = rmm::ParamAt<int32_t>(message, 1);
  if (!api_id)
    return;
  const int32_t id = *api_id;
  WeakQueueRef(engine_.GetWorkerQueue(), VEXO_FROM_HERE)
      .InvokeSync(Bound([this, id, &message] { RunTranscoding(id, message); }));
}

void RtcMediaManager::RunTranscoding(int32_t api_id,
                                     const BusMessage& message) {
  const auto* video_param =
      BusParamByName<ClientMixConfig>(message, "video_param");
  switch (api_id) {
    case rmm::kStartAudioMixing: {
      // "audio_param" holds the mixing parameter, "audio_sink" the client
      // mixing sink (a pointer).
      const auto* param =
          BusParamByName<AudioMixingParam>(message, "audio_param");
      MixedAudioStreamSink* const* sink =
          BusParamByName<MixedAudioStreamSink*>(message, "audio_sink");
      if (audio_manager_ && param && sink)
        audio_manager_->StartTranscodeAudioMixing(*param, *sink);
      return;
    }
    case rmm::kUpdateAudioMixing: {
      const auto* param =
          BusParamByName<AudioMixingParam>(message, "audio_param");
      if (audio_manager_ && param)
        audio_manager_->UpdateTranscodeAudioMixing(*param);
      return;
    }
    case rmm::kStopAudioMixing:
      if (audio_manager_)
        audio_manager_->StopTranscodeAudioMixing();
      return;
    case rmm::kStartVideoMixing: {
      // "video_param" holds the mixing layout, "video_sink" the client
      // mixing sink as its video sink interface (a pointer, not owned).
      vexortc::IVideoSink* const* sink =
          BusParamByName<vexortc::IVideoSink*>(message, "video_sink");
      if (video_mixer_ && video_param && sink && *sink)
        video_mixer_->Start(*video_param, *sink);
      return;
    }
    case rmm::kUpdateVideoMixing:
      if (video_mixer_ && video_param)
        video_mixer_->Update(*video_param);
      return;
    case rmm::kStopVideoMixing:
      if (video_mixer_)
        video_mixer_->Stop();
      return;
    default:
      return;
  }
}

void RtcMediaManager::OnInternalNotify(const BusMessage& message) {
  const int32_t* kind = static_cast<const int32_t*>(
      BusMessage::GetParam(message, "internal_notify").get());
  if (!kind)
    return;
  const int32_t value = *kind;
  auto copy = std::make_shared<BusMessage>(message);
  PostGuarded([this, value, copy] { RunInternalNotify(value, *copy); });
}

void RtcMediaManager::RunInternalNotify(int32_t kind,
                                        const BusMessage& message) {
  // The kind-specific parameters follow "internal_notify" (position 1).
  switch (kind) {
    case rmm::kNotifyCanvas: {
      const std::string* room_id = rmm::ParamAt<std::string>(message, 2);
      const std::string* user_id = rmm::ParamAt<std::string>(message, 3);
      const std::string* stream_id = rmm::ParamAt<std::string>(message, 4);
      const bool* is_screen = rmm::ParamAt<bool>(message, 5);
      if (!room_id || !user_id || !stream_id || !is_screen || !video_manager_)
        return;
      CanvasRecord record;
      record.room_id = *room_id;
      record.user_id = *user_id;
      record.stream_id = *stream_id;
      record.is_screen = *is_screen;
      ApplyCanvas(record);
      return;
    }
    case rmm::kNotifyViewBound: {
      const ViewHandle* view = rmm::ParamAt<ViewHandle>(message, 2);
      if (!view)
        return;
      if (video_manager_)
        video_manager_->DetachView(*view);
      // The canvas manager retained the view for this message.
      GetViewHandleHelper().Release(*view);
      return;
    }
    case rmm::kNotifyMainSourceAlternative: {
      const bool* alternative = rmm::ParamAt<bool>(message, 2);
      if (alternative && video_manager_)
        video_manager_->SetMainSourceAlternative(*alternative);
      return;
    }
    case rmm::kNotifyGameAudioEnable: {
      const bool* enable = rmm::ParamAt<bool>(message, 2);
      if (enable && audio_manager_)
        audio_manager_->EnableGameAudio(*enable);
      return;
    }
    case rmm::kNotifyGameAudioStrategy: {
      // Game voice publishes a 32-bit int (0 or 1), read unsigned.
      const uint32_t* strategy = rmm::ParamAt<uint32_t>(message, 2);
      if (strategy && audio_manager_)
        audio_manager_->SetGameAudioStrategy(*strategy);
      return;
    }
    case rmm::kNotifyWantedCaptureProfile: {
      const VideoSolution* data = rmm::ParamAt<VideoSolution>(message, 2);
      if (data && video_manager_) {
        video_manager_->SetWantedCaptureProfile(0, data->width, data->height,
                                                data->frame_rate, false);
      }
      return;
    }
    default:
      return;
  }
}

// Local encoded video and recording
// ---------------------------------------------------------------------

void RtcMediaManager::EnableLocalEncodedVideoCallback(bool enable) {
  local_encoded_video_ = enable;
  UpdateLocalEncodedVideoCallback(enable);
}

void RtcMediaManager::UpdateLocalEncodedVideoCallback(bool on) {
  std::shared_ptr<PCFactoryWrapper> wrapper =
      engine_.GetComponentAs<PCFactoryWrapper>(kSlotPeerConnectionFactory);
  PeerConnectionFactoryInterface* factory =
      wrapper ? wrapper->GetFactory() : nullptr;
  if (!factory)
    return;
  // The options record carries the 64-bit value 1.
  nbr::NBRLocalVideoEncCallbackOptions options;
  options.video_input_type = 1;
  options.value = 0;
  if (on) {
    factory->start_local_video_enccallback_options(options);
  } else if (!local_encoded_video_.load() && !recording_.load()) {
    factory->stop_local_video_enccallback_options(options);
  }
}

void RtcMediaManager::SetEncodedMediaTransport(
    nbr::NBRMediaTransport* transport) {
  // The pusher is emptied first so that no push reaches the adapter that is
  // replaced; its mutex waits for a push in progress.
  encoded_frame_pusher_->SetMediaTransport(nullptr);
  if (!transport) {
    encoded_media_transport_.reset();
    return;
  }
  encoded_media_transport_ =
      std::make_unique<rmm::NbrEncodedMediaTransport>(transport);
  encoded_frame_pusher_->SetMediaTransport(encoded_media_transport_.get());
}

void RtcMediaManager::StartRecording(const RecordingRequest& request) {
  if (!muxer_manager_) {
    // Only an installed maker that makes no muxer manager leaves it out.
    VEXO_ENGINE_LOG(kEngineLogWarning, "RtcMediaManager")
        << "StartRecording, no muxer manager, stream_index: "
        << request.stream_index;
    return;
  }
  const uint32_t index = static_cast<uint32_t>(request.stream_index);
  bool video_remains = false;
  {
    std::lock_guard<std::mutex> lock(recording_mutex_);
    recordings_[index] = RecordingWantsVideo(request);
    for (const auto& entry : recordings_)
      video_remains = video_remains || entry.second;
  }
  if (frame_data_observer_) {
    if (RecordingWantsVideo(request)) {
      recording_ = true;
      UpdateLocalEncodedVideoCallback(true);
      frame_data_observer_->SetRecordingVideoObserver(
          muxer_manager_->GetRecordingVideoObserver());
    } else if (!video_remains && recording_.load()) {
      // The request replaced the only recording that took video.
      recording_ = false;
      UpdateLocalEncodedVideoCallback(false);
      frame_data_observer_->SetRecordingVideoObserver(nullptr);
    }
  }
  // The muxer manager switches the mixed-audio tap for the main stream.
  muxer_manager_->StartRecording(request);
}

void RtcMediaManager::StopRecording(uint32_t stream_index) {
  if (!muxer_manager_)
    return;
  bool video_remains = false;
  {
    std::lock_guard<std::mutex> lock(recording_mutex_);
    recordings_.erase(stream_index);
    for (const auto& entry : recordings_)
      video_remains = video_remains || entry.second;
  }
  // The other stream's recording keeps its video while it takes any.
  if (frame_data_observer_ && !video_remains) {
    recording_ = false;
    UpdateLocalEncodedVideoCallback(false);
    frame_data_observer_->SetRecordingVideoObserver(nullptr);
  }
  muxer_manager_->StopRecording(static_cast<int32_t>(stream_index));
}

}  // namespace vexo
