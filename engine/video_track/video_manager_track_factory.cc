#include "engine/video_track/video_manager_track_factory.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/not_available.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/engine_service_components.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/media_manager/default_video_event_observer.h"
#include "engine/video_source/video_input_pipeline.h"
#include "engine/video_track/local_video_track.h"
#include "engine/video_track/media_control_profiles.h"
#include "engine/video_track/remote_video_sei_consumer.h"
#include "engine/video_track/remote_video_track.h"
#include "media_engine/tracks/nbr_video_send_track_proxy.h"
#include "pc/api/peer_connection_interface.h"
#include "room/session_mux/pc_session_mux_observers.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/rtc_sdk_callback_report.h"
#include "video/capture/camera/video_capture_source_factory.h"
#include "video/capture/camera/video_device_change_observer.h"
#include "video/capture/desktop/screen_capture_params.h"
#include "video/capture/desktop/screen_capture_pc.h"

namespace vexo {
namespace video_tracks {
namespace video_manager_track_factory {

VideoProfile FromSolution(const VideoEncodeProfile& p) {
  return {
      p.width,      p.height, p.fps,       p.max_send_kbps, p.encode_preference,
      p.codec_name, 0,        p.codec_mode};
}

std::vector<VideoProfile> FromSolutions(
    const std::vector<VideoEncodeProfile>& list) {
  std::vector<VideoProfile> profiles;
  for (const VideoEncodeProfile& p : list)
    profiles.push_back(FromSolution(p));
  return profiles;
}

// The output node's capture event observer while no track is registered:
// the video manager's default observer.
class DefaultCaptureEvents : public VideoCaptureEventObserver {
 public:
  explicit DefaultCaptureEvents(std::shared_ptr<DefaultVideoEventObserver> o)
      : observer_(std::move(o)) {}
  void OnFirstLocalVideoFrameCaptured(int32_t stream_index,
                                      int32_t width,
                                      int32_t height,
                                      int64_t) override {
    observer_->OnFirstLocalVideoFrameCaptured(stream_index, width, height);
  }
  void OnLocalVideoSizeChanged(int32_t stream_index,
                               int32_t width,
                               int32_t height,
                               int32_t rotation,
                               int32_t) override {
    observer_->OnLocalVideoSizeChanged(stream_index, width, height, rotation);
  }

 private:
  std::shared_ptr<DefaultVideoEventObserver> observer_;
};

// The video input pipeline as the video manager's source. What the
// pipeline has no operation for is refused with a "not available" line.
// The effect wrapper's telemetry: API calls and callbacks of the room the
// engine is in.
class EngineEffectReporter : public VideoEffectReporter {
 public:
  explicit EngineEffectReporter(const EngineContextRef& engine)
      : engine_(engine) {}
  void ReportApiCall(const std::string& api,
                     int32_t result,
                     const std::string& params) override {
    ReportRtcSdkApiCall(engine_, RoomKey(), api, result, params);
  }
  void ReportCallback(const std::string& name,
                      int32_t code,
                      const std::string& message) override {
    ReportRtcSdkCallback(engine_, RoomKey(), name, code, message);
  }

 private:
  std::string RoomKey() const {
    std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
    return properties ? properties->GetRoomKey() : std::string();
  }
  EngineContextRef engine_;
};

// The processing stage's hook for the application's video processor.
class ApplicationFrameProcessor : public CustomFrameProcessor {
 public:
  explicit ApplicationFrameProcessor(
      std::shared_ptr<VideoProcessorAdapter> adapter)
      : adapter_(std::move(adapter)) {}
  std::unique_ptr<nbr::NBRVideoFrame> Process(
      std::unique_ptr<nbr::NBRVideoFrame> frame,
      bool* error) override {
    int32_t code = 0;
    std::unique_ptr<nbr::NBRVideoFrame> out = adapter_->Process(frame, &code);
    *error = code != 0;
    return out;
  }

 private:
  std::shared_ptr<VideoProcessorAdapter> adapter_;
};

class PipelineSource : public VideoManagerSource {
 public:
  explicit PipelineSource(std::shared_ptr<VideoInputPipeline> pipeline)
      : pipeline_(std::move(pipeline)) {}

  vexortc::IVideoEffect* GetVideoEffect() override {
    return pipeline_->GetVideoEffect();
  }

  void SetCaptureCapability(int32_t width,
                            int32_t height,
                            int32_t frame_rate,
                            bool apply) override {
    NBRVideoCaptureCapability capability;
    capability.width = width;
    capability.height = height;
    capability.max_fps = frame_rate;
    pipeline_->UpdateCaptureCapability(capability, apply);
  }
  void SetFrameRate(int32_t frame_rate, bool flag) override {
    pipeline_->SetTargetFps(frame_rate, flag);
  }
  void StartCapture() override { pipeline_->StartCapture(); }
  void StopCapture() override { pipeline_->StopCapture(); }
  void SetCaptureOption(int32_t option) override {
    pipeline_->SetCameraOption(option);
  }
  void SwitchCamera(int32_t, bool) override {
    ReportNotAvailable("camera switch", "SwitchCamera");
  }
  void SetOrientation(int32_t) override {
    ReportNotAvailable("video orientation", "SetVideoOrientation");
  }
  void SetMirrorType(int32_t type) override { pipeline_->SetMirrorType(type); }
  void SetMode(int32_t mode, const std::string& device_id) override {
    pipeline_->SetCaptureSource(mode, device_id);
  }
  int32_t GetMode() override {
    return pipeline_->state()->capture_source_kind.load();
  }
  void SetVideoSourceType(int32_t type) override {
    pipeline_->SetSourceType(type);
  }
  void SetLocalVideoProcessor(
      std::shared_ptr<VideoProcessorAdapter> adapter) override {
    pipeline_->SetCustomFrameProcessor(
        adapter ? std::make_shared<ApplicationFrameProcessor>(adapter)
                : nullptr);
  }
  void SetScaleFilter(int32_t enabled, int32_t) override {
    if (enabled)
      ReportNotAvailable("screen scale filter", "SetScaleFilter");
  }
  void SetScreenFrameRate(int32_t frame_rate) override {
    pipeline_->SetTargetFps(frame_rate, false);
  }
  void SetScreenSize(int32_t, int32_t) override {}
  void SetView(void* view) override { pipeline_->SetRenderView(view); }
  void* GetView() override { return pipeline_->GetRenderView(); }
  void SetRenderMode(int32_t mode) override { pipeline_->SetRenderMode(mode); }
  void SetBackgroundColor(uint32_t) override {}
  void SetRenderObserverHolder(
      std::shared_ptr<CanvasObserverHolder> holder) override {
    if (holder)
      ReportNotAvailable("local render observer", "SetLocalRenderObserver");
  }
  void SetScreenCaptureContext(std::shared_ptr<void> context) override {
    pipeline_->SetCaptureContext(std::move(context));
  }
  bool SetScreenCaptureSource(const vexortc::ScreenCaptureSourceInfo& source,
                              const ScreenCaptureSettings& settings) override {
    ScreenCaptureParams params;
    params.width = settings.width;
    params.height = settings.height;
    params.fps = settings.frame_rate;
    params.capture_cursor = settings.capture_cursor;
    params.excluded_windows = settings.excluded_windows;
    params.highlight.enable_highlight = settings.highlight_enable;
    params.highlight.border_color = settings.highlight_color;
    params.highlight.border_width = settings.highlight_width;
    params.region_rect = {settings.region_x, settings.region_y,
                          settings.region_width, settings.region_height};
    pipeline_->SetCaptureConfig(source, params);
    return true;
  }
  bool UpdateScreenCaptureRegion(const vexortc::Rectangle& region) override {
    return WithScreenCapture([&region](ScreenCapturePc& capture) {
      return capture.UpdateRegion(
          {region.x, region.y, region.width, region.height});
    });
  }
  bool UpdateScreenCaptureHighlight(
      const vexortc::HighlightConfig& config) override {
    return WithScreenCapture([&config](ScreenCapturePc& capture) {
      return capture.UpdateHighlightConfig(config);
    });
  }
  bool UpdateScreenCaptureMouseCursor(int32_t state) override {
    return WithScreenCapture([state](ScreenCapturePc& capture) {
      return capture.UpdateMouseCursor(state);
    });
  }
  bool UpdateScreenCaptureExcludedWindows(
      const std::vector<uint64_t>& windows) override {
    return WithScreenCapture([&windows](ScreenCapturePc& capture) {
      return capture.UpdateExcludedWindows(windows);
    });
  }
  int32_t PushFrame(std::unique_ptr<nbr::NBRVideoFrame> frame) override {
    // The video manager reads 0 as a frame not taken.
    return pipeline_->PushVideoFrame(&frame) ? 1 : 0;
  }
  int32_t PushEncodedFrame(
      int32_t video_index,
      std::unique_ptr<nbr::NBREncodedVideoUnit> frame) override {
    return pipeline_->PushEncodedFrame(video_index, std::move(frame)) ? 1 : 0;
  }
  int32_t SendSEI(std::shared_ptr<std::vector<uint8_t>> message,
                  int32_t repeat_count) override {
    return pipeline_->SendSEIMessage(message, repeat_count);
  }
  int32_t SetRotationMode(uint8_t mode) override {
    return pipeline_->EnableFollowGravity(mode == 1);
  }
  int32_t EnableBeauty(bool enable) override {
    return pipeline_->EnableVideoEffect(enable);
  }
  int32_t SetBeautyIntensity(int32_t mode, float intensity) override {
    return pipeline_->SetEffectIntensity(mode, intensity);
  }
  int32_t SetWatermark(const std::string& image_path,
                       const vexortc::RTCWatermarkConfig& config) override {
    return pipeline_->SetVideoWatermark(image_path, config);
  }
  int32_t ClearWatermark() override { return pipeline_->ClearVideoWatermark(); }

 private:
  // Runs `call` on the screen capture driver the source node runs now
  // (held for the call, so that the node releasing it meanwhile does not
  // destroy it under the call); false while no screen or window is
  // captured or when the driver refuses.
  template <typename F>
  bool WithScreenCapture(F call) {
    std::shared_ptr<VideoCaptureSource> source = pipeline_->GetCaptureSource();
    auto* capture = dynamic_cast<ScreenCapturePc*>(source.get());
    return capture && call(*capture) == 0;
  }

  std::shared_ptr<VideoInputPipeline> pipeline_;
};

// The session mux's video send observer over the local video track: the
// media engine's send-track notices go to the track, and the encodings of
// the track to add are the track's video layers.
class SendTrackObserver : public TrackObserver {
 public:
  explicit SendTrackObserver(LocalVideoTrack* track) : track_(track) {}

  void OnFirstPacket(const std::string& stream_id,
                     int64_t value,
                     const std::string&,
                     const std::string&,
                     const std::string&) override {
    track_->OnFirstPacketArrived(stream_id, value);
  }
  void OnPrepareTrack(const std::string& stream_id,
                      const MuxTrack& track) override {
    track_->OnPrepareVideoSendTrack(stream_id, track.video_send_params.get());
  }
  void OnTrackReady(const std::string& stream_id,
                    const MuxTrack& track) override {
    track_->OnVideoSendTrackReady(stream_id, track.video_send);
  }
  void OnTrackRemove(const std::string& stream_id) override {
    track_->OnVideoSendTrackRemove(stream_id);
  }
  void FillSendTrackInit(const std::string&, SendTrackInit* init) override {
    std::pair<std::vector<VideoLayerConfig>, std::vector<VideoLayerConfig>>
        layers;
    track_->GetVideoLayers(&layers);
    for (const VideoLayerConfig& layer : layers.first) {
      SendLayer out;
      out.max_bitrate_bps = layer.max_bitrate_bps;
      out.max_framerate = layer.max_framerate;
      out.active = layer.enabled;
      out.width = layer.width;
      out.height = layer.height;
      out.codec_name = layer.codec_name;
      out.degradation_preference = layer.encode_preference;
      init->layers.push_back(out);
    }
  }

 private:
  LocalVideoTrack* const track_;
};

// The media manager's frame-data registry in the pipeline's observer roles:
// each processed local frame goes to the application's video frame observer
// (onLocalVideoFrame, or onLocalScreenFrame for the screen stream), and the
// application's metadata observer supplies the SEI of outgoing frames. Runs
// on the capture source's delivery thread; the registry outlives the track.
class RegistryFrameObservers : public VideoPipelineFrameObservers {
 public:
  explicit RegistryFrameObservers(FrameDataObserver* registry)
      : registry_(registry) {}
  bool OnCaptureFrame(int32_t stream_index,
                      std::unique_ptr<nbr::NBRVideoFrame> frame) override {
    return registry_->OnLocalVideoFrame(stream_index, std::move(frame));
  }
  bool ProvideSei(int32_t stream_index,
                  std::vector<uint8_t>* data,
                  int64_t timestamp_us) override {
    uint8_t* octets = nullptr;
    int size = 0;
    if (!data ||
        !registry_->CollectMetadata(stream_index, &octets, &size,
                                    timestamp_us) ||
        !octets || size <= 0) {
      return false;
    }
    data->assign(octets, octets + size);
    return true;
  }

 private:
  FrameDataObserver* const registry_;
};

// The media engine's local video track with its pipeline; the track reads
// the media control configuration through the configer's profile queries.
class PipelineTrack : public VideoManagerTrack,
                      public std::enable_shared_from_this<PipelineTrack> {
 public:
  PipelineTrack(const EngineContextRef& engine,
                int32_t index,
                std::shared_ptr<VideoInputPipeline> pipeline)
      : pipeline_(pipeline),
        source_(std::make_shared<PipelineSource>(pipeline)),
        profiles_(GetMediaControlConfigerComponent(engine)),
        track_(std::make_unique<LocalVideoTrack>(engine, index, pipeline)),
        send_observer_(track_.get()) {
    track_->SetConfigurator(&profiles_);
  }
  ~PipelineTrack() override {
    // The pipeline may outlive the track (the media engine's send track
    // holds it); the registry's handler must not be reached through it.
    pipeline_->SetEncoderEventHandler(nullptr);
    pipeline_->SetFrameObservers(nullptr);
    track_.reset();
  }

  std::shared_ptr<VideoManagerSource> GetSource() override { return source_; }
  // The registry is the media manager's frame-data observer registry; it
  // passes the encoder events of pushed encoded video on to the
  // application's external encoder event handler, and the processed local
  // frames and outgoing SEI between the pipeline and the application's
  // observers. Null clears both.
  void SetFrameDataObserverRegistry(void* registry) override {
    auto* frame_data = static_cast<FrameDataObserver*>(registry);
    pipeline_->SetEncoderEventHandler(frame_data);
    std::unique_ptr<RegistryFrameObservers> observers =
        frame_data ? std::make_unique<RegistryFrameObservers>(frame_data)
                   : nullptr;
    // The pipeline takes the new observers under its state lock before the
    // old ones go.
    pipeline_->SetFrameObservers(observers.get());
    frame_observers_ = std::move(observers);
  }
  void SetProfiles(const std::vector<VideoEncodeProfile>& list) override {
    track_->SetVideoProfiles(FromSolutions(list));
  }
  void SetSubProfiles(const std::vector<VideoEncodeProfile>& list) override {
    track_->SetSubVideoProfiles({FromSolutions(list)});
  }
  void SetEnabled(bool enabled) override { track_->SetVideoEnabled(enabled); }
  // The stream the track is published in becomes the track's identity.
  void SetStreamDescription(
      std::shared_ptr<audio_tracks::MediaStreamDescription> d) override {
    track_->SetStreamDescriptor(d ? PublishDescriptorOf(*d) : nullptr);
  }
  TrackObserver* GetSendTrackObserver() override { return &send_observer_; }
  void StartSource() override { track_->Start(); }
  void StopSource() override { track_->Stop(); }
  std::shared_ptr<::vexo::LocalVideoTrack> GetRoomTrack() override {
    return std::shared_ptr<::vexo::LocalVideoTrack>(shared_from_this(),
                                                    track_.get());
  }

 private:
  std::shared_ptr<VideoInputPipeline> pipeline_;
  std::shared_ptr<PipelineSource> source_;
  MediaControlProfiles profiles_;
  std::unique_ptr<LocalVideoTrack> track_;
  SendTrackObserver send_observer_;
  std::unique_ptr<RegistryFrameObservers> frame_observers_;
};

// The camera device observer, reporting to the video manager.
class CameraWatcher : public VideoDeviceWatcher,
                      public VideoDeviceChangeListener {
 public:
  CameraWatcher(const EngineContextRef& engine,
                VideoDeviceStateListener* listener)
      : listener_(listener),
        observer_(VideoDeviceChangeObserverFactory(engine).Create(this)) {}
  ~CameraWatcher() override {
    if (observer_)
      observer_->Stop();
  }
  void Start() override {
    if (observer_)
      observer_->Start();
  }
  void Stop() override {
    if (observer_)
      observer_->Stop();
  }
  void OnVideoDeviceStateChanged(const std::string& device_id,
                                 int32_t device_type,
                                 int32_t device_state) override {
    listener_->OnVideoDeviceStateChanged(device_id, device_type, device_state);
  }

 private:
  VideoDeviceStateListener* listener_;
  std::unique_ptr<VideoDeviceChangeObserver> observer_;
};

}  // namespace video_manager_track_factory

PipelineVideoTrackFactory::PipelineVideoTrackFactory(
    std::shared_ptr<VideoCaptureSourceFactory> cameras)
    : cameras_(std::move(cameras)) {}

PipelineVideoTrackFactory::~PipelineVideoTrackFactory() = default;

std::shared_ptr<VideoManagerTrack>
PipelineVideoTrackFactory::CreateLocalVideoTrack(
    const EngineContextRef& engine,
    int32_t index,
    const LocalVideoTrackParams& params) {
  VideoInputPipelineParams pipeline_params;
  pipeline_params.stream_index = index;
  pipeline_params.is_screen = params.is_screen;
  pipeline_params.source.source_kind =
      params.is_screen ? kVideoSourceExternal : kVideoSourceCamera;
  pipeline_params.source.width = params.default_width;
  pipeline_params.source.height = params.default_height;
  pipeline_params.source.fps = params.default_frame_rate;
  pipeline_params.source.source_factory =
      cameras_ ? cameras_ : std::make_shared<VideoCaptureSourceFactory>(engine);
  if (params.event_observer) {
    pipeline_params.output.default_event_observer =
        std::make_shared<video_manager_track_factory::DefaultCaptureEvents>(
            params.event_observer);
  }
  // Watermark failures reach telemetry as "WaterMark_Error" of the room.
  auto watermarks =
      std::make_shared<VideoWatermarkFactory>([engine](int32_t code) {
        std::shared_ptr<EngineProperties> properties =
            GetEngineProperties(engine);
        ReportRtcError(engine,
                       properties ? properties->GetRoomKey() : std::string(),
                       "WaterMark_Error", code);
      });
  pipeline_params.processor.watermark_factory = watermarks;
  pipeline_params.output.watermark_factory = watermarks;
  if (!params.is_screen) {
    pipeline_params.processor.effect_factory =
        std::make_shared<VideoEffectCreator>(
            std::make_shared<video_manager_track_factory::EngineEffectReporter>(
                engine));
  }
  auto pipeline = std::make_shared<VideoInputPipeline>(engine, pipeline_params);
  return std::make_shared<video_manager_track_factory::PipelineTrack>(
      engine, index, pipeline);
}

std::shared_ptr<VideoManagerRemoteTrack>
PipelineVideoTrackFactory::CreateRemoteVideoTrack(
    const EngineContextRef& engine,
    const std::string& stream_id,
    void*) {
  // No render context on this platform: the render proxy draws nothing.
  // The SEI of the received frames goes to the media manager's registry.
  std::weak_ptr<FrameDataObserver> registry;
  if (std::shared_ptr<RtcMediaManager> media = GetMediaManagerComponent(engine))
    registry = media->GetFrameDataObserver();
  return std::make_shared<RemoteVideoTrack>(
      engine, stream_id, nullptr,
      std::make_shared<RemoteVideoSeiConsumer>(std::move(registry)));
}

std::unique_ptr<VideoDeviceWatcher>
PipelineVideoTrackFactory::CreateDeviceWatcher(
    const EngineContextRef& engine,
    VideoDeviceStateListener* listener) {
  return std::make_unique<video_manager_track_factory::CameraWatcher>(engine,
                                                                      listener);
}

std::vector<vexortc::DeviceCollectionEntry>
PipelineVideoTrackFactory::ListCameraDevices(const EngineContextRef& engine) {
  std::shared_ptr<VideoCaptureSourceFactory> cameras =
      cameras_ ? cameras_ : std::make_shared<VideoCaptureSourceFactory>(engine);
  std::vector<vexortc::DeviceCollectionEntry> list;
  for (const VideoCaptureDeviceInfo& info : cameras->ListVideoDevices()) {
    vexortc::DeviceCollectionEntry entry;
    snprintf(entry.device_id, sizeof(entry.device_id), "%s",
             info.device_id.c_str());
    snprintf(entry.device_name, sizeof(entry.device_name), "%s",
             info.device_name.c_str());
    entry.vid = info.vendor_id;
    entry.pid = info.product_id;
    entry.transport_type = info.transport_type ? 1 : 0;
    list.push_back(entry);
  }
  return list;
}

}  // namespace video_tracks

void InstallDefaultVideoTrackFactory() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetDefaultVideoManagerTrackFactoryIfUnset(
        std::make_shared<video_tracks::PipelineVideoTrackFactory>());
  });
}

}  // namespace vexo
