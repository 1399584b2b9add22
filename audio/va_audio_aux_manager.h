/*
 * NBRAudioFrameMemory: a memory block that carries one NBRAudioFrame. The
 * audio nodes attach it to raw-audio buffers, so a frame travels between
 * nodes without a copy. It reports memory kind 13.
 *
 * NBRAudioBufferPool: reusable audio-frame memories. A unit is free when the
 * pool holds the only reference to it; units are created on demand up to the
 * capacity (plus what Reserve made) and live as long as the pool or the last
 * buffer holding them.
 *
 * VaeAuxManager: the process-wide list of playing aux streams. The audio
 * file node pulls through it one 10 ms mix of every stream's playout path
 * (mix_playout) and one buffer per publishing stream with the names of the
 * capture streams it is to be mixed into (pull_publish_buffers). Its
 * recursive lock serialises the list, the scratch frames, the mixer and the
 * settings; a stream is read only under it, so a stop (which removes the
 * stream) waits for a running read.
 */
#ifndef AUDIO_VA_AUDIO_AUX_MANAGER_H_
#define AUDIO_VA_AUDIO_AUX_MANAGER_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "audio/node/audio_frame_combiner.h"
#include "base/media/vae_loudnorm_settings.h"
#include "base/rtc/critical_section.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_node.h"
#include "voice/base/nbr_audio_frame.h"

namespace nbr {

class VaeAuxInterface;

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

// What a pull asks of an audio node: the wanted format, and the name sets
// that a batch pull fills in step with the buffers it appends (the n-th set
// belongs to the n-th buffer). A puller that pulls every block may offer
// the buffers of its earlier pulls in `recycled`: a batch pull then moves
// raw-audio buffers from there into its batch and refills them instead of
// making new ones, so a steady pull allocates nothing. Every buffer stays
// owned by exactly one batch throughout.
struct NBRAudioPullRequest : NBRPullRequest {
  int32_t sample_rate = 48000;
  int32_t channels = 2;
  mutable std::vector<std::set<std::string>> name_sets;
  NBRBufferBatch* recycled = nullptr;
};

// Moves every buffer of `batch` to the end of `recycled`, each without its
// memories (so pooled frame units go back to their pool), keeping at most
// `limit` buffers there; the rest are freed.
void RecyclePulledBuffers(NBRBufferBatch* batch,
                          NBRBufferBatch* recycled,
                          size_t limit = 32);

class NBRAudioBufferPool {
 public:
  using Factory = std::function<std::shared_ptr<NBRAudioFrameMemory>()>;

  // `prealloc_size`: octets given to the frame of every unit CreateUnit
  // makes (0 = none).
  explicit NBRAudioBufferPool(size_t capacity, int32_t prealloc_size = 0);
  virtual ~NBRAudioBufferPool();
  NBRAudioBufferPool(const NBRAudioBufferPool&) = delete;
  NBRAudioBufferPool& operator=(const NBRAudioBufferPool&) = delete;

  // A free unit, or null when none is free and the capacity is reached.
  std::shared_ptr<NBRAudioFrameMemory> Get();
  // Creates `n` units at once, even beyond the capacity.
  void Reserve(size_t n);
  // The default factory.
  std::shared_ptr<NBRAudioFrameMemory> CreateUnit();
  void set_factory(Factory factory);
  size_t created() const;
  size_t capacity() const { return capacity_; }

 private:
  size_t capacity_;
  size_t created_ = 0;
  Factory factory_;
  std::list<std::shared_ptr<NBRAudioFrameMemory>> units_;
  mutable std::mutex mutex_;
  int32_t prealloc_size_;
};

class VaeAuxManager : public NBRAudioBufferPool {
 public:
  static constexpr size_t kMaxMixedStreams = 20;
  static constexpr size_t kPoolCapacity = 20;
  static constexpr size_t kReservedUnits = 4;

  // The process-wide manager, made on first use; never destroyed.
  static VaeAuxManager* instance();

  VaeAuxManager();
  ~VaeAuxManager() override;

  void add_aux_stream(VaeAuxInterface* stream);
  void remove_aux_stream(VaeAuxInterface* stream);
  // The playout mix of the listed streams in `frame`'s rate and channel
  // count: 0, or 1003 with `frame` muted when no stream gave audio.
  virtual int32_t mix_playout(NBRAudioFrame* frame);
  // Appends one raw-audio buffer per publishing stream that gave audio and,
  // for each, the stream's names for mix to `request.name_sets`. Returns 0.
  virtual int32_t pull_publish_buffers(NBRBufferBatch& list,
                                       const NBRAudioPullRequest& request);
  void set_loudnorm_settings(const VaeLoudnormSettings& settings);
  VaeLoudnormSettings loudnorm_settings();
  void set_audio_layer(int32_t layer) {
    audio_layer_.store(layer, std::memory_order_release);
  }
  int32_t audio_layer() const {
    return audio_layer_.load(std::memory_order_acquire);
  }
  size_t stream_count();

 private:
  NBRAudioFrame scratch_frames_[kMaxMixedStreams];
  std::vector<VaeAuxInterface*> streams_;
  rtc::CriticalSection lock_;
  AudioFrameCombiner playout_mixer_{true};
  std::vector<NBRAudioFrame*> contributing_;
  VaeLoudnormSettings loudnorm_settings_;
  std::atomic<int32_t> audio_layer_{-1};
};

}  // namespace nbr

#endif  // AUDIO_VA_AUDIO_AUX_MANAGER_H_
