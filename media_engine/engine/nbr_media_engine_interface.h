/*
 * NBRMediaEngineInterface: the operations through which the peer-connection
 * layer reaches the media engine, in their fixed order. NBRMediaEngine
 * implements them; unless an operation says otherwise the callers are on
 * the engine's worker thread.
 *
 * Int results: 0 success, 1 something missing or invalid, 2 refused in the
 * current state, 3 not implemented by this engine.
 */
#ifndef MEDIA_ENGINE_ENGINE_NBR_MEDIA_ENGINE_INTERFACE_H_
#define MEDIA_ENGINE_ENGINE_NBR_MEDIA_ENGINE_INTERFACE_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct VaeDeviceOperationInfo;

namespace rtc {
struct Message;
}

namespace vexo {
class NBRReportManager;
class PerfAdjustObserver;
struct RtpExtension;
}  // namespace vexo

namespace nbr {

class NBRGlobalContext;
class NBREngineConfigure;
class NBRMessage;
class NBRMediaTransport;
class NBRPerformanceController;
class NBRProbePipelineImpl;
class NBRTrack;
struct NBRStreamRecord;
struct NBRTrackInfo;
struct NBRTrackMediaDescription;
struct NBRAudioCodecCapability;
struct NBRLocalVideoProcessEntry;
struct NBRMediaTransportOptions;
struct NBREncryptionOptions;
struct NBRLocalVideoEncCallbackOptions;
struct NBRProbeConfig;
struct MaxSubscribeLayer;
struct AudioVolumeReport;
struct AudioSendTrackParams;
struct AudioReceiveTrackParams;
struct VideoSendTrackParams;
struct VideoReceiveTrackParams;
class NBRAudioSendTrackInterface;
class NBRAudioReceiveTrackInterface;
class NBRVideoSendTrackInterface;
class NBRVideoReceiveTrackInterface;
class NBRAudioSendTrackProxyWithInternal;
class NBRAudioReceiveTrackProxyWithInternal;
class NBRVideoSendTrackProxyWithInternal;
class NBRVideoReceiveTrackProxyWithInternal;

class NBRMediaEngineInterface {
 public:
  virtual ~NBRMediaEngineInterface() = default;

  virtual void Init() = 0;
  virtual NBRGlobalContext* global_context() const = 0;
  // The per-track statistics store shared with the peer connection.
  virtual vexo::NBRReportManager* report_record() const = 0;

  // Settings and capabilities.
  virtual MaxSubscribeLayer GetMaxSubscribeLayer(bool screen) = 0;
  virtual void update_subscribe_params(uint32_t pipeline_id,
                                       const std::string& params) = 0;
  virtual bool post_track_message(const NBRMessage& message) = 0;
  virtual const std::vector<NBRAudioCodecCapability>& audio_codecs() const = 0;
  virtual std::vector<vexo::RtpExtension> audio_rtp_header_extensions()
      const = 0;
  virtual const std::vector<uint32_t>& video_codecs() const = 0;
  virtual std::vector<vexo::RtpExtension> video_rtp_header_extensions()
      const = 0;
  virtual int32_t set_local_video_process_options(
      const std::optional<NBRLocalVideoProcessEntry>& options) = 0;
  virtual void set_external_surface(const std::string& stream_id,
                                    void* surface) = 0;
  virtual void SetChannelProfileClientRole(uint32_t profile, int32_t role) = 0;
  virtual void SetClientMinJbDelay(int32_t ms) = 0;
  virtual void SetBandwidthControlParams(uint32_t low_kbps,
                                         uint32_t ex_low_kbps,
                                         uint32_t addition_kbps) = 0;
  virtual void SetEnableScreenCastP2P(bool enable) = 0;
  virtual void SetIsP2PConnected(bool connected) = 0;
  virtual bool StartManualPerfAdjust(vexo::PerfAdjustObserver* observer) = 0;
  virtual int32_t SetManualPerfNextAdjustUnit(int32_t unit,
                                              int32_t direction,
                                              double target_cpu) = 0;
  virtual NBRMediaTransport* nbr_media_transport() const = 0;
  virtual NBRPerformanceController* performance_controller() const = 0;
  virtual int32_t set_media_transport_options(
      const NBRMediaTransportOptions& options) = 0;
  virtual int32_t set_encryption_options(
      const NBREncryptionOptions& options) = 0;
  virtual int32_t start_local_video_enccallback_options(
      const NBRLocalVideoEncCallbackOptions& options) = 0;
  virtual int32_t stop_local_video_enccallback_options(
      const NBRLocalVideoEncCallbackOptions& options) = 0;

  // Track addition and removal.
  virtual NBRAudioSendTrackProxyWithInternal* AddAudioSendTrack(
      NBRTrackInfo& info,
      const AudioSendTrackParams& params,
      std::shared_ptr<NBRTrackMediaDescription> description) = 0;
  virtual NBRAudioReceiveTrackProxyWithInternal* AddAudioReceiveTrack(
      NBRTrackInfo& info,
      const AudioReceiveTrackParams& params,
      std::shared_ptr<NBRTrackMediaDescription> description) = 0;
  virtual NBRVideoSendTrackProxyWithInternal* AddVideoSendTrack(
      NBRTrackInfo& info,
      const VideoSendTrackParams& params,
      std::shared_ptr<NBRTrackMediaDescription> description) = 0;
  virtual NBRVideoReceiveTrackProxyWithInternal* AddVideoReceiveTrack(
      NBRTrackInfo& info,
      const VideoReceiveTrackParams& params,
      std::shared_ptr<NBRTrackMediaDescription> description) = 0;

  // Track lookups by id: the proxy or the wrapped track.
  virtual NBRAudioSendTrackProxyWithInternal* GetAudioSendTrack(
      uint32_t id) = 0;
  virtual NBRAudioReceiveTrackProxyWithInternal* GetAudioReceiveTrack(
      uint32_t id) = 0;
  virtual NBRAudioSendTrackInterface* GetAudioSendTrackInternal(
      uint32_t id) = 0;
  virtual NBRAudioReceiveTrackInterface* GetAudioReceiveTrackInternal(
      uint32_t id) = 0;
  virtual NBRVideoSendTrackProxyWithInternal* GetVideoSendTrack(
      uint32_t id) = 0;
  virtual NBRVideoReceiveTrackProxyWithInternal* GetVideoReceiveTrack(
      uint32_t id) = 0;
  virtual NBRVideoSendTrackInterface* GetVideoSendTrackInternal(
      uint32_t id) = 0;
  virtual NBRVideoReceiveTrackInterface* GetVideoReceiveTrackInternal(
      uint32_t id) = 0;
  virtual NBRTrack* GetTrackInternal(uint32_t id) = 0;
  virtual void RemoveTrack(uint32_t id, int32_t kind) = 0;

  // Track information lookups; a kind outside 0 to 3 is a fatal check.
  virtual std::vector<NBRTrackInfo> GetTrackInfos(int32_t kind) const = 0;
  virtual const NBRTrackInfo* FindTrackInfoByStreamId(
      const std::string& stream_id,
      int32_t kind) const = 0;
  virtual const NBRTrackInfo* FindTrackInfoByStreamAndSender(
      const std::string& stream_id,
      const std::string& sender_id,
      int32_t kind) const = 0;
  virtual const NBRTrackInfo* FindTrackInfo(uint32_t id,
                                            int32_t kind) const = 0;
  virtual const NBRTrackInfo* FindTrackInfoAnyKind(uint32_t id) const = 0;
  virtual NBRStreamRecord* FindStreamRecord(const std::string& stream_id,
                                            int32_t kind) = 0;

  // Not implemented by this engine: each answers 3; then one that does
  // nothing.
  virtual int32_t reserved_operation_a() = 0;
  virtual int32_t reserved_operation_b() = 0;
  virtual int32_t reserved_operation_c() = 0;
  virtual int32_t reserved_operation_d() = 0;
  virtual void reserved_no_op() = 0;

  virtual void update_rtp_transport(uint32_t id,
                                    int32_t kind,
                                    void* transport) = 0;
  virtual void set_global_pair(int32_t first, int32_t second) = 0;
  virtual void set_received_packet_hook(void* hook) = 0;
  virtual int32_t ReportAudioVolume(const std::vector<NBRTrackInfo>& send,
                                    const std::vector<NBRTrackInfo>& receive,
                                    AudioVolumeReport* report) = 0;
  virtual void MoveIntoPendingTrack(uint32_t id) = 0;
  virtual void RemoveFromPendingTrack(uint32_t id, bool force) = 0;
  virtual int UpdateConfigure(const std::string& text) = 0;
  virtual int UpdateAudioConfigure(const std::string& text) = 0;
  virtual NBREngineConfigure* engine_configure() const = 0;
  virtual std::unique_ptr<NBRProbePipelineImpl> create_probe_pipeline(
      const NBRProbeConfig& config) = 0;
  virtual bool AvsyncBind(uint32_t audio_id, uint32_t video_id) = 0;
  virtual void RunTask(std::function<void()> task) = 0;

  // Audio engine events (the audio engine's threads).
  virtual void on_audio_device_state_changed(const char* device_id,
                                             int32_t device_type,
                                             int32_t device_state,
                                             const char* device_info) = 0;
  virtual void on_default_device_changed(int32_t device_type,
                                         const char* text) = 0;
  virtual void on_volume_changed(uint32_t direction,
                                 int32_t volume,
                                 bool muted,
                                 bool system,
                                 const char* message) = 0;
  virtual void on_device_operation(const VaeDeviceOperationInfo& info) = 0;
  virtual void on_event(int32_t key, int32_t code, const char* message) = 0;

  virtual std::vector<NBRAudioCodecCapability> build_audio_codec_list() = 0;
  virtual std::vector<uint32_t> build_video_codec_list() = 0;
  virtual void start_extra_task() = 0;
  // The periodic-task handler.
  virtual void OnMessage(rtc::Message* message) = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ENGINE_NBR_MEDIA_ENGINE_INTERFACE_H_
