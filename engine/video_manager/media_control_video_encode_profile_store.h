// The engine's VideoEncodeProfileStore: the server's encoder commands read
// and replace the main stream's video encode profiles in the media control
// configuration, and a replaced list goes on to the video manager's encoder
// configuration. One per engine, made with the media control configuration
// and registered for the room layer (which holds it weakly); this file keeps
// it alive until the engine's destroy pass removes it. Called on the worker
// queue "rtc_worker_queue".
#ifndef ENGINE_VIDEO_MANAGER_MEDIA_CONTROL_VIDEO_ENCODE_PROFILE_STORE_H_
#define ENGINE_VIDEO_MANAGER_MEDIA_CONTROL_VIDEO_ENCODE_PROFILE_STORE_H_

#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "room/core/rtc_server_command_executor.h"

namespace vexo {

class MediaControlVideoEncodeProfileStore : public VideoEncodeProfileStore {
 public:
  explicit MediaControlVideoEncodeProfileStore(const EngineContextRef& engine)
      : engine_(engine) {}

  // The profiles in use (the "v2" list when set, else "v1"); empty without
  // a media control configuration.
  std::vector<ServerVideoEncodeProfile> GetVideoEncodeProfiles() override;
  // Replaces the list in use, keeping each profile's codec choice, and
  // hands it to the video manager.
  void SetVideoEncodeProfiles(
      const std::vector<ServerVideoEncodeProfile>& profiles) override;

 private:
  EngineContextRef engine_;
};

// Made and registered at the engine's create pass; removed at its destroy
// pass.
void CreateVideoEncodeProfileStore(const EngineContextRef& engine);
void DestroyVideoEncodeProfileStore(const EngineContextRef& engine);

}  // namespace vexo

#endif  // ENGINE_VIDEO_MANAGER_MEDIA_CONTROL_VIDEO_ENCODE_PROFILE_STORE_H_
