#include "engine/video_track/video_profiles.h"

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace vexo {

namespace video_profiles {

constexpr const char* kPublishTag = "StreamPublish";
constexpr const char* kTalvTag = "Talv";
uint32_t Pixels(int32_t width, int32_t height) {
  return static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
}

}  // namespace video_profiles

int32_t NBRVideoSendTrackPort::GetParameters(
    nbr::VideoSendTrackParams* params) {
  return track_ ? track_->get_parameters(*params) : -1;
}

int32_t NBRVideoSendTrackPort::UpdateRtpParameters(
    const RtpParameters& parameters) {
  return track_ ? track_->update_rtp_parameters(parameters) : -1;
}

VideoProfileSet::VideoProfileSet(const EngineContextRef& engine, bool is_screen)
    : engine_(engine), is_screen_(is_screen) {}

std::string VideoProfileSet::CodecName(int32_t codec) {
  return codec == 2 ? "VexoVC1" : codec == 1 ? "H264" : "Auto";
}

VideoProfileSet::QpSettings VideoProfileSet::ReadQpSettings() const {
  QpSettings settings;
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  if (!properties)
    return settings;
  if (std::shared_ptr<const VideoEncodeConfig> config =
          properties->GetVideoEncodeConfig()) {
    settings.max_qp = config->max_qp;
    settings.min_qp = config->min_qp;
    settings.bitrate_mode = config->bitrate_mode;
  }
  return settings;
}

std::vector<std::vector<VideoProfile>> VideoProfileSet::RefreshedSubLists(
    const std::vector<std::vector<VideoProfile>>& current) const {
  std::vector<std::vector<VideoProfile>> subs = current;
  if (!configurator_)
    return subs;
  if (is_screen_) {
    if (subs.empty())
      subs.push_back(configurator_->GetScreenSubVideoProfile());
    else if (subs.size() > 1)
      subs.resize(1);
  } else if (configurator_->GetFlag7()) {
    subs = configurator_->GetCameraSubVideoProfiles();
  }
  return subs;
}

void VideoProfileSet::SetVideoProfiles(const std::vector<VideoProfile>& given) {
  // Everything is built aside and stored only once the send track took it.
  std::map<uint32_t, int32_t> cache = bitrate_cache_;
  for (const VideoProfile& p : given) {
    if (p.kbps > 0)
      cache[video_profiles::Pixels(p.width, p.height)] = p.kbps;
  }
  if (!send_track_) {
    bitrate_cache_ = std::move(cache);
    profiles_ = given;
    if (notify_)
      notify_();
    return;
  }
  std::vector<VideoProfile> profiles = profiles_;
  for (size_t i = 0; i < profiles.size(); ++i) {
    if (i < given.size())
      profiles[i] = given[i];
    else
      profiles[i].kbps = 0;
  }

  const QpSettings qp = ReadQpSettings();
  std::vector<RtpEncodingParameters> main_encodings;
  std::vector<bool> zero_layer(profiles.size(), false);
  for (size_t i = 0; i < profiles.size(); ++i) {
    const VideoProfile& p = profiles[i];
    RtpEncodingParameters e;
    e.max_bitrate_bps = EncodedBps(p.kbps);
    zero_layer[i] = *e.max_bitrate_bps == 0;
    e.max_framerate = p.fps;
    e.width = p.width;
    e.height = p.height;
    e.degradation_preference = p.encode_preference;
    e.layer_setting_1 = qp.max_qp;
    e.layer_setting_0 = qp.min_qp;
    e.layer_setting_2 = qp.bitrate_mode;
    e.active = true;
    e.stream_mode = p.mode;
    if (p.hint != 0)
      e.layer_flag_0 = p.hint != 0;
    e.codec_name = CodecName(p.codec);
    e.layer_index = static_cast<int>(i);
    main_encodings.push_back(std::move(e));
  }

  nbr::VideoSendTrackParams params;
  int32_t result = send_track_->GetParameters(&params);
  if (result != 0) {
    VEXO_ENGINE_LOG(4, video_profiles::kPublishTag)
        << "nbr_video_send_track_->get_parameters error:" << result;
    return;
  }
  params.rtp_parameters.encodings = std::move(main_encodings);

  std::vector<std::vector<VideoProfile>> subs = sub_profiles_;
  bool layout_remembered = layout_remembered_;
  size_t layout_main = layout_main_count_;
  std::vector<size_t> layout_sizes = layout_sub_sizes_;
  std::vector<RtpEncodingParameters> sub_encodings;
  if (!subs.empty()) {
    // The layout is remembered from the lists as the configurator leaves
    // them, so a refresh alone never refuses the first update.
    subs = RefreshedSubLists(subs);
    if (!layout_remembered) {
      VEXO_ENGINE_LOG(1, video_profiles::kPublishTag)
          << "check this : video profile size: " << profiles.size()
          << ", sub video profile size: " << subs.size();
      layout_remembered = true;
      layout_main = profiles.size();
      layout_sizes.clear();
      for (size_t n = 0; n < subs.size(); ++n) {
        VEXO_ENGINE_LOG(1, video_profiles::kPublishTag)
            << "check this: sub_video profiles at " << n << " has "
            << subs[n].size() << " items";
        layout_sizes.push_back(subs[n].size());
      }
    } else {
      VEXO_ENGINE_LOG(1, video_profiles::kPublishTag)
          << "check this after: video profile size: " << profiles.size()
          << ", sub video profile size: " << subs.size();
      bool changed = subs.size() != layout_sizes.size();
      for (size_t n = 0; n < subs.size(); ++n) {
        VEXO_ENGINE_LOG(1, video_profiles::kPublishTag)
            << "check this sub_video profiles at " << n << " has "
            << subs[n].size() << " items";
        if (n >= layout_sizes.size() || subs[n].size() != layout_sizes[n])
          changed = true;
      }
      if (changed) {
        VEXO_ENGINE_LOG(2, video_profiles::kPublishTag)
            << "unsupport update, just return.";
        return;
      }
    }
    const bool have_max = configurator_ != nullptr;
    const VideoProfile max_publish =
        have_max ? configurator_->GetMaxPublishProfile() : VideoProfile();
    for (size_t s = 0; s < subs.size(); ++s) {
      for (const VideoProfile& item : subs[s]) {
        RtpEncodingParameters e;
        int32_t bps = EncodedBps(item.kbps);
        if (s < zero_layer.size() && zero_layer[s]) {
          const int64_t pixels = static_cast<int64_t>(item.width) * item.height;
          if (have_max) {
            if (static_cast<int64_t>(max_publish.width) * max_publish.height <
                pixels)
              bps = 0;
          } else if (capture_profile_.width > 0 &&
                     capture_profile_.height > 0 &&
                     static_cast<int64_t>(capture_profile_.width) *
                             capture_profile_.height <
                         pixels) {
            bps = 0;
          }
        }
        e.max_bitrate_bps = bps;
        e.max_framerate = item.fps;
        e.width = item.width;
        e.height = item.height;
        e.degradation_preference = item.encode_preference;
        e.active = true;
        e.stream_mode = item.mode == 1 ? 1 : 2;
        if (item.hint != 0)
          e.layer_flag_0 = true;
        e.codec_name = CodecName(item.codec);
        e.layer_index = static_cast<int>(s);
        sub_encodings.push_back(std::move(e));
      }
    }
  }
  params.rtp_parameters.substream_encodings = std::move(sub_encodings);

  // Accepted: store what is applied, then apply it.
  bitrate_cache_ = std::move(cache);
  profiles_ = std::move(profiles);
  sub_profiles_ = std::move(subs);
  layout_remembered_ = layout_remembered;
  layout_main_count_ = layout_main;
  layout_sub_sizes_ = std::move(layout_sizes);
  send_track_->UpdateRtpParameters(params.rtp_parameters);
  if (notify_)
    notify_();
}

void VideoProfileSet::SetSubVideoProfiles(
    const std::vector<std::vector<VideoProfile>>& subs) {
  sub_profiles_ = subs;
}

void VideoProfileSet::SetVideoCaptureProfile(const VideoProfile& profile) {
  if (is_screen_) {
    VEXO_ENGINE_LOG(4, video_profiles::kPublishTag)
        << "capture video profile w:" << profile.width
        << ", h:" << profile.height << ", is_screen:" << 1;
    return;
  }
  if (profile.width <= 0 || profile.height <= 0)
    return;
  VEXO_ENGINE_LOG(2, video_profiles::kPublishTag)
      << "capture video profile w:" << profile.width
      << ", h:" << profile.height;
  capture_profile_ = profile;
  if (!profiles_.empty()) {
    std::vector<VideoProfile> own = profiles_;
    SetVideoProfiles(own);
  }
}

void VideoProfileSet::SetFirstProfileSize(int32_t width, int32_t height) {
  if (profiles_.empty())
    return;
  profiles_[0].width = width;
  profiles_[0].height = height;
}

int32_t VideoProfileSet::GetCachedProfileBps(int32_t width,
                                             int32_t height) const {
  auto it = bitrate_cache_.find(video_profiles::Pixels(width, height));
  if (it == bitrate_cache_.end()) {
    VEXO_ENGINE_LOG(2, video_profiles::kPublishTag)
        << "invalid profile found, this should reach here";
    return kMissingCacheKbps;
  }
  return it->second;
}

int32_t VideoProfileSet::CompletedKbps(const VideoProfile& p) const {
  int32_t kbps = p.kbps;
  if (kbps == 0) {
    kbps = GetCachedProfileBps(p.width, p.height);
    VEXO_ENGINE_LOG(2, video_profiles::kTalvTag)
        << "profile with kps 0 found, set to default bps. width:" << p.width
        << ", height:" << p.height << ", kbps:" << kbps;
  } else if (kbps == -1) {
    kbps = DefaultBitrateKbps(p.width * p.height, p.fps);
    VEXO_ENGINE_LOG(2, video_profiles::kTalvTag)
        << "profile with kps -1 found, set to " << kbps << ", width:" << p.width
        << ", height:" << p.height;
  }
  return kbps;
}

void VideoProfileSet::FillInLocalVideoProperty(LocalVideoProperty* property,
                                               const VideoTrackFacts& facts) {
  if (!property)
    return;
  property->capturing = facts.capturing;
  property->external_source = facts.source_mode != 0;
  property->alarm_reason = facts.alarm_reason;
  property->alarm_height = facts.alarm_height;
  property->alarm_width = facts.alarm_width;
  property->alarm_third = facts.alarm_third;
  property->fake_source_active = facts.fake_source_active;
  property->counter += facts.publish_event_session_id;
  if (is_screen_ && profiles_.size() == sub_profiles_.size()) {
    for (size_t i = 0; i < profiles_.size(); ++i) {
      if (!sub_profiles_[i].empty())
        profiles_[i] = sub_profiles_[i].back();
    }
  }
  for (const VideoProfile& p : profiles_)
    property->layers.push_back({p.fps, p.width, p.height, CompletedKbps(p)});
  int32_t running = 0;
  for (size_t s = 0; s < sub_profiles_.size(); ++s) {
    for (size_t j = 0; j < sub_profiles_[s].size(); ++j) {
      const VideoProfile& item = sub_profiles_[s][j];
      int32_t kbps = CompletedKbps(item);
      VEXO_ENGINE_LOG(2, video_profiles::kTalvTag)
          << "update publish sub_profile w:" << item.width
          << ", h:" << item.height << ", bps:" << kbps
          << ", org bps:" << item.kbps;
      property->sub_layers.push_back({static_cast<int32_t>(s),
                                      running + static_cast<int32_t>(j),
                                      item.fps, item.width, item.height, kbps});
    }
    running += static_cast<int32_t>(sub_profiles_[s].size());
  }
}

void VideoProfileSet::GetVideoLayers(
    std::pair<std::vector<VideoLayerConfig>, std::vector<VideoLayerConfig>>*
        out,
    const VideoTrackFacts& facts) const {
  if (!out)
    return;
  const QpSettings qp = ReadQpSettings();
  auto fill = [&facts](const VideoProfile& p, int32_t index) {
    VideoLayerConfig layer;
    layer.max_bitrate_bps = EncodedBps(p.kbps);
    layer.max_framerate = p.fps;
    layer.width = p.width;
    layer.height = p.height;
    layer.encode_preference = p.encode_preference;
    layer.enabled = true;
    layer.first_layer_value = facts.first_layer_value;
    layer.second_layer_value = facts.second_layer_value;
    layer.flag_a = facts.flag_a != 0 ? 1 : 0;
    layer.mode = p.mode == 1 ? 1 : 2;
    if (p.hint != 0)
      layer.hint = true;
    layer.codec_name = CodecName(p.codec);
    layer.layer_index = index;
    layer.flag_b = facts.flag_b != 0;
    return layer;
  };
  for (size_t i = 0; i < profiles_.size(); ++i) {
    VideoLayerConfig layer = fill(profiles_[i], static_cast<int32_t>(i));
    layer.max_qp = qp.max_qp;
    layer.min_qp = qp.min_qp;
    layer.bitrate_mode = qp.bitrate_mode;
    out->first.push_back(std::move(layer));
  }
  for (size_t s = 0; s < sub_profiles_.size(); ++s) {
    for (const VideoProfile& item : sub_profiles_[s])
      out->second.push_back(fill(item, static_cast<int32_t>(s)));
  }
}

}  // namespace vexo
