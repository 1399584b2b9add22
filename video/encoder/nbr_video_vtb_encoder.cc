#include "video/encoder/nbr_video_vtb_encoder.h"

#include <mutex>
#include <set>

#include "base/rtc/logging.h"

namespace nbr {

namespace vtb_encoder_internal {

struct Registry {
  std::mutex mutex;
  std::set<const NBRVideoEncoder*> live;
};

// Created on first use and never destroyed: platform callbacks may still
// ask it while the process ends.
Registry& GetRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

}  // namespace vtb_encoder_internal

void register_vtb_encoder(const NBRVideoEncoder* encoder) {
  auto& r = vtb_encoder_internal::GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.live.insert(encoder);
}

bool is_vtb_encoder_alive(const NBRVideoEncoder* encoder) {
  auto& r = vtb_encoder_internal::GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.live.count(encoder) != 0;
}

void unregister_vtb_encoder(const NBRVideoEncoder* encoder) {
  auto& r = vtb_encoder_internal::GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.live.erase(encoder);
}

bool VtbSupportsVexoVC1Encode() {
  // No hardware encoder is asked on this platform: the record says so
  // instead of naming another platform's framework.
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "No hardware VexoVC1 encoder on this platform (Linux): the software "
         "encoders are used";
  return false;
}

}  // namespace nbr
