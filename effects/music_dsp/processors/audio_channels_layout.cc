#include "effects/music_dsp/processors/audio_channels_layout.h"

#include <bitset>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Melodan::VuzezAVO::Processors {

namespace {

constexpr const char* kPositionNames[36] = {
    "Left",
    "Right",
    "Centre",
    "LFE",
    "BackLeft",
    "BackRight",
    "LeftCentre",
    "RightCentre",
    "BackCentre",
    "SideLeft",
    "SideRight",
    "TopCentre",
    "TopFrontLeft",
    "TopFrontCentre",
    "TopFrontRight",
    "TopBackLeft",
    "TopBackCentre",
    "TopBackRight",
    "LFE2",
    "Mono",
    "BackLeftCentre",
    "BackRightCentre",
    "WideLeft",
    "WideRight",
    "TopSideLeft",
    "TopSideRight",
    "BottomFrontLeft",
    "BottomFrontCentre",
    "BottomFrontRight",
    "BottomSideLeft",
    "BottomSideRight",
    "BottomRearLeft",
    "BottomRearCentre",
    "BottomRearRight",
    "ProximityLeft",
    "ProximityRight",
};

uint32_t checkedPosition(AudioChannel channel) {
  const uint32_t position = static_cast<uint32_t>(channel);
  if (position >= kNumAudioChannelPositions) {
    throw std::out_of_range("AudioChannelsLayout: channel position " +
                            std::to_string(position) +
                            " is outside the 72 known positions");
  }
  return position;
}

AudioChannelsLayout layoutFromMask(uint64_t mask) {
  AudioChannelsLayout layout;
  for (uint32_t p = 0; p < 64; ++p) {
    if ((mask >> p) & 1u) {
      layout.addChannel(static_cast<AudioChannel>(p));
    }
  }
  return layout;
}

const std::vector<std::pair<std::string, AudioChannelsLayout>>& namedLayouts() {
  static const std::vector<std::pair<std::string, AudioChannelsLayout>> kNamed =
      {
          {"None", AudioChannelsLayout::none()},
          {"Mono", AudioChannelsLayout::mono()},
          {"Stereo", AudioChannelsLayout::stereo()},
          {"3.0", AudioChannelsLayout::surround30()},
          {"3.1", AudioChannelsLayout::surround31()},
          {"5.0", AudioChannelsLayout::surround50()},
          {"5.1", AudioChannelsLayout::surround51()},
      };
  return kNamed;
}

const std::map<std::string, AudioChannel>& positionsByName() {
  static const std::map<std::string, AudioChannel> kPositions = [] {
    std::map<std::string, AudioChannel> positions;
    for (uint32_t p = 0; p < kNumAudioChannelPositions; ++p) {
      positions.emplace(audioChannelName(static_cast<AudioChannel>(p)),
                        static_cast<AudioChannel>(p));
    }
    return positions;
  }();
  return kPositions;
}

}  // namespace

std::string audioChannelName(AudioChannel channel) {
  const uint32_t position = checkedPosition(channel);
  if (position < 36) {
    return kPositionNames[position];
  }
  return "AmbisonicACN" + std::to_string(position - 36);
}

AudioChannelsLayout::AudioChannelsLayout(
    std::initializer_list<AudioChannel> channels) {
  for (AudioChannel channel : channels) {
    addChannel(channel);
  }
}

AudioChannelsLayout AudioChannelsLayout::none() {
  return AudioChannelsLayout();
}
AudioChannelsLayout AudioChannelsLayout::mono() {
  return layoutFromMask(0x80000);
}
AudioChannelsLayout AudioChannelsLayout::stereo() {
  return layoutFromMask(0x3);
}
AudioChannelsLayout AudioChannelsLayout::surround30() {
  return layoutFromMask(0x7);
}
AudioChannelsLayout AudioChannelsLayout::surround31() {
  return layoutFromMask(0xF);
}
AudioChannelsLayout AudioChannelsLayout::surround50() {
  return layoutFromMask(0x37);
}
AudioChannelsLayout AudioChannelsLayout::surround51() {
  return layoutFromMask(0x3F);
}
AudioChannelsLayout AudioChannelsLayout::surround70() {
  return layoutFromMask(0x637);
}
AudioChannelsLayout AudioChannelsLayout::surround71() {
  return layoutFromMask(0x63F);
}

AudioChannelsLayout AudioChannelsLayout::standardLayout(int32_t numChannels) {
  switch (static_cast<uint32_t>(numChannels)) {
    case 0:
      return none();
    case 1:
      return mono();
    case 2:
      return stereo();
    case 3:
      return surround30();
    case 4:
      return surround31();
    case 5:
      return surround50();
    case 6:
      return surround51();
    case 7:
      return surround70();
    case 8:
      return surround71();
    default:
      throw std::runtime_error(
          "AudioChannelsLayout::standardLayout received unsupported number of "
          "channels");
  }
}

int32_t AudioChannelsLayout::getNumChannels() const {
  return static_cast<int32_t>(std::bitset<64>(low_).count() +
                              std::bitset<8>(high_).count());
}

bool AudioChannelsLayout::hasChannel(AudioChannel channel) const {
  const uint32_t p = checkedPosition(channel);
  if (p < 64) {
    return (low_ >> p) & 1u;
  }
  return (high_ >> (p - 64)) & 1u;
}

void AudioChannelsLayout::addChannel(AudioChannel channel) {
  const uint32_t p = checkedPosition(channel);
  if (p < 64) {
    low_ |= uint64_t{1} << p;
  } else {
    high_ = static_cast<uint8_t>(high_ | (1u << (p - 64)));
  }
}

void AudioChannelsLayout::removeChannel(AudioChannel channel) {
  const uint32_t p = checkedPosition(channel);
  if (p < 64) {
    low_ &= ~(uint64_t{1} << p);
  } else {
    high_ = static_cast<uint8_t>(high_ & ~(1u << (p - 64)));
  }
}

bool operator==(const AudioChannelsLayout& a, const AudioChannelsLayout& b) {
  return a.lowWord() == b.lowWord() && a.highBits() == b.highBits();
}

bool operator!=(const AudioChannelsLayout& a, const AudioChannelsLayout& b) {
  return !(a == b);
}

bool operator<(const AudioChannelsLayout& a, const AudioChannelsLayout& b) {
  if (a.highBits() != 0 || b.highBits() != 0) {
    throw std::overflow_error(
        "AudioChannelsLayout: a layout with positions of 64 or above cannot "
        "be ordered");
  }
  return a.lowWord() < b.lowWord();
}

std::string audioChannelsLayoutToText(const AudioChannelsLayout& layout) {
  for (const auto& named : namedLayouts()) {
    if (named.second == layout) {
      return named.first;
    }
  }
  std::string text;
  for (uint32_t p = 0; p < kNumAudioChannelPositions; ++p) {
    const AudioChannel channel = static_cast<AudioChannel>(p);
    if (layout.hasChannel(channel)) {
      if (!text.empty()) {
        text += '|';
      }
      text += audioChannelName(channel);
    }
  }
  return text;
}

AudioChannelsLayout audioChannelsLayoutFromText(const std::string& text) {
  for (const auto& named : namedLayouts()) {
    if (named.first == text) {
      return named.second;
    }
  }
  const auto& positions = positionsByName();
  AudioChannelsLayout layout;
  size_t start = 0;
  while (true) {
    const size_t bar = text.find('|', start);
    const std::string piece = text.substr(
        start, bar == std::string::npos ? std::string::npos : bar - start);
    const auto found = positions.find(piece);
    if (found == positions.end()) {
      throw std::out_of_range("AudioChannelsLayout: no channel is named '" +
                              piece + "'");
    }
    layout.addChannel(found->second);
    if (bar == std::string::npos) {
      break;
    }
    start = bar + 1;
  }
  return layout;
}

void to_json(nlohmann::json& json, const AudioChannelsLayout& layout) {
  json = audioChannelsLayoutToText(layout);
}

void from_json(const nlohmann::json& json, AudioChannelsLayout& layout) {
  layout = audioChannelsLayoutFromText(json.get<std::string>());
}

}  // namespace Melodan::VuzezAVO::Processors
