#include "engine/media_manager/media_control_configer.h"

#include <json/json.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "base/engine/engine_log.h"
#include "base/rtc/logging.h"
#include "engine/kit/kit_operation.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace media_control_configer {

Json::Value SolutionJson(const VideoEncodeProfile& p) {
  Json::Value value(Json::objectValue);
  value["width"] = p.width;
  value["height"] = p.height;
  value["fps"] = p.fps;
  value["maxSendKbps"] = p.max_send_kbps;
  value["scaleMode"] = p.scale_mode;
  value["codecName"] = p.codec_name;
  value["codecMode"] = p.codec_mode;
  value["encodePreference"] = p.encode_preference;
  return value;
}

std::string StyledText(const Json::Value& value) {
  std::ostringstream out;
  Json::StyledStreamWriter writer("\t");
  writer.write(out, value);
  return out.str();
}

std::string CompactText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

int64_t Pixels(const VideoEncodeProfile& p) {
  return static_cast<int64_t>(static_cast<int32_t>(
      static_cast<uint32_t>(p.width) * static_cast<uint32_t>(p.height)));
}

int32_t PixelRate(const VideoEncodeProfile& p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p.width) *
                              static_cast<uint32_t>(p.height) *
                              static_cast<uint32_t>(p.fps));
}

VideoEncodeProfile Ladder(int32_t w, int32_t h, int32_t fps) {
  VideoEncodeProfile p;
  p.width = w;
  p.height = h;
  p.fps = fps;
  p.max_send_kbps = -2;
  p.encode_preference = 1;
  return p;
}

const std::vector<VideoEncodeProfile>& StandardResolutionLadder() {
  static const auto* table = new std::vector<VideoEncodeProfile>{
      Ladder(1920, 1080, 30), Ladder(1280, 720, 30), Ladder(1120, 630, 30),
      Ladder(960, 540, 30),   Ladder(800, 450, 30),  Ladder(640, 360, 30),
      Ladder(480, 270, 15),   Ladder(320, 180, 15),  Ladder(256, 144, 15),
      Ladder(160, 90, 15)};
  return *table;
}

uint32_t KeyOfKind(MediaProfileKind kind) {
  switch (kind) {
    case kProfileCameraPublish:
      return MediaControlConfiger::kKeyMaxPublish;
    case kProfileScreenSharePublish:
      return MediaControlConfiger::kKeyMaxPublishScreenShare;
    case kProfileScreenShareHighFpsPublish:
      return MediaControlConfiger::kKeyMaxPublishScreenShareHighFps;
    case kProfileScreenCastPublish:
      return MediaControlConfiger::kKeyMaxPublishScreen;
    case kProfileScreenCastHighFpsPublish:
      return MediaControlConfiger::kKeyMaxPublishScreenHighFps;
    case kProfileP2pScreenPublish:
      return MediaControlConfiger::kKeyMaxPublishP2PScreen;
    case kProfileP2pScreenHighFpsPublish:
      return MediaControlConfiger::kKeyMaxPublishP2PScreenHighFps;
    case kProfileCameraSubscribe:
      return MediaControlConfiger::kKeyMaxSubscribe;
    case kProfileScreenSubscribe:
      return MediaControlConfiger::kKeyMaxScreenSubscribe;
  }
  return MediaControlConfiger::kKeyCount;
}

std::string FourValues(const char* head, const VideoEncodeProfile& p) {
  std::ostringstream text;
  text << head << " width: " << p.width << " height: " << p.height
       << " fps: " << p.fps << " max_send_kbps " << p.max_send_kbps;
  return text.str();
}

// The object of `key` when present as an object of type T; a key holding
// anything else reads as absent, with a warning that names it.
template <typename T>
const T* ServerObject(const nbr::NBRMessageFieldMap& config, int32_t key) {
  const nbr::NbrMessageValue* value = config.find(key);
  if (!value)
    return nullptr;
  const T* object = dynamic_cast<const T*>(value->object().get());
  if (!object) {
    RTC_LOG_M(LM_ENGINE, LS_WARNING) << "video server config key " << key
                                     << " has an unexpected type, ignored";
  }
  return object;
}

std::optional<int32_t> ServerInt(const nbr::NBRMessageFieldMap& config,
                                 int32_t key) {
  if (!config.contains(key))
    return std::nullopt;
  std::optional<int32_t> value = config.get_int(key);
  if (!value) {
    RTC_LOG_M(LM_ENGINE, LS_WARNING) << "video server config key " << key
                                     << " has an unexpected type, ignored";
  }
  return value;
}

}  // namespace media_control_configer

namespace mcc = media_control_configer;

std::string VideoSolutionsToJson(
    const std::vector<VideoEncodeProfile>& profiles) {
  Json::Value list(Json::arrayValue);
  for (const VideoEncodeProfile& p : profiles)
    list.append(mcc::SolutionJson(p));
  return mcc::StyledText(list);
}

std::string VideoSolutionToJson(const VideoEncodeProfile& profile) {
  return mcc::StyledText(mcc::SolutionJson(profile));
}

std::string MediaControlConfiger::VideoEncodeProfileToJson(
    const VideoEncodeProfile& p) {
  return mcc::CompactText(mcc::SolutionJson(p));
}

std::string MediaControlConfiger::VideoEncodeProfilesToJson(
    const std::vector<VideoEncodeProfile>& profiles) {
  Json::Value list(Json::arrayValue);
  for (const VideoEncodeProfile& p : profiles)
    list.append(mcc::SolutionJson(p));
  return mcc::CompactText(list);
}

VideoEncodeProfile MediaControlConfiger::DefaultCameraProfile() {
  VideoEncodeProfile p;
  p.width = 640;
  p.height = 360;
  p.fps = 15;
  p.max_send_kbps = 600;
  p.encode_preference = 1;
  return p;
}

MediaControlConfiger::MediaControlConfiger() = default;

MediaControlConfiger::MediaControlConfiger(const EngineContextRef& engine)
    : engine_(engine) {
  if (auto dispatcher = GetVideoVpaasDispatcher(engine).lock()) {
    dispatcher->AddObserver(this);
    registered_ = true;
  }
}

MediaControlConfiger::~MediaControlConfiger() {
  if (!registered_ || !engine_)
    return;
  if (auto dispatcher = GetVideoVpaasDispatcher(*engine_).lock())
    dispatcher->RemoveObserver(this);
}

void MediaControlConfiger::Report(const std::string& message,
                                  const char* api_name) {
  if (!engine_)
    return;
  ReportRtcInvokeStatus(*engine_, KitRoomKey(*engine_), message, 0, api_name,
                        std::string(), 0);
}

MediaProfileLimit MediaControlConfiger::GetProfile(MediaProfileKind kind) {
  const uint32_t key = mcc::KeyOfKind(kind);
  const bool screen =
      kind != kProfileCameraPublish && kind != kProfileCameraSubscribe;
  const VideoEncodeProfile p =
      GetLimit(key, screen ? 2 : 1, kind == kProfileScreenSubscribe ? 3 : 0);
  MediaProfileLimit limit;
  limit.width = p.width;
  limit.height = p.height;
  limit.frame_rate = p.fps;
  limit.kbps = p.max_send_kbps;
  limit.further = {p.scale_mode, p.codec_name, p.codec_mode,
                   p.encode_preference};
  return limit;
}

void MediaControlConfiger::SetProfile(MediaProfileKind kind,
                                      const MediaProfileLimit& limit) {
  VideoEncodeProfile p;
  p.width = limit.width;
  p.height = limit.height;
  p.fps = limit.frame_rate;
  p.max_send_kbps = limit.kbps;
  int32_t* further[] = {&p.scale_mode, &p.codec_name, &p.codec_mode,
                        &p.encode_preference};
  for (size_t i = 0; i < limit.further.size() && i < 4; ++i)
    *further[i] = limit.further[i];
  switch (kind) {
    case kProfileCameraPublish:
      SetMaxPublishProfile(p);
      break;
    case kProfileScreenSharePublish:
      SetMaxPublishScreenShareProfile(p);
      break;
    case kProfileScreenShareHighFpsPublish:
      SetMaxPublishScreenShareHighFpsProfile(p);
      break;
    case kProfileScreenCastPublish:
      SetMaxPublishScreenProfile(p);
      break;
    case kProfileScreenCastHighFpsPublish:
      SetMaxPublishScreenHighFpsProfile(p);
      break;
    case kProfileP2pScreenPublish:
      SetMaxPublishP2PScreenProfile(p);
      break;
    case kProfileP2pScreenHighFpsPublish:
      SetMaxPublishP2PScreenHighFpsProfile(p);
      break;
    case kProfileCameraSubscribe:
      SetMaxSubscribeProfile(p);
      break;
    case kProfileScreenSubscribe:
      SetMaxScreenSubscribeProfile(p);
      break;
  }
}

std::map<std::string, bool> MediaControlConfiger::GetFlagMap6() {
  return GetValue(kKeyFlagMap6, std::map<std::string, bool>());
}

void MediaControlConfiger::SetFlagMap6(
    const std::map<std::string, bool>& flags) {
  SetValue(kKeyFlagMap6, flags);
}

void MediaControlConfiger::SetScreenVideoProfile(
    const VideoEncodeProfile& profile) {
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
      << "SCREEN-SetScreenVideoProfile, width: " << profile.width
      << ", height: " << profile.height << ", fps: " << profile.fps
      << ", kbps: " << profile.max_send_kbps;
  SetValue(kKeyScreenProfile, profile);
}

VideoEncodeProfile MediaControlConfiger::GetScreenVideoProfile() {
  VideoEncodeProfile fallback;
  fallback.width = 1920;
  fallback.height = 1080;
  fallback.fps = 15;
  fallback.max_send_kbps = -1;
  fallback.scale_mode = 3;
  fallback.encode_preference = 2;
  const VideoEncodeProfile p = GetValue(kKeyScreenProfile, fallback);
  VEXO_ENGINE_LOG(kEngineLogInfo, "MeetingAPICall")
      << "SCREEN-GetScreenVideoProfile, " << p.width << ", height: " << p.height
      << ", fps: " << p.fps << ", kbps: " << p.max_send_kbps;
  return p;
}

void MediaControlConfiger::SetScreenSubVideoProfile(
    const std::vector<VideoEncodeProfile>& profiles) {
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
      << "SCREEN-SetScreenSubVideoProfile, size: " << profiles.size();
  SetValue(kKeyScreenSubProfiles, profiles);
}

std::vector<VideoEncodeProfile>
MediaControlConfiger::GetScreenSubVideoProfile() {
  std::vector<VideoEncodeProfile> profiles =
      GetValue(kKeyScreenSubProfiles, std::vector<VideoEncodeProfile>());
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
      << "SCREEN-GetScreenSubVideoProfile, size: " << profiles.size();
  return profiles;
}

std::vector<VideoEncodeProfile> MediaControlConfiger::GetScreenTable(
    uint32_t key,
    const char* getter) {
  std::vector<VideoEncodeProfile> table =
      GetValue(key, std::vector<VideoEncodeProfile>());
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
      << "SCREEN-" << getter << ", table_size: " << table.size();
  return table;
}

std::vector<VideoEncodeProfile>
MediaControlConfiger::GetScreenShareResolutionFpsTable() {
  return GetScreenTable(kKeyScreenShareTable,
                        "GetScreenShareResolutionFpsTable");
}

std::vector<VideoEncodeProfile>
MediaControlConfiger::GetScreenShareHighFpsResolutionFpsTable() {
  return GetScreenTable(kKeyScreenShareHighFpsTable,
                        "GetScreenShareHighFpsResolutionFpsTable");
}

std::vector<VideoEncodeProfile>
MediaControlConfiger::GetScreenP2PResolutionFpsTable() {
  return GetScreenTable(kKeyScreenP2PTable, "GetScreenP2PResolutionFpsTable");
}

std::vector<VideoEncodeProfile>
MediaControlConfiger::GetScreenP2PHighFpsResolutionFpsTable() {
  return GetScreenTable(kKeyScreenP2PHighFpsTable,
                        "GetScreenP2PHighFpsResolutionFpsTable");
}

std::vector<VideoEncodeProfile>
MediaControlConfiger::GetScreenCastResolutionFpsTable() {
  return GetScreenTable(kKeyScreenCastTable, "GetScreenCastResolutionFpsTable");
}

std::vector<VideoEncodeProfile>
MediaControlConfiger::GetScreenCastHighFpsResolutionFpsTable() {
  return GetScreenTable(kKeyScreenCastHighFpsTable,
                        "GetScreenCastHighFpsResolutionFpsTable");
}

void MediaControlConfiger::ParseScreenResolutionFpsTable(
    const nbr::NBRMessageFieldMap& config) {
  VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
      << "SCREEN-ParseScreenResolutionFpsTable";
  parseScreenResolutionFpsTableInternal(config, kVideoKeyScreenShareTable,
                                        kKeyScreenShareTable,
                                        kKeyMaxPublishScreenShare);
  parseScreenResolutionFpsTableInternal(
      config, kVideoKeyScreenShareHighFpsTable, kKeyScreenShareHighFpsTable,
      kKeyMaxPublishScreenShareHighFps);
  parseScreenResolutionFpsTableInternal(config, kVideoKeyScreenCastTable,
                                        kKeyScreenCastTable,
                                        kKeyMaxPublishScreen);
  parseScreenResolutionFpsTableInternal(config, kVideoKeyScreenCastHighFpsTable,
                                        kKeyScreenCastHighFpsTable,
                                        kKeyMaxPublishScreenHighFps);
  parseScreenResolutionFpsTableInternal(config, kVideoKeyScreenP2PTable,
                                        kKeyScreenP2PTable,
                                        kKeyMaxPublishP2PScreen);
  parseScreenResolutionFpsTableInternal(config, kVideoKeyScreenP2PHighFpsTable,
                                        kKeyScreenP2PHighFpsTable,
                                        kKeyMaxPublishP2PScreenHighFps);
}

void MediaControlConfiger::parseScreenResolutionFpsTableInternal(
    const nbr::NBRMessageFieldMap& config,
    int32_t config_key,
    uint32_t store_key,
    uint32_t max_profile_key) {
  std::vector<VideoEncodeProfile> rows;
  if (const auto* table =
          mcc::ServerObject<ScreenResolutionFpsRows>(config, config_key)) {
    VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
        << "SCREEN-parseScreenResolutionFpsTableInternal, vpaas_key: "
        << config_key << ", media_control_key: " << store_key;
    switchVector2ScreenSolutionDescription(table->rows, &rows);
    if (!rows.empty()) {
      const VideoEncodeProfile cur = GetLimit(max_profile_key, 2);
      const int64_t cur_pixels = static_cast<int64_t>(cur.width) * cur.height;
      const VideoEncodeProfile* chosen = &rows.back();
      for (const VideoEncodeProfile& row : rows) {
        if (static_cast<int64_t>(row.width) * row.height <= cur_pixels) {
          chosen = &row;
          break;
        }
      }
      VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
          << "SCREEN-update limitation with new resolution fps table";
      VideoEncodeProfile updated = cur;
      updated.fps = chosen->fps;
      updated.max_send_kbps = chosen->max_send_kbps;
      SetValue(max_profile_key, updated);
    }
  }
  SetValue(store_key, rows);
}

void MediaControlConfiger::switchVector2ScreenSolutionDescription(
    const std::vector<std::vector<int32_t>>& rows,
    std::vector<VideoEncodeProfile>* out) {
  if (!out)
    return;
  for (const std::vector<int32_t>& row : rows) {
    if (row.size() != 4)
      continue;
    VEXO_ENGINE_LOG(kEngineLogInfo, "Media")
        << "SCREEN-switchVector2ScreenSolutionDescription, width: " << row[0]
        << ", height: " << row[1] << ", fps: " << row[2]
        << ", kbps: " << row[3];
    VideoEncodeProfile p;
    p.width = row[0];
    p.height = row[1];
    p.fps = row[2];
    p.max_send_kbps = row[3];
    p.scale_mode = 3;
    p.encode_preference = 2;
    out->push_back(p);
  }
}

VideoEncodeProfile MediaControlConfiger::GetLimit(uint32_t key,
                                                  int32_t encode_preference,
                                                  int32_t scale_mode) {
  VideoEncodeProfile fallback;
  fallback.encode_preference = encode_preference;
  fallback.scale_mode = scale_mode;
  return GetValue(key, fallback);
}

void MediaControlConfiger::SetLimitWithReport(uint32_t key,
                                              const VideoEncodeProfile& profile,
                                              const char* api_name) {
  SetValue(key, profile);
  Report(VideoSolutionsToJson({profile}), api_name);
}

void MediaControlConfiger::SetMaxPublishProfile(
    const VideoEncodeProfile& profile) {
  SetLimitWithReport(kKeyMaxPublish, profile, "SetMaxPublishProfile");
}

VideoEncodeProfile MediaControlConfiger::GetMaxPublishProfile() {
  VideoEncodeProfile p = GetLimit(kKeyMaxPublish, 1);
  if (!GetFlag19() && p.width < p.height)
    std::swap(p.width, p.height);
  return p;
}

void MediaControlConfiger::SetMaxPublishScreenProfile(
    const VideoEncodeProfile& profile) {
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << mcc::FourValues("SCREEN-SetMaxPublishScreenProfile", profile);
  SetLimitWithReport(kKeyMaxPublishScreen, profile,
                     "SetMaxPublishScreenProfile");
}

VideoEncodeProfile MediaControlConfiger::GetMaxPublishScreenProfile() {
  VideoEncodeProfile p = GetLimit(kKeyMaxPublishScreen, 2);
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << mcc::FourValues("SCREEN-GetMaxPublishScreenProfile", p);
  return p;
}

void MediaControlConfiger::SetMaxPublishScreenHighFpsProfile(
    const VideoEncodeProfile& profile) {
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << mcc::FourValues("SetMaxPublishScreenHighFpsProfile", profile);
  SetLimitWithReport(kKeyMaxPublishScreenHighFps, profile,
                     "SetMaxPublishScreenHighFpsProfile");
}

VideoEncodeProfile MediaControlConfiger::GetMaxPublishScreenHighFpsProfile() {
  return GetLimit(kKeyMaxPublishScreenHighFps, 2);
}

void MediaControlConfiger::SetMaxSubscribeProfile(
    const VideoEncodeProfile& profile) {
  SetLimitWithReport(kKeyMaxSubscribe, profile, "SetMaxSubscribeProfile");
}

VideoEncodeProfile MediaControlConfiger::GetMaxSubscribeProfile() {
  return GetLimit(kKeyMaxSubscribe, 1);
}

void MediaControlConfiger::SetMaxScreenSubscribeProfile(
    const VideoEncodeProfile& profile) {
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "SCREEN-SetMaxScreenSubscribeProfile, widht: " << profile.width
      << ", height: " << profile.height << ", fps: " << profile.fps
      << ", kbps: " << profile.max_send_kbps;
  SetValue(kKeyMaxScreenSubscribe, profile);
}

VideoEncodeProfile MediaControlConfiger::GetMaxScreenSubscribeProfile() {
  VideoEncodeProfile p = GetLimit(kKeyMaxScreenSubscribe, 2, 3);
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "SCREEN-GetMaxScreenSubscribeProfile, widht: " << p.width
      << ", height: " << p.height << ", fps: " << p.fps
      << ", kbps: " << p.max_send_kbps;
  return p;
}

void MediaControlConfiger::SetMaxPublishP2PScreenProfile(
    const VideoEncodeProfile& profile) {
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << mcc::FourValues("SetMaxPublishP2PScreenProfile", profile);
  SetLimitWithReport(kKeyMaxPublishP2PScreen, profile,
                     "SetMaxPublishP2PScreenProfile");
}

VideoEncodeProfile MediaControlConfiger::GetMaxPublishP2PScreenProfile() {
  return GetLimit(kKeyMaxPublishP2PScreen, 2);
}

void MediaControlConfiger::SetMaxPublishP2PScreenHighFpsProfile(
    const VideoEncodeProfile& profile) {
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << mcc::FourValues("SetMaxPublishP2PScreenHighFpsProfile", profile);
  SetLimitWithReport(kKeyMaxPublishP2PScreenHighFps, profile,
                     "SetMaxPublishP2PScreenHighFpsProfile");
}

VideoEncodeProfile
MediaControlConfiger::GetMaxPublishP2PScreenHighFpsProfile() {
  return GetLimit(kKeyMaxPublishP2PScreenHighFps, 2);
}

void MediaControlConfiger::SetMaxPublishScreenShareProfile(
    const VideoEncodeProfile& profile) {
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << mcc::FourValues("SCREEN-SetMaxPublishScreenShareProfile", profile);
  SetLimitWithReport(kKeyMaxPublishScreenShare, profile,
                     "SetMaxPublishScreenShareProfile");
}

VideoEncodeProfile MediaControlConfiger::GetMaxPublishScreenShareProfile() {
  VideoEncodeProfile p = GetLimit(kKeyMaxPublishScreenShare, 2);
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << mcc::FourValues("SCREEN-GetMaxPublishScreenShareProfile", p);
  return p;
}

void MediaControlConfiger::SetMaxPublishScreenShareHighFpsProfile(
    const VideoEncodeProfile& profile) {
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << mcc::FourValues("SetMaxPublishScreenShareHighFpsProfile", profile);
  SetLimitWithReport(kKeyMaxPublishScreenShareHighFps, profile,
                     "SetMaxPublishScreenShareHighFpsProfile");
}

VideoEncodeProfile
MediaControlConfiger::GetMaxPublishScreenShareHighFpsProfile() {
  return GetLimit(kKeyMaxPublishScreenShareHighFps, 2);
}

void MediaControlConfiger::SetPublishProfile33(
    const VideoEncodeProfile& profile) {
  SetValue(kKeyPublishProfile33, profile);
}

void MediaControlConfiger::SetVideoEncodeProfiles(
    const std::vector<VideoEncodeProfile>& profiles,
    bool version_v2) {
  SetValue(version_v2 ? kKeyProfilesV2 : kKeyProfilesV1, profiles);
}

void MediaControlConfiger::SetMainVideoEncodeProfiles(
    const std::vector<VideoEncodeProfile>& profiles) {
  SetValue(kKeyMainProfiles, profiles);
}

bool MediaControlConfiger::HasProfileList(uint32_t key) {
  auto list = store_.GetAs<std::vector<VideoEncodeProfile>>(key);
  return list && !list->empty();
}

void MediaControlConfiger::OnVideoVpaasConfig(
    const nbr::NBRMessageFieldMap& config) {
  std::lock_guard<std::mutex> lock(server_mutex_);
  if (const auto* autosim = mcc::ServerObject<AutoSimulcastConfig>(
          config, kVideoKeyAutoSimulcast))
    auto_simulcast_ = *autosim;
  if (auto budget = mcc::ServerInt(config, kVideoKeyPixelRateBudget))
    pixel_rate_budget_ = *budget;
  encoder_entries_.clear();
  for (int32_t type = 0; type < 4; ++type) {
    if (const auto* entry = mcc::ServerObject<EncoderConfigEntry>(
            config, kVideoKeyEncoderConfig0 + type)) {
      encoder_entries_.push_back(*entry);
      encoder_entries_.back().type = type;
    }
  }
  if (auto height = mcc::ServerInt(config, kVideoKeyMinPublishHeight))
    min_layer_height_ = *height;
  ParseScreenResolutionFpsTable(config);
}

AutoSimulcastConfig MediaControlConfiger::auto_simulcast_config() {
  std::lock_guard<std::mutex> lock(server_mutex_);
  return auto_simulcast_;
}

std::vector<EncoderConfigEntry> MediaControlConfiger::encoder_config_entries() {
  std::lock_guard<std::mutex> lock(server_mutex_);
  return encoder_entries_;
}

int32_t MediaControlConfiger::pixel_rate_budget() {
  std::lock_guard<std::mutex> lock(server_mutex_);
  return pixel_rate_budget_;
}

int32_t MediaControlConfiger::min_layer_height() {
  std::lock_guard<std::mutex> lock(server_mutex_);
  return min_layer_height_;
}

std::vector<VideoEncodeProfile> MediaControlConfiger::GetVideoEncodeProfiles(
    std::string* api_version) {
  using List = std::vector<VideoEncodeProfile>;
  std::lock_guard<std::mutex> lock(server_mutex_);
  std::string version = "nocall";
  List result;
  if (HasProfileList(kKeyProfilesV2)) {
    version = "v2";
    result = GetValue(kKeyProfilesV2, List());
    aspect_ratios_.clear();
    for (const VideoEncodeProfile& p : result) {
      aspect_ratios_.push_back(p.height != 0 ? static_cast<double>(p.width) /
                                                   static_cast<double>(p.height)
                                             : 0.0);
    }
    bool added = false;
    const bool simulcast = GetFlag7();
    if (!simulcast)
      AddVideoProfilesIfNeeded(&result, &added);
    if (simulcast) {
      BuildSimulcastLayerGroups(&result);
    } else if (!added) {
      ClampToMaxPublishProfile(&result);
      if (result.empty())
        result.push_back(DefaultCameraProfile());
      result.resize(1);
    }
    ClampToMaxPublishProfile(&result);
    SetValue(kKeyEffectiveProfiles, result);
  } else if (HasProfileList(kKeyProfilesV1)) {
    version = "v1";
    result = GetValue(kKeyProfilesV1, List());
    bool added = false;
    AddVideoProfilesIfNeeded(&result, &added);
    ClampToMaxPublishProfile(&result);
    SetValue(kKeyEffectiveProfiles, result);
  } else {
    result = {DefaultCameraProfile()};
    aspect_ratios_ = {16.0 / 9.0};
    bool added = false;
    AddVideoProfilesIfNeeded(&result, &added);
    ClampToMaxPublishProfile(&result);
    if (!added && GetFlag7())
      BuildSimulcastLayerGroups(&result);
    SetValue(kKeyEffectiveProfiles, result);
  }
  if (api_version)
    *api_version = version;
  List returned = GetValue(kKeyEffectiveProfiles, List());
  Report("apiVersion" + version + " profiles:" + VideoSolutionsToJson(returned),
         "GetVideoEncodeProfiles");
  return returned;
}

MediaControlConfiger::LayerGroups
MediaControlConfiger::GetSimulcastLayerGroups() {
  GetVideoEncodeProfiles();
  auto groups = store_.GetAs<LayerGroups>(kKeySimulcastLayerGroups);
  if (groups)
    return *groups;
  return {{DefaultCameraProfile()}};
}

void MediaControlConfiger::AddVideoProfilesIfNeeded(
    std::vector<VideoEncodeProfile>* list,
    bool* added) {
  if (!engine_ || !GetEngineVpaasConfig(*engine_))
    return;
  const std::vector<VideoEncodeProfile> before = *list;
  *added = false;
  if (list->size() == 1 && auto_simulcast_.enable) {
    *added = true;
    const VideoEncodeProfile p = (*list)[0];
    double br = auto_simulcast_.brRatio;
    double res = auto_simulcast_.resRatio;
    double fr = 1.0;
    for (const EncoderConfigEntry& entry : encoder_entries_) {
      if (entry.enable && (entry.type == 0 || entry.type == 2)) {
        br = entry.brRatio;
        res = entry.resRatio;
        fr = entry.fpsRatio;
      }
    }
    if (br > 0 && br <= 1 && res > 0 && res <= 1) {
      VideoEncodeProfile second = p;
      second.width = (static_cast<int32_t>(p.width * res) + 1) & ~1;
      second.height = (static_cast<int32_t>(p.height * res) + 1) & ~1;
      second.fps = static_cast<int32_t>(fr * p.fps);
      int32_t kbps = static_cast<int32_t>(br * p.max_send_kbps);
      kbps = (kbps + 9) / 10 * 10;
      if (p.width < auto_simulcast_.minDimension ||
          p.height < auto_simulcast_.minDimension ||
          kbps < auto_simulcast_.minBitrateKbps)
        kbps = 0;
      second.max_send_kbps = kbps;
      list->push_back(second);
    }
  }
  Report("Old:" + VideoSolutionsToJson(before) +
             "-> New:" + VideoSolutionsToJson(*list),
         "AddVideoProfilesIfNeeded");
}

void MediaControlConfiger::ClampToMaxPublishProfile(
    std::vector<VideoEncodeProfile>* list) {
  const VideoEncodeProfile max = GetMaxPublishProfile();
  const int64_t max_pixels = mcc::Pixels(max);
  if (max_pixels <= 0)
    return;
  for (VideoEncodeProfile& p : *list) {
    p.fps = std::min(p.fps, max.fps);
    if (mcc::Pixels(p) > max_pixels)
      p.max_send_kbps = 0;
  }
  if (list->empty())
    list->push_back(max);
}

void MediaControlConfiger::BuildSimulcastLayerGroups(
    std::vector<VideoEncodeProfile>* list) {
  const std::vector<VideoEncodeProfile> given = *list;
  bool main = false;
  if (HasProfileList(kKeyMainProfiles)) {
    *list = GetValue(kKeyMainProfiles, std::vector<VideoEncodeProfile>());
    main = true;
  }
  if (list->empty())
    return;
  // The list itself becomes the ladder: one profile per published stream.
  std::vector<VideoEncodeProfile>& ladder = *list;
  CompleteSimulcastLadder(&ladder);
  if (ladder.empty())
    return;
  LayerGroups groups = GroupSimulcastLayers(&ladder, given, main);
  if (groups.empty())
    return;
  if (pixel_rate_budget_ != 0)
    TrimLayerGroupsToBudget(&ladder, &groups, pixel_rate_budget_);
  for (size_t j = 0; j < ladder.size() && j < groups.size(); ++j) {
    for (VideoEncodeProfile& layer : groups[j]) {
      layer.fps = ladder[j].fps;
      layer.scale_mode = ladder[j].scale_mode;
      layer.codec_name = ladder[j].codec_name;
      layer.codec_mode = ladder[j].codec_mode;
      layer.encode_preference = ladder[j].encode_preference;
    }
  }
  SetValue(kKeySimulcastLayerGroups, groups);
}

void MediaControlConfiger::CompleteSimulcastLadder(
    std::vector<VideoEncodeProfile>* ladder) {
  std::vector<VideoEncodeProfile>& l = *ladder;
  std::vector<double>& r = aspect_ratios_;
  const int32_t h = min_layer_height_;
  const int64_t min_pixels =
      r.empty() ? 0
                : static_cast<int64_t>(r.back() * static_cast<double>(h) *
                                       static_cast<double>(h));
  for (size_t i = 0; i < l.size(); ++i) {
    if (mcc::Pixels(l[i]) < min_pixels) {
      l.resize(i);
      break;
    }
  }
  if (l.empty())
    return;
  r.resize(l.size(), 0.0);
  bool appended = false;
  if (l.size() <= 3 && h < l.back().height) {
    VideoEncodeProfile bottom;
    bottom.width = static_cast<int32_t>(h * r.back());
    bottom.height = h;
    bottom.fps = h <= 360 ? 15 : 30;
    bottom.max_send_kbps = -2;
    bottom.encode_preference = 1;
    l.push_back(bottom);
    r.push_back(r.back());
    appended = true;
  }
  if (appended && l.size() <= 3) {
    // Climb from the bottom layer, doubling while an input profile is more
    // than twice as tall as the last layer.
    std::vector<VideoEncodeProfile> inputs(l.begin(), l.end() - 1);
    std::reverse(inputs.begin(), inputs.end());  // smallest first
    std::vector<VideoEncodeProfile> climb = {l.back()};
    int quota = 4 - static_cast<int>(l.size());
    size_t next = 0;
    while (quota > 0 && next < inputs.size()) {
      const VideoEncodeProfile s = climb.back();
      const VideoEncodeProfile& u = inputs[next];
      if (2 * s.height < u.height) {
        VideoEncodeProfile doubled;
        doubled.width = 2 * s.width;
        doubled.height = 2 * s.height;
        doubled.fps = s.height < 180 ? 15 : 30;
        doubled.max_send_kbps = -2;
        doubled.codec_name = s.codec_name;
        doubled.codec_mode = s.codec_mode;
        doubled.encode_preference = s.encode_preference;
        climb.push_back(doubled);
        r.push_back(r.back());
        --quota;
      } else {
        climb.push_back(u);
        ++next;
      }
    }
    for (; next < inputs.size(); ++next)
      climb.push_back(inputs[next]);
    l.assign(climb.rbegin(), climb.rend());
  }
  std::vector<VideoEncodeProfile> kept = {l[0]};
  std::vector<double> kept_ratios = {r.empty() ? 0.0 : r[0]};
  for (size_t i = 1; i < l.size(); ++i) {
    if (mcc::Pixels(l[i]) < mcc::Pixels(l[i - 1])) {
      kept.push_back(l[i]);
      kept_ratios.push_back(i < r.size() ? r[i] : 0.0);
    }
  }
  l = kept;
  r = kept_ratios;
  const VideoEncodeProfile max = GetMaxPublishProfile();
  if (max.fps != 0 && max.fps < l[0].fps)
    l[0].fps = max.fps;
  for (size_t i = 1; i < l.size(); ++i)
    l[i].fps = std::min(l[i].fps, l[i - 1].fps);
}

MediaControlConfiger::LayerGroups MediaControlConfiger::GroupSimulcastLayers(
    std::vector<VideoEncodeProfile>* ladder_list,
    const std::vector<VideoEncodeProfile>& given,
    bool main) {
  std::vector<VideoEncodeProfile>& ladder = *ladder_list;
  // Descending pixel count, one profile per pixel count.
  std::vector<VideoEncodeProfile> v;
  auto add = [&v](const VideoEncodeProfile& p) {
    for (const VideoEncodeProfile& present : v) {
      if (mcc::Pixels(present) == mcc::Pixels(p))
        return;
    }
    auto at =
        std::find_if(v.begin(), v.end(), [&p](const VideoEncodeProfile& q) {
          return mcc::Pixels(q) < mcc::Pixels(p);
        });
    v.insert(at, p);
  };
  for (const VideoEncodeProfile& p : ladder)
    add(p);
  if (main) {
    for (const VideoEncodeProfile& p : given)
      add(p);
  }
  std::vector<VideoEncodeProfile> anchors;
  if (main) {
    anchors = given;
    for (size_t i = given.size(); i < ladder.size(); ++i)
      anchors.push_back(ladder[i]);
  } else {
    anchors = ladder;
  }
  if (anchors.empty())
    return {};
  const std::vector<VideoEncodeProfile>& table =
      mcc::StandardResolutionLadder();
  size_t first = table.size();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].height <= anchors.front().height) {
      first = i;
      break;
    }
  }
  std::vector<VideoEncodeProfile> range;
  if (first < table.size()) {
    size_t end = table.size();
    for (size_t i = first + 1; i < table.size(); ++i) {
      if (table[i].height <= anchors.back().height) {
        end = i;
        break;
      }
    }
    range.assign(table.begin() + first, table.begin() + end);
  }
  // Each table entry takes the aspect of the anchor above it. With a single
  // anchor the index stays on it instead of running past the list.
  size_t i = 1;
  for (VideoEncodeProfile& t : range) {
    if (i < anchors.size() && anchors[i].height >= t.height)
      ++i;
    const VideoEncodeProfile& a = anchors[i - 1];
    if (a.height != 0) {
      t.width = static_cast<int32_t>(static_cast<double>(a.width) /
                                     static_cast<double>(a.height) *
                                     static_cast<double>(t.height));
    }
  }
  for (const VideoEncodeProfile& t : range)
    add(t);
  for (size_t k = 1; k < v.size(); ++k)
    v[k].fps = std::min(v[k].fps, v[k - 1].fps);
  for (size_t k = 1; k < v.size(); ++k) {
    if (v[k].max_send_kbps != -2)
      continue;
    const int32_t g = v[k - 1].max_send_kbps;
    if (g == -1) {
      v[k].max_send_kbps = -1;
      continue;
    }
    double m = 0.0;
    double q = 0.0;
    for (size_t n = k + 1; n < v.size(); ++n) {
      if (v[n].max_send_kbps > 0) {
        m = v[n].max_send_kbps;
        q = static_cast<double>(mcc::Pixels(v[n]));
        break;
      }
    }
    const double previous = static_cast<double>(mcc::Pixels(v[k - 1]));
    const double here = static_cast<double>(mcc::Pixels(v[k]));
    v[k].max_send_kbps =
        previous - q != 0.0
            ? static_cast<int32_t>(m + (g - m) / (previous - q) * (here - q))
            : static_cast<int32_t>(m);
  }
  std::vector<size_t> positions;
  size_t next_anchor = 0;
  for (size_t k = 0; k < v.size() && next_anchor < anchors.size(); ++k) {
    if (v[k].height == anchors[next_anchor].height) {
      positions.push_back(k);
      ++next_anchor;
    }
  }
  // The ladder profiles take the bitrates interpolated for their sizes.
  size_t next_ladder = 0;
  for (size_t k = 0; k < v.size() && next_ladder < ladder.size(); ++k) {
    if (v[k].height == ladder[next_ladder].height) {
      ladder[next_ladder].max_send_kbps = v[k].max_send_kbps;
      ++next_ladder;
    }
  }
  if (positions.empty())
    return {};
  const VideoEncodeProfile max = GetMaxPublishProfile();
  const int64_t max_pixels = mcc::Pixels(max);
  LayerGroups groups;
  for (size_t n = 0; n + 1 < positions.size(); ++n) {
    std::vector<VideoEncodeProfile> group(v.begin() + positions[n],
                                          v.begin() + positions[n + 1]);
    if (max_pixels > 0) {
      for (VideoEncodeProfile& p : group) {
        if (mcc::Pixels(p) > max_pixels)
          p.max_send_kbps = 0;
      }
    }
    if (!group.empty())
      groups.push_back(group);
  }
  groups.emplace_back(v.begin() + positions.back(), v.end());
  return groups;
}

void MediaControlConfiger::TrimLayerGroupsToBudget(
    std::vector<VideoEncodeProfile>* ladder,
    LayerGroups* groups,
    int32_t budget) {
  while (!groups->empty()) {
    uint32_t sum = 0;
    for (const auto& group : *groups)
      sum += static_cast<uint32_t>(mcc::PixelRate(group.front()));
    if (sum <= static_cast<uint32_t>(budget) || groups->size() < 2)
      return;
    if (static_cast<uint32_t>(mcc::PixelRate(groups->front().front())) <=
        static_cast<uint32_t>(budget)) {
      (*groups)[0].insert((*groups)[0].end(), (*groups)[1].begin(),
                          (*groups)[1].end());
      groups->erase(groups->begin() + 1);
      if (ladder->size() > 1)
        ladder->erase(ladder->begin() + 1);
      return;
    }
    groups->erase(groups->begin());
    if (!ladder->empty())
      ladder->erase(ladder->begin());
  }
}

}  // namespace vexo
