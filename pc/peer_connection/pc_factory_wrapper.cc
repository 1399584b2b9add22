#include "pc/peer_connection/pc_factory_wrapper.h"

#include <cstdlib>
#include <utility>

#include "audio/engine/vae_engine_impl.h"
#include "base/engine/engine_log.h"
#include "base/engine/not_available.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/stop_watch.h"
#include "base/engine/task_thread.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"
#include "media_engine/engine/nbr_sdk_media_engine.h"
#include "pc/peer_connection/peer_connection_factory.h"
#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/message_parser.h"
#include "stats/traces/event_reports.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {

namespace {

constexpr char kPcWrapperFile[] = "pc_factory_wrapper";

bool PcWrapperIsJsonObject(const std::string& text) {
  Json::Value value;
  return ParseConfigJson(text, &value) && value.isObject();
}

// A decimal integer at the start of `text`; 0 without digits.
int32_t PcWrapperLeadingInt(const std::string& text) {
  return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// The whole text as a decimal integer, or `fallback`.
int32_t PcWrapperDecimalOr(const std::string& text, int32_t fallback) {
  if (text.empty())
    return fallback;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0')
    return fallback;
  return static_cast<int32_t>(value);
}

std::mutex& PcWrapperReceiverMakerMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

PCFactoryWrapper::AudioFrameReceiverMaker& PcWrapperReceiverMaker() {
  static PCFactoryWrapper::AudioFrameReceiverMaker* const maker =
      new PCFactoryWrapper::AudioFrameReceiverMaker();
  return *maker;
}

std::mutex& PcWrapperCipherMakerMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}

PCFactoryWrapper::PayloadCipherMaker& PcWrapperCipherMaker() {
  static PCFactoryWrapper::PayloadCipherMaker* const maker =
      new PCFactoryWrapper::PayloadCipherMaker();
  return *maker;
}

}  // namespace

void PCFactoryWrapper::SetPayloadCipherMaker(PayloadCipherMaker maker) {
  std::lock_guard<std::mutex> lock(PcWrapperCipherMakerMutex());
  PcWrapperCipherMaker() = std::move(maker);
}

void PCFactoryWrapper::SetAudioFrameReceiverMaker(
    AudioFrameReceiverMaker maker) {
  std::lock_guard<std::mutex> lock(PcWrapperReceiverMakerMutex());
  PcWrapperReceiverMaker() = std::move(maker);
}

MediaConfigHolder::MediaConfigHolder(const EngineContextRef& engine)
    : engine_(engine) {
  if (std::shared_ptr<EngineVpaasConfig> config =
          GetEngineVpaasConfig(engine)) {
    std::string config_text = config->GetConfigText();
    if (PcWrapperIsJsonObject(config_text))
      text = std::move(config_text);
  }
}

PCFactoryWrapper::PCFactoryWrapper(const EngineContextRef& engine)
    : app_id_(engine.app_id()),
      engine_(engine),
      audio_engine_(
          engine.GetComponentAs<VexoAudioEngineImp>(kSlotAudioEngine)) {}

PCFactoryWrapper::~PCFactoryWrapper() {
  DestroyFactory();
}

PeerConnectionFactoryInterface* PCFactoryWrapper::GetFactory() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return factory_.get();
}

void PCFactoryWrapper::SetFactory(PeerConnectionFactoryInterface* factory) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  factory_ = factory;
  factory_created_.store(factory_ != nullptr);
}

void PCFactoryWrapper::CreateFactory(rtc::Thread* network_thread,
                                     rtc::Thread* signaling_thread,
                                     rtc::Thread* worker_thread,
                                     std::weak_ptr<void> observer_registry,
                                     const PCFactoryWrapperSettings& settings) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (factory_)
    return;
  signaling_thread_ = signaling_thread;
  network_thread_ = network_thread;
  if (signaling_thread_ && !signaling_thread_->IsRunning())
    signaling_thread_->Start();
  worker_thread_ = worker_thread;

  media_config_ = std::make_unique<MediaConfigHolder>(engine_);
  const std::string media_config = media_config_->text;
  ReportRtcInvokeStatus(engine_, settings.room_key, media_config, 0,
                        "CreatePeerConnectionFactory", "", 0);
  const int64_t start_ms = rtc::TimeMillis();
  StopWatch watch;

  FactoryOptions options;
  options.media_log_file_enabled = settings.media_log_file_enabled;
  if (settings.report_app_memory == 1)
    options.memory_report_enabled = true;
  else if (settings.report_app_memory == 0)
    options.memory_report_enabled = false;
  options.sdk_version = "3.45.114";
  options.device_id = settings.device_id;
  options.env = settings.env;
  options.stats_freq_ms = PcWrapperDecimalOr(
      persistentcache_get_value(app_id_ + "MeribeStatsFreq"), 2000);
  options.resource_manager = std::static_pointer_cast<ResourceManager>(
      engine_.GetComponent(kSlotResourceManager));
  options.http_client_factory = std::make_shared<HttpClientAdapterFactory>();

  // The media engine's audio tracks make their streams on the engine's
  // audio engine (slot 13); without one they carry no audio.
  ::VaeEngine* audio_engine = audio_engine_.get();
  std::shared_ptr<nbr::NBRCustomPayloadCipher> cipher;
  {
    std::lock_guard<std::mutex> lock(PcWrapperCipherMakerMutex());
    if (PayloadCipherMaker maker = PcWrapperCipherMaker())
      cipher = maker(engine_);
  }
  if (cipher)
    payload_ciphers_.push_back(cipher);
  auto media_engine = std::make_unique<nbr::NBRSdkMediaEngine>(
      signaling_thread, network_thread, worker_thread, this, cipher.get(),
      audio_engine, ToMediaEngineOptions(options));
  sdk_nbr_media_engine_ = media_engine.get();
  {
    std::lock_guard<std::mutex> lock(PcWrapperReceiverMakerMutex());
    if (AudioFrameReceiverMaker maker = PcWrapperReceiverMaker()) {
      EngineContextRef engine = engine_;
      media_engine->set_audio_frame_receiver_maker(
          [maker, engine](const std::string& stream_id, bool screen) {
            return maker(engine, stream_id, screen);
          });
    }
  }
  factory_ = CreatePeerConnectionFactory(
      network_thread, worker_thread, signaling_thread, this, options,
      observer_registry, audio_engine, std::move(media_engine));
  factory_created_.store(factory_ != nullptr);
  if (!factory_) {
    sdk_nbr_media_engine_ = nullptr;
    return;
  }
  factory_->OnConfigMessage(ConfigMessage("joinRoom", media_config,
                                          "application/json", "signalserver"));

  const std::string cached =
      persistentcache_get_value(app_id_ + "audio_render_id");
  const int32_t vendor_id = cached.empty() ? 0 : PcWrapperLeadingInt(cached);
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
      << "Get cached vendor id: " << vendor_id;
  if (audio_engine_) {
    audio_engine_->set_value(kEngineOptMeetingsRoomsFlag, VaeValue(vendor_id));
    audio_engine_->set_server_configure(media_config.c_str());
  } else {
    NotAvailableVoid("audio engine", "set_value kEngineOptMeetingsRoomsFlag");
    NotAvailableVoid("audio engine", "set_server_configure");
  }

  SetNetworkThreadPriority(media_config);
  ReportRtcInvokeStatus(engine_, settings.room_key,
                        "createPeerConnectionFactoryCostTime", 0,
                        "PeerConnectionFactory.createPeerConnectionFactory()",
                        "", static_cast<int32_t>(rtc::TimeMillis() - start_ms));
  watch.LogSinceLastPhase("create peerconnection factory");
}

void PCFactoryWrapper::DestroyFactory() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!factory_)
    return;
  // Options 32 "adjust_playback_volume" and 31 "adjust_record_volume" back
  // to 100.
  if (audio_engine_) {
    audio_engine_->set_value(kEngineOptPlaybackVolume, VaeValue(int32_t{100}));
    audio_engine_->set_value(kEngineOptRecordVolume, VaeValue(int32_t{100}));
  } else {
    NotAvailableVoid("audio engine", "set_value adjust_playback_volume");
    NotAvailableVoid("audio engine", "set_value adjust_record_volume");
  }
  factory_ = nullptr;
  factory_created_.store(false);
  media_config_.reset();
  sdk_nbr_media_engine_ = nullptr;
}

void PCFactoryWrapper::SetNetworkThreadPriority(
    const std::string& media_config) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  int32_t priority = 2;
  Json::Value value;
  if (ParseConfigJson(media_config, &value) && value.isObject() &&
      value.isMember("networkThreadPriority") &&
      value["networkThreadPriority"].isInt()) {
    priority = value["networkThreadPriority"].asInt();
  }
  if (priority < 1 || priority > 5 || priority == network_thread_priority_ ||
      !network_thread_)
    return;
  network_thread_->SetPriority(priority);
  network_thread_priority_ = priority;
  ReportRtcInvokeStatus(engine_, "", std::to_string(priority), 0,
                        "SetNetworkThreadPriority", "", 0);
}

int32_t PCFactoryWrapper::network_thread_priority() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return network_thread_priority_;
}

void PCFactoryWrapper::SetChannelProfileClientRole(int32_t profile,
                                                   int32_t role) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (factory_)
    factory_->SetChannelProfileClientRole(profile, role);
}

void PCFactoryWrapper::SetClientMinJbDelay(int32_t ms) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (factory_)
    factory_->SetClientMinJbDelay(ms);
}

int32_t PCFactoryWrapper::set_encryption_options(
    const nbr::NBREncryptionOptions& options) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!factory_)
    return -1;
  return factory_->set_encryption_options(options);
}

void PCFactoryWrapper::SetEnableScreenCastP2P(bool enable) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (factory_)
    factory_->SetEnableScreenCastP2P(enable);
}

void PCFactoryWrapper::SetMediaConfigText(const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (media_config_)
    media_config_->text = text;
}

std::string PCFactoryWrapper::media_config_text() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return media_config_ ? media_config_->text : std::string();
}

void PCFactoryWrapper::UpdateAudioConfig(const std::string& text,
                                         bool from_join_room) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!media_config_ || !factory_)
    return;
  media_config_->text = PcWrapperIsJsonObject(text) ? text : std::string();
  factory_->OnConfigMessage(
      ConfigMessage(from_join_room ? "joinRoom" : "updateAudioConfig",
                    media_config_->text, "application/json", "signalserver"));
}

void PCFactoryWrapper::RegisterNBRTrackObserver(
    nbr::NBRTrackObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  VEXO_ENGINE_LOG(kEngineLogInfo, "Engine")
      << "RegisterNBRTrackObserver , sdk_nbr_media_engine_"
      << static_cast<const void*>(sdk_nbr_media_engine_) << "observer"
      << static_cast<const void*>(observer);
  if (sdk_nbr_media_engine_)
    sdk_nbr_media_engine_->SetTrackObserver(observer);
}

int32_t PCFactoryWrapper::UpdateLocalNetworkQuality(int32_t tx, int32_t rx) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!sdk_nbr_media_engine_ || !worker_thread_)
    return -1;
  nbr::NBRSdkMediaEngine* engine = sdk_nbr_media_engine_;
  worker_thread_->Invoke(
      rtc::Location("UpdateLocalNetworkQuality", kPcWrapperFile, 0),
      [&] { engine->UpdateLocalNetworkQuality(tx, rx); });
  VEXO_ENGINE_LOG(kEngineLogInfo, "Engine")
      << "UpdateLocalNetworkQuality tx:" << tx << " rx:" << rx;
  return 0;
}

int32_t PCFactoryWrapper::UpdateBandwidthConfig(int32_t ex_low,
                                                int32_t low,
                                                int32_t addition) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!sdk_nbr_media_engine_ || !worker_thread_)
    return -1;
  nbr::NBRSdkMediaEngine* engine = sdk_nbr_media_engine_;
  worker_thread_->Invoke(
      rtc::Location("UpdateBandwidthConfig", kPcWrapperFile, 0), [&] {
        engine->SetBandwidthControlParams(static_cast<uint32_t>(low),
                                          static_cast<uint32_t>(ex_low),
                                          static_cast<uint32_t>(addition));
      });
  VEXO_ENGINE_LOG(kEngineLogInfo, "Engine")
      << "UpdateBandwidthConfig low_threshold_kbps:" << low
      << " ex_low_threshold_kbps:" << ex_low
      << " addition_threshold_kbps:" << addition;
  return 0;
}

std::string PCFactoryWrapper::GetAppId() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return app_id_;
}

void PCFactoryWrapper::SetAppId(const std::string& app_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  app_id_ = app_id;
}

void PCFactoryWrapper::SetSharedObject(std::shared_ptr<void> object) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  shared_object_ = std::move(object);
}

std::shared_ptr<void> PCFactoryWrapper::GetSharedObject() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return shared_object_;
}

void PCFactoryWrapper::KeepThreads(std::vector<std::shared_ptr<void>> holders) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  thread_holders_ = std::move(holders);
}

nbr::NBRSdkMediaEngine* PCFactoryWrapper::media_engine() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return sdk_nbr_media_engine_;
}

int PCFactoryWrapper::SetEncryptInfo(const EncryptionSettings& settings) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  encrypt_info_ = settings;
  if (!factory_)
    return -1;
  nbr::NBREncryptionOptions options;
  options.key = settings.key;
  options.mode = settings.cipher;
  options.custom_encryption = settings.custom_handler;
  return factory_->set_encryption_options(options);
}

EncryptionSettings PCFactoryWrapper::encrypt_info() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return encrypt_info_;
}

void PCFactoryWrapper::SetTrackObserver(std::weak_ptr<PCSessionMux> observer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  track_observer_ = std::move(observer);
}

std::shared_ptr<PCSessionMux> PCFactoryWrapper::track_observer() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return track_observer_.lock();
}

void PCFactoryWrapper::OnEngineEvent(const std::string& category,
                                     int32_t code,
                                     const std::string& message,
                                     const std::string& event_name) {
  (void)category;
  ReportMediaEngineEvent(engine_, code, message, event_name);
}

void PCFactoryWrapper::OnModelDownloaderEvent(const std::string& model_name,
                                              int32_t status,
                                              const std::string& path) {
  ReportMediaEngineEvent(engine_, model_name, status, path);
}

void ReportMediaEngineEvent(const EngineContextRef& engine,
                            int32_t code,
                            const std::string& message,
                            const std::string& event_name) {
  ReportAudioDeviceEvent(engine, message, code, event_name);
}

void ReportMediaEngineEvent(const EngineContextRef& engine,
                            const std::string& resource_name,
                            int32_t status,
                            const std::string& path) {
  ReportRtcResourceDownload(engine, resource_name, status == 0, "", "", path,
                            status, 0, 0, "");
}

std::weak_ptr<PCFactoryWrapper> GetPCFactoryWrapper(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<PCFactoryWrapper>(kSlotPeerConnectionFactory);
}

void CreatePCFactoryWrapperComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotPeerConnectionFactory))
    return;
  engine.SetComponent(kSlotPeerConnectionFactory,
                      std::make_shared<PCFactoryWrapper>(engine));
  auto worker = std::make_shared<TaskThread>();
  worker->Start("pc_worker_thread");
  engine.SetComponent(kSlotPcWorkerThread, worker);
}

void StartPCFactoryWrapperComponent(const EngineContextRef& engine,
                                    bool option37) {
  PCFactoryWrapperSettings settings;
  settings.screen_cast_p2p = option37;
  if (std::shared_ptr<EngineProperties> properties =
          GetEngineProperties(engine)) {
    settings.media_log_file_enabled = properties->GetMediaEngineLogFile();
    settings.report_app_memory = properties->GetReportAppMemory();
    settings.device_id = properties->GetDefaultDeviceId();
    settings.env = properties->GetEnvType();
    settings.room_key = properties->GetRoomKey();
  }
  StartPCFactoryWrapperComponent(engine, settings);
}

void StartPCFactoryWrapperComponent(const EngineContextRef& engine,
                                    const PCFactoryWrapperSettings& settings) {
  auto wrapper =
      engine.GetComponentAs<PCFactoryWrapper>(kSlotPeerConnectionFactory);
  if (!wrapper)
    return;
  auto network = engine.GetComponentAs<rtc::Thread>(kSlotNetworkThread);
  auto signaling = engine.GetComponentAs<TaskThread>(kSlotPcSignalThread);
  std::shared_ptr<void> media_manager = engine.GetComponent(kSlotMediaManager);
  if (!network || !signaling || !media_manager)
    return;
  auto worker = engine.GetComponentAs<TaskThread>(kSlotPcWorkerThread);
  wrapper->KeepThreads({network, signaling, worker});
  // The media manager's observer registry is not part of this build.
  wrapper->CreateFactory(network.get(), signaling.get(), worker.get(),
                         std::weak_ptr<void>(), settings);
  if (PeerConnectionFactoryInterface* factory = wrapper->GetFactory())
    factory->SetEnableScreenCastP2P(settings.screen_cast_p2p);
}

void StopPCFactoryWrapperComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotPeerConnectionFactory))
    return;
  engine.RemoveComponent(kSlotPeerConnectionFactory);
  if (auto worker = engine.GetComponentAs<TaskThread>(kSlotPcWorkerThread))
    worker->Stop();
  if (engine.HasComponent(kSlotPcWorkerThread))
    engine.RemoveComponent(kSlotPcWorkerThread);
}

}  // namespace vexo
