#include "effects/music_dsp/core/midi_event.h"

#include <sstream>
#include <tuple>

namespace Melodan::VuzezAVO::Core {

namespace {

int midiEventPriority(const MidiEvent& event) {
  if (event.type == MidiEventType::ControlChange) {
    switch (event.data1) {
      case 64:
        return 0;
      case 120:
        return 1;
      case 123:
        return 2;
      default:
        break;
    }
  }
  return 3;
}

bool startsAtOrAfter(const MidiEvent& event, double position) {
  if (event.type == MidiEventType::NoteOff) {
    return event.time > position;
  }
  return event.time >= position;
}

}  // namespace

bool operator==(const MidiEvent& a, const MidiEvent& b) {
  return a.time == b.time && a.type == b.type && a.channel == b.channel &&
         a.data1 == b.data1 && a.data2 == b.data2;
}

bool operator!=(const MidiEvent& a, const MidiEvent& b) {
  return !(a == b);
}

bool operator<(const MidiEvent& a, const MidiEvent& b) {
  if (a.time != b.time) {
    return a.time < b.time;
  }
  return std::make_tuple(midiEventPriority(a), static_cast<int>(a.type),
                         a.channel, a.data1, a.data2) <
         std::make_tuple(midiEventPriority(b), static_cast<int>(b.type),
                         b.channel, b.data1, b.data2);
}

std::string toString(MidiEventType type) {
  switch (type) {
    case MidiEventType::NoteOff:
      return "NoteOff";
    case MidiEventType::NoteOn:
      return "NoteOn";
    case MidiEventType::ControlChange:
      return "ControlChange";
    case MidiEventType::ProgramChange:
      return "ProgramChange";
    case MidiEventType::ChannelAftertouch:
      return "ChannelAftertouch";
    case MidiEventType::PitchBendChange:
      return "PitchBendChange";
    case MidiEventType::MetaEvent:
      return "MetaEvent";
  }
  return "UnknownMidiEventType(" + std::to_string(static_cast<int>(type)) + ")";
}

std::string toString(const MidiEvent& event) {
  std::ostringstream text;
  text << "MidiEvent {" << event.time << ", " << toString(event.type) << ", "
       << static_cast<unsigned>(event.channel) << ", "
       << static_cast<unsigned>(event.data1) << ", "
       << static_cast<unsigned>(event.data2) << "}";
  return text.str();
}

std::string toString(const std::vector<MidiEvent>& events) {
  std::string text;
  for (const MidiEvent& event : events) {
    text += toString(event);
    text += '\n';
  }
  return text;
}

std::ostream& operator<<(std::ostream& os, const MidiEvent& event) {
  return os << toString(event);
}

MidiEventBuffer::MidiEventBuffer(size_t capacity)
    : FixedCapacityVector<MidiEvent>(capacity) {}

MidiEventBuffer::MidiEventBuffer(size_t capacity,
                                 std::initializer_list<MidiEvent> events)
    : FixedCapacityVector<MidiEvent>(capacity) {
  for (const MidiEvent& event : events) {
    addEvent(event);
  }
}

bool MidiEventBuffer::addEvent(const MidiEvent& event) {
  size_t k = size_;
  while (k > 0 && !(storage_[k - 1] < event)) {
    --k;
  }
  // Carry the new event up through the live events; what falls off the end
  // is the former last event (or the new one when it sorts last).
  MidiEvent carried = event;
  for (size_t i = k; i < size_; ++i) {
    std::swap(storage_[i], carried);
  }
  if (isFull()) {
    return false;
  }
  storage_[size_++] = carried;
  return true;
}

std::pair<MidiEventBuffer::const_iterator, MidiEventBuffer::const_iterator>
MidiEventBuffer::getEventsInRange(double a, double b) const {
  const_iterator first = begin();
  while (first != end() && !startsAtOrAfter(*first, a)) {
    ++first;
  }
  const_iterator last = begin();
  while (last != end() && !startsAtOrAfter(*last, b)) {
    ++last;
  }
  if (last < first) {
    last = first;  // A window with b before a is empty.
  }
  return {first, last};
}

}  // namespace Melodan::VuzezAVO::Core
