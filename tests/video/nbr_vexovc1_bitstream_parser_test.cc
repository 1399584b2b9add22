#include "video/nbr_vexovc1_bitstream_parser.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/video/nbr_nalu.h"
#include "tests/video/vexovc1_test_streams.h"
#include "tests/video/video_oracle_util.h"

namespace nbr {
namespace nbr_vexovc1_bitstream_parser_test {

using vexovc1_test_streams::AnnexB;
using vexovc1_test_streams::ExplicitSet;
using vexovc1_test_streams::Nal;
using vexovc1_test_streams::Octets;
using vexovc1_test_streams::PpsParams;
using vexovc1_test_streams::PpsPayload;
using vexovc1_test_streams::RbspBuilder;
using vexovc1_test_streams::SpsParams;
using vexovc1_test_streams::SpsPayload;
using vexovc1_test_streams::VpsPayload;

struct LongTermEntry {
  bool from_sps = false;
  uint32_t lt_idx = 0;  // from_sps
  uint32_t lsb = 0;     // otherwise
  bool used = true;     // otherwise
  bool msb_present = false;
  uint32_t msb_cycle = 0;
};

// A first slice segment for the SPS and PPS it is given.
struct SliceParams {
  uint8_t nal_type = 1;
  uint32_t first = 1;
  uint32_t pps_id = 0;
  uint32_t slice_type = 1;
  uint32_t poc_lsb = 3;
  // An SPS set by index, or the explicit set below when negative.
  int32_t sps_set_idx = -1;
  ExplicitSet set{{-1}, {}, {true}, {}};
  std::vector<LongTermEntry> long_term_sps;
  std::vector<LongTermEntry> long_term_pics;
  bool override_counts = false;
  uint32_t l0_minus1 = 0;
  uint32_t l1_minus1 = 0;
  // Writes pred_weight_table() when set.
  std::function<void(RbspBuilder&)> weights;
  int32_t qp_delta = 0;
};

uint32_t CeilLog2(uint32_t n) {
  uint32_t bits = 0;
  while ((1u << bits) < n)
    ++bits;
  return bits;
}

Octets SliceNal(const SpsParams& sps,
                const PpsParams& pps,
                const SliceParams& s) {
  RbspBuilder b;
  b.U(s.first, 1);
  if (s.nal_type >= 16 && s.nal_type <= 21)
    b.U(0, 1);
  b.Ue(s.pps_id);
  if (pps.extra_bits > 0)
    b.U(0, pps.extra_bits);
  b.Ue(s.slice_type);
  const bool idr = s.nal_type == 19 || s.nal_type == 20;
  if (!idr) {
    const uint32_t lsb_bits = sps.log2_max_poc_lsb_minus4 + 4;
    b.U(s.poc_lsb, lsb_bits);
    if (s.sps_set_idx >= 0) {
      b.U(1, 1);
      const uint32_t bits = CeilLog2(static_cast<uint32_t>(sps.sets.size()));
      if (bits > 0)
        b.U(static_cast<uint32_t>(s.sps_set_idx), bits);
    } else {
      b.U(0, 1);
      vexovc1_test_streams::WriteExplicitSet(b, s.set, !sps.sets.empty());
    }
    if (sps.long_term) {
      if (!sps.lt_lsb.empty())
        b.Ue(static_cast<uint32_t>(s.long_term_sps.size()));
      b.Ue(static_cast<uint32_t>(s.long_term_pics.size()));
      std::vector<LongTermEntry> all = s.long_term_sps;
      all.insert(all.end(), s.long_term_pics.begin(), s.long_term_pics.end());
      for (const LongTermEntry& e : all) {
        if (e.from_sps) {
          const uint32_t bits =
              CeilLog2(static_cast<uint32_t>(sps.lt_lsb.size()));
          if (bits > 0)
            b.U(e.lt_idx, bits);
        } else {
          b.U(e.lsb, lsb_bits).U(e.used ? 1 : 0, 1);
        }
        b.U(e.msb_present ? 1 : 0, 1);
        if (e.msb_present)
          b.Ue(e.msb_cycle);
      }
    }
    if (sps.tmvp)
      b.U(1, 1);
  }
  if (sps.sao)
    b.U(1, 1).U(0, 1);
  const bool is_b = s.slice_type == 0;
  const bool is_p = s.slice_type == 1;
  if (is_p || is_b) {
    b.U(s.override_counts ? 1 : 0, 1);
    uint32_t l0 = pps.l0_default_minus1;
    uint32_t l1 = pps.l1_default_minus1;
    if (s.override_counts) {
      b.Ue(s.l0_minus1);
      l0 = s.l0_minus1;
      if (is_b) {
        b.Ue(s.l1_minus1);
        l1 = s.l1_minus1;
      }
    }
    if (is_b)
      b.U(0, 1);
    if (pps.cabac_init_present)
      b.U(0, 1);
    if (sps.tmvp && !idr) {
      if (is_b)
        b.U(1, 1);
      if (l0 > 0)
        b.Ue(0);
    }
    (void)l1;
    if (s.weights)
      s.weights(b);
    b.Ue(2);
  }
  b.Se(s.qp_delta);
  return Nal(s.nal_type, b.Finish());
}

class VexoVC1BitstreamParserTest : public ::testing::Test {
 protected:
  void Feed(const SpsParams& sps, const PpsParams& pps) {
    const Octets stream =
        AnnexB({Nal(32, VpsPayload(0, true)), Nal(33, SpsPayload(sps)),
                Nal(34, PpsPayload(pps))});
    parser_.ParseBitstream(stream.data(), stream.size());
  }
  int Slice(const SpsParams& sps, const PpsParams& pps, const SliceParams& s) {
    const Octets nal = SliceNal(sps, pps, s);
    return parser_.ParseNonParameterSetNalu(nal.data() + 2, nal.size() - 2,
                                            s.nal_type);
  }
  std::vector<int32_t> Deltas() const {
    const ShortTermRefPicSet& set = parser_.slice_ref_pic_set();
    return std::vector<int32_t>(set.delta_poc,
                                set.delta_poc + set.number_of_pictures);
  }

  VexoVC1BitstreamParser parser_;
};

TEST_F(VexoVC1BitstreamParserTest, SliceBeforeParameterSetsFails) {
  const Octets nal = SliceNal(SpsParams(), PpsParams(), SliceParams());
  EXPECT_EQ(
      1, parser_.ParseNonParameterSetNalu(nal.data() + 2, nal.size() - 2, 1));
  int qp = -1;
  EXPECT_FALSE(parser_.GetLastSliceQp(&qp));
  EXPECT_FALSE(parser_.GetSps());

  // Without a VPS the slice still fails, and leaves the QP of an earlier
  // slice alone.
  SpsParams sps;
  PpsParams pps;
  Feed(sps, pps);
  SliceParams s;
  s.qp_delta = 4;
  ASSERT_EQ(0, Slice(sps, pps, s));
  VexoVC1BitstreamParser other;
  const Octets sets =
      AnnexB({Nal(33, SpsPayload(sps)), Nal(34, PpsPayload(pps))});
  other.ParseBitstream(sets.data(), sets.size());
  EXPECT_EQ(1,
            other.ParseNonParameterSetNalu(nal.data() + 2, nal.size() - 2, 1));
  ASSERT_TRUE(parser_.GetLastSliceQp(&qp));
  EXPECT_EQ(30, qp);
}

TEST_F(VexoVC1BitstreamParserTest, QpTable) {
  struct Case {
    int32_t init_qp_minus26;
    int32_t delta;
    int32_t stored_qp;
    bool valid;
    int expected;
  } cases[] = {
      {0, 5, 31, true, 31},     {25, 0, 51, true, 51}, {20, 10, 0, true, 46},
      {-20, -10, -4, false, 0}, {-26, 0, 0, true, 0},  {0, 26, 0, true, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.init_qp_minus26) + "/" +
                 std::to_string(c.delta));
    SpsParams sps;
    PpsParams pps;
    pps.init_qp_minus26 = c.init_qp_minus26;
    Feed(sps, pps);
    SliceParams s;
    s.qp_delta = c.delta;
    ASSERT_EQ(0, Slice(sps, pps, s));
    EXPECT_EQ(c.stored_qp, parser_.slice_qp());
    int qp = -1;
    ASSERT_EQ(c.valid, parser_.GetLastSliceQp(&qp));
    if (c.valid)
      EXPECT_EQ(c.expected, qp);
    else
      EXPECT_EQ(-1, qp);
  }
}

TEST_F(VexoVC1BitstreamParserTest, OnlyPps0AndFirstSegmentsAreParsed) {
  SpsParams sps;
  PpsParams pps;
  pps.pps_id = 1;
  Feed(sps, pps);
  SliceParams s;
  s.pps_id = 1;
  EXPECT_EQ(1, Slice(sps, pps, s));
  s.pps_id = 0;
  EXPECT_EQ(0, Slice(sps, pps, s));
  s.first = 0;
  EXPECT_EQ(1, Slice(sps, pps, s));
  int qp = 0;
  EXPECT_FALSE(parser_.GetLastSliceQp(&qp));
}

TEST_F(VexoVC1BitstreamParserTest, BadSpsDiscardsTheKeptOne) {
  SpsParams sps;
  PpsParams pps;
  Feed(sps, pps);
  ASSERT_TRUE(parser_.GetSps());
  EXPECT_EQ(1080, parser_.GetSps()->height);
  // A payload of 2 octets is skipped by ParseBitstream ...
  const Octets short_sps = AnnexB({{33 << 1, 1}});
  parser_.ParseBitstream(short_sps.data(), short_sps.size());
  ASSERT_TRUE(parser_.GetSps());
  // ... but a longer broken one replaces the SPS with none.
  const Octets bad_sps = AnnexB({{33 << 1, 1, 0x50, 0x00, 0x00}});
  parser_.ParseBitstream(bad_sps.data(), bad_sps.size());
  EXPECT_FALSE(parser_.GetSps());
  EXPECT_EQ(1, Slice(sps, pps, SliceParams()));
}

TEST_F(VexoVC1BitstreamParserTest, PocAndReferenceSets) {
  SpsParams sps;
  sps.sets = {{{-1, -2}, {}, {true, true}, {}},
              {{-4}, {2}, {true}, {false}},
              {{-3}, {}, {false}, {}}};
  PpsParams pps;
  Feed(sps, pps);
  struct Case {
    const char* name;
    uint8_t nal_type;
    uint32_t slice_type;
    uint32_t poc_lsb;
    int32_t sps_set_idx;
    int32_t poc;
    std::vector<int32_t> deltas;
    int used_by_curr;
  } cases[] = {
      {"sps_set_1", 1, 1, 40, 1, 40, {-4, 2}, 1},
      {"lsb_above_half", 1, 1, 200, 2, -56, {-3}, 0},
      {"bla_keeps_lsb", 16, 1, 200, 0, 200, {-1, -2}, 2},
      {"explicit", 1, 0, 7, -1, 7, {-1}, 1},
      {"intra_uses_none", 1, 2, 9, 0, 9, {-1, -2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SliceParams s;
    s.nal_type = c.nal_type;
    s.slice_type = c.slice_type;
    s.poc_lsb = c.poc_lsb;
    s.sps_set_idx = c.sps_set_idx;
    ASSERT_EQ(0, Slice(sps, pps, s));
    EXPECT_EQ(c.poc, parser_.slice_poc());
    EXPECT_EQ(static_cast<int32_t>(c.slice_type), parser_.slice_type());
    EXPECT_EQ(c.deltas, Deltas());
    EXPECT_EQ(c.used_by_curr, parser_.NumRefPicsUsedByCurr());
  }
  SliceParams idr;
  idr.nal_type = 19;
  idr.slice_type = 2;
  ASSERT_EQ(0, Slice(sps, pps, idr));
  EXPECT_EQ(0, parser_.slice_poc());
  EXPECT_EQ(0, parser_.num_ref_idx_l0_active());
}

TEST_F(VexoVC1BitstreamParserTest, LongTermEntriesFillFromTheLastSlot) {
  SpsParams sps;
  sps.long_term = true;
  sps.lt_lsb = {5, 17};
  sps.lt_used = {true, false};
  PpsParams pps;
  Feed(sps, pps);
  SliceParams s;
  s.poc_lsb = 40;
  s.set = {{-1, -2}, {}, {true, true}, {}};
  LongTermEntry from_sps;
  from_sps.from_sps = true;
  from_sps.lt_idx = 1;
  LongTermEntry own;
  own.lsb = 200;
  own.msb_present = true;
  own.msb_cycle = 1;
  s.long_term_sps = {from_sps};
  s.long_term_pics = {own};
  ASSERT_EQ(0, Slice(sps, pps, s));
  const ShortTermRefPicSet& set = parser_.slice_ref_pic_set();
  EXPECT_EQ(4, set.number_of_pictures);
  EXPECT_EQ(2, set.number_of_long_term_pictures);
  // Entry 0 (from the SPS, lsb 17, unused) in slot 3; entry 1 in slot 2
  // with POC 200 + 40 - 1 * 256 - 40.
  EXPECT_EQ(17, set.get_poc(3));
  EXPECT_EQ(17 - 40, set.get_delta_poc(3));
  EXPECT_FALSE(set.get_used(3));
  EXPECT_FALSE(set.get_check_lt_msb(3));
  EXPECT_EQ(-56, set.get_poc(2));
  EXPECT_EQ(-96, set.get_delta_poc(2));
  EXPECT_TRUE(set.get_used(2));
  EXPECT_TRUE(set.get_check_lt_msb(2));
  EXPECT_EQ(3, parser_.NumRefPicsUsedByCurr());
}

// Counts the stream gives but the 16-entry records and H.265 do not allow.
TEST_F(VexoVC1BitstreamParserTest, RefusesCountsBeyondTheRecords) {
  SpsParams sps;
  sps.sets = {
      {{-1}, {}, {true}, {}}, {{-2}, {}, {true}, {}}, {{-3}, {}, {true}, {}}};
  sps.long_term = true;
  sps.lt_lsb = {5};
  sps.lt_used = {true};
  PpsParams pps;
  Feed(sps, pps);
  struct Case {
    const char* name;
    std::function<void(SliceParams&)> change;
    int expected;
  } cases[] = {
      {"sps_idx_2", [](SliceParams& s) { s.sps_set_idx = 2; }, 0},
      {"sps_idx_3", [](SliceParams& s) { s.sps_set_idx = 3; }, 1},
      {"sixteen_entries",
       [](SliceParams& s) {
         s.set = ExplicitSet();
         for (int i = 1; i <= 10; ++i)
           s.set.negatives.push_back(-i);
         s.long_term_pics.assign(6, LongTermEntry());
       },
       0},
      {"seventeen_entries",
       [](SliceParams& s) {
         s.set = ExplicitSet();
         for (int i = 1; i <= 10; ++i)
           s.set.negatives.push_back(-i);
         s.long_term_pics.assign(7, LongTermEntry());
       },
       1},
      {"l0_14",
       [](SliceParams& s) {
         s.override_counts = true;
         s.l0_minus1 = 14;
       },
       0},
      {"l0_15",
       [](SliceParams& s) {
         s.override_counts = true;
         s.l0_minus1 = 15;
       },
       1},
      {"b_l1_15",
       [](SliceParams& s) {
         s.slice_type = 0;
         s.override_counts = true;
         s.l1_minus1 = 15;
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SliceParams s;
    c.change(s);
    EXPECT_EQ(c.expected, Slice(sps, pps, s));
    if (c.expected == 0 && s.override_counts) {
      EXPECT_EQ(static_cast<int32_t>(s.l0_minus1) + 1,
                parser_.num_ref_idx_l0_active());
    }
  }
}

TEST_F(VexoVC1BitstreamParserTest, WeightTables) {
  SpsParams sps;
  PpsParams pps;
  pps.weighted_pred = 1;
  Feed(sps, pps);
  SliceParams s;
  s.override_counts = true;
  s.l0_minus1 = 1;
  s.weights = [](RbspBuilder& b) {
    b.Ue(6).Se(-1);               // luma 6, chroma 5
    b.U(1, 1).U(0, 1);            // luma flags
    b.U(0, 1).U(1, 1);            // chroma flags
    b.Se(3).Se(-7);               // ref 0 luma
    b.Se(-2).Se(4).Se(5).Se(-1);  // ref 1 Cb, Cr
  };
  ASSERT_EQ(0, Slice(sps, pps, s));
  const VexoVC1WeightEntry* e = nullptr;
  parser_.GetWeightEntry(0, 0, &e);
  ASSERT_NE(nullptr, e);
  EXPECT_TRUE(e->component[0].present);
  EXPECT_EQ(6, e->component[0].log2_weight_denom);
  EXPECT_EQ(67, e->component[0].weight);
  EXPECT_EQ(-7, e->component[0].offset);
  EXPECT_FALSE(e->component[1].present);
  EXPECT_EQ(5, e->component[1].log2_weight_denom);
  parser_.GetWeightEntry(0, 1, &e);
  EXPECT_FALSE(e->component[0].present);
  EXPECT_TRUE(e->component[1].present);
  EXPECT_EQ(30, e->component[1].weight);
  EXPECT_EQ(37, e->component[2].weight);
  EXPECT_EQ(0, e->component[1].offset);
  const VexoVC1WeightEntry* before = e;
  parser_.GetWeightEntry(2, 0, &e);
  EXPECT_EQ(before, e);
  int qp = 0;
  ASSERT_TRUE(parser_.GetLastSliceQp(&qp));
  EXPECT_EQ(26, qp);

  struct Bad {
    const char* name;
    std::function<void(RbspBuilder&)> weights;
  } bad[] = {
      {"luma_denom_8", [](RbspBuilder& b) { b.Ue(8).Se(0); }},
      {"chroma_denom_negative", [](RbspBuilder& b) { b.Ue(1).Se(-2); }},
      {"chroma_denom_8", [](RbspBuilder& b) { b.Ue(7).Se(1); }},
      {"luma_weight_128",
       [](RbspBuilder& b) {
         b.Ue(6).Se(0).U(1, 1).U(0, 1).U(0, 1).U(0, 1).Se(128).Se(0);
       }},
      {"chroma_weight_minus_129",
       [](RbspBuilder& b) {
         b.Ue(6).Se(0).U(0, 1).U(0, 1).U(1, 1).U(0, 1).Se(-129).Se(0);
       }},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.name);
    s.weights = c.weights;
    EXPECT_EQ(1, Slice(sps, pps, s));
    EXPECT_FALSE(parser_.GetLastSliceQp(&qp));
  }
}

TEST(VexoVC1NaluHelpersTest, TypesAndTemporalId) {
  EXPECT_EQ(33, ParseVexoVC1NaluType(0x42));
  EXPECT_EQ(19, ParseVexoVC1NaluType(0x26));
  const Octets header = {0, 0, 1, 0x02, 0x03};
  EXPECT_EQ(2, ParseVexoVC1NaluTemporalId(header.data(), 3));
  for (int type = 0; type < 64; ++type) {
    EXPECT_EQ(type >= 16 && type <= 21,
              VexoVC1BitstreamParser::IsIrapNalu(static_cast<uint8_t>(type)));
  }
}

// ffmpeg's trace of the stream cut into headers: the title and its
// (name, value) pairs.
struct TracedHeader {
  std::string title;
  std::map<std::string, int64_t> fields;
  int64_t Get(const std::string& name, int64_t fallback = -1) const {
    auto it = fields.find(name);
    return it == fields.end() ? fallback : it->second;
  }
};

std::vector<TracedHeader> Headers(
    const std::vector<std::pair<std::string, int64_t>>& trace) {
  std::vector<TracedHeader> out;
  for (const auto& entry : trace) {
    if (!entry.first.empty() && entry.first[0] == '@') {
      out.push_back(TracedHeader{entry.first.substr(1), {}});
      continue;
    }
    if (!out.empty())
      out.back().fields[entry.first] = entry.second;
  }
  return out;
}

// Every field of the parameter sets and slice headers that the parser reads
// equals ffmpeg's trace of the same x265 stream.
TEST(VexoVC1BitstreamParserOracleTest, MatchesTraceHeadersOverOptionTable) {
  ASSERT_TRUE(video_oracle::HaveTool("ffmpeg"))
      << "ffmpeg is needed (scripts/install_deps.sh installs it)";
  struct Case {
    const char* name;
    const char* size;
    int frames;
    const char* options;
  } cases[] = {
      {"main_bpyramid_ref4", "642x362", 10,
       "-c:v libx265 -x265-params "
       "log-level=error:ref=4:bframes=3:b-pyramid=1"},
      {"weightp_fade", "642x362", 10,
       "-vf fade=in:0:10 -c:v libx265 -x265-params "
       "log-level=error:weightp=1:weightb=1:bframes=2"},
      {"slices4_no_sao", "642x362", 4,
       "-c:v libx265 -x265-params log-level=error:slices=4:sao=0"},
      {"hd_bt709_full", "1920x1080", 2,
       "-c:v libx265 -x265-params "
       "log-level=error:colorprim=bt709:transfer=bt709:colormatrix=bt709:"
       "range=full"},
      {"open_gop", "320x240", 16,
       "-c:v libx265 -x265-params "
       "log-level=error:keyint=8:min-keyint=8:open-gop=1:bframes=3"},
      {"wpp_ctu16_signhide", "320x240", 4,
       "-c:v libx265 -x265-params "
       "log-level=error:wpp=1:ctu=16:signhide=1:amp=1:tskip=1"},
  };
  video_oracle::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Octets stream =
        video_oracle::Encode(dir, c.name, c.size, c.frames, c.options, "hevc");
    ASSERT_FALSE(stream.empty());
    const std::vector<TracedHeader> headers =
        Headers(video_oracle::TraceHeaders(dir.path() + "/" + c.name + ".hevc",
                                           "hevc"));
    std::vector<const TracedHeader*> slices;
    const TracedHeader* vps_trace = nullptr;
    const TracedHeader* sps_trace = nullptr;
    const TracedHeader* pps_trace = nullptr;
    for (const TracedHeader& h : headers) {
      if (h.title == "Slice Segment Header")
        slices.push_back(&h);
      else if (h.title == "Video Parameter Set")
        vps_trace = &h;
      else if (h.title == "Sequence Parameter Set")
        sps_trace = &h;
      else if (h.title == "Picture Parameter Set")
        pps_trace = &h;
    }
    ASSERT_TRUE(vps_trace && sps_trace && pps_trace);

    VexoVC1BitstreamParser parser;
    size_t slice = 0;
    int weighted_slices = 0;
    int first_segments = 0;
    for (const NaluIndex& index :
         FindNaluIndices(stream.data(), stream.size())) {
      const uint8_t* nal = stream.data() + index.payload_start_offset;
      parser.ParseNalu(nal, index.payload_size);
      const uint8_t type = ParseVexoVC1NaluType(nal[0]);
      if (!(type <= 9 || (type >= 16 && type <= 21)))
        continue;
      ASSERT_LT(slice, slices.size());
      const TracedHeader& t = *slices[slice++];
      int qp = -1;
      if (t.Get("first_slice_segment_in_pic_flag") != 1) {
        EXPECT_FALSE(parser.GetLastSliceQp(&qp));
        continue;
      }
      ++first_segments;
      SCOPED_TRACE("slice " + std::to_string(slice));
      const auto pps = parser.GetPps();
      const auto sps = parser.GetSps();
      ASSERT_TRUE(pps && sps);
      ASSERT_TRUE(parser.GetLastSliceQp(&qp));
      EXPECT_EQ(26 + pps->init_qp_minus26 + t.Get("slice_qp_delta"), qp);
      EXPECT_EQ(t.Get("slice_type"), parser.slice_type());
      if (type != 19 && type != 20) {
        const int64_t max_lsb = int64_t{1}
                                << (sps->log2_max_pic_order_cnt_lsb_minus4 + 4);
        EXPECT_EQ(t.Get("slice_pic_order_cnt_lsb"),
                  (parser.slice_poc() % max_lsb + max_lsb) % max_lsb);
        // The explicit set as the trace gives it.
        if (t.Get("short_term_ref_pic_set_sps_flag") == 0) {
          std::vector<int32_t> deltas;
          std::vector<bool> used;
          int32_t poc = 0;
          for (int64_t i = 0; i < t.Get("num_negative_pics"); ++i) {
            const std::string n = "[" + std::to_string(i) + "]";
            poc -= static_cast<int32_t>(t.Get("delta_poc_s0_minus1" + n)) + 1;
            deltas.push_back(poc);
            used.push_back(t.Get("used_by_curr_pic_s0_flag" + n) == 1);
          }
          poc = 0;
          for (int64_t i = 0; i < t.Get("num_positive_pics"); ++i) {
            const std::string n = "[" + std::to_string(i) + "]";
            poc += static_cast<int32_t>(t.Get("delta_poc_s1_minus1" + n)) + 1;
            deltas.push_back(poc);
            used.push_back(t.Get("used_by_curr_pic_s1_flag" + n) == 1);
          }
          const ShortTermRefPicSet& set = parser.slice_ref_pic_set();
          EXPECT_EQ(deltas,
                    std::vector<int32_t>(
                        set.delta_poc, set.delta_poc + set.number_of_pictures));
          EXPECT_EQ(used, std::vector<bool>(set.used,
                                            set.used + set.number_of_pictures));
        }
      }
      const int64_t slice_type = t.Get("slice_type");
      if (slice_type != 2) {
        const bool override_counts =
            t.Get("num_ref_idx_active_override_flag") == 1;
        EXPECT_EQ(override_counts
                      ? t.Get("num_ref_idx_l0_active_minus1") + 1
                      : pps->num_ref_idx_l0_default_active_minus1 + 1,
                  parser.num_ref_idx_l0_active());
        if (slice_type == 0) {
          EXPECT_EQ(override_counts
                        ? t.Get("num_ref_idx_l1_active_minus1") + 1
                        : pps->num_ref_idx_l1_default_active_minus1 + 1,
                    parser.num_ref_idx_l1_active());
        }
      }
      if (t.fields.count("luma_log2_weight_denom") != 0) {
        ++weighted_slices;
        const int64_t denom = t.Get("luma_log2_weight_denom");
        for (int list = 0; list < (slice_type == 0 ? 2 : 1); ++list) {
          const int32_t count = list == 0 ? parser.num_ref_idx_l0_active()
                                          : parser.num_ref_idx_l1_active();
          for (int32_t i = 0; i < count; ++i) {
            const std::string n = "[" + std::to_string(i) + "]";
            const std::string l = list == 0 ? "l0" : "l1";
            const VexoVC1WeightEntry* e = nullptr;
            parser.GetWeightEntry(list, i, &e);
            ASSERT_NE(nullptr, e);
            const bool luma = t.Get("luma_weight_" + l + "_flag" + n) == 1;
            EXPECT_EQ(luma, e->component[0].present);
            EXPECT_EQ(denom, e->component[0].log2_weight_denom);
            if (luma) {
              EXPECT_EQ((1 << denom) + t.Get("delta_luma_weight_" + l + n),
                        e->component[0].weight);
              EXPECT_EQ(t.Get("luma_offset_" + l + n), e->component[0].offset);
            }
            const bool chroma = t.Get("chroma_weight_" + l + "_flag" + n) == 1;
            EXPECT_EQ(chroma, e->component[1].present);
            if (chroma) {
              const int64_t chroma_denom =
                  denom + t.Get("delta_chroma_log2_weight_denom");
              for (int j = 0; j < 2; ++j) {
                const std::string nj = n + "[" + std::to_string(j) + "]";
                EXPECT_EQ((1 << chroma_denom) +
                              t.Get("delta_chroma_weight_" + l + nj),
                          e->component[1 + j].weight);
              }
            }
          }
        }
      }
    }
    EXPECT_EQ(slices.size(), slice);
    EXPECT_GT(first_segments, 0);
    if (std::string(c.name) == "weightp_fade") {
      EXPECT_GT(weighted_slices, 0);
    }

    const auto vps = parser.GetVps();
    const auto sps = parser.GetSps();
    const auto pps = parser.GetPps();
    ASSERT_TRUE(vps && sps && pps);
    const TracedHeader& v = *vps_trace;
    EXPECT_EQ(v.Get("vps_video_parameter_set_id"), vps->vps_id);
    EXPECT_EQ(v.Get("general_profile_space"), vps->general_profile_space);
    EXPECT_EQ(v.Get("general_tier_flag"), vps->general_tier_flag);
    EXPECT_EQ(v.Get("general_profile_idc"), vps->general_profile_idc);
    EXPECT_EQ(v.Get("general_level_idc"), vps->general_level_idc);
    uint32_t compatibility = 0;
    for (int j = 0; j < 32; ++j) {
      compatibility |=
          static_cast<uint32_t>(v.Get("general_profile_compatibility_flag[" +
                                      std::to_string(j) + "]"))
          << (31 - j);
    }
    EXPECT_EQ(compatibility, vps->general_profile_compatibility_flags);
    EXPECT_EQ(v.Get("general_progressive_source_flag"),
              static_cast<int64_t>(vps->general_constraint_flags >> 47));

    const TracedHeader& s = *sps_trace;
    EXPECT_EQ(s.Get("sps_video_parameter_set_id"), sps->vps_id);
    EXPECT_EQ(s.Get("sps_seq_parameter_set_id"), sps->sps_id);
    EXPECT_EQ(s.Get("chroma_format_idc"), sps->chroma_format_idc);
    EXPECT_EQ(s.Get("pic_width_in_luma_samples"),
              sps->pic_width_in_luma_samples);
    EXPECT_EQ(s.Get("pic_height_in_luma_samples"),
              sps->pic_height_in_luma_samples);
    EXPECT_EQ(s.Get("conf_win_bottom_offset", 0), sps->conf_win_bottom_offset);
    EXPECT_EQ(s.Get("conf_win_right_offset", 0), sps->conf_win_right_offset);
    EXPECT_EQ(s.Get("bit_depth_luma_minus8"), sps->bit_depth_luma_minus8);
    EXPECT_EQ(s.Get("log2_max_pic_order_cnt_lsb_minus4"),
              sps->log2_max_pic_order_cnt_lsb_minus4);
    EXPECT_EQ(s.Get("sample_adaptive_offset_enabled_flag"),
              sps->sample_adaptive_offset_enabled_flag);
    EXPECT_EQ(s.Get("pcm_enabled_flag"), sps->pcm_enabled_flag);
    EXPECT_EQ(s.Get("num_short_term_ref_pic_sets"),
              sps->num_short_term_ref_pic_sets);
    EXPECT_EQ(s.Get("long_term_ref_pics_present_flag"),
              sps->long_term_ref_pics_present_flag);
    EXPECT_EQ(s.Get("sps_temporal_mvp_enabled_flag"),
              sps->sps_temporal_mvp_enabled_flag);
    EXPECT_EQ(s.Get("vui_parameters_present_flag"),
              sps->vui_parameters_present_flag);
    const std::string size = c.size;
    EXPECT_EQ(size,
              std::to_string(sps->width) + "x" + std::to_string(sps->height));

    const TracedHeader& p = *pps_trace;
    EXPECT_EQ(p.Get("pps_pic_parameter_set_id"), pps->pps_id);
    EXPECT_EQ(p.Get("pps_seq_parameter_set_id"), pps->sps_id);
    EXPECT_EQ(p.Get("init_qp_minus26"), pps->init_qp_minus26);
    EXPECT_EQ(p.Get("dependent_slice_segments_enabled_flag"),
              pps->dependent_slice_segments_enabled_flag);
    EXPECT_EQ(p.Get("num_extra_slice_header_bits"),
              pps->num_extra_slice_header_bits);
    EXPECT_EQ(p.Get("output_flag_present_flag"), pps->output_flag_present_flag);
    EXPECT_EQ(p.Get("lists_modification_present_flag"),
              pps->lists_modification_present_flag);
    EXPECT_EQ(p.Get("cabac_init_present_flag"), pps->cabac_init_present_flag);
    EXPECT_EQ(p.Get("weighted_pred_flag"), pps->weighted_pred_flag);
    EXPECT_EQ(p.Get("weighted_bipred_flag"), pps->weighted_bipred_flag);
    EXPECT_EQ(p.Get("num_ref_idx_l0_default_active_minus1"),
              pps->num_ref_idx_l0_default_active_minus1);
    EXPECT_EQ(p.Get("num_ref_idx_l1_default_active_minus1"),
              pps->num_ref_idx_l1_default_active_minus1);
  }
}

}  // namespace nbr_vexovc1_bitstream_parser_test
}  // namespace nbr
