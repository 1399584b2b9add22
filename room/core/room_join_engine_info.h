// The engine properties a room's join request carries. The room library
// cannot reach the engine's property store, so the engine installs a reader;
// without one every value is its default.
#ifndef ROOM_CORE_ROOM_JOIN_ENGINE_INFO_H_
#define ROOM_CORE_ROOM_JOIN_ENGINE_INFO_H_

#include <cstdint>
#include <functional>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

struct RoomJoinEngineInfo {
  // The auto-test simulator type; when set it stands for the device brand.
  std::string simulator_type;
  std::string default_device_id;
  std::string device_id;
  // Above 0 it replaces the room's own channel profile code.
  int32_t channel_profile = 0;
  std::string service_type;
  std::string ab_label;
  bool oversea = false;
  // The address of the server-connection port range, when one is set.
  std::string cloud_game_user_ip;
  // A cloud proxy list is set.
  bool cloud_proxy = false;
  bool require_p2p = false;
  bool ka_media = true;
};

using RoomJoinEngineInfoReader =
    std::function<RoomJoinEngineInfo(const EngineContextRef& engine)>;
void SetRoomJoinEngineInfoReader(RoomJoinEngineInfoReader reader);
// The engine's values through the installed reader; defaults without one.
RoomJoinEngineInfo ReadRoomJoinEngineInfo(const EngineContextRef& engine);

}  // namespace vexo

#endif  // ROOM_CORE_ROOM_JOIN_ENGINE_INFO_H_
