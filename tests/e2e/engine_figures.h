// Figures the end-to-end tests read from inside a whole engine: what its
// media engine counted of a received stream.
#ifndef TESTS_E2E_ENGINE_FIGURES_H_
#define TESTS_E2E_ENGINE_FIGURES_H_

#include <cstdint>
#include <memory>

#include "base/rtc/thread.h"
#include "engine/facade/vexo_rtc_engine.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/engine/nbr_sdk_media_engine.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "vexortc/vexo_rtc_engine.h"

namespace e2e {

// The frames `engine`'s video frame buffers erased without decoding them
// (too late for their playout): the receiver's own count of the pictures
// it skipped; -1 when the media engine cannot be reached. The counts are
// atomic; the tracks are looked up on the media worker.
inline int64_t FramesErasedWithoutDecoding(vexortc::IRtcEngine* engine) {
  auto* rtc_engine = static_cast<vexo::VexoRtcEngine*>(engine);
  std::shared_ptr<vexo::PCFactoryWrapper> factory =
      rtc_engine->context()->GetComponentAs<vexo::PCFactoryWrapper>(
          vexo::kSlotPeerConnectionFactory);
  nbr::NBRSdkMediaEngine* media = factory ? factory->media_engine() : nullptr;
  if (!media || !media->worker_thread())
    return -1;
  int64_t erased = 0;
  media->worker_thread()->Invoke<void>(RTC_FROM_HERE, [&] {
    for (uint32_t id = 1; id < 256; ++id) {
      nbr::NBRTrack* track = media->GetTrack(id);
      nbr::NBRTrackConfig* config = track ? track->get_config() : nullptr;
      if (!config || config->kind != nbr::kNBRVideoReceiveTrack)
        continue;
      if (nbr::NBRNetworkStatistics* network =
              media->global_context()->find_network_statistics(id))
        erased +=
            network->frame_buffer_selection.erased_without_decoding.load();
    }
  });
  return erased;
}

}  // namespace e2e

#endif  // TESTS_E2E_ENGINE_FIGURES_H_
