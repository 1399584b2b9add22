#include "effects/music_dsp/core/note_value.h"

#include <algorithm>
#include <cmath>

namespace Melodan::VuzezAVO::Core {

namespace {

struct NoteValueEntry {
  const char* text;
  double beats;
};

constexpr NoteValueEntry kNoteValues[] = {
    {"32nd Note Triplet", 1.0 / 12.0},
    {"32nd Note", 0.125},
    {"32nd Note Dotted", 0.1875},
    {"16th Note Triplet", 1.0 / 6.0},
    {"16th Note", 0.25},
    {"16th Note Dotted", 0.375},
    {"8th Note Triplet", 1.0 / 3.0},
    {"8th Note", 0.5},
    {"8th Note Dotted", 0.75},
    {"Quarter Note Triplet", 2.0 / 3.0},
    {"Quarter Note", 1.0},
    {"Quarter Note Dotted", 1.5},
    {"Half Note Triplet", 4.0 / 3.0},
    {"Half Note", 2.0},
    {"Half Note Dotted", 3.0},
    {"Whole Note", 4.0},
    {"1.5 Notes", 6.0},
    {"2 Notes", 8.0},
    {"2.5 Notes", 10.0},
    {"3 Notes", 12.0},
    {"3.5 Notes", 14.0},
    {"4 Notes", 16.0},
    {"5 Notes", 20.0},
    {"6 Notes", 24.0},
    {"7 Notes", 28.0},
    {"8 Notes", 32.0},
    {"9 Notes", 36.0},
    {"10 Notes", 40.0},
    {"12 Notes", 48.0},
    {"14 Notes", 56.0},
    {"16 Notes", 64.0},
    {"18 Notes", 72.0},
    {"24 Notes", 96.0},
    {"32 Notes", 128.0},
    {"64 Notes", 256.0},
};
constexpr int32_t kNoteLengthCount = 35;

// Truncation toward zero that saturates instead of overflowing.
int32_t truncateToInt32(double x) {
  if (std::isnan(x)) {
    return 0;
  }
  if (x >= 2147483647.0) {
    return INT32_MAX;
  }
  if (x <= -2147483648.0) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(x);
}

float noteValueClampUnit(float x) {
  if (std::isnan(x)) {
    return 0.0f;
  }
  return std::clamp(x, 0.0f, 1.0f);
}

}  // namespace

std::string noteValueToString(NoteValue value) {
  const int32_t index = static_cast<int32_t>(value);
  if (index < 0 || index >= kNoteLengthCount) {
    return "Undefined";
  }
  return kNoteValues[index].text;
}

NoteValue stringToNoteValue(const std::string& text) {
  for (int32_t i = 0; i < kNoteLengthCount; ++i) {
    if (text == kNoteValues[i].text) {
      return static_cast<NoteValue>(i);
    }
  }
  if (text == "Undefined") {
    return NoteValue::Undefined;
  }
  return NoteValue::WholeNote;
}

double noteValueToBeats(NoteValue value) {
  const int32_t index = static_cast<int32_t>(value);
  if (index < 0 || index >= kNoteLengthCount) {
    return 1.0;
  }
  return kNoteValues[index].beats;
}

double noteValueToHertz(NoteValue value, double bpm) {
  return bpm / 60.0 / noteValueToBeats(value);
}

NoteValue normalisedToNoteValue(float x) {
  const int32_t index =
      static_cast<int32_t>(std::floor(noteValueClampUnit(x) * 35.0f));
  return static_cast<NoteValue>(std::min(index, kNoteLengthCount - 1));
}

float normalisedToChoiceIndex(int32_t n, float x) {
  const float index = std::floor(noteValueClampUnit(x) * static_cast<float>(n));
  return std::min(index, static_cast<float>(n - 1));
}

double samplesToMilliseconds(int32_t samples, double sampleRate) {
  return samples / sampleRate * 1000.0;
}

double samplesToSeconds(int32_t samples, double sampleRate) {
  return samples / sampleRate;
}

double samplesToBeats(int32_t samples, double sampleRate, double bpm) {
  return samples / sampleRate * 1000.0 * bpm / 60000.0;
}

float samplesToBars(int32_t samples,
                    const TimeSignature& timeSignature,
                    double sampleRate,
                    double bpm) {
  return timeSignature.beatsToBars(
      static_cast<float>(samplesToBeats(samples, sampleRate, bpm)));
}

int32_t millisecondsToSamples(double milliseconds, double sampleRate) {
  return truncateToInt32(milliseconds * 0.001 * sampleRate);
}

double beatsToMilliseconds(double beats, double bpm) {
  return beats * 60.0 * 1000.0 / bpm;
}

double beatsToSeconds(double beats, double bpm) {
  return beats * 60.0 * 1000.0 / bpm * 0.001;
}

double beatsToHertz(double beats, double bpm) {
  return bpm / 60.0 / beats;
}

double beatsToSamples(double beats, double bpm, double sampleRate) {
  return beats * 60.0 * 1000.0 / bpm * 0.001 * sampleRate;
}

int32_t beatsToSamplesRounded(double beats, double bpm, double sampleRate) {
  return roundToInt(beatsToSamples(beats, bpm, sampleRate));
}

double barsToMilliseconds(const TimeSignature& timeSignature,
                          double bars,
                          double bpm) {
  return timeSignature.barsToBeats(static_cast<float>(bars)) * 60.0 * 1000.0 /
         bpm;
}

double barsToSeconds(const TimeSignature& timeSignature,
                     double bars,
                     double bpm) {
  return timeSignature.barsToBeats(static_cast<float>(bars)) * 60.0 * 1000.0 /
         bpm * 0.001;
}

int32_t barsToSamplesRounded(const TimeSignature& timeSignature,
                             double bars,
                             double bpm,
                             double sampleRate) {
  return roundToInt(timeSignature.barsToBeats(static_cast<float>(bars)) * 60.0 *
                    1000.0 / bpm * 0.001 * sampleRate);
}

int32_t roundToInt(double x) {
  constexpr double kBelowHalf = 0.49999999999999994;
  return truncateToInt32(x + std::copysign(kBelowHalf, x));
}

}  // namespace Melodan::VuzezAVO::Core
