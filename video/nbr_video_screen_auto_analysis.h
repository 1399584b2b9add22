/*
 * NBRVideoScreenAutoAnalysis: adapts a screen send stream to what is on the
 * screen. Static content (documents, slides) moves it towards a high
 * resolution at a low frame rate; moving video inside the screen (the
 * frames' source analysis says so) towards a lower resolution at a higher
 * frame rate. It steps through a table of five presets (chosen by the
 * frames' aspect, 16:10 or 16:9, and by whether the session is
 * peer-to-peer), at most one step per analysis interval, asks the
 * pre-analysis node for the preset's size and frame rate, switches the
 * stream's internal content type between screen and video with hysteresis
 * and may downscale each frame to the preset's pixel count.
 *
 * Getters the node reads: analysis valid (is_on), resolution adaptation on
 * (enabled), screen cast (has_value) and the target encode frame rate
 * (value). Runs on the node's thread under its lock; time comes from the
 * frames' timestamps and the node's clock.
 */
#ifndef VIDEO_NBR_VIDEO_SCREEN_AUTO_ANALYSIS_H_
#define VIDEO_NBR_VIDEO_SCREEN_AUTO_ANALYSIS_H_

#include <stdint.h>

#include <array>
#include <memory>

#include "video/nbr_video_analysis_module.h"

namespace nbr {

class NBRBuffer;
class NBRVideoPreAnalysisNode;

struct ScreenAutoPreset {
  int32_t width = 0;
  int32_t height = 0;
  int32_t framerate = 0;
};
using ScreenAutoPresetTable = std::array<ScreenAutoPreset, 5>;

class NBRVideoScreenAutoAnalysis {
 public:
  static const ScreenAutoPresetTable& PresetTable(bool peer_to_peer,
                                                  bool aspect_16_10);

  explicit NBRVideoScreenAutoAnalysis(NBRVideoPreAnalysisNode* node);
  virtual ~NBRVideoScreenAutoAnalysis();

  // False (logged) when the pipeline's records are missing.
  virtual bool Init();
  // The buffer to push on in place of `buffer` (a downscaled frame or the
  // buffer itself).
  virtual std::unique_ptr<NBRBuffer> Process(std::unique_ptr<NBRBuffer> buffer);
  // Resolution adaptation on.
  virtual bool enabled() const;
  // The last source analysis was valid.
  virtual bool is_on() const;
  // The pipeline publishes a screen cast: the target encode frame rate
  // stands.
  virtual bool has_value() const;
  // The target encode frame rate.
  virtual int32_t value() const;

  void SetPeerToPeer(bool peer_to_peer);
  void ResetTargetFramerate(int32_t fps);
  // One analysis step with the source-analysis flags.
  void OnSourceAnalysis(bool valid, bool has_video_content);

  NBRVideoPreAnalysisNode* node() const { return node_; }
  int32_t preset_index() const { return index_; }
  const ScreenAutoPreset& preset() const { return (*table_)[index_]; }
  int32_t framerate() const { return framerate_; }
  int32_t target_framerate() const { return target_framerate_; }
  int32_t last_reported_framerate() const { return last_reported_fps_; }
  bool aspect_16_10() const { return aspect_16_10_; }
  bool screen_cast() const { return screen_cast_; }

 private:
  NBRVideoPreAnalysisNode* const node_;
  NBRVideoAnalysisBinding binding_;
  bool analysis_valid_ = false;
  int64_t last_analysis_ms_ = 0;
  int32_t index_ = 4;
  int32_t framerate_ = 30;
  int32_t interval_ms_ = 1000;
  int32_t screen_threshold_fps_ = 10;
  int32_t video_threshold_fps_ = 24;
  int32_t min_framerate_ = 5;
  int32_t max_framerate_ = 30;
  int32_t min_encode_fps_ = 15;
  int32_t max_encode_fps_ = 30;
  int32_t server_min_encode_fps_ = 15;
  int32_t p2p_min_encode_fps_ = 10;
  int32_t last_reported_fps_ = -1;
  int32_t target_framerate_ = 30;
  int32_t step_ = 2;
  bool last_p2p_ = false;
  bool p2p_ = false;
  const ScreenAutoPresetTable* table_;
  bool screen_cast_ = false;
  int32_t last_requested_width_ = 0;
  int32_t last_requested_height_ = 0;
  int32_t last_requested_fps_ = 0;
  bool aspect_16_10_ = false;
  bool resolution_adaption_ = true;
  bool framerate_callback_ = true;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_SCREEN_AUTO_ANALYSIS_H_
