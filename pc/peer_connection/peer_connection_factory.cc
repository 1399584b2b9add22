#include "pc/peer_connection/peer_connection_factory.h"
#include "pc/media_stream/audio_track.h"
#include "pc/media_stream/audio_track_proxy.h"
#include "pc/media_stream/video_track.h"
#include "pc/media_stream/video_track_proxy.h"

#include <optional>
#include <utility>

#include "base/engine/not_available.h"
#include "base/rtc/checks.h"
#include "base/rtc/pc_log.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_payload_type_allocator.h"
#include "media_engine/engine/rts_media_engine.h"
#include "media_engine/net/encryption/nbr_net_encryption_node.h"
#include "media_engine/net/fec/nbr_net_fec_generator_node.h"
#include "media_engine/perf/nbr_performance_controller.h"
#include "media_engine/session/codec.h"
#include "pc/api/peer_connection_factory_proxy.h"
#include "pc/api/peer_connection_proxy.h"
#include "pc/media_stream/local_audio_source.h"
#include "pc/media_stream/media_stream_proxy.h"
#include "pc/peer_connection/nbr_peer_connection.h"
#include "pc/ports/basic_port_allocator.h"
#include "pc/rtp/rtp_parameters_conversion.h"
#include "video/nodes/nbr_video_nodes.h"

namespace vexo {

namespace {

constexpr char kPcFactoryFile[] = "peer_connection_factory";
constexpr char kPcFactoryJsonType[] = "application/json";

rtc::Location PcFactoryHere(const char* operation) {
  return rtc::Location(operation, kPcFactoryFile, 0);
}

// First dynamic payload types of the capability lists.
constexpr int kPcFactoryFirstAudioPt = 114;
constexpr int kPcFactoryFirstVideoPt = 96;

// An unset value is no limit, which the public record writes as 0.
VideoProfileLimitation PcFactoryLimitation(const nbr::MaxVideoProfile& p) {
  VideoProfileLimitation out;
  out.max_width = static_cast<int32_t>(p.width.value_or(0));
  out.max_height = static_cast<int32_t>(p.height.value_or(0));
  out.max_fps = static_cast<int32_t>(p.fps.value_or(0));
  out.max_bitrate_kbps = static_cast<int32_t>(p.bps.value_or(0) / 1000);
  return out;
}

// "width: W, height: H, fps: F, bps: B", "nil" for an unset value.
std::string PcFactoryProfileText(const nbr::MaxVideoProfile& p) {
  auto value = [](const std::optional<uint32_t>& v) {
    return v ? std::to_string(*v) : std::string("nil");
  };
  return "width: " + value(p.width) + ", height: " + value(p.height) +
         ", fps: " + value(p.fps) + ", bps: " + value(p.bps);
}

}  // namespace

nbr::NBRMediaEngineOptions ToMediaEngineOptions(const FactoryOptions& options) {
  nbr::NBRMediaEngineOptions out;
  out.file_log = options.media_log_file_enabled;
  out.first_text = options.sdk_version;
  out.second_text = options.device_id;
  out.option_number = options.env;
  out.service_a = options.http_client_factory;
  out.report_interval_ms = options.stats_freq_ms;
  out.global_switch = options.reserved_17;
  out.service_b = options.resource_manager;
  out.environment_type = options.env;
  return out;
}

PeerConnectionFactory::PeerConnectionFactory(
    rtc::scoped_refptr<FactoryContext> context,
    PeerConnectionFactoryDependencies* dependencies,
    std::unique_ptr<nbr::NBRMediaEngine> media_engine)
    : context_(std::move(context)),
      audio_engine_(dependencies->audio_engine),
      media_engine_(std::move(media_engine)),
      parser_(std::make_unique<MessageParser>()),
      media_engine_observer_(dependencies->media_engine_observer),
      observer_registry_(dependencies->observer_registry) {}

PeerConnectionFactory::~PeerConnectionFactory() {
  // The media engine lives on the worker thread and is destroyed there. A
  // worker that no longer runs calls leaves it to this thread.
  bool ran = false;
  worker_thread()->Invoke(PcFactoryHere("~PeerConnectionFactory"), [&] {
    media_engine_.reset();
    ran = true;
  });
  if (!ran && media_engine_) {
    PC_LOG(kPcFactoryFile, LS_WARNING)
        << "worker thread stopped: media engine destroyed on the caller";
    media_engine_.reset();
  }
  parser_.reset();
  context_ = nullptr;
}

void PeerConnectionFactory::AddRef() const {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

rtc::RefCountReleaseStatus PeerConnectionFactory::Release() const {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return rtc::RefCountReleaseStatus::kDroppedLastRef;
  }
  return rtc::RefCountReleaseStatus::kOtherRefsRemained;
}

bool PeerConnectionFactory::Initialize() {
  // The media engine's pipelines are built from the node factories of the
  // FEC, payload encryption and video node libraries, which sit above the
  // media engine and install themselves by name. The factory that makes
  // the media engine installs them, so that a peer connection factory made
  // on its own (without the engine layer) builds complete pipelines.
  // Installing is idempotent and process wide.
  nbr::InstallFecNodeFactories();
  nbr::InstallEncryptionNodeFactories();
  nbr::InstallVideoNodeFactories();
  worker_thread()->Invoke(PcFactoryHere("Initialize"), [this] {
    if (!media_engine_) {
      // No process-wide audio engine exists in this build to acquire; the
      // media engine runs without one.
      if (!audio_engine_)
        NotAvailableVoid("PeerConnectionFactory", "acquire audio engine");
      nbr::NBRMediaEngineOptions engine_options =
          ToMediaEngineOptions(options_);
      if (options_.engine_mode == 4 || options_.engine_mode == 5) {
        media_engine_ = std::make_unique<nbr::NBRRtsMediaEngine>(
            signaling_thread(), network_thread(), worker_thread(),
            media_engine_observer_, nullptr, audio_engine_, engine_options);
      } else {
        media_engine_ = std::make_unique<nbr::NBRMediaEngine>(
            signaling_thread(), network_thread(), worker_thread(),
            media_engine_observer_, nullptr, audio_engine_, engine_options);
      }
    }
    media_engine_->Init();
  });
  return true;
}

VideoProfileLimitations PeerConnectionFactory::GetVideoProfileLimitations() {
  VideoProfileLimitations out;
  worker_thread()->Invoke(PcFactoryHere("GetVideoProfileLimitations"), [&] {
    const nbr::NBRPerformanceController* controller =
        media_engine_ ? media_engine_->performance_controller() : nullptr;
    if (!controller) {
      PC_LOG(kPcFactoryFile, LS_WARNING)
          << "GetVideoProfileLimitations: no performance controller";
      return;
    }
    // The controller's order, which is also the order of the log lines.
    const struct {
      const char* name;
      const nbr::MaxVideoProfile& profile;
      VideoProfileLimitation* field;
    } entries[] = {
        {"screen_share_limitation", controller->screen_share_limitation(),
         &out.screen_share},
        {"screen_share_high_fps_limitation",
         controller->screen_share_high_fps_limitation(),
         &out.screen_share_high_fps},
        {"screen_cast_relay_limitation",
         controller->screen_cast_relay_limitation(), &out.screen_cast_relay},
        {"screen_cast_relay_high_fps_limitation",
         controller->screen_cast_relay_high_fps_limitation(),
         &out.screen_cast_relay_high_fps},
        {"screen_cast_p2p_limitation", controller->screen_cast_p2p_limitation(),
         &out.screen_cast_p2p},
        {"screen_cast_p2p_high_fps_limitation",
         controller->screen_cast_p2p_high_fps_limitation(),
         &out.screen_cast_p2p_high_fps},
        {"publish_limitation", controller->publish_limitation(), &out.publish},
        {"subscribe_limitation", controller->subscribe_limitation(),
         &out.subscribe},
        {"screen_subscribe_limitation",
         controller->screen_subscribe_limitation(), &out.screen_subscribe},
    };
    for (const auto& entry : entries) {
      PC_LOG(kPcFactoryFile, LS_INFO)
          << entry.name << ": " << PcFactoryProfileText(entry.profile);
      *entry.field = PcFactoryLimitation(entry.profile);
    }
  });
  return out;
}

void PeerConnectionFactory::OnConfigMessage(const ConfigMessage& message) {
  PC_LOG(kPcFactoryFile, LS_INFO)
      << "OnConfigMessage: " << parser_->Describe(message);
  if (message.name == "joinRoom" || message.name == "updateAudioConfig") {
    // Only JSON content is handed on, and only an empty body or one that
    // parses: the media engine never sees text it would misread.
    bool applicable =
        message.content_type == kPcFactoryJsonType &&
        (message.body.empty() || ParseConfigJson(message.body, nullptr));
    if (!applicable) {
      PC_LOG(kPcFactoryFile, LS_WARNING) << "OnConfigMessage: " << message.name
                                         << " body skipped: not JSON content";
    } else if (media_engine_) {
      if (message.name == "joinRoom") {
        media_engine_->UpdateConfigure(message.body);
        // The limitations are rebuilt from the configuration just applied.
        if (nbr::NBRPerformanceController* controller =
                media_engine_->performance_controller()) {
          controller->UpdateFromConfiguration(
              media_engine_->engine_configure());
        }
      } else {
        media_engine_->UpdateAudioConfigure(message.body);
      }
    }
  }
  std::unique_ptr<ParsedConfigMessage> parsed = parser_->Parse(message);
  if (!parsed) {
    PC_LOG(kPcFactoryFile, LS_ERROR) << "Failed to parse ConfigMessage";
    return;
  }
  PC_LOG(kPcFactoryFile, LS_INFO)
      << "OnConfigMessage:(msgid:" << parsed->msg_id()
      << "[joinroom:2001,changecodec:2002])";
  if (parsed->msg_id() == ParsedConfigMessage::kChangeCodec) {
    std::unique_ptr<ChangeCodecConfig> change(
        static_cast<ChangeCodecConfig*>(parsed->payload()));
    ApplyCodecChange(*change);
  }
}

void PeerConnectionFactory::ApplyCodecChange(const ChangeCodecConfig& change) {
  if (!media_engine_ || !media_engine_->global_context())
    return;
  nbr::NBRGlobalContext* context = media_engine_->global_context();
  if (change.media == "video") {
    context->set_video_codec(change.codec);
  } else if (change.media == "audio") {
    context->set_audio_codec(nbr::audio_codec_id_from_name(change.codec));
  } else if (change.media == "screen") {
    context->set_screen_codec(change.codec);
  }
}

void ApplyVideoDecoderFlags(const VideoDecoderFlags& flags,
                            nbr::NBRVideoRecvSettings* settings) {
  if (!settings)
    return;
  auto forced = [&](bool given, bool hardware) -> std::optional<bool> {
    if (!flags.preferences_given || !given)
      return std::nullopt;
    return hardware;
  };
  settings->decode.h264_forced_hardware =
      forced(flags.h264_decoder, flags.h264_hardware);
  settings->decode.vexovc1_forced_hardware =
      forced(flags.vc1_decoder, flags.vc1_hardware);
}

bool PeerConnectionFactory::GetMediaOptions() {
  // The engine configuration keeps no media flag in this build: unset.
  return false;
}

rtc::scoped_refptr<PeerConnectionInterface>
PeerConnectionFactory::CreatePeerConnection(
    const RTCConfiguration& configuration,
    std::unique_ptr<PortAllocator> allocator,
    std::unique_ptr<rtc::RTCCertificateGenerator> certificate_maker,
    PeerConnectionObserver* observer) {
  PeerConnectionDependencies dependencies(observer);
  dependencies.allocator = std::move(allocator);
  dependencies.certificate_maker = std::move(certificate_maker);
  if (dependencies.allocator) {
    PortAllocator* port_allocator = dependencies.allocator.get();
    network_thread()->Invoke(PcFactoryHere("CreatePeerConnection"),
                             [port_allocator, &configuration] {
                               port_allocator->SetProxy("proxy",
                                                        configuration.proxy);
                             });
  }
  return CreatePeerConnection(configuration, std::move(dependencies));
}

rtc::scoped_refptr<PeerConnectionInterface>
PeerConnectionFactory::CreatePeerConnection(
    const RTCConfiguration& configuration,
    PeerConnectionDependencies dependencies) {
  if (!dependencies.certificate_maker) {
    dependencies.certificate_maker =
        std::make_unique<rtc::RTCCertificateGenerator>(signaling_thread(),
                                                       network_thread());
  }
  if (!dependencies.allocator) {
    FactoryContext* context = context_.get();
    network_thread()->Invoke(
        PcFactoryHere("CreatePeerConnection"),
        [context, &dependencies, &configuration] {
          dependencies.allocator = std::make_unique<BasicPortAllocator>(
              context->network_manager(), context->packet_socket_factory(),
              nullptr, nullptr);
          dependencies.allocator->SetProxy("proxy", configuration.proxy);
        });
  }
  PortAllocator* port_allocator = dependencies.allocator.get();
  int32_t mask = options_.network_ignore_mask;
  network_thread()->Invoke(
      PcFactoryHere("CreatePeerConnection"),
      [port_allocator, mask] { port_allocator->SetNetworkIgnoreMask(mask); });
  if (media_engine_ && media_engine_->global_context())
    ApplyVideoDecoderFlags(
        options_.video_decoder_flags,
        &media_engine_->global_context()->video_recv_settings());
  // The factory holds no event log factory: the log records nothing.
  std::unique_ptr<RtcEventLog> event_log =
      worker_thread()->Invoke<std::unique_ptr<RtcEventLog>>(
          PcFactoryHere("CreatePeerConnection"),
          [] { return std::make_unique<RtcEventLogNull>(); });
  rtc::scoped_refptr<NBRPeerConnection> pc(new NBRPeerConnection(
      rtc::scoped_refptr<PeerConnectionFactory>(this), context_,
      media_engine_.get(), std::move(event_log)));
  if (!pc->Initialize(configuration, std::move(dependencies)))
    return nullptr;
  return PeerConnectionProxyWithInternal::Create(signaling_thread(), pc);
}

RtpCapabilities PeerConnectionFactory::GetRtpSenderCapabilities(
    MediaType kind) const {
  RTC_CHECK(kind == MEDIA_TYPE_AUDIO || kind == MEDIA_TYPE_VIDEO ||
            kind == MEDIA_TYPE_DATA);
  if (kind == MEDIA_TYPE_DATA || !media_engine_)
    return RtpCapabilities();
  if (kind == MEDIA_TYPE_AUDIO) {
    std::vector<AudioCodec> codecs;
    int pt = kPcFactoryFirstAudioPt;
    for (const nbr::NBRAudioCodecCapability& cap :
         media_engine_->audio_codecs())
      codecs.emplace_back(pt++, nbr::audio_codec_name_from_id(cap.codec_type),
                          cap.sample_rate, static_cast<size_t>(cap.channels));
    return ToRtpCapabilities(codecs,
                             media_engine_->audio_rtp_header_extensions());
  }
  std::vector<VideoCodec> codecs;
  int pt = kPcFactoryFirstVideoPt;
  for (uint32_t word : media_engine_->video_codecs())
    codecs.emplace_back(pt++,
                        nbr::VideoCodecTypeName(static_cast<uint8_t>(word)));
  return ToRtpCapabilities(codecs,
                           media_engine_->video_rtp_header_extensions());
}

RtpCapabilities PeerConnectionFactory::GetRtpReceiverCapabilities(
    MediaType kind) const {
  return GetRtpSenderCapabilities(kind);
}

rtc::scoped_refptr<MediaStreamInterface>
PeerConnectionFactory::CreateLocalMediaStream(const std::string& stream_id) {
  return MediaStreamProxyWithInternal::Create(signaling_thread(),
                                              MediaStream::Create(stream_id));
}

rtc::scoped_refptr<AudioSourceInterface>
PeerConnectionFactory::CreateAudioSource(const AudioOptions& options) {
  return LocalAudioSource::Create(options);
}

rtc::scoped_refptr<AudioTrackInterface> PeerConnectionFactory::CreateAudioTrack(
    const std::string& track_id,
    const rtc::scoped_refptr<AudioSourceInterface>& source) {
  return AudioTrackProxyWithInternal::Create(
      signaling_thread(), AudioTrack::Create(track_id, source));
}

rtc::scoped_refptr<VideoTrackInterface> PeerConnectionFactory::CreateVideoTrack(
    const std::string& track_id,
    const rtc::scoped_refptr<VideoTrackSourceInterface>& source) {
  return VideoTrackProxyWithInternal::Create(
      signaling_thread(), worker_thread(),
      VideoTrack::Create(track_id, source, worker_thread()));
}

void PeerConnectionFactory::SetChannelProfileClientRole(int32_t profile,
                                                        int32_t role) {
  if (!media_engine_)
    return;
  uint32_t engine_profile = profile == 6 ? 3u : static_cast<uint32_t>(profile);
  worker_thread()->Invoke(PcFactoryHere("SetChannelProfileClientRole"), [&] {
    media_engine_->SetChannelProfileClientRole(engine_profile, role);
  });
}

void PeerConnectionFactory::SetClientMinJbDelay(int32_t ms) {
  if (!media_engine_)
    return;
  worker_thread()->Invoke(PcFactoryHere("SetClientMinJbDelay"),
                          [&] { media_engine_->SetClientMinJbDelay(ms); });
}

bool PeerConnectionFactory::StartManualPerfAdjust(
    PerfAdjustObserver* observer) {
  if (!media_engine_)
    return false;
  return worker_thread()->Invoke<bool>(
      PcFactoryHere("StartManualPerfAdjust"),
      [&] { return media_engine_->StartManualPerfAdjust(observer); });
}

int32_t PeerConnectionFactory::SetManualPerfNextAdjustUnit(int32_t unit,
                                                           int32_t direction,
                                                           double target_cpu) {
  if (!media_engine_)
    return 5;
  return worker_thread()->Invoke<int32_t>(
      PcFactoryHere("SetManualPerfNextAdjustUnit"), [&] {
        return media_engine_->SetManualPerfNextAdjustUnit(unit, direction,
                                                          target_cpu);
      });
}

void PeerConnectionFactory::SetEnableScreenCastP2P(bool enable) {
  if (!media_engine_)
    return;
  worker_thread()->Invoke(PcFactoryHere("SetEnableScreenCastP2P"), [&] {
    media_engine_->SetEnableScreenCastP2P(enable);
  });
}

nbr::NBRMediaTransport* PeerConnectionFactory::nbr_media_transport() {
  if (!media_engine_)
    return nullptr;
  return worker_thread()->Invoke<nbr::NBRMediaTransport*>(
      PcFactoryHere("nbr_media_transport"),
      [&] { return media_engine_->nbr_media_transport(); });
}

int32_t PeerConnectionFactory::set_media_transport_options(
    const nbr::NBRMediaTransportOptions& options) {
  if (!media_engine_)
    return 2;
  return worker_thread()->Invoke<int32_t>(
      PcFactoryHere("set_media_transport_options"),
      [&] { return media_engine_->set_media_transport_options(options); });
}

int32_t PeerConnectionFactory::start_local_video_enccallback_options(
    const nbr::NBRLocalVideoEncCallbackOptions& options) {
  if (!media_engine_)
    return 2;
  return worker_thread()->Invoke<int32_t>(
      PcFactoryHere("start_local_video_enccallback_options"), [&] {
        return media_engine_->start_local_video_enccallback_options(options);
      });
}

int32_t PeerConnectionFactory::stop_local_video_enccallback_options(
    const nbr::NBRLocalVideoEncCallbackOptions& options) {
  if (!media_engine_)
    return 2;
  return worker_thread()->Invoke<int32_t>(
      PcFactoryHere("stop_local_video_enccallback_options"), [&] {
        return media_engine_->stop_local_video_enccallback_options(options);
      });
}

nbr::MaxSubscribeLayer PeerConnectionFactory::GetMaxSubscribeLayer(
    const SubscribeLayerRequest& request) {
  if (!media_engine_)
    return nbr::MaxSubscribeLayer();
  return media_engine_->GetMaxSubscribeLayer(request.screen);
}

int32_t PeerConnectionFactory::set_encryption_options(
    const nbr::NBREncryptionOptions& options) {
  if (!media_engine_)
    return 2;
  nbr::NBREncryptionOptions copy = options;
  return worker_thread()->Invoke<int32_t>(
      PcFactoryHere("set_encryption_options"),
      [&] { return media_engine_->set_encryption_options(copy); });
}

int32_t PeerConnectionFactory::set_local_video_process_options(
    const std::optional<nbr::NBRLocalVideoProcessEntry>& options) {
  if (!media_engine_)
    return 2;
  return worker_thread()->Invoke<int32_t>(
      PcFactoryHere("set_local_video_process_options"),
      [&] { return media_engine_->set_local_video_process_options(options); });
}

void PeerConnectionFactory::set_external_surface(const std::string& stream_id,
                                                 void* surface) {
  if (media_engine_)
    media_engine_->set_external_surface(stream_id, surface);
}

rtc::scoped_refptr<PeerConnectionFactoryInterface> CreatePeerConnectionFactory(
    rtc::Thread* network_thread,
    rtc::Thread* worker_thread,
    rtc::Thread* signaling_thread,
    NBREngineEventObserver* media_engine_observer,
    const FactoryOptions& options,
    std::weak_ptr<void> observer_registry,
    ::VaeEngine* audio_engine,
    std::unique_ptr<nbr::NBRMediaEngine> media_engine) {
  PeerConnectionFactoryDependencies dependencies;
  dependencies.network_thread = network_thread;
  dependencies.worker_thread = worker_thread;
  dependencies.signaling_thread = signaling_thread;
  dependencies.options = options;
  dependencies.media_engine_observer = media_engine_observer;
  dependencies.observer_registry = std::move(observer_registry);
  dependencies.audio_engine = audio_engine;
  return CreatePeerConnectionFactory(std::move(dependencies),
                                     std::move(media_engine));
}

rtc::scoped_refptr<PeerConnectionFactoryInterface> CreatePeerConnectionFactory(
    PeerConnectionFactoryDependencies dependencies,
    std::unique_ptr<nbr::NBRMediaEngine> media_engine) {
  rtc::Thread* signaling = dependencies.signaling_thread;
  if (signaling && !signaling->IsCurrent()) {
    return signaling
        ->Invoke<rtc::scoped_refptr<PeerConnectionFactoryInterface>>(
            PcFactoryHere("CreatePeerConnectionFactory"), [&] {
              return CreatePeerConnectionFactory(std::move(dependencies),
                                                 std::move(media_engine));
            });
  }
  rtc::scoped_refptr<FactoryContext> context = FactoryContext::Create(
      dependencies.network_thread, dependencies.worker_thread, signaling);
  if (!context)
    return nullptr;
  rtc::scoped_refptr<PeerConnectionFactory> factory(new PeerConnectionFactory(
      context, &dependencies, std::move(media_engine)));
  factory->SetOptions(dependencies.options);
  bool initialized = ProxyInvoke<bool>(
      context->signaling_thread(), PcFactoryHere("CreatePeerConnectionFactory"),
      [&factory] { return factory->Initialize(); });
  if (!initialized)
    return nullptr;
  return PeerConnectionFactoryProxyWithInternal::Create(
      context->signaling_thread(), factory);
}

}  // namespace vexo
