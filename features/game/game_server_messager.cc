#include "features/game/game_server_messager.h"

#include <utility>

namespace vexo {

GameServerMessager::GameServerMessager(const EngineContextRef& engine,
                                       std::weak_ptr<void> room,
                                       const std::string& room_id)
    : engine_(engine), room_(std::move(room)), room_id_(room_id) {}

}  // namespace vexo
