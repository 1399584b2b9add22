/*
 * The int16 samples of a frame that a node processor may read or rewrite in
 * place. A frame qualifies when it carries int16 samples, at least one
 * channel and at least one sample per channel, and its buffer covers samples
 * per channel x channels; otherwise both views are null, so a frame whose
 * layout outgrew its store is never read or written past its buffer.
 */
#ifndef VOICE_DSP_NODE_FRAME_H_
#define VOICE_DSP_NODE_FRAME_H_

#include <stddef.h>
#include <stdint.h>

#include "voice/base/nbr_audio_frame.h"

namespace nbr {

inline bool NodeFrameUsable(const NBRAudioFrame& frame) {
  const size_t channels = frame.num_channels();
  const size_t n = frame.samples_per_channel();
  if (frame.format() != NBRAudioFrame::kInt16 || channels == 0 || n == 0 ||
      frame.raw_data() == nullptr) {
    return false;
  }
  if (n > frame.capacity() / sizeof(int16_t) / channels) {
    return false;
  }
  return true;
}

// Clears the frame's muted flag (it is about to be written).
inline int16_t* NodeFrameWritable(NBRAudioFrame* frame) {
  if (frame == nullptr || !NodeFrameUsable(*frame)) {
    return nullptr;
  }
  return frame->mutable_data();
}

inline const int16_t* NodeFrameReadable(const NBRAudioFrame* frame) {
  if (frame == nullptr || !NodeFrameUsable(*frame)) {
    return nullptr;
  }
  return frame->data();
}

}  // namespace nbr

#endif  // VOICE_DSP_NODE_FRAME_H_
