// The standalone part of the voice activity detector: buffers up to 30 ms of
// 16 kHz audio in 10 ms frames and turns the frame voice activity detector's
// yes/no decision over them into a probability per 10 ms (0.5 for voice,
// 0.01 for none). Owned by the detector; one thread.
//
// The frame detector is reached through ProcessFrame and SetFrameMode. This
// build has none: Create reports "FrameVad not available: Create" once and
// returns null, and the voice activity detector then lets its pitch-based
// part decide alone.
#ifndef VOICE_VAD_STANDALONE_VAD_H_
#define VOICE_VAD_STANDALONE_VAD_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>

namespace nbr {

class StandaloneVad {
 public:
  static constexpr size_t kFrameLength = 160;  // 10 ms at 16 kHz
  static constexpr size_t kMaxFrames = 3;
  static constexpr int kSampleRateHz = 16000;

  // A detector in mode 3 (very aggressive), or null when the frame detector
  // cannot be built, initialised or set to mode 3.
  static std::unique_ptr<StandaloneVad> Create();

  virtual ~StandaloneVad() = default;

  // Buffers one 10 ms frame; a fourth frame restarts the buffer. 0, or -1
  // when `length` is not 160 (nothing is buffered).
  int AddAudio(const int16_t* data, size_t length);

  // Runs the frame detector over the buffered frames as one frame, writes
  // its probability to p[0..frames-1], empties the buffer and returns the
  // decision (1 voice, 0 none). -1, with the buffer kept, when nothing is
  // buffered, `length_p` is below the buffered frame count or the frame
  // detector fails.
  int GetActivity(double* p, size_t length_p);

  // 0, or -1 for a mode outside 0..3 or one the frame detector refuses.
  int SetMode(int mode);
  int mode() const { return mode_; }

 protected:
  StandaloneVad() = default;

  // The frame detector's decision over `length` samples at 16 kHz: 1 voice,
  // 0 none, negative on failure.
  virtual int ProcessFrame(const int16_t* samples, size_t length) = 0;
  // 0, or negative when the frame detector refuses `mode`.
  virtual int SetFrameMode(int mode) = 0;

 private:
  int16_t buffer_[kMaxFrames * kFrameLength] = {};
  size_t fill_ = 0;
  int mode_ = 3;
};

}  // namespace nbr

#endif  // VOICE_VAD_STANDALONE_VAD_H_
