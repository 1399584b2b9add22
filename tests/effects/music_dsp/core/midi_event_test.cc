#include "effects/music_dsp/core/midi_event.h"

#include <sstream>
#include <stdexcept>
#include <vector>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Core {
namespace {

MidiEvent ev(double time,
             MidiEventType type,
             uint8_t data1 = 0,
             uint8_t data2 = 0) {
  return MidiEvent{time, type, 0, data1, data2};
}

std::vector<MidiEvent> live(const MidiEventBuffer& buffer) {
  return std::vector<MidiEvent>(buffer.begin(), buffer.end());
}

TEST(MidiEventTest, EqualTimesSortByPriorityThenType) {
  MidiEventBuffer buffer(8);
  EXPECT_TRUE(buffer.addEvent(ev(5, MidiEventType::NoteOn, 60)));
  EXPECT_TRUE(buffer.addEvent(ev(5, MidiEventType::NoteOff, 60)));
  EXPECT_TRUE(buffer.addEvent(ev(5, MidiEventType::ControlChange, 64)));
  EXPECT_EQ(live(buffer),
            (std::vector<MidiEvent>{ev(5, MidiEventType::ControlChange, 64),
                                    ev(5, MidiEventType::NoteOff, 60),
                                    ev(5, MidiEventType::NoteOn, 60)}));
  EXPECT_LT(ev(2, MidiEventType::ControlChange, 123),
            ev(2, MidiEventType::NoteOff));
  EXPECT_LT(ev(2, MidiEventType::NoteOff),
            ev(2, MidiEventType::ControlChange, 7));
  EXPECT_LT(ev(2, MidiEventType::ControlChange, 120),
            ev(2, MidiEventType::ControlChange, 123));
  EXPECT_LT(ev(1, MidiEventType::NoteOn),
            ev(2, MidiEventType::ControlChange, 64));
}

TEST(MidiEventTest, FullBufferDropsTheEventThatSortsLast) {
  MidiEventBuffer middle(
      2, {ev(1, MidiEventType::NoteOn), ev(3, MidiEventType::NoteOn)});
  EXPECT_FALSE(middle.addEvent(ev(2, MidiEventType::NoteOn)));
  EXPECT_EQ(live(middle),
            (std::vector<MidiEvent>{ev(1, MidiEventType::NoteOn),
                                    ev(2, MidiEventType::NoteOn)}));
  MidiEventBuffer late(
      2, {ev(1, MidiEventType::NoteOn), ev(3, MidiEventType::NoteOn)});
  EXPECT_FALSE(late.addEvent(ev(4, MidiEventType::NoteOn)));
  EXPECT_EQ(live(late), (std::vector<MidiEvent>{ev(1, MidiEventType::NoteOn),
                                                ev(3, MidiEventType::NoteOn)}));
  // Equal events go after the stored one; the list constructor drops the
  // same way.
  MidiEventBuffer capped(
      1, {ev(1, MidiEventType::NoteOn, 1), ev(0, MidiEventType::NoteOn, 2)});
  EXPECT_EQ(live(capped),
            (std::vector<MidiEvent>{ev(0, MidiEventType::NoteOn, 2)}));
  MidiEventBuffer none(0);
  EXPECT_FALSE(none.addEvent(ev(0, MidiEventType::NoteOn)));
  EXPECT_TRUE(none.isEmpty());
}

TEST(MidiEventTest, RangesPutNoteOffOnTheBoundaryInTheEndingWindow) {
  MidiEventBuffer buffer(
      8, {ev(0, MidiEventType::NoteOff), ev(0, MidiEventType::NoteOn),
          ev(64, MidiEventType::NoteOff), ev(64, MidiEventType::NoteOn)});
  auto range = buffer.getEventsInRange(0, 64);
  EXPECT_EQ(std::vector<MidiEvent>(range.first, range.second),
            (std::vector<MidiEvent>{ev(0, MidiEventType::NoteOn),
                                    ev(64, MidiEventType::NoteOff)}));
  range = buffer.getEventsInRange(64, 128);
  EXPECT_EQ(std::vector<MidiEvent>(range.first, range.second),
            (std::vector<MidiEvent>{ev(64, MidiEventType::NoteOn)}));
  range = buffer.getEventsInRange(100, 10);
  EXPECT_EQ(range.first, range.second);
  MidiEventBuffer empty(4);
  range = empty.getEventsInRange(0, 64);
  EXPECT_EQ(range.first, range.second);
}

TEST(MidiEventTest, TextsAndAccess) {
  EXPECT_EQ(toString(MidiEvent{0.5, MidiEventType::NoteOn, 0, 60, 100}),
            "MidiEvent {0.5, NoteOn, 0, 60, 100}");
  EXPECT_EQ(toString(static_cast<MidiEventType>(0xA0)),
            "UnknownMidiEventType(160)");
  EXPECT_EQ(toString(std::vector<MidiEvent>{ev(1, MidiEventType::MetaEvent)}),
            "MidiEvent {1, MetaEvent, 0, 0, 0}\n");
  MidiEventBuffer buffer(2);
  EXPECT_NO_THROW(buffer.at(1));
  EXPECT_THROW(buffer.at(2), std::out_of_range);
  buffer.pushBackGrowing(ev(9, MidiEventType::NoteOn));
  buffer.pushBackGrowing(ev(1, MidiEventType::NoteOn));
  buffer.pushBackGrowing(ev(5, MidiEventType::NoteOn));
  EXPECT_EQ(buffer.size(), 3u);
  EXPECT_EQ(buffer.capacity(), 514u);
  EXPECT_EQ(buffer[2].time, 5);  // unsorted: the growing form only appends
  buffer.clear();
  EXPECT_TRUE(buffer.isEmpty());
  EXPECT_EQ(buffer.capacity(), 514u);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Core
