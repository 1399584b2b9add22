// One rendering step of the music DSP graph: its audio, the MIDI events and
// parameter changes that fall into it, and where it lies in musical and real
// time. All storage (512 events, 512 parameters of 64 points) is reserved when
// a block is made, so clearing and filling it on the rendering thread never
// allocates. A block is used by one thread at a time and is shared between
// ports through shared pointers.
#ifndef EFFECTS_MUSIC_DSP_CORE_BLOCK_H_
#define EFFECTS_MUSIC_DSP_CORE_BLOCK_H_

#include <stdint.h>

#include "effects/music_dsp/core/audio_buffer.h"
#include "effects/music_dsp/core/midi_event.h"
#include "effects/music_dsp/core/parameter_changes.h"
#include "effects/music_dsp/core/time_signature.h"

namespace Melodan::VuzezAVO::Core {

// Transport snapshot of a step, written from the host transport before any
// processor reads it.
struct ProcessingContext {
  bool isPlaying = true;
  int32_t numSamples = 0;  // nominal length, at most the audio's length
  int64_t timeStamp = 0;   // steady-clock nanoseconds at the step's start
  int32_t samplePosition = 0;
  double tempo = 120.0;  // quarter notes per minute
  TimeSignature timeSignature;
  double playHeadPosition = 0.0;  // quarter notes
  double sampleRate = 48000.0;
};

class Block {
 public:
  static constexpr size_t kMidiEventCapacity = 512;
  static constexpr size_t kParameterCapacity = 512;

  Block();
  explicit Block(int32_t numChannels);
  // Raises as AudioBuffer does for negative counts; numSamples goes into the
  // context even without channels.
  Block(int32_t numChannels, int32_t numSamples);
  explicit Block(AudioBuffer audio);
  explicit Block(MidiEventBuffer midiEvents);
  explicit Block(ParameterChanges parameterChanges);
  Block(AudioBuffer audio, MidiEventBuffer midiEvents);
  Block(AudioBuffer audio, ParameterChanges parameterChanges);
  Block(MidiEventBuffer midiEvents, ParameterChanges parameterChanges);
  Block(AudioBuffer audio,
        MidiEventBuffer midiEvents,
        ParameterChanges parameterChanges);

  // The audio's length and the context's numSamples.
  void setNumSamples(int32_t numSamples);
  // Silence, no events, no parameter changes; capacities stay.
  void clear();

  AudioBuffer audio;
  MidiEventBuffer midiEvents;
  ParameterChanges parameterChanges;
  ProcessingContext context;
};

}  // namespace Melodan::VuzezAVO::Core

#endif  // EFFECTS_MUSIC_DSP_CORE_BLOCK_H_
