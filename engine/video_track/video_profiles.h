// The profile side of a local video track: the main profiles (one per
// simulcast layer) and the sub-stream profiles, the bitrate cache that
// completes missing bitrates, the RTP encodings of the stream's video send
// track, the layer descriptions the session mux asks for and the figures
// reported to the statistics. Runs on the worker queue.
//
// A profile change is built aside and stored only when the send track
// accepted its parameters: a failed parameter read or a refused sub-stream
// layout leaves profiles, sub lists and cache as they were, so what the
// track describes is what the send track has.
#ifndef ENGINE_VIDEO_TRACK_VIDEO_PROFILES_H_
#define ENGINE_VIDEO_TRACK_VIDEO_PROFILES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/video_track/video_profile.h"
#include "media_engine/session/rtp_parameters.h"
#include "media_engine/tracks/nbr_track_params.h"

namespace nbr {
class NBRVideoSendTrackInterface;
}

namespace vexo {

// The two operations of the video send track that profiles use.
class VideoSendTrackPort {
 public:
  virtual ~VideoSendTrackPort() = default;
  virtual int32_t GetParameters(nbr::VideoSendTrackParams* params) = 0;
  virtual int32_t UpdateRtpParameters(const RtpParameters& parameters) = 0;
};

// The port of a media engine send track.
class NBRVideoSendTrackPort : public VideoSendTrackPort {
 public:
  explicit NBRVideoSendTrackPort(nbr::NBRVideoSendTrackInterface* track)
      : track_(track) {}
  int32_t GetParameters(nbr::VideoSendTrackParams* params) override;
  int32_t UpdateRtpParameters(const RtpParameters& parameters) override;

 private:
  nbr::NBRVideoSendTrackInterface* track_;
};

// The media control configuration that profiles read.
class VideoProfileConfigurator {
 public:
  virtual ~VideoProfileConfigurator() = default;
  virtual std::vector<VideoProfile> GetScreenSubVideoProfile() = 0;
  virtual bool GetFlag7() = 0;
  virtual std::vector<std::vector<VideoProfile>>
  GetCameraSubVideoProfiles() = 0;
  virtual VideoProfile GetMaxPublishProfile() = 0;
};

// One layer as the session mux sees it.
struct VideoLayerConfig {
  std::optional<int32_t> max_bitrate_bps;
  std::optional<int32_t> max_framerate;
  std::optional<int32_t> width;
  std::optional<int32_t> height;
  std::optional<int32_t> min_qp;
  std::optional<int32_t> max_qp;
  std::optional<int32_t> bitrate_mode;
  bool enabled = true;
  std::optional<int32_t> encode_preference;
  std::optional<int32_t> first_layer_value;
  std::optional<int32_t> second_layer_value;
  std::optional<bool> hint;
  std::string codec_name;
  std::optional<int32_t> flag_a;
  std::optional<int32_t> mode;
  std::optional<int32_t> layer_index;
  std::optional<bool> flag_b;
};

struct LocalVideoLayerInfo {
  int32_t fps = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t kbps = 0;
};
struct LocalVideoSubLayerInfo {
  int32_t sub_stream = 0;
  int32_t layer_number = 0;
  int32_t fps = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t kbps = 0;
};

struct LocalVideoProperty {
  bool capturing = false;
  bool external_source = false;
  int64_t counter = 0;
  std::string alarm_reason;
  int32_t alarm_height = 0;
  int32_t alarm_width = 0;
  int32_t alarm_third = 0;
  std::vector<LocalVideoLayerInfo> layers;
  std::vector<LocalVideoSubLayerInfo> sub_layers;
  int32_t fake_source_active = 0;
};

// What the track knows beyond its profiles.
struct VideoTrackFacts {
  bool capturing = false;
  int32_t source_mode = 0;
  std::string alarm_reason;
  int32_t alarm_height = 0;
  int32_t alarm_width = 0;
  int32_t alarm_third = 0;
  int32_t fake_source_active = 0;
  uint16_t publish_event_session_id = 0;
  int32_t first_layer_value = 0;
  int32_t second_layer_value = 0;
  int32_t flag_a = 0;
  int32_t flag_b = 0;
};

class VideoProfileSet {
 public:
  static constexpr int32_t kMissingCacheKbps = 1200;

  VideoProfileSet(const EngineContextRef& engine, bool is_screen);

  // Null detaches the send track.
  void SetSendTrack(VideoSendTrackPort* track) { send_track_ = track; }
  void SetConfigurator(VideoProfileConfigurator* configurator) {
    configurator_ = configurator;
  }
  // Told after the profiles changed (the track's observer).
  void SetChangeNotifier(std::function<void()> notify) {
    notify_ = std::move(notify);
  }

  void SetVideoProfiles(const std::vector<VideoProfile>& profiles);
  void SetSubVideoProfiles(const std::vector<std::vector<VideoProfile>>& subs);
  void SetVideoCaptureProfile(const VideoProfile& profile);
  // The size of the first profile, as the capture delivers it; nothing
  // without profiles.
  void SetFirstProfileSize(int32_t width, int32_t height);
  int32_t GetCachedProfileBps(int32_t width, int32_t height) const;
  void FillInLocalVideoProperty(LocalVideoProperty* property,
                                const VideoTrackFacts& facts);
  void GetVideoLayers(std::pair<std::vector<VideoLayerConfig>,
                                std::vector<VideoLayerConfig>>* out,
                      const VideoTrackFacts& facts) const;

  const std::vector<VideoProfile>& profiles() const { return profiles_; }
  const std::vector<std::vector<VideoProfile>>& sub_profiles() const {
    return sub_profiles_;
  }
  const VideoProfile& capture_profile() const { return capture_profile_; }

  // bps of a kbps value: -1 stays -1.
  static int32_t EncodedBps(int32_t kbps) {
    return kbps < 0 ? -1 : kbps * 1000;
  }
  static std::string CodecName(int32_t codec);

 private:
  struct QpSettings {
    int32_t max_qp = 40;
    int32_t min_qp = 20;
    int32_t bitrate_mode = 0;
  };
  QpSettings ReadQpSettings() const;
  std::vector<std::vector<VideoProfile>> RefreshedSubLists(
      const std::vector<std::vector<VideoProfile>>& current) const;
  int32_t CompletedKbps(const VideoProfile& profile) const;

  EngineContextRef engine_;
  const bool is_screen_;
  VideoSendTrackPort* send_track_ = nullptr;
  VideoProfileConfigurator* configurator_ = nullptr;
  std::function<void()> notify_;
  std::vector<VideoProfile> profiles_;
  std::vector<std::vector<VideoProfile>> sub_profiles_;
  std::map<uint32_t, int32_t> bitrate_cache_;
  // The remembered sub-stream layout: main count, sub-list sizes.
  bool layout_remembered_ = false;
  size_t layout_main_count_ = 0;
  std::vector<size_t> layout_sub_sizes_;
  VideoProfile capture_profile_{0, 0, 0, 0, 0, 0, 0, 1};
};

}  // namespace vexo

#endif  // ENGINE_VIDEO_TRACK_VIDEO_PROFILES_H_
