// The game bodies the server pushes: the "gameServerMessage" readers of the
// game server messager and of the older game engine, the game join
// acknowledgements and the attribute pushes, and the remote stream record
// built from each stream of the acknowledgement, and the spatial audio
// reading of the position push with its callback text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "features/game/game_message_values.h"
#include "features/game/spatial_position_push.h"
#include "room/game/game_message_body.h"
#include "room/game/game_server_request.h"
#include "room/signaling/signaling_message.h"
#include "room/streams/remote_stream_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  Json::Value body;
  if (!vexo::ParseJsonObject(text, size, &body))
    return 0;
  vexo::PositionChangedEvent position;
  position.Parse(body);
  std::vector<vexo::RangeAudioEntry> entries;
  for (const auto& e : position.entries)
    entries.push_back({e.userId, e.factor});
  vexo::RangeAudioInfoText(entries);
  vexo::GameServerMessageEvent server_message;
  server_message.Parse(body);
  vexo::GameJoinRoomAck ack;
  vexo::ReadGameJoinRoomAck(body, &ack);
  vexo::UserAttributesEvent attributes;
  vexo::ReadUserAttributesEvent(body, &attributes);
  vexo::UserModeAttributesEvent modes;
  vexo::ReadUserModeAttributesEvent(body, &modes);
  vexo::GameJoinRoomAckWithStreams with_streams;
  vexo::ReadGameJoinRoomAckWithStreams(body, &with_streams);
  for (const vexo::SignalingStream& stream : with_streams.streams)
    vexo::RemoteStreamInfo info(stream);
  vexo::ReadMinUserNumbers(body);
  vexo::SpatialAudioInfoText(vexo::ReadSpatialPositionPush(body));
  return 0;
}
