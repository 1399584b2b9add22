// AdaptingTrackSource: the base of video track sources that adapt what a
// capturer gives them (size, frame rate, crop) to what their sinks want,
// before broadcasting it: AdaptFrame decides per frame, OnFrame hands a
// built frame to the sinks, apply_rotation tells whether the sinks want
// rotation applied to the pixels. Derived sources answer the track-source
// queries.
#ifndef MEDIA_ENGINE_VIDEO_ADAPTING_TRACK_SOURCE_H_
#define MEDIA_ENGINE_VIDEO_ADAPTING_TRACK_SOURCE_H_

#include <optional>

#include "media_engine/video/video_broadcaster.h"

namespace vexo {

enum class TrackSourceState { kInitializing, kLive, kEnded, kMuted };

class AdaptingTrackSource : public AdaptedVideoTrackSource {
 public:
  // `required_alignment`: output sizes are multiples of it (1 by default).
  explicit AdaptingTrackSource(int required_alignment = 1)
      : AdaptedVideoTrackSource(required_alignment) {}
  ~AdaptingTrackSource() override = default;

  virtual TrackSourceState state() const = 0;
  virtual bool remote() const = 0;
  virtual bool is_screencast() const = 0;
  // Unset: no preference.
  virtual std::optional<bool> needs_denoising() const = 0;
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_VIDEO_ADAPTING_TRACK_SOURCE_H_
