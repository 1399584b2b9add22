#include "voice/signal/nbr_audio_volume_controller.h"

#include <math.h>

namespace nbr {

void NBRAudioVolumeController::ProcessFrame(NBRAudioFrame* frame) const {
  if (frame == nullptr || frame->muted() || gain_ == 1.0)
    return;
  const size_t count = frame->samples_per_channel() * frame->num_channels();
  if (frame->data() == nullptr || frame->capacity() < count * sizeof(int16_t))
    return;
  int16_t* s = frame->mutable_data();
  for (size_t i = 0; i < count; ++i) {
    double v = lround(s[i] * gain_);
    if (v > 32767.0)
      v = 32767.0;
    else if (v < -32768.0)
      v = -32768.0;
    s[i] = static_cast<int16_t>(v);
  }
}

}  // namespace nbr
