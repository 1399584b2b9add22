#include "voice/vad/standalone_vad.h"

#include <algorithm>

#include "voice/vad/frame_vad.h"

namespace nbr {

namespace {

// The standalone detector over a frame detector instance it owns.
class FrameVadStandaloneVad : public StandaloneVad {
 public:
  explicit FrameVadStandaloneVad(FrameVad* vad) : vad_(vad) {}
  ~FrameVadStandaloneVad() override { FrameVad::Free(vad_); }

 protected:
  int ProcessFrame(const int16_t* samples, size_t length) override {
    return FrameVad::Process(vad_, kSampleRateHz, samples, length);
  }
  int SetFrameMode(int mode) override { return FrameVad::SetMode(vad_, mode); }

 private:
  FrameVad* const vad_;
};

}  // namespace

std::unique_ptr<StandaloneVad> StandaloneVad::Create() {
  FrameVad* vad = FrameVad::Create();
  if (vad == nullptr) {
    return nullptr;
  }
  if (FrameVad::Init(vad) != 0 || FrameVad::SetMode(vad, 3) != 0) {
    FrameVad::Free(vad);
    return nullptr;
  }
  return std::make_unique<FrameVadStandaloneVad>(vad);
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
