// The transport of a real-time rendering context: playing flag, positions,
// tempo, time signature, sample rate, block size and time stamp.
//
// Shared through a shared pointer by the context and every node it renders.
// Every field is an atomic with sequentially consistent stores; the audio
// thread writes it (commands, advance) and any thread may read it, seeing
// each field whole but possibly fields of different moments.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_HOST_TRANSPORT_H_
#define EFFECTS_MUSIC_DSP_GRAPH_HOST_TRANSPORT_H_

#include <stdint.h>

#include <atomic>

#include "effects/music_dsp/core/block.h"

namespace Melodan::VuzezAVO::Graph {

class HostTransport {
 public:
  HostTransport() = default;
  HostTransport(const HostTransport&) = delete;
  HostTransport& operator=(const HostTransport&) = delete;

  // Moves the play head on by one block: samplePosition by numSamples,
  // playHeadPosition by samplesToBeats(numSamples, sampleRate, tempo).
  void advance(int32_t numSamples);

  // Copies every field into a block's context, each read on its own. A
  // denominator that is not a power of two raises the time signature's
  // std::runtime_error.
  void copyToProcessingContext(Core::ProcessingContext& context) const;

  std::atomic<bool> playing{false};
  std::atomic<int32_t> samplePosition{0};
  std::atomic<int32_t> blockSize{0};
  std::atomic<double> sampleRate{1.0};
  std::atomic<double> tempo{120.0};
  std::atomic<int32_t> timeSignatureNumerator{4};
  std::atomic<int32_t> timeSignatureDenominator{4};
  std::atomic<int64_t> timeStamp{0};
  std::atomic<double> playHeadPosition{0.0};
};

}  // namespace Melodan::VuzezAVO::Graph

#endif  // EFFECTS_MUSIC_DSP_GRAPH_HOST_TRANSPORT_H_
