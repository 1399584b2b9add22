#include "video/nbr_video_gear_analysis.h"

#include <stdio.h>

#include <algorithm>
#include <cmath>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_config.h"

namespace nbr {

namespace nbr_video_gear_analysis {

constexpr int64_t kMinGearPixels = 129600;
constexpr double kCostUnitPixels = 28800.0;  // 240 x 120
constexpr int32_t kLowestWidth = 240;
constexpr int32_t kLowestHeight = 120;
constexpr int32_t kBitrateUpgradeStep = 200000;
constexpr int kOpenH264Table = 0;
constexpr int kX264Table = 1;
constexpr int kHwHighTable = 2;
constexpr int kHwBaselineTable = 3;

const EncoderChoice kOpenH264Identity{MakeVideoCodecConfig(0, 1, 2, 2),
                                      kEncoderPresetMedium};
const EncoderChoice kX264Identity{MakeVideoCodecConfig(0, 1, 2, 3),
                                  kEncoderPresetFast};
const EncoderChoice kHwHighIdentity{MakeVideoCodecConfig(0, 2, 5, 14),
                                    kEncoderPresetMedium};
const EncoderChoice kHwBaselineIdentity{MakeVideoCodecConfig(0, 2, 2, 14),
                                        kEncoderPresetMedium};

const EncoderChoice& TableIdentity(int table) {
  switch (table) {
    case kX264Table:
      return kX264Identity;
    case kHwHighTable:
      return kHwHighIdentity;
    case kHwBaselineTable:
      return kHwBaselineIdentity;
    default:
      return kOpenH264Identity;
  }
}

struct Row {
  int32_t width, height, fps, bitrate;
  float score, cost;
};

std::vector<GearTableEntry> MakeTable(const EncoderChoice& identity,
                                      const std::vector<Row>& rows) {
  std::vector<GearTableEntry> table;
  for (const Row& r : rows) {
    GearTableEntry e;
    e.config = identity.config;
    e.preset = identity.preset;
    e.width = r.width;
    e.height = r.height;
    e.framerate = r.fps;
    e.bitrate = r.bitrate;
    e.score = r.score;
    e.cost = r.cost;
    table.push_back(e);
  }
  return table;
}

const std::vector<Row>& HardwareRows() {
  static const std::vector<Row> rows = {
      {1280, 720, 15, 1600000, 1.967f, 1.0f},
      {1280, 720, 9, 1400000, 1.902f, 1.0f},
      {960, 540, 15, 1200000, 1.827f, 1.0f},
      {960, 540, 9, 1000000, 1.739f, 1.0f},
      {960, 540, 9, 800000, 1.631f, 1.0f},
      {640, 360, 15, 600000, 1.491f, 1.0f},
      {640, 360, 12, 400000, 1.294f, 1.0f},
      {480, 270, 12, 200000, 0.958f, 1.0f},
  };
  return rows;
}

int TableOf(const EncoderChoice& identity) {
  for (int table = 0; table < 4; ++table) {
    if (GearIdentitiesMatch(identity, TableIdentity(table)))
      return table;
  }
  return -1;
}

bool Allowed(const EncoderChoice& identity,
             const std::vector<EncoderChoice>& allowed) {
  for (const EncoderChoice& choice : allowed) {
    if (GearIdentitiesMatch(identity, choice))
      return true;
  }
  return false;
}

// Codec, implementation and profile equal with engines equal or either 14.
bool ConfigsCompatible(const VideoCodecConfig& a, const VideoCodecConfig& b) {
  return a.codec_type == b.codec_type && a.implementation == b.implementation &&
         a.profile == b.profile &&
         (a.engine == b.engine || a.engine == kVideoEngineAny ||
          b.engine == kVideoEngineAny);
}

int32_t ClampFramerate(double fps, const GearRequest& request) {
  double value = std::isfinite(fps) ? fps : 0.0;
  value = std::min(value, static_cast<double>(request.max_framerate));
  value = std::max(value, static_cast<double>(request.min_framerate));
  return static_cast<int32_t>(value);
}

void Resize(GearTableEntry* gear, int32_t width, int32_t height) {
  gear->width = width;
  gear->height = height;
  gear->cost = EncodeCost(gear->identity(), width, height);
}

const char* ReasonText(int32_t reason) {
  switch (reason) {
    case kGearReasonPerf:
      return "perf";
    case kGearReasonQp:
      return "qp";
    case kGearReasonBr:
      return "br";
    default:
      return "unknown";
  }
}

}  // namespace nbr_video_gear_analysis

namespace vga = nbr_video_gear_analysis;

bool GearIdentitiesMatch(const EncoderChoice& a, const EncoderChoice& b) {
  return vga::ConfigsCompatible(a.config, b.config) && a.preset == b.preset;
}

bool GearEligible(int64_t pixels,
                  const VideoCodecConfig& config,
                  int32_t preset,
                  bool hardware_allowed) {
  if (pixels < vga::kMinGearPixels || config.codec_type != kVideoCodecH264)
    return false;
  if (config.implementation == kVideoCodecImplHardware)
    return hardware_allowed;
  if (config.implementation != kVideoCodecImplSoftware)
    return false;
  return (preset == kEncoderPresetFast && config.engine == kVideoEngineX264) ||
         (preset == kEncoderPresetMedium &&
          config.engine == kVideoEngineOpenH264);
}

float EncodeCost(const EncoderChoice& identity, int32_t width, int32_t height) {
  if (identity.config.implementation == kVideoCodecImplHardware)
    return 1.0f;
  const double pixels = static_cast<double>(width) * height;
  const double o =
      std::max(pixels, vga::kCostUnitPixels) / vga::kCostUnitPixels;
  const double f = identity.config.engine == kVideoEngineOpenH264
                       ? 4.2584 * o - 0.051 * o * o - 1.489
                       : 1.4018 * o - 0.0101 * o * o + 1.4902;
  return static_cast<float>(f / 2.88);
}

std::string GearName(const GearTableEntry& gear) {
  static const char* const kProfiles[] = {"CBP", "BP", "MP", "CHP", "HP"};
  const char* profile = gear.config.profile >= 1 && gear.config.profile <= 5
                            ? kProfiles[gear.config.profile - 1]
                            : "unknown";
  const char* impl =
      gear.config.implementation == kVideoCodecImplHardware   ? "HW"
      : gear.config.implementation == kVideoCodecImplSoftware ? "SW"
                                                              : "unknown";
  const char* preset = gear.preset == kEncoderPresetFast     ? "fast"
                       : gear.preset == kEncoderPresetMedium ? "medium"
                                                             : "unknown";
  return std::string(VideoCodecConfigName(gear.config)) + "." + profile + "." +
         impl + "." + preset;
}

const std::vector<GearTableEntry>& GearTable(int index) {
  static const std::vector<GearTableEntry> tables[4] = {
      vga::MakeTable(vga::kOpenH264Identity,
                     {{1280, 720, 15, 1600000, 1.902f, 28.35f},
                      {1280, 720, 9, 1400000, 1.827f, 28.35f},
                      {960, 540, 15, 1200000, 1.827f, 20.35f},
                      {960, 540, 9, 1000000, 1.739f, 20.35f},
                      {960, 540, 9, 800000, 1.631f, 20.35f},
                      {640, 360, 15, 600000, 1.491f, 10.17f},
                      {640, 360, 12, 400000, 1.294f, 10.17f},
                      {480, 270, 12, 200000, 0.958f, 5.77f}}),
      vga::MakeTable(vga::kX264Identity,
                     {{1280, 720, 15, 1600000, 1.902f, 12.49f},
                      {1280, 720, 9, 1400000, 1.827f, 12.49f},
                      {960, 540, 15, 1200000, 1.827f, 8.14f},
                      {960, 540, 9, 1000000, 1.753f, 8.14f},
                      {960, 540, 6, 800000, 1.587f, 8.14f},
                      {640, 360, 12, 600000, 1.373f, 4.18f},
                      {640, 360, 6, 400000, 1.072f, 4.18f},
                      {480, 270, 9, 200000, 0.558f, 2.63f}}),
      vga::MakeTable(vga::kHwHighIdentity, vga::HardwareRows()),
      vga::MakeTable(vga::kHwBaselineIdentity, vga::HardwareRows()),
  };
  return tables[index >= 0 && index < 4 ? index : 0];
}

NBRVideoGearAnalysis::NBRVideoGearAnalysis(const GearParams& params,
                                           rtc::Clock* clock)
    : params_(params),
      clock_(clock ? clock : rtc::GetRealTimeClock()),
      history_(5, true) {}

NBRVideoGearAnalysis::~NBRVideoGearAnalysis() = default;

bool NBRVideoGearAnalysis::ResetPosition(
    const EncoderChoice& identity,
    int32_t bitrate,
    std::optional<std::pair<int32_t, int32_t>> size) {
  const EncoderChoice current = current_.identity();
  if (valid_ && (GearIdentitiesMatch(current, vga::kOpenH264Identity) ||
                 GearIdentitiesMatch(current, vga::kX264Identity))) {
    RTC_LOG(LS_INFO) << "current pos is valid, don't need to reset again!";
    return true;
  }
  const int table = vga::TableOf(identity);
  const bool known = table == vga::kOpenH264Table || table == vga::kX264Table ||
                     (params_.allow_hardware && table >= vga::kHwHighTable);
  const bool size_ok = !size || (size->first > 0 && size->second > 0);
  if (bitrate > 0 && known && size_ok) {
    SetInitialPosition(identity, bitrate, size);
    return true;
  }
  RTC_LOG(LS_WARNING) << "set initialized pos failed, codec: "
                      << EncoderChoiceText(identity) << ", bitrate: " << bitrate
                      << ", width: " << (size ? size->first : 0)
                      << ", height: " << (size ? size->second : 0);
  return false;
}

void NBRVideoGearAnalysis::SetInitialPosition(
    const EncoderChoice& identity,
    int32_t bitrate,
    std::optional<std::pair<int32_t, int32_t>> size) {
  const std::vector<GearTableEntry>& table = GearTable(vga::TableOf(identity));
  static const int32_t kThresholds[] = {1599999, 1399999, 1199999, 999999,
                                        799999,  599999,  399999,  199999};
  size_t index = table.size() - 1;
  for (size_t k = 0; k < 8; ++k) {
    if (bitrate > kThresholds[k]) {
      index = k;
      break;
    }
  }
  GearTableEntry gear = table[index];
  if (size)
    vga::Resize(&gear, size->first, size->second);
  GearHistoryRecord record;
  record.gear = gear;
  record.reason = kGearReasonBr;
  record.target_bps = bitrate;
  record.time_ms = clock_->TimeInMilliseconds();
  history_.Push(record);
  current_ = gear;
  valid_ = true;
}

bool NBRVideoGearAnalysis::SetResolution(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0)
    return false;
  vga::Resize(&current_, width, height);
  return true;
}

std::vector<int> NBRVideoGearAnalysis::Tables() const {
  if (params_.allow_hardware) {
    return {vga::kOpenH264Table, vga::kX264Table, vga::kHwHighTable,
            vga::kHwBaselineTable};
  }
  return {vga::kOpenH264Table, vga::kX264Table};
}

bool NBRVideoGearAnalysis::TableUsable(int table,
                                       const GearRequest& request) const {
  const EncoderChoice& identity = vga::TableIdentity(table);
  if (request.codec_pinned &&
      !GearIdentitiesMatch(identity, current_.identity())) {
    return false;
  }
  return vga::Allowed(identity, request.allowed);
}

std::optional<GearTableEntry> NBRVideoGearAnalysis::FindUpCandidate(
    int table_index,
    const GearRequest& request) {
  if (!TableUsable(table_index, request))
    return std::nullopt;
  const std::vector<GearTableEntry>& table = GearTable(table_index);
  int start = -1;
  for (size_t k = 0; k < table.size(); ++k) {
    if (table[k].bitrate == current_.bitrate) {
      start = static_cast<int>(k);
      break;
    }
  }
  if (start < 0)
    return std::nullopt;
  const double avg_rate = 1.0 + params_.avg_delay_overflow_rate;
  const double max_rate = 1.0 + params_.max_delay_overflow_rate;
  const int32_t budget = std::min(request.target_bps, request.max_bitrate);
  int found = -1;
  for (int k = start; k >= 0; --k) {
    const GearTableEntry& row = table[static_cast<size_t>(k)];
    const double relative = row.cost / current_.cost;
    const double frame_ms = 1000.0 / row.framerate;
    if (std::round(frame_ms / (avg_rate * relative)) >= request.avg_encode_ms &&
        std::round(frame_ms / (max_rate * relative)) >= request.max_encode_ms &&
        budget >= row.bitrate) {
      found = k;
    }
  }
  if (found < 0)
    return std::nullopt;
  return table[static_cast<size_t>(found)];
}

std::optional<GearTableEntry> NBRVideoGearAnalysis::FindDownCandidate(
    int table_index,
    const GearRequest& request) {
  if (!TableUsable(table_index, request))
    return std::nullopt;
  const std::vector<GearTableEntry>& table = GearTable(table_index);
  size_t start = table.size();
  for (size_t k = 0; k < table.size(); ++k) {
    if (table[k].bitrate < current_.bitrate) {
      start = k;
      break;
    }
  }
  for (size_t k = start; k < table.size(); ++k) {
    const GearTableEntry& row = table[k];
    if (std::round(1000.0 / row.framerate * current_.cost / row.cost) >=
            request.avg_encode_ms &&
        request.target_bps >= row.bitrate) {
      return row;
    }
  }
  return std::nullopt;
}

GearTableEntry NBRVideoGearAnalysis::SelectBest(
    const std::vector<GearTableEntry>& candidates) {
  const EncoderChoice current = current_.identity();
  size_t best = 0;
  double best_value = 0.0;
  for (size_t k = 0; k < candidates.size(); ++k) {
    const EncoderChoice identity = candidates[k].identity();
    double cost = params_.diff_codec_cost;
    if (GearIdentitiesMatch(identity, current))
      cost = params_.same_preset_cost;
    else if (vga::ConfigsCompatible(identity.config, current.config))
      cost = params_.diff_preset_cost;
    const double value = candidates[k].score - cost;
    if (k == 0 || value > best_value) {
      best = k;
      best_value = value;
    }
  }
  return candidates[best];
}

double NBRVideoGearAnalysis::Sustainable(const GearTableEntry& gear,
                                         const GearRequest& request,
                                         bool up) const {
  const double rate =
      up ? params_.avg_delay_overflow_rate : params_.downgrade_overflow_rate;
  // An encode time of 0 counts as 1 ms, so that nothing divides by zero.
  const double encode_ms = std::max(request.avg_encode_ms, 1);
  return 1000.0 / ((rate + 1.0) * encode_ms * gear.cost / current_.cost);
}

void NBRVideoGearAnalysis::FitFramerate(GearTableEntry* gear,
                                        const GearRequest& request,
                                        bool up) {
  double fps = 0.0;
  const int64_t limit_pixels =
      request.resolution_limit
          ? static_cast<int64_t>(request.resolution_limit->first) *
                request.resolution_limit->second
          : 0;
  if (request.resolution_limit && gear->pixels() < limit_pixels) {
    const double old_pixels = static_cast<double>(gear->pixels());
    const double ratio =
        static_cast<double>(request.target_bps) / gear->bitrate;
    const double scaled = gear->framerate * ratio * old_pixels / limit_pixels;
    vga::Resize(gear, request.resolution_limit->first,
                request.resolution_limit->second);
    fps = std::min(Sustainable(*gear, request, up), scaled);
  } else if (gear->width > request.width || gear->height > request.height) {
    vga::Resize(gear, request.width, request.height);
    fps = Sustainable(*gear, request, up);
  } else {
    fps = std::min(Sustainable(*gear, request, up),
                   static_cast<double>(request.target_bps) * gear->framerate /
                       gear->bitrate);
  }
  gear->framerate = vga::ClampFramerate(fps, request);
}

void NBRVideoGearAnalysis::FitFramerateDown(GearTableEntry* gear,
                                            const GearRequest& request) {
  double e = 0.0;
  if (request.reason == kGearReasonBr) {
    e = static_cast<double>(request.target_bps) * gear->framerate /
        gear->bitrate;
  } else if (request.reason == kGearReasonPerf) {
    e = Sustainable(*gear, request, false);
  }
  const int32_t floor =
      request.framerate_floor.value_or(params_.min_framerate_threshold);
  const int32_t limit_w = request.resolution_limit
                              ? request.resolution_limit->first
                              : vga::kLowestWidth;
  const int32_t limit_h = request.resolution_limit
                              ? request.resolution_limit->second
                              : vga::kLowestHeight;
  const int64_t limit_pixels = static_cast<int64_t>(limit_w) * limit_h;
  if ((e < floor && limit_pixels < gear->pixels()) ||
      gear->pixels() < limit_pixels) {
    const double old_pixels = static_cast<double>(gear->pixels());
    vga::Resize(gear, limit_w, limit_h);
    const double fps =
        std::min(e * old_pixels / static_cast<double>(limit_pixels),
                 Sustainable(*gear, request, false));
    gear->framerate = vga::ClampFramerate(fps, request);
    return;
  }
  gear->framerate = vga::ClampFramerate(e, request);
}

void NBRVideoGearAnalysis::Switch(const GearTableEntry& gear,
                                  const GearRequest& request) {
  confirmations_ = 0;
  current_ = gear;
  GearHistoryRecord record;
  record.gear = gear;
  record.reason = request.reason;
  record.avg_encode_ms = request.avg_encode_ms;
  record.max_encode_ms = request.max_encode_ms;
  record.target_bps = request.target_bps;
  record.time_ms = clock_->TimeInMilliseconds();
  history_.Push(record);
}

std::pair<bool, GearTableEntry> NBRVideoGearAnalysis::AdaptUp(
    const GearRequest& request) {
  const std::pair<bool, GearTableEntry> unchanged{false, current_};
  if (!valid_ || request.direction != kGearUp ||
      request.target_bps <= current_.bitrate) {
    return unchanged;
  }
  if (request.reason == kGearReasonBr &&
      static_cast<int64_t>(request.target_bps) <
          static_cast<int64_t>(current_.bitrate) + vga::kBitrateUpgradeStep) {
    return unchanged;
  }
  std::vector<GearTableEntry> candidates;
  for (int table : Tables()) {
    if (auto found = FindUpCandidate(table, request))
      candidates.push_back(*found);
  }
  if (candidates.empty())
    return unchanged;
  GearTableEntry best = SelectBest(candidates);
  FitFramerate(&best, request, true);
  // The current gear's own row at the frame rate it already runs is no step.
  if (GearIdentitiesMatch(best.identity(), current_.identity()) &&
      best.width == current_.width && best.height == current_.height &&
      best.bitrate == current_.bitrate &&
      best.framerate == current_.framerate) {
    return unchanged;
  }
  const bool same_encoder_and_size =
      vga::ConfigsCompatible(best.config, current_.config) &&
      best.width == current_.width && best.height == current_.height;
  if (!same_encoder_and_size &&
      confirmations_ < params_.upgrade_confirmations) {
    ++confirmations_;
    return unchanged;
  }
  Switch(best, request);
  return {true, current_};
}

std::pair<bool, GearTableEntry> NBRVideoGearAnalysis::AdaptDown(
    const GearRequest& request) {
  const std::pair<bool, GearTableEntry> unchanged{false, current_};
  if (!valid_ || request.target_bps <= 0 || request.direction != kGearDown)
    return unchanged;
  confirmations_ = 0;
  // In single precision, as the rate is configured: a decline rate of 0.2
  // puts the threshold at exactly 80 percent.
  const float threshold = (1.0f - params_.bitrate_decline_rate) *
                          static_cast<float>(current_.bitrate);
  if (request.reason == kGearReasonBr &&
      static_cast<float>(request.target_bps) > threshold) {
    return unchanged;
  }
  std::vector<GearTableEntry> candidates;
  for (int table : Tables()) {
    if (auto found = FindDownCandidate(table, request))
      candidates.push_back(*found);
  }
  if (candidates.empty()) {
    int table = vga::TableOf(current_.identity());
    if (table < 0)
      table = vga::kOpenH264Table;
    if (!request.codec_pinned && request.reason == kGearReasonPerf &&
        vga::Allowed(vga::kX264Identity, request.allowed)) {
      table = vga::kX264Table;
    }
    GearTableEntry lowest = GearTable(table).back();
    FitFramerateDown(&lowest, request);
    Switch(lowest, request);
    return {true, current_};
  }
  GearTableEntry best = SelectBest(candidates);
  const double encode_ms = std::max(request.avg_encode_ms, 1);
  const int32_t floor =
      request.framerate_floor.value_or(params_.min_framerate_threshold);
  const bool size_only =
      vga::ConfigsCompatible(best.config, current_.config) &&
      best.preset == current_.preset &&
      (best.width != current_.width || best.height != current_.height);
  // The frame rate the encoder keeps up with; the frame rate alone is
  // lowered only when that is below the current one (never raised on a
  // downgrade).
  const int32_t sustained = static_cast<int32_t>(
      std::min(static_cast<double>(request.max_framerate), 1000.0 / encode_ms));
  if (size_only && 1000.0 / encode_ms >= floor && floor < current_.framerate &&
      request.target_bps >= current_.bitrate &&
      sustained < current_.framerate) {
    GearTableEntry kept = current_;
    kept.framerate = sustained;
    Switch(kept, request);
    return {true, current_};
  }
  FitFramerate(&best, request, false);
  Switch(best, request);
  return {true, current_};
}

std::vector<GearHistoryRecord> NBRVideoGearAnalysis::History() const {
  return history_.Snapshot();
}

std::string NBRVideoGearAnalysis::HistoryToString(int count) const {
  const std::vector<GearHistoryRecord> records = history_.Snapshot();
  size_t first = 0;
  if (count >= 0 && static_cast<size_t>(count) < records.size())
    first = records.size() - static_cast<size_t>(count);
  std::string text;
  for (size_t k = first; k < records.size(); ++k) {
    const GearHistoryRecord& r = records[k];
    char cost[32];
    snprintf(cost, sizeof(cost), "%.2f", r.gear.cost);
    if (!text.empty())
      text += "->";
    text += "<" + GearName(r.gear) + "," + std::to_string(r.gear.width) + "x" +
            std::to_string(r.gear.height) + "," +
            std::to_string(r.gear.framerate) + "," +
            std::to_string(r.gear.bitrate / 1000) + ">{" +
            vga::ReasonText(r.reason) + "," + std::to_string(r.avg_encode_ms) +
            "," + std::to_string(r.max_encode_ms) + "," +
            std::to_string(r.target_bps / 1000) + "," + cost + "," +
            std::to_string(r.time_ms) + "}";
  }
  return text;
}

}  // namespace nbr
