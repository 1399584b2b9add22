/*
 * NBRVideoGearAnalysis: the gear state machine of a single-layer H.264
 * camera stream. Instead of scaling size and frame rate continuously it
 * moves between fixed operating points (gears: encoder, size, frame rate,
 * bitrate, quality score and relative encode cost) of four static tables
 * (OpenH264, x264 and two hardware tables): down when the encoder is
 * overloaded or the bitrate fell, up when there is room. The history of the
 * last gears is kept in a ring that the statistics reader may snapshot from
 * another thread.
 */
#ifndef VIDEO_NBR_VIDEO_GEAR_ANALYSIS_H_
#define VIDEO_NBR_VIDEO_GEAR_ANALYSIS_H_

#include <stdint.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/clock.h"
#include "media_engine/context/nbr_video_codec_config.h"
#include "video/nbr_video_ring_buffer.h"
#include "video/quality/nbr_encoder_choice.h"

namespace nbr {

struct GearTableEntry {
  VideoCodecConfig config;
  int32_t preset = kEncoderPresetMedium;
  int32_t width = 0;
  int32_t height = 0;
  int32_t framerate = 0;
  int32_t bitrate = 0;
  float score = 0.0f;
  float cost = 0.0f;

  EncoderChoice identity() const { return EncoderChoice{config, preset}; }
  int64_t pixels() const { return static_cast<int64_t>(width) * height; }
};

struct GearParams {
  float avg_delay_overflow_rate = 0.6f;
  float max_delay_overflow_rate = 0.2f;
  float downgrade_overflow_rate = 0.0f;
  float bitrate_decline_rate = 0.2f;
  int32_t min_framerate_threshold = 6;
  int32_t upgrade_confirmations = 0;
  int32_t bitrate_upgrade_threshold = 0;
  float diff_codec_cost = 0.2f;
  float diff_preset_cost = 0.1f;
  float same_preset_cost = 0.0f;
  int32_t reserved_a = 0;
  int32_t reserved_b = 2;
  bool allow_hardware = false;
};

enum GearReason : int32_t {
  kGearReasonPerf = 0,
  kGearReasonQp = 1,
  kGearReasonBr = 2,
};

enum GearDirection : int32_t {
  kGearDown = 1,
  kGearUp = 2,
};

struct GearHistoryRecord {
  GearTableEntry gear;
  int32_t reason = kGearReasonBr;
  int32_t avg_encode_ms = 0;
  int32_t max_encode_ms = 0;
  int32_t target_bps = 0;
  int64_t time_ms = 0;
};

struct GearRequest {
  int32_t reason = kGearReasonPerf;
  int32_t direction = kGearDown;
  // Over the last 5000 ms.
  int32_t avg_encode_ms = 0;
  int32_t max_encode_ms = 0;
  int32_t target_bps = 0;
  // The first layer's maximum bitrate, size and maximum frame rate.
  int32_t max_bitrate = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t max_framerate = 0;
  // The layer's size, or none when gears may change the size.
  std::optional<std::pair<int32_t, int32_t>> resolution_limit;
  int32_t min_framerate = 0;
  std::optional<int32_t> framerate_floor;
  bool codec_pinned = false;
  // The codec identities the codec analysis allows.
  std::vector<EncoderChoice> allowed;
};

// Codec, implementation and profile equal, engines equal or either 14,
// presets equal.
bool GearIdentitiesMatch(const EncoderChoice& a, const EncoderChoice& b);
// A picture of at least 129600 pixels coded as H.264 by a hardware encoder
// (when allowed) or by x264 fast or OpenH264 medium.
bool GearEligible(int64_t pixels,
                  const VideoCodecConfig& config,
                  int32_t preset,
                  bool hardware_allowed);
// 1.0 for hardware, else a quadratic of the size in 240 x 120 units.
float EncodeCost(const EncoderChoice& identity, int32_t width, int32_t height);
// "<codec>.<profile>.<HW|SW>.<preset>".
std::string GearName(const GearTableEntry& gear);
// Table 0 OpenH264, 1 x264, 2 hardware high, 3 hardware baseline.
const std::vector<GearTableEntry>& GearTable(int index);

class NBRVideoGearAnalysis {
 public:
  NBRVideoGearAnalysis(const GearParams& params, rtc::Clock* clock);
  ~NBRVideoGearAnalysis();

  bool ResetPosition(const EncoderChoice& identity,
                     int32_t bitrate,
                     std::optional<std::pair<int32_t, int32_t>> size);
  std::pair<bool, GearTableEntry> AdaptUp(const GearRequest& request);
  std::pair<bool, GearTableEntry> AdaptDown(const GearRequest& request);
  bool SetResolution(int32_t width, int32_t height);
  // The last `count` records (all when negative or larger), joined "->".
  std::string HistoryToString(int count) const;
  std::vector<GearHistoryRecord> History() const;

  bool valid() const { return valid_; }
  const GearTableEntry& current() const { return current_; }
  const GearParams& params() const { return params_; }

 private:
  void SetInitialPosition(const EncoderChoice& identity,
                          int32_t bitrate,
                          std::optional<std::pair<int32_t, int32_t>> size);
  std::vector<int> Tables() const;
  bool TableUsable(int table, const GearRequest& request) const;
  std::optional<GearTableEntry> FindUpCandidate(int table,
                                                const GearRequest& request);
  std::optional<GearTableEntry> FindDownCandidate(int table,
                                                  const GearRequest& request);
  GearTableEntry SelectBest(const std::vector<GearTableEntry>& candidates);
  double Sustainable(const GearTableEntry& gear,
                     const GearRequest& request,
                     bool up) const;
  void FitFramerate(GearTableEntry* gear, const GearRequest& request, bool up);
  void FitFramerateDown(GearTableEntry* gear, const GearRequest& request);
  void Switch(const GearTableEntry& gear, const GearRequest& request);

  const GearParams params_;
  rtc::Clock* const clock_;
  GearTableEntry current_;
  bool valid_ = false;
  int32_t confirmations_ = 0;
  NBRVideoRingBuffer<GearHistoryRecord> history_;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_GEAR_ANALYSIS_H_
