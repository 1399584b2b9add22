#include "effects/music_dsp/core/time_signature.h"

#include <stdexcept>
#include <string>

#include "effects/music_dsp/core/note_value.h"
#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Core {
namespace {

TEST(TimeSignatureTest, ReadsFractionsAndJsonLists) {
  struct Case {
    const char* text;
    int32_t numerator;
    int32_t denominator;
  } const cases[] = {
      {"3/4", 3, 4},       {"6/8", 6, 8},    {" 3 / 4 ", 3, 4},
      {"4/4/4", 4, 4},     {"[3, 4]", 3, 4}, {"[3.9, 4]", 3, 4},
      {"[true, 4]", 1, 4}, {"-3/2", -3, 2},
  };
  for (const Case& c : cases) {
    const TimeSignature signature{std::string(c.text)};
    EXPECT_EQ(signature, TimeSignature(c.numerator, c.denominator)) << c.text;
  }
}

TEST(TimeSignatureTest, RefusedTextsNameTheText) {
  for (const char* text :
       {"4/3", "[3, 5]", "4", "[1, 2, 3]", R"({"a": 3, "b": 4})", "", "abc",
        "[1e20, 4]", "[4294967300, 4]", "[\"3\", 4]", "[3, 4] x",
        "99999999999/4", "[[[3]], 4]"}) {
    try {
      TimeSignature signature{std::string(text)};
      ADD_FAILURE() << "read " << text << " as " << signature.toString();
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("Cannot parse valid time signature from string '") +
                    text +
                    "': string should be a fractional representation of a "
                    "time signature (i.e. \"4/4\") or JSON list (i.e. [4, "
                    "4]).");
    }
  }
}

TEST(TimeSignatureTest, DenominatorMustBeAPowerOfTwo) {
  TimeSignature signature(3, 4);
  for (int32_t refused : {0, 12, 3, -4}) {
    try {
      signature.setDenominator(refused);
      ADD_FAILURE() << refused;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(
          std::string(e.what()),
          "Denominator " + std::to_string(refused) + "is not a power of 2");
    }
    EXPECT_EQ(signature.getDenominator(), 4);
  }
  for (int32_t accepted : {1, 2, 64, INT32_MIN}) {
    EXPECT_NO_THROW(signature.setDenominator(accepted)) << accepted;
  }
  EXPECT_THROW(TimeSignature(4, 3), std::runtime_error);
}

TEST(TimeSignatureTest, BarsBeatsAndTexts) {
  const TimeSignature sixEight(6, 8);
  EXPECT_EQ(sixEight.barsToBeats(2), 6.0f);
  EXPECT_EQ(sixEight.beatsToBars(6), 2.0f);
  EXPECT_EQ(TimeSignature(3, 4).toString(), "3/4");
  EXPECT_EQ(TimeSignature(3, 4).toJsonString(), "[3, 4]");
  EXPECT_EQ(TimeSignature(), TimeSignature(4, 4));
}

TEST(NoteValueTest, NamesLengthsAndChoices) {
  EXPECT_EQ(stringToNoteValue("Quarter Note"), NoteValue::QuarterNote);
  EXPECT_EQ(stringToNoteValue("quarter note"), NoteValue::WholeNote);
  EXPECT_EQ(stringToNoteValue("Undefined"), NoteValue::Undefined);
  EXPECT_EQ(stringToNoteValue("64 Notes"), NoteValue::SixtyFourNotes);
  EXPECT_EQ(noteValueToString(NoteValue::ThirtySecondNoteTriplet),
            "32nd Note Triplet");
  EXPECT_EQ(noteValueToString(static_cast<NoteValue>(36)), "Undefined");
  EXPECT_EQ(noteValueToString(static_cast<NoteValue>(-1)), "Undefined");
  for (int32_t v = 0; v < 35; ++v) {
    const NoteValue value = static_cast<NoteValue>(v);
    EXPECT_EQ(stringToNoteValue(noteValueToString(value)), value) << v;
  }
  EXPECT_EQ(noteValueToBeats(NoteValue::ThirtySecondNoteTriplet),
            0.08333333333333333);
  EXPECT_EQ(noteValueToBeats(NoteValue::SixtyFourNotes), 256.0);
  EXPECT_EQ(noteValueToBeats(NoteValue::TwoAndAHalfNotes), 10.0);
  EXPECT_EQ(noteValueToBeats(static_cast<NoteValue>(36)), 1.0);
  EXPECT_EQ(noteValueToBeats(static_cast<NoteValue>(-1)), 1.0);
  EXPECT_EQ(noteValueToHertz(NoteValue::HalfNote, 120), 1.0);

  struct Case {
    float x;
    NoteValue note;
  } const notes[] = {{1.0f, NoteValue::SixtyFourNotes},
                     {0.0f, NoteValue::ThirtySecondNoteTriplet},
                     {-0.5f, NoteValue::ThirtySecondNoteTriplet},
                     {0.5f, NoteValue::TwoNotes},
                     {NAN, NoteValue::ThirtySecondNoteTriplet}};
  for (const Case& c : notes) {
    EXPECT_EQ(normalisedToNoteValue(c.x), c.note) << c.x;
  }
  EXPECT_EQ(normalisedToChoiceIndex(16, 1.0f), 15.0f);
  EXPECT_EQ(normalisedToChoiceIndex(16, 0.99f), 15.0f);
  EXPECT_EQ(normalisedToChoiceIndex(16, 0.5f), 8.0f);
}

TEST(NoteValueTest, Conversions) {
  EXPECT_EQ(beatsToSamplesRounded(1, 120, 44100), 22050);
  EXPECT_EQ(millisecondsToSamples(10.9, 1000), 10);
  EXPECT_EQ(millisecondsToSamples(-10.9, 1000), -10);
  EXPECT_EQ(samplesToBeats(44100, 44100, 120), 2.0);
  EXPECT_EQ(samplesToMilliseconds(480, 48000), 10.0);
  EXPECT_EQ(samplesToSeconds(24000, 48000), 0.5);
  EXPECT_EQ(samplesToBars(88200, TimeSignature(4, 4), 44100, 120), 1.0f);
  EXPECT_EQ(beatsToMilliseconds(1, 120), 500.0);
  EXPECT_EQ(beatsToSeconds(1, 120), 0.5);
  EXPECT_EQ(beatsToHertz(0.5, 120), 4.0);
  EXPECT_EQ(beatsToSamples(1, 120, 48000), 24000.0);
  EXPECT_EQ(barsToMilliseconds(TimeSignature(3, 4), 1, 120), 1500.0);
  EXPECT_EQ(barsToSeconds(TimeSignature(3, 4), 2, 120), 3.0);
  EXPECT_EQ(barsToSamplesRounded(TimeSignature(6, 8), 1, 120, 1000), 1500);
  struct Case {
    double x;
    int32_t rounded;
  } const rounding[] = {
      {2.5, 3},   {-2.5, -3},         {0.49999999999999994, 0}, {1.4, 1},
      {-1.6, -2}, {1e300, INT32_MAX}, {-1e300, INT32_MIN},      {NAN, 0}};
  for (const Case& c : rounding) {
    EXPECT_EQ(roundToInt(c.x), c.rounded) << c.x;
  }
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Core
