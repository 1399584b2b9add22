/*
 * NBRPerformanceController: the machine's measured capability matched
 * against performance tables, from which the largest video profiles the
 * engine may publish and subscribe are derived. The media engine makes one
 * at initialisation and applies the default tables; the peer connection
 * factory reads the limitations.
 *
 * Threads: the media engine's worker thread; no lock.
 */
#ifndef MEDIA_ENGINE_PERF_NBR_PERFORMANCE_CONTROLLER_H_
#define MEDIA_ENGINE_PERF_NBR_PERFORMANCE_CONTROLLER_H_

#include <stdint.h>

#include <optional>
#include <string>

namespace nbr {

// One video profile limit; unset values mean no limit.
struct MaxVideoProfile {
  std::optional<uint32_t> width;
  std::optional<uint32_t> height;
  std::optional<uint32_t> fps;
  std::optional<uint32_t> bps;
};

struct DeviceCapability {
  uint32_t cpu_freq = 0;
  uint32_t cpu_cores = 0;
  uint32_t hyper_times = 0;
  uint32_t mem_size = 0;
  std::string device_model;
};

class NBRPerformanceController {
 public:
  // Measures the host once.
  NBRPerformanceController();
  explicit NBRPerformanceController(const DeviceCapability& capability);

  // Applies the built-in performance tables. The table matching is not part
  // of this build: false, and every limitation stays unset (no limit).
  bool ApplyDefaultTables();

  const DeviceCapability& capability() const { return capability_; }

  // The nine limitations by their names ("publish_limitation", ...,
  // "screen_subscribe_limitation"); null for an unknown name. Lets a test
  // stand in for the tables, which are not applied in this build.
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
  DeviceCapability capability_;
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
