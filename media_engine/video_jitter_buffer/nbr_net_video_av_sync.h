/*
 * VideoAvSync: the video jitter buffer node's audio/video synchronization.
 * It binds the node's video stream to one audio receive pipeline, measures
 * both streams against their senders' clocks, asks the stream
 * synchronization for new delay targets and writes the audio target into
 * the audio receive sub-pipeline context (the audio jitter buffer applies
 * it) and the video target into the video timing.
 *
 * Threads: one recursive sync lock guards the binding and the estimators;
 * binding runs on the thread delivering messages, passes on the packet
 * input thread. The audio context is written by the audio node on its own
 * thread; its fields are atomics read whole. The global context and the
 * timing must outlive this object.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_VIDEO_AV_SYNC_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_VIDEO_AV_SYNC_H_

#include <stdint.h>

#include <memory>

#include "base/rtc/critical_section.h"
#include "media_engine/video_jitter_buffer/stream_synchronization.h"
#include "media_engine/video_jitter_buffer/video_timing.h"

namespace nbr {

class NBRAudioRecvSubpipelineContext;
class NBRGlobalContext;

struct VideoAvSyncConfig {
  int32_t min_sync_delta_ms = 0;
  int32_t max_sync_delta_delay_ms = 10000;
  bool low_delay_filter = false;
  bool delay_audio_base_on_video = true;
  bool quick_av_sync_mode = false;  // The engine configuration's value.
  int32_t quick_av_sync_big_diff_ms = 0;
  // Minimum delay targets that follow the network: a lossy audio stream
  // raises the floor, a run of good passes lowers it again.
  bool use_net_adaptive_buffer = false;
  int32_t bad_lossrate_thresh = 5;   // percent
  int32_t good_lossrate_thresh = 0;  // percent
  int32_t good_network_count_thresh = 120;
  int32_t bad_network_min_target_delay = 500;
  int32_t good_network_min_target_delay = 100;
  // After the timing reset itself (bad render times), the floor restarts
  // from min_delay.
  bool reinit_min_delay_when_error = false;
  int32_t min_delay = 0;
  // Role and remote-mute adaptation: an audience (role 2), or every remote
  // audio stream muted for longer than adaptive_buffer_when_muted_ms (-1:
  // off), takes audience_min_delay as the floor, others min_delay.
  bool use_role_adaptive = false;
  int32_t audience_min_delay = 300;
  int32_t adaptive_buffer_when_muted_ms = -1;
};

// The newest video packet, kept by the node under its latest-packet lock.
struct VideoLatestPacket {
  uint32_t rtp_timestamp = 0;
  int64_t receive_ms = 0;
};

class VideoAvSync {
 public:
  static constexpr uint32_t kUnbound = 0xFFFFFFFFu;

  VideoAvSync(NBRGlobalContext* global_context,
              VideoTiming* timing,
              uint32_t video_pipeline_id,
              const VideoAvSyncConfig& config);
  ~VideoAvSync();

  // (Re)binds to the audio pipeline; 0 on success, -1 when the audio
  // receive context is missing (the node then runs without sync).
  int SyncAudioAndVideo(uint32_t audio_pipeline_id, bool two_devices);

  // Message handlers; true when the message was consumed.
  bool OnAudioPipelineRemoved(uint32_t audio_pipeline_id);
  bool OnAudioTrackAdded(uint32_t audio_pipeline_id,
                         uint32_t video_sync_pipeline_id);
  bool OnAvSyncBind(uint32_t audio_pipeline_id,
                    uint32_t video_pipeline_id,
                    bool bind);

  // One synchronization pass at `now_ms` (the node's clock); 0 on success,
  // -1 otherwise. Without a time, the latest packet's receive time.
  int RunAvSync(const VideoLatestPacket& latest, int64_t now_ms);
  int RunAvSync(const VideoLatestPacket& latest) {
    return RunAvSync(latest, latest.receive_ms);
  }

  bool bound() const;
  uint32_t audio_pipeline_id() const;
  uint32_t saved_audio_pipeline_id() const;
  bool quick_av_sync_mode() const;
  // Screen content with long remote audio DTX is synchronized against a
  // plain 20 ms audio delay.
  void SetScreenContent(bool screen);
  int64_t good_network_count() const;
  // The role of the last pass (-1 before one) and the remote-mute state (-1
  // unknown, 0 not all muted, 1 all muted).
  int last_role() const;
  int all_audio_muted() const;

 private:
  NBRGlobalContext* const global_context_;
  VideoTiming* const timing_;
  const uint32_t video_pipeline_id_;
  const VideoAvSyncConfig config_;
  rtc::CriticalSection sync_crit_;
  uint32_t audio_pipeline_id_ = kUnbound;
  uint32_t saved_audio_pipeline_id_ = kUnbound;
  bool quick_av_sync_mode_ = false;
  // Writes a minimum delay target for both streams.
  void ApplyMinDelayTarget(NBRAudioRecvSubpipelineContext* audio_context,
                           int32_t target);
  std::unique_ptr<StreamSynchronization> sync_;
  int64_t good_network_count_ = 0;
  int last_role_ = -1;
  int all_audio_muted_ = -1;
  int64_t last_mute_change_ms_ = 0;
  bool screen_content_ = false;
  SyncMeasurements audio_;
  SyncMeasurements video_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_VIDEO_AV_SYNC_H_
