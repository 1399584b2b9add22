#include "effects/music_dsp/core/block.h"

#include <utility>

namespace Melodan::VuzezAVO::Core {

Block::Block()
    : Block(AudioBuffer(),
            MidiEventBuffer(kMidiEventCapacity),
            ParameterChanges(kParameterCapacity)) {
  context.numSamples = 0;
}

Block::Block(int32_t numChannels) : Block(AudioBuffer(numChannels, 0)) {}

Block::Block(int32_t numChannels, int32_t numSamples)
    : Block(AudioBuffer(numChannels, numSamples)) {
  context.numSamples = numSamples;
}

Block::Block(AudioBuffer audio)
    : Block(std::move(audio),
            MidiEventBuffer(kMidiEventCapacity),
            ParameterChanges(kParameterCapacity)) {}

Block::Block(MidiEventBuffer midiEvents)
    : Block(AudioBuffer(),
            std::move(midiEvents),
            ParameterChanges(kParameterCapacity)) {}

Block::Block(ParameterChanges parameterChanges)
    : Block(AudioBuffer(),
            MidiEventBuffer(kMidiEventCapacity),
            std::move(parameterChanges)) {}

Block::Block(AudioBuffer audio, MidiEventBuffer midiEvents)
    : Block(std::move(audio),
            std::move(midiEvents),
            ParameterChanges(kParameterCapacity)) {}

Block::Block(AudioBuffer audio, ParameterChanges parameterChanges)
    : Block(std::move(audio),
            MidiEventBuffer(kMidiEventCapacity),
            std::move(parameterChanges)) {}

Block::Block(MidiEventBuffer midiEvents, ParameterChanges parameterChanges)
    : Block(AudioBuffer(), std::move(midiEvents), std::move(parameterChanges)) {
}

Block::Block(AudioBuffer audioIn,
             MidiEventBuffer midiEventsIn,
             ParameterChanges parameterChangesIn)
    : audio(std::move(audioIn)),
      midiEvents(std::move(midiEventsIn)),
      parameterChanges(std::move(parameterChangesIn)) {
  context.isPlaying = true;
  context.timeStamp = 0;
  context.samplePosition = 0;
  context.timeSignature = TimeSignature(4, 4);
  context.numSamples = audio.getNumSamples();
}

void Block::setNumSamples(int32_t numSamples) {
  audio.setNumSamples(numSamples);
  context.numSamples = numSamples;
}

void Block::clear() {
  audio.clear();
  midiEvents.clear();
  parameterChanges.clear();
}

}  // namespace Melodan::VuzezAVO::Core
