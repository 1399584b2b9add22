#include "media_engine/perf/nbr_performance_controller.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <sstream>

#include "base/media/nbr_host_info.h"
#include "base/rtc/json.h"
#include "base/rtc/logging.h"
#include "media_engine/config/vexortc_engine_configure.h"

namespace nbr {

namespace nbr_performance_controller {

// Both built-in tables list the levels in the order the controller's
// tables give them and write every constraint as [comparator, threshold].
const char kDefaultPerformanceTable[] = R"({
  "30": [
    {"mem_size": [">", 1000], "cpu_cores": [">=", 4]},
    {"mem_size": [">", 1000], "cpu_cores": [">=", 2], "hyper_times": [">=", 2],
     "cpu_freq": [">=", 1600]}],
  "720p-30fps": [
    {"mem_size": [">=", 7000], "cpu_cores": [">=", 4]},
    {"mem_size": [">=", 7000], "cpu_cores": [">=", 2], "hyper_times": [">=", 2],
     "cpu_freq": [">=", 2200]}],
  "8-fps-share": [
    {"mem_size": [">=", 4000], "cpu_cores": [">=", 4]},
    {"mem_size": [">=", 4000], "cpu_cores": [">=", 2], "hyper_times": [">=", 2],
     "cpu_freq": [">=", 1600]}],
  "15-fps-share": [
    {"mem_size": [">=", 7000], "cpu_cores": [">=", 4]},
    {"mem_size": [">=", 7000], "cpu_cores": [">=", 2], "hyper_times": [">=", 2],
     "cpu_freq": [">=", 2200]}],
  "30-highfps-share": [
    {"mem_size": [">=", 3000], "cpu_cores": [">=", 4]},
    {"mem_size": [">=", 3000], "cpu_cores": [">=", 2], "hyper_times": [">=", 2],
     "cpu_freq": [">=", 1500]}],
  "1080p-sub": [
    {"mem_size": [">=", 4000], "cpu_cores": [">=", 2], "hyper_times": [">=", 2],
     "cpu_freq": [">=", 1600]}],
  "1080p-pub": [
    {"mem_size": [">=", 8000], "cpu_cores": [">=", 8]},
    {"mem_size": [">=", 8000], "cpu_cores": [">=", 6], "hyper_times": [">=", 2],
     "cpu_freq": [">=", 2200]}],
  "4k-sub-share": [
    {"mem_size": [">=", 8000], "cpu_cores": [">=", 8]},
    {"mem_size": [">=", 8000], "cpu_cores": [">=", 6], "hyper_times": [">=", 2],
     "cpu_freq": [">=", 2200]}]
})";

const char kDefaultVideoEnhanceTable[] = R"({
  "SuperResolution": [
    {"mem_size": [">=", 8000], "cpu_cores": [">=", 4]},
    {"mem_size": [">=", 8000], "cpu_cores": [">=", 2], "hyper_times": [">=", 2],
     "cpu_freq": [">=", 2200]}],
  "HDR": [
    {"mem_size": [">", 8000], "cpu_cores": [">=", 4]},
    {"mem_size": [">", 8000], "cpu_cores": [">=", 2], "hyper_times": [">=", 2],
     "cpu_freq": [">=", 1600]}]
})";

bool ParseTable(const std::string& text, Json::Value* root) {
  if (text.empty())
    return false;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), root, &errors);
}

// A JSON number with an integral value in the signed 32-bit range.
bool ReadInt32(const Json::Value& value, int32_t* out) {
  if (!value.isNumeric())
    return false;
  const double number = value.asDouble();
  if (number != static_cast<double>(static_cast<int64_t>(number)) ||
      number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  *out = static_cast<int32_t>(number);
  return true;
}

// Unset is less than any set value.
int CompareOptional(const std::optional<uint32_t>& a,
                    const std::optional<uint32_t>& b) {
  if (a.has_value() != b.has_value())
    return a.has_value() ? 1 : -1;
  if (!a)
    return 0;
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

void LogProfile(const char* name, const MaxVideoProfile& profile) {
  RTC_LOG_M(LM_ENGINE, LS_INFO) << name << ": " << profile.ToString();
}

}  // namespace nbr_performance_controller

namespace npc = nbr_performance_controller;

MaxVideoProfile MaxVideoProfile::Make(uint32_t width,
                                      uint32_t height,
                                      uint32_t fps) {
  MaxVideoProfile profile;
  profile.width = width;
  profile.height = height;
  profile.fps = fps;
  return profile;
}

std::string MaxVideoProfile::ToString() const {
  auto text = [](const std::optional<uint32_t>& value) {
    return value ? std::to_string(*value) : std::string("nil");
  };
  return "width: " + text(width) + ", height: " + text(height) +
         ", fps: " + text(fps) + ", bps: " + text(bps);
}

bool MaxVideoProfile::operator==(const MaxVideoProfile& other) const {
  return width == other.width && height == other.height && fps == other.fps &&
         bps == other.bps;
}

bool MaxVideoProfile::operator<(const MaxVideoProfile& other) const {
  if (width && height && other.width && other.height) {
    const uint64_t area = uint64_t{*width} * *height;
    const uint64_t other_area = uint64_t{*other.width} * *other.height;
    if (area != other_area)
      return area < other_area;
    const int by_fps = npc::CompareOptional(fps, other.fps);
    if (by_fps != 0)
      return by_fps < 0;
    return npc::CompareOptional(bps, other.bps) < 0;
  }
  const int by_width = npc::CompareOptional(width, other.width);
  if (by_width != 0)
    return by_width < 0;
  return npc::CompareOptional(height, other.height) < 0;
}

DeviceCapability NBRPerformanceController::MeasureHost() {
  DeviceCapability capability;
  int threads_per_core = 0;
  const int cores = NbrGetCpuCores(&threads_per_core);
  const int frequency = GetCpuFrequencyMhz();
  const int memory = NbrGetMemoryMb();
  capability.cpu_freq = frequency > 0 ? static_cast<uint32_t>(frequency) : 0;
  capability.cpu_cores = cores > 0 ? static_cast<uint32_t>(cores) : 0;
  capability.hyper_times =
      threads_per_core > 0 ? static_cast<uint32_t>(threads_per_core) : 0;
  capability.mem_size = memory > 0 ? static_cast<uint32_t>(memory) : 0;
  capability.device_model = NbrGetDeviceModel();
  return capability;
}

NBRPerformanceController::NBRPerformanceController()
    : NBRPerformanceController(CapabilitySource(&MeasureHost)) {}

NBRPerformanceController::NBRPerformanceController(
    const CapabilitySource& source)
    : capability_(source ? source() : DeviceCapability()) {
  if (capability_.cpu_freq == 0)
    RTC_LOG_M(LM_ENGINE, LS_WARNING) << "get cpu frequency failed";
  if (capability_.cpu_cores == 0)
    RTC_LOG_M(LM_ENGINE, LS_WARNING) << "get cpu core failed";
  if (capability_.mem_size == 0)
    RTC_LOG_M(LM_ENGINE, LS_WARNING) << "get memory size failed";
  if (capability_.device_model.empty())
    RTC_LOG_M(LM_ENGINE, LS_WARNING) << "get device model failed";
  RTC_LOG_M(LM_ENGINE, LS_DEBUG) << "cpu frequency: " << capability_.cpu_freq;
  RTC_LOG_M(LM_ENGINE, LS_DEBUG)
      << "cpu core: " << capability_.cpu_cores
      << ", hyper_times: " << capability_.hyper_times;
  RTC_LOG_M(LM_ENGINE, LS_DEBUG) << "memory size: " << capability_.mem_size;
}

NBRPerformanceController::NBRPerformanceController(
    const DeviceCapability& capability)
    : capability_(capability) {}

bool NBRPerformanceController::ApplyDefaultTables() {
  Json::Value table;
  if (npc::ParseTable(npc::kDefaultPerformanceTable, &table))
    ApplyPerformanceTable(table);
  Json::Value enhance;
  if (npc::ParseTable(npc::kDefaultVideoEnhanceTable, &enhance))
    ApplyVideoEnhanceTable(enhance);
  return true;
}

bool NBRPerformanceController::MatchConstraint(const Json::Value& constraint,
                                               uint32_t measured) const {
  if (!constraint.isArray() || constraint.size() != 2) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "invalid input: " << rtc::JsonValueToStyledText(constraint);
    return false;
  }
  const Json::Value& first = constraint[0u];
  std::string comparator;
  if (first.isObject() && first.isMember("comparator") &&
      first["comparator"].isString()) {
    comparator = first["comparator"].asString();
  } else if (first.isString()) {
    comparator = first.asString();
  } else {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "invalid input: " << rtc::JsonValueToStyledText(first);
    return false;
  }
  const Json::Value& second = constraint[1u];
  int32_t threshold = 0;
  if (!(second.isObject() && second.isMember("param") &&
        npc::ReadInt32(second["param"], &threshold)) &&
      !npc::ReadInt32(second, &threshold)) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "invalid input: " << rtc::JsonValueToStyledText(second);
    return false;
  }
  if (threshold <= 0)
    return false;
  const uint32_t limit = static_cast<uint32_t>(threshold);
  if (comparator == ">")
    return measured > limit;
  if (comparator == ">=")
    return measured >= limit;
  if (comparator == "==")
    return measured == limit;
  if (comparator == "<=")
    return measured <= limit;
  if (comparator == "<")
    return measured < limit;
  return false;
}

bool NBRPerformanceController::MatchConstraintSet(
    const Json::Value& alternative) const {
  if (!alternative.isObject())
    return false;
  const std::pair<const char*, uint32_t> fields[] = {
      {"mem_size", capability_.mem_size},
      {"cpu_cores", capability_.cpu_cores},
      {"hyper_times", capability_.hyper_times},
      {"cpu_freq", capability_.cpu_freq},
  };
  bool holds = true;
  // Every present constraint is evaluated, so each writes its own lines.
  for (const auto& field : fields) {
    if (alternative.isMember(field.first) &&
        !MatchConstraint(alternative[field.first], field.second)) {
      holds = false;
    }
  }
  return holds;
}

std::pair<bool, bool> NBRPerformanceController::EvaluateLevel(
    const Json::Value& table,
    const std::string& level) const {
  if (!table.isObject() || !table.isMember(level)) {
    RTC_LOG_M(LM_ENGINE, LS_WARNING) << level << " doesn't exit";
    return {false, false};
  }
  const Json::Value& alternatives = table[level];
  if (!alternatives.isArray()) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "invalid input: " << rtc::JsonValueToStyledText(alternatives);
    return {false, false};
  }
  for (const Json::Value& alternative : alternatives) {
    if (MatchConstraintSet(alternative))
      return {true, true};
  }
  RTC_LOG_M(LM_ENGINE, LS_WARNING)
      << "cannot satisfy any constraint of " << level;
  return {true, false};
}

bool NBRPerformanceController::Satisfied(const Json::Value& table,
                                         const char* level) const {
  const std::pair<bool, bool> result = EvaluateLevel(table, level);
  return result.first && result.second;
}

void NBRPerformanceController::ApplyPerformanceTable(const Json::Value& table) {
  RTC_LOG_M(LM_ENGINE, LS_DEBUG)
      << "dynamic performance table:" << rtc::JsonValueToStyledText(table);
  if (Satisfied(table, "1080p-pub"))
    max_video_profiles_.push_back(MaxVideoProfile::Make(1920, 1080, 30));
  if (Satisfied(table, "720p-30fps"))
    max_video_profiles_.push_back(MaxVideoProfile::Make(1280, 720, 30));
  const uint32_t fps = Satisfied(table, "30") ? 30 : 15;
  max_video_profiles_.push_back(MaxVideoProfile::Make(640, 360, fps));
  max_video_profiles_.push_back(MaxVideoProfile::Make(320, 180, fps));
  std::stable_sort(
      max_video_profiles_.begin(), max_video_profiles_.end(),
      [](const MaxVideoProfile& a, const MaxVideoProfile& b) { return b < a; });
  publish_limitation_ = max_video_profiles_.front();

  subscribe_limitation_ = Satisfied(table, "1080p-sub")
                              ? MaxVideoProfile::Make(1920, 1080, 30)
                              : MaxVideoProfile::Make(1280, 720, 30);

  if (Satisfied(table, "15-fps-share"))
    screen_share_limitation_.fps = 15;
  else
    screen_share_limitation_.fps = Satisfied(table, "8-fps-share") ? 8 : 5;
  screen_share_high_fps_limitation_.fps =
      Satisfied(table, "30-highfps-share") ? 30 : 15;

  if (Satisfied(table, "4k-sub-share"))
    screen_subscribe_limitation_ = MaxVideoProfile::Make(3840, 2160, 30);
  else if (Satisfied(table, "2k-sub-share"))
    screen_subscribe_limitation_ = MaxVideoProfile::Make(2560, 1440, 30);
  else if (Satisfied(table, "1080p-sub-share"))
    screen_subscribe_limitation_ = MaxVideoProfile::Make(1920, 1200, 30);
  else
    screen_subscribe_limitation_ = MaxVideoProfile::Make(0, 0, 0);
}

void NBRPerformanceController::ApplyVideoEnhanceTable(
    const Json::Value& table) {
  RTC_LOG_M(LM_ENGINE, LS_DEBUG) << "video enhance performance table:"
                                 << rtc::JsonValueToStyledText(table);
  supported_enhancements_.reset();
  evaluated_enhancements_.reset();
  const std::pair<const char*, int32_t> kinds[] = {
      {"HDR", kVideoEnhancementHDR},
      {"HDR_720P", kVideoEnhancementHDR720P},
      {"SuperResolution", kVideoEnhancementSuperResolution},
      {"SuperResolution4X", kVideoEnhancementSuperResolution4X},
  };
  int32_t supported = 0;
  int32_t evaluated = 0;
  for (const auto& kind : kinds) {
    evaluated |= kind.second;
    if (Satisfied(table, kind.first))
      supported |= kind.second;
  }
  supported_enhancements_ = supported;
  evaluated_enhancements_ = evaluated;
}

void NBRPerformanceController::UpdateFromConfiguration(
    const NBREngineConfigure* configuration) {
  if (!configuration) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "configuration is null";
    return;
  }
  max_video_profiles_.clear();
  for (MaxVideoProfile* profile :
       {&publish_limitation_, &subscribe_limitation_, &screen_share_limitation_,
        &screen_share_high_fps_limitation_, &screen_cast_relay_limitation_,
        &screen_cast_relay_high_fps_limitation_, &screen_cast_p2p_limitation_,
        &screen_cast_p2p_high_fps_limitation_}) {
    *profile = MaxVideoProfile();
  }

  Json::Value root;
  if (!npc::ParseTable(configuration->performance_table, &root)) {
    RTC_LOG_M(LM_ENGINE, LS_INFO)
        << "configuration do not have performance_table";
  } else if (root.isObject() && root.isMember("mac") && !root["mac"].isNull()) {
    ApplyPerformanceTable(root["mac"]);
  }
  Json::Value enhance;
  if (!npc::ParseTable(configuration->video_enhance_perf_table, &enhance)) {
    RTC_LOG_M(LM_ENGINE, LS_INFO)
        << "configuration do not have video_enhance_perf_table";
  } else if (enhance.isObject() && enhance.isMember("mac") &&
             !enhance["mac"].isNull()) {
    ApplyVideoEnhanceTable(enhance["mac"]);
  }

  ApplyMaxEncodeConfig(*configuration);
  ApplyNoScalingConfig(*configuration);
  ApplyScreenMaxResolution(*configuration);
  const std::optional<int32_t>& kbps = configuration->vpm.screen_bitrate_kbps;
  if (kbps && *kbps > 0)
    screen_share_limitation_.bps = static_cast<uint32_t>(*kbps) * 1000u;
}

void NBRPerformanceController::ApplyMaxEncodeConfig(
    const NBREngineConfigure& configuration) {
  const NBRP2pConfig& p2p = configuration.p2p;
  auto apply = [](const std::optional<int32_t>& bits,
                  const std::optional<int32_t>& fps, const char* message,
                  MaxVideoProfile* profile, MaxVideoProfile* high_fps) {
    if (bits)
      profile->bps = static_cast<uint32_t>(*bits);
    else
      profile->bps.reset();
    high_fps->bps = profile->bps;
    if (fps && *fps > 0 &&
        (!profile->fps || static_cast<uint32_t>(*fps) < *profile->fps)) {
      RTC_LOG_M(LM_ENGINE, LS_INFO) << message << *fps;
      profile->fps = static_cast<uint32_t>(*fps);
    }
  };
  apply(p2p.max_encode_bits_for_relay, p2p.max_encode_fps_for_relay,
        "using max_encode_fps_for_relay: ", &screen_cast_relay_limitation_,
        &screen_cast_relay_high_fps_limitation_);
  apply(p2p.max_encode_bits_for_p2p, p2p.max_encode_fps_for_p2p,
        "using max_encode_fps_for_p2p: ", &screen_cast_p2p_limitation_,
        &screen_cast_p2p_high_fps_limitation_);
}

void NBRPerformanceController::ApplyNoScalingConfig(
    const NBREngineConfigure& configuration) {
  const NBRVpmConfig& vpm = configuration.vpm;
  auto frame = [](const ConfigRow3& row) {
    return MaxVideoProfile::Make(static_cast<uint32_t>(row[0]),
                                 static_cast<uint32_t>(row[1]),
                                 static_cast<uint32_t>(row[2]));
  };
  if (vpm.no_scaling_enable.value_or(false)) {
    RTC_LOG_M(LM_ENGINE, LS_INFO)
        << "using no scaling config for screen sharing";
    if (vpm.share_frame_pixels) {
      screen_share_limitation_ = frame(*vpm.share_frame_pixels);
      screen_cast_relay_limitation_ = screen_share_limitation_;
    }
    if (vpm.high_fps_share_frame_pixels) {
      screen_share_high_fps_limitation_ =
          frame(*vpm.high_fps_share_frame_pixels);
      screen_cast_relay_high_fps_limitation_ =
          screen_share_high_fps_limitation_;
    }
  }
  if (vpm.no_scaling_p2p_enable.value_or(false)) {
    if (vpm.p2p_share_frame_pixels) {
      RTC_LOG_M(LM_ENGINE, LS_INFO)
          << "using no scaling config for screen casting";
      screen_cast_p2p_limitation_ = frame(*vpm.p2p_share_frame_pixels);
    }
    if (vpm.p2p_high_fps_share_frame_pixels) {
      screen_cast_p2p_high_fps_limitation_ =
          frame(*vpm.p2p_high_fps_share_frame_pixels);
    }
  }
}

void NBRPerformanceController::ApplyScreenMaxResolution(
    const NBREngineConfigure& configuration) {
  const NBRVpmConfig& vpm = configuration.vpm;
  // Width N and height 1, so that width x height is the pixel budget.
  auto budget = [](const std::optional<int32_t>& pixels,
                   MaxVideoProfile* profile) {
    if (!pixels || *pixels <= 0)
      return false;
    *profile = MaxVideoProfile();
    profile->width = static_cast<uint32_t>(*pixels);
    profile->height = 1;
    return true;
  };
  if (budget(vpm.max_res_share, &screen_share_limitation_)) {
    RTC_LOG_M(LM_ENGINE, LS_INFO) << "SCREEN-set_screen_max_resolution, "
                                  << "max_resolution: " << *vpm.max_res_share;
  }
  budget(vpm.max_res_high_fps_share, &screen_share_high_fps_limitation_);
  budget(vpm.max_res_cast, &screen_cast_relay_limitation_);
  budget(vpm.max_res_high_fps_cast, &screen_cast_relay_high_fps_limitation_);
  budget(vpm.max_res_p2p, &screen_cast_p2p_limitation_);
  budget(vpm.max_res_high_fps_p2p, &screen_cast_p2p_high_fps_limitation_);
}

MaxVideoProfile NBRPerformanceController::GetPublishLimitation() const {
  npc::LogProfile("publish_limitation", publish_limitation_);
  return publish_limitation_;
}
MaxVideoProfile NBRPerformanceController::GetSubscribeLimitation() const {
  npc::LogProfile("subscribe_limitation", subscribe_limitation_);
  return subscribe_limitation_;
}
MaxVideoProfile NBRPerformanceController::GetScreenShareLimitation() const {
  npc::LogProfile("screen_share_limitation", screen_share_limitation_);
  return screen_share_limitation_;
}
MaxVideoProfile NBRPerformanceController::GetScreenShareHighFpsLimitation()
    const {
  npc::LogProfile("screen_share_high_fps_limitation",
                  screen_share_high_fps_limitation_);
  return screen_share_high_fps_limitation_;
}
MaxVideoProfile NBRPerformanceController::GetScreenCastRelayLimitation() const {
  npc::LogProfile("screen_cast_relay_limitation",
                  screen_cast_relay_limitation_);
  return screen_cast_relay_limitation_;
}
MaxVideoProfile NBRPerformanceController::GetScreenCastRelayHighFpsLimitation()
    const {
  npc::LogProfile("screen_cast_relay_high_fps_limitation",
                  screen_cast_relay_high_fps_limitation_);
  return screen_cast_relay_high_fps_limitation_;
}
MaxVideoProfile NBRPerformanceController::GetScreenCastP2PLimitation() const {
  npc::LogProfile("screen_cast_p2p_limitation", screen_cast_p2p_limitation_);
  return screen_cast_p2p_limitation_;
}
MaxVideoProfile NBRPerformanceController::GetScreenCastP2PHighFpsLimitation()
    const {
  npc::LogProfile("screen_cast_p2p_high_fps_limitation",
                  screen_cast_p2p_high_fps_limitation_);
  return screen_cast_p2p_high_fps_limitation_;
}
MaxVideoProfile NBRPerformanceController::GetScreenSubscribeLimitation() const {
  npc::LogProfile("screen_subscribe_limitation", screen_subscribe_limitation_);
  return screen_subscribe_limitation_;
}

std::vector<MaxVideoProfile> NBRPerformanceController::GetMaxVideoProfiles()
    const {
  RTC_LOG_M(LM_ENGINE, LS_INFO) << "max_video_profiles: ";
  for (const MaxVideoProfile& profile : max_video_profiles_)
    RTC_LOG_M(LM_ENGINE, LS_INFO) << profile.ToString();
  return max_video_profiles_;
}

bool NBRPerformanceController::IsVideoEnhancementSupported(
    int32_t kinds) const {
  return (supported_enhancements_.value_or(0) & kinds & 15) != 0;
}

MaxVideoProfile* NBRPerformanceController::MutableLimitationForTesting(
    const std::string& name) {
  MaxVideoProfile* const fields[] = {
      &publish_limitation_,
      &subscribe_limitation_,
      &screen_subscribe_limitation_,
      &screen_share_limitation_,
      &screen_share_high_fps_limitation_,
      &screen_cast_relay_limitation_,
      &screen_cast_relay_high_fps_limitation_,
      &screen_cast_p2p_limitation_,
      &screen_cast_p2p_high_fps_limitation_,
  };
  const char* const names[] = {
      "publish_limitation",
      "subscribe_limitation",
      "screen_subscribe_limitation",
      "screen_share_limitation",
      "screen_share_high_fps_limitation",
      "screen_cast_relay_limitation",
      "screen_cast_relay_high_fps_limitation",
      "screen_cast_p2p_limitation",
      "screen_cast_p2p_high_fps_limitation",
  };
  for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) {
    if (name == names[i])
      return fields[i];
  }
  return nullptr;
}

}  // namespace nbr
