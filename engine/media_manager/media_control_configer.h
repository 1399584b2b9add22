// The media control configer (engine component 11): a 46-slot typed store
// of the media settings that the kits, the room, the audio manager and the
// video manager must agree on, plus the values it takes from the video
// server configuration and the encode profile computations built on them.
#ifndef ENGINE_MEDIA_MANAGER_MEDIA_CONTROL_CONFIGER_H_
#define ENGINE_MEDIA_MANAGER_MEDIA_CONTROL_CONFIGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/property_store.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "room/manager/rtc_media_bridge.h"
#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/video_config_keys.h"

namespace vexo {

// One video profile as every part of the configer exchanges it (the
// "VideoSolution" record): eight signed 32-bit fields. maxSendKbps 0 means no
// bitrate, -1 unset, -2 a layer whose bitrate is still to be interpolated.
struct VideoEncodeProfile {
  int32_t width = 0;
  int32_t height = 0;
  int32_t fps = 0;
  int32_t max_send_kbps = 0;
  int32_t scale_mode = 0;
  int32_t codec_name = 0;
  int32_t codec_mode = 0;
  int32_t encode_preference = 0;
};

inline bool operator==(const VideoEncodeProfile& a,
                       const VideoEncodeProfile& b) {
  return a.width == b.width && a.height == b.height && a.fps == b.fps &&
         a.max_send_kbps == b.max_send_kbps && a.scale_mode == b.scale_mode &&
         a.codec_name == b.codec_name && a.codec_mode == b.codec_mode &&
         a.encode_preference == b.encode_preference;
}

// The capture configuration as the application gave it (key 36).
struct VideoCaptureSettings {
  int32_t capture_preference = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_rate = 0;
};

// A JSON array (or one object) with the eight members of each profile,
// written by the styled writer: tab indentation, sorted members, final
// newline. For telemetry and API-call texts.
std::string VideoSolutionsToJson(
    const std::vector<VideoEncodeProfile>& profiles);
std::string VideoSolutionToJson(const VideoEncodeProfile& profile);

class MediaControlConfiger : public MediaBridgeControlConfig,
                             public VpaasConfigObserver {
 public:
  enum Key : uint32_t {
    kKeyFlag0 = 0,
    kKeyVideoCaptureStarted = 3,
    kKeyFlagMap6 = 6,
    kKeySimulcastMode = 7,
    kKeyScreenProfile = 9,
    kKeyScreenSubProfiles = 10,
    kKeyEffectiveProfiles = 11,
    kKeySimulcastLayerGroups = 12,
    kKeyProfilesV2 = 13,
    kKeyProfilesV1 = 14,
    kKeyMainProfiles = 15,
    kKeyBackgroundMode = 16,
    kKeyBackgroundDivideModel = 17,
    kKeyMirrorType = 18,
    kKeyFlag19 = 19,
    kKeyFlag20 = 20,
    kKeyMaxPublish = 21,
    kKeyMaxPublishScreen = 22,
    kKeyMaxPublishScreenHighFps = 23,
    kKeyMaxSubscribe = 24,
    kKeyMaxScreenSubscribe = 25,
    kKeyMaxPublishP2PScreen = 26,
    kKeyMaxPublishP2PScreenHighFps = 27,
    kKeyScreenCaptureActive = 29,
    kKeyMaxPublishScreenShare = 31,
    kKeyMaxPublishScreenShareHighFps = 32,
    kKeyPublishProfile33 = 33,
    kKeyVolumeReport = 34,
    kKeyAudioPropertiesReport = 35,
    kKeyCaptureConfig = 36,
    kKeyScreenShareTable = 37,
    kKeyScreenShareHighFpsTable = 38,
    kKeyScreenP2PTable = 39,
    kKeyScreenP2PHighFpsTable = 40,
    kKeyScreenCastTable = 41,
    kKeyScreenCastHighFpsTable = 42,
    kKeyEchoTestPair44 = 44,
    kKeyInt45 = 45,
    kKeyCount = 46,
  };

  using LayerGroups = std::vector<std::vector<VideoEncodeProfile>>;

  // Without an engine: no server values, no telemetry, and the automatic
  // second profile is never added (there is no engine configuration).
  MediaControlConfiger();
  // Registers with the engine's video configuration dispatcher when present.
  explicit MediaControlConfiger(const EngineContextRef& engine);
  ~MediaControlConfiger() override;
  MediaControlConfiger(const MediaControlConfiger&) = delete;
  MediaControlConfiger& operator=(const MediaControlConfiger&) = delete;

  bool IsFeatureEnabled() const { return true; }

  // The room media bridge's view of the maximum profiles: width, height,
  // frame rate and kbps, then scaleMode, codecName, codecMode and
  // encodePreference in `further` (fields not given stay 0).
  MediaProfileLimit GetProfile(MediaProfileKind kind) override;
  void SetProfile(MediaProfileKind kind,
                  const MediaProfileLimit& limit) override;
  // Key 6.
  std::map<std::string, bool> GetRoomPublishFlags() override {
    return GetFlagMap6();
  }
  void SetRoomPublishFlags(const std::map<std::string, bool>& flags) override {
    SetFlagMap6(flags);
  }
  std::map<std::string, bool> GetFlagMap6();
  void SetFlagMap6(const std::map<std::string, bool>& flags);

  void SetFlag0(bool value) { SetValue(kKeyFlag0, value); }
  void SetVideoCaptureStarted(bool value) {
    SetValue(kKeyVideoCaptureStarted, value);
  }
  bool IsVideoCaptureStarted() {
    return GetValue(kKeyVideoCaptureStarted, false);
  }
  // Key 7: simulcast mode.
  void SetFlag7(bool value) { SetValue(kKeySimulcastMode, value); }
  bool GetFlag7() { return GetValue(kKeySimulcastMode, false); }
  void SetSimulcastMode(bool enabled) { SetFlag7(enabled); }
  bool IsSimulcastMode() { return GetFlag7(); }
  void SetFlag19(bool value) { SetValue(kKeyFlag19, value); }
  bool GetFlag19() { return GetValue(kKeyFlag19, false); }
  bool GetFlag20() { return GetValue(kKeyFlag20, false); }
  void SetScreenCaptureActive(bool value) {
    SetValue(kKeyScreenCaptureActive, value);
  }
  bool IsScreenCaptureActive() {
    return GetValue(kKeyScreenCaptureActive, false);
  }
  // The audio manager's name of the same flag: its screen audio is handed
  // over (external) while it is set.
  void SetFlag29(bool value) { SetScreenCaptureActive(value); }
  bool GetFlag29() { return IsScreenCaptureActive(); }
  void SetVolumeReportEnabled(bool enabled) {
    SetValue(kKeyVolumeReport, enabled);
  }
  bool IsVolumeReportEnabled() { return GetValue(kKeyVolumeReport, false); }
  void SetAudioPropertiesReportEnabled(bool enabled) {
    SetValue(kKeyAudioPropertiesReport, enabled);
  }
  bool IsAudioPropertiesReportEnabled() {
    return GetValue(kKeyAudioPropertiesReport, false);
  }
  void SetBackgroundMode(int32_t mode) { SetValue(kKeyBackgroundMode, mode); }
  int32_t GetBackgroundMode() { return GetValue(kKeyBackgroundMode, 0); }
  void SetBackgroundDivideModel(int32_t model) {
    SetValue(kKeyBackgroundDivideModel, model);
  }
  int32_t GetBackgroundDivideModel() {
    return GetValue(kKeyBackgroundDivideModel, 0);
  }
  void SetMirrorType(int32_t type) { SetValue(kKeyMirrorType, type); }
  void SetLocalVideoMirrorType(int32_t type) { SetMirrorType(type); }
  int32_t GetLocalVideoMirrorType() { return GetValue(kKeyMirrorType, 0); }
  void SetInt45(int32_t value) { SetValue(kKeyInt45, value); }
  int32_t GetInt45() { return GetValue(kKeyInt45, 0); }
  std::pair<int32_t, int32_t> GetEchoTestPair44() {
    return GetValue(kKeyEchoTestPair44, std::pair<int32_t, int32_t>(0, 0));
  }
  void SetVideoCaptureConfig(const VideoCaptureSettings& config) {
    SetValue(kKeyCaptureConfig, config);
  }
  VideoCaptureSettings GetVideoCaptureConfig() {
    return GetValue(kKeyCaptureConfig, VideoCaptureSettings());
  }

  // Key 9; 1920 x 1080 at 15 fps, maxSendKbps -1, scaleMode 3,
  // encodePreference 2 when never set.
  void SetScreenVideoProfile(const VideoEncodeProfile& profile);
  VideoEncodeProfile GetScreenVideoProfile();
  // Key 10; empty when never set.
  void SetScreenSubVideoProfile(
      const std::vector<VideoEncodeProfile>& profiles);
  std::vector<VideoEncodeProfile> GetScreenSubVideoProfile();

  // The screen resolution/frame-rate tables of the video server
  // configuration (keys 37 to 42), rows in the server's order.
  std::vector<VideoEncodeProfile> GetScreenShareResolutionFpsTable();
  std::vector<VideoEncodeProfile> GetScreenShareHighFpsResolutionFpsTable();
  std::vector<VideoEncodeProfile> GetScreenP2PResolutionFpsTable();
  std::vector<VideoEncodeProfile> GetScreenP2PHighFpsResolutionFpsTable();
  std::vector<VideoEncodeProfile> GetScreenCastResolutionFpsTable();
  std::vector<VideoEncodeProfile> GetScreenCastHighFpsResolutionFpsTable();
  // Replaces the six tables from the configuration; a non-empty table also
  // gives its maximum screen publish profile the frame rate and bitrate of
  // the row that fits that profile's size.
  void ParseScreenResolutionFpsTable(const nbr::NBRMessageFieldMap& config);

  // Maximum publish and subscribe profiles (keys 21 to 27, 31 to 33).
  void SetMaxPublishProfile(const VideoEncodeProfile& profile);
  // Key 21 turned to landscape unless the key-19 flag is set.
  VideoEncodeProfile GetMaxPublishProfile();
  void SetMaxPublishScreenProfile(const VideoEncodeProfile& profile);
  VideoEncodeProfile GetMaxPublishScreenProfile();
  void SetMaxPublishScreenHighFpsProfile(const VideoEncodeProfile& profile);
  VideoEncodeProfile GetMaxPublishScreenHighFpsProfile();
  void SetMaxSubscribeProfile(const VideoEncodeProfile& profile);
  VideoEncodeProfile GetMaxSubscribeProfile();
  void SetMaxScreenSubscribeProfile(const VideoEncodeProfile& profile);
  VideoEncodeProfile GetMaxScreenSubscribeProfile();
  void SetMaxPublishP2PScreenProfile(const VideoEncodeProfile& profile);
  VideoEncodeProfile GetMaxPublishP2PScreenProfile();
  void SetMaxPublishP2PScreenHighFpsProfile(const VideoEncodeProfile& profile);
  VideoEncodeProfile GetMaxPublishP2PScreenHighFpsProfile();
  void SetMaxPublishScreenShareProfile(const VideoEncodeProfile& profile);
  VideoEncodeProfile GetMaxPublishScreenShareProfile();
  void SetMaxPublishScreenShareHighFpsProfile(
      const VideoEncodeProfile& profile);
  VideoEncodeProfile GetMaxPublishScreenShareHighFpsProfile();
  void SetPublishProfile33(const VideoEncodeProfile& profile);
  // The bridge's record form of the camera publish and subscribe setters.
  void SetMaxPublishProfile(const MediaProfileLimit& limit) {
    SetProfile(kProfileCameraPublish, limit);
  }
  void SetMaxSubscribeProfile(const MediaProfileLimit& limit) {
    SetProfile(kProfileCameraSubscribe, limit);
  }
  void SetMaxPublishScreenShareProfile(const MediaProfileLimit& limit) {
    SetProfile(kProfileScreenSharePublish, limit);
  }
  void SetMaxScreenSubscribeProfile(const MediaProfileLimit& limit) {
    SetProfile(kProfileScreenSubscribe, limit);
  }

  // Key 13 when `version_v2`, else key 14.
  void SetVideoEncodeProfiles(const std::vector<VideoEncodeProfile>& profiles,
                              bool version_v2);
  // Key 15.
  void SetMainVideoEncodeProfiles(
      const std::vector<VideoEncodeProfile>& profiles);
  // True when the key holds a list with at least one profile.
  bool HasProfileList(uint32_t key);
  // The effective profiles (stored under key 11); rebuilds the simulcast
  // layer groups (key 12) when simulcast applies. `api_version` receives
  // "v2", "v1" or "nocall".
  std::vector<VideoEncodeProfile> GetVideoEncodeProfiles(
      std::string* api_version = nullptr);
  // Runs GetVideoEncodeProfiles, then key 12 or one group with the default
  // profile when key 12 was never written.
  LayerGroups GetSimulcastLayerGroups();

  // The video server configuration (observer of the video dispatcher).
  void OnConfigUpdated(const nbr::NBRMessageFieldMap& config) override {
    OnVideoVpaasConfig(config);
  }
  void OnVideoVpaasConfig(const nbr::NBRMessageFieldMap& config);

  // Server-configured values, for tests and diagnostics.
  AutoSimulcastConfig auto_simulcast_config();
  std::vector<EncoderConfigEntry> encoder_config_entries();
  int32_t pixel_rate_budget();
  int32_t min_layer_height();

  // Kept for the kits' API-call records: compact one-line JSON.
  static std::string VideoEncodeProfileToJson(const VideoEncodeProfile& p);
  static std::string VideoEncodeProfilesToJson(
      const std::vector<VideoEncodeProfile>& profiles);

  static VideoEncodeProfile DefaultCameraProfile();

 private:
  template <typename T>
  void SetValue(uint32_t key, const T& value) {
    store_.Set(key, std::make_shared<T>(value));
  }
  template <typename T>
  T GetValue(uint32_t key, const T& fallback) {
    std::shared_ptr<T> value = store_.GetAs<T>(key);
    return value ? *value : fallback;
  }
  void parseScreenResolutionFpsTableInternal(
      const nbr::NBRMessageFieldMap& config,
      int32_t config_key,
      uint32_t store_key,
      uint32_t max_profile_key);
  static void switchVector2ScreenSolutionDescription(
      const std::vector<std::vector<int32_t>>& rows,
      std::vector<VideoEncodeProfile>* out);
  std::vector<VideoEncodeProfile> GetScreenTable(uint32_t key,
                                                 const char* getter);
  VideoEncodeProfile GetLimit(uint32_t key,
                              int32_t encode_preference,
                              int32_t scale_mode = 0);
  void SetLimitWithReport(uint32_t key,
                          const VideoEncodeProfile& profile,
                          const char* api_name);
  void Report(const std::string& message, const char* api_name);

  // The steps below run with `server_mutex_` held.
  void AddVideoProfilesIfNeeded(std::vector<VideoEncodeProfile>* list,
                                bool* added);
  void ClampToMaxPublishProfile(std::vector<VideoEncodeProfile>* list);
  void BuildSimulcastLayerGroups(std::vector<VideoEncodeProfile>* list);
  void CompleteSimulcastLadder(std::vector<VideoEncodeProfile>* ladder);
  LayerGroups GroupSimulcastLayers(std::vector<VideoEncodeProfile>* ladder,
                                   const std::vector<VideoEncodeProfile>& given,
                                   bool main);
  void TrimLayerGroupsToBudget(std::vector<VideoEncodeProfile>* ladder,
                               LayerGroups* groups,
                               int32_t budget);

  std::optional<EngineContextRef> engine_;
  PropertyStore store_{kKeyCount};
  // The server-configured values and the aspect-ratio list, replaced by the
  // configuration notification and read by a whole profile run.
  std::mutex server_mutex_;
  AutoSimulcastConfig auto_simulcast_;
  std::vector<EncoderConfigEntry> encoder_entries_;
  int32_t pixel_rate_budget_ = 0;
  int32_t min_layer_height_ = 90;
  std::vector<double> aspect_ratios_;
  bool registered_ = false;
};

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_MEDIA_CONTROL_CONFIGER_H_
