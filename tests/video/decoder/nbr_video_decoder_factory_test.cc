#include "video/decoder/nbr_video_decoder_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/engine/not_available.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/media_engine/log_capture.h"
#include "video/decoder/nbr_video_vtb_decoder.h"

namespace nbr {
namespace {

using FactoryTestWord = NBRDecoderConfigWord;

// A decoder that only says which sub-factory made it.
class TaggedDecoder : public NBRVideoDecoder {
 public:
  explicit TaggedDecoder(std::string tag) : tag_(std::move(tag)) {}
  int32_t init(const NBRVideoDecoderSettings&) override { return 0; }
  int32_t release() override { return 0; }
  int32_t decode(const NBRBuffer*) override {
    if (callback() == nullptr)
      return kDecodeNotInitialized;
    callback()->on_decoded_image(NBRVideoFrame::CreateI420(16, 16));
    return 0;
  }
  NBRVideoDecoderInfo info() const override {
    NBRVideoDecoderInfo info;
    info.implementation_name = tag_;
    return info;
  }

 private:
  std::string tag_;
};

class TaggedFactory : public NBRVideoDecoderFactoryInterface {
 public:
  TaggedFactory(std::string tag, std::vector<uint32_t> configs)
      : tag_(std::move(tag)), configs_(std::move(configs)) {}
  std::vector<uint32_t> supported_configs() override { return configs_; }
  std::unique_ptr<NBRVideoDecoder> create(uint32_t config) override {
    last_config = config;
    return std::make_unique<TaggedDecoder>(tag_);
  }
  void set_hardware_context(
      std::shared_ptr<NBRHardwareDeviceContext> context) override {
    this->context = context;
  }
  void set_hardware_option(bool value) override { option = value; }

  uint32_t last_config = 0;
  std::shared_ptr<NBRHardwareDeviceContext> context;
  bool option = false;

 private:
  std::string tag_;
  std::vector<uint32_t> configs_;
};

constexpr uint32_t kSwH264 = 0x02050100;
constexpr uint32_t kVc1Main = 0x0b0b0101;
constexpr uint32_t kVc1Scc = 0x0c0b0105;
constexpr uint32_t kVc1FFmpeg = 0x010b0101;
constexpr uint32_t kHwH264 = 0x05050200;

std::unique_ptr<NBRVideoDecoderFactory> MakeComposite(
    std::vector<uint32_t> hardware_configs) {
  return std::make_unique<NBRVideoDecoderFactory>(
      std::make_unique<TaggedFactory>("sw_h264",
                                      std::vector<uint32_t>{kSwH264}),
      std::make_unique<TaggedFactory>(
          "sw_vexovc1", std::vector<uint32_t>{kVc1Main, kVc1Scc, kVc1FFmpeg}),
      std::make_unique<TaggedFactory>("hardware", hardware_configs));
}

TEST(NBRVideoDecoderFactoryTest, ListsSubFactoriesInOrder) {
  auto factory = MakeComposite({kHwH264});
  EXPECT_EQ(
      factory->supported_configs(),
      (std::vector<uint32_t>{kSwH264, kVc1Main, kVc1Scc, kVc1FFmpeg, kHwH264}));
}

TEST(NBRVideoDecoderFactoryTest, MatchTable) {
  struct Case {
    uint32_t request;
    bool hardware_listed;
    bool expected;
  } cases[] = {
      // H.264 hardware, any profile, any engine: needs the hardware word.
      {FactoryTestWord::Make(0, 2, 7, 14), true, true},
      {FactoryTestWord::Make(0, 2, 7, 14), false, false},
      // Engine octet 0 never matches even when codec and implementation fit.
      {FactoryTestWord::Make(0, 1, 5, 0), true, false},
      // Implementation octet 0 never matches.
      {FactoryTestWord::Make(0, 0, 5, 2), true, false},
      // Same engine, profile not compared.
      {FactoryTestWord::Make(0, 1, 99, 2), true, true},
      // Engine differs and neither is 14.
      {FactoryTestWord::Make(0, 1, 5, 3), true, false},
      // VexoVC1 software with engine 11 (own decoder) and 1 (FFmpeg).
      {FactoryTestWord::Make(1, 1, 11, 11), false, true},
      {FactoryTestWord::Make(1, 1, 11, 1), false, true},
      {FactoryTestWord::Make(1, 1, 11, 7), false, false},
      // Screen content, engine 12.
      {FactoryTestWord::Make(5, 1, 11, 12), false, true},
      {FactoryTestWord::Make(5, 2, 11, 12), true, false},
      // vp8 is never listed.
      {FactoryTestWord::Make(8, 1, 0, 14), true, false},
  };
  for (const Case& c : cases) {
    auto factory =
        MakeComposite(c.hardware_listed ? std::vector<uint32_t>{kHwH264}
                                        : std::vector<uint32_t>{});
    EXPECT_EQ(factory->match(c.request), c.expected)
        << std::hex << "request 0x" << c.request;
  }
}

TEST(NBRVideoDecoderFactoryTest, MatchOnEmptyListFails) {
  NBRVideoDecoderFactory factory(nullptr, nullptr, nullptr);
  EXPECT_TRUE(factory.supported_configs().empty());
  EXPECT_FALSE(factory.match(FactoryTestWord::Make(0, 1, 5, 14)));
}

TEST(NBRVideoDecoderFactoryTest, CreateRoutingTable) {
  struct Case {
    uint32_t request;
    const char* expected;  // null: none
  } cases[] = {
      {FactoryTestWord::Make(0, 1, 5, 2), "sw_h264"},
      {FactoryTestWord::Make(1, 1, 11, 11), "sw_vexovc1"},
      {FactoryTestWord::Make(5, 1, 11, 12), "sw_vexovc1"},
      // Engine 12 goes to the VexoVC1 sub-factory whatever the codec says.
      {FactoryTestWord::Make(0, 2, 5, 12), "sw_vexovc1"},
      {FactoryTestWord::Make(9, 3, 0, 12), "sw_vexovc1"},
      // Screen content with implementation 2: rule 4 needs implementation 1
      // and rule 5 does not take codec 5.
      {FactoryTestWord::Make(5, 2, 11, 11), nullptr},
      {FactoryTestWord::Make(0, 2, 5, 5), "hardware"},
      {FactoryTestWord::Make(1, 2, 11, 5), "hardware"},
      // vp8's slot is empty; no later rule takes it.
      {FactoryTestWord::Make(8, 1, 0, 14), nullptr},
      {FactoryTestWord::Make(0, 3, 5, 2), nullptr},
  };
  for (const Case& c : cases) {
    auto factory = MakeComposite({kHwH264});
    auto decoder = factory->create(c.request);
    if (c.expected == nullptr) {
      EXPECT_EQ(decoder, nullptr) << std::hex << "request 0x" << c.request;
    } else {
      ASSERT_NE(decoder, nullptr) << std::hex << "request 0x" << c.request;
      EXPECT_EQ(decoder->info().implementation_name, c.expected)
          << std::hex << "request 0x" << c.request;
    }
  }
}

TEST(NBRVideoDecoderFactoryTest, CreatePassesWordUnchangedAndSkipsMissing) {
  auto vexovc1 =
      std::make_unique<TaggedFactory>("sw_vexovc1", std::vector<uint32_t>{});
  TaggedFactory* vexovc1_ptr = vexovc1.get();
  // Without the H.264 sub-factory, an H.264 software request with engine 12
  // falls to rule 4.
  NBRVideoDecoderFactory factory(nullptr, std::move(vexovc1), nullptr);
  const uint32_t word = FactoryTestWord::Make(0, 1, 5, 12);
  auto decoder = factory.create(word);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(vexovc1_ptr->last_config, word);
  EXPECT_EQ(factory.create(FactoryTestWord::Make(0, 1, 5, 2)), nullptr);
  EXPECT_EQ(factory.create(FactoryTestWord::Make(0, 2, 5, 5)), nullptr);
}

TEST(NBRVideoDecoderFactoryTest, HardwareSettingsReachHardwareSubFactory) {
  auto hardware =
      std::make_unique<TaggedFactory>("hardware", std::vector<uint32_t>{});
  TaggedFactory* hardware_ptr = hardware.get();
  NBRVideoDecoderFactory factory(nullptr, nullptr, std::move(hardware));
  auto context = std::make_shared<NBRHardwareDeviceContext>();
  factory.set_hardware_context(context);
  factory.set_hardware_option(true);
  EXPECT_EQ(hardware_ptr->context, context);
  EXPECT_EQ(context.use_count(), 2);
  EXPECT_TRUE(hardware_ptr->option);
  // Without a hardware sub-factory both are ignored.
  NBRVideoDecoderFactory bare(nullptr, nullptr, nullptr);
  bare.set_hardware_context(context);
  bare.set_hardware_option(true);
}

class CountingCallback : public NBRVideoDecoderCallback {
 public:
  int32_t on_decoded_image(std::unique_ptr<NBRVideoFrame>) override {
    ++pictures;
    return 0;
  }
  void on_decode_error(int32_t) override {}
  int pictures = 0;
};

TEST(NBRVideoDecoderTest, RegisterCallbackReplacesAndLogs) {
  test::LogCapture log;
  TaggedDecoder decoder("x");
  EXPECT_EQ(decoder.decode(nullptr), kDecodeNotInitialized);
  CountingCallback first, second;
  EXPECT_EQ(decoder.register_callback(&first), 0);
  EXPECT_EQ(decoder.register_callback(&second), 0);
  EXPECT_TRUE(log.Contains("decoder callback registed"));
  EXPECT_EQ(decoder.decode(nullptr), 0);
  EXPECT_EQ(first.pictures, 0);
  EXPECT_EQ(second.pictures, 1);
  EXPECT_EQ(decoder.init_time_ms(), 0);
  NBRVideoDecoderInfo defaults;
  EXPECT_FALSE(defaults.is_hardware);
  EXPECT_EQ(defaults.implementation_name, "none");
  EXPECT_EQ(defaults.reorder_hint, 0);
}

TEST(NBRVtbDecoderFactoryTest, UnsupportedPlatformListsAndCreatesNothing) {
  vexo::ResetNotAvailableReportsForTesting();
  test::LogCapture log;
  NBRVtbDecoderFactory factory;
  EXPECT_TRUE(factory.supported_configs().empty());
  EXPECT_FALSE(NBRVideoVtbDecoder::HevcDecodeSupported());
  EXPECT_TRUE(
      log.Contains("No hardware VexoVC1 decoder on this platform (Linux)"));
  EXPECT_FALSE(log.Contains("VideoToolBox"));
  EXPECT_EQ(factory.create(kHwH264), nullptr);
  EXPECT_EQ(factory.create(FactoryTestWord::Make(1, 2, 11, 5)), nullptr);
  EXPECT_FALSE(factory.match(kHwH264));
  // The composite's hardware slot holds it: H.264 hardware does not match.
  NBRVideoDecoderFactory composite;
  EXPECT_FALSE(composite.match(FactoryTestWord::Make(0, 2, 5, 14)));
  EXPECT_EQ(composite.create(FactoryTestWord::Make(0, 2, 5, 5)), nullptr);
}

// The test seam: the real software sub-factories with a fake hardware one.
TEST(NBRVideoDecoderFactoryTest, HardwareSeamKeepsSoftwareSubFactories) {
  auto factory = NBRVideoDecoderFactory::CreateWithHardwareFactory(
      std::make_unique<TaggedFactory>("hardware",
                                      std::vector<uint32_t>{kHwH264}));
  EXPECT_EQ(
      factory->supported_configs(),
      (std::vector<uint32_t>{kSwH264, kVc1Main, kVc1Scc, kVc1FFmpeg, kHwH264}));
  EXPECT_TRUE(factory->match(FactoryTestWord::Make(0, 2, 5, 14)));
  auto hardware = factory->create(FactoryTestWord::Make(0, 2, 5, 5));
  ASSERT_NE(hardware, nullptr);
  EXPECT_EQ(hardware->info().implementation_name, "hardware");
  auto software = factory->create(FactoryTestWord::Make(0, 1, 5, 2));
  ASSERT_NE(software, nullptr);
  EXPECT_EQ(software->info().implementation_name, "FFmpeg");
  auto own = factory->create(FactoryTestWord::Make(1, 1, 11, 14));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->info().implementation_name, "Vexovc1Dec");
}

TEST(NBRVideoDecoderFactoryTest, DefaultCompositeListsSoftwareOnly) {
  NBRVideoDecoderFactory factory;
  EXPECT_EQ(factory.supported_configs(),
            (std::vector<uint32_t>{kSwH264, kVc1Main, kVc1Scc, kVc1FFmpeg}));
  // H.264 hardware is not available; software H.264 is.
  EXPECT_FALSE(factory.match(FactoryTestWord::Make(0, 2, 5, 14)));
  EXPECT_TRUE(factory.match(FactoryTestWord::Make(0, 1, 5, 14)));
}

}  // namespace
}  // namespace nbr
