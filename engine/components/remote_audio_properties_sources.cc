#include "engine/components/remote_audio_properties_sources.h"

#include <map>
#include <memory>
#include <string>

#include "engine/components/stream_info_registry.h"
#include "engine/engine_service_components.h"
#include "engine/media_manager/media_control_configer.h"
#include "room/session_mux/pc_session_mux.h"

namespace vexo {

void InstallRemoteAudioPropertiesSources(const EngineContextRef& engine,
                                         PCSessionMux* mux) {
  if (!mux)
    return;
  std::weak_ptr<MediaControlConfiger> configer =
      GetMediaControlConfigerComponent(engine);
  mux->SetRemoteAudioPropertiesSwitch([configer] {
    std::shared_ptr<MediaControlConfiger> held = configer.lock();
    return held && held->IsAudioPropertiesReportEnabled();
  });
  std::weak_ptr<StreamInfoRegistry> registry = GetStreamInfoRegistry(engine);
  mux->SetRemoteAudioStreamSource([registry](RemoteAudioStreamMap* streams) {
    std::shared_ptr<StreamInfoRegistry> held = registry.lock();
    if (!held || !streams)
      return false;
    std::map<std::string, RemoteStreamIdentity> identities;
    held->CollectRemoteStreamIdentities(&identities);
    for (const auto& entry : identities) {
      RemoteAudioStreamInfo& info = (*streams)[entry.first];
      info.user_id = entry.second.user_id;
      info.room_id = entry.second.room_id;
      info.stream_index = entry.second.stream_index;
    }
    return true;
  });
}

void RemoveRemoteAudioPropertiesSources(PCSessionMux* mux) {
  if (!mux)
    return;
  mux->SetRemoteAudioPropertiesSwitch(nullptr);
  mux->SetRemoteAudioStreamSource(nullptr);
}

}  // namespace vexo
