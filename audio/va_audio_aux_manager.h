/*
 * NBRAudioFrameMemory: a memory block that carries one NBRAudioFrame. The
 * audio nodes attach it to raw-audio buffers, so a frame travels between
 * nodes without a copy. It reports memory kind 13.
 */
#ifndef AUDIO_VA_AUDIO_AUX_MANAGER_H_
#define AUDIO_VA_AUDIO_AUX_MANAGER_H_

#include <stdint.h>

#include "media_engine/nbr_memory.h"
#include "voice/base/nbr_audio_frame.h"

namespace nbr {

class NBRAudioFrameMemory : public NBRMemory {
 public:
  NBRAudioFrameMemory() = default;
  // A frame whose store already holds `prealloc_octets` octets.
  explicit NBRAudioFrameMemory(size_t prealloc_octets)
      : frame_(prealloc_octets, NBRAudioFrame::kInt16) {}

  int32_t memory_type() const override { return kMemoryTypeAudio; }
  NBRAudioFrame* frame() { return &frame_; }
  const NBRAudioFrame* frame() const { return &frame_; }

  // The frame of `memory` when it is an audio-frame block, else null.
  static NBRAudioFrame* FrameOf(NBRMemory* memory) {
    if (memory == nullptr || memory->memory_type() != kMemoryTypeAudio)
      return nullptr;
    return static_cast<NBRAudioFrameMemory*>(memory)->frame();
  }

 private:
  NBRAudioFrame frame_;
};

}  // namespace nbr

#endif  // AUDIO_VA_AUDIO_AUX_MANAGER_H_
