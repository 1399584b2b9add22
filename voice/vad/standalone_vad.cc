#include "voice/vad/standalone_vad.h"

#include <algorithm>

#include "base/engine/not_available.h"

namespace nbr {

std::unique_ptr<StandaloneVad> StandaloneVad::Create() {
  return vexo::NotAvailable<std::unique_ptr<StandaloneVad>>("FrameVad",
                                                            "Create");
}

int StandaloneVad::AddAudio(const int16_t* data, size_t length) {
  if (length != kFrameLength || !data)
    return -1;
  if (fill_ + length > kMaxFrames * kFrameLength)
    fill_ = 0;
  std::copy(data, data + length, buffer_ + fill_);
  fill_ += length;
  return 0;
}

int StandaloneVad::GetActivity(double* p, size_t length_p) {
  const size_t frames = fill_ / kFrameLength;
  if (fill_ == 0 || length_p < frames || !p)
    return -1;
  const int activity = ProcessFrame(buffer_, fill_);
  if (activity < 0)
    return -1;
  const int decision = activity > 0 ? 1 : 0;
  p[0] = decision ? 0.5 : 0.01;
  for (size_t i = 1; i < frames; ++i)
    p[i] = p[0];
  fill_ = 0;
  return decision;
}

int StandaloneVad::SetMode(int mode) {
  if (mode < 0 || mode > 3)
    return -1;
  if (SetFrameMode(mode) < 0)
    return -1;
  mode_ = mode;
  return 0;
}

}  // namespace nbr
