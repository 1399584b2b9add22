// The statistics subsystem's key of one published or subscribed stream of a
// room.
#ifndef ROOM_CORE_STREAM_KEY_H_
#define ROOM_CORE_STREAM_KEY_H_

#include <string>

namespace vexo {

struct StreamKey {
  std::string room_id;
  std::string stream_id;
  std::string user_id;
  bool is_screen = false;
  // A subscribed stream of another user.
  bool remote = false;
  // The local stream's media stream id; empty for a remote stream.
  std::string media_stream_id;
};

}  // namespace vexo

#endif  // ROOM_CORE_STREAM_KEY_H_
