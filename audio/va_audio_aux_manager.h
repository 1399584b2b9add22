/*
 * NBRAudioFrameMemory: a memory block that carries one NBRAudioFrame. The
 * audio nodes attach it to raw-audio buffers, so a frame travels between
 * nodes without a copy. It reports memory kind 13.
 *
 * NBRAudioBufferPool: a pool of such blocks; a block is free again once the
 * pool holds the only reference to it.
 *
 * VaeAuxManager: the process-wide list of auxiliary streams that the audio
 * file node pulls: one mix of their playout paths on its play port, one
 * buffer per publishing stream on its publish port. It also keeps the aux
 * loudness settings and the audio layer the file node hands it. This build
 * lists no streams: the playout mix is silence (1003) and the publish pull
 * brings nothing.
 */
#ifndef AUDIO_VA_AUDIO_AUX_MANAGER_H_
#define AUDIO_VA_AUDIO_AUX_MANAGER_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "media_engine/nbr_buffer.h"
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

class NBRAudioBufferPool {
 public:
  using Factory = std::function<std::shared_ptr<NBRAudioFrameMemory>()>;

  explicit NBRAudioBufferPool(size_t capacity, int32_t prealloc_size = 0);
  virtual ~NBRAudioBufferPool();

  // A free unit, or none when every unit is in use and `capacity` are made.
  std::shared_ptr<NBRAudioFrameMemory> Get();
  // Makes `n` units at once (even beyond the capacity).
  void Reserve(size_t n);
  std::shared_ptr<NBRAudioFrameMemory> CreateUnit() const;

  size_t created() const;

 private:
  const size_t capacity_;
  size_t created_ = 0;
  Factory factory_;
  std::list<std::shared_ptr<NBRAudioFrameMemory>> units_;
  mutable std::mutex mutex_;
  const int32_t prealloc_size_;
};

// The aux loudness settings the manager hands to every stream.
struct VaeAuxLoudnessSettings {
  bool enabled = false;
  int32_t aux_target_loudness = -20;
  int32_t aux_max_gain = 6;
  int32_t aux_min_gain = -12;
  bool operator==(const VaeAuxLoudnessSettings& o) const {
    return enabled == o.enabled &&
           aux_target_loudness == o.aux_target_loudness &&
           aux_max_gain == o.aux_max_gain && aux_min_gain == o.aux_min_gain;
  }
};

class VaeAuxManager : public NBRAudioBufferPool {
 public:
  // The single manager, made on first use; it lives until the process ends.
  static VaeAuxManager* instance();

  // 0 with the mix in `frame` (at its rate and channels), or 1003 with the
  // frame muted when no stream contributed.
  virtual int32_t mix_playout(NBRAudioFrame* frame);
  // Appends one raw-audio buffer per publishing stream at the given format.
  virtual int32_t pull_publish_buffers(
      std::list<std::unique_ptr<NBRBuffer>>* list,
      int32_t sample_rate,
      int32_t channels);

  VaeAuxLoudnessSettings loudnorm_settings() const;
  void set_loudnorm_settings(const VaeAuxLoudnessSettings& settings);
  int32_t audio_layer() const { return audio_layer_.load(); }
  void set_audio_layer(int32_t layer) { audio_layer_.store(layer); }

 protected:
  // Streams' owners and tests make managers of their own only through
  // derived kinds; the process uses instance().
  VaeAuxManager();

 private:
  mutable std::recursive_mutex lock_;
  VaeAuxLoudnessSettings loudnorm_settings_;
  std::atomic<int32_t> audio_layer_{-1};
};

}  // namespace nbr

#endif  // AUDIO_VA_AUDIO_AUX_MANAGER_H_
