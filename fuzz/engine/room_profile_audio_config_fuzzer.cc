// The room's audio configuration text (the channel profile configuration the
// server's Vpaas configuration hands the room) as the room profile
// configuration reads it and merges it with another document.
//
// Input: one octet choosing the room profile, then the configuration text;
// a zero octet in it splits off a second document that is merged into the
// first and the first into it.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/nbr_room_profile_configure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  static vexo::EngineContextRef* context = new vexo::EngineContextRef();
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t split = input.find('\0');
  const std::string text = input.substr(0, split);
  const std::string other =
      split == std::string::npos ? std::string() : input.substr(split + 1);

  vexo::NbrRoomProfileConfigure configure(*context);
  configure.init();
  configure.setRoomProfile(data[0] % 16);
  configure.updateVpaasChannelProfileConfigure(
      configure.vpass_channel_profile(), text);
  Json::Value parsed;
  const bool ok = vexo::ParseAudioConfigText(text, &parsed);
  const Json::Value in_force = configure.getRoomProfileConfigure();
  // Without a scene document (the context has no server configuration) the
  // text read is the configuration in force.
  if (ok && !parsed.empty() && in_force != parsed)
    __builtin_trap();

  Json::Value second;
  if (ok && vexo::ParseAudioConfigText(other, &second)) {
    Json::Value merged = parsed;
    vexo::MergeJson(second, merged);
    vexo::MergeJson(parsed, second);
    // Merging a document into itself changes nothing.
    Json::Value self = parsed;
    vexo::MergeJson(parsed, self);
    if (self != parsed)
      __builtin_trap();
  }
  return 0;
}
