/*
 * NBRNetVideoJitterBufferNode ("video_jitterbuffer"): turns the received RTP
 * packets of one remote video stream into complete, decodable encoded frames
 * for the decoder's pull. The chain, built at setup: the NACK module asks for
 * lost packets; the H.264 and VexoVC1 parameter-set trackers rewrite each
 * packet; one packet buffer per stream index (0..3) assembles frames; the
 * reference finder gives them picture ids and references; the frame buffer
 * hands out the next decodable frame when it is due, paced by the video
 * timing and the jitter estimator. Key frames are requested (message 1002)
 * when the first frame is a delta frame, when no decodable frame came for the
 * wait, when a tracker cannot start from an IDR and after 30 s of silence
 * (which resets the chain); NACK lists go out as message 1003 on each
 * periodic tick (1018).
 *
 * Threads: packets arrive on the pushing thread, the decoder pulls on its
 * own, messages come on the sender's. The NACK lock guards the NACK module,
 * the packet lock (recursive: assembled frames come back inside the packet
 * buffer's insertion) the packet buffers and frame-buffer clearing, the
 * reference-finder lock the finder and the picture lock the two picture
 * maps. Every component reads the node's shared clock, and the frame
 * buffer's wait goes through an injectable function, so tests run on virtual
 * time.
 *
 * Audio/video sync: from setup (kNull to kReady) the node follows the
 * pipeline manager's messages that move its audio binding: 2 (an audio
 * receive pipeline was removed), 4 (an audio receive track was added for a
 * video sync pipeline) and 1028 (the media engine's A/V sync bind message),
 * and keeps the binding in a VideoAvSync of its own pipeline id, first
 * bound to the parameters' sync_audio_pipeline_id.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_VIDEO_JITTER_BUFFER_NODE_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_VIDEO_JITTER_BUFFER_NODE_H_

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/media/nbr_clock.h"
#include "media_engine/audio_jitter_buffer/rtp_to_ntp_estimator_holder.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/estimators/nbr_net_nack_module.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_node_settings.h"
#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"
#include "media_engine/video_jitter_buffer/nbr_net_frame_buffer2.h"
#include "media_engine/video_jitter_buffer/nbr_net_frame_delay_estimator.h"
#include "media_engine/video_jitter_buffer/nbr_net_h264_sps_pps_tracker.h"
#include "media_engine/video_jitter_buffer/nbr_net_jitter_estimator.h"
#include "media_engine/video_jitter_buffer/nbr_net_packet_buffer.h"
#include "media_engine/video_jitter_buffer/nbr_net_rtp_frame_reference_finder.h"
#include "media_engine/video_jitter_buffer/nbr_net_vexovc1_vps_sps_pps_tracker.h"
#include "media_engine/video_jitter_buffer/nbr_net_video_av_sync.h"
#include "media_engine/video_jitter_buffer/video_jitter_buffer_config.h"
#include "media_engine/video_jitter_buffer/video_timing.h"

namespace nbr {

class NBRNetworkStatistics;

// The node's creation parameters, given by the decode pipeline builder; the
// node keeps a copy.
struct VideoJitterBufferParams : NBRNodeSettings {
  // The audio pipeline first bound for A/V sync (0: none).
  uint32_t sync_audio_pipeline_id = 0;
  // The timing's minimum (not forced) and maximum playout delay and the
  // NACK module's retries when the components are built.
  uint32_t initial_min_playout_delay_ms = 0;
  uint32_t max_playout_delay_ms = 2000;
  uint32_t nack_max_retries = 15;
  // Every payload goes to the generic depacketizer; the packet's codec comes
  // from the payload-type map.
  bool generic_depacketizing = false;
  uint16_t subscribe_event_session_id = 0;
};

// The decoder's pull. `wait_ms` is written by the node: how long until the
// next frame is due (peeking pulls).
struct VideoPullRequest : NBRPullRequest {
  bool keyframe_required = false;
  bool peek = false;
  bool peek_now = false;
  int64_t wait_ms = 0;
};

struct NBRVideoPayloadRegistration {
  int32_t codec_type = 0;  // 3 H.264, 4 VexoVC1 or H.265, 0 other
  std::map<std::string, std::string> parameters;
};

class NBRNetVideoJitterBufferNode : public NBRNode,
                                    public OnAssembledFrameCallback,
                                    public OnCompleteFrameCallback,
                                    public NackSender,
                                    public KeyFrameRequestSender,
                                    public ReferenceRequestCallback {
 public:
  static constexpr int kStreamIndexes = 4;
  // Silence after which the next packet resets the receive chain.
  static constexpr int64_t kResetGapMs = 30000;
  // A finder not called for this long is replaced before the next frame.
  static constexpr int64_t kFinderIdleMs = 10000;
  static constexpr int64_t kMaxSilenceForKeyFrameRequestMs = 4999;
  static constexpr int32_t kMessageKeyFrameRequest = 1002;
  static constexpr int32_t kMessageNack = 1003;
  static constexpr int32_t kMessageContinuous = 1030;
  static constexpr int32_t kMessagePeriodic = 1018;
  // In: a new subscribe event session id (field 11) for this pipeline; the
  // engine's peer-to-peer state changed. Out: either session id changed.
  static constexpr int32_t kMessageSubscribeSession = 8;
  static constexpr int32_t kMessageP2pState = 1016;
  static constexpr int32_t kMessageSessionIds = 1009;
  // Carries the video stream's RTP-to-NTP estimator holder to the bound
  // audio jitter buffer (field 1021); an empty holder unbinds it.
  static constexpr int32_t kMessageEstimator = 1027;
  // Out: a key frame's sync-information SEI announces a sync point to the
  // bound audio pipeline (1015 audio pts, 1016 audio length, 1017 the
  // 20-octet audio signature).
  static constexpr int32_t kMessageSyncPoint = 1017;
  static constexpr size_t kSyncSignatureSize = 20;
  // Out: the reference feedback of long-term-reference recovery.
  static constexpr int32_t kMessageReferenceRequest = 1025;
  // With a fixed PLI schedule, no key frame is asked for after this much
  // silence.
  static constexpr int64_t kMaxSilenceForPliScheduleMs = 5000;

  NBRNetVideoJitterBufferNode(NBRNodeFactory* factory,
                              const VideoJitterBufferParams& settings,
                              std::shared_ptr<NbrClock> clock,
                              FrameBufferWaitFunction wait = nullptr);
  // Ends the message subscriptions before the A/V sync goes away.
  ~NBRNetVideoJitterBufferNode() override;

  // Inserts the payload type's codec type and parameters when the type is
  // not registered yet (an existing entry stays).
  void AddPayloadType(uint8_t payload_type,
                      int32_t codec_type,
                      const std::map<std::string, std::string>& params);
  void register_payload_type(uint8_t payload_type,
                             int32_t codec_type,
                             const std::map<std::string, std::string>& params) {
    AddPayloadType(payload_type, codec_type, params);
  }
  std::map<uint8_t, NBRVideoPayloadRegistration> payload_types() const;
  const VideoJitterBufferParams& settings() const { return settings_; }

  int32_t on_state_change(int32_t from, int32_t to) override;
  // 1 when the message was consumed, else 0.
  int32_t on_message(const NBRMessage& message) override;
  // The node's A/V sync; null before setup.
  VideoAvSync* av_sync() const { return av_sync_.get(); }

  // A kind-5 RTP packet: 0, or 1001 when the node is not playing.
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;
  int32_t on_push_batch(NBRInputPort* port, NBRBufferBatch& batch) override;
  // 0 with or without a frame in `out` (a kind-2 encoded video buffer);
  // 1001 when not playing; 1003 when a peek says the next frame is more
  // than 1 ms away. `request` may be a VideoPullRequest.
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override;

  // Callbacks of the packet buffers, the reference finder and the NACK
  // module.
  void OnAssembledFrame(std::unique_ptr<AssembledFrame> frame) override;
  void OnCompleteFrame(std::unique_ptr<AssembledFrame> frame) override;
  void SendNack(const std::vector<uint16_t>& sequence_numbers) override;
  // Kind 1 (picture loss) for a first frame that is not a key frame and a
  // tracker's request, kind 0 for the others.
  void RequestKeyFrame(bool is_pli) override;
  // The frame buffer's reference feedback: the NACK list is cleared up to
  // `reference_id` and message 1025 goes out with the newest NACK sequence
  // number, the flags, the 12-bit picture ids and the stream index.
  void OnReferenceRequest(uint16_t reference_id,
                          bool retry,
                          bool recent,
                          const std::vector<uint16_t>& ids,
                          uint32_t value) override;
  // The periodic work of message 1018 (pending NACKs), which the node runs
  // on the next packet or pull after the tick.
  void OnPeriodicTick();

  // Views for the owner and tests.
  const VideoJitterBufferConfig& config() const { return config_; }
  int32_t keyframe_requests() const;
  int32_t key_frames_completed() const;
  int32_t delta_frames_completed() const;
  bool waiting_for_keyframe() const;
  // Packet buffers created so far.
  int PacketBufferCount() const;
  size_t NackListSize() const;
  NBRNetFrameBuffer* frame_buffer() const { return frame_buffer_.get(); }
  NBRNetJitterEstimator* jitter_estimator() const {
    return jitter_estimator_.get();
  }
  int active_jitter_profile() const { return active_jitter_profile_; }
  // Delta frames of descriptor kind 1 or 2 carrying the flag of bit 6.
  int32_t marked_frames() const;
  // The newest sender video pts of a sync point (0: none).
  int64_t max_sender_video_pts() const;
  // SSRCs seen on payloads (at most kMaxKnownSsrcs).
  size_t KnownSsrcCount() const;
  static constexpr size_t kMaxKnownSsrcs = 300;

 private:
  struct DecodePoint {
    uint16_t seq_num = 0;
    uint8_t stream_index = 0;
  };

  int64_t NowMs() const { return clock_->NowNs() / 1000000; }
  int32_t HandleMessage(const NBRMessage& message);
  void BuildComponents();
  std::unique_ptr<NBRNetRtpFrameReferenceFinder> NewReferenceFinder();
  void LoadConfig();
  // Jitter profile 0 (the low-delay values) or 1 (those of long-term-
  // reference recovery) on the jitter estimator and the timing.
  void ApplyJitterProfile(int profile);
  // The screen-cast P2P waits and buffer floor, the base extra delay and
  // the jitter estimator's fast adaptation, after the engine's P2P state or
  // the content type changed.
  void update_screen_cast_p2p_settings();
  void ResetChain(const std::string& reason);
  int32_t ProcessPacket(std::unique_ptr<NBRBuffer> buffer);
  void HandlePadding(uint16_t seq, uint32_t timestamp);
  void OnFrameContinuous(int64_t picture_id);
  void OnFrameDelivered(int64_t picture_id,
                        uint32_t rtp_timestamp,
                        uint8_t stream_index);
  int64_t PullWaitMs(bool keyframe) const;
  // Hands the estimator holder (or, with `empty`, an empty one) to the
  // audio pipeline.
  void SendEstimatorHolder(uint32_t audio_pipeline_id, bool empty);
  // Before the binding moves or the node goes: the audio side that got the
  // holder gets an empty one, and a later frame sends the holder again.
  void WithdrawEstimatorHolder();
  // The periodic tick and a withdrawal that messages left for the packet
  // or pull thread.
  void RunDeferredWork();
  // Keeps the newest packet and runs a synchronization pass once per
  // period while the sender allows it (a playout-delay minimum of 0 stops
  // it, a positive one allows it again).
  void MaybeRunAvSync(uint32_t timestamp,
                      const PlayoutDelay& delay,
                      int64_t now);
  std::unique_ptr<NBRBuffer> MakeOutputBuffer(const AssembledFrame& frame);
  // Input-path statistics of a payload: a new SSRC, and the last packet
  // time of the group's stall counters.
  void CountPayloadStatistics(uint32_t ssrc, int64_t now);
  // Frame-path statistics of a frame handed to the frame buffer.
  void CountFrameStatistics();
  // Under packet_lock_, with the estimator on: its target delay into the
  // timing, its gap limit and frame interval into the frame buffer.
  void ApplyFrameDelayEstimate(int64_t now_ms);
  // The statistics of a frame the packet buffers assembled, and the frame
  // delay estimator's view of it.
  void CountAssembledFrame(uint32_t rtp_timestamp);
  // The estimator's settings from the configuration (under packet_lock_).
  void ConfigureFrameDelayEstimator();
  // In sr_sync_mode with the sync monitor on: a key frame's
  // sync-information SEI raises max_sender_video_pts and goes to the bound
  // audio pipeline as message 1017.
  void AnnounceSyncPoint(const AssembledFrame& frame);

  const VideoJitterBufferParams settings_;
  std::shared_ptr<NbrClock> clock_;
  FrameBufferWaitFunction wait_;
  mutable std::mutex mutex_;
  std::map<uint8_t, NBRVideoPayloadRegistration> payload_types_;
  std::unique_ptr<VideoAvSync> av_sync_;
  VideoJitterBufferConfig config_;

  // Receive chain, guarded as the class comment says.
  mutable std::mutex nack_lock_;
  std::unique_ptr<NBRNetNackModule> nack_module_;
  mutable std::recursive_mutex packet_lock_;
  std::shared_ptr<PacketBuffer> packet_buffers_[kStreamIndexes];
  // Fed while enable_frame_delay_estimator is on; under packet_lock_.
  std::unique_ptr<NBRNetFrameDelayEstimator> frame_delay_estimator_;
  std::recursive_mutex finder_lock_;
  std::unique_ptr<NBRNetRtpFrameReferenceFinder> reference_finder_;
  int64_t last_reference_finder_call_ms_ = -1;
  std::mutex picture_lock_;
  std::map<int64_t, uint16_t> seq_by_picture_;
  std::map<int64_t, DecodePoint> decode_point_by_picture_;
  std::unique_ptr<VideoTiming> timing_;
  std::unique_ptr<NBRNetJitterEstimator> jitter_estimator_;
  std::unique_ptr<NBRNetFrameBuffer> frame_buffer_;
  NBRNetH264SpsPpsTracker h264_tracker_;
  NBRNetVexoVC1VpsSpsPpsTracker vexovc1_tracker_;
  std::unique_ptr<NBRRtpDepacketizer> depacketizers_[3];

  // Input path (packet thread, under mutex_ where the pull reads them).
  int64_t last_packet_ms_ = 0;
  // Set by the P2P state message, read by the packet thread.
  std::atomic<bool> route_change_pending_{false};
  bool p2p_connected_ = false;  // message thread only
  bool has_frame_descriptor_ = false;
  // -1: none yet, so the first packet's round-trip time always reaches the
  // NACK module and the frame buffer (a first RTT of 20 ms would otherwise
  // leave the module at its 80 ms default).
  int64_t last_rtt_ms_ = -1;
  int16_t last_payload_type_ = -1;
  std::optional<uint16_t> stream_event_session_id_;
  std::optional<uint16_t> sent_subscribe_session_id_;
  uint16_t subscribe_event_session_id_ = 0;
  int64_t playout_delay_min_ms_ = -1;
  int64_t playout_delay_max_ms_ = -1;

  // Frame path.
  bool first_frame_seen_ = false;
  bool waiting_for_keyframe_ = true;
  int32_t last_width_ = 0;
  int32_t last_height_ = 0;
  int64_t last_complete_frame_ms_ = 0;
  uint8_t active_stream_index_ = 255;
  int32_t content_type_ = 5;
  uint32_t content_type_timestamp_ = 0;
  int32_t key_frames_completed_ = 0;
  int32_t delta_frames_completed_ = 0;
  int32_t keyframe_requests_ = 0;
  int64_t next_peek_ms_ = 0;
  int32_t pull_error_budget_ = 0;
  int64_t last_long_delay_request_ms_ = 0;
  int64_t last_ltr_check_ms_ = 0;
  // A packet carried a non-zero composition-time offset.
  bool has_composition_time_ = false;
  int active_jitter_profile_ = 0;
  // The engine-wide minimum delay replaced the configured one at setup.
  bool min_delay_from_sdk_ = false;
  // Set by the P2P state message, applied by the packet or pull thread.
  std::atomic<bool> p2p_settings_pending_{false};
  // The pipeline's network statistics record (null without one): its
  // round-trip time and jitter reach the NACK module and the frame buffer,
  // its NACK-running flag gates the periodic NACK lists.
  NBRNetworkStatistics* network_stats_ = nullptr;
  // The pipeline's video receive track statistics group (null without one).
  NBRVideoReceiveTrackStatistics* statistics_ = nullptr;
  std::unordered_set<uint32_t> known_ssrcs_;  // packet thread only
  int32_t marked_frames_ = 0;
  int64_t max_sender_video_pts_ = 0;  // under mutex_
  uint32_t max_sender_video_pts_timestamp_ = 0;
  std::optional<uint32_t> last_descriptor_timestamp_;

  // Audio/video synchronization (sr_sync_mode: channel profile 4).
  bool sr_sync_mode_ = false;
  std::shared_ptr<RtpToNtpEstimatorHolder> estimator_holder_;
  bool sync_msg_sent_ = false;
  std::optional<uint32_t> withdraw_audio_id_;
  std::atomic<bool> tick_pending_{false};
  uint32_t sync_msg_audio_id_ = 0;
  bool av_sync_allowed_ = true;
  int64_t last_av_sync_ms_ = 0;
  std::mutex latest_lock_;
  bool has_latest_ = false;
  VideoLatestPacket latest_;
};

// Each node gets a new steady clock.
class NBRNetVideoJitterBufferNodeFactory : public NBRNodeFactory {
 public:
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_VIDEO_JITTER_BUFFER_NODE_H_
