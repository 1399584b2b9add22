// Note values of tempo-synchronised processors and the conversions between
// samples, milliseconds, seconds, beats (quarter notes), bars and hertz.
// Formulas are evaluated left to right as their comments show; int32 results
// of non-finite or out-of-range values saturate (callers never pass them).
#ifndef EFFECTS_MUSIC_DSP_CORE_NOTE_VALUE_H_
#define EFFECTS_MUSIC_DSP_CORE_NOTE_VALUE_H_

#include <stdint.h>

#include <string>

#include "effects/music_dsp/core/time_signature.h"

namespace Melodan::VuzezAVO::Core {

enum class NoteValue : int32_t {
  ThirtySecondNoteTriplet = 0,
  ThirtySecondNote = 1,
  ThirtySecondNoteDotted = 2,
  SixteenthNoteTriplet = 3,
  SixteenthNote = 4,
  SixteenthNoteDotted = 5,
  EighthNoteTriplet = 6,
  EighthNote = 7,
  EighthNoteDotted = 8,
  QuarterNoteTriplet = 9,
  QuarterNote = 10,
  QuarterNoteDotted = 11,
  HalfNoteTriplet = 12,
  HalfNote = 13,
  HalfNoteDotted = 14,
  WholeNote = 15,
  OneAndAHalfNotes = 16,
  TwoNotes = 17,
  TwoAndAHalfNotes = 18,
  ThreeNotes = 19,
  ThreeAndAHalfNotes = 20,
  FourNotes = 21,
  FiveNotes = 22,
  SixNotes = 23,
  SevenNotes = 24,
  EightNotes = 25,
  NineNotes = 26,
  TenNotes = 27,
  TwelveNotes = 28,
  FourteenNotes = 29,
  SixteenNotes = 30,
  EighteenNotes = 31,
  TwentyFourNotes = 32,
  ThirtyTwoNotes = 33,
  SixtyFourNotes = 34,
  Undefined = 35,
};

// The display text ("Quarter Note"); "Undefined" for 35 and unknown values.
std::string noteValueToString(NoteValue value);
// Exact, case-sensitive; "Undefined" gives Undefined, anything else unknown
// gives WholeNote.
NoteValue stringToNoteValue(const std::string& text);
// Length in beats; 1.0 for Undefined and for unknown values.
double noteValueToBeats(NoteValue value);
// bpm / 60 / beats.
double noteValueToHertz(NoteValue value, double bpm);
// One of the 35 note lengths for a normalised value (NaN counts as 0).
NoteValue normalisedToNoteValue(float x);
// Index of one of n choices for a normalised value (NaN counts as 0).
float normalisedToChoiceIndex(int32_t n, float x);

double samplesToMilliseconds(int32_t samples, double sampleRate);
double samplesToSeconds(int32_t samples, double sampleRate);
// samples / sampleRate * 1000 * bpm / 60000.
double samplesToBeats(int32_t samples, double sampleRate, double bpm);
float samplesToBars(int32_t samples,
                    const TimeSignature& timeSignature,
                    double sampleRate,
                    double bpm);
// Truncated toward zero.
int32_t millisecondsToSamples(double milliseconds, double sampleRate);
double beatsToMilliseconds(double beats, double bpm);
double beatsToSeconds(double beats, double bpm);
double beatsToHertz(double beats, double bpm);
double beatsToSamples(double beats, double bpm, double sampleRate);
int32_t beatsToSamplesRounded(double beats, double bpm, double sampleRate);
double barsToMilliseconds(const TimeSignature& timeSignature,
                          double bars,
                          double bpm);
double barsToSeconds(const TimeSignature& timeSignature,
                     double bars,
                     double bpm);
int32_t barsToSamplesRounded(const TimeSignature& timeSignature,
                             double bars,
                             double bpm,
                             double sampleRate);
// Half away from zero: 2.5 gives 3, -2.5 gives -3.
int32_t roundToInt(double x);

}  // namespace Melodan::VuzezAVO::Core

#endif  // EFFECTS_MUSIC_DSP_CORE_NOTE_VALUE_H_
