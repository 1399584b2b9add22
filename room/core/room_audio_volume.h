// The arithmetic of the room's audio volume and network-quality reports:
// volume scales, the codec type of a statistics codec text, and the
// two-slot smoothing of the local network quality.
#ifndef ROOM_CORE_ROOM_AUDIO_VOLUME_H_
#define ROOM_CORE_ROOM_AUDIO_VOLUME_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vexo {

// One volume of the session mux's report: a stream id and 0 to 32767.
struct RoomVolumeEntry {
  std::string key;
  int32_t volume = 0;
};

// The periodic volume report: the local entries (the main stream), the
// remote entries (subscribed streams) and the total volume.
struct RoomVolumeReport {
  std::vector<RoomVolumeEntry> local;
  std::vector<RoomVolumeEntry> remote;
  int32_t total = 0;
};

// 0..32767 -> 0..255, truncated.
int32_t LinearVolume(int32_t volume);
// 20*log10(v/32767), truncated; -127 below -126.
int32_t NonLinearVolume(int32_t volume);
// 1 for H264 or VexoVC0 before the first "+", else 2 for VexoVC1 anywhere,
// else 0.
int32_t CodecTypeOfText(const std::string& codec);

// Smooths the local transmit and receive quality over the last two reports:
// the smaller of the two window values, or the larger when the smaller is 0
// (unknown).
class NetworkQualitySmoother {
 public:
  void Add(int32_t tx, int32_t rx, int32_t* tx_out, int32_t* rx_out);

 private:
  int32_t tx_[2] = {0, 0};
  int32_t rx_[2] = {0, 0};
  int32_t slot_ = 0;
};

}  // namespace vexo

#endif  // ROOM_CORE_ROOM_AUDIO_VOLUME_H_
