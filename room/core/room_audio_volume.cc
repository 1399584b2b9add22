#include "room/core/room_audio_volume.h"

#include <algorithm>
#include <cmath>

namespace vexo {

int32_t LinearVolume(int32_t volume) {
  return static_cast<int32_t>(static_cast<float>(volume) * 255.0f / 32767.0f);
}

int32_t NonLinearVolume(int32_t volume) {
  double level =
      20.0 * std::log10(static_cast<double>(volume) / 32767.0 + 1e-20);
  int32_t truncated = static_cast<int32_t>(level);
  return truncated < -126 ? -127 : truncated;
}

int32_t CodecTypeOfText(const std::string& codec) {
  std::string head = codec.substr(0, codec.find('+'));
  if (head.find("H264") != std::string::npos ||
      head.find("VexoVC0") != std::string::npos)
    return 1;
  if (codec.find("VexoVC1") != std::string::npos)
    return 2;
  return 0;
}

void NetworkQualitySmoother::Add(int32_t tx,
                                 int32_t rx,
                                 int32_t* tx_out,
                                 int32_t* rx_out) {
  tx_[slot_] = tx;
  rx_[slot_] = rx;
  slot_ ^= 1;
  auto smooth = [](const int32_t* window) {
    int32_t low = std::min(window[0], window[1]);
    return low == 0 ? std::max(window[0], window[1]) : low;
  };
  *tx_out = smooth(tx_);
  *rx_out = smooth(rx_);
}

}  // namespace vexo
