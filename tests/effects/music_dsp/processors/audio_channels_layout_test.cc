#include "effects/music_dsp/processors/audio_channels_layout.h"

#include <stdexcept>
#include <string>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

TEST(AudioChannelsLayoutTest, StandardLayoutsAndTheirTexts) {
  struct Case {
    int32_t channels;
    uint64_t mask;
    const char* text;
  } const cases[] = {
      {0, 0, "None"},
      {1, 0x80000, "Mono"},
      {2, 3, "Stereo"},
      {3, 7, "3.0"},
      {4, 0xF, "3.1"},
      {5, 0x37, "5.0"},
      {6, 0x3F, "5.1"},
      {7, 0x637, "Left|Right|Centre|BackLeft|BackRight|SideLeft|SideRight"},
      {8, 0x63F, "Left|Right|Centre|LFE|BackLeft|BackRight|SideLeft|SideRight"},
  };
  for (const Case& c : cases) {
    const AudioChannelsLayout layout =
        AudioChannelsLayout::standardLayout(c.channels);
    EXPECT_EQ(layout.getNumChannels(), c.channels);
    EXPECT_EQ(layout.lowWord(), c.mask) << c.text;
    EXPECT_EQ(audioChannelsLayoutToText(layout), c.text);
    EXPECT_EQ(audioChannelsLayoutFromText(c.text), layout) << c.text;
    EXPECT_EQ(nlohmann::json(layout), nlohmann::json(c.text));
  }
  EXPECT_TRUE(
      AudioChannelsLayout::standardLayout(1).hasChannel(AudioChannel::Mono));
  for (int32_t refused : {9, -1, 1000}) {
    try {
      AudioChannelsLayout::standardLayout(refused);
      ADD_FAILURE() << refused;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(),
                   "AudioChannelsLayout::standardLayout received unsupported "
                   "number of channels");
    }
  }
}

TEST(AudioChannelsLayoutTest, ReadingIsOrderInsensitive) {
  EXPECT_EQ(audioChannelsLayoutFromText("Right|Left"),
            AudioChannelsLayout::stereo());
  EXPECT_EQ(
      audioChannelsLayoutToText(audioChannelsLayoutFromText("Left|Right")),
      "Stereo");
  const AudioChannelsLayout leftTwice =
      audioChannelsLayoutFromText("Left|Left");
  EXPECT_EQ(leftTwice.getNumChannels(), 1);
  EXPECT_EQ(audioChannelsLayoutToText(
                AudioChannelsLayout{AudioChannel::Left, AudioChannel::LFE}),
            "Left|LFE");
  EXPECT_NE(audioChannelsLayoutFromText("Centre"), AudioChannelsLayout::mono());
  EXPECT_EQ(static_cast<uint32_t>(AudioChannel::AmbisonicACN13), 49u);
  EXPECT_EQ(audioChannelName(AudioChannel::AmbisonicACN14), "AmbisonicACN14");
  EXPECT_EQ(audioChannelName(AudioChannel::ProximityRight), "ProximityRight");
  // Every position's name reads back as that position.
  for (uint32_t p = 0; p < kNumAudioChannelPositions; ++p) {
    const AudioChannel channel = static_cast<AudioChannel>(p);
    EXPECT_EQ(audioChannelsLayoutFromText(audioChannelName(channel)),
              AudioChannelsLayout{channel})
        << p;
  }
  EXPECT_EQ(audioChannelsLayoutFromText("AmbisonicACN13|AmbisonicACN0"),
            (AudioChannelsLayout{AudioChannel::AmbisonicACN0,
                                 AudioChannel::AmbisonicACN13}));
}

TEST(AudioChannelsLayoutTest, UnknownPiecesAndNonStringsAreRefused) {
  for (const char* text : {"left", "Stereo ", "", "Left|", "|Left",
                           "Left||Right", "AmbisonicACN36", "AmbisonicACN01"}) {
    EXPECT_THROW(audioChannelsLayoutFromText(text), std::out_of_range) << text;
  }
  for (const nlohmann::json& value :
       {nlohmann::json(2), nlohmann::json::array({"Mono"}), nlohmann::json(),
        nlohmann::json(true)}) {
    try {
      value.get<AudioChannelsLayout>();
      ADD_FAILURE() << value;
    } catch (const nlohmann::json::type_error& e) {
      EXPECT_EQ(e.id, 302);
    }
  }
}

TEST(AudioChannelsLayoutTest, HighPositionsAndOrdering) {
  AudioChannelsLayout ambisonic{AudioChannel::AmbisonicACN35};
  EXPECT_EQ(ambisonic.getNumChannels(), 1);
  EXPECT_EQ(audioChannelsLayoutToText(ambisonic), "AmbisonicACN35");
  EXPECT_EQ(audioChannelsLayoutFromText("AmbisonicACN35"), ambisonic);
  EXPECT_THROW((void)(ambisonic < AudioChannelsLayout()), std::overflow_error);
  EXPECT_THROW((void)(AudioChannelsLayout::mono() < ambisonic),
               std::overflow_error);
  EXPECT_TRUE(AudioChannelsLayout::stereo() < AudioChannelsLayout::mono());
  const AudioChannel beyond = static_cast<AudioChannel>(72);
  EXPECT_THROW(AudioChannelsLayout().hasChannel(beyond), std::out_of_range);
  EXPECT_THROW(AudioChannelsLayout().addChannel(beyond), std::out_of_range);
  EXPECT_THROW(AudioChannelsLayout().removeChannel(beyond), std::out_of_range);
  EXPECT_THROW((AudioChannelsLayout{beyond}), std::out_of_range);
  EXPECT_FALSE(AudioChannelsLayout().hasChannel(AudioChannel::AmbisonicACN35));
  ambisonic.removeChannel(AudioChannel::AmbisonicACN35);
  EXPECT_EQ(ambisonic, AudioChannelsLayout::none());
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
