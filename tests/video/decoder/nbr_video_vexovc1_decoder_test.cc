#include "video/decoder/nbr_video_vexovc1_decoder.h"
#include "video/decoder/nbr_video_vexovc1scc_decoder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/media_engine/log_capture.h"
#include "tests/video/decoder/decoder_test_support.h"

namespace nbr {
namespace {

using decoder_test::AccessUnit;
using decoder_test::CollectingCallback;

constexpr uint32_t kVexoVC1Config = 0x0b0b0101;
constexpr uint32_t kVexoVC1SccConfig = 0x0c0b0105;

int64_t Vc1UnitTimestamp(size_t index) {
  return static_cast<int64_t>(index + 1) * 33000000;
}

// Decodes every unit of the file as `codec_type`; the results per unit.
std::vector<int32_t> DecodeFile(NBRVideoDecoder* decoder,
                                const std::string& file,
                                uint8_t codec_type) {
  std::vector<int32_t> results;
  const auto units = decoder_test::LoadAccessUnits(file, true);
  for (size_t i = 0; i < units.size(); ++i) {
    auto buffer = decoder_test::MakeUnit(units[i].data, codec_type,
                                         Vc1UnitTimestamp(i), units[i].key);
    results.push_back(decoder->decode(buffer.get()));
  }
  return results;
}

TEST(VexoVC1DecoderTest, PicturesMatchFfmpegFrameMd5) {
  ASSERT_TRUE(video_oracle::HaveTool("ffmpeg") &&
              video_oracle::HaveTool("ffprobe"))
      << "ffmpeg and ffprobe are needed (scripts/install_deps.sh)";
  const std::string file = "x265_64x48_main.hevc";
  bool ok = false;
  const auto reference =
      decoder_test::ReferenceMd5ByOffset(decoder_test::DataPath(file), &ok);
  ASSERT_TRUE(ok);
  const auto units = decoder_test::LoadAccessUnits(file, true);
  ASSERT_EQ(units.size(), reference.size());

  // Without and with wavefront threads.
  const struct {
    uint32_t config;
    uint8_t codec;
    int threads;
  } cases[] = {{kVexoVC1Config, 1, 1}, {kVexoVC1Config, 1, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    std::unique_ptr<NBRVideoVexoVC1DecoderBase> decoder;
    if (c.codec == 1)
      decoder = std::make_unique<NBRVideoVexoVC1Decoder>(c.config);
    else
      decoder = std::make_unique<NBRVideoVexoVC1SccDecoder>(c.config);
    NBRVideoDecoderSettings settings;
    settings.thread_count = c.threads;
    ASSERT_EQ(decoder->init(settings), 0);
    EXPECT_EQ(decoder->wpp_threads(), c.threads >= 2 ? c.threads : 0);
    CollectingCallback callback;
    decoder->register_callback(&callback);
    std::map<int64_t, size_t> offset_by_timestamp;
    for (size_t i = 0; i < units.size(); ++i)
      offset_by_timestamp[Vc1UnitTimestamp(i)] = units[i].offset;
    const std::vector<int32_t> results =
        DecodeFile(decoder.get(), file, c.codec);
    for (size_t i = 0; i < results.size(); ++i)
      EXPECT_TRUE(results[i] == 0 || results[i] == kDecodeNoPicture)
          << "unit " << i << " result " << results[i];
    // The stream reorders by two pictures; the interface has no flush, so
    // the last two stay in the decoder.
    auto& frames = callback.frames();
    EXPECT_EQ(frames.size(), units.size() - 2);
    std::set<int64_t> seen;
    for (const auto& frame : frames) {
      ASSERT_EQ(offset_by_timestamp.count(frame->timestamp_ns()), 1u);
      EXPECT_TRUE(seen.insert(frame->timestamp_ns()).second);
      EXPECT_EQ(decoder_test::PictureMd5(*frame),
                decoder_test::ReferenceAt(
                    reference, offset_by_timestamp[frame->timestamp_ns()]));
    }
  }
}

TEST(VexoVC1DecoderTest, InputChecksTable) {
  test::LogCapture log;
  NBRVideoVexoVC1Decoder decoder(kVexoVC1Config);
  const auto units =
      decoder_test::LoadAccessUnits("x265_64x48_main.hevc", true);
  ASSERT_FALSE(units.empty());
  auto key = decoder_test::MakeUnit(units[0].data, 1, 1, true);
  EXPECT_EQ(decoder.decode(key.get()), kDecodeNotInitialized);
  EXPECT_EQ(log.All(), "");
  ASSERT_EQ(decoder.init(NBRVideoDecoderSettings()), 0);
  EXPECT_EQ(decoder.decode(key.get()), kDecodeNotInitialized);
  EXPECT_TRUE(log.Contains("decoded image callback is not set"));
  CollectingCallback callback;
  decoder.register_callback(&callback);

  auto raw = NBRVideoFrame::CreateI420(16, 16);
  auto scc = decoder_test::MakeUnit(units[0].data, 5, 1, true);
  auto no_stream = NBRBuffer::Create(kEncodedVideo);
  no_stream->encoded_video_info()->codec_type = 1;
  auto empty = NBRBuffer::Create(kEncodedVideo);
  empty->encoded_video_info()->codec_type = 1;
  empty->append_memory(StreamMemory::Create(16));
  const struct {
    const NBRBuffer* unit;
    int32_t expected;
    const char* text;
  } cases[] = {
      {nullptr, kDecodeMissingInput, "input frame is null"},
      {raw.get(), kDecodeUnusableUnit, "not a video stream buffer"},
      {no_stream.get(), kDecodeMissingInput, "not stream memory"},
      {scc.get(), kDecodeUnusableUnit, "not vexovc1 stream"},
      {empty.get(), kDecodeUnusableUnit, "bad encoded image size: 0"},
  };
  for (const auto& c : cases) {
    log.Clear();
    EXPECT_EQ(decoder.decode(c.unit), c.expected) << c.text;
    EXPECT_TRUE(log.Contains(c.text)) << c.text;
  }
  // The first picture is held back for reordering; the units after it
  // push it out with its own unit's timestamp.
  EXPECT_EQ(decoder.decode(key.get()), kDecodeNoPicture);
  EXPECT_TRUE(log.Contains("frame delayed or dropped"));
  for (size_t i = 1; i < units.size() && callback.frames().empty(); ++i) {
    auto next = decoder_test::MakeUnit(units[i].data, 1, 100 + i, false);
    decoder.decode(next.get());
  }
  ASSERT_EQ(callback.frames().size(), 1u);
  EXPECT_EQ(callback.frames()[0]->timestamp_ns(), 1);
  EXPECT_EQ(callback.frames()[0]->width(), 64);
  EXPECT_EQ(callback.frames()[0]->height(), 48);

  // The screen-content decoder takes the codec type 5 unit past its checks
  // (the main-profile payload is then the library's to judge).
  NBRVideoVexoVC1SccDecoder scc_decoder(kVexoVC1SccConfig);
  ASSERT_EQ(scc_decoder.init(NBRVideoDecoderSettings()), 0);
  scc_decoder.register_callback(&callback);
  log.Clear();
  const int32_t scc_result = scc_decoder.decode(scc.get());
  EXPECT_NE(scc_result, kDecodeUnusableUnit);
  EXPECT_FALSE(log.Contains("not vexovc1 stream"));
  EXPECT_EQ(scc_decoder.decode(key.get()), kDecodeUnusableUnit);

  const NBRVideoDecoderInfo info = decoder.info();
  EXPECT_EQ(info.implementation_name, "Vexovc1Dec");
  EXPECT_FALSE(info.is_hardware);
  EXPECT_EQ(info.reorder_hint, 1);
  EXPECT_EQ(
      NBRVideoVexoVC1SccDecoder(kVexoVC1SccConfig).info().implementation_name,
      "Vexovc1SccDec");

  decoder.release();
  EXPECT_FALSE(decoder.initialized());
  log.Clear();
  EXPECT_EQ(decoder.decode(key.get()), kDecodeNotInitialized);
  EXPECT_EQ(log.All(), "");
}

// A size change replaces the pool at the first picture of the new size;
// pictures of the old size still held stay valid.
TEST(VexoVC1DecoderTest, ResolutionChangeKeepsEarlierPicturesValid) {
  const std::string file = "x265_size_change_64x48_96x64.hevc";
  bool ok = false;
  const auto reference =
      decoder_test::ReferenceMd5ByOffset(decoder_test::DataPath(file), &ok);
  ASSERT_TRUE(ok);
  const auto units = decoder_test::LoadAccessUnits(file, true);
  NBRVideoVexoVC1Decoder decoder(kVexoVC1Config);
  ASSERT_EQ(decoder.init(NBRVideoDecoderSettings()), 0);
  CollectingCallback callback;
  decoder.register_callback(&callback);
  for (int32_t r : DecodeFile(&decoder, file, 1))
    EXPECT_EQ(r, 0);
  auto& frames = callback.frames();
  ASSERT_EQ(frames.size(), units.size());
  EXPECT_EQ(frames.front()->width(), 64);
  EXPECT_EQ(frames.back()->width(), 96);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i]->timestamp_ns(), Vc1UnitTimestamp(i));
    EXPECT_EQ(decoder_test::PictureMd5(*frames[i]),
              decoder_test::ReferenceAt(reference, units[i].offset));
  }
}

// A 10-bit stream gives an error code and no picture.
TEST(VexoVC1DecoderTest, RefusesTenBitStream) {
  NBRVideoVexoVC1Decoder decoder(kVexoVC1Config);
  ASSERT_EQ(decoder.init(NBRVideoDecoderSettings()), 0);
  CollectingCallback callback;
  decoder.register_callback(&callback);
  const std::vector<int32_t> results =
      DecodeFile(&decoder, "x265_64x48_yuv420p10le.hevc", 1);
  ASSERT_FALSE(results.empty());
  for (int32_t r : results)
    EXPECT_NE(r, 0);
  EXPECT_TRUE(callback.frames().empty());
}

}  // namespace
}  // namespace nbr
