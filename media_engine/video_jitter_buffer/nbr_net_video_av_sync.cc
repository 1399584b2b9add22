#include "media_engine/video_jitter_buffer/nbr_net_video_av_sync.h"

#include <algorithm>
#include <optional>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"

namespace nbr {

VideoAvSync::VideoAvSync(NBRGlobalContext* global_context,
                         VideoTiming* timing,
                         uint32_t video_pipeline_id,
                         const VideoAvSyncConfig& config)
    : global_context_(global_context),
      timing_(timing),
      video_pipeline_id_(video_pipeline_id),
      config_(config),
      quick_av_sync_mode_(config.quick_av_sync_mode) {}

VideoAvSync::~VideoAvSync() = default;

bool VideoAvSync::bound() const {
  rtc::CritScope lock(&sync_crit_);
  return sync_ != nullptr;
}

uint32_t VideoAvSync::audio_pipeline_id() const {
  rtc::CritScope lock(&sync_crit_);
  return audio_pipeline_id_;
}

uint32_t VideoAvSync::saved_audio_pipeline_id() const {
  rtc::CritScope lock(&sync_crit_);
  return saved_audio_pipeline_id_;
}

bool VideoAvSync::quick_av_sync_mode() const {
  rtc::CritScope lock(&sync_crit_);
  return quick_av_sync_mode_;
}

int VideoAvSync::SyncAudioAndVideo(uint32_t audio_pipeline_id,
                                   bool two_devices) {
  rtc::CritScope lock(&sync_crit_);
  sync_.reset();
  if (!global_context_) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get global_context null pointer";
    return -1;
  }
  audio_pipeline_id_ = audio_pipeline_id;
  if (!global_context_->find_audio_recv_subpipeline_context(
          static_cast<int32_t>(audio_pipeline_id))) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "Get audio_recv_subpipeline_context_ nullptr! audio_subpipe_id: "
        << audio_pipeline_id << ", video_subpipe_id: " << video_pipeline_id_;
    return -1;
  }
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "Get audio_recv_subpipeline_context_ succ! audio_subpipe_id: "
      << audio_pipeline_id << " video_subpipe_id: " << video_pipeline_id_
      << " min_sync_delta_ms_:" << config_.min_sync_delta_ms
      << " max_sync_delta_delay_ms_:" << config_.max_sync_delta_delay_ms
      << " video_pipe_id: " << video_pipeline_id_;
  sync_.reset(new StreamSynchronization(
      static_cast<int32_t>(video_pipeline_id_),
      static_cast<int32_t>(audio_pipeline_id), config_.min_sync_delta_ms,
      config_.max_sync_delta_delay_ms));
  sync_->SetLowDelayFilter(config_.low_delay_filter);
  sync_->SetAudioAdjustEnabled(config_.delay_audio_base_on_video);
  sync_->SetQuickSyncBigDiff(config_.quick_av_sync_big_diff_ms);
  if (two_devices) {
    quick_av_sync_mode_ = true;
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "enable quick_av_sync_mode when sync for two different devices.";
  } else {
    quick_av_sync_mode_ = config_.quick_av_sync_mode;
  }
  sync_->SetQuickSyncMode(quick_av_sync_mode_);
  if (timing_)
    timing_->SetConfigurableRamp(quick_av_sync_mode_);
  // Measurements of the previous binding belong to another stream.
  audio_ = SyncMeasurements();
  video_ = SyncMeasurements();
  return 0;
}

bool VideoAvSync::OnAudioPipelineRemoved(uint32_t audio_pipeline_id) {
  rtc::CritScope lock(&sync_crit_);
  if (audio_pipeline_id != audio_pipeline_id_)
    return false;
  // Pipeline 0 is never an audio receive pipeline: this unbinds.
  SyncAudioAndVideo(0, false);
  return true;
}

bool VideoAvSync::OnAudioTrackAdded(uint32_t audio_pipeline_id,
                                    uint32_t video_sync_pipeline_id) {
  rtc::CritScope lock(&sync_crit_);
  if (video_sync_pipeline_id != video_pipeline_id_)
    return false;
  SyncAudioAndVideo(audio_pipeline_id, false);
  return true;
}

bool VideoAvSync::OnAvSyncBind(uint32_t a, uint32_t v, bool bind) {
  rtc::CritScope lock(&sync_crit_);
  const uint32_t p = video_pipeline_id_;
  const uint32_t cur = audio_pipeline_id_;
  if (v == p || a == cur) {
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "recv AVSyncBind msg, audio:" << a << ",video:" << v
        << ",org_audio:" << saved_audio_pipeline_id_ << ",cur_audio:" << cur
        << ",cur_video::" << p << ",bind:" << bind;
  }
  if (bind && v == p && a != cur) {
    if (saved_audio_pipeline_id_ == kUnbound)
      saved_audio_pipeline_id_ = cur;
    SyncAudioAndVideo(a, true);
    return true;
  }
  if (bind && v != p && a == cur) {
    // Another video stream takes this audio stream.
    if (saved_audio_pipeline_id_ == kUnbound)
      saved_audio_pipeline_id_ = a;
    SyncAudioAndVideo(0, false);
    return true;
  }
  if (!bind && (a == cur || v == p) && saved_audio_pipeline_id_ != kUnbound) {
    const uint32_t saved = saved_audio_pipeline_id_;
    SyncAudioAndVideo(saved, false);
    saved_audio_pipeline_id_ = kUnbound;
    return true;
  }
  return false;
}

void VideoAvSync::SetScreenContent(bool screen) {
  rtc::CritScope lock(&sync_crit_);
  screen_content_ = screen;
}

int64_t VideoAvSync::good_network_count() const {
  rtc::CritScope lock(&sync_crit_);
  return good_network_count_;
}

void VideoAvSync::ApplyMinDelayTarget(
    NBRAudioRecvSubpipelineContext* audio_context,
    int32_t target) {
  audio_context->min_target_delay_ms.store(target);
  if (timing_)
    timing_->SetMinDelayTarget(target, true, false);
}

int VideoAvSync::RunAvSync(const VideoLatestPacket& latest, int64_t now_ms) {
  rtc::CritScope lock(&sync_crit_);
  if (!sync_) {
    if (audio_pipeline_id_ != kUnbound) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "sync_cfg, sync_ is null!"
          << " video_pipeline_id: " << video_pipeline_id_;
    }
    return -1;
  }
  if (latest.rtp_timestamp == 0 || latest.receive_ms <= 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "sync_cfg, latest received rtp packet time infor error";
    return -1;
  }
  NBRAudioRecvSubpipelineContext* audio_context =
      global_context_->find_audio_recv_subpipeline_context(
          static_cast<int32_t>(audio_pipeline_id_));
  if (!audio_context) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "sync_cfg, audio_recv_subpipeline_context_ is nullptr";
    return -1;
  }
  NBRVideoRecvSubpipelineContext* video_context =
      global_context_->find_video_recv_subpipeline_context(
          static_cast<int32_t>(video_pipeline_id_));

  // Role: an audience keeps its own floor and skips the loss rules.
  bool adapt = true;
  bool audience = false;
  int role = 0;
  if (config_.use_role_adaptive) {
    if (NBRNetworkContext* network =
            global_context_->find_network_context(video_pipeline_id_)) {
      role = network->role.load();
      if (role == 2) {
        audience = true;
        adapt = false;
      }
    }
  }
  // Remote mute: a change of "every remote audio stream muted" counts once
  // the previous change is older than the configured hold.
  bool changed = false;
  if (config_.use_role_adaptive && config_.adaptive_buffer_when_muted_ms >= 0) {
    const int all_muted = global_context_->all_remote_audio_muted() ? 1 : 0;
    if (last_mute_change_ms_ + config_.adaptive_buffer_when_muted_ms < now_ms &&
        all_muted != all_audio_muted_) {
      all_audio_muted_ = all_muted;
      last_mute_change_ms_ = now_ms;
      changed = true;
    }
  }
  // A timing that reset itself restarts the floor.
  const bool reset =
      config_.reinit_min_delay_when_error && timing_ && timing_->WasReset();
  std::optional<int32_t> target;
  if (config_.use_role_adaptive) {
    if (changed || role != last_role_ || reset) {
      target = (audience || all_audio_muted_ > 0) ? config_.audience_min_delay
                                                  : config_.min_delay;
    }
  } else if (reset) {
    target = config_.min_delay;
  }
  if (target) {
    ApplyMinDelayTarget(audio_context, *target);
    if (timing_)
      timing_->ClearWasReset();
    adapt = false;
  }
  last_role_ = role;
  // Loss thresholds are percent; fraction lost is in 1/256 (x 2.55).
  const double fraction_lost =
      static_cast<double>(audio_context->fraction_lost.load());
  const bool net_adaptive = adapt && config_.use_net_adaptive_buffer;
  if (net_adaptive && fraction_lost >= config_.bad_lossrate_thresh * 2.55)
    ApplyMinDelayTarget(audio_context, config_.bad_network_min_target_delay);

  // Audio measurement from what the audio jitter buffer published.
  audio_.latest_timestamp = audio_context->latest_rtp_timestamp.load();
  audio_.latest_receive_time_ms = audio_context->latest_arrival_ms.load();
  bool is_new = false;
  uint32_t sr_seconds = 0;
  uint32_t sr_fraction = 0;
  uint32_t sr_rtp_timestamp = 0;
  {
    std::lock_guard<std::mutex> lock(audio_context->timing_mutex);
    sr_seconds = audio_context->last_sr_ntp_seconds;
    sr_fraction = audio_context->last_sr_ntp_fraction;
    sr_rtp_timestamp = audio_context->last_sr_rtp_timestamp;
  }
  if (!audio_.rtp_to_ntp.UpdateMeasurements(sr_seconds, sr_fraction,
                                            sr_rtp_timestamp, &is_new)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "update audio measurement fail!";
    return -1;
  }

  const int64_t previous_video_receive = video_.latest_receive_time_ms;
  const int32_t video_delay = timing_ ? timing_->ReportedTargetDelay() : 0;
  video_.latest_timestamp = latest.rtp_timestamp;
  video_.latest_receive_time_ms = latest.receive_ms;
  if (!video_context || !video_.rtp_to_ntp.UpdateMeasurements(
                            video_context->last_sr_ntp_seconds,
                            video_context->last_sr_ntp_fraction,
                            video_context->last_sr_rtp_timestamp, &is_new)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "update video measurement fail!";
    return -1;
  }
  if (net_adaptive) {
    if (fraction_lost <= config_.good_lossrate_thresh * 2.55)
      ++good_network_count_;
    else
      good_network_count_ = 0;
    if (good_network_count_ >= config_.good_network_count_thresh) {
      ApplyMinDelayTarget(audio_context, config_.good_network_min_target_delay);
      good_network_count_ = 0;
    }
  } else {
    good_network_count_ = 0;
  }
  if (video_.latest_receive_time_ms == previous_video_receive) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "no new video packet received since last receive and measurement!";
    return -1;
  }
  if (quick_av_sync_mode_ && timing_) {
    sync_->SetTargetBufferingDelay(
        std::max(0, std::min(timing_->LastRampRequest(), 1000)));
  }

  // Screen content whose remote audio has been silent (DTX) for more than
  // 5 s: the audio timing says nothing about the video.
  const bool long_dtx = screen_content_ && !config_.delay_audio_base_on_video &&
                        audio_context->dtx_duration_ms.load() > 5000;
  const int32_t audio_delay =
      long_dtx ? 20 : audio_context->current_delay_ms.load();
  NBRVideoReceiveTrackStatisticsGroup* group =
      global_context_->find_video_receive_track_statistics_group(
          static_cast<int32_t>(video_pipeline_id_));
  // The remote clock offsets are used only when both streams have one; the
  // video stream's is not known here, so both stay 0.
  int32_t relative_delay = 0;
  const bool computed =
      sync_->ComputeRelativeDelay(audio_, video_, 0, 0, &relative_delay);
  // Bound to another device's audio: its capture clock is unrelated.
  if (saved_audio_pipeline_id_ != kUnbound || long_dtx)
    relative_delay = 0;
  if (group) {
    group->av_sync.audio_delay.store(audio_delay);
    group->av_sync.video_delay.store(video_delay);
    group->av_sync.relative_delay.store(relative_delay);
    group->av_sync.audio_offset.store(0);
    group->av_sync.video_offset.store(0);
    group->av_sync.offsets_used.store(false);
  }
  if (!computed) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "com_dly, compute relative delay fail!";
    return -1;
  }
  int32_t audio_target = 0;
  int32_t video_target = video_delay;
  if (!sync_->ComputeDelays(relative_delay, audio_delay, &audio_target,
                            &video_target)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "com_dly, compute target delay fail!";
    return -1;
  }
  if (group) {
    group->av_sync.audio_target.store(audio_target);
    group->av_sync.video_target.store(video_target);
  }
  audio_context->audio_delay_target_ms.store(audio_target);
  if (timing_)
    timing_->SetMinPlayoutFloor(video_target, false);
  return 0;
}

int VideoAvSync::last_role() const {
  rtc::CritScope lock(&sync_crit_);
  return last_role_;
}

int VideoAvSync::all_audio_muted() const {
  rtc::CritScope lock(&sync_crit_);
  return all_audio_muted_;
}

}  // namespace nbr
