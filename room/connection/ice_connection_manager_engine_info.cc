#include "room/connection/ice_connection_manager_engine_info.h"

#include <mutex>
#include <utility>

namespace vexo {
namespace ice_connection_manager_engine_info {

std::mutex g_mutex;
IceConnectionEngineInfoReader g_reader;

}  // namespace ice_connection_manager_engine_info

void SetIceConnectionEngineInfoReader(IceConnectionEngineInfoReader reader) {
  std::lock_guard<std::mutex> lock(ice_connection_manager_engine_info::g_mutex);
  ice_connection_manager_engine_info::g_reader = std::move(reader);
}

IceConnectionEngineInfo ReadIceConnectionEngineInfo(
    const EngineContextRef& engine) {
  IceConnectionEngineInfoReader reader;
  {
    std::lock_guard<std::mutex> lock(
        ice_connection_manager_engine_info::g_mutex);
    reader = ice_connection_manager_engine_info::g_reader;
  }
  return reader ? reader(engine) : IceConnectionEngineInfo();
}

}  // namespace vexo
