#include "media_engine/engine/nbr_media_engine.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <sstream>
#include <utility>

#include "base/engine/not_available.h"
#include "base/engine/resource_downloader.h"
#include "base/engine/resource_manager.h"
#include "base/media/nbr_clock.h"
#include "base/media/nbr_thread.h"
#include "base/rtc/fatal_message.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_parameters_adaptors.h"
#include "media_engine/context/nbr_payload_type_allocator.h"
#include "media_engine/engine/nbr_configure_push_message.h"
#include "media_engine/engine/nbr_engine_event_hub.h"
#include "media_engine/engine/nbr_engine_event_observer.h"
#include "media_engine/engine/nbr_model_provider.h"
#include "media_engine/engine/nbr_pipeline_manager.h"
#include "media_engine/engine/nbr_rtp_transport_observer.h"
#include "media_engine/ext_stream/external_video_source.h"
#include "media_engine/framework/nbr_avsync_bind_message.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_node_interfaces.h"
#include "media_engine/perf/nbr_perf_controller.h"
#include "media_engine/perf/nbr_perf_monitor.h"
#include "media_engine/perf/nbr_performance_controller.h"
#include "media_engine/perf/nbr_report_manager.h"
#include "media_engine/perf/nbr_system_probe.h"
#include "media_engine/perf/nbr_video_perf_controller.h"
#include "media_engine/pipelines/nbr_audio_send_pipeline.h"
#include "media_engine/pipelines/nbr_builtin_node_factories.h"
#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"
#include "media_engine/pipelines/nbr_probe_pipeline_impl.h"
#include "media_engine/tracks/nbr_audio_receive_track_proxy.h"
#include "media_engine/tracks/nbr_audio_send_track.h"
#include "media_engine/tracks/nbr_audio_send_track_proxy.h"
#include "media_engine/tracks/nbr_payload_encryption_context.h"
#include "media_engine/tracks/nbr_topology_graph.h"
#include "media_engine/tracks/nbr_track_hub_observers.h"
#include "media_engine/tracks/nbr_video_receive_track.h"
#include "media_engine/tracks/nbr_video_receive_track_proxy.h"
#include "media_engine/tracks/nbr_video_send_track.h"
#include "media_engine/tracks/nbr_video_send_track_proxy.h"
#include "media_engine/transport/rtp_packet_hook.h"
#include "media_engine/transport/rtp_transport.h"
#include "media_engine/video/nbr_video_sink_holder.h"

namespace nbr {

namespace nbr_media_engine {

constexpr int32_t kReportIntervalFloorMs = 2000;
constexpr char kDeviceCategory[] = "audio_device_event";
// The nodes told, in this order, that their configuration changed.
constexpr const char* kConfigurePushNames[] = {"NFG",  "SSCC", "net_remote_cc",
                                               "PkRc", "NAJb", "NVJb"};

std::string Quoted(const char* text) {
  std::string out = "\"";
  if (text)
    out += text;
  out += "\", ";
  return out;
}

std::string Plain(const char* text) {
  return text ? std::string(text) : std::string();
}

// The n-th white-space separated word of `text` (empty when absent).
std::string Word(const std::string& text, size_t n) {
  std::istringstream in(text);
  std::string word;
  for (size_t i = 0; i <= n; ++i) {
    if (!(in >> word))
      return std::string();
  }
  return word;
}

// A word read as an unsigned 16-bit number; 0 when it cannot be read.
uint16_t WordAsUint16(const std::string& text, size_t n) {
  const std::string word = Word(text, n);
  if (word.empty())
    return 0;
  char* end = nullptr;
  const unsigned long value = strtoul(word.c_str(), &end, 10);
  if (end == word.c_str() || *end != '\0' || value > 0xFFFF)
    return 0;
  return static_cast<uint16_t>(value);
}

int32_t ModelValueKey(const std::string& model_name) {
  if (model_name == "mobile_crn")
    return 46;
  if (model_name == "aecainr_denoise")
    return 47;
  return 19;
}

constexpr uint32_t kProbePipelineId = 43981;

// The receive pipelines' configuration records built from a track's.
std::shared_ptr<NBRAudioReceivePipelineConfig> MakeAudioReceiveConfig(
    const NBRAudioReceiveTrackConfig& track) {
  auto config = std::make_shared<NBRAudioReceivePipelineConfig>(track.id);
  config->rtp_transport = track.rtp_transport;
  config->output_stream = track.audio_output_stream;
  config->audio_frame_receiver = track.audio_frame_receiver.get();
  config->audio_frame_receiver_owner = track.audio_frame_receiver;
  config->mode = track.output_mode;
  config->audio_engine = track.audio_engine;
  config->enable_jb_hold_in_dtx = track.enable_jb_hold_in_dtx;
  config->transport_owner = track.transport_owner;
  config->stream_record = track.stream_record.get();
  if (track.stream_record)
    config->media_transport_proxy = &track.stream_record->sink_slot;
  config->encryption_context = track.encryption_context;
  config->custom_encryption_handler = track.encryption_context;
  config->encryption_type = track.encryption_mode;
  config->encryption_key.assign(track.encryption_key.begin(),
                                track.encryption_key.end());
  return config;
}

std::shared_ptr<NBRVideoDecodePipelineConfig> MakeVideoDecodeConfig(
    const NBRVideoReceiveTrackConfig& track) {
  auto config = std::make_shared<NBRVideoDecodePipelineConfig>(track.id);
  config->rtp_transport = track.rtp_transport;
  config->av_sync_audio_pipeline_id = track.avsync_audio_id;
  config->mode = track.receive_mode;
  config->receive_context = track.receive_context;
  config->jitter_buffer_value = static_cast<int16_t>(track.jitter_buffer_value);
  config->encryption_context = track.encryption_context;
  config->custom_encryption_handler = track.encryption_context;
  config->encryption_type = track.encryption_mode;
  config->encryption_key.assign(track.encryption_key.begin(),
                                track.encryption_key.end());
  return config;
}

std::shared_ptr<NBRVideoOutputPipelineConfig> MakeVideoOutputConfig(
    const NBRVideoReceiveTrackConfig& track) {
  auto config = std::make_shared<NBRVideoOutputPipelineConfig>(track.id);
  config->output_kind = track.receive_mode;
  config->render_target = track.video_sink_holder;
  return config;
}

int32_t PipelineKindOf(int32_t track_kind) {
  switch (track_kind) {
    case kNBRAudioSendTrack:
      return kPipelineAudioSend;
    case kNBRAudioReceiveTrack:
      return kPipelineAudioRecv;
    case kNBRVideoSendTrack:
      return kPipelineVideoSend;
    default:
      return kPipelineVideoRecv;
  }
}

template <typename Table>
auto FindIn(const Table& table, uint32_t id) ->
    typename Table::mapped_type::element_type* {
  auto it = table.find(id);
  return it == table.end() ? nullptr : it->second.get();
}

}  // namespace nbr_media_engine

void FatalCheckFailure(const NBRFatalLocation& location) {
  rtc::RtcFatalMessage(location.file, location.line, location.text);
}

namespace nbr_media_engine {

// A track kind outside 0 to 3 ends the process.
void CheckTrackKind(int32_t kind) {
  if (kind < 0 || kind > 3)
    FatalCheckFailure({"nbr_media_engine.cc", 1576, "FATAL()"});
}

}  // namespace nbr_media_engine

int32_t NBREffectiveReportInterval(int32_t report_interval_ms) {
  return report_interval_ms > 0 ? report_interval_ms
                                : nbr_media_engine::kReportIntervalFloorMs;
}

std::vector<NBRAudioCodecCapability> NBRReadAudioCodecCapabilities(
    VaeEngine* audio_engine,
    bool keep_mp4a_latm) {
  std::vector<NBRAudioCodecCapability> list;
  if (!audio_engine)
    return list;
  size_t size = 0;
  if (audio_engine->get_value_size(kVaeParameterSupportedFormats, &size) != 0 ||
      size < sizeof(AudioCodecCapability)) {
    return list;
  }
  // Records not filled keep their defaults.
  std::vector<AudioCodecCapability> records(size /
                                            sizeof(AudioCodecCapability));
  if (audio_engine->get_parameter(
          kVaeParameterSupportedFormats, records.data(),
          records.size() * sizeof(AudioCodecCapability)) != 0) {
    return list;
  }
  for (const AudioCodecCapability& record : records) {
    NBRAudioCodecCapability capability;
    const int32_t codec = record.codec_id;
    capability.codec_type = codec >= 10000 && codec <= 10005 ? codec : 10006;
    if (capability.codec_type == 10004 && !keep_mp4a_latm)
      continue;
    capability.sample_rate = record.clock_rate;
    capability.channels = record.channels;
    capability.alloc_bitrate = record.bitrate;
    capability.aac_aot = record.object;
    capability.aac_trans_type =
        record.profile >= 0 && record.profile <= 4 ? record.profile : 5;
    list.push_back(std::move(capability));
  }
  return list;
}

// ---------------------------------------------------------------------------
// Construction, Init and teardown.

NBRMediaEngine::NBRMediaEngine(rtc::Thread* signaling_thread,
                               rtc::Thread* network_thread,
                               rtc::Thread* worker_thread,
                               vexo::NBREngineEventObserver* observer,
                               void* encryption_handler,
                               VaeEngine* audio_engine,
                               const NBRMediaEngineOptions& options)
    : options_(options),
      global_context_(std::make_unique<NBRGlobalContext>(0)),
      report_manager_(std::make_unique<vexo::NBRReportManager>()),
      audio_engine_(audio_engine),
      signaling_thread_(signaling_thread),
      network_thread_(network_thread),
      worker_thread_(worker_thread),
      engine_configure_(std::make_unique<NBREngineConfigure>()),
      report_interval_ms_(
          NBREffectiveReportInterval(options.report_interval_ms)),
      observer_(observer),
      encryption_handler_(encryption_handler),
      alive_(std::make_shared<LifetimeGuard>()) {
  alive_->engine = this;
  audio_payload_types_ = std::make_unique<NBRAudioPayloadTypeAllocator>();
  perf_monitor_ = std::make_unique<NBRPerfMonitor>(global_context_.get(),
                                                   options.report_interval_ms);
  performance_collector_ = std::make_unique<NBRPerformanceCollector>(
      std::make_unique<NBRSystemProbe>(), global_context_.get());
  perf_controller_ =
      std::make_unique<NBRPerfController>(global_context_.get(), nullptr);
  event_hub_ = std::make_unique<NBREngineEventHub>(signaling_thread_);
  file_log_enabled_ = options_.file_log;
  if (options_.global_pair[0] != 0) {
    global_context_->global_pair_first = options_.global_pair[0];
    global_context_->global_pair_second = options_.global_pair[1];
  }
  if (audio_engine_)
    audio_engine_->add_event_handler(this);
  global_context_->first_creation_text = options_.first_text;
  global_context_->second_creation_text = options_.second_text;
  global_context_->creation_number = options_.option_number;
  global_context_->service_b = options_.service_b;
  global_context_->predefined_codecs = options_.predefined_codecs;
  stats_thread_ = rtc::Thread::Create();
  stats_thread_->SetName("nbr_stats_thread", nullptr);
  stats_thread_->Start();
  if (options_.channel_profile != 0) {
    global_context_->set_channel_profile(options_.channel_profile,
                                         global_context_->client_role());
  }
  global_context_->global_switch = options_.global_switch;
}

NBRMediaEngine::~NBRMediaEngine() {
  // The tables are emptied first; the proxies go outside the lock (each
  // deletes its track on the worker thread).
  {
    decltype(audio_send_tracks_) audio_send;
    decltype(audio_receive_tracks_) audio_receive;
    decltype(video_send_tracks_) video_send;
    decltype(video_receive_tracks_) video_receive;
    {
      std::lock_guard<std::mutex> lock(track_mutex_);
      audio_send.swap(audio_send_tracks_);
      audio_receive.swap(audio_receive_tracks_);
      video_send.swap(video_send_tracks_);
      video_receive.swap(video_receive_tracks_);
    }
  }
  // Downloads still running finish first (a downloader's destructor waits
  // for its fetch); completions that arrive later find no engine.
  std::unique_ptr<NbrThread> download_thread;
  std::map<std::string, std::shared_ptr<vexo::ResourceDownloader>> downloaders;
  {
    std::lock_guard<std::mutex> lock(download_mutex_);
    if (model_runner_)
      model_runner_->stop();
    download_thread = std::move(download_thread_);
    downloaders.swap(downloaders_);
  }
  download_thread.reset();
  downloaders.clear();
  {
    std::lock_guard<std::mutex> lock(alive_->mutex);
    alive_->engine = nullptr;
  }
  if (audio_engine_)
    audio_engine_->remove_event_handler(this);
  media_transport_.reset();
  if (pipeline_manager_)
    pipeline_manager_->set_event_hub(nullptr);
  StopTasks();
  pipeline_manager_.reset();
  event_hub_.reset();
}

void NBRMediaEngine::StopTasks() {
  // The statistics thread ends first (its tasks post to the worker), then
  // the worker is cleared on itself, so that no task of ours runs there once
  // this returns; only then is the statistics thread let go, as worker tasks
  // post to it.
  if (stats_thread_)
    stats_thread_->Stop();
  if (worker_thread_) {
    if (worker_thread_->IsCurrent())
      worker_thread_->Clear(this);
    else
      worker_thread_->Invoke<void>(RTC_FROM_HERE,
                                   [this] { worker_thread_->Clear(this); });
  }
  if (stats_thread_) {
    stats_thread_->Clear(this);
    stats_thread_.reset();
  }
}

void NBRMediaEngine::Init() {
  if (!model_provider_) {
    model_provider_ =
        std::make_shared<NBRModelProvider>(global_context_->resource_manager);
    model_provider_->set_service_a(options_.service_a);
    vexo::NBREngineEventObserver* observer = observer_;
    model_provider_->set_callback([observer](const std::string& model_name,
                                             int32_t status,
                                             const std::string& path) {
      if (observer)
        observer->OnModelDownloaderEvent(model_name, status, path);
    });
  }
  if (global_context_->media_engine_file_log)
    file_log_enabled_ = true;
  if (file_log_enabled_)
    vexo::NotAvailableVoid("media engine", "file log");
  // The audio send pipelines choose their codec again through the engine
  // configuration's selection when the configuration server asks.
  NBRInstallAudioCodecSelector();
  if (!pipeline_manager_) {
    pipeline_manager_ = std::make_unique<NBRPipelineManager>(
        global_context_.get(), network_thread_, worker_thread_);
    pipeline_manager_->set_event_hub(event_hub_.get());
    audio_codecs_ = build_audio_codec_list();
    video_codecs_ = build_video_codec_list();
    if (global_context_->channel_profile() == 7) {
      video_codecs_.push_back(0x02010100);
      video_codecs_.push_back(0x02030100);
      video_codecs_.push_back(0x02040100);
    }
    global_context_->video_codec_configs = video_codecs_;
    BuildSupportedCodecLists();
  }
  if (!video_perf_controller_ && perf_controller_) {
    video_perf_controller_ = std::make_unique<NBRVideoPerfController>(
        global_context_.get(), pipeline_manager_.get());
    perf_controller_->register_unit_handler(video_perf_controller_.get());
  }
  if (!media_transport_)
    media_transport_ = std::make_unique<NBRMediaTransport>(this);
  if (!performance_controller_) {
    performance_controller_ = std::make_unique<NBRPerformanceController>();
    performance_controller_->ApplyDefaultTables();
  }
  start_extra_task();
}

NBRNodeFactoryRegistry* NBRMediaEngine::node_factory_registry() {
  if (!pipeline_manager_) {
    pipeline_manager_ = std::make_unique<NBRPipelineManager>(
        global_context_.get(), network_thread_, worker_thread_);
    pipeline_manager_->set_event_hub(event_hub_.get());
  }
  return pipeline_manager_->node_factory_registry();
}

std::vector<NBRAudioCodecCapability> NBRMediaEngine::build_audio_codec_list() {
  return NBRReadAudioCodecCapabilities(audio_engine_, false);
}

std::vector<uint32_t> NBRMediaEngine::build_video_codec_list() {
  auto* factory = dynamic_cast<NBRCodecListNodeFactory*>(
      node_factory_registry()->find("video_encode"));
  return factory ? factory->supported_codecs() : std::vector<uint32_t>();
}

void NBRMediaEngine::BuildSupportedCodecLists() {
  // The audio capabilities the audio engine reports are the room audio
  // codecs; one without a room codec name cannot be negotiated.
  std::vector<NBRRoomAudioCodec> records;
  for (const NBRAudioCodecCapability& cap : audio_codecs_) {
    if (audio_codec_id_from_name(audio_codec_name_from_id(cap.codec_type)) ==
        0) {
      continue;
    }
    NBRRoomAudioCodec record;
    record.codec_id = cap.codec_type;
    record.sample_rate = cap.sample_rate;
    record.channels = cap.channels;
    record.bitrate = cap.alloc_bitrate;
    record.object_type = cap.aac_aot;
    record.latm_mode = cap.aac_trans_type;
    records.push_back(record);
  }
  std::vector<vexo::AudioCodec> audio;
  nbr::build_audio_codec_list(records, &audio, audio_payload_types_.get());
  global_context_->audio_send_settings().supported_audio_codecs =
      std::move(audio);

  // A video codec word: codec type in its low octet, the H264 profile
  // number in its third. Channel profile 7 appended the H264 profiles it
  // offers and negotiates them as distinct codecs.
  std::vector<NBRVideoCodecEntry> entries;
  for (uint32_t word : video_codecs_) {
    NBRVideoCodecEntry entry;
    entry.codec_type = static_cast<uint8_t>(word);
    entry.reserved_a = static_cast<uint8_t>(word >> 8);
    entry.profile = static_cast<uint8_t>(word >> 16);
    entry.reserved_b = static_cast<uint8_t>(word >> 24);
    entries.push_back(entry);
  }
  const bool profiles = global_context_->channel_profile() == 7;
  NBRVideoPayloadTypeAllocator video_payload_types;
  std::vector<vexo::VideoCodec> video;
  nbr::build_video_codec_list(entries, &video, &video_payload_types, profiles,
                              profiles);
  global_context_->video_settings().supported_video_codecs = std::move(video);
}

// ---------------------------------------------------------------------------
// Periodic tasks.

void NBRMediaEngine::start_extra_task() {
  update_report_task();
  if (stats_thread_)
    stats_thread_->Post(RTC_FROM_HERE, this, kUpdatePerformanceTask);
  performance_monitor_step();
  if (worker_thread_) {
    worker_thread_->PostDelayed(RTC_FROM_HERE, report_interval_ms_, this,
                                kPerformanceMonitorTask);
  }
  print_topology_task();
}

void NBRMediaEngine::OnMessage(rtc::Message* message) {
  switch (message->message_id) {
    case kUpdateReportTask:
      update_report_task();
      break;
    case kPerformanceMonitorTask:
      performance_monitor_step();
      if (worker_thread_) {
        worker_thread_->PostDelayed(RTC_FROM_HERE, report_interval_ms_, this,
                                    kPerformanceMonitorTask);
      }
      break;
    case kUpdatePerformanceTask:
      update_performance_task();
      break;
    case kPrintTopologyTask:
      print_topology_task();
      break;
    default:
      break;
  }
}

void NBRMediaEngine::RecordTask(const char* name) {
  std::lock_guard<std::mutex> lock(tasks_mutex_);
  ran_tasks_.push_back(name);
}

std::vector<std::string> NBRMediaEngine::ran_tasks() const {
  std::lock_guard<std::mutex> lock(tasks_mutex_);
  return ran_tasks_;
}

void NBRMediaEngine::update_report_task() {
  RecordTask("update_report_task");
  if (pipeline_manager_)
    pipeline_manager_->dispatch(NBRMessage(11));
  if (report_manager_) {
    std::vector<NBRTrackInfo> audio_send;
    std::vector<NBRTrackInfo> audio_receive;
    std::vector<NBRTrackInfo> video_send;
    std::vector<NBRTrackInfo> video_receive;
    {
      // Copies, so that tracks may come and go while the cycle runs.
      std::lock_guard<std::mutex> lock(track_mutex_);
      audio_send = audio_send_infos_;
      audio_receive = audio_receive_infos_;
      video_send = video_send_infos_;
      video_receive = video_receive_infos_;
    }
    report_manager_->Update(audio_send, audio_receive, video_send,
                            video_receive, global_context_.get());
  }
  if (worker_thread_) {
    worker_thread_->PostDelayed(RTC_FROM_HERE, report_interval_ms_, this,
                                kUpdateReportTask);
  }
}

void NBRMediaEngine::performance_monitor_step() {
  RecordTask("performance_monitor_task");
  if (perf_monitor_)
    perf_monitor_->tick(SteadyNowNs() / 1000000);
  if (audio_engine_) {
    audio_engine_->set_value(40,
                             VaeValue(global_context_->audio_engine_value_40));
  }
}

void NBRMediaEngine::update_performance_task() {
  RecordTask("update_performance_task");
  if (performance_collector_)
    performance_collector_->update();
  const int32_t delay =
      std::max(report_interval_ms_, nbr_media_engine::kReportIntervalFloorMs);
  const int64_t now_ms = SteadyNowNs() / 1000000;
  // The monitor and the perf controller belong to the worker thread.
  auto on_worker = [this, now_ms] {
    if (perf_monitor_)
      perf_monitor_->tick(now_ms);
    if (perf_controller_)
      perf_controller_->update_performance();
  };
  if (!worker_thread_ || worker_thread_->IsCurrent()) {
    on_worker();
  } else {
    std::weak_ptr<LifetimeGuard> alive = alive_;
    worker_thread_->PostTask(RTC_FROM_HERE, [alive, now_ms] {
      auto guard = alive.lock();
      if (!guard)
        return;
      std::lock_guard<std::mutex> lock(guard->mutex);
      NBRMediaEngine* engine = guard->engine;
      if (!engine)
        return;
      if (engine->perf_monitor_)
        engine->perf_monitor_->tick(now_ms);
      if (engine->perf_controller_)
        engine->perf_controller_->update_performance();
    });
  }
  if (stats_thread_)
    stats_thread_->PostDelayed(RTC_FROM_HERE, delay, this,
                               kUpdatePerformanceTask);
}

void NBRMediaEngine::print_topology_task() {
  RecordTask("print_topology_task");
  if (worker_thread_ && worker_thread_->IsCurrent()) {
    // At most 21 lines per run: once the count passes 20, each later table
    // still prints its first track.
    int lines = 0;
    auto walk = [&lines](const auto& table) {
      for (const auto& entry : table) {
        NBRTrack* track = entry.second ? entry.second->internal() : nullptr;
        if (!track)
          continue;
        RTC_LOG_M(LM_ENGINE, LS_INFO)
            << "Topology:" << NBRTopologyGraph::PrintTrack(track);
        if (++lines > 20)
          return;
      }
    };
    std::lock_guard<std::mutex> lock(track_mutex_);
    walk(audio_send_tracks_);
    walk(audio_receive_tracks_);
    walk(video_send_tracks_);
    walk(video_receive_tracks_);
  }
  if (worker_thread_) {
    worker_thread_->PostDelayed(RTC_FROM_HERE, kTopologyIntervalMs, this,
                                kPrintTopologyTask);
  }
}

// ---------------------------------------------------------------------------
// Settings and capabilities.

std::vector<vexo::RtpExtension> NBRMediaEngine::audio_rtp_header_extensions()
    const {
  using E = vexo::RtpExtension;
  return {E(E::kAudioLevelUri, 1),
          E(E::kRidUri, 13),
          E(E::kStreamStartInfoUri, 20),
          E(E::kTarsiUri, 28),
          E(E::kDecodingTimestampUri, 18),
          E(E::kStreamSyncInfoUri, 40),
          E(E::kTransportSequenceNumberUri, 5),
          E(E::kStreamEventSessionIdUri, 58)};
}

std::vector<vexo::RtpExtension> NBRMediaEngine::video_rtp_header_extensions()
    const {
  using E = vexo::RtpExtension;
  return {E(E::kTimestampOffsetUri, 2),
          E(E::kAbsSendTimeUri, 3),
          E(E::kVideoRotationUri, 4),
          E(E::kFrameMarkingUri, 10),
          E(E::kTransportSequenceNumberUri, 5),
          E(E::kPlayoutDelayUri, 6),
          E(E::kVideoContentTypeUri, 7),
          E(E::kVideoTimingUri, 8),
          E(E::kDecodingTimestampUri, 18),
          E(E::kCompositionTimeUri, 19),
          E(E::kColorSpaceUri, 12),
          E(E::kRidUri, 13),
          E(E::kStreamStartInfoUri, 20),
          E(E::kReferenceFrameTimestampUri, 23),
          E(E::kFrameSeqRangeUri, 21),
          E(E::kFrameTypeUri, 22),
          E(E::kFrameDescriptorUri, 59),
          E(E::kStreamEventSessionIdUri, 58)};
}

MaxSubscribeLayer NBRMediaEngine::GetMaxSubscribeLayer(bool screen) {
  if (!video_perf_controller_)
    return MaxSubscribeLayer();
  return video_perf_controller_->get_max_subscribe_layer(screen);
}

void NBRMediaEngine::update_subscribe_params(uint32_t pipeline_id,
                                             const std::string& params) {
  if (video_perf_controller_)
    video_perf_controller_->update_subscribe(pipeline_id, params);
}

void NBRMediaEngine::SetChannelProfileClientRole(uint32_t profile,
                                                 int32_t role) {
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "Set ChannelProfile: " << profile << ", ClientRole " << role;
  global_context_->set_channel_profile(static_cast<int32_t>(profile), role);
}

void NBRMediaEngine::SetClientMinJbDelay(int32_t ms) {
  RTC_LOG_M(LM_ENGINE, LS_INFO) << "Set min_jb_ms_by_sdk: " << ms;
  global_context_->set_min_jb_ms_by_sdk(ms >= 1 && ms <= 99999 ? ms : 0);
}

void NBRMediaEngine::SetBandwidthControlParams(uint32_t low_kbps,
                                               uint32_t ex_low_kbps,
                                               uint32_t addition_kbps) {
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "Set BandwidthControlParams, low_threshold_kbps:" << low_kbps
      << ",ex_low_threshold_kbps" << ex_low_kbps
      << ",addition_threshold_kbps:" << addition_kbps;
  global_context_->bandwidth_ex_low_kbps = ex_low_kbps;
  global_context_->bandwidth_low_kbps = low_kbps;
  global_context_->bandwidth_addition_kbps = addition_kbps;
  global_context_->bandwidth_control_given = true;
}

void NBRMediaEngine::UpdateLocalNetworkQuality(int32_t tx, int32_t rx) {
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "Set LocalNetworkQuality, tx:" << tx << ",rx:" << rx;
  global_context_->local_network_quality_tx = tx;
  global_context_->local_network_quality_rx = rx;
}

void NBRMediaEngine::SetEnableScreenCastP2P(bool enable) {
  RTC_LOG_M(LM_ENGINE, LS_INFO) << "Set EnableScreenCastP2P: " << enable;
  global_context_->set_screen_cast_p2p(enable);
}

void NBRMediaEngine::SetIsP2PConnected(bool connected) {
  RTC_LOG_M(LM_ENGINE, LS_INFO) << "Set IsP2PConnected: " << connected;
  global_context_->set_p2p_connected(connected);
  if (!pipeline_manager_)
    return;
  std::vector<uint32_t> ids;
  {
    std::lock_guard<std::mutex> lock(track_mutex_);
    for (int32_t kind = 0; kind < 4; ++kind) {
      for (const NBRTrackInfo& info : InfoList(kind))
        ids.push_back(info.id);
    }
  }
  for (uint32_t id : ids) {
    NBRMessage message(1016);
    message.fields().set(kFieldPipelineId, NbrMessageValue::FromUint32(id));
    message.fields().set(5, NbrMessageValue::FromInt64(SteadyNowNs() / 1000));
    pipeline_manager_->dispatch(message);
  }
}

bool NBRMediaEngine::StartManualPerfAdjust(vexo::PerfAdjustObserver* observer) {
  if (!perf_controller_)
    return false;
  return perf_controller_->start_manual_perf_adjust(observer);
}

int32_t NBRMediaEngine::SetManualPerfNextAdjustUnit(int32_t unit,
                                                    int32_t direction,
                                                    double target_cpu) {
  // No perf controller: the engine's own 1, without a log line.
  if (!perf_controller_)
    return 1;
  const int32_t result = perf_controller_->set_manual_perf_next_adjust_unit(
      static_cast<uint32_t>(unit), static_cast<uint32_t>(direction),
      target_cpu);
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "set_manual_perf_next_adjust_unit unit:" << unit
      << " direction:" << direction << " target cpu:" << target_cpu
      << " result:" << result;
  return result;
}

int32_t NBRMediaEngine::set_media_transport_options(
    const NBRMediaTransportOptions& options) {
  RTC_LOG_M(LM_ENGINE, LS_VERBOSE)
      << "set_media_transport_options media_transport_options"
      << ", audio_input_type:" << options.audio_input_type
      << ", audio_output_type:" << options.audio_output_type;
  {
    std::lock_guard<std::mutex> lock(track_mutex_);
    for (int32_t kind = 0; kind < 4; ++kind) {
      if (!InfoList(kind).empty())
        return 2;
    }
  }
  media_transport_options_ = options;
  return 0;
}

int32_t NBRMediaEngine::set_encryption_options(
    const NBREncryptionOptions& options) {
  encryption_ = options;
  return 0;
}

void NBRMediaEngine::ApplyEncodedCallback(
    const NBRLocalVideoEncCallbackOptions& options,
    bool start) {
  enccallback_options_ = options;
  for (int32_t id : global_context_->video_send_pipeline_ids()) {
    NBRVideoSendSubpipelineContext* context =
        global_context_->find_video_send_subpipeline_context(id);
    if (!context)
      continue;
    context->encoded_callback.exchange(start);
    if (start)
      context->encoded_callback_was_enabled.exchange(true);
  }
}

int32_t NBRMediaEngine::start_local_video_enccallback_options(
    const NBRLocalVideoEncCallbackOptions& options) {
  RTC_LOG_M(LM_ENGINE, LS_VERBOSE)
      << "start_local_video_enccallback_options"
      << "video_input_type:" << options.video_input_type;
  if (options.video_input_type != 1) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "start invalid media type: " << options.video_input_type;
    return 1;
  }
  ApplyEncodedCallback(options, true);
  return 0;
}

int32_t NBRMediaEngine::stop_local_video_enccallback_options(
    const NBRLocalVideoEncCallbackOptions& options) {
  RTC_LOG_M(LM_ENGINE, LS_VERBOSE)
      << "stop_local_video_enccallback_options"
      << "video_input_type:" << options.video_input_type;
  if (options.video_input_type != 1) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "stop invalid media type: " << options.video_input_type;
    return 1;
  }
  ApplyEncodedCallback(options, false);
  return 0;
}

int32_t NBRMediaEngine::set_local_video_process_options(
    const std::optional<NBRLocalVideoProcessEntry>& options) {
  if (!options)
    return 0;
  uint32_t id = 0;
  {
    std::lock_guard<std::mutex> lock(track_mutex_);
    const NBRTrackInfo* info =
        FindTrackInfoByStreamId(options->stream_id, kNBRVideoReceiveTrack);
    if (!info)
      return 0;
    id = info->id;
  }
  NBRVideoRecvSubpipelineContext* context =
      global_context_->find_video_recv_subpipeline_context(
          static_cast<int32_t>(id));
  if (!context)
    return 0;
  context->local_video_process_first.exchange(std::max(0, options->first));
  context->local_video_process_second.exchange(std::max(0, options->second));
  return 0;
}

void NBRMediaEngine::set_global_pair(int32_t first, int32_t second) {
  global_context_->global_pair_first = first;
  global_context_->global_pair_second = second;
  global_context_->global_pair_given = true;
}

int32_t NBRMediaEngine::ReportAudioVolume(
    const std::vector<NBRTrackInfo>& send,
    const std::vector<NBRTrackInfo>& receive,
    AudioVolumeReport* report) {
  if (!report)
    return 0;
  report->send.resize(send.size());
  report->receive.resize(receive.size());
  std::lock_guard<std::mutex> lock(track_mutex_);
  VexoAudioInputStream* last_input = nullptr;
  for (size_t i = 0; i < send.size(); ++i) {
    const NBRTrackInfo* known = FindTrackInfo(send[i].id, kNBRAudioSendTrack);
    if (!known)
      continue;
    report->send[i].stream_id = send[i].stream_id;
    report->send[i].sender_id = send[i].sender_id;
    if (known->input_stream) {
      int32_t value = 0;
      if (known->input_stream->get_value(10013, &value) == 0)
        report->send[i].volume = value;
    }
    last_input = known->input_stream;
  }
  if (last_input) {
    int32_t value = 0;
    if (last_input->get_value(10010, &value) == 0)
      report->send_total = value;
  }
  VexoAudioOutputStream* last_output = nullptr;
  for (size_t i = 0; i < receive.size(); ++i) {
    const NBRTrackInfo* known =
        FindTrackInfo(receive[i].id, kNBRAudioReceiveTrack);
    if (!known)
      continue;
    report->receive[i].stream_id = receive[i].stream_id;
    report->receive[i].sender_id = receive[i].sender_id;
    if (known->output_stream) {
      int32_t value = 0;
      if (known->output_stream->get_value(30002, &value) == 0)
        report->receive[i].volume = value;
      const VaeOutputStreamInfo info = known->output_stream->info();
      report->receive[i].value64 = info.value64;
      report->receive[i].value32 = info.value32;
    }
    last_output = known->output_stream;
  }
  if (last_output) {
    int32_t value = 0;
    if (last_output->get_value(30000, &value) == 0)
      report->receive_total = value;
  }
  return 0;
}

std::unique_ptr<NBRProbePipelineImpl> NBRMediaEngine::create_probe_pipeline(
    const NBRProbeConfig& config) {
  if (!pipeline_manager_)
    return nullptr;
  return pipeline_manager_->create_probe_pipeline(config);
}

void NBRMediaEngine::RunTask(std::function<void()> task) {
  if (task)
    task();
}

// ---------------------------------------------------------------------------
// Track information (callers hold track_mutex_ or run on the worker, which
// is the only writer).

std::vector<NBRTrackInfo>& NBRMediaEngine::InfoList(int32_t kind) {
  switch (kind) {
    case kNBRAudioSendTrack:
      return audio_send_infos_;
    case kNBRAudioReceiveTrack:
      return audio_receive_infos_;
    case kNBRVideoSendTrack:
      return video_send_infos_;
    default:
      return video_receive_infos_;
  }
}

const std::vector<NBRTrackInfo>& NBRMediaEngine::InfoList(int32_t kind) const {
  return const_cast<NBRMediaEngine*>(this)->InfoList(kind);
}

void NBRMediaEngine::AddTrackInfo(const NBRTrackInfo& info) {
  if (info.type < 0 || info.type > 3)
    return;
  std::lock_guard<std::mutex> lock(track_mutex_);
  InfoList(info.type).push_back(info);
}

bool NBRMediaEngine::RemoveTrackInfo(uint32_t id, int32_t kind) {
  if (kind < 0 || kind > 3)
    return false;
  std::lock_guard<std::mutex> lock(track_mutex_);
  std::vector<NBRTrackInfo>& list = InfoList(kind);
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->id == id) {
      list.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<NBRTrackInfo> NBRMediaEngine::GetTrackInfos(int32_t kind) const {
  nbr_media_engine::CheckTrackKind(kind);
  std::lock_guard<std::mutex> lock(track_mutex_);
  return InfoList(kind);
}

const NBRTrackInfo* NBRMediaEngine::FindTrackInfoByStreamId(
    const std::string& stream_id,
    int32_t kind) const {
  nbr_media_engine::CheckTrackKind(kind);
  for (const NBRTrackInfo& info : InfoList(kind)) {
    if (info.stream_id == stream_id)
      return &info;
  }
  return nullptr;
}

const uint32_t* NBRMediaEngine::FindTrackIdByMsid(const std::string& msid,
                                                  int32_t kind) const {
  const NBRTrackInfo* info = FindTrackInfoByStreamId(msid, kind);
  return info ? &info->id : nullptr;
}

std::vector<vexo::AudioCodec> NBRMediaEngine::GetAudioCodecs() const {
  return global_context_->audio_send_settings().supported_audio_codecs;
}

std::vector<vexo::VideoCodec> NBRMediaEngine::GetVideoCodecs() const {
  return global_context_->video_settings().supported_video_codecs;
}

const NBRTrackInfo* NBRMediaEngine::FindTrackInfoByStreamAndSender(
    const std::string& stream_id,
    const std::string& sender_id,
    int32_t kind) const {
  nbr_media_engine::CheckTrackKind(kind);
  for (const NBRTrackInfo& info : InfoList(kind)) {
    if (info.stream_id == stream_id && info.sender_id == sender_id)
      return &info;
  }
  return nullptr;
}

const NBRTrackInfo* NBRMediaEngine::FindTrackInfo(uint32_t id,
                                                  int32_t kind) const {
  nbr_media_engine::CheckTrackKind(kind);
  for (const NBRTrackInfo& info : InfoList(kind)) {
    if (info.id == id)
      return &info;
  }
  return nullptr;
}

const NBRTrackInfo* NBRMediaEngine::FindTrackInfoAnyKind(uint32_t id) const {
  for (int32_t kind = 0; kind < 4; ++kind) {
    if (const NBRTrackInfo* info = FindTrackInfo(id, kind))
      return info;
  }
  return nullptr;
}

uint32_t NBRMediaEngine::FindTrackIdByAudioStream(int32_t stream_id) const {
  std::lock_guard<std::mutex> lock(track_mutex_);
  for (const NBRTrackInfo& info : audio_send_infos_) {
    if (info.input_stream && info.input_stream->stream_id() == stream_id)
      return info.id;
  }
  for (const NBRTrackInfo& info : audio_receive_infos_) {
    if (info.output_stream && info.output_stream->id() == stream_id)
      return info.id;
  }
  return 0;
}

bool NBRMediaEngine::post_track_message(const NBRMessage& message) {
  if (!pipeline_manager_)
    return false;
  if (message.type() == 8) {
    if (!message.fields().get_uint32(kFieldPipelineId))
      return false;
    if (!message.fields().contains(11)) {
      RTC_LOG_M(LM_ENGINE, LS_ERROR)
          << "no subscribe_event_session_id in the message!";
      return false;
    }
    NBRTrack* track = GetTrackInternal(*message.fields().get_uint32(3));
    if (!track)
      return false;
    auto* config =
        dynamic_cast<NBRVideoReceiveTrackConfig*>(track->get_config());
    if (config) {
      const NbrMessageValue* value = message.find_value(11);
      config->subscribe_event_session_id = value->AsUint16();
    }
  }
  return pipeline_manager_->dispatch(message) == 0;
}

// ---------------------------------------------------------------------------
// Configuration update.

void NBRMediaEngine::PushConfiguration() {
  if (!pipeline_manager_)
    return;
  for (const char* name : nbr_media_engine::kConfigurePushNames)
    pipeline_manager_->dispatch(NBRConfigurePushMessage(name));
}

int NBRMediaEngine::UpdateConfigure(const std::string& text) {
  const int result = engine_configure_->Parse(text);
  engine_configure_->ApplyToGlobalConfig(global_context_.get());
  PushConfiguration();
  if (perf_controller_)
    perf_controller_->update_configure();
  if (video_perf_controller_)
    video_perf_controller_->update_configure(
        engine_configure_->vpm.SubDynamicPerf);
  if (model_provider_) {
    model_provider_->set_enabled(
        engine_configure_->enable_rtc_downloader.value_or(false));
  }
  return result;
}

int NBRMediaEngine::UpdateAudioConfigure(const std::string& text) {
  const int result = engine_configure_->ParseNetworkConfigure(text);
  engine_configure_->ApplyAudioToGlobalConfig(global_context_.get());
  PushConfiguration();
  if (perf_controller_)
    perf_controller_->update_configure();
  return result;
}

// ---------------------------------------------------------------------------
// Audio device events.

void NBRMediaEngine::SendDeviceEvent(const std::string& message,
                                     int32_t code,
                                     const std::string& name) {
  if (observer_)
    observer_->OnEngineEvent(nbr_media_engine::kDeviceCategory, code, message,
                             name);
}

void NBRMediaEngine::on_audio_device_state_changed(const char* device_id,
                                                   int32_t device_type,
                                                   int32_t device_state,
                                                   const char* device_info) {
  if (!observer_)
    return;
  std::string text = "device_id:" + nbr_media_engine::Plain(device_id) + ", ";
  text += "device_type:" + std::to_string(device_type) + ", ";
  text += "device_state:" + std::to_string(device_state) + ", ";
  text += "device_info:" + nbr_media_engine::Quoted(device_info);
  SendDeviceEvent(text, 0, "device_state_changed");
}

void NBRMediaEngine::on_default_device_changed(int32_t device_type,
                                               const char* text) {
  (void)device_type;
  SendDeviceEvent(nbr_media_engine::Plain(text), 0, "default_device_changed");
}

void NBRMediaEngine::on_volume_changed(uint32_t direction,
                                       int32_t volume,
                                       bool muted,
                                       bool system,
                                       const char* message) {
  if (direction > 1 || !observer_)
    return;
  std::string text = "volume:" + std::to_string(volume) + ", ";
  text += std::string("muted:") + (muted ? "1" : "0") + ", ";
  text += std::string("system:") + (system ? "1" : "0") + ", ";
  text += "msg:" + nbr_media_engine::Quoted(message);
  SendDeviceEvent(
      text, 0,
      direction == 0 ? "play_device_vol_changed" : "record_device_vol_changed");
}

void NBRMediaEngine::on_device_operation(const VaeDeviceOperationInfo& info) {
  if (info.direction < 0 || info.direction > 1)
    return;
  const bool play = info.direction == 0;
  const char* name = nullptr;
  switch (info.type) {
    case 2:
      name = play ? "play_device_changed" : "record_device_changed";
      break;
    case 3:
      if (info.code != 0)
        name = play ? "start_play" : "start_record";
      break;
    case 4:
      name = play ? "start_play" : "start_record";
      break;
    case 5:
      name = play ? "stop_play" : "stop_record";
      break;
    case 100:
      if (info.code != 0)
        name = play ? "play_stream_error" : "record_stream_error";
      break;
    default:
      break;
  }
  if (!name || !observer_)
    return;
  using nbr_media_engine::Quoted;
  std::string text = "device_id:" + Quoted(info.device_id);
  text += "device_name:" + Quoted(info.device_name);
  text += "sys_api:" + Quoted(info.system_api);
  text += "call_params:" + Quoted(info.call_parameters);
  text += "sys_err:" + std::to_string(info.system_error) + ", ";
  text += "verbose:" + Quoted(info.verbose);
  text += "location:" + Quoted(info.location);
  text += "media_mode" + Quoted(info.media_mode);
  text += "scenario" + Quoted(info.scenario);
  text += "event_session_id" + Quoted(info.event_session_id);
  text += "device_vid" + Quoted(info.device_vendor_id);
  text += "device_pid" + Quoted(info.device_product_id);
  SendDeviceEvent(text, info.code, name);
}

void NBRMediaEngine::on_event(int32_t key, int32_t code, const char* message) {
  const std::string text = nbr_media_engine::Plain(message);
  RTC_LOG_M(LM_ENGINE, LS_INFO) << "OnAudioDeviceEvent key:" << key
                                << " code:" << code << " msg:" << text;
  const char* name = nullptr;
  switch (key) {
    case 1000:
      name = "route_changed";
      break;
    case 1001:
      name = "interruption_begin";
      break;
    case 1002:
      name = "interruption_end";
      break;
    case 1003:
      name = "media_server_terminate";
      break;
    case 1004:
      name = "media_server_reset";
      break;
    case 1005:
      name = "screen_capture_media_mode";
      break;
    case 1101:
      name = "record_first_callback";
      break;
    case 1102:
      name = "record_nocallback_error";
      break;
    case 1105:
      name = "record_silence";
      break;
    case 1201:
      name = "play_first_callback";
      break;
    case 1202:
      name = "play_nocallback_error";
      break;
    case 5501:
      name = "system_api_call_timeout";
      break;
    case 2000:
      PostStreamMessage(2003, code, static_cast<uint16_t>(atoi(text.c_str())),
                        std::nullopt);
      return;
    case 2001:
      PostStreamMessage(2000, code, static_cast<uint16_t>(atoi(text.c_str())),
                        std::nullopt);
      return;
    case 2002:
      PostStreamMessage(2001, code, std::nullopt, std::nullopt);
      return;
    case 4000:
      PostStreamMessage(2002, code, nbr_media_engine::WordAsUint16(text, 0),
                        nbr_media_engine::WordAsUint16(text, 1));
      return;
    case 5300:
      RequestModelDownload(text);
      return;
    default:
      return;
  }
  SendDeviceEvent(text, code, name);
}

void NBRMediaEngine::PostStreamMessage(int32_t type,
                                       int32_t stream_id,
                                       std::optional<uint16_t> value10,
                                       std::optional<uint16_t> value11) {
  if (!worker_thread_) {
    DeliverStreamMessage(type, stream_id, value10, value11);
    return;
  }
  // The task finds no engine when the engine went before it ran.
  std::weak_ptr<LifetimeGuard> alive = alive_;
  worker_thread_->PostTask(RTC_FROM_HERE, [alive, type, stream_id, value10,
                                           value11] {
    auto guard = alive.lock();
    if (!guard)
      return;
    std::lock_guard<std::mutex> lock(guard->mutex);
    if (guard->engine)
      guard->engine->DeliverStreamMessage(type, stream_id, value10, value11);
  });
}

void NBRMediaEngine::DeliverStreamMessage(int32_t type,
                                          int32_t stream_id,
                                          std::optional<uint16_t> value10,
                                          std::optional<uint16_t> value11) {
  const uint32_t id = FindTrackIdByAudioStream(stream_id);
  if (id == 0 || !event_hub_)
    return;
  auto message = std::make_unique<NBRMessage>(type);
  message->set_reserved(1);
  message->fields().set(kFieldPipelineId, NbrMessageValue::FromUint32(id));
  message->fields().set(kFieldMediaKind, NbrMessageValue::FromUint32(1));
  if (value10)
    message->fields().set(10, NbrMessageValue::FromUint16(*value10));
  if (value11)
    message->fields().set(11, NbrMessageValue::FromUint16(*value11));
  event_hub_->handle_message(std::move(message));
}

// ---------------------------------------------------------------------------
// Model downloads.

void NBRMediaEngine::RequestModelDownload(const std::string& message) {
  const std::string model = nbr_media_engine::Word(message, 0);
  const std::string timeout_word = nbr_media_engine::Word(message, 1);
  const int32_t timeout_ms =
      timeout_word.empty() ? 60000 : nbr_media_engine::WordAsUint16(message, 1);
  if (model == "peltra_noise_suppression") {
    std::shared_ptr<NBRModelProvider> provider = model_provider_;
    if (!provider)
      return;
    const std::string extra = nbr_media_engine::Word(message, 2);
    std::unique_ptr<NbrThread> previous;
    {
      std::lock_guard<std::mutex> lock(download_mutex_);
      if (!model_runner_)
        model_runner_ = provider->create_runner();
      previous = std::move(download_thread_);
    }
    previous.reset();  // waits for the earlier download job
    auto thread = std::make_unique<NbrThread>(
        [this, model, timeout_ms, extra] {
          RunModelJob(model, static_cast<uint32_t>(timeout_ms), extra);
        },
        "engine_model_download_thread", -100);
    // A request that raced this one may have stored its thread meanwhile;
    // it is joined outside the lock, which its job takes.
    {
      std::lock_guard<std::mutex> lock(download_mutex_);
      previous = std::move(download_thread_);
      download_thread_ = std::move(thread);
    }
    previous.reset();
    return;
  }
  std::shared_ptr<vexo::ResourceManager> manager =
      global_context_->resource_manager;
  if (!manager)
    return;
  std::shared_ptr<vexo::ResourceDownloader> downloader;
  {
    std::lock_guard<std::mutex> lock(download_mutex_);
    auto it = downloaders_.find(model);
    if (it != downloaders_.end()) {
      downloader = it->second;
    } else {
      std::unique_ptr<vexo::ResourceDownloader> created =
          manager->CreateDownloader();
      if (created) {
        downloader = std::move(created);
        downloaders_[model] = downloader;
      }
    }
  }
  if (!downloader) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << model << " create downloader failed";
    return;
  }
  if (downloader->Init(model, 0,
                       std::make_unique<vexo::ResourceResultListener>(),
                       options_.environment_type == 2) != 0) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << model << " init downloader failed";
    return;
  }
  static const vexo::ResourceFetchOptions kFetchOptions{1, -1, true};
  static const std::map<std::string, std::string> kFetchParameters = {
      {"complexity", "1"}};
  std::weak_ptr<LifetimeGuard> alive = alive_;
  downloader->Fetch(
      kFetchOptions, kFetchParameters,
      [alive, model](const std::string& path, int32_t status) {
        auto guard = alive.lock();
        if (!guard)
          return;
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (guard->engine)
          guard->engine->OnModelFetched(model, path, status);
      },
      timeout_ms);
}

void NBRMediaEngine::RunModelJob(const std::string& model_name,
                                 uint32_t timeout_ms,
                                 const std::string& extra) {
  // The runner lives until the destructor has joined this thread.
  NBRModelRunner* runner = nullptr;
  {
    std::lock_guard<std::mutex> lock(download_mutex_);
    runner = model_runner_.get();
  }
  if (!runner || runner->init(options_.first_text, options_.environment_type,
                              extra) != 1) {
    return;
  }
  std::string path;
  if (runner->fetch(1, model_name, timeout_ms, &path) != 1)
    return;
  if (audio_engine_)
    audio_engine_->set_text_value(19, path);
}

void NBRMediaEngine::OnModelFetched(const std::string& model_name,
                                    const std::string& path,
                                    int32_t status) {
  if (status != 0) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << model_name << " init downloader failed";
    return;
  }
  if (audio_engine_)
    audio_engine_->set_text_value(nbr_media_engine::ModelValueKey(model_name),
                                  path);
}

// ---------------------------------------------------------------------------
// Pending tracks, surfaces, A/V sync, writability.

int64_t NBRMediaEngine::NowMs() const {
  NbrClock* clock = clock_.load();
  if (clock)
    return clock->NowNs() / 1000000;
  return WallClockNowNs() / 1000000;
}

void NBRMediaEngine::set_external_surface(const std::string& stream_id,
                                          void* surface) {
  if (surface && !stream_id.empty()) {
    std::lock_guard<std::mutex> lock(maps_mutex_);
    surfaces_[stream_id] = surface;
  }
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "set surface. stream_id:" << stream_id << " ,surface:" << surface;
}

void* NBRMediaEngine::SurfaceFor(const std::string& stream_id) const {
  std::lock_guard<std::mutex> lock(maps_mutex_);
  auto it = surfaces_.find(stream_id);
  return it == surfaces_.end() ? nullptr : it->second;
}

void NBRMediaEngine::MoveIntoPendingTrack(uint32_t id) {
  RTC_LOG_M(LM_ENGINE, LS_INFO) << "move into pending track, id=" << id;
  {
    std::lock_guard<std::mutex> lock(maps_mutex_);
    if (pending_tracks_.count(id))
      return;
  }
  if (NBRTrack* track = GetTrackInternal(id))
    track->release_pipelines();
  global_context_->remove_video_receive_statistics(static_cast<int32_t>(id));
  global_context_->remove_network_statistics(static_cast<int32_t>(id));
  std::lock_guard<std::mutex> lock(maps_mutex_);
  pending_tracks_.emplace(id, NowMs());
}

void NBRMediaEngine::RemoveFromPendingTrack(uint32_t id, bool force) {
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "remove from pending track, id=" << id << ",force=" << force;
  {
    std::lock_guard<std::mutex> lock(maps_mutex_);
    auto it = pending_tracks_.find(id);
    if (it == pending_tracks_.end())
      return;
    if (!force && NowMs() - it->second < kPendingReactivateMs)
      return;
    pending_tracks_.erase(it);
  }
  NBRVideoReceiveTrackInterface* track = GetVideoReceiveTrackInternal(id);
  auto* config =
      track ? dynamic_cast<NBRVideoReceiveTrackConfig*>(track->get_config())
            : nullptr;
  if (!config) {
    // The id's track is gone or is not a video receive track: nothing to
    // re-activate.
    RTC_LOG_M(LM_ENGINE, LS_WARNING)
        << "no video receive track to activate, id=" << id;
    return;
  }
  global_context_->add_video_receive_statistics(static_cast<int32_t>(id));
  global_context_->add_network_statistics(static_cast<int32_t>(id), false,
                                          true);
  if (pipeline_manager_) {
    config->video_decode_pipeline = pipeline_manager_->create_pipeline(
        nbr_media_engine::MakeVideoDecodeConfig(*config));
    config->video_output_pipeline = pipeline_manager_->create_pipeline(
        nbr_media_engine::MakeVideoOutputConfig(*config));
    config->net_pipeline = pipeline_manager_->net_transport_pipeline();
  }
  track->link_pipelines();
  std::string stream_id;
  {
    std::lock_guard<std::mutex> lock(track_mutex_);
    if (const NBRTrackInfo* info = FindTrackInfoAnyKind(id))
      stream_id = info->stream_id;
  }
  void* surface = stream_id.empty() ? nullptr : SurfaceFor(stream_id);
  if (surface) {
    if (auto* receive = dynamic_cast<NBRVideoReceiveTrack*>(track))
      receive->set_decode_surface(surface);
    RTC_LOG_M(LM_ENGINE, LS_INFO)
        << "active track, engine set surface to decoder, streamid" << stream_id
        << ",pipeline_id:" << id << " surface:" << surface;
  }
  track->set_state(kReady);
  if (config->transport_observer)
    config->transport_observer->reapply_state();
}

bool NBRMediaEngine::IsPendingTrack(uint32_t id) const {
  std::lock_guard<std::mutex> lock(maps_mutex_);
  return pending_tracks_.count(id) != 0;
}

std::optional<int64_t> NBRMediaEngine::PendingSince(uint32_t id) const {
  std::lock_guard<std::mutex> lock(maps_mutex_);
  auto it = pending_tracks_.find(id);
  if (it == pending_tracks_.end())
    return std::nullopt;
  return it->second;
}

void NBRMediaEngine::DispatchAvsync(uint32_t audio_id,
                                    uint32_t video_id,
                                    bool bind) {
  if (!pipeline_manager_)
    return;
  NBRAvsyncBindMessage message(audio_id, video_id, bind);
  pipeline_manager_->dispatch(message);
}

bool NBRMediaEngine::AvsyncBind(uint32_t audio_id, uint32_t video_id) {
  if (video_id == 0) {
    RTC_LOG_M(LM_ENGINE, LS_WARNING)
        << "invalid video track id for avsync bind";
    return false;
  }
  RTC_LOG_M(LM_ENGINE, LS_INFO) << "avsync bind audio_track_id:" << audio_id
                                << ",video_track_id:" << video_id;
  std::lock_guard<std::mutex> lock(maps_mutex_);
  auto it = avsync_bindings_.find(video_id);
  if (audio_id != 0) {
    if (it != avsync_bindings_.end())
      DispatchAvsync(it->second, 0, false);
    DispatchAvsync(audio_id, video_id, true);
    avsync_bindings_[video_id] = audio_id;
  } else if (it != avsync_bindings_.end()) {
    DispatchAvsync(it->second, video_id, false);
    avsync_bindings_.erase(it);
  }
  return true;
}

std::optional<uint32_t> NBRMediaEngine::AvsyncBinding(uint32_t video_id) const {
  std::lock_guard<std::mutex> lock(maps_mutex_);
  auto it = avsync_bindings_.find(video_id);
  if (it == avsync_bindings_.end())
    return std::nullopt;
  return it->second;
}

bool NBRMediaEngine::SetTransportWritable(const std::string& transport_name) {
  std::vector<uint32_t> ids;
  {
    std::lock_guard<std::mutex> lock(track_mutex_);
    for (int32_t kind : {kNBRAudioReceiveTrack, kNBRVideoReceiveTrack}) {
      for (const NBRTrackInfo& info : InfoList(kind)) {
        if (info.transport_name == transport_name)
          ids.push_back(info.id);
      }
    }
  }
  for (uint32_t id : ids) {
    NBRTrack* track = GetTrackInternal(id);
    NBRTrackConfig* config = track ? track->get_config() : nullptr;
    std::shared_ptr<NBRRtpTransportObserver> observer =
        config ? config->transport_observer : nullptr;
    if (!observer)
      continue;
    auto tell = [observer] {
      RTC_LOG_M(LM_ENGINE, LS_INFO) << "on_writable_state set to true";
      observer->on_writable_state(true);
    };
    if (network_thread_ && !network_thread_->IsCurrent())
      network_thread_->Invoke<void>(RTC_FROM_HERE, tell);
    else
      tell();
  }
  return true;
}

// ---------------------------------------------------------------------------
// Track addition and removal.

uint32_t NBRMediaEngine::NextTrackId() {
  uint32_t next = track_id_counter_ + 1;
  if (next == nbr_media_engine::kProbePipelineId)
    ++next;
  track_id_counter_ = next;
  return next;
}

void NBRMediaEngine::StartNetworkTransport() {
  if (network_transport_started_ || !pipeline_manager_)
    return;
  network_transport_started_ = true;
  pipeline_manager_->set_net_transport_state(kReady);
  pipeline_manager_->set_net_transport_state(kPlaying);
}

std::shared_ptr<NBRTrackConfig> NBRMediaEngine::StartTrack(
    NBRTrackInfo& info,
    int32_t kind,
    void* rtp_transport,
    std::shared_ptr<void> transport_owner,
    bool params_flag,
    std::shared_ptr<NBRTrackMediaDescription> description) {
  StartNetworkTransport();
  info.id = NextTrackId();
  info.type = kind;
  std::shared_ptr<NBRTrackConfig> config = create_track_config(kind, info.id);
  config->rtp_transport = rtp_transport;
  config->transport_owner = std::move(transport_owner);
  config->params_flag = params_flag;
  GiveReceivedPacketHook(rtp_transport);
  auto record = std::make_unique<NBRStreamRecord>();
  record->media_engine = this;
  record->encryption_handler = encryption_handler_;
  record->stream_id = info.stream_id;
  record->track_id = info.id;
  record->kind = kind;
  config->stream_record = std::move(record);
  config->description = std::move(description);
  if (encryption_.mode != 0) {
    config->encryption_key = encryption_.key;
    config->encryption_mode = encryption_.mode;
    if (encryption_.custom_encryption) {
      const bool video =
          kind == kNBRVideoSendTrack || kind == kNBRVideoReceiveTrack;
      config->encryption_context = NBRMakePayloadEncryptionContext(
          video, info.stream_id, encryption_handler_);
    }
  }
  return config;
}

void NBRMediaEngine::RegisterSendRelay(
    uint32_t id,
    uint32_t media_type,
    std::shared_ptr<NBRSendTrackEventRelay> relay) {
  if (!event_hub_ || !relay)
    return;
  event_hub_->set_send_observer(
      id, media_type,
      std::make_shared<NBRSendRelayHubObserver>(std::move(relay)));
}

void NBRMediaEngine::RegisterReceiveRelay(uint32_t id,
                                          uint32_t media_type,
                                          NBRReceiveTrackEventRelay* relay) {
  if (!event_hub_ || !relay)
    return;
  auto observer = std::make_unique<NBRReceiveRelayHubObserver>(relay);
  NBRReceiveRelayHubObserver* registered = observer.get();
  {
    std::lock_guard<std::mutex> lock(track_mutex_);
    receive_hub_observers_[id] = std::move(observer);
  }
  event_hub_->set_receive_observer(id, media_type, registered);
}

void NBRMediaEngine::SetUpNetworkContext(const NBRTrackInfo& info) {
  NBRNetworkContext* network = global_context_->find_network_context(info.id);
  if (!network)
    return;
  network->is_screen = info.is_screen;
  network->stream_id = info.stream_id;
}

void NBRMediaEngine::PairSsrc(const NBRTrackInfo& info) {
  const bool audio =
      info.type == kNBRAudioSendTrack || info.type == kNBRAudioReceiveTrack;
  const int32_t send_kind = audio ? kNBRAudioSendTrack : kNBRVideoSendTrack;
  const int32_t receive_kind =
      audio ? kNBRAudioReceiveTrack : kNBRVideoReceiveTrack;
  std::lock_guard<std::mutex> lock(track_mutex_);
  if (info.type == send_kind) {
    for (const NBRTrackInfo& send : InfoList(send_kind)) {
      if (send.connection_id == info.connection_id)
        return;  // the connection's receive tracks are paired already
    }
    for (const NBRTrackInfo& receive : InfoList(receive_kind)) {
      if (receive.connection_id != info.connection_id)
        continue;
      if (NBRNetworkContext* network =
              global_context_->find_network_context(receive.id)) {
        network->local_rtcp_ssrc = info.ssrc;
        network->UpdateRtcpSsrcs();
      }
    }
    return;
  }
  NBRNetworkContext* network = global_context_->find_network_context(info.id);
  if (!network)
    return;
  network->remote_ssrc = info.ssrc;
  for (const NBRTrackInfo& send : InfoList(send_kind)) {
    if (send.connection_id == info.connection_id) {
      network->local_rtcp_ssrc = send.ssrc;
      break;
    }
  }
  network->UpdateRtcpSsrcs();
}

void NBRMediaEngine::RecordTrackCodecs(
    uint32_t id,
    int32_t kind,
    const NBRTrackMediaDescription& description) {
  if (!report_manager_)
    return;
  std::vector<vexo::NBRStatsCodec> codecs;
  auto add = [&codecs](const vexo::Codec& codec, int media_kind) {
    vexo::NBRStatsCodec entry;
    entry.name = codec.name;
    entry.media_kind = media_kind;
    entry.payload_type = static_cast<uint32_t>(codec.id);
    if (codec.clockrate > 0)
      entry.clock_rate = static_cast<uint32_t>(codec.clockrate);
    codecs.push_back(std::move(entry));
  };
  const bool video =
      kind == kNBRVideoSendTrack || kind == kNBRVideoReceiveTrack;
  if (video) {
    for (const vexo::VideoCodec& codec : description.video_codecs)
      add(codec, 1);
  } else {
    for (const vexo::AudioCodec& codec : description.audio_codecs)
      add(codec, 0);
  }
  report_manager_->SetTrackCodecs(kind, id, std::move(codecs));
}

void NBRMediaEngine::FinishTrack(NBRTrackInfo& info, NBRTrackConfig* config) {
  if (config->description)
    RecordTrackCodecs(info.id, info.type, *config->description);
  if (config->rtp_transport) {
    config->transport_observer = std::make_shared<NBRRtpTransportObserver>(
        network_thread_, worker_thread_, this, info.id, info.type,
        static_cast<vexo::RtpTransport*>(config->rtp_transport));
  }
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "add track id: " << info.id << ", stream id: " << info.stream_id
      << ", sender id: " << info.sender_id << ", ssrc: " << info.ssrc
      << " type: " << info.type;
}

void NBRMediaEngine::AbandonTrack(const NBRTrackInfo& info, int32_t kind) {
  if (event_hub_) {
    if (kind == kNBRAudioSendTrack || kind == kNBRVideoSendTrack) {
      event_hub_->remove_send_observer(info.id);
    } else {
      event_hub_->remove_receive_observer(info.id);
      std::lock_guard<std::mutex> lock(track_mutex_);
      receive_hub_observers_.erase(info.id);
    }
  }
  global_context_->remove_pipeline(nbr_media_engine::PipelineKindOf(kind),
                                   static_cast<int32_t>(info.id));
}

NBRAudioSendTrackProxyWithInternal* NBRMediaEngine::AddAudioSendTrack(
    NBRTrackInfo& info,
    const AudioSendTrackParams& params,
    std::shared_ptr<NBRTrackMediaDescription> description) {
  std::shared_ptr<NBRTrackConfig> base =
      StartTrack(info, kNBRAudioSendTrack, params.rtp_transport,
                 params.transport_owner, params.params_flag, description);
  auto* config = static_cast<NBRAudioSendTrackConfig*>(base.get());
  global_context_->add_audio_send_pipeline(static_cast<int32_t>(info.id));
  SetUpNetworkContext(info);
  AudioSendTrackParams copy = params;
  set_audio_send_rtp_parameters(global_context_.get(), info.id,
                                copy.rtp_parameters);
  if (description)
    update_audio_send_description(global_context_.get(), info.id, *description);
  PairSsrc(info);
  config->event_relay = params.event_relay.get();
  RegisterSendRelay(info.id, 1, params.event_relay);
  config->audio_engine = audio_engine_;
  if (params.external_input_stream) {
    config->audio_input_stream = params.external_input_stream;
    config->external_input = true;
  } else if (audio_engine_) {
    VaeEngine* audio_engine = audio_engine_;
    VexoAudioInputStream* stream = audio_engine->create_input_stream(
        "nbr_input_stream_" + std::to_string(info.id));
    if (stream) {
      config->audio_input_stream = std::shared_ptr<VexoAudioInputStream>(
          stream, [audio_engine](VexoAudioInputStream* doomed) {
            audio_engine->destroy_input_stream(doomed);
          });
    }
    config->external_input = false;
  }
  info.input_stream = config->audio_input_stream.get();
  info.audio_engine = audio_engine_;
  config->audio_input_type = media_transport_options_.audio_input_type;
  if (audio_frame_receiver_maker_)
    config->audio_frame_receiver =
        audio_frame_receiver_maker_(info.stream_id, info.is_screen);
  config->mline = info.is_screen;
  config->mline_mode = global_context_->mline_mode ? 1 : 0;
  if (info.is_screen) {
    RTC_LOG_M(LM_ENGINE, LS_INFO)
        << "update mline mode: " << global_context_->mline_mode;
    {
      std::lock_guard<std::mutex> lock(track_mutex_);
      for (const NBRTrackInfo& other : audio_send_infos_) {
        if (!other.is_screen && other.input_stream) {
          other.input_stream->set_value(10004,
                                        VaeValue(!global_context_->mline_mode));
        }
      }
    }
    if (info.input_stream)
      info.input_stream->set_value(10012, VaeValue(false));
  }
  if (pipeline_manager_) {
    config->audio_send_pipeline = pipeline_manager_->create_pipeline(
        make_audio_send_pipeline_config(*config));
    if (!config->audio_send_pipeline) {
      AbandonTrack(info, kNBRAudioSendTrack);
      return nullptr;
    }
    config->net_pipeline = pipeline_manager_->net_transport_pipeline();
  }
  std::shared_ptr<NBRAudioSendTrackProxyWithInternal> proxy =
      create_audio_send_track_proxy(base, worker_thread_, this);
  proxy->internal()->link_pipelines();
  proxy->internal()->set_state(kReady);
  {
    std::lock_guard<std::mutex> lock(track_mutex_);
    audio_send_infos_.push_back(info);
    audio_send_tracks_[info.id] = proxy;
  }
  FinishTrack(info, base.get());
  return proxy.get();
}

NBRAudioReceiveTrackProxyWithInternal* NBRMediaEngine::AddAudioReceiveTrack(
    NBRTrackInfo& info,
    const AudioReceiveTrackParams& params,
    std::shared_ptr<NBRTrackMediaDescription> description) {
  std::shared_ptr<NBRTrackConfig> base =
      StartTrack(info, kNBRAudioReceiveTrack, params.rtp_transport,
                 params.transport_owner, params.params_flag, description);
  auto* config = static_cast<NBRAudioReceiveTrackConfig*>(base.get());
  global_context_->add_audio_recv_pipeline(static_cast<int32_t>(info.id));
  // The audio jitter buffer publishes the stream's synchronisation data and
  // its last decoded sequence number into the track's transport record.
  global_context_->add_transport_track_context(info.id);
  SetUpNetworkContext(info);
  AudioReceiveTrackParams copy = params;
  set_audio_receive_rtp_parameters(global_context_.get(), info.id,
                                   copy.rtp_parameters);
  if (description)
    update_audio_receive_description(global_context_.get(), info.id,
                                     *description);
  PairSsrc(info);
  if (params.event_relay)
    config->event_relay = params.event_relay;
  RegisterReceiveRelay(info.id, 1, config->event_relay);
  config->audio_engine = audio_engine_;
  if (audio_engine_) {
    config->audio_output_stream = audio_engine_->create_output_stream(
        "nbr_output_stream_" + std::to_string(info.id));
  }
  info.output_stream = config->audio_output_stream;
  info.audio_engine = audio_engine_;
  if (audio_frame_receiver_maker_)
    config->audio_frame_receiver =
        audio_frame_receiver_maker_(info.stream_id, info.is_screen);
  config->output_mode = media_transport_options_.audio_output_type == 2 ? 2 : 1;
  if (pipeline_manager_) {
    config->audio_receive_pipeline = pipeline_manager_->create_pipeline(
        nbr_media_engine::MakeAudioReceiveConfig(*config));
    if (!config->audio_receive_pipeline) {
      AbandonTrack(info, kNBRAudioReceiveTrack);
      return nullptr;
    }
    config->net_pipeline = pipeline_manager_->net_transport_pipeline();
  }
  std::shared_ptr<NBRAudioReceiveTrackProxyWithInternal> proxy =
      create_audio_receive_track_proxy(base, worker_thread_, this);
  proxy->internal()->link_pipelines();
  if (params.avsync_partner != 0 && pipeline_manager_) {
    NBRMessage message(4);
    message.fields().set(kFieldPipelineId,
                         NbrMessageValue::FromUint32(info.id));
    message.fields().set(3005,
                         NbrMessageValue::FromUint32(
                             static_cast<uint32_t>(params.avsync_partner)));
    message.fields().set(9, NbrMessageValue::FromUint32(5));
    pipeline_manager_->dispatch(message);
  }
  proxy->internal()->set_state(kReady);
  {
    std::lock_guard<std::mutex> lock(track_mutex_);
    audio_receive_infos_.push_back(info);
    audio_receive_tracks_[info.id] = proxy;
  }
  FinishTrack(info, base.get());
  return proxy.get();
}

NBRVideoSendTrackProxyWithInternal* NBRMediaEngine::AddVideoSendTrack(
    NBRTrackInfo& info,
    const VideoSendTrackParams& params,
    std::shared_ptr<NBRTrackMediaDescription> description) {
  std::shared_ptr<NBRTrackConfig> base =
      StartTrack(info, kNBRVideoSendTrack, params.rtp_transport,
                 params.transport_owner, params.params_flag, description);
  auto* config = static_cast<NBRVideoSendTrackConfig*>(base.get());
  const int32_t layers = static_cast<int32_t>(params.encodings.size());
  const int32_t streams = static_cast<int32_t>(
      std::max(params.encodings.size(), params.second_encodings.size()));
  global_context_->add_video_send_pipeline(
      static_cast<int32_t>(info.id), std::max(streams, 1), std::max(layers, 1));
  SetUpNetworkContext(info);
  // Encodings apply only over a description with codecs.
  const bool codecs_ok =
      !description || update_video_send_description(global_context_.get(),
                                                    info.id, *description) == 0;
  VideoSendTrackParams copy = params;
  if (codecs_ok)
    set_video_send_rtp_parameters(global_context_.get(), info.id, copy);
  PairSsrc(info);
  config->input_mode = 3;
  config->layer_count = layers;
  config->sender_object_a = params.sender_object_a;
  if (params.external_video_source) {
    config->video_source = params.external_video_source;
    config->frame_callback = params.frame_callback;
  } else {
    config->video_source = params.video_source;
  }
  // Frames of a local video track come from its input pipeline.
  if (params.capture_source) {
    config->capture_holder = params.input_pipeline;
    config->capture_source = params.capture_source;
  }
  config->event_relay = params.event_relay.get();
  RegisterSendRelay(info.id, 2, params.event_relay);
  config->sender_object_b = params.sender_object_b;
  // Object B is the external encoded stream the application pushes into;
  // its mode decides how the send pipelines take the pushed units.
  if (params.sender_object_b) {
    config->encoder_mode =
        static_cast<ExternalVideoSource*>(params.sender_object_b.get())
            ->encoder_mode();
  }
  if (enccallback_options_.video_input_type == 1) {
    if (NBRVideoSendSubpipelineContext* sub =
            global_context_->find_video_send_subpipeline_context(
                static_cast<int32_t>(info.id))) {
      sub->encoded_callback.exchange(true);
    }
  }
  if (pipeline_manager_) {
    config->video_input_pipeline = pipeline_manager_->create_pipeline(
        make_video_input_pipeline_config(*config));
    config->video_encode_pipeline = pipeline_manager_->create_pipeline(
        make_video_encode_pipeline_config(*config));
    if (!config->video_input_pipeline || !config->video_encode_pipeline) {
      AbandonTrack(info, kNBRVideoSendTrack);
      return nullptr;
    }
    config->net_pipeline = pipeline_manager_->net_transport_pipeline();
  }
  std::shared_ptr<NBRVideoSendTrackProxyWithInternal> proxy =
      create_video_send_track_proxy(base, worker_thread_, this);
  proxy->internal()->link_pipelines();
  proxy->internal()->set_state(kReady);
  {
    std::lock_guard<std::mutex> lock(track_mutex_);
    video_send_infos_.push_back(info);
    video_send_tracks_[info.id] = proxy;
  }
  FinishTrack(info, base.get());
  return proxy.get();
}

NBRVideoReceiveTrackProxyWithInternal* NBRMediaEngine::AddVideoReceiveTrack(
    NBRTrackInfo& info,
    const VideoReceiveTrackParams& params,
    std::shared_ptr<NBRTrackMediaDescription> description) {
  std::shared_ptr<NBRTrackConfig> base =
      StartTrack(info, kNBRVideoReceiveTrack, params.rtp_transport,
                 params.transport_owner, params.params_flag, description);
  auto* config = static_cast<NBRVideoReceiveTrackConfig*>(base.get());
  global_context_->add_video_recv_pipeline(static_cast<int32_t>(info.id), true);
  SetUpNetworkContext(info);
  VideoReceiveTrackParams copy = params;
  set_video_receive_rtp_parameters(global_context_.get(), info.id,
                                   copy.rtp_parameters);
  if (description)
    update_video_receive_description(global_context_.get(), info.id,
                                     *description);
  PairSsrc(info);
  config->jitter_buffer_value = params.jitter_buffer_value;
  if (params.video_renderer) {
    config->video_sink_holder = std::make_shared<NBRVideoSinkHolder>(
        std::static_pointer_cast<NBRVideoRender>(params.video_renderer));
  } else {
    config->video_sink_holder = std::make_shared<NBRVideoSinkHolder>(
        static_cast<vexo::VideoSinkInterface*>(params.video_sink));
  }
  config->encoded_sink_slot = params.encoded_sink_slot
                                  ? params.encoded_sink_slot
                                  : std::make_shared<NBREncodedFrameSinkSlot>();
  if (params.event_relay)
    config->event_relay = params.event_relay;
  RegisterReceiveRelay(info.id, 2, config->event_relay);
  config->receive_mode = params.receive_mode;
  if (pipeline_manager_) {
    config->net_pipeline = pipeline_manager_->net_transport_pipeline();
    config->video_decode_pipeline = pipeline_manager_->create_pipeline(
        nbr_media_engine::MakeVideoDecodeConfig(*config));
    config->video_output_pipeline = pipeline_manager_->create_pipeline(
        nbr_media_engine::MakeVideoOutputConfig(*config));
    if (!config->video_decode_pipeline || !config->video_output_pipeline) {
      AbandonTrack(info, kNBRVideoReceiveTrack);
      return nullptr;
    }
  }
  std::shared_ptr<NBRVideoReceiveTrackProxyWithInternal> proxy =
      create_video_receive_track_proxy(base, worker_thread_, this);
  proxy->internal()->link_pipelines();
  proxy->internal()->set_state(kReady);
  {
    std::lock_guard<std::mutex> lock(track_mutex_);
    video_receive_infos_.push_back(info);
    video_receive_tracks_[info.id] = proxy;
  }
  FinishTrack(info, base.get());
  return proxy.get();
}

void NBRMediaEngine::RemoveTrack(uint32_t id, int32_t kind) {
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "remove track id: " << id << " type: " << kind;
  if (kind < 0 || kind > 3) {
    // No caller passes another kind: the process ends. Nothing is removed
    // first: a pipeline of that number under the raw kind can be another
    // part's (the network context of kind 4), which would be freed while
    // its users still run during the fatal report.
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "not support video track in only audio mode";
    nbr_media_engine::CheckTrackKind(kind);
  }
  if (event_hub_) {
    if (kind == kNBRAudioSendTrack || kind == kNBRVideoSendTrack) {
      event_hub_->remove_send_observer(id);
    } else {
      // Returns once no delivery to the track's observer runs any more.
      event_hub_->remove_receive_observer(id);
      std::lock_guard<std::mutex> lock(track_mutex_);
      receive_hub_observers_.erase(id);
    }
  }
  std::shared_ptr<NBRTrack> doomed;
  NBRTrack* track = nullptr;
  {
    std::lock_guard<std::mutex> lock(track_mutex_);
    switch (kind) {
      case kNBRAudioSendTrack:
        if (auto* p = nbr_media_engine::FindIn(audio_send_tracks_, id))
          track = p->internal();
        break;
      case kNBRAudioReceiveTrack:
        if (auto* p = nbr_media_engine::FindIn(audio_receive_tracks_, id))
          track = p->internal();
        break;
      case kNBRVideoSendTrack:
        if (auto* p = nbr_media_engine::FindIn(video_send_tracks_, id))
          track = p->internal();
        break;
      default:
        if (auto* p = nbr_media_engine::FindIn(video_receive_tracks_, id))
          track = p->internal();
        break;
    }
  }
  if (track) {
    // Releasing the pipelines destroys the external audio input node, which
    // empties the sink slot under its own mutex first.
    track->release_pipelines();
    std::lock_guard<std::mutex> lock(track_mutex_);
    auto take = [&](auto& table) {
      auto it = table.find(id);
      if (it != table.end()) {
        doomed = it->second;
        table.erase(it);
      }
    };
    switch (kind) {
      case kNBRAudioSendTrack:
        take(audio_send_tracks_);
        break;
      case kNBRAudioReceiveTrack:
        take(audio_receive_tracks_);
        break;
      case kNBRVideoSendTrack:
        take(video_send_tracks_);
        break;
      default:
        take(video_receive_tracks_);
        break;
    }
  }
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(track_mutex_);
    std::vector<NBRTrackInfo>& list = InfoList(kind);
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->id == id) {
        list.erase(it);
        found = true;
        break;
      }
    }
  }
  // The pipeline records go only with a track of this kind: the id's
  // network context is shared by its kinds, and a removal under a kind the
  // id has no track of (a caller's mistake) would free it under the track
  // that still uses it.
  if (track || found) {
    global_context_->remove_pipeline(nbr_media_engine::PipelineKindOf(kind),
                                     static_cast<int32_t>(id));
  }
  if (!found)
    RTC_LOG_M(LM_ENGINE, LS_INFO)
        << "the track to be removed is not found id: " << id;
  else if (report_manager_)
    report_manager_->RemoveTrackRecords(id);
  {
    std::lock_guard<std::mutex> lock(maps_mutex_);
    pending_tracks_.erase(id);
  }
  if (video_perf_controller_)
    video_perf_controller_->on_track_removed(id, kind);
  // The engine's reference goes here, outside the locks.
  doomed.reset();
}

NBRAudioSendTrackProxyWithInternal* NBRMediaEngine::GetAudioSendTrack(
    uint32_t id) {
  std::lock_guard<std::mutex> lock(track_mutex_);
  return nbr_media_engine::FindIn(audio_send_tracks_, id);
}

NBRAudioReceiveTrackProxyWithInternal* NBRMediaEngine::GetAudioReceiveTrack(
    uint32_t id) {
  std::lock_guard<std::mutex> lock(track_mutex_);
  return nbr_media_engine::FindIn(audio_receive_tracks_, id);
}

NBRAudioSendTrackInterface* NBRMediaEngine::GetAudioSendTrackInternal(
    uint32_t id) {
  auto* proxy = GetAudioSendTrack(id);
  return proxy ? proxy->internal() : nullptr;
}

NBRAudioReceiveTrackInterface* NBRMediaEngine::GetAudioReceiveTrackInternal(
    uint32_t id) {
  auto* proxy = GetAudioReceiveTrack(id);
  return proxy ? proxy->internal() : nullptr;
}

NBRVideoSendTrackProxyWithInternal* NBRMediaEngine::GetVideoSendTrack(
    uint32_t id) {
  std::lock_guard<std::mutex> lock(track_mutex_);
  return nbr_media_engine::FindIn(video_send_tracks_, id);
}

NBRVideoReceiveTrackProxyWithInternal* NBRMediaEngine::GetVideoReceiveTrack(
    uint32_t id) {
  std::lock_guard<std::mutex> lock(track_mutex_);
  return nbr_media_engine::FindIn(video_receive_tracks_, id);
}

NBRVideoSendTrackInterface* NBRMediaEngine::GetVideoSendTrackInternal(
    uint32_t id) {
  auto* proxy = GetVideoSendTrack(id);
  return proxy ? proxy->internal() : nullptr;
}

NBRVideoReceiveTrackInterface* NBRMediaEngine::GetVideoReceiveTrackInternal(
    uint32_t id) {
  auto* proxy = GetVideoReceiveTrack(id);
  return proxy ? proxy->internal() : nullptr;
}

NBRTrack* NBRMediaEngine::GetTrackInternalLocked(uint32_t id) const {
  if (auto* p = nbr_media_engine::FindIn(audio_send_tracks_, id))
    return p->internal();
  if (auto* p = nbr_media_engine::FindIn(audio_receive_tracks_, id))
    return p->internal();
  if (auto* p = nbr_media_engine::FindIn(video_send_tracks_, id))
    return p->internal();
  if (auto* p = nbr_media_engine::FindIn(video_receive_tracks_, id))
    return p->internal();
  return nullptr;
}

NBRTrack* NBRMediaEngine::GetTrackInternal(uint32_t id) {
  std::lock_guard<std::mutex> lock(track_mutex_);
  return GetTrackInternalLocked(id);
}

NBRStreamRecord* NBRMediaEngine::FindStreamRecord(const std::string& stream_id,
                                                  int32_t kind) {
  nbr_media_engine::CheckTrackKind(kind);
  std::lock_guard<std::mutex> lock(track_mutex_);
  const NBRTrackInfo* info = FindTrackInfoByStreamId(stream_id, kind);
  if (!info)
    return nullptr;
  NBRTrack* track = GetTrackInternalLocked(info->id);
  NBRTrackConfig* config = track ? track->get_config() : nullptr;
  return config ? config->stream_record.get() : nullptr;
}

NBRStreamRecord* NBRMediaEngine::FindStreamRecordById(uint32_t id) {
  std::lock_guard<std::mutex> lock(track_mutex_);
  NBRTrack* track = GetTrackInternalLocked(id);
  NBRTrackConfig* config = track ? track->get_config() : nullptr;
  return config ? config->stream_record.get() : nullptr;
}

int32_t NBRMediaEngine::PushToAudioSendSink(const std::string& stream_id,
                                            std::unique_ptr<NBRBuffer> frame) {
  // The track lock keeps the record alive during the push; the slot's own
  // mutex is held across the sink call, and the node empties the slot under
  // it before it goes.
  std::lock_guard<std::mutex> lock(track_mutex_);
  const NBRTrackInfo* info =
      FindTrackInfoByStreamId(stream_id, kNBRAudioSendTrack);
  if (!info)
    return 2;
  auto* proxy = nbr_media_engine::FindIn(audio_send_tracks_, info->id);
  NBRTrack* track = proxy ? proxy->internal() : nullptr;
  NBRTrackConfig* config = track ? track->get_config() : nullptr;
  if (!config || !config->stream_record)
    return 2;
  return config->stream_record->sink_slot.push_encoded_audio(std::move(frame));
}

void NBRMediaEngine::update_rtp_transport(uint32_t id,
                                          int32_t kind,
                                          void* transport) {
  if (!transport) {
    RTC_LOG_M(LM_ENGINE, LS_WARNING)
        << "update rtp_transport but its null, track id: " << id;
    return;
  }
  NBRTrack* track = GetTrackInternal(id);
  if (!track) {
    RTC_LOG_M(LM_ENGINE, LS_WARNING)
        << "the current rtp_transport of track id:" << id << " type:" << kind
        << " is nullptr";
    return;
  }
  NBRTrackConfig* config = track->get_config();
  if (config && config->rtp_transport == transport) {
    RTC_LOG_M(LM_ENGINE, LS_WARNING)
        << "the updated rtp_transport is already exist at id:" << id
        << " type:" << kind << " rtp_transport:" << transport;
    return;
  }
  NBRRtpTransportObserver* observer =
      config ? config->transport_observer.get() : nullptr;
  auto on_network = [this](auto fn) {
    if (network_thread_ && !network_thread_->IsCurrent())
      network_thread_->Invoke<void>(RTC_FROM_HERE, fn);
    else
      fn();
  };
  auto* rtp_transport = static_cast<vexo::RtpTransport*>(transport);
  auto disconnect = [&] {
    if (observer)
      on_network([observer] { observer->disconnect_rtp_transport(); });
  };
  auto reconnect = [&] {
    if (observer) {
      on_network([observer, rtp_transport] {
        observer->set_rtp_transport(rtp_transport);
        observer->connect_rtp_transport();
      });
    }
  };
  switch (kind) {
    case kNBRAudioSendTrack:
    case kNBRVideoSendTrack:
      // A send track stops sending before its transport goes.
      track->set_state(kPaused);
      disconnect();
      if (pipeline_manager_)
        pipeline_manager_->update_rtp_transport(id, transport);
      reconnect();
      track->set_state(kPlaying);
      break;
    case kNBRAudioReceiveTrack:
    case kNBRVideoReceiveTrack:
      // A receive track stops listening to the old transport first.
      disconnect();
      track->set_state(kPaused);
      if (pipeline_manager_)
        pipeline_manager_->update_rtp_transport(id, transport);
      track->set_state(kPlaying);
      reconnect();
      break;
    default:
      RTC_LOG_M(LM_ENGINE, LS_ERROR)
          << "illegal pipeline type:" << kind << " of pipeline id:" << id
          << " when update rtp_transport:" << transport;
      break;
  }
  if (config)
    config->rtp_transport = transport;
  if (kind >= kNBRAudioSendTrack && kind <= kNBRVideoReceiveTrack)
    GiveReceivedPacketHook(transport);
}

void NBRMediaEngine::set_received_packet_hook(void* hook) {
  void* const previous = received_packet_hook_;
  received_packet_hook_ = hook;
  if (!previous || previous == hook)
    return;
  // The transports that got the previous hook get the new one (or none),
  // so a hook that is cleared is no longer called.
  std::vector<vexo::RtpTransport*> transports;
  {
    std::lock_guard<std::mutex> lock(track_mutex_);
    auto collect = [&transports](const auto& table) {
      for (const auto& entry : table) {
        NBRTrack* track = entry.second ? entry.second->internal() : nullptr;
        NBRTrackConfig* config = track ? track->get_config() : nullptr;
        if (config && config->rtp_transport) {
          transports.push_back(
              static_cast<vexo::RtpTransport*>(config->rtp_transport));
        }
      }
    };
    collect(audio_send_tracks_);
    collect(audio_receive_tracks_);
    collect(video_send_tracks_);
    collect(video_receive_tracks_);
  }
  if (transports.empty())
    return;
  auto* old_hook = static_cast<RtpPacketHook*>(previous);
  auto* new_hook = static_cast<RtpPacketHook*>(hook);
  auto replace = [&transports, old_hook, new_hook] {
    for (vexo::RtpTransport* transport : transports) {
      if (transport->packet_hook() == old_hook)
        transport->SetPacketHook(new_hook);
    }
  };
  // The transports read their hook on the network thread.
  if (network_thread_ && !network_thread_->IsCurrent())
    network_thread_->Invoke<void>(RTC_FROM_HERE, replace);
  else
    replace();
}

void NBRMediaEngine::GiveReceivedPacketHook(void* transport) {
  // Without a hook there is nothing to hand over.
  if (!transport || !received_packet_hook_)
    return;
  auto* rtp_transport = static_cast<vexo::RtpTransport*>(transport);
  auto* hook = static_cast<RtpPacketHook*>(received_packet_hook_);
  // The transport reads its hook on the network thread.
  if (network_thread_ && !network_thread_->IsCurrent()) {
    network_thread_->Invoke<void>(RTC_FROM_HERE, [rtp_transport, hook] {
      rtp_transport->SetPacketHook(hook);
    });
  } else {
    rtp_transport->SetPacketHook(hook);
  }
}

// ---------------------------------------------------------------------------
// Media transport.

int32_t NBRMediaTransport::push_encoded_audio(
    const std::string& stream_id,
    std::unique_ptr<NBRBuffer> frame) {
  if (!engine_)
    return 2;
  return engine_->PushToAudioSendSink(stream_id, std::move(frame));
}

}  // namespace nbr
