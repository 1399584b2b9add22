/*
 * VaeAudioContext: the record the audio engine shares with its pipelines and
 * the device manager. So far it carries the vendor id and the sets of
 * registered input and output stream ids; the per-stream encoder and
 * playout settings join it with the pipelines that read them.
 *
 * The engine writes the id sets on its worker thread.
 */
#ifndef AUDIO_ENGINE_VAE_AUDIO_CONTEXT_H_
#define AUDIO_ENGINE_VAE_AUDIO_CONTEXT_H_

#include <stdint.h>

#include <set>

namespace vexo {

struct VaeAudioContext {
  int32_t vendor_id = 0;
  std::set<int32_t> input_stream_ids;
  std::set<int32_t> output_stream_ids;
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_AUDIO_CONTEXT_H_
