#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/media_engine/log_capture.h"
#include "tests/video/decoder/decoder_test_support.h"
#include "video/decoder/core_media.h"
#include "video/decoder/nbr_h264_nalu_rewriter.h"
#include "video/decoder/nbr_vexovc1_nalu_rewriter.h"

namespace nbr {
namespace {

namespace cm = core_media;
using Bytes = std::vector<uint8_t>;

const Bytes kSps = {0x67, 0x42, 0xc0, 0x1e, 0xd9};
const Bytes kPps = {0x68, 0xce, 0x3c, 0x80};
const Bytes kIdr = {0x65, 0x88, 0x84, 0x00, 0x33, 0xff};
const Bytes kSlice = {0x41, 0x9a, 0x02, 0x04};
const Bytes kVps = {0x40, 0x01, 0x0c, 0x01};
const Bytes kHevcSps = {0x42, 0x01, 0x01, 0x01, 0x60};
const Bytes kHevcPps = {0x44, 0x01, 0xc1, 0x72};
const Bytes kHevcIdr = {0x26, 0x01, 0xaf, 0x06, 0xb8};

// Annex B of the units, each behind a 4- or 3-octet start code.
Bytes AnnexB(const std::vector<Bytes>& units, bool four = true) {
  Bytes out;
  for (const Bytes& unit : units) {
    if (four)
      out.push_back(0);
    out.insert(out.end(), {0, 0, 1});
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

Bytes LengthPrefixed(const std::vector<Bytes>& units) {
  Bytes out;
  for (const Bytes& unit : units) {
    const uint32_t n = static_cast<uint32_t>(unit.size());
    out.insert(out.end(),
               {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

Bytes SampleOctets(const cm::CMSampleBufferRef& sample) {
  Bytes out;
  for (const auto& segment : sample->data_buffer->segments)
    out.insert(out.end(), segment->begin(), segment->end());
  return out;
}

TEST(H264NaluRewriterTest, ParameterSetsBecomeFormatAndAreLeftOut) {
  const Bytes unit = AnnexB({kSps, kPps, kIdr});
  cm::CMVideoFormatDescriptionRef format =
      MakeH264FormatDescription(unit.data(), unit.size());
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->codec_type, cm::kCMVideoCodecType_H264);
  EXPECT_EQ(format->nal_unit_header_length, 4);
  EXPECT_EQ(format->parameter_sets, (std::vector<Bytes>{kSps, kPps}));

  cm::CMMemoryPoolRef pool = cm::CMMemoryPoolCreate(nullptr);
  cm::CMSampleBufferRef sample;
  ASSERT_TRUE(
      BuildH264SampleBuffer(unit.data(), unit.size(), format, pool, &sample));
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->sample_count, 1u);
  EXPECT_TRUE(sample->data_ready);
  EXPECT_EQ(sample->format_description, format);
  // Exactly the slice's Annex B size: the length takes the start code's room.
  EXPECT_EQ(SampleOctets(sample), LengthPrefixed({kIdr}));
  EXPECT_EQ(SampleOctets(sample).size(), 4 + kIdr.size());
  EXPECT_EQ(cm::CMMemoryPoolBlockCountForTesting(pool), 1u);
}

TEST(H264NaluRewriterTest, FailuresAndUnitsWithoutParameterSets) {
  test::LogCapture log;
  cm::CMMemoryPoolRef pool = cm::CMMemoryPoolCreate(nullptr);
  cm::CMSampleBufferRef sample;
  // Ends with an SPS: both builders fail to read the PPS.
  const Bytes ends_with_sps = AnnexB({kSlice, kSps});
  EXPECT_EQ(
      MakeH264FormatDescription(ends_with_sps.data(), ends_with_sps.size()),
      nullptr);
  EXPECT_EQ(log.Count("Failed to read PPS"), 1);
  EXPECT_FALSE(BuildH264SampleBuffer(ends_with_sps.data(), ends_with_sps.size(),
                                     nullptr, pool, &sample));
  EXPECT_EQ(sample, nullptr);
  EXPECT_EQ(log.Count("Failed to read PPS"), 2);

  // Only slices: no description and no log; all units are kept.
  log.Clear();
  const Bytes slices = AnnexB({kSlice, kSlice});
  EXPECT_EQ(MakeH264FormatDescription(slices.data(), slices.size()), nullptr);
  EXPECT_EQ(log.All(), "");
  ASSERT_TRUE(BuildH264SampleBuffer(slices.data(), slices.size(), nullptr, pool,
                                    &sample));
  EXPECT_EQ(SampleOctets(sample), LengthPrefixed({kSlice, kSlice}));

  // An SPS followed by a slice instead of a PPS: the description fails.
  const Bytes bad = AnnexB({kSps, kSlice});
  EXPECT_EQ(MakeH264FormatDescription(bad.data(), bad.size()), nullptr);
  EXPECT_TRUE(log.Contains("Failed to create video format description."));

  // Fewer than four octets hold no unit.
  const Bytes tiny = {0, 0, 1};
  EXPECT_EQ(MakeH264FormatDescription(tiny.data(), tiny.size()), nullptr);
}

// Units behind three-octet start codes need one octet more each than their
// Annex B form: the block is sized for the lengths, so nothing is cut.
TEST(H264NaluRewriterTest, ThreeOctetStartCodesFitTheBlock) {
  const Bytes unit = AnnexB({kSps, kPps, kIdr, kSlice, kSlice}, false);
  cm::CMMemoryPoolRef pool = cm::CMMemoryPoolCreate(nullptr);
  cm::CMSampleBufferRef sample;
  ASSERT_TRUE(
      BuildH264SampleBuffer(unit.data(), unit.size(), nullptr, pool, &sample));
  EXPECT_EQ(SampleOctets(sample), LengthPrefixed({kIdr, kSlice, kSlice}));
}

TEST(H264NaluRewriterTest, EmptyUnitIsNeverTheSpsAndIsWrittenWithLengthZero) {
  // 00 00 01 directly followed by the next start code: an empty unit.
  Bytes unit = {0, 0, 1};
  const Bytes rest = AnnexB({kSlice});
  unit.insert(unit.end(), rest.begin(), rest.end());
  EXPECT_EQ(MakeH264FormatDescription(unit.data(), unit.size()), nullptr);
  cm::CMSampleBufferRef sample;
  ASSERT_TRUE(BuildH264SampleBuffer(unit.data(), unit.size(), nullptr,
                                    cm::CMMemoryPoolCreate(nullptr), &sample));
  EXPECT_EQ(SampleOctets(sample), LengthPrefixed({{}, kSlice}));
}

TEST(VexoVC1NaluRewriterTest, ParameterSetsAndFailures) {
  test::LogCapture log;
  const Bytes unit = AnnexB({kVps, kHevcSps, kHevcPps, kHevcIdr});
  cm::CMVideoFormatDescriptionRef format =
      MakeVexoVC1FormatDescription(unit.data(), unit.size());
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->codec_type, cm::kCMVideoCodecType_HEVC);
  EXPECT_EQ(format->parameter_sets,
            (std::vector<Bytes>{kVps, kHevcSps, kHevcPps}));
  cm::CMSampleBufferRef sample;
  ASSERT_TRUE(BuildVexoVC1SampleBuffer(unit.data(), unit.size(), format,
                                       cm::CMMemoryPoolCreate(nullptr),
                                       &sample));
  EXPECT_EQ(SampleOctets(sample), LengthPrefixed({kHevcIdr}));

  const struct {
    Bytes unit;
    const char* text;
  } cases[] = {
      {AnnexB({kHevcIdr, kVps}), "Failed to read SPS"},
      {AnnexB({kVps, kHevcSps}), "Failed to read PPS"},
  };
  for (const auto& c : cases) {
    log.Clear();
    EXPECT_EQ(MakeVexoVC1FormatDescription(c.unit.data(), c.unit.size()),
              nullptr);
    EXPECT_FALSE(BuildVexoVC1SampleBuffer(c.unit.data(), c.unit.size(), nullptr,
                                          cm::CMMemoryPoolCreate(nullptr),
                                          &sample));
    EXPECT_EQ(log.Count(c.text), 2) << c.text;
  }
  log.Clear();
  const Bytes slices = AnnexB({kHevcIdr}, false);
  EXPECT_EQ(MakeVexoVC1FormatDescription(slices.data(), slices.size()),
            nullptr);
  EXPECT_EQ(log.All(), "");
}

// The parameter sets of encoder output: one description per distinct set,
// equal by content across key frames, different after a size change.
TEST(NaluRewriterStreamTest, EncoderStreamsGiveEqualDescriptionsPerSize) {
  const auto units =
      decoder_test::LoadAccessUnits("x264_size_change_64x48_96x64.h264", false);
  std::vector<cm::CMVideoFormatDescriptionRef> formats;
  for (const auto& unit : units) {
    auto format = MakeH264FormatDescription(unit.data.data(), unit.data.size());
    if (format)
      formats.push_back(format);
    cm::CMSampleBufferRef sample;
    ASSERT_TRUE(BuildH264SampleBuffer(unit.data.data(), unit.data.size(),
                                      format, cm::CMMemoryPoolCreate(nullptr),
                                      &sample));
  }
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_FALSE(cm::CMFormatDescriptionEqual(formats[0], formats[1]));
  const auto first =
      MakeH264FormatDescription(units[0].data.data(), units[0].data.size());
  EXPECT_TRUE(cm::CMFormatDescriptionEqual(first, formats[0]));
  EXPECT_NE(first, formats[0]);

  const auto hevc = decoder_test::LoadAccessUnits("x265_64x48_main.hevc", true);
  ASSERT_FALSE(hevc.empty());
  EXPECT_NE(
      MakeVexoVC1FormatDescription(hevc[0].data.data(), hevc[0].data.size()),
      nullptr);
}

TEST(CoreMediaStandInTest, BlockBuffersPoolAndTimes) {
  cm::CMMemoryPoolRef pool = cm::CMMemoryPoolCreate(nullptr);
  cm::CFAllocatorRef allocator = cm::CMMemoryPoolGetAllocator(pool);
  cm::CMBlockBufferRef block;
  ASSERT_EQ(cm::CMBlockBufferCreateWithMemoryBlock(
                nullptr, nullptr, 8, allocator, nullptr, 0, 8,
                cm::kCMBlockBufferAssureMemoryNowFlag, &block),
            cm::kCMNoErr);
  EXPECT_TRUE(cm::CMBlockBufferIsRangeContiguous(block, 0, 0));
  ASSERT_EQ(cm::CMBlockBufferAppendMemoryBlock(block, nullptr, 4, allocator,
                                               nullptr, 0, 4, 0),
            cm::kCMNoErr);
  EXPECT_FALSE(cm::CMBlockBufferIsRangeContiguous(block, 0, 0));
  EXPECT_TRUE(cm::CMBlockBufferIsRangeContiguous(block, 8, 4));
  uint8_t* data = nullptr;
  size_t at = 0, total = 0;
  ASSERT_EQ(cm::CMBlockBufferGetDataPointer(block, 6, &at, &total, &data),
            cm::kCMNoErr);
  EXPECT_EQ(at, 2u);
  EXPECT_EQ(total, 12u);
  data[0] = 0xaa;
  cm::CMBlockBufferRef flat;
  ASSERT_EQ(cm::CMBlockBufferCreateContiguous(nullptr, block, nullptr, nullptr,
                                              0, 0, 0, &flat),
            cm::kCMNoErr);
  EXPECT_TRUE(cm::CMBlockBufferIsRangeContiguous(flat, 0, 0));
  EXPECT_EQ(flat->data_length(), 12u);
  EXPECT_EQ((*flat->segments[0])[6], 0xaa);
  EXPECT_NE(cm::CMBlockBufferGetDataPointer(block, 12, &at, &total, &data),
            cm::kCMNoErr);

  // A block given back is reused for the same size.
  const size_t made = cm::CMMemoryPoolBlockCountForTesting(pool);
  block.reset();
  ASSERT_EQ(cm::CMBlockBufferCreateWithMemoryBlock(
                nullptr, nullptr, 8, allocator, nullptr, 0, 8, 1, &block),
            cm::kCMNoErr);
  EXPECT_EQ(cm::CMMemoryPoolBlockCountForTesting(pool), made);
  cm::CMMemoryPoolInvalidate(pool);

  cm::CMSampleBufferRef sample;
  ASSERT_EQ(
      cm::CMSampleBufferCreate(nullptr, block, true, nullptr, nullptr, nullptr,
                               1, 0, nullptr, 0, nullptr, &sample),
      cm::kCMNoErr);
  cm::CMSampleBufferSetOutputPresentationTimeStamp(
      sample, cm::CMTimeMake(123456789012, 1000000000));
  EXPECT_EQ(cm::CMSampleBufferGetOutputPresentationTimeStamp(sample).value,
            123456789012);
  EXPECT_TRUE(cm::IsMacOS1013OrLater());
}

}  // namespace
}  // namespace nbr
