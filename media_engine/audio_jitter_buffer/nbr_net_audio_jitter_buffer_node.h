/*
 * NBRNetAudioJitterBufferNode: the node of an audio receive pipeline between
 * the network transport, which pushes received RTP packets (buffers of kind
 * 5), and the audio decoder node, which pulls one encoded frame per 10 ms
 * with an AudioPullRequest describing its own state. It owns the packet
 * buffer, the delay manager with its peak detector, the buffer level
 * smoother, the NACK tracker and the jitter-buffer statistics, all driven by
 * one clock handed down from the node (the steady clock unless a test or a
 * simulation injects another).
 *
 * Results of the hooks: 0 success, 1001 not playing or a dropped packet,
 * 1003 no audio yet (pull side). All state is guarded by the node's
 * recursive mutex; the four latest timing values by a separate timing mutex.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_NBR_NET_AUDIO_JITTER_BUFFER_NODE_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_NBR_NET_AUDIO_JITTER_BUFFER_NODE_H_

#include <stdint.h>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/rtc/frame_decryptor.h"
#include "base/rtc/scoped_refptr.h"
#include "media_engine/audio_jitter_buffer/audio_jitter_buffer_config.h"
#include "media_engine/audio_jitter_buffer/audio_pull_request.h"
#include "media_engine/audio_jitter_buffer/buffer_level_smoother.h"
#include "media_engine/audio_jitter_buffer/delay_manager.h"
#include "media_engine/audio_jitter_buffer/delay_peak_detector.h"
#include "media_engine/audio_jitter_buffer/multi_level_peak_detector.h"
#include "media_engine/audio_jitter_buffer/nack_tracker.h"
#include "media_engine/audio_jitter_buffer/neteq_stats.h"
#include "media_engine/audio_jitter_buffer/packet_buffer.h"
#include "media_engine/audio_jitter_buffer/playout_tick_timer.h"
#include "media_engine/audio_jitter_buffer/rtp_to_ntp_estimator_holder.h"
#include "media_engine/estimators/nbr_remote_ntp_time_estimator.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"

namespace nbr {

class NBRAudioRecvStatistics;
struct NBRAudioDecoderEntry;
class NBRAudioRecvSubpipelineContext;
class NBRGlobalContext;
class NBRNetworkStatistics;
struct NBRTransportTrackContext;
struct RtpHeaderRecord;

struct AudioCodecInfo {
  int32_t codec_id = 10001;
  int32_t sample_rate = 48000;
  int32_t channels = 1;
  int32_t fourth = 0;
  int32_t codec_profile = 2;
  std::map<std::string, std::string> format_parameters;
  uint8_t flags = 0;
};

// One frame found in a payload by ParsePayload. Move-only.
struct PayloadFrame {
  PayloadFrame() = default;
  PayloadFrame(PayloadFrame&&) = default;
  PayloadFrame& operator=(PayloadFrame&&) = default;
  PayloadFrame(const PayloadFrame&) = delete;
  PayloadFrame& operator=(const PayloadFrame&) = delete;

  uint32_t timestamp = 0;
  int32_t frame_kind = 0;  // 0 primary, 2 in-band FEC
  std::vector<uint8_t> payload;
  uint16_t route_tag = 0;
  uint16_t route_subtag = 0;
  uint64_t arrival_time_ns = 0;
  std::string sync_info;
  int32_t frame_role = kFrameRoleOriginal;
};

// The audio frame the video stream announced as its synchronisation point,
// once matched with a received packet.
struct AudioSyncPoint {
  int64_t sync_time_ms = 0;
  bool valid = false;
  int32_t expected_length = 0;
  uint32_t sync_timestamp = 0;
  int32_t miss_count = 0;
  int64_t pending_time_ms = 0;
  std::shared_ptr<std::array<uint8_t, 20>> fingerprint;
};

class NBRNetAudioJitterBufferNode : public NBRNode {
 public:
  static constexpr int32_t kDropped = 1001;
  static constexpr int32_t kNoAudio = 1003;

  using NackListCallback =
      std::function<void(uint32_t pipeline_id, const std::vector<uint16_t>&)>;

  // `config` may be null (defaults). `clock` is not owned and must outlive
  // the node; null reads the steady clock.
  explicit NBRNetAudioJitterBufferNode(const AudioJitterBufferConfig* config,
                                       NbrClock* clock = nullptr,
                                       NBRNodeFactory* factory = nullptr);
  ~NBRNetAudioJitterBufferNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;
  int32_t on_push_batch(NBRInputPort* port, NBRBufferBatch& batch) override;
  // Pulls through an output port: the request must be an
  // NBRAudioJitterBufferPullRequest (else 1001); its decoder state goes to
  // GetAudio and the chosen operation comes back in it and in its status.
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override;
  int32_t on_message(const NBRMessage& message) override;
  void on_queued_message(std::unique_ptr<NBRMessage>& message) override;

  // Message hook: 1 when the message was taken (7 with its field, 11, and
  // 1016 with a delay manager and a global context), 0 otherwise.
  int32_t OnMessage(const NBRMessage& message);
  // Re-reads the engine parameters into the configuration under the node
  // mutex; the queued entry itself is not read.
  void ReloadConfig(const NBRMessage* entry);
  // Publishes the latest timing values into the audio receive context and
  // takes the A/V synchronisation's delay targets; 0 or -1.
  int32_t PublishSyncInfo();
  // Copies the statistics into the jitter statistics record (message 11).
  void RefreshStatisticsRecord();
  uint16_t subscribe_event_session_id() const;
  bool has_bound_estimator() const;
  // The delay manager's maximum delay (ms), 0 before configuration.
  int32_t MaximumDelayMs() const;

  int32_t OnStateChange(int32_t from, int32_t to);
  int32_t OnPush(NBRInputPort* port, std::unique_ptr<NBRBuffer> buffer);
  int32_t OnPushList(NBRInputPort* port, NBRBufferBatch& list);
  int32_t GetAudio(NBROutputPort* port,
                   std::unique_ptr<NBRBuffer>* output,
                   AudioPullRequest* request);

  void EnableNack(uint64_t max_list_size);
  void DisableNack();
  void SetNackMode(bool enable, uint64_t max_list_size);
  void SetNackListCallback(NackListCallback callback);
  void FlushBuffers();
  void RegisterEmptyPacket();
  // The payload decryptor of the stream; configuration drops it, so it is
  // given once the node is configured.
  void SetFrameDecryptor(rtc::scoped_refptr<rtc::FrameDecryptor> decryptor);
  // With frame encryption required, a packet without a decryptor to open it
  // carries no audio.
  void SetFrameEncryptionRequired(bool required);
  uint64_t PacketCount() const;
  int32_t GetCodecInfo(uint8_t payload_type, AudioCodecInfo* out) const;
  void RegisterCodec(uint8_t payload_type, const AudioCodecInfo& info);
  int32_t CheckPayloadTypes(const AudioPacketBuffer::PacketList& packets) const;
  void SetSampleRate(int32_t hz);
  int32_t SampleRate() const;
  int32_t TargetDelayMs() const;

  // Audio/video synchronisation: the announced sync point and the capture
  // time (sender clock, ms) each packet gets from it.
  bool OnSyncPoint(int64_t time_ms, int32_t length, const uint8_t* fingerprint);
  void SetPacketCaptureTime(uint32_t decoding_timestamp,
                            int64_t now_ms,
                            AudioPacket* packet);
  int32_t SyncTimeForTimestamp(uint32_t timestamp) const;
  bool MatchSyncFingerprint(AudioPacket* packet);
  int64_t latest_capture_ms() const;
  int32_t CurrentDelayMs() const;

  // Read-only views for the pipeline's diagnostics and tests.
  AudioJitterBufferConfig config() const;
  uint32_t playout_timestamp() const;
  int32_t last_operation() const;
  NetEqStats* neteq_stats() const { return neteq_stats_.get(); }
  bool nack_enabled() const;
  double seq_step_ratio() const;

 private:
  int64_t NowMs() const;
  void Subscribe(int32_t type, bool with_pipeline);
  void InstallNackCallbacks();
  void OnEventSession(uint16_t packet_event_session_id);
  bool Playing() const { return state() == kPlaying; }
  bool Configure();
  // Takes a negotiated decoder into the payload-type map.
  std::map<uint8_t, AudioCodecInfo>::iterator AddNegotiatedDecoder(
      uint8_t payload_type,
      const NBRAudioDecoderEntry& decoder);
  // Decrypts one packet's payload into `plaintext`; leaves it empty when the
  // decryptor fails or misreports its output.
  void DecryptPayload(rtc::FrameDecryptor* decryptor,
                      const RtpHeaderRecord& header,
                      size_t encrypted_size,
                      const uint8_t* payload,
                      size_t length,
                      std::vector<uint8_t>* plaintext);
  void EstimateSeqStepRatio(const NBRBufferBatch& list);
  int32_t ProcessPacket(std::unique_ptr<NBRBuffer> buffer);
  void InsertPacket(const uint8_t* payload,
                    size_t length,
                    const RtpHeaderRecord& header,
                    int32_t arrival_kind,
                    uint8_t voice_activity,
                    int64_t arrival_time_ns,
                    uint32_t decoding_timestamp,
                    int32_t* result);
  int32_t InsertWithStatistics(const uint8_t* payload,
                               size_t length,
                               const RtpHeaderRecord& header,
                               int32_t arrival_kind,
                               uint8_t voice_activity,
                               int64_t arrival_time_ns,
                               uint32_t decoding_timestamp);
  int32_t InsertPacketInternal(const RtpHeaderRecord& header,
                               const uint8_t* payload,
                               size_t length,
                               int32_t arrival_kind,
                               uint8_t voice_activity,
                               int64_t arrival_time_ns,
                               uint32_t decoding_timestamp);
  std::vector<PayloadFrame> ParsePayload(uint8_t payload_type,
                                         std::vector<uint8_t>&& payload,
                                         uint32_t timestamp,
                                         uint16_t route_tag,
                                         uint16_t route_subtag,
                                         uint64_t arrival_time_ns,
                                         std::string&& sync_info) const;
  void UpdateLongTermMute();
  void ResetNackAfterFlush();

  // Pull side.
  int32_t LevelToMs(int32_t level) const;
  void ConcealmentHook();
  int32_t Decide(const AudioPacket* p,
                 const AudioPullRequest& request,
                 uint64_t span,
                 int64_t buffered_samples);
  int32_t DecideExpectedPacket();
  int32_t DecideExpectedPacketAdaptive();
  int32_t DecideFuturePacket(int64_t buffered,
                             int64_t b,
                             uint32_t t,
                             uint32_t a,
                             uint32_t noise);
  int32_t ExtractPackets(std::unique_ptr<NBRBuffer>* output);
  int32_t SamplesInBuffer(uint64_t default_duration, bool with_dtx);
  void UpdateDelayStatistics(int64_t buffered_samples);
  void SendNackList();
  // Sends the NACK list the last pull made (message 1003) to the RTCP
  // sender; called after the pull, outside the node mutex.
  void SendPendingNackMessage();
  std::vector<uint16_t> GetNackList(int64_t rtt_ms);
  void SetSampleRateLocked(int32_t hz);

  mutable std::recursive_mutex mutex_;
  NbrClock* clock_;
  NbrSteadyClock steady_clock_;
  AudioJitterBufferConfig config_;
  NackListCallback nack_callback_;
  // The newest NACK list not yet sent upstream.
  std::vector<uint16_t> pending_nack_list_;
  rtc::scoped_refptr<rtc::FrameDecryptor> frame_decryptor_;
  bool frame_encryption_required_ = false;
  std::unique_ptr<PlayoutTickTimer> tick_timer_;
  std::unique_ptr<TickCountdown> time_scale_countdown_;
  std::unique_ptr<BufferLevelSmoother> smoother_;
  std::unique_ptr<DelayPeakDetector> peak_detector_;
  std::unique_ptr<MultiLevelPeakDetector> multi_peak_detector_;
  std::unique_ptr<DelayManager> delay_manager_;
  std::unique_ptr<AudioPacketBuffer> packet_buffer_;
  std::unique_ptr<NackTracker> nack_tracker_;
  std::unique_ptr<NetEqStats> neteq_stats_;
  std::unique_ptr<TickStopwatch> nack_stopwatch_;
  std::unique_ptr<TickStopwatch> since_extraction_;
  std::unique_ptr<TickStopwatch> local_mute_stopwatch_;
  std::optional<uint8_t> current_payload_type_;
  std::optional<uint8_t> current_cng_payload_type_;
  bool first_packet_pending_ = true;
  bool nack_enabled_ = false;
  int32_t sample_rate_ = 16000;
  uint64_t samples_per_10ms_ = 160;
  uint64_t decoder_frame_samples_ = 320;
  uint32_t playout_timestamp_ = 0;
  bool last_pull_was_dtx_ = false;
  int32_t last_operation_ = Normal;
  uint64_t packet_length_samples_ = 0;
  int32_t consecutive_expands_ = 0;
  std::map<uint8_t, AudioCodecInfo> codec_map_;
  int64_t last_sync_publication_ms_ = 0;
  mutable std::mutex timing_mutex_;
  int64_t latest_rtp_timestamp_ = -1;
  int64_t latest_arrival_ms_ = -1;
  int64_t latest_capture_ms_ = -1;
  int64_t latest_capture_local_ms_ = -1;
  uint32_t pipeline_id_ = 0;
  NBRGlobalContext* global_context_ = nullptr;
  NBRAudioRecvSubpipelineContext* recv_context_ = nullptr;
  NBRAudioRecvStatistics* jitter_stats_ = nullptr;
  NBRNetworkStatistics* network_stats_ = nullptr;
  NBRTransportTrackContext* track_context_ = nullptr;
  bool flush_pending_ = false;
  bool stall_active_ = false;
  int64_t first_packet_time_ms_ = 0;
  bool last_extracted_not_speech_ = false;
  int32_t not_playing_pulls_ = 0;
  std::atomic<uint32_t> foreign_pulls_{0};
  double seq_step_ratio_ = 0;
  bool light_flush_happened_ = false;
  bool low_latency_ = false;
  bool aac_half_rate_ = false;
  bool enable_sr_sync_monitor_ = false;
  bool long_term_mute_ = false;
  int32_t min_time_scale_interval_ = 6;
  bool min_delay_forced_by_sdk_ = false;
  bool has_extracted_once_ = false;
  bool sample_rate_error_logged_ = false;
  // Pull side.
  uint64_t pull_counter_ = 0;
  int32_t pulls_since_extraction_ = 0;
  int32_t last_time_stretch_samples_ = 0;
  uint64_t last_time_scale_pull_ = 0;
  int32_t buffered_delay_ms_ = 100;
  std::deque<int32_t> delay_history_;
  bool dtx_seen_ = false;
  int64_t last_dtx_pull_ms_ = 0;
  int32_t expand_samples_ = 0;
  uint32_t last_extracted_timestamp_ = 0;
  int32_t last_extracted_duration_ = 0;
  bool last_extraction_late_ = false;
  bool last_extraction_dtx_ = false;
  // Consecutive pulls below, above and far above the adaptive limits.
  int32_t adapt_below_count_ = 0;
  int32_t adapt_above_count_ = 0;
  int32_t adapt_far_count_ = 0;
  AudioSyncPoint sync_point_;
  // Messages and synchronisation.
  uint16_t subscribe_event_session_id_ = 0;
  std::optional<uint16_t> last_subscribe_id_sent_;
  std::optional<uint16_t> last_packet_event_session_id_;
  std::shared_ptr<RtpToNtpEstimatorHolder> bound_estimator_;
  std::unique_ptr<NBRRemoteNtpTimeEstimator> remote_ntp_estimator_;
};

// Creates nodes from an optional AudioJitterBufferConfig or the audio
// receive pipeline's NBRAudioJitterBufferNodeSettings (the argument); any
// other record means the defaults.
class AudioJitterBufferNodeFactory : public NBRNodeFactory {
 public:
  explicit AudioJitterBufferNodeFactory(NbrClock* clock = nullptr)
      : clock_(clock) {}
  std::unique_ptr<NBRNode> create(void* argument) override;

 private:
  NbrClock* clock_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_NBR_NET_AUDIO_JITTER_BUFFER_NODE_H_
