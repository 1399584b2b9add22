#include "media_engine/video/nbr_h264_sps_vui_rewriter.h"

#include <string>
#include <vector>

#include "base/media/nbr_bit_reader.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video/nbr_nalu.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/video/h264_test_streams.h"
#include "tests/video/video_oracle_util.h"

namespace nbr {
namespace nbr_h264_sps_vui_rewriter_test {

using Octets = std::vector<uint8_t>;
using h264_test_streams::SpsParams;
using h264_test_streams::SpsPayload;

Octets AnnexB(const std::vector<Octets>& nals) {
  Octets out;
  for (const Octets& nal : nals) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), nal.begin(), nal.end());
  }
  return out;
}

Octets Sps(const SpsParams& p) {
  Octets nal = {0x67};
  const Octets payload = SpsPayload(p);
  nal.insert(nal.end(), payload.begin(), payload.end());
  // Stored escaped, as in a stream.
  NBRCpuMemory escaped(nal.size() * 2 + 8);
  WriteRbsp(nal.data(), nal.size(), &escaped);
  return Octets(escaped.data(), escaped.data() + escaped.size());
}

const Octets kIdr = {0x65, 0x88, 0x84, 0x21};

struct Frame {
  NBREncodedVideoInfo info;
  StreamMemory memory{64};

  Frame(const Octets& payload, int32_t picture_type, uint8_t codec = 0) {
    info.picture_type = picture_type;
    info.codec_type = codec;
    memory.append(payload.data(), payload.size());
  }
  Octets Payload() const {
    return Octets(memory.data(), memory.data() + memory.size());
  }
  // The SPS of the frame, parsed with its VUI colour fields.
  std::optional<H264SpsState> ParsedSps() const {
    for (const NaluIndex& i : FindNaluIndices(memory.data(), memory.size())) {
      const uint8_t* nal = memory.data() + i.payload_start_offset;
      if ((nal[0] & 0x1F) != 7)
        continue;
      std::optional<H264SpsState> sps;
      NBRCpuMemory out(4096);
      H264SpsVuiRewriter::RewriteSps(nal + 1, i.payload_size - 1, &sps, &out,
                                     nullptr);
      return sps;
    }
    return std::nullopt;
  }
};

TEST(RewriteVuiTest, FramesLeftAlone) {
  SpsParams poc2;
  poc2.poc_type = 2;
  poc2.vui = true;
  struct Case {
    const char* name;
    Octets payload;
    int32_t picture_type;
    uint8_t codec;
  } cases[] = {
      {"delta frame", AnnexB({Sps(SpsParams{}), kIdr}), 2, 0},
      {"vexovc1 key frame", AnnexB({{0x40, 0x01, 0x0c}}), 1, 1},
      {"vexovc1scc key frame", AnnexB({{0x40, 0x01, 0x0c}}), 1, 5},
      {"poc type 2 without colour to set", AnnexB({Sps(poc2), kIdr}), 1, 0},
      {"no start code", {1, 2, 3, 4}, 1, 0},
  };
  for (const Case& c : cases) {
    Frame frame(c.payload, c.picture_type, c.codec);
    EXPECT_TRUE(RewriteVui(&frame.info, &frame.memory)) << c.name;
    EXPECT_EQ(c.payload, frame.Payload()) << c.name;
  }
}

TEST(RewriteVuiTest, AddsBitstreamRestrictionToSpsWithoutVui) {
  Frame frame(AnnexB({Sps(SpsParams{}), kIdr}), 1);
  ASSERT_TRUE(RewriteVui(&frame.info, &frame.memory));
  ASSERT_EQ(2u, frame.memory.fragment_count());
  EXPECT_EQ(kIdr, Octets(frame.memory.fragment_data(1),
                         frame.memory.fragment_data(1) + 4));
  const uint8_t* nal = frame.memory.fragment_data(0);
  const Octets rbsp = ParseRbsp(nal + 1, frame.memory.fragment_length(0) - 1);
  NbrBitReader reader(rbsp.data(), rbsp.size());
  auto sps = H264SpsParser::ParseSpsUpToVui(&reader);
  ASSERT_TRUE(sps);
  EXPECT_EQ(1u, sps->vui_params_present);
  EXPECT_EQ(1920u, sps->width);
  // Eight 0 flags, bitstream_restriction_flag 1 and the default values.
  uint32_t flags = 0, restriction = 0, motion = 0, values[6] = {};
  ASSERT_TRUE(reader.ReadBits(&flags, 8));
  EXPECT_EQ(0u, flags);
  ASSERT_TRUE(reader.ReadBits(&restriction, 1));
  ASSERT_TRUE(reader.ReadBits(&motion, 1));
  for (uint32_t& v : values)
    ASSERT_TRUE(reader.ReadExpGolomb(&v));
  EXPECT_EQ(1u, restriction);
  EXPECT_EQ(1u, motion);
  const uint32_t expected[6] = {2, 1, 16, 16, 0, 1};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(expected[i], values[i]) << i;
  // The source's stop bit, then zero bits to the octet boundary.
  uint32_t stop = 0;
  ASSERT_TRUE(reader.ReadBits(&stop, 1));
  EXPECT_EQ(1u, stop);
  EXPECT_LT(reader.RemainingBits(), 8u);
  uint32_t rest = 0;
  if (reader.RemainingBits() > 0) {
    ASSERT_TRUE(reader.ReadBits(&rest, reader.RemainingBits()));
    EXPECT_EQ(0u, rest);
  }
}

TEST(RewriteVuiTest, PresetTable) {
  struct Case {
    const char* name;
    SpsParams sps;
    int32_t preset_in;
    int32_t preset_out;
    uint32_t primaries;
    uint32_t full_range;
  };
  SpsParams bt709_full;
  bt709_full.vui = true;
  bt709_full.poc_type = 2;
  SpsParams bt709_limited = bt709_full;
  bt709_limited.full_range = 0;
  const Case cases[] = {
      {"learned full", bt709_full, 0, 4, 1, 1},
      {"learned limited", bt709_limited, 0, 3, 1, 0},
      {"set 601 limited", bt709_full, 1, 1, 6, 0},
      {"set 709 full", bt709_limited, 4, 4, 1, 1},
      {"set 601 full on no VUI", SpsParams{}, 2, 2, 2, 0},
  };
  for (const Case& c : cases) {
    Frame frame(AnnexB({Sps(c.sps), kIdr}), 1);
    frame.info.video_range = c.preset_in;
    ASSERT_TRUE(RewriteVui(&frame.info, &frame.memory)) << c.name;
    EXPECT_EQ(c.preset_out, frame.info.video_range) << c.name;
    auto sps = frame.ParsedSps();
    ASSERT_TRUE(sps) << c.name;
    // An SPS without VUI gains one without colour (the preset is not
    // written then).
    EXPECT_EQ(c.primaries, sps->colour_primaries) << c.name;
    EXPECT_EQ(c.full_range, sps->video_full_range_flag) << c.name;
  }
}

TEST(RewriteVuiTest, OptimalVuiKeepsItsValues) {
  SpsParams optimal;
  optimal.vui = true;
  optimal.max_num_ref_frames = 3;
  optimal.max_dec_frame_buffering = 2;
  SpsParams reordering = optimal;
  reordering.max_num_reorder_frames = 2;
  reordering.max_dec_frame_buffering = 4;
  for (const SpsParams& p : {optimal, reordering}) {
    Frame frame(AnnexB({Sps(p), kIdr}), 1);
    ASSERT_TRUE(RewriteVui(&frame.info, &frame.memory));
    const uint8_t* nal = frame.memory.fragment_data(0);
    const Octets rbsp = ParseRbsp(nal + 1, frame.memory.fragment_length(0) - 1);
    // The two reorder values are the last two codes before the stop bit.
    NbrBitReader reader(rbsp.data(), rbsp.size());
    ASSERT_TRUE(H264SpsParser::ParseSpsUpToVui(&reader));
    uint32_t skip = 0;
    ASSERT_TRUE(reader.ConsumeBits(2 + 1 + 4 + 1 + 24 + 5 + 1 + 1));
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(reader.ReadExpGolomb(&skip));
    uint32_t reorder = 9, buffering = 9;
    ASSERT_TRUE(reader.ReadExpGolomb(&reorder));
    ASSERT_TRUE(reader.ReadExpGolomb(&buffering));
    EXPECT_EQ(0u, reorder);
    EXPECT_EQ(p.max_num_reorder_frames == 0 ? 2u : 3u, buffering);
  }
}

TEST(RewriteVuiTest, InvalidFragmentsFailUntouched) {
  const Octets payload = AnnexB({Sps(SpsParams{}), kIdr});
  struct Case {
    const char* name;
    size_t offset;
    size_t length;
  } cases[] = {
      {"zero length", 4, 0},
      {"offset beyond", 400, 4},
      {"length beyond the payload", 4, 4000},
  };
  for (const Case& c : cases) {
    Frame frame(payload, 1);
    frame.memory.add_fragment(c.offset, c.length);
    EXPECT_FALSE(RewriteVui(&frame.info, &frame.memory)) << c.name;
    EXPECT_EQ(payload, frame.Payload()) << c.name;
  }
  Frame unknown(payload, 1, 8);
  EXPECT_FALSE(RewriteVui(&unknown.info, &unknown.memory));
}

// An SPS whose escaped rewrite exceeds 1500 octets is rewritten whole, never
// cut short.
TEST(RewriteVuiTest, LargeSpsIsRewrittenWhole) {
  SpsParams big;
  big.poc_type = 1;
  big.poc_cycle = 800;
  const Octets sps = Sps(big);
  ASSERT_GT(sps.size(), 1500u);
  Frame frame(AnnexB({sps, kIdr}), 1);
  ASSERT_TRUE(RewriteVui(&frame.info, &frame.memory));
  auto parsed = frame.ParsedSps();
  ASSERT_TRUE(parsed);
  EXPECT_EQ(1u, parsed->vui_params_present);
  EXPECT_EQ(1080u, parsed->height);
  EXPECT_GT(frame.memory.fragment_length(0), sps.size());
  EXPECT_EQ(0x65, *frame.memory.fragment_data(1));
}

// ffmpeg reads the rewritten SPS and decodes the stream to the same frames.
TEST(RewriteVuiOracleTest, TraceHeadersAndFrameMd5) {
  ASSERT_TRUE(video_oracle::HaveTool("ffmpeg"))
      << "ffmpeg is needed (scripts/install_deps.sh installs it)";
  struct Case {
    const char* name;
    const char* options;
    int32_t preset;
    int64_t primaries;  // expected colour_primaries in the trace
    int64_t full_range;
  } cases[] = {
      {"poc2_bt709_limited", "-c:v libx264 -bf 0", 3, 1, 0},
      {"poc2_bt601_full", "-c:v libx264 -bf 0", 2, 6, 1},
      {"poc2_learned",
       "-c:v libx264 -bf 0 -x264-params "
       "colorprim=bt709:transfer=bt709:colormatrix=bt709",
       0, 1, 0},
  };
  video_oracle::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Octets stream =
        video_oracle::Encode(dir, c.name, "320x240", 6, c.options, "h264");
    ASSERT_FALSE(stream.empty());
    Frame frame(stream, 1);
    frame.info.video_range = c.preset;
    ASSERT_TRUE(RewriteVui(&frame.info, &frame.memory));
    const std::string original = dir.path() + "/" + c.name + ".h264";
    const std::string rewritten = dir.path() + "/" + c.name + "_vui.h264";
    video_oracle::WriteFile(rewritten, frame.Payload());
    const auto trace = video_oracle::TraceHeaders(rewritten, "h264");
    const auto primaries = video_oracle::Values(trace, "colour_primaries");
    const auto range = video_oracle::Values(trace, "video_full_range_flag");
    const auto reorder = video_oracle::Values(trace, "max_num_reorder_frames");
    const auto buffering =
        video_oracle::Values(trace, "max_dec_frame_buffering");
    const auto refs = video_oracle::Values(trace, "max_num_ref_frames");
    ASSERT_FALSE(primaries.empty());
    ASSERT_FALSE(reorder.empty());
    ASSERT_FALSE(refs.empty());
    EXPECT_EQ(c.primaries, primaries.back());
    EXPECT_EQ(c.full_range, range.back());
    EXPECT_EQ(0, reorder.back());
    EXPECT_LE(buffering.back(), refs.back());
    if (c.preset == 0) {
      EXPECT_EQ(3, frame.info.video_range);
    }
    const std::string md5 = video_oracle::FrameMd5(original, "h264");
    ASSERT_FALSE(md5.empty());
    EXPECT_EQ(md5, video_oracle::FrameMd5(rewritten, "h264"));
  }
}

}  // namespace nbr_h264_sps_vui_rewriter_test
}  // namespace nbr
