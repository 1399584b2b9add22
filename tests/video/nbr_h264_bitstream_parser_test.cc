#include "video/nbr_h264_bitstream_parser.h"

#include <string>
#include <vector>

#include "base/media/nbr_bit_reader.h"
#include "gtest/gtest.h"
#include "media_engine/video/nbr_h264_sps_pps_parser.h"
#include "media_engine/video/nbr_nalu.h"
#include "tests/video/h264_test_streams.h"
#include "tests/video/video_oracle_util.h"

namespace nbr {
namespace nbr_h264_bitstream_parser_test {

using Octets = std::vector<uint8_t>;
using h264_test_streams::PpsPayload;
using h264_test_streams::RbspBuilder;
using h264_test_streams::SpsParams;
using h264_test_streams::SpsPayload;
using h264_test_streams::WithHeader;

// A P slice (nal_ref_idc 2) for the SPS of SpsParams{} with the QP delta.
Octets PSliceNal(int32_t qp_delta, uint8_t nal_type = 1) {
  Octets nal = {static_cast<uint8_t>(0x40 | nal_type)};
  const Octets rbsp = RbspBuilder()
                          .Ue(0)
                          .Ue(0)  // P
                          .Ue(0)
                          .U(3, 4)  // frame_num
                          .U(6, 4)  // pic_order_cnt_lsb
                          .U(0, 1)  // no override
                          .U(0, 1)  // no list modification
                          .U(0, 1)  // no adaptive marking
                          .Se(qp_delta)
                          .Finish();
  nal.insert(nal.end(), rbsp.begin(), rbsp.end());
  return nal;
}

TEST(H264SpsParserTest, CroppedTo1080AndBaselineChroma) {
  const Octets sps = SpsPayload(SpsParams{});
  auto state = H264SpsParser::ParseSps(sps.data(), sps.size());
  ASSERT_TRUE(state);
  EXPECT_EQ(1920u, state->width);
  EXPECT_EQ(1080u, state->height);
  EXPECT_EQ(1u, state->chroma_format_idc);
  EXPECT_EQ(4u, state->log2_max_frame_num);
  EXPECT_EQ(0u, state->vui_params_present);
  // Interlaced: map units are field pairs, crop units twice as tall.
  SpsParams fields;
  fields.height_map_units = 34;
  fields.frame_mbs_only = 0;
  fields.crop_bottom = 2;
  const Octets interlaced = SpsPayload(fields);
  state = H264SpsParser::ParseSps(interlaced.data(), interlaced.size());
  ASSERT_TRUE(state);
  EXPECT_EQ(1080u, state->height);
}

TEST(H264SpsParserTest, Log2Bounds) {
  struct Case {
    uint32_t frame_num_minus4;
    uint32_t poc_lsb_minus4;
    bool ok;
  } cases[] = {{28, 0, true}, {29, 0, false}, {0, 28, true}, {0, 29, false}};
  for (const Case& c : cases) {
    SpsParams p;
    p.log2_max_frame_num_minus4 = c.frame_num_minus4;
    p.log2_max_poc_lsb_minus4 = c.poc_lsb_minus4;
    const Octets sps = SpsPayload(p);
    auto state = H264SpsParser::ParseSps(sps.data(), sps.size());
    EXPECT_EQ(c.ok, state.has_value())
        << c.frame_num_minus4 << " " << c.poc_lsb_minus4;
    if (state) {
      EXPECT_EQ(c.frame_num_minus4 + 4, state->log2_max_frame_num);
      EXPECT_EQ(c.poc_lsb_minus4 + 4, state->log2_max_pic_order_cnt_lsb);
    }
  }
}

TEST(H264SpsParserTest, TruncatedAndCropBeyondPictureFail) {
  const Octets sps = SpsPayload(SpsParams{});
  for (size_t n = 0; n + 1 < sps.size(); ++n)
    EXPECT_FALSE(H264SpsParser::ParseSps(sps.data(), n)) << n;
  SpsParams p;
  p.width_mbs = 1;
  p.height_map_units = 1;
  p.crop_bottom = 8;  // 16 rows of a 16-row picture
  const Octets cropped = SpsPayload(p);
  EXPECT_FALSE(H264SpsParser::ParseSps(cropped.data(), cropped.size()));
}

TEST(H264PpsParserTest, InitialQpBoundsAndIds) {
  struct Case {
    int32_t minus26;
    bool ok;
  } cases[] = {{-26, true}, {25, true}, {26, false}, {-27, false}};
  for (const Case& c : cases) {
    const Octets pps = PpsPayload(c.minus26);
    auto state = H264PpsParser::ParsePps(pps.data(), pps.size());
    EXPECT_EQ(c.ok, state.has_value()) << c.minus26;
    if (state) {
      EXPECT_EQ(c.minus26, state->pic_init_qp_minus26);
    }
  }
  const Octets ids = RbspBuilder().Ue(7).Ue(3).Finish();
  uint32_t pps_id = 0, sps_id = 0;
  ASSERT_TRUE(
      H264PpsParser::ParsePpsIds(ids.data(), ids.size(), &pps_id, &sps_id));
  EXPECT_EQ(7u, pps_id);
  EXPECT_EQ(3u, sps_id);
  EXPECT_EQ(0xFFFFFFFFu, H264PpsParser::ParsePpsIdFromSlice(nullptr, 0));
  const uint8_t empty[1] = {0};
  EXPECT_EQ(0xFFFFFFFFu, H264PpsParser::ParsePpsIdFromSlice(empty, 0));
  const Octets slice = RbspBuilder().Ue(0).Ue(5).Ue(9).Finish();
  EXPECT_EQ(9u, H264PpsParser::ParsePpsIdFromSlice(slice.data(), slice.size()));
}

class H264BitstreamParserTest : public ::testing::Test {
 protected:
  void Feed(const Octets& nal) { parser_.ParseNalu(nal.data(), nal.size()); }
  void FeedParameterSets(int32_t minus26) {
    Feed(WithHeader(0x67, SpsPayload(SpsParams{})));
    Feed(WithHeader(0x68, PpsPayload(minus26)));
  }
  H264BitstreamParser parser_;
};

TEST_F(H264BitstreamParserTest, SliceBeforeParameterSetsFails) {
  const Octets slice = PSliceNal(3);
  EXPECT_EQ(1, parser_.ParseNonParameterSetNalu(slice.data(), slice.size(), 1));
  int qp = -1;
  EXPECT_FALSE(parser_.GetLastSliceQp(&qp));
}

TEST_F(H264BitstreamParserTest, QpDeltaTable) {
  struct Case {
    int32_t minus26;
    int32_t delta;
    int result;
    bool qp_ok;
    int qp;
  } cases[] = {
      {0, 3, 0, true, 29},   {0, -52, 1, false, 0}, {0, 52, 1, false, 0},
      {0, -51, 0, false, 0},  // 26 - 51 < 0
      {25, -51, 0, true, 0}, {25, 0, 0, true, 51},  {25, 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    H264BitstreamParser parser;
    const Octets sps = WithHeader(0x67, SpsPayload(SpsParams{}));
    const Octets pps = WithHeader(0x68, PpsPayload(c.minus26));
    parser.ParseNalu(sps.data(), sps.size());
    parser.ParseNalu(pps.data(), pps.size());
    const Octets slice = PSliceNal(c.delta);
    EXPECT_EQ(c.result,
              parser.ParseNonParameterSetNalu(slice.data(), slice.size(), 1))
        << c.delta;
    int qp = -1;
    EXPECT_EQ(c.qp_ok, parser.GetLastSliceQp(&qp)) << c.minus26 << c.delta;
    if (c.qp_ok) {
      EXPECT_EQ(c.qp, qp);
    }
  }
}

TEST_F(H264BitstreamParserTest, FailedSliceClearsLastQp) {
  FeedParameterSets(0);
  Feed(PSliceNal(4));
  int qp = 0;
  ASSERT_TRUE(parser_.GetLastSliceQp(&qp));
  EXPECT_EQ(30, qp);
  Octets truncated = PSliceNal(4);
  truncated.resize(2);
  Feed(truncated);
  EXPECT_FALSE(parser_.GetLastSliceQp(&qp));
  // Type 20 stops after the reference counts.
  const Octets extension = PSliceNal(4, 20);
  EXPECT_EQ(2, parser_.ParseNonParameterSetNalu(extension.data(),
                                                extension.size(), 20));
}

TEST_F(H264BitstreamParserTest, BadSpsDiscardsTheKeptOne) {
  FeedParameterSets(0);
  ASSERT_TRUE(parser_.GetSps());
  Feed({0x67, 0x42});
  EXPECT_FALSE(parser_.GetSps());
  const Octets slice = PSliceNal(1);
  EXPECT_EQ(1, parser_.ParseNonParameterSetNalu(slice.data(), slice.size(), 1));
}

TEST(H264NaluHelpersTest, FirstNaluRefIdc) {
  struct Case {
    Octets data;
    uint8_t idc;
  } cases[] = {
      {{0, 0, 1, 0x65, 0x88}, 3}, {{0, 0, 0, 1, 0x41, 0x9A}, 2},
      {{0, 0, 1, 0x01, 0x9A}, 0}, {{1, 2, 3, 4, 5}, 255},
      {{0, 0, 1}, 255},           {{9, 0, 0, 1}, 255},  // 01 is the last octet
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.idc, H264FirstNaluRefIdc(c.data.data(), c.data.size()));
  const Octets at = {7, 0, 0, 1, 0x65};
  EXPECT_EQ(3, ParseH264NaluRefIdcAt(1, at.data()));
  EXPECT_EQ(5, ParseH264NaluType(0x65));
}

// Every SPS, PPS and slice QP the parser reads equals ffmpeg's trace of the
// same x264 stream.
TEST(H264BitstreamParserOracleTest, MatchesTraceHeadersOverOptionTable) {
  ASSERT_TRUE(video_oracle::HaveTool("ffmpeg"))
      << "ffmpeg is needed (scripts/install_deps.sh installs it)";
  struct Case {
    const char* name;
    const char* size;
    int frames;
    const char* options;
  } cases[] = {
      {"baseline", "642x362", 4, "-c:v libx264 -profile:v baseline"},
      {"main_slices", "642x362", 4,
       "-c:v libx264 -profile:v main -x264-params slices=4"},
      {"high_weightp_bpyramid", "642x362", 8,
       "-c:v libx264 -profile:v high -x264-params "
       "weightp=2:bframes=3:b-pyramid=normal"},
      {"interlaced", "640x360", 4,
       "-c:v libx264 -x264-params interlaced=1:bframes=2"},
      {"hd_bt709_full", "1920x1080", 2,
       "-c:v libx264 -x264-params "
       "colorprim=bt709:transfer=bt709:colormatrix=bt709:fullrange=on"},
      {"cavlc_cqp", "320x240", 4,
       "-c:v libx264 -x264-params cabac=0:qp=40:bframes=1"},
  };
  video_oracle::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Octets stream =
        video_oracle::Encode(dir, c.name, c.size, c.frames, c.options, "h264");
    ASSERT_FALSE(stream.empty());
    const auto trace =
        video_oracle::TraceHeaders(dir.path() + "/" + c.name + ".h264", "h264");
    const auto deltas = video_oracle::Values(trace, "slice_qp_delta");
    const auto init_qp = video_oracle::Values(trace, "pic_init_qp_minus26");
    ASSERT_FALSE(deltas.empty());
    ASSERT_FALSE(init_qp.empty());

    H264BitstreamParser parser;
    std::vector<int64_t> qps;
    for (const NaluIndex& index :
         FindNaluIndices(stream.data(), stream.size())) {
      const uint8_t* nal = stream.data() + index.payload_start_offset;
      parser.ParseNalu(nal, index.payload_size);
      const uint8_t type = nal[0] & 0x1F;
      int qp = -1;
      if (type == 1 || type == 5) {
        ASSERT_TRUE(parser.GetLastSliceQp(&qp));
        qps.push_back(qp);
      }
    }
    std::vector<int64_t> expected;
    for (int64_t delta : deltas)
      expected.push_back(26 + init_qp.back() + delta);
    EXPECT_EQ(expected, qps);

    auto sps = parser.GetSps();
    auto pps = parser.GetPps();
    ASSERT_TRUE(sps);
    ASSERT_TRUE(pps);
    auto first = [&](const char* name) {
      const auto values = video_oracle::Values(trace, name);
      return values.empty() ? int64_t{-1} : values.front();
    };
    EXPECT_EQ(first("max_num_ref_frames"), sps->max_num_ref_frames);
    EXPECT_EQ(first("log2_max_frame_num_minus4") + 4, sps->log2_max_frame_num);
    EXPECT_EQ(first("pic_order_cnt_type"), sps->pic_order_cnt_type);
    EXPECT_EQ(first("frame_mbs_only_flag"), sps->frame_mbs_only_flag);
    EXPECT_EQ(first("vui_parameters_present_flag"), sps->vui_params_present);
    if (sps->pic_order_cnt_type == 0) {
      EXPECT_EQ(first("log2_max_pic_order_cnt_lsb_minus4") + 4,
                sps->log2_max_pic_order_cnt_lsb);
    }
    EXPECT_EQ(first("entropy_coding_mode_flag"),
              pps->entropy_coding_mode_flag ? 1 : 0);
    EXPECT_EQ(first("weighted_pred_flag"), pps->weighted_pred_flag ? 1 : 0);
    EXPECT_EQ(first("weighted_bipred_idc"), pps->weighted_bipred_idc);
    EXPECT_EQ(first("num_ref_idx_l0_default_active_minus1"),
              pps->num_ref_idx_l0_default_active_minus1);
    const std::string size = c.size;
    EXPECT_EQ(size,
              std::to_string(sps->width) + "x" + std::to_string(sps->height));
  }
}

}  // namespace nbr_h264_bitstream_parser_test
}  // namespace nbr
