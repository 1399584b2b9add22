#include "effects/music_dsp/graph/host_transport.h"

#include "effects/music_dsp/core/note_value.h"

namespace Melodan::VuzezAVO::Graph {

void HostTransport::advance(int32_t numSamples) {
  const double delta =
      Core::samplesToBeats(numSamples, sampleRate.load(), tempo.load());
  samplePosition.fetch_add(numSamples);
  // Only the audio thread moves the play head, so a load and a store do.
  playHeadPosition.store(playHeadPosition.load() + delta);
}

void HostTransport::copyToProcessingContext(
    Core::ProcessingContext& context) const {
  context.isPlaying = playing.load();
  context.numSamples = blockSize.load();
  context.timeStamp = timeStamp.load();
  context.samplePosition = samplePosition.load();
  context.tempo = tempo.load();
  context.timeSignature.setNumerator(timeSignatureNumerator.load());
  context.timeSignature.setDenominator(timeSignatureDenominator.load());
  context.playHeadPosition = playHeadPosition.load();
  context.sampleRate = sampleRate.load();
}

}  // namespace Melodan::VuzezAVO::Graph
