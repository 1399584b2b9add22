// The connection-level events the room manager relays to every room base:
// signaling connection states and the shared peer connection's reports.
#ifndef ROOM_MANAGER_ROOM_CONNECTION_OBSERVER_H_
#define ROOM_MANAGER_ROOM_CONNECTION_OBSERVER_H_

#include <cstdint>
#include <string>

#include "room/core/room_audio_volume.h"

namespace vexo {

class RoomConnectionObserver {
 public:
  virtual ~RoomConnectionObserver() = default;
  // 0 disconnected, 1 connecting, 2 reconnecting, 3 connected, 4 reconnected
  // (both with the connection id), 5 connection failed, 6 connection lost
  // (the engine goes on reconnecting).
  virtual void OnConnectionStateChanged(int32_t state,
                                        const std::string& connection_id) = 0;
  virtual void OnIceConnectionChange(int32_t state, int32_t detail) = 0;
  virtual void OnIceInterrupted(bool interrupted) = 0;
  virtual void SetSdpOfferStatus(int32_t status, const std::string& sdp) = 0;
  virtual void OnSdpOfferCreateInAdvance(int32_t status,
                                         const std::string& sdp,
                                         const std::string& connection_id) = 0;
  // The periodic audio volume report of the shared peer connection (worker
  // queue).
  virtual void OnAudioVolumeInfo(const RoomVolumeReport& /*report*/) {}
};

// What the session mux reports to the room manager about the shared peer
// connection.
class PCSessionMuxObserver {
 public:
  virtual ~PCSessionMuxObserver() = default;
  virtual void OnIceConnectionChange(int32_t state, int32_t detail) = 0;
  // Status 0 created, 1 creation failed (empty SDP).
  virtual void OnSdpOfferCreateInAdvance(int32_t status,
                                         const std::string& sdp,
                                         const std::string& connection_id) = 0;
};

}  // namespace vexo

#endif  // ROOM_MANAGER_ROOM_CONNECTION_OBSERVER_H_
