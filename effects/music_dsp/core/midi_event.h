// MIDI events of a block and the sorted, fixed-capacity list that holds them.
//
// Times are sample positions inside the current block (0.0 is its first
// sample, fractions allowed). `MidiEventBuffer::addEvent` never allocates: a
// full buffer keeps its earliest events and drops the one that sorts last,
// answering false without logging.
#ifndef EFFECTS_MUSIC_DSP_CORE_MIDI_EVENT_H_
#define EFFECTS_MUSIC_DSP_CORE_MIDI_EVENT_H_

#include <stdint.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "effects/music_dsp/core/fixed_capacity_vector.h"

namespace Melodan::VuzezAVO::Core {

// Status of a channel message without its channel, or 255 for a meta event.
enum class MidiEventType : uint8_t {
  NoteOff = 0x80,
  NoteOn = 0x90,
  ControlChange = 0xB0,
  ProgramChange = 0xC0,
  ChannelAftertouch = 0xD0,
  PitchBendChange = 0xE0,
  MetaEvent = 0xFF,
};

struct MidiEvent {
  double time = 0.0;
  MidiEventType type = static_cast<MidiEventType>(0);
  uint8_t channel = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};

bool operator==(const MidiEvent& a, const MidiEvent& b);
bool operator!=(const MidiEvent& a, const MidiEvent& b);
// The order of a MidiEventBuffer: time; then sustain (CC 64), all sound off
// (CC 120) and all notes off (CC 123) before other events; then type,
// channel, data1, data2.
bool operator<(const MidiEvent& a, const MidiEvent& b);

// The name of the type, or "UnknownMidiEventType(<value>)".
std::string toString(MidiEventType type);
// "MidiEvent {0.5, NoteOn, 0, 60, 100}".
std::string toString(const MidiEvent& event);
// Each event's text followed by a line feed.
std::string toString(const std::vector<MidiEvent>& events);
std::ostream& operator<<(std::ostream& os, const MidiEvent& event);

class MidiEventBuffer : public FixedCapacityVector<MidiEvent> {
 public:
  explicit MidiEventBuffer(size_t capacity);
  // Adds the listed events in order with addEvent.
  MidiEventBuffer(size_t capacity, std::initializer_list<MidiEvent> events);

  // Inserts in order (after equal events). Returns false when the buffer was
  // full: the event that sorts last, possibly `event` itself, is dropped.
  bool addEvent(const MidiEvent& event);

  // The live events [first, last) of the window [a, b): a NoteOff exactly on
  // a boundary belongs to the window that ends there, any other event to the
  // window that starts there.
  std::pair<const_iterator, const_iterator> getEventsInRange(double a,
                                                             double b) const;

  using FixedCapacityVector<MidiEvent>::pushBackGrowing;
};

}  // namespace Melodan::VuzezAVO::Core

#endif  // EFFECTS_MUSIC_DSP_CORE_MIDI_EVENT_H_
