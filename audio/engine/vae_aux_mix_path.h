/*
 * VaeAuxMixPath: the aux streams' share of the engine's media path, read
 * from the aux manager (the process-wide one unless another is given):
 *
 * - once per recorded block, PullPublish takes one block of every
 *   publishing aux stream in the block's format, with the names of the
 *   capture streams each is meant for; AddPublishTo adds the blocks meant
 *   for one stream to that stream's mix (an empty name set means every
 *   stream);
 * - once per playout request, AddPlayoutTo adds the playout mix of every
 *   playing aux stream to the playout mix.
 *
 * Sums are kept in 32 bits; the caller saturates once, after every source
 * was added. The object is not thread-safe: its user serialises the
 * calls (the pipeline manager under its flow lock).
 */
#ifndef AUDIO_ENGINE_VAE_AUX_MIX_PATH_H_
#define AUDIO_ENGINE_VAE_AUX_MIX_PATH_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/nbr_node.h"

namespace nbr {
class NBRAudioFrame;
class VaeAuxManager;
struct NBRAudioPullRequest;
}  // namespace nbr

namespace vexo {

class VaeAuxMixPath {
 public:
  // `manager` null means the process-wide aux manager.
  explicit VaeAuxMixPath(nbr::VaeAuxManager* manager = nullptr);
  ~VaeAuxMixPath();
  VaeAuxMixPath(const VaeAuxMixPath&) = delete;
  VaeAuxMixPath& operator=(const VaeAuxMixPath&) = delete;

  // Drops the blocks of the previous cycle and pulls one 10 ms block of
  // every publishing aux stream in the given format (1 or 2 channels).
  // Returns the number of blocks pulled.
  size_t PullPublish(uint32_t sample_rate, size_t channels);
  // Whether a block of this cycle is meant for the stream `name`.
  bool HasPublishFor(const std::string& name) const;
  // Adds the blocks of this cycle meant for `name` to `mix`
  // (`samples_per_channel` x `channels` interleaved sums); a block shorter
  // than the mix adds to its start only.
  void AddPublishTo(const std::string& name,
                    int32_t* mix,
                    size_t samples_per_channel,
                    size_t channels) const;
  // Adds the aux streams' playout mix in the given format to `mix`; false
  // (and `mix` unchanged) when no stream gave audio.
  bool AddPlayoutTo(int32_t* mix,
                    size_t samples_per_channel,
                    size_t channels,
                    uint32_t sample_rate);

 private:
  nbr::VaeAuxManager* const manager_;
  nbr::NBRBufferBatch publish_;
  std::unique_ptr<nbr::NBRAudioPullRequest> publish_request_;
  size_t publish_channels_ = 0;
  std::unique_ptr<nbr::NBRAudioFrame> playout_;
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_AUX_MIX_PATH_H_
