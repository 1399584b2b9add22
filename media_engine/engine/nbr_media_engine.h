/*
 * NBRMediaEngine: the one object through which the peer-connection layer
 * reaches the media pipelines. It owns the engine's global context, the
 * engine configuration record, the pipeline manager (built by Init), the
 * engine event hub, the track information lists and the engine-level maps
 * (pending tracks, render surfaces, A/V sync bindings), and runs the
 * periodic report, monitor, performance and topology tasks.
 *
 * Threads: the interface is called on the worker thread. Periodic tasks 0, 1
 * and 3 run on the worker thread, task 2 on the engine's own
 * "nbr_stats_thread". Audio engine events arrive on the audio engine's
 * threads; their stream messages are carried to the worker thread.
 *
 * Locks: `track_mutex_` guards the track information lists and the sink
 * slots registered for audio send tracks: the worker writes them, the media
 * transport's push reads them on the pusher's thread. `maps_mutex_` guards
 * the pending-track, surface and A/V sync maps, so their operations may be
 * called from any thread. `download_mutex_` guards the model downloaders
 * and the download thread. No two of them are held at once.
 */
#ifndef MEDIA_ENGINE_ENGINE_NBR_MEDIA_ENGINE_H_
#define MEDIA_ENGINE_ENGINE_NBR_MEDIA_ENGINE_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/media/vae_audio_types.h"
#include "base/rtc/message_queue.h"
#include "media_engine/engine/nbr_media_engine_interface.h"
#include "media_engine/engine/vae_engine_event_handler.h"
#include "media_engine/ext_stream/nbr_media_transport_internal_proxy.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/session/codec.h"
#include "media_engine/session/rtp_extension.h"
#include "media_engine/tracks/nbr_track_params.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace rtc {
class Thread;
}

namespace vexo {
class NBREngineEventObserver;
class NBRReportManager;
class PerfAdjustObserver;
class ResourceDownloader;
}  // namespace vexo

namespace nbr {

class NbrClock;
class NbrThread;
class NBRModelProvider;
class NBRAudioPayloadTypeAllocator;
class NBRModelRunner;
class NBRPerfController;
class NBRPerfMonitor;
class NBRPerformanceCollector;
class NBRPerformanceController;
class NBRVideoPerfController;
class NBREngineConfigure;
class NBREngineEventHub;
class NBRGlobalContext;
class NBRMediaEngine;
class NBRMessage;
class NBRPipelineManager;
class NBRReceiveRelayHubObserver;
class NBRReceiveTrackEventRelay;
class NBRSendTrackEventRelay;
class NBRProbePipelineImpl;
class NBRTrack;
struct NBRTrackConfig;
struct NBRStreamRecord;
class NBRAudioSendTrackInterface;
class NBRAudioReceiveTrackInterface;
class NBRVideoSendTrackInterface;
class NBRVideoReceiveTrackInterface;
class NBRAudioSendTrackProxyWithInternal;
class NBRAudioReceiveTrackProxyWithInternal;
class NBRVideoSendTrackProxyWithInternal;
class NBRVideoReceiveTrackProxyWithInternal;
struct NBRProbeConfig;

// The factory options the engine keeps a copy of.
struct NBRMediaEngineOptions {
  bool file_log = false;
  uint8_t global_pair[2] = {0, 0};
  std::string first_text;
  std::string second_text;
  int32_t option_number = 2;
  std::shared_ptr<void> service_a;
  // Period of the report and monitor tasks; 0 or less means 2000 ms.
  int32_t report_interval_ms = 2000;
  int32_t channel_profile = 0;
  bool global_switch = false;
  std::shared_ptr<void> service_b;
  bool predefined_codecs = false;
  // Environment type (2: test environment of the resource service).
  int32_t environment_type = 2;
};

// The engine's copy of the peer connection factory's options.
using PeerConnectionFactoryOptions = NBRMediaEngineOptions;

// Where a fatal check of the media engine failed.
struct NBRFatalLocation {
  const char* file;
  int line;
  const char* text;
};

// Prints the fatal-error block for `location` and ends the process. Every
// fatal check of the media engine passes the text "FATAL()".
[[noreturn]] void FatalCheckFailure(const NBRFatalLocation& location);

// The report interval the periodic tasks use: a value of 0 or less would
// re-post the tasks without delay and spin the worker, so it becomes the
// 2000 ms floor.
int32_t NBREffectiveReportInterval(int32_t report_interval_ms);

struct NBRAudioCodecCapability {
  int32_t codec_type = 0;
  int32_t sample_rate = 0;
  int32_t channels = 0;
  int32_t alloc_bitrate = 0;
  int32_t aac_aot = -1;
  int32_t aac_trans_type = 5;
  std::map<std::string, std::string> parameters;
};

// Parameter 101 of the audio engine as capability records, in order
// (codec types outside 10000..10005 read as 10006, profiles outside 0..4 as
// 5); MP4A-LATM entries (10004) only when asked.
std::vector<NBRAudioCodecCapability> NBRReadAudioCodecCapabilities(
    VaeEngine* audio_engine,
    bool keep_mp4a_latm);

// The track information record the peer connection fills; the engine writes
// the id and, for audio kinds, the stream and audio engine.
struct NBRTrackInfo {
  uint32_t id = 0;
  std::string connection_id;
  std::string stream_id;
  std::string sender_id;
  std::string transport_name;
  uint32_t ssrc = 0;
  bool is_screen = false;
  VexoAudioInputStream* input_stream = nullptr;    // audio send
  VexoAudioOutputStream* output_stream = nullptr;  // audio receive
  VaeEngine* audio_engine = nullptr;
  int32_t type = 0;
};

struct NBRVolumeEntry {
  std::string stream_id;
  std::string sender_id;
  int32_t volume = 0;
  int64_t value64 = 0;
  int32_t value32 = 0;
};

struct AudioVolumeReport {
  std::vector<NBRVolumeEntry> send;
  std::vector<NBRVolumeEntry> receive;
  int32_t send_total = 0;
  int32_t receive_total = 0;
};

struct MaxSubscribeLayer {
  bool muted = false;
  uint8_t spatial = 0;
  uint8_t temporal = 0;
  std::string state_name;
  int32_t decision = 2;
  int64_t time_ms = 0;
  bool valid = true;
};

struct NBRMediaTransportOptions {
  int32_t audio_input_type = 0;
  int32_t audio_output_type = 0;
};

struct NBREncryptionOptions {
  std::vector<uint8_t> key;
  int32_t mode = 0;
  bool custom_encryption = false;
};

struct NBRLocalVideoEncCallbackOptions {
  int32_t video_input_type = 0;
  int32_t value = 0;
};

struct NBRLocalVideoProcessEntry {
  std::string stream_id;
  int32_t first = 0;
  int32_t second = 0;
};

// Takes encoded audio frames for an audio send track, addressed by stream
// id, and hands them to the external audio input node of its pipeline.
// Thread-safe: the push runs on the pusher's thread.
class NBRMediaTransport {
 public:
  explicit NBRMediaTransport(NBRMediaEngine* engine) : engine_(engine) {}
  virtual ~NBRMediaTransport() = default;
  // The sink's code when a sink was reached (0: taken), otherwise 2. The
  // frame is always consumed.
  virtual int32_t push_encoded_audio(const std::string& stream_id,
                                     std::unique_ptr<NBRBuffer> frame);

 private:
  NBRMediaEngine* const engine_;
};

class NBRMediaEngine : public NBRMediaEngineInterface,
                       public rtc::MessageHandler,
                       public VaeEngineEventHandler {
 public:
  // Periodic task ids (message ids of the engine's handler).
  enum TaskId : uint32_t {
    kUpdateReportTask = 0,
    kPerformanceMonitorTask = 1,
    kUpdatePerformanceTask = 2,
    kPrintTopologyTask = 3,
  };
  static constexpr int32_t kTopologyIntervalMs = 5000;
  static constexpr int64_t kPendingReactivateMs = 2000;

  NBRMediaEngine(rtc::Thread* signaling_thread,
                 rtc::Thread* network_thread,
                 rtc::Thread* worker_thread,
                 vexo::NBREngineEventObserver* observer,
                 void* encryption_handler,
                 VaeEngine* audio_engine,
                 const NBRMediaEngineOptions& options);
  ~NBRMediaEngine() override;

  NBRMediaEngine(const NBRMediaEngine&) = delete;
  NBRMediaEngine& operator=(const NBRMediaEngine&) = delete;

  void Init() override;
  NBRGlobalContext* global_context() const override {
    return global_context_.get();
  }
  vexo::NBRReportManager* report_record() const override {
    return report_manager_.get();
  }
  // The engine's statistics record, created with the engine; the peer
  // connection hands it to its statistics collector as the report source.
  virtual vexo::NBRReportManager* report_manager() const {
    return report_manager_.get();
  }

  // Settings and capabilities.
  virtual MaxSubscribeLayer GetMaxSubscribeLayer(bool screen);
  virtual void update_subscribe_params(uint32_t pipeline_id,
                                       const std::string& params);
  virtual bool post_track_message(const NBRMessage& message);
  virtual const std::vector<NBRAudioCodecCapability>& audio_codecs() const {
    return audio_codecs_;
  }
  virtual std::vector<vexo::RtpExtension> audio_rtp_header_extensions() const;
  virtual const std::vector<uint32_t>& video_codecs() const {
    return video_codecs_;
  }
  virtual std::vector<vexo::RtpExtension> video_rtp_header_extensions() const;
  virtual int32_t set_local_video_process_options(
      const std::optional<NBRLocalVideoProcessEntry>& options);
  virtual void set_external_surface(const std::string& stream_id,
                                    void* surface);
  virtual void SetChannelProfileClientRole(uint32_t profile, int32_t role);
  virtual void SetClientMinJbDelay(int32_t ms);
  virtual void SetBandwidthControlParams(uint32_t low_kbps,
                                         uint32_t ex_low_kbps,
                                         uint32_t addition_kbps);
  // Stores the local network quality (uplink, downlink) in the global
  // context.
  virtual void UpdateLocalNetworkQuality(int32_t tx, int32_t rx);
  virtual void SetEnableScreenCastP2P(bool enable);
  virtual void SetIsP2PConnected(bool connected);
  virtual bool StartManualPerfAdjust(vexo::PerfAdjustObserver* observer);
  virtual int32_t SetManualPerfNextAdjustUnit(int32_t unit,
                                              int32_t direction,
                                              double target_cpu);
  virtual NBRMediaTransport* nbr_media_transport() const {
    return media_transport_.get();
  }
  // Null before Init.
  NBRPerformanceController* performance_controller() const override {
    return performance_controller_.get();
  }
  virtual int32_t set_media_transport_options(
      const NBRMediaTransportOptions& options);
  virtual int32_t set_encryption_options(const NBREncryptionOptions& options);
  virtual int32_t start_local_video_enccallback_options(
      const NBRLocalVideoEncCallbackOptions& options);
  virtual int32_t stop_local_video_enccallback_options(
      const NBRLocalVideoEncCallbackOptions& options);

  // Makes the receiver of each new audio track's audio outside the engine
  // (stream id, screen flag): a receive track's decoded and encoded audio,
  // a send track's encoded audio. It may return null. Set before tracks
  // are added: tracks added earlier keep what they had.
  using AudioFrameReceiverMaker = std::function<std::shared_ptr<
      NBRAudioFrameReceiver>(const std::string& stream_id, bool screen)>;
  void set_audio_frame_receiver_maker(AudioFrameReceiverMaker maker) {
    audio_frame_receiver_maker_ = std::move(maker);
  }

  // Track addition and removal (worker thread). The returned proxy is owned
  // by the engine and stays valid until RemoveTrack or destruction. Each Add
  // answers null, and adds no track, when one of the track's pipelines cannot
  // be built (a node factory the pipeline needs is not installed); the
  // pipeline manager logs the missing node, and the id stays used.
  virtual NBRAudioSendTrackProxyWithInternal* AddAudioSendTrack(
      NBRTrackInfo& info,
      const AudioSendTrackParams& params,
      std::shared_ptr<NBRTrackMediaDescription> description);
  virtual NBRAudioReceiveTrackProxyWithInternal* AddAudioReceiveTrack(
      NBRTrackInfo& info,
      const AudioReceiveTrackParams& params,
      std::shared_ptr<NBRTrackMediaDescription> description);
  // Null when the description is refused (the id stays used).
  virtual NBRVideoSendTrackProxyWithInternal* AddVideoSendTrack(
      NBRTrackInfo& info,
      const VideoSendTrackParams& params,
      std::shared_ptr<NBRTrackMediaDescription> description);
  virtual NBRVideoReceiveTrackProxyWithInternal* AddVideoReceiveTrack(
      NBRTrackInfo& info,
      const VideoReceiveTrackParams& params,
      std::shared_ptr<NBRTrackMediaDescription> description);
  virtual void RemoveTrack(uint32_t id, int32_t kind);
  // Writes the codecs of a track's description (name, media kind, payload
  // type, clock rate when known) into the track's statistics record, where
  // the statistics collector finds them. Done when a track is added and
  // when its description is updated.
  void RecordTrackCodecs(uint32_t id,
                         int32_t kind,
                         const NBRTrackMediaDescription& description);

  // Track lookups by id (worker thread): the proxy or the wrapped track.
  virtual NBRAudioSendTrackProxyWithInternal* GetAudioSendTrack(uint32_t id);
  virtual NBRAudioReceiveTrackProxyWithInternal* GetAudioReceiveTrack(
      uint32_t id);
  virtual NBRAudioSendTrackInterface* GetAudioSendTrackInternal(uint32_t id);
  virtual NBRAudioReceiveTrackInterface* GetAudioReceiveTrackInternal(
      uint32_t id);
  virtual NBRVideoSendTrackProxyWithInternal* GetVideoSendTrack(uint32_t id);
  virtual NBRVideoReceiveTrackProxyWithInternal* GetVideoReceiveTrack(
      uint32_t id);
  virtual NBRVideoSendTrackInterface* GetVideoSendTrackInternal(uint32_t id);
  virtual NBRVideoReceiveTrackInterface* GetVideoReceiveTrackInternal(
      uint32_t id);
  virtual NBRTrack* GetTrackInternal(uint32_t id);
  virtual NBRStreamRecord* FindStreamRecord(const std::string& stream_id,
                                            int32_t kind);
  NBRStreamRecord* FindStreamRecordById(uint32_t id);
  virtual void update_rtp_transport(uint32_t id, int32_t kind, void* transport);

  // Track information lookups (the result points into the list and stays
  // valid until the list changes; callers on the worker thread).
  virtual std::vector<NBRTrackInfo> GetTrackInfos(int32_t kind) const;
  virtual const NBRTrackInfo* FindTrackInfoByStreamId(
      const std::string& stream_id,
      int32_t kind) const;
  virtual const NBRTrackInfo* FindTrackInfoByStreamAndSender(
      const std::string& stream_id,
      const std::string& sender_id,
      int32_t kind) const;
  virtual const NBRTrackInfo* FindTrackInfo(uint32_t id, int32_t kind) const;
  virtual const NBRTrackInfo* FindTrackInfoAnyKind(uint32_t id) const;
  uint32_t FindTrackIdByAudioStream(int32_t stream_id) const;

  // The operations as the peer connection calls them (worker thread); each
  // answers from the engine operation it names.
  // The supported audio codec list the engine built when it started
  // (format parameters, RTX, RED and kvfec codecs, with their payload
  // types); the same list serves sending and receiving.
  virtual std::vector<vexo::AudioCodec> GetAudioCodecs() const;
  virtual std::vector<vexo::RtpExtension> GetAudioHeaderExtensions() const {
    return audio_rtp_header_extensions();
  }
  // The supported video codec list the engine built when it started
  // (profile-level-id, RTCP feedback, RTX, RED and kvfec codecs).
  virtual std::vector<vexo::VideoCodec> GetVideoCodecs() const;
  virtual std::vector<vexo::RtpExtension> GetVideoHeaderExtensions() const {
    return video_rtp_header_extensions();
  }
  // Whether the track was added; the new id is in `info`.
  virtual bool AddAudioRecvTrack(
      NBRTrackInfo& info,
      const AudioRecvTrackParams& params,
      std::shared_ptr<NBRTrackMediaDescription> description) {
    return AddAudioReceiveTrack(info, params, std::move(description)) !=
           nullptr;
  }
  virtual bool AddVideoRecvTrack(
      NBRTrackInfo& info,
      const VideoRecvTrackParams& params,
      std::shared_ptr<NBRTrackMediaDescription> description) {
    return AddVideoReceiveTrack(info, params, std::move(description)) !=
           nullptr;
  }
  // The track of any kind with that id, or null.
  virtual NBRTrack* GetTrack(uint32_t id) { return GetTrackInternal(id); }
  virtual NBRAudioReceiveTrackProxyWithInternal* GetAudioRecvTrack(
      uint32_t id) {
    return GetAudioReceiveTrack(id);
  }
  // The id of the track of stream `msid` and `kind`, pointing into the
  // track list (valid until it changes), or null.
  virtual const uint32_t* FindTrackIdByMsid(const std::string& msid,
                                            int32_t kind) const;
  virtual void ActivatePendingTrack(uint32_t id, bool force) {
    RemoveFromPendingTrack(id, force);
  }
  virtual void MoveTrackToPending(uint32_t id) { MoveIntoPendingTrack(id); }
  // Tells the receive tracks of `mid` that their transport carries
  // packets; true.
  virtual bool PrepareTracksOfMid(const std::string& mid) {
    return SetTransportWritable(mid);
  }
  virtual void SetP2PConnected(bool connected) { SetIsP2PConnected(connected); }
  virtual void UpdateTrackRtpTransport(uint32_t id,
                                       int32_t kind,
                                       void* transport) {
    update_rtp_transport(id, kind, transport);
  }
  virtual int32_t GetAudioVolumes(const std::vector<NBRTrackInfo>& send,
                                  const std::vector<NBRTrackInfo>& receive,
                                  AudioVolumeReport* report) {
    return ReportAudioVolume(send, receive, report);
  }

  // Not implemented by this engine: each answers 3.
  virtual int32_t reserved_operation_a() { return 3; }
  virtual int32_t reserved_operation_b() { return 3; }
  virtual int32_t reserved_operation_c() { return 3; }
  virtual int32_t reserved_operation_d() { return 3; }
  virtual void reserved_no_op() {}

  virtual void set_global_pair(int32_t first, int32_t second);
  // `hook` is an RtpPacketHook (not owned; null clears it); every track's
  // RTP transport gets it when the track is added or its transport changes.
  // A new hook (or null) also replaces the previous one on the transports
  // that got it.
  virtual void set_received_packet_hook(void* hook);
  void* received_packet_hook() const { return received_packet_hook_; }
  virtual int32_t ReportAudioVolume(const std::vector<NBRTrackInfo>& send,
                                    const std::vector<NBRTrackInfo>& receive,
                                    AudioVolumeReport* report);
  virtual void MoveIntoPendingTrack(uint32_t id);
  virtual void RemoveFromPendingTrack(uint32_t id, bool force);
  virtual int UpdateConfigure(const std::string& text);
  virtual int UpdateAudioConfigure(const std::string& text);
  virtual NBREngineConfigure* engine_configure() const {
    return engine_configure_.get();
  }
  virtual std::unique_ptr<NBRProbePipelineImpl> create_probe_pipeline(
      const NBRProbeConfig& config);
  virtual bool AvsyncBind(uint32_t audio_id, uint32_t video_id);
  virtual void RunTask(std::function<void()> task);

  // Audio engine events (any thread).
  void on_audio_device_state_changed(const char* device_id,
                                     int32_t device_type,
                                     int32_t device_state,
                                     const char* device_info) override;
  void on_default_device_changed(int32_t device_type,
                                 const char* text) override;
  void on_volume_changed(uint32_t direction,
                         int32_t volume,
                         bool muted,
                         bool system,
                         const char* message) override;
  void on_device_operation(const VaeDeviceOperationInfo& info) override;
  void on_event(int32_t key, int32_t code, const char* message) override;

  virtual std::vector<NBRAudioCodecCapability> build_audio_codec_list();
  virtual std::vector<uint32_t> build_video_codec_list();
  // Builds the negotiable codec lists from the audio capabilities and the
  // video codec words and stores them in the global context.
  void BuildSupportedCodecLists();
  virtual void start_extra_task();
  void OnMessage(rtc::Message* message) override;

  bool SetTransportWritable(const std::string& transport_name);

  // Accessors.
  NBREngineEventHub* event_hub() const { return event_hub_.get(); }
  NBRPipelineManager* pipeline_manager() const {
    return pipeline_manager_.get();
  }
  NBRNodeFactoryRegistry* node_factory_registry();
  const NBRMediaEngineOptions& options() const { return options_; }
  VaeEngine* audio_engine() const { return audio_engine_; }
  rtc::Thread* worker_thread() const { return worker_thread_; }
  rtc::Thread* network_thread() const { return network_thread_; }
  rtc::Thread* stats_thread() const { return stats_thread_.get(); }
  const NBRMediaTransportOptions& media_transport_options() const {
    return media_transport_options_;
  }
  const NBREncryptionOptions& encryption_options() const { return encryption_; }
  const NBRLocalVideoEncCallbackOptions& local_video_enccallback_options()
      const {
    return enccallback_options_;
  }
  // Hands `frame` to the sink slot of the audio send track of `stream_id`
  // under the track lock: the sink's code, or 2 without a track or sink.
  // Thread-safe.
  int32_t PushToAudioSendSink(const std::string& stream_id,
                              std::unique_ptr<NBRBuffer> frame);
  uint32_t track_id_counter() const { return track_id_counter_; }
  void set_track_id_counter_for_testing(uint32_t value) {
    track_id_counter_ = value;
  }

  // Pending-track, surface and A/V sync state (thread-safe reads).
  bool IsPendingTrack(uint32_t id) const;
  std::optional<int64_t> PendingSince(uint32_t id) const;
  void* SurfaceFor(const std::string& stream_id) const;
  std::optional<uint32_t> AvsyncBinding(uint32_t video_id) const;

  // Names of the periodic tasks run so far, in order (thread-safe copy).
  std::vector<std::string> ran_tasks() const;
  // Replaces the clock of the pending tracks (not owned; null restores the
  // system clock).
  void set_clock_for_testing(NbrClock* clock) { clock_ = clock; }

  // Performance parts (the perf controller, monitor and collector exist from
  // construction; the others from Init).
  NBRPerfMonitor* perf_monitor() const { return perf_monitor_.get(); }
  NBRPerformanceCollector* performance_collector() const {
    return performance_collector_.get();
  }
  NBRPerfController* perf_controller() const { return perf_controller_.get(); }
  NBRVideoPerfController* video_perf_controller() const {
    return video_perf_controller_.get();
  }
  NBRModelProvider* model_provider() const { return model_provider_.get(); }
  // Used by Init instead of the provider it would make; call before Init.
  void set_model_provider_for_testing(
      std::shared_ptr<NBRModelProvider> provider) {
    model_provider_ = std::move(provider);
  }

 protected:
  // Stops the periodic tasks: the statistics thread is stopped and no
  // message of this engine is left queued or running on the worker thread
  // when it returns. A subclass calls it first in its destructor, so no task
  // reaches an object that is partly destroyed; the base destructor calls it
  // again (it is idempotent).
  void StopTasks();
  void update_report_task();
  void performance_monitor_step();
  void update_performance_task();
  void print_topology_task();
  uint32_t NextTrackId();
  // Registers or drops a bare information record (no track behind it), for
  // subclasses that stand in for the track additions.
  void AddTrackInfo(const NBRTrackInfo& info);
  bool RemoveTrackInfo(uint32_t id, int32_t kind);
  // Model download for key 5300 (audio engine thread).
  void RequestModelDownload(const std::string& message);
  // The download job of a "peltra_noise_suppression" request (download
  // thread).
  void RunModelJob(const std::string& model_name,
                   uint32_t timeout_ms,
                   const std::string& extra);
  void OnModelFetched(const std::string& model_name,
                      const std::string& path,
                      int32_t status);

  const NBRMediaEngineOptions options_;

 private:
  void RecordTask(const char* name);
  void SendDeviceEvent(const std::string& message,
                       int32_t code,
                       const std::string& name);
  void PostStreamMessage(int32_t type,
                         int32_t stream_id,
                         std::optional<uint16_t> value10,
                         std::optional<uint16_t> value11);
  void DeliverStreamMessage(int32_t type,
                            int32_t stream_id,
                            std::optional<uint16_t> value10,
                            std::optional<uint16_t> value11);
  void DispatchAvsync(uint32_t audio_id, uint32_t video_id, bool bind);
  int64_t NowMs() const;
  std::vector<NBRTrackInfo>& InfoList(int32_t kind);
  const std::vector<NBRTrackInfo>& InfoList(int32_t kind) const;
  void PushConfiguration();
  void ApplyEncodedCallback(const NBRLocalVideoEncCallbackOptions& options,
                            bool start);
  std::shared_ptr<NBRTrackConfig> StartTrack(
      NBRTrackInfo& info,
      int32_t kind,
      void* rtp_transport,
      std::shared_ptr<void> transport_owner,
      bool params_flag,
      std::shared_ptr<NBRTrackMediaDescription> description);
  // Register a track's event relay with the event hub (media type 1 audio,
  // 2 video); nothing without a hub or a relay.
  void RegisterSendRelay(uint32_t id,
                         uint32_t media_type,
                         std::shared_ptr<NBRSendTrackEventRelay> relay);
  void RegisterReceiveRelay(uint32_t id,
                            uint32_t media_type,
                            NBRReceiveTrackEventRelay* relay);
  // Hands the engine's received-packet hook, once one was set, to a track's
  // RTP transport (on the network thread).
  void GiveReceivedPacketHook(void* transport);
  void SetUpNetworkContext(const NBRTrackInfo& info);
  void PairSsrc(const NBRTrackInfo& info);
  void FinishTrack(NBRTrackInfo& info, NBRTrackConfig* config);
  // Undoes what a track addition did before one of the track's pipelines
  // could not be built (the pipeline manager logged which node is missing):
  // the event-hub observer and the pipeline records of the id go.
  void AbandonTrack(const NBRTrackInfo& info, int32_t kind);
  void StartNetworkTransport();
  NBRTrack* GetTrackInternalLocked(uint32_t id) const;

  std::unique_ptr<NBRGlobalContext> global_context_;
  std::unique_ptr<vexo::NBRReportManager> report_manager_;
  std::unique_ptr<NBRPipelineManager> pipeline_manager_;
  VaeEngine* const audio_engine_;
  rtc::Thread* const signaling_thread_;
  rtc::Thread* const network_thread_;
  rtc::Thread* const worker_thread_;
  std::unique_ptr<rtc::Thread> stats_thread_;
  std::unique_ptr<NBREngineConfigure> engine_configure_;
  const int32_t report_interval_ms_;
  std::unique_ptr<NBRPerfMonitor> perf_monitor_;
  std::unique_ptr<NBRPerformanceCollector> performance_collector_;
  std::unique_ptr<NBRPerfController> perf_controller_;
  std::unique_ptr<NBRVideoPerfController> video_perf_controller_;
  std::unique_ptr<NBRPerformanceController> performance_controller_;
  std::shared_ptr<NBRModelProvider> model_provider_;
  bool file_log_enabled_ = false;
  bool network_transport_started_ = false;
  std::unique_ptr<NBREngineEventHub> event_hub_;
  // The hub's observers of the receive tracks' relays, by track id (the hub
  // keeps plain pointers); guarded by `track_mutex_`.
  std::map<uint32_t, std::unique_ptr<NBRReceiveRelayHubObserver>>
      receive_hub_observers_;
  std::unique_ptr<NBRMediaTransport> media_transport_;
  NBRMediaTransportOptions media_transport_options_;
  NBRLocalVideoEncCallbackOptions enccallback_options_;
  NBREncryptionOptions encryption_;
  vexo::NBREngineEventObserver* const observer_;
  void* const encryption_handler_;
  void* received_packet_hook_ = nullptr;
  AudioFrameReceiverMaker audio_frame_receiver_maker_;
  uint32_t track_id_counter_ = 0;
  std::vector<NBRAudioCodecCapability> audio_codecs_;
  std::vector<uint32_t> video_codecs_;
  // Hands out the audio payload types for the engine's whole life, so a
  // format keeps the payload type it got first.
  std::unique_ptr<NBRAudioPayloadTypeAllocator> audio_payload_types_;

  mutable std::mutex track_mutex_;
  std::vector<NBRTrackInfo> audio_send_infos_;
  std::vector<NBRTrackInfo> audio_receive_infos_;
  std::vector<NBRTrackInfo> video_send_infos_;
  std::vector<NBRTrackInfo> video_receive_infos_;
  std::unordered_map<uint32_t,
                     std::shared_ptr<NBRAudioSendTrackProxyWithInternal>>
      audio_send_tracks_;
  std::unordered_map<uint32_t,
                     std::shared_ptr<NBRAudioReceiveTrackProxyWithInternal>>
      audio_receive_tracks_;
  std::unordered_map<uint32_t,
                     std::shared_ptr<NBRVideoSendTrackProxyWithInternal>>
      video_send_tracks_;
  std::unordered_map<uint32_t,
                     std::shared_ptr<NBRVideoReceiveTrackProxyWithInternal>>
      video_receive_tracks_;

  mutable std::mutex maps_mutex_;
  std::map<uint32_t, int64_t> pending_tracks_;
  std::unordered_map<std::string, void*> surfaces_;
  std::map<uint32_t, uint32_t> avsync_bindings_;

  mutable std::mutex tasks_mutex_;
  std::vector<std::string> ran_tasks_;
  std::atomic<NbrClock*> clock_{nullptr};

  // Model downloads.
  std::mutex download_mutex_;
  std::unique_ptr<NBRModelRunner> model_runner_;
  std::unique_ptr<NbrThread> download_thread_;
  std::map<std::string, std::shared_ptr<vexo::ResourceDownloader>> downloaders_;
  // Work that may arrive after the engine is gone (fetch completions, tasks
  // posted to the worker) runs under this guard's mutex and only while its
  // engine pointer is set; the destructor clears it first.
  struct LifetimeGuard {
    std::mutex mutex;
    NBRMediaEngine* engine = nullptr;
  };
  std::shared_ptr<LifetimeGuard> alive_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ENGINE_NBR_MEDIA_ENGINE_H_
