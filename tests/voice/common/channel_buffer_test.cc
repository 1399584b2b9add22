#include "voice/common/channel_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voice/base/voice_log.h"

namespace nimbra {
namespace {

std::vector<std::string>* g_reports = nullptr;

void CaptureReport(int /*level*/, const char* text) {
  g_reports->push_back(text);
}

template <typename T>
class ChannelBufferTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<int16_t, float>;
TYPED_TEST_SUITE(ChannelBufferTest, SampleTypes);

TYPED_TEST(ChannelBufferTest, TablesPointIntoOneBlock) {
  ChannelBuffer<TypeParam> buffer(480, 2, 3);
  const TypeParam* base = buffer.ChannelsConst()[0];
  EXPECT_EQ(buffer.FrameCount(), 480u);
  EXPECT_EQ(buffer.FramesPerBand(), 160u);
  EXPECT_EQ(buffer.BandCount(), 3u);
  EXPECT_EQ(buffer.Size(), 960u);
  TypeParam* const* band1 = buffer.ChannelsOfBand(1);
  EXPECT_EQ(band1[0] - base, 160);
  EXPECT_EQ(band1[1] - base, 640);
  TypeParam* const* channel1 = buffer.BandsOfChannel(1);
  EXPECT_EQ(channel1[0] - base, 480);
  EXPECT_EQ(channel1[1] - base, 640);
  EXPECT_EQ(channel1[2] - base, 800);
  EXPECT_EQ(buffer.BandsOfChannelConst(0)[2] - base, 320);
  EXPECT_EQ(buffer.ChannelsOfBandConst(2)[1] - base, 800);
  EXPECT_EQ(buffer.Channels()[1] - base, 480);
  for (size_t i = 0; i < buffer.Size(); ++i)
    ASSERT_EQ(base[i], TypeParam(0)) << "fresh buffers read as silence";
}

TYPED_TEST(ChannelBufferTest, SliceFollowsTheChannelCount) {
  ChannelBuffer<TypeParam> buffer(100, 3);
  TypeParam* slice[3] = {nullptr, nullptr, nullptr};
  buffer.Slice(slice, 10);
  EXPECT_EQ(slice[2] - buffer.Channels()[2], 10);
  buffer.SetChannelCount(1);
  EXPECT_EQ(buffer.ChannelCount(), 1u);
  TypeParam* fresh[3] = {nullptr, nullptr, nullptr};
  buffer.Slice(fresh, 5);
  EXPECT_EQ(fresh[0], buffer.Channels()[0] + 5);
  EXPECT_EQ(fresh[1], nullptr);
  const TypeParam* ro[3] = {nullptr, nullptr, nullptr};
  buffer.SliceConst(ro, 99);
  EXPECT_EQ(ro[0], buffer.ChannelsConst()[0] + 99);
  EXPECT_EQ(ro[1], nullptr);
}

TYPED_TEST(ChannelBufferTest, SetDataNeedsTheExactSize) {
  const VoiceLogHandler saved = *GetVoiceLogHandler();
  std::vector<std::string> reports;
  g_reports = &reports;
  *GetVoiceLogHandler() = &CaptureReport;
  ChannelBuffer<TypeParam> buffer(4, 2);
  std::vector<TypeParam> samples = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_FALSE(buffer.SetData(samples.data(), 9));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("# Check failed: size == this->size() (9 vs. 8)"),
            std::string::npos)
      << reports[0];
  EXPECT_FALSE(buffer.SetData(samples.data(), 7));
  EXPECT_EQ(buffer.ChannelsConst()[0][0], TypeParam(0)) << "nothing copied";
  EXPECT_TRUE(buffer.SetData(samples.data(), 8));
  EXPECT_EQ(buffer.ChannelsConst()[1][3], TypeParam(8));
  // More channels than allocated would take Slice past its tables.
  buffer.SetChannelCount(5);
  EXPECT_EQ(buffer.ChannelCount(), 2u);
  *GetVoiceLogHandler() = saved;
  g_reports = nullptr;
}

}  // namespace
}  // namespace nimbra
