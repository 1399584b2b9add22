#include "video/decoder/nbr_video_sw_ffmpeg_decoder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/media_engine/log_capture.h"
#include "tests/video/decoder/decoder_test_support.h"
#include "video/decoder/nbr_video_vexovc1_decoder.h"
#include "video/decoder/nbr_video_vexovc1scc_decoder.h"

namespace nbr {
namespace {

using decoder_test::AccessUnit;
using decoder_test::CollectingCallback;
using FFmpegTestWord = NBRDecoderConfigWord;

constexpr uint32_t kH264Config = 0x02050100;
constexpr uint32_t kHevcConfig = 0x010b0101;

int64_t UnitTimestamp(size_t index) {
  return static_cast<int64_t>(index + 1) * 40000000;
}

class FFmpegDecoderTest : public ::testing::Test {
 protected:
  void Open(uint32_t config, int threads = 1) {
    decoder_ = std::make_unique<NBRVideoSwFFmpegDecoder>(config);
    NBRVideoDecoderSettings settings;
    settings.thread_count = threads;
    ASSERT_EQ(decoder_->init(settings), 0);
    decoder_->register_callback(&callback_);
  }
  uint8_t codec() const { return FFmpegTestWord::Codec(decoder_->config()); }
  int32_t Decode(const AccessUnit& unit, size_t index) {
    auto buffer = decoder_test::MakeUnit(unit.data, codec(),
                                         UnitTimestamp(index), unit.key);
    return decoder_->decode(buffer.get());
  }

  std::unique_ptr<NBRVideoSwFFmpegDecoder> decoder_;
  CollectingCallback callback_;
};

// Every delivered picture equals ffmpeg's picture of the unit whose
// timestamp it carries.
struct OracleCase {
  const char* file;
  bool hevc;
  // Pictures FFmpeg may still hold after the last unit (B-frame delay).
  size_t max_held;
};

class FFmpegDecoderOracleTest
    : public FFmpegDecoderTest,
      public ::testing::WithParamInterface<OracleCase> {};

TEST_P(FFmpegDecoderOracleTest, PicturesMatchFfmpegFrameMd5) {
  ASSERT_TRUE(video_oracle::HaveTool("ffmpeg") &&
              video_oracle::HaveTool("ffprobe"))
      << "ffmpeg and ffprobe are needed (scripts/install_deps.sh)";
  const OracleCase& c = GetParam();
  const std::string path = decoder_test::DataPath(c.file);
  bool ok = false;
  const std::map<size_t, std::string> reference =
      decoder_test::ReferenceMd5ByOffset(path, &ok);
  ASSERT_TRUE(ok) << "ffmpeg could not decode " << path;
  const std::vector<AccessUnit> units =
      decoder_test::LoadAccessUnits(c.file, c.hevc);
  ASSERT_EQ(units.size(), reference.size());

  Open(c.hevc ? kHevcConfig : kH264Config, 2);
  std::map<int64_t, size_t> offset_by_timestamp;
  for (size_t i = 0; i < units.size(); ++i) {
    offset_by_timestamp[UnitTimestamp(i)] = units[i].offset;
    const int32_t result = Decode(units[i], i);
    EXPECT_TRUE(result == 0 || result == kDecodeNoPicture)
        << "unit " << i << " result " << result;
  }
  auto& frames = callback_.frames();
  EXPECT_GE(frames.size() + c.max_held, units.size());
  EXPECT_LE(frames.size(), units.size());
  std::set<int64_t> seen;
  for (const auto& frame : frames) {
    ASSERT_EQ(offset_by_timestamp.count(frame->timestamp_ns()), 1u);
    EXPECT_TRUE(seen.insert(frame->timestamp_ns()).second);
    const size_t offset = offset_by_timestamp[frame->timestamp_ns()];
    EXPECT_EQ(decoder_test::PictureMd5(*frame),
              decoder_test::ReferenceAt(reference, offset))
        << c.file << " unit at offset " << offset << " " << frame->width()
        << "x" << frame->height();
    EXPECT_EQ(frame->pixel_format(), kPixelFormatI420);
  }
  EXPECT_TRUE(callback_.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Streams,
    FFmpegDecoderOracleTest,
    ::testing::Values(OracleCase{"x264_64x48_baseline.h264", false, 0},
                      OracleCase{"x264_96x64_main_cabac.h264", false, 0},
                      OracleCase{"x264_128x72_high_8x8_slices.h264", false, 0},
                      OracleCase{"testsrc2_160x90_bf2.h264", false, 2},
                      OracleCase{"x264_size_change_64x48_96x64.h264", false, 0},
                      OracleCase{"x264_34x18_odd.h264", false, 0},
                      OracleCase{"x265_64x48_main.hevc", true, 3},
                      OracleCase{"x265_size_change_64x48_96x64.hevc", true,
                                 0}));

// Streams that decode to anything but 8-bit 4:2:0 are refused before
// libavcodec writes into the I420 pool memory.
TEST_F(FFmpegDecoderTest, RefusesStreamsThatAreNot8Bit420) {
  const struct {
    const char* file;
    bool hevc;
    const char* format;
  } cases[] = {
      {"x264_64x48_yuv444p.h264", false, "yuv444p"},
      {"x264_64x48_yuv420p10le.h264", false, "yuv420p10le"},
      {"x265_64x48_yuv420p10le.hevc", true, "yuv420p10le"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::LogCapture log;
    CollectingCallback callback;
    NBRVideoSwFFmpegDecoder decoder(c.hevc ? kHevcConfig : kH264Config);
    ASSERT_EQ(decoder.init(NBRVideoDecoderSettings()), 0);
    decoder.register_callback(&callback);
    const auto units = decoder_test::LoadAccessUnits(c.file, c.hevc);
    ASSERT_FALSE(units.empty());
    for (size_t i = 0; i < units.size(); ++i) {
      auto buffer = decoder_test::MakeUnit(
          units[i].data,
          c.hevc ? FFmpegTestWord::kCodecVexoVC1 : FFmpegTestWord::kCodecH264,
          UnitTimestamp(i), units[i].key);
      EXPECT_NE(decoder.decode(buffer.get()), 0);
    }
    EXPECT_TRUE(callback.frames().empty());
    const std::vector<int32_t> errors = callback.errors();
    ASSERT_FALSE(errors.empty());
    for (int32_t e : errors)
      EXPECT_EQ(e, kDecodeLibraryError);
    EXPECT_TRUE(log.Contains(std::string("unsupported decoded pixel format ") +
                             c.format));
  }
}

TEST_F(FFmpegDecoderTest, InputChecksTable) {
  test::LogCapture log;
  NBRVideoSwFFmpegDecoder decoder(kH264Config);
  auto unit = decoder_test::MakeUnit({0, 0, 0, 1, 0x65, 0x88}, 0, 1, true);
  // Before init, and after release: 2003 without a log line.
  EXPECT_EQ(decoder.decode(unit.get()), kDecodeNotInitialized);
  ASSERT_EQ(decoder.init(NBRVideoDecoderSettings()), 0);
  EXPECT_EQ(decoder.decode(unit.get()), kDecodeNotInitialized);
  EXPECT_TRUE(log.Contains("decoded image callback is not set"));
  CollectingCallback callback;
  decoder.register_callback(&callback);

  auto raw = NBRVideoFrame::CreateI420(16, 16);
  auto vexovc1 =
      decoder_test::MakeUnit({0, 0, 0, 1, 0x26, 1, 0xaf}, 1, 1, true);
  auto empty = NBRBuffer::Create(kEncodedVideo);
  empty->encoded_video_info()->codec_type = 0;
  empty->append_memory(StreamMemory::Create(16));
  const struct {
    const NBRBuffer* unit;
    int32_t expected;
    const char* text;
  } cases[] = {
      {nullptr, kDecodeMissingInput, "input frame is null"},
      {raw.get(), kDecodeUnusableUnit, "not a video stream buffer"},
      {vexovc1.get(), kDecodeUnusableUnit, "not h264 stream"},
      {empty.get(), kDecodeUnusableUnit, "bad encoded image size: 0"},
  };
  for (const auto& c : cases) {
    log.Clear();
    EXPECT_EQ(decoder.decode(c.unit), c.expected) << c.text;
    EXPECT_TRUE(log.Contains(c.text)) << c.text;
  }
  decoder.release();
  log.Clear();
  EXPECT_EQ(decoder.decode(unit.get()), kDecodeNotInitialized);
  EXPECT_EQ(log.All(), "");
  EXPECT_TRUE(callback.frames().empty());
}

TEST_F(FFmpegDecoderTest, InfoAndReinit) {
  Open(kH264Config);
  const NBRVideoDecoderInfo info = decoder_->info();
  EXPECT_FALSE(info.is_hardware);
  EXPECT_EQ(info.implementation_name, "FFmpeg");
  EXPECT_FALSE(info.aux_flag);
  EXPECT_EQ(info.reorder_hint, 1);
  EXPECT_GE(decoder_->init_time_ms(), 0);
  // init may be called again: it releases first and reopens.
  ASSERT_EQ(decoder_->init(NBRVideoDecoderSettings()), 0);
  const auto units =
      decoder_test::LoadAccessUnits("x264_64x48_baseline.h264", false);
  EXPECT_EQ(Decode(units[0], 0), 0);
}

TEST_F(FFmpegDecoderTest, OutOfRangePictureSizeIsDamage) {
  test::LogCapture log;
  Open(kH264Config);
  const auto units =
      decoder_test::LoadAccessUnits("x264_8x16_tiny.h264", false);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(Decode(units[0], 0), kDecodeDamaged);
  EXPECT_TRUE(log.Contains("un-normal decoded frame size 8x16"));
  EXPECT_TRUE(callback_.frames().empty());
}

TEST_F(FFmpegDecoderTest, ResolutionChangeKeepsEarlierFramesValid) {
  bool ok = false;
  const auto reference = decoder_test::ReferenceMd5ByOffset(
      decoder_test::DataPath("x264_size_change_64x48_96x64.h264"), &ok);
  ASSERT_TRUE(ok);
  Open(kH264Config);
  const auto units =
      decoder_test::LoadAccessUnits("x264_size_change_64x48_96x64.h264", false);
  for (size_t i = 0; i < units.size(); ++i)
    ASSERT_EQ(Decode(units[i], i), 0);
  auto& frames = callback_.frames();
  ASSERT_EQ(frames.size(), units.size());
  // The small frames' pool was replaced; the frames still hold its memory.
  EXPECT_EQ(frames.front()->width(), 64);
  EXPECT_EQ(frames.back()->width(), 96);
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(decoder_test::PictureMd5(*frames[i]),
              decoder_test::ReferenceAt(reference, units[i].offset));
}

// With every delivered picture held downstream, the 17 pool memories run out:
// the allocator reports 2015 and the unit fails; once the holders let go,
// decoding resumes at the next key frame.
TEST_F(FFmpegDecoderTest, PoolOf17MemoriesRunsOutWhileFramesAreHeld) {
  Open(kH264Config);
  const auto gop =
      decoder_test::LoadAccessUnits("x264_64x48_baseline.h264", false);
  std::vector<AccessUnit> units;
  for (int r = 0; r < 4; ++r)
    units.insert(units.end(), gop.begin(), gop.end());
  size_t failed_at = units.size();
  for (size_t i = 0; i < units.size(); ++i) {
    const int32_t result = Decode(units[i], i);
    if (result != 0) {
      // FFmpeg turns the failed allocation into a slice error.
      failed_at = i;
      EXPECT_TRUE(result == kDecodeLibraryError || result == kDecodeDamaged)
          << result;
      break;
    }
  }
  ASSERT_LT(failed_at, units.size());
  EXPECT_LE(callback_.frames().size(), 17u);
  EXPECT_GE(callback_.frames().size(), 10u);
  EXPECT_EQ(decoder_->pool_created_count(), 17u);
  const auto errors = callback_.errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), kDecodeNoPictureMemory);

  callback_.frames().clear();
  size_t next_key = failed_at + 1;
  while (next_key < units.size() && !units[next_key].key)
    ++next_key;
  ASSERT_LT(next_key, units.size());
  for (size_t i = next_key; i < units.size(); ++i)
    EXPECT_EQ(Decode(units[i], i), 0) << "unit " << i;
  EXPECT_EQ(decoder_->pool_created_count(), 17u);
}

TEST(FFmpegDecoderReferenceTest, ReferenceUnitTable) {
  const struct {
    uint8_t codec;
    std::vector<uint8_t> data;
    bool reference;
  } cases[] = {
      // H.264: nal_ref_idc of the first unit.
      {0, {0, 0, 0, 1, 0x65}, true},   // IDR, ref_idc 3
      {0, {0, 0, 1, 0x41}, true},      // P slice, ref_idc 2
      {0, {0, 0, 0, 1, 0x01}, false},  // non-reference slice
      {0, {0, 0, 1, 0x06, 0x05}, false},
      {0, {0x41, 0x9a}, true},  // no start code
      // VexoVC1: sub-layer non-reference types are even types below 16.
      {1, {0, 0, 0, 1, 0x00, 0x01}, false},  // TRAIL_N
      {1, {0, 0, 0, 1, 0x02, 0x01}, true},   // TRAIL_R
      {1, {0, 0, 1, 0x10, 0x01}, false},     // RASL_N (8)
      {1, {0, 0, 1, 0x12, 0x01}, true},      // RASL_R (9)
      {1, {0, 0, 1, 0x1c, 0x01}, false},     // reserved 14
      {1, {0, 0, 1, 0x26, 0x01}, true},      // IDR_W_RADL (19)
      {1, {0, 0, 1, 0x40, 0x01}, true},      // VPS (32)
      {1, {0x02, 0x01}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NBRVideoSwFFmpegDecoder::IsReferenceUnit(c.codec, c.data.data(),
                                                       c.data.size()),
              c.reference)
        << "codec " << int(c.codec) << " octet "
        << int(c.data.size() > 4 ? c.data[c.data.size() - 2] : c.data[0]);
  }
}

TEST(SwDecoderFactoriesTest, ConfigsAndCreation) {
  NBRSwH264DecoderFactory h264;
  EXPECT_EQ(h264.supported_configs(), std::vector<uint32_t>{0x02050100});
  NBRSwVexoVC1DecoderFactory vexovc1;
  EXPECT_EQ(vexovc1.supported_configs(),
            (std::vector<uint32_t>{0x0b0b0101, 0x0c0b0105, 0x010b0101}));
  EXPECT_FALSE(h264.match(0x02050100));

  const struct {
    NBRVideoDecoderFactoryInterface* factory;
    uint32_t config;
    const char* name;  // null: none
  } cases[] = {
      {&h264, FFmpegTestWord::Make(0, 1, 2, 3), "FFmpeg"},
      {&h264, FFmpegTestWord::Make(0, 2, 5, 5), nullptr},
      {&h264, FFmpegTestWord::Make(1, 1, 11, 1), nullptr},
      {&vexovc1, FFmpegTestWord::Make(5, 2, 0, 0), "Vexovc1SccDec"},
      {&vexovc1, FFmpegTestWord::Make(1, 1, 11, 1), "FFmpeg"},
      {&vexovc1, FFmpegTestWord::Make(1, 1, 11, 11), "Vexovc1Dec"},
      {&vexovc1, FFmpegTestWord::Make(1, 1, 11, 14), "Vexovc1Dec"},
      {&vexovc1, FFmpegTestWord::Make(1, 1, 11, 7), nullptr},
      {&vexovc1, FFmpegTestWord::Make(1, 2, 11, 11), nullptr},
      {&vexovc1, FFmpegTestWord::Make(0, 1, 5, 2), nullptr},
  };
  for (const auto& c : cases) {
    auto decoder = c.factory->create(c.config);
    if (c.name == nullptr) {
      EXPECT_EQ(decoder, nullptr) << std::hex << c.config;
    } else {
      ASSERT_NE(decoder, nullptr) << std::hex << c.config;
      EXPECT_EQ(decoder->info().implementation_name, c.name);
    }
  }
  // The FFmpeg decoder made for VexoVC1 takes VexoVC1 units only.
  auto hevc = vexovc1.create(FFmpegTestWord::Make(1, 1, 11, 1));
  auto* ffmpeg = static_cast<NBRVideoSwFFmpegDecoder*>(hevc.get());
  EXPECT_EQ(ffmpeg->config(), FFmpegTestWord::Make(1, 1, 11, 1));
}

}  // namespace
}  // namespace nbr

namespace nbr {
namespace {

// A P picture whose slice is cut short is concealed and flagged: as a
// reference picture it puts the decoder in its error state, which refuses
// units until a key frame; a damaged non-reference picture does not.
TEST_F(FFmpegDecoderTest, DamagedReferencePictureWaitsForKeyFrame) {
  test::LogCapture log;
  Open(kH264Config);
  const auto gop =
      decoder_test::LoadAccessUnits("x264_64x48_baseline.h264", false);
  ASSERT_GE(gop.size(), 4u);
  std::vector<AccessUnit> units(gop.begin(), gop.end());
  AccessUnit cut = units[2];
  cut.data.resize(cut.data.size() / 2);
  units[2] = cut;
  units.insert(units.end(), gop.begin(), gop.end());
  EXPECT_EQ(Decode(units[0], 0), 0);
  EXPECT_EQ(Decode(units[1], 1), 0);
  EXPECT_EQ(Decode(units[2], 2), kDecodeDamaged);
  EXPECT_TRUE(log.Contains("decoder detects error, code: "));
  EXPECT_TRUE(decoder_->in_error_state());
  log.Clear();
  EXPECT_EQ(Decode(units[3], 3), kDecodeDamaged);
  EXPECT_TRUE(log.Contains("in error state, skip decode"));
  // The next key frame is decoded and ends the error state.
  ASSERT_TRUE(units[gop.size()].key);
  EXPECT_EQ(Decode(units[gop.size()], gop.size()), 0);
  EXPECT_TRUE(log.Contains("got key frame, resuming decode"));
  EXPECT_FALSE(decoder_->in_error_state());
  EXPECT_EQ(Decode(units[gop.size() + 1], gop.size() + 1), 0);
}

}  // namespace
}  // namespace nbr
