// Engine components of the engine layer itself: the media manager (slot 19),
// the media control configurator (11), the server-configuration manager (21),
// the stats report controller (22) and the event bus observer (28), with the
// steps the component manager runs.
#ifndef ENGINE_ENGINE_SERVICE_COMPONENTS_H_
#define ENGINE_ENGINE_SERVICE_COMPONENTS_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/vexo_rtc_stats_report_controller.h"
#include "room/rtc_media_bridge.h"

namespace vexo {

class DarEvuroManager;
class EngineInternalEventHandler;
class RtcAudioManager;

class RtcMediaManager {
 public:
  explicit RtcMediaManager(const EngineContextRef& engine) : engine_(engine) {}
  ~RtcMediaManager();
  // Start-up creates the audio manager.
  void Startup();
  void Shutdown() { running_ = false; }
  bool running() const { return running_.load(); }
  // Empty before start-up.
  std::weak_ptr<RtcAudioManager> GetAudioManager();
  std::weak_ptr<DarEvuroManager> GetVideoManager();

 private:
  EngineContextRef engine_;
  std::atomic<bool> running_{false};
  std::mutex mutex_;
  std::shared_ptr<RtcAudioManager> audio_manager_;
  std::shared_ptr<DarEvuroManager> video_manager_;
};

// One video encode profile as the media side applies it.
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

// The capture configuration as the application gave it.
struct VideoCaptureSettings {
  int32_t capture_preference = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_rate = 0;
};

// The media control configuration: numbered keys that the kits write and the
// media side reads.
class MediaControlConfiger : public MediaBridgeControlConfig {
 public:
  // The maximum publish and subscribe profiles (all zero until set), and the
  // publish flag of each room; the media bridge clears the profiles at the
  // first successful join.
  MediaProfileLimit GetProfile(MediaProfileKind kind) override;
  void SetProfile(MediaProfileKind kind,
                  const MediaProfileLimit& limit) override;
  std::map<std::string, bool> GetRoomPublishFlags() override;
  void SetRoomPublishFlags(const std::map<std::string, bool>& flags) override;
  MediaProfileLimit GetMaxPublishProfile() {
    return GetProfile(kProfileCameraPublish);
  }
  void SetMaxPublishProfile(const MediaProfileLimit& limit) {
    SetProfile(kProfileCameraPublish, limit);
  }
  MediaProfileLimit GetMaxPublishScreenShareProfile() {
    return GetProfile(kProfileScreenSharePublish);
  }
  void SetMaxPublishScreenShareProfile(const MediaProfileLimit& limit) {
    SetProfile(kProfileScreenSharePublish, limit);
  }
  MediaProfileLimit GetMaxSubscribeProfile() {
    return GetProfile(kProfileCameraSubscribe);
  }
  void SetMaxSubscribeProfile(const MediaProfileLimit& limit) {
    SetProfile(kProfileCameraSubscribe, limit);
  }
  MediaProfileLimit GetMaxScreenSubscribeProfile() {
    return GetProfile(kProfileScreenSubscribe);
  }
  void SetMaxScreenSubscribeProfile(const MediaProfileLimit& limit) {
    SetProfile(kProfileScreenSubscribe, limit);
  }

  // Key 35.
  void SetAudioPropertiesReportEnabled(bool enabled);
  bool IsAudioPropertiesReportEnabled();
  // Key 34: the audio volume report switch, set by the rooms' volume
  // indication interval.
  void SetVolumeReportEnabled(bool enabled);
  bool IsVolumeReportEnabled();
  // Key 7.
  void SetSimulcastMode(bool enabled);
  bool IsSimulcastMode();
  // Key 9; 1920x1080 at 15 fps when never set.
  void SetScreenVideoProfile(const VideoEncodeProfile& profile);
  VideoEncodeProfile GetScreenVideoProfile();
  // Key 13 when `version_v2`, else key 14.
  void SetVideoEncodeProfiles(const std::vector<VideoEncodeProfile>& profiles,
                              bool version_v2);
  // The list for publishing: key 13 when set ("v2"), else key 14 ("v1").
  std::vector<VideoEncodeProfile> GetVideoEncodeProfiles(
      std::string* api_version = nullptr);
  // Key 36; all zero when never set.
  void SetVideoCaptureConfig(const VideoCaptureSettings& config);
  VideoCaptureSettings GetVideoCaptureConfig();
  bool IsFeatureEnabled() const { return true; }
  // Keys 16, 17 and 18.
  void SetBackgroundMode(int32_t mode);
  void SetBackgroundDivideModel(int32_t model);
  void SetLocalVideoMirrorType(int32_t type);
  int32_t GetBackgroundMode();
  int32_t GetBackgroundDivideModel();
  int32_t GetLocalVideoMirrorType();

  static std::string VideoEncodeProfileToJson(const VideoEncodeProfile& p);
  static std::string VideoEncodeProfilesToJson(
      const std::vector<VideoEncodeProfile>& profiles);

 private:
  std::mutex mutex_;
  bool audio_properties_report_enabled_ = false;
  bool volume_report_enabled_ = false;
  bool simulcast_ = false;
  bool screen_profile_set_ = false;
  VideoEncodeProfile screen_profile_;
  bool v2_profiles_set_ = false;
  std::vector<VideoEncodeProfile> v2_profiles_;
  std::vector<VideoEncodeProfile> v1_profiles_;
  VideoCaptureSettings capture_config_;
  int32_t background_mode_ = 0;
  int32_t background_divide_model_ = 0;
  int32_t local_mirror_type_ = 0;
  std::map<int32_t, MediaProfileLimit> profile_limits_;
  std::map<std::string, bool> room_publish_flags_;
};

void CreateMediaManagerComponent(const EngineContextRef& engine);
std::shared_ptr<RtcMediaManager> GetMediaManagerComponent(
    const EngineContextRef& engine);
std::shared_ptr<MediaControlConfiger> GetMediaControlConfigerComponent(
    const EngineContextRef& engine);
void StartMediaManagerComponent(const EngineContextRef& engine);
void StopMediaManagerComponent(const EngineContextRef& engine);
void DestroyMediaManagerComponent(const EngineContextRef& engine);
void CreateMediaControlConfigerComponent(const EngineContextRef& engine);
void DestroyMediaControlConfigerComponent(const EngineContextRef& engine);
void CreateServerConfigManagerComponent(const EngineContextRef& engine);
void StartServerConfigManagerComponent(const EngineContextRef& engine);
void StopServerConfigManagerComponent(const EngineContextRef& engine);
void DestroyServerConfigManagerComponent(const EngineContextRef& engine);
void CreateStatsReportControllerComponent(const EngineContextRef& engine);
void StartStatsReportControllerComponent(const EngineContextRef& engine);
void StopStatsReportControllerComponent(const EngineContextRef& engine);
void DestroyStatsReportControllerComponent(const EngineContextRef& engine);
std::shared_ptr<StatsReportController> GetStatsReportController(
    const EngineContextRef& engine);
// Also installs (and its destroy step clears) the process-wide network
// event sink.
void CreateEventBusObserverComponent(const EngineContextRef& engine);
void DestroyEventBusObserverComponent(const EngineContextRef& engine);
bool NetworkEventSinkInstalled();

}  // namespace vexo

#endif  // ENGINE_ENGINE_SERVICE_COMPONENTS_H_
