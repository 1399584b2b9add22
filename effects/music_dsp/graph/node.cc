#include "effects/music_dsp/graph/node.h"

namespace Melodan::VuzezAVO::Graph {

AudioPort& AudioConnection::pull() const {
  return upstreamNode->pullAudioPort(upstreamPortIndex);
}

bool AudioConnection::isCompatibleWith(const AudioPort& downstream) const {
  return areAudioChannelsCompatible(
      upstreamNode->getNumberOfChannelsInOutputAudioPort(upstreamPortIndex),
      downstream.getNumChannels());
}

MidiPort& MidiConnection::pull() const {
  return upstreamNode->pullMidiPort(upstreamPortIndex);
}

ParameterChangePort& ParameterChangeConnection::pull() const {
  return upstreamNode->pullParameterChangePort(upstreamPortIndex);
}

bool areAudioChannelsCompatible(int32_t upstreamChannels,
                                int32_t downstreamChannels) {
  return upstreamChannels == 1 || upstreamChannels == downstreamChannels ||
         (upstreamChannels == 2 && downstreamChannels < 3);
}

}  // namespace Melodan::VuzezAVO::Graph
