// The loudspeaker or signal positions a processor bus carries: a set of the
// 72 `AudioChannel` positions kept as a 72-bit mask (no heap storage). The
// number of positions is the number of channels the bus occupies in a
// processing block. Documents name layouts by text: "None", "Mono",
// "Stereo", "3.0", "3.1", "5.0", "5.1", or position names joined by "|".
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_AUDIO_CHANNELS_LAYOUT_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_AUDIO_CHANNELS_LAYOUT_H_

#include <stdint.h>

#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

namespace Melodan::VuzezAVO::Processors {

enum class AudioChannel : uint32_t {
  Left = 0,
  Right = 1,
  Centre = 2,
  LFE = 3,
  BackLeft = 4,
  BackRight = 5,
  LeftCentre = 6,
  RightCentre = 7,
  BackCentre = 8,
  SideLeft = 9,
  SideRight = 10,
  TopCentre = 11,
  TopFrontLeft = 12,
  TopFrontCentre = 13,
  TopFrontRight = 14,
  TopBackLeft = 15,
  TopBackCentre = 16,
  TopBackRight = 17,
  LFE2 = 18,
  Mono = 19,
  BackLeftCentre = 20,
  BackRightCentre = 21,
  WideLeft = 22,
  WideRight = 23,
  TopSideLeft = 24,
  TopSideRight = 25,
  BottomFrontLeft = 26,
  BottomFrontCentre = 27,
  BottomFrontRight = 28,
  BottomSideLeft = 29,
  BottomSideRight = 30,
  BottomRearLeft = 31,
  BottomRearCentre = 32,
  BottomRearRight = 33,
  ProximityLeft = 34,
  ProximityRight = 35,
  // Ambisonic components in ACN order: AmbisonicACN<n> is position 36 + n.
  AmbisonicACN0 = 36,
  AmbisonicACN1 = 37,
  AmbisonicACN2 = 38,
  AmbisonicACN3 = 39,
  AmbisonicACN4 = 40,
  AmbisonicACN5 = 41,
  AmbisonicACN6 = 42,
  AmbisonicACN7 = 43,
  AmbisonicACN8 = 44,
  AmbisonicACN9 = 45,
  AmbisonicACN10 = 46,
  AmbisonicACN11 = 47,
  AmbisonicACN12 = 48,
  AmbisonicACN13 = 49,
  AmbisonicACN14 = 50,
  AmbisonicACN15 = 51,
  AmbisonicACN16 = 52,
  AmbisonicACN17 = 53,
  AmbisonicACN18 = 54,
  AmbisonicACN19 = 55,
  AmbisonicACN20 = 56,
  AmbisonicACN21 = 57,
  AmbisonicACN22 = 58,
  AmbisonicACN23 = 59,
  AmbisonicACN24 = 60,
  AmbisonicACN25 = 61,
  AmbisonicACN26 = 62,
  AmbisonicACN27 = 63,
  AmbisonicACN28 = 64,
  AmbisonicACN29 = 65,
  AmbisonicACN30 = 66,
  AmbisonicACN31 = 67,
  AmbisonicACN32 = 68,
  AmbisonicACN33 = 69,
  AmbisonicACN34 = 70,
  AmbisonicACN35 = 71,
};

constexpr uint32_t kNumAudioChannelPositions = 72;

// The name of a position ("Left", "AmbisonicACN13"); std::out_of_range above
// 71.
std::string audioChannelName(AudioChannel channel);

class AudioChannelsLayout {
 public:
  // The empty layout ("None").
  AudioChannelsLayout() = default;
  // The listed positions; std::out_of_range for a position above 71.
  AudioChannelsLayout(std::initializer_list<AudioChannel> channels);

  static AudioChannelsLayout none();
  static AudioChannelsLayout mono();
  static AudioChannelsLayout stereo();
  static AudioChannelsLayout surround30();
  static AudioChannelsLayout surround31();
  static AudioChannelsLayout surround50();
  static AudioChannelsLayout surround51();
  static AudioChannelsLayout surround70();  // 7 channels, no text name
  static AudioChannelsLayout surround71();  // 8 channels, no text name
  // The layout of 0 to 8 channels ("None" ... "5.1", then the two above);
  // std::runtime_error "AudioChannelsLayout::standardLayout received
  // unsupported number of channels" otherwise.
  static AudioChannelsLayout standardLayout(int32_t numChannels);

  int32_t getNumChannels() const;
  // std::out_of_range for a position above 71.
  bool hasChannel(AudioChannel channel) const;
  void addChannel(AudioChannel channel);
  void removeChannel(AudioChannel channel);

  uint64_t lowWord() const { return low_; }
  uint8_t highBits() const { return high_; }

 private:
  uint64_t low_ = 0;  // positions 0 to 63
  uint8_t high_ = 0;  // positions 64 to 71
};

bool operator==(const AudioChannelsLayout& a, const AudioChannelsLayout& b);
bool operator!=(const AudioChannelsLayout& a, const AudioChannelsLayout& b);
// Compares the first 64 positions as unsigned numbers; std::overflow_error
// when either layout holds a position of 64 or above.
bool operator<(const AudioChannelsLayout& a, const AudioChannelsLayout& b);

// The text form: a named layout's name, else the position names in ascending
// order joined by "|".
std::string audioChannelsLayoutToText(const AudioChannelsLayout& layout);
// Reads the text form (order-insensitive, repeats harmless); a piece that
// names no position, empty pieces included, raises std::out_of_range.
AudioChannelsLayout audioChannelsLayoutFromText(const std::string& text);

// JSON conversions (a JSON string); reading a non-string raises the JSON
// library's type error.
void to_json(nlohmann::json& json, const AudioChannelsLayout& layout);
void from_json(const nlohmann::json& json, AudioChannelsLayout& layout);

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_AUDIO_CHANNELS_LAYOUT_H_
