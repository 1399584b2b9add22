/*
 * NBRPerformanceController: the machine's measured capability matched
 * against performance tables, from which the largest video profiles the
 * engine may publish and subscribe are derived. The media engine makes one
 * at initialisation and applies the default tables; the peer connection
 * factory applies the "joinRoom" configuration and reads the limitations.
 *
 * A table is a JSON object of levels; a level is an array of alternative
 * constraint sets and holds when one of them holds. A malformed constraint,
 * alternative or level never stops the evaluation: it counts as not
 * holding, with one log line, and the other levels are evaluated as usual.
 *
 * Threads: one thread at a time (the media engine's worker, then the
 * factory's proxy thread); no lock.
 */
#ifndef MEDIA_ENGINE_PERF_NBR_PERFORMANCE_CONTROLLER_H_
#define MEDIA_ENGINE_PERF_NBR_PERFORMANCE_CONTROLLER_H_

#include <stdint.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Json {
class Value;
}

namespace nbr {

class NBREngineConfigure;

// One video profile limit; unset values mean no limit.
struct MaxVideoProfile {
  std::optional<uint32_t> width;
  std::optional<uint32_t> height;
  std::optional<uint32_t> fps;
  std::optional<uint32_t> bps;

  // A new profile: width, height and fps set, bps unset.
  static MaxVideoProfile Make(uint32_t width, uint32_t height, uint32_t fps);
  // "width: 1280, height: 720, fps: 30, bps: nil".
  std::string ToString() const;
  bool operator==(const MaxVideoProfile& other) const;
  bool operator!=(const MaxVideoProfile& other) const {
    return !(*this == other);
  }
  // By area when both have a size (then fps, then bps; unset is less),
  // otherwise by width, then height.
  bool operator<(const MaxVideoProfile& other) const;
};

struct DeviceCapability {
  uint32_t cpu_freq = 0;
  uint32_t cpu_cores = 0;
  uint32_t hyper_times = 0;
  uint32_t mem_size = 0;
  std::string device_model;
};

// Bits of the video enhancement sets.
enum VideoEnhancementKind : int32_t {
  kVideoEnhancementSuperResolution = 1,
  kVideoEnhancementHDR = 2,
  kVideoEnhancementSuperResolution4X = 4,
  kVideoEnhancementHDR720P = 8,
};

class NBRPerformanceController {
 public:
  // Where the capability comes from: the host's probes, or a test machine.
  using CapabilitySource = std::function<DeviceCapability()>;

  // Measures the host once (warnings for the figures it cannot read).
  NBRPerformanceController();
  explicit NBRPerformanceController(const CapabilitySource& source);
  explicit NBRPerformanceController(const DeviceCapability& capability);

  // The host's figures, zeros (and an empty model) where a query fails.
  static DeviceCapability MeasureHost();

  // Applies the built-in performance and video enhancement tables; true
  // (both built-in texts always parse).
  bool ApplyDefaultTables();
  // Rebuilds the limitations from a "joinRoom" configuration (null: an
  // error line and no change). The screen subscribe limitation, the
  // enhancement sets and the capability keep their values unless the
  // configuration brings tables.
  void UpdateFromConfiguration(const NBREngineConfigure* configuration);
  // Applies a parsed table (an object of levels).
  void ApplyPerformanceTable(const Json::Value& table);
  void ApplyVideoEnhanceTable(const Json::Value& table);

  // Copies of the limitations, each logged by its name and text form.
  MaxVideoProfile GetPublishLimitation() const;
  MaxVideoProfile GetSubscribeLimitation() const;
  MaxVideoProfile GetScreenShareLimitation() const;
  MaxVideoProfile GetScreenShareHighFpsLimitation() const;
  MaxVideoProfile GetScreenCastRelayLimitation() const;
  MaxVideoProfile GetScreenCastRelayHighFpsLimitation() const;
  MaxVideoProfile GetScreenCastP2PLimitation() const;
  MaxVideoProfile GetScreenCastP2PHighFpsLimitation() const;
  MaxVideoProfile GetScreenSubscribeLimitation() const;
  // The profile list, largest first, logged one line per profile.
  std::vector<MaxVideoProfile> GetMaxVideoProfiles() const;
  // Whether any of `kinds` (bits of VideoEnhancementKind) is supported.
  bool IsVideoEnhancementSupported(int32_t kinds) const;
  std::optional<int32_t> supported_enhancements() const {
    return supported_enhancements_;
  }
  std::optional<int32_t> evaluated_enhancements() const {
    return evaluated_enhancements_;
  }

  // Level evaluation: (valid, satisfied).
  std::pair<bool, bool> EvaluateLevel(const Json::Value& table,
                                      const std::string& level) const;
  bool MatchConstraint(const Json::Value& constraint, uint32_t measured) const;
  bool MatchConstraintSet(const Json::Value& alternative) const;

  const DeviceCapability& capability() const { return capability_; }

  // The nine limitations by their names ("publish_limitation", ...,
  // "screen_subscribe_limitation"); null for an unknown name.
  MaxVideoProfile* MutableLimitationForTesting(const std::string& name);
  const MaxVideoProfile& publish_limitation() const {
    return publish_limitation_;
  }
  const MaxVideoProfile& subscribe_limitation() const {
    return subscribe_limitation_;
  }
  const MaxVideoProfile& screen_subscribe_limitation() const {
    return screen_subscribe_limitation_;
  }
  const MaxVideoProfile& screen_share_limitation() const {
    return screen_share_limitation_;
  }
  const MaxVideoProfile& screen_share_high_fps_limitation() const {
    return screen_share_high_fps_limitation_;
  }
  // Relay: media through the server; P2P: the direct peer path.
  const MaxVideoProfile& screen_cast_relay_limitation() const {
    return screen_cast_relay_limitation_;
  }
  const MaxVideoProfile& screen_cast_relay_high_fps_limitation() const {
    return screen_cast_relay_high_fps_limitation_;
  }
  const MaxVideoProfile& screen_cast_p2p_limitation() const {
    return screen_cast_p2p_limitation_;
  }
  const MaxVideoProfile& screen_cast_p2p_high_fps_limitation() const {
    return screen_cast_p2p_high_fps_limitation_;
  }

 private:
  bool Satisfied(const Json::Value& table, const char* level) const;
  void ApplyMaxEncodeConfig(const NBREngineConfigure& configuration);
  void ApplyNoScalingConfig(const NBREngineConfigure& configuration);
  void ApplyScreenMaxResolution(const NBREngineConfigure& configuration);

  DeviceCapability capability_;
  std::optional<int32_t> supported_enhancements_;
  std::optional<int32_t> evaluated_enhancements_;
  std::vector<MaxVideoProfile> max_video_profiles_;
  MaxVideoProfile publish_limitation_;
  MaxVideoProfile subscribe_limitation_;
  MaxVideoProfile screen_subscribe_limitation_;
  MaxVideoProfile screen_share_limitation_;
  MaxVideoProfile screen_share_high_fps_limitation_;
  MaxVideoProfile screen_cast_relay_limitation_;
  MaxVideoProfile screen_cast_relay_high_fps_limitation_;
  MaxVideoProfile screen_cast_p2p_limitation_;
  MaxVideoProfile screen_cast_p2p_high_fps_limitation_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PERF_NBR_PERFORMANCE_CONTROLLER_H_
