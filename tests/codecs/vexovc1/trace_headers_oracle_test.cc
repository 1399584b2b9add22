// Checks the parameter set and slice header parsers field by field against
// ffmpeg's trace_headers bitstream filter on the x265 test streams.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/vexovc1/nal_unit.h"
#include "codecs/vexovc1/parameter_sets.h"
#include "codecs/vexovc1/slice_header.h"
#include "codecs/vexovc1/vexovc1_log.h"
#include "gtest/gtest.h"
#include "tests/codecs/vexovc1/vexovc1_test_util.h"

namespace vexovc1 {
namespace {

struct TraceSection {
  std::string title;
  std::map<std::string, int64_t> values;
  std::map<std::string, int> counts;
  std::map<std::string, int64_t> last_pos;
};

std::vector<TraceSection> RunTraceHeaders(const std::string& path) {
  std::string command = "ffmpeg -hide_banner -nostdin -loglevel info -i '" +
                        path + "' -c copy -bsf:v trace_headers -f null - 2>&1";
  std::vector<TraceSection> sections;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return sections;
  char buffer[4096];
  bool in_packets = false;
  while (fgets(buffer, sizeof(buffer), pipe)) {
    std::string line(buffer);
    size_t tag = line.find("[trace_headers @ ");
    if (tag == std::string::npos)
      continue;
    size_t close = line.find("] ", tag);
    if (close == std::string::npos)
      continue;
    std::string body = line.substr(close + 2);
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
      body.pop_back();
    if (body.rfind("Packet:", 0) == 0) {
      in_packets = true;
      continue;
    }
    if (!in_packets)
      continue;  // the extradata repeats the parameter sets
    if (!body.empty() && isdigit(static_cast<unsigned char>(body[0]))) {
      if (sections.empty())
        continue;
      std::istringstream in(body);
      int64_t pos;
      std::string name;
      in >> pos >> name;
      size_t eq = body.rfind(" = ");
      if (eq == std::string::npos)
        continue;
      int64_t value = strtoll(body.c_str() + eq + 3, nullptr, 10);
      TraceSection& s = sections.back();
      if (s.counts[name]++ == 0)
        s.values[name] = value;
      s.last_pos[name] = pos;
    } else {
      sections.push_back(TraceSection{body, {}, {}, {}});
    }
  }
  pclose(pipe);
  return sections;
}

using Fields = std::map<std::string, int64_t>;

Fields VpsFields(const VideoParameterSet& v) {
  Fields f;
  f["vps_video_parameter_set_id"] = v.vps_video_parameter_set_id;
  f["vps_max_sub_layers_minus1"] = v.vps_max_sub_layers - 1;
  f["vps_temporal_id_nesting_flag"] = v.vps_temporal_id_nesting_flag;
  f["general_profile_idc"] = v.ptl[0].general.profile_idc;
  f["general_level_idc"] = v.ptl[0].general.level_idc;
  f["vps_sub_layer_ordering_info_present_flag"] =
      v.vps_sub_layer_ordering_info_present_flag;
  for (uint32_t i = 0; i < v.vps_max_sub_layers; ++i) {
    std::string k = "[" + std::to_string(i) + "]";
    if (!v.max_dec_pic_buffering[i])
      continue;
    f["vps_max_dec_pic_buffering_minus1" + k] = v.max_dec_pic_buffering[i] - 1;
    f["vps_max_num_reorder_pics" + k] = v.max_num_reorder_pics[i];
    f["vps_max_latency_increase_plus1" + k] = v.max_latency_increase_plus1[i];
  }
  f["vps_max_layer_id"] = v.vps_max_layer_id;
  f["vps_num_layer_sets_minus1"] = v.vps_num_layer_sets - 1;
  f["vps_extension_flag"] = v.vps_extension_flag;
  return f;
}

Fields SpsFields(const SequenceParameterSet& s) {
  Fields f;
  f["sps_video_parameter_set_id"] = s.sps_video_parameter_set_id;
  f["sps_max_sub_layers_minus1"] = s.sps_max_sub_layers - 1;
  f["general_profile_idc"] = s.ptl.general.profile_idc;
  f["general_level_idc"] = s.ptl.general.level_idc;
  f["sps_seq_parameter_set_id"] = s.sps_seq_parameter_set_id;
  f["chroma_format_idc"] = s.chroma_format_idc;
  f["pic_width_in_luma_samples"] = s.pic_width_in_luma_samples;
  f["pic_height_in_luma_samples"] = s.pic_height_in_luma_samples;
  f["conformance_window_flag"] = s.conformance_window_flag;
  if (s.conformance_window_flag) {
    f["conf_win_left_offset"] = s.conf_win_left_offset;
    f["conf_win_right_offset"] = s.conf_win_right_offset;
    f["conf_win_top_offset"] = s.conf_win_top_offset;
    f["conf_win_bottom_offset"] = s.conf_win_bottom_offset;
  }
  f["bit_depth_luma_minus8"] = s.bit_depth_luma - 8;
  f["bit_depth_chroma_minus8"] = s.bit_depth_chroma[0] - 8;
  f["log2_max_pic_order_cnt_lsb_minus4"] = s.log2_max_pic_order_cnt_lsb - 4;
  for (uint32_t i = 0; i < s.sps_max_sub_layers; ++i) {
    if (!s.max_dec_pic_buffering[i])
      continue;
    std::string k = "[" + std::to_string(i) + "]";
    f["sps_max_dec_pic_buffering_minus1" + k] = s.max_dec_pic_buffering[i] - 1;
    f["sps_max_num_reorder_pics" + k] = s.max_num_reorder_pics[i];
    f["sps_max_latency_increase_plus1" + k] = s.max_latency_increase[i] + 1;
  }
  f["log2_min_luma_coding_block_size_minus3"] = s.min_cb_log2_size_y - 3;
  f["log2_diff_max_min_luma_coding_block_size"] =
      s.log2_diff_max_min_luma_coding_block_size;
  f["log2_min_luma_transform_block_size_minus2"] = s.min_tb_log2_size_y - 2;
  f["log2_diff_max_min_luma_transform_block_size"] =
      s.log2_diff_max_min_luma_transform_block_size;
  f["max_transform_hierarchy_depth_inter"] =
      s.max_transform_hierarchy_depth_inter;
  f["max_transform_hierarchy_depth_intra"] =
      s.max_transform_hierarchy_depth_intra;
  f["scaling_list_enabled_flag"] = s.scaling_list_enabled_flag;
  f["amp_enabled_flag"] = s.amp_enabled_flag;
  f["sample_adaptive_offset_enabled_flag"] =
      s.sample_adaptive_offset_enabled_flag;
  f["pcm_enabled_flag"] = s.pcm_enabled_flag;
  f["num_short_term_ref_pic_sets"] = s.num_short_term_ref_pic_sets;
  f["long_term_ref_pics_present_flag"] = s.long_term_ref_pics_present_flag;
  f["sps_temporal_mvp_enabled_flag"] = s.sps_temporal_mvp_enabled_flag;
  f["strong_intra_smoothing_enabled_flag"] =
      s.strong_intra_smoothing_enabled_flag;
  f["vui_parameters_present_flag"] = s.vui_parameters_present_flag;
  f["video_signal_type_present_flag"] = s.video_signal_type_present_flag;
  if (s.colour_description_present_flag) {
    f["colour_primaries"] = s.colour_primaries;
    f["transfer_characteristics"] = s.transfer_characteristics;
    f["matrix_coefficients"] = s.matrix_coeffs;
  }
  f["vui_timing_info_present_flag"] = s.vui_timing_info_present_flag;
  f["bitstream_restriction_flag"] = s.bitstream_restriction_flag;
  f["sps_extension_present_flag"] = s.sps_extension_present_flag;
  return f;
}

Fields PpsFields(const PictureParameterSet& p) {
  Fields f;
  f["pps_pic_parameter_set_id"] = p.pps_pic_parameter_set_id;
  f["pps_seq_parameter_set_id"] = p.pps_seq_parameter_set_id;
  f["dependent_slice_segments_enabled_flag"] =
      p.dependent_slice_segments_enabled_flag;
  f["output_flag_present_flag"] = p.output_flag_present_flag;
  f["num_extra_slice_header_bits"] = p.num_extra_slice_header_bits;
  f["sign_data_hiding_enabled_flag"] = p.sign_data_hiding_enabled_flag;
  f["cabac_init_present_flag"] = p.cabac_init_present_flag;
  f["num_ref_idx_l0_default_active_minus1"] =
      p.num_ref_idx_l0_default_active - 1;
  f["num_ref_idx_l1_default_active_minus1"] =
      p.num_ref_idx_l1_default_active - 1;
  f["init_qp_minus26"] = p.init_qp - 26;
  f["constrained_intra_pred_flag"] = p.constrained_intra_pred_flag;
  f["transform_skip_enabled_flag"] = p.transform_skip_enabled_flag;
  f["cu_qp_delta_enabled_flag"] = p.cu_qp_delta_enabled_flag;
  if (p.cu_qp_delta_enabled_flag)
    f["diff_cu_qp_delta_depth"] = p.diff_cu_qp_delta_depth;
  f["pps_cb_qp_offset"] = p.pps_cb_qp_offset;
  f["pps_cr_qp_offset"] = p.pps_cr_qp_offset;
  f["pps_slice_chroma_qp_offsets_present_flag"] =
      p.pps_slice_chroma_qp_offsets_present_flag;
  f["weighted_pred_flag"] = p.weighted_pred_flag;
  f["weighted_bipred_flag"] = p.weighted_bipred_flag;
  f["transquant_bypass_enabled_flag"] = p.transquant_bypass_enabled_flag;
  f["tiles_enabled_flag"] = p.tiles_enabled_flag;
  f["entropy_coding_sync_enabled_flag"] = p.entropy_coding_sync_enabled_flag;
  f["pps_loop_filter_across_slices_enabled_flag"] =
      p.pps_loop_filter_across_slices_enabled_flag;
  f["deblocking_filter_control_present_flag"] =
      p.deblocking_filter_control_present_flag;
  if (p.deblocking_filter_control_present_flag) {
    f["deblocking_filter_override_enabled_flag"] =
        p.deblocking_filter_override_enabled_flag;
    f["pps_deblocking_filter_disabled_flag"] =
        p.pps_deblocking_filter_disabled_flag;
    if (!p.pps_deblocking_filter_disabled_flag) {
      f["pps_beta_offset_div2"] = p.pps_beta_offset / 2;
      f["pps_tc_offset_div2"] = p.pps_tc_offset / 2;
    }
  }
  f["pps_scaling_list_data_present_flag"] =
      p.pps_scaling_list_data_present_flag;
  f["lists_modification_present_flag"] = p.lists_modification_present_flag;
  f["log2_parallel_merge_level_minus2"] = p.log2_parallel_merge_level - 2;
  f["slice_segment_header_extension_present_flag"] =
      p.slice_segment_header_extension_present_flag;
  f["pps_extension_present_flag"] = p.pps_extension_present_flag;
  return f;
}

Fields SliceFields(const SliceHeader& h,
                   const SequenceParameterSet& sps,
                   int nal_type) {
  Fields f;
  f["first_slice_segment_in_pic_flag"] = h.first_slice_segment_in_pic_flag;
  if (nal_type >= 16 && nal_type <= 23)
    f["no_output_of_prior_pics_flag"] = h.no_output_of_prior_pics_flag;
  f["slice_pic_parameter_set_id"] = h.pps_id;
  f["dependent_slice_segment_flag"] = h.dependent_slice_segment_flag;
  f["slice_segment_address"] = h.slice_segment_address;
  f["slice_type"] = h.slice_type;
  f["pic_output_flag"] = h.pic_output_flag;
  f["slice_pic_order_cnt_lsb"] = h.slice_pic_order_cnt_lsb;
  f["short_term_ref_pic_set_sps_flag"] = h.short_term_ref_pic_set_sps_flag;
  f["short_term_ref_pic_set_idx"] = h.short_term_ref_pic_set_idx;
  const StRps& own = h.own_st_rps;
  f["num_negative_pics"] = own.num_negative_pics;
  f["num_positive_pics"] = own.num_delta_pocs - own.num_negative_pics;
  int32_t prev = 0;
  for (int i = 0; i < own.num_negative_pics; ++i) {
    std::string k = "[" + std::to_string(i) + "]";
    f["delta_poc_s0_minus1" + k] = prev - own.delta_poc[i] - 1;
    f["used_by_curr_pic_s0_flag" + k] = own.used_by_curr_pic[i];
    prev = own.delta_poc[i];
  }
  prev = 0;
  for (int j = own.num_negative_pics; j < own.num_delta_pocs; ++j) {
    std::string k = "[" + std::to_string(j - own.num_negative_pics) + "]";
    f["delta_poc_s1_minus1" + k] = own.delta_poc[j] - prev - 1;
    f["used_by_curr_pic_s1_flag" + k] = own.used_by_curr_pic[j];
    prev = own.delta_poc[j];
  }
  f["slice_temporal_mvp_enabled_flag"] = h.slice_temporal_mvp_enabled_flag;
  f["slice_sao_luma_flag"] = h.slice_sao_luma_flag;
  f["slice_sao_chroma_flag"] = h.slice_sao_chroma_flag;
  f["num_ref_idx_l0_active_minus1"] = h.num_ref_idx_active[0] - 1;
  f["num_ref_idx_l1_active_minus1"] = h.num_ref_idx_active[1] - 1;
  f["mvd_l1_zero_flag"] = h.mvd_l1_zero_flag;
  f["cabac_init_flag"] = h.cabac_init_flag;
  f["collocated_from_l0_flag"] = h.collocated_from_l0_flag;
  f["collocated_ref_idx"] = h.collocated_ref_idx;
  f["luma_log2_weight_denom"] = h.luma_log2_weight_denom;
  f["delta_chroma_log2_weight_denom"] =
      static_cast<int64_t>(h.chroma_log2_weight_denom) -
      h.luma_log2_weight_denom;
  for (int list = 0; list < 2; ++list) {
    for (uint32_t i = 0; i < h.num_ref_idx_active[list]; ++i) {
      std::string l = list ? "l1" : "l0";
      std::string k = "[" + std::to_string(i) + "]";
      f["delta_luma_weight_" + l + k] =
          h.luma_weight[list][i] - (1 << h.luma_log2_weight_denom);
      f["luma_offset_" + l + k] = h.luma_offset[list][i];
      for (int j = 0; j < 2; ++j)
        f["delta_chroma_weight_" + l + k + "[" + std::to_string(j) + "]"] =
            h.chroma_weight[list][i][j] - (1 << h.chroma_log2_weight_denom);
    }
  }
  f["five_minus_max_num_merge_cand"] = 5 - h.max_num_merge_cand;
  f["slice_qp_delta"] = h.slice_qp_delta;
  f["slice_cb_qp_offset"] = h.slice_cb_qp_offset;
  f["slice_cr_qp_offset"] = h.slice_cr_qp_offset;
  f["deblocking_filter_override_flag"] = h.deblocking_filter_override_flag;
  f["slice_deblocking_filter_disabled_flag"] =
      h.slice_deblocking_filter_disabled_flag;
  f["slice_loop_filter_across_slices_enabled_flag"] =
      h.slice_loop_filter_across_slices_enabled_flag;
  f["num_entry_point_offsets"] = h.num_entry_point_offsets;
  if (h.num_entry_point_offsets)
    f["offset_len_minus1"] = h.offset_len - 1;
  for (uint32_t i = 0; i < h.num_entry_point_offsets; ++i)
    f["entry_point_offset_minus1[" + std::to_string(i) + "]"] =
        h.entry_point_offset[i] - 1;
  (void)sps;
  return f;
}

// Compares every field that the trace shows; returns how many matched.
int CompareFields(const Fields& ours,
                  const TraceSection& trace,
                  const std::string& where) {
  int matched = 0;
  for (const auto& [name, value] : ours) {
    auto it = trace.values.find(name);
    if (it == trace.values.end() || trace.counts.at(name) != 1)
      continue;
    EXPECT_EQ(value, it->second) << where << ": " << name;
    ++matched;
  }
  return matched;
}

class TraceHeadersOracleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TraceHeadersOracleTest, HeadersMatchFieldByField) {
  const std::string name = GetParam();
  std::vector<TraceSection> trace =
      RunTraceHeaders(vexovc1_test::FixturePath(name));
  ASSERT_FALSE(trace.empty())
      << "ffmpeg with the trace_headers filter is needed (Debian ffmpeg)";
  std::vector<uint8_t> stream = vexovc1_test::ReadFixture(name);
  ASSERT_FALSE(stream.empty());

  vexovc1_test::LogCapture capture;
  NalUnitTable table = {};
  ASSERT_EQ(split_access_unit(0, &table, stream.data(),
                              static_cast<uint32_t>(stream.size())),
            kSplitOk);
  ASSERT_EQ(unescape_all(&table, stream.data()), 0);

  VideoParameterSet* vps_table[kMaxVps] = {};
  SequenceParameterSet* sps_table[kMaxSps] = {};
  PictureParameterSet* pps_table[kMaxPps] = {};
  SliceHeader header = {};
  int32_t prev_tid0 = 0;
  int32_t pictures = 0;
  size_t next = 0;
  int compared_sections = 0;
  auto next_section = [&](const char* title) -> const TraceSection* {
    while (next < trace.size() && trace[next].title != title) {
      const std::string& t = trace[next].title;
      if (t == "Video Parameter Set" || t == "Sequence Parameter Set" ||
          t == "Picture Parameter Set" || t == "Slice Segment Header")
        return nullptr;  // out of step
      ++next;
    }
    return next < trace.size() ? &trace[next++] : nullptr;
  };
  // The stop bit follows the last parsed element of a parameter set.
  auto check_end = [&](const TraceSection* s, const BitReader& reader,
                       const std::string& where) {
    auto it = s->last_pos.find("rbsp_stop_one_bit");
    if (it != s->last_pos.end()) {
      EXPECT_EQ(static_cast<int64_t>(reader.pos), it->second - 16) << where;
    }
  };

  for (int32_t i = 0; i < table.count; ++i) {
    NalUnit* unit = &table.units[i];
    setup_bit_reader(unit, table.rbsp);
    std::string where = name + " NAL " + std::to_string(i);
    switch (unit->nal_unit_type) {
      case kNalVps: {
        const TraceSection* s = next_section("Video Parameter Set");
        ASSERT_NE(s, nullptr) << where;
        auto* vps = static_cast<VideoParameterSet*>(
            kq_mallocz(sizeof(VideoParameterSet), "VPS"));
        ASSERT_EQ(parse_video_parameter_set(vps, &unit->reader), 0)
            << capture.All();
        EXPECT_GT(CompareFields(VpsFields(*vps), *s, where), 10);
        check_end(s, unit->reader, where);
        kq_free(vps_table[vps->vps_video_parameter_set_id], "VPS");
        vps_table[vps->vps_video_parameter_set_id] = vps;
        ++compared_sections;
        break;
      }
      case kNalSps: {
        const TraceSection* s = next_section("Sequence Parameter Set");
        ASSERT_NE(s, nullptr) << where;
        auto* sps = static_cast<SequenceParameterSet*>(
            kq_mallocz(sizeof(SequenceParameterSet), "SPS"));
        ASSERT_EQ(parse_sequence_parameter_set(sps, 0, &unit->reader), 0)
            << capture.All();
        EXPECT_GT(CompareFields(SpsFields(*sps), *s, where), 30);
        check_end(s, unit->reader, where);
        kq_free(sps_table[sps->sps_seq_parameter_set_id], "SPS");
        sps_table[sps->sps_seq_parameter_set_id] = sps;
        ++compared_sections;
        break;
      }
      case kNalPps: {
        const TraceSection* s = next_section("Picture Parameter Set");
        ASSERT_NE(s, nullptr) << where;
        auto* pps = static_cast<PictureParameterSet*>(
            kq_mallocz(sizeof(PictureParameterSet), "PPS"));
        ASSERT_EQ(parse_picture_parameter_set(pps, 0, &unit->reader), 0)
            << capture.All();
        EXPECT_GT(CompareFields(PpsFields(*pps), *s, where), 25);
        check_end(s, unit->reader, where);
        kq_free(pps_table[pps->pps_pic_parameter_set_id], "PPS");
        pps_table[pps->pps_pic_parameter_set_id] = pps;
        ++compared_sections;
        break;
      }
      default:
        if (unit->nal_unit_type > 21 ||
            (unit->nal_unit_type > 9 && unit->nal_unit_type < 16)) {
          break;
        } else {
          const TraceSection* s = next_section("Slice Segment Header");
          ASSERT_NE(s, nullptr) << where;
          ASSERT_EQ(parse_slice_segment_header(vps_table, sps_table, pps_table,
                                               0, pictures, &unit->reader,
                                               &header, unit->nal_unit_type,
                                               unit->temporal_id, &prev_tid0),
                    0)
              << where << capture.All();
          if (header.first_slice_segment_in_pic_flag)
            ++pictures;
          const SequenceParameterSet* sps = sps_table[header.sps_id];
          EXPECT_GT(
              CompareFields(SliceFields(header, *sps, unit->nal_unit_type), *s,
                            where),
              5);
          auto it = s->last_pos.find("alignment_bit_equal_to_one");
          int64_t end = it->second + 1;
          auto zero = s->last_pos.find("alignment_bit_equal_to_zero");
          if (zero != s->last_pos.end() && zero->second >= end)
            end = zero->second + 1;
          EXPECT_EQ(static_cast<int64_t>(header.slice_data_offset) * 8 + 16,
                    end)
              << where;
          ++compared_sections;
        }
        break;
    }
  }
  EXPECT_GE(compared_sections, 4);
  release_slice_header(&header);
  for (auto* p : vps_table)
    kq_free(p, "VPS");
  for (auto* p : sps_table)
    kq_free(p, "SPS");
  for (auto* p : pps_table)
    kq_free(p, "PPS");
  release_nal_table(&table);
}

INSTANTIATE_TEST_SUITE_P(X265Streams,
                         TraceHeadersOracleTest,
                         ::testing::Values("basic_wpp.hevc",
                                           "bpyramid_weightp.hevc",
                                           "tools_ctu16.hevc",
                                           "lossless_ctu64.hevc",
                                           "open_gop.hevc",
                                           "rows65_ctu16.hevc",
                                           "main10.hevc"));

// The range-extension profiles set constraint bits that this decoder's
// profile block treats as reserved: their parameter sets are refused.
TEST(TraceHeadersOracleTest, RangeExtensionProfilesAreRefused) {
  for (const char* name : {"main444.hevc", "main422_10.hevc"}) {
    std::vector<uint8_t> stream = vexovc1_test::ReadFixture(name);
    ASSERT_FALSE(stream.empty());
    vexovc1_test::LogCapture capture;
    NalUnitTable table = {};
    ASSERT_EQ(split_access_unit(0, &table, stream.data(),
                                static_cast<uint32_t>(stream.size())),
              kSplitOk);
    ASSERT_EQ(unescape_all(&table, stream.data()), 0);
    ASSERT_EQ(table.units[0].nal_unit_type, kNalVps);
    setup_bit_reader(&table.units[0], table.rbsp);
    auto* vps = static_cast<VideoParameterSet*>(
        kq_mallocz(sizeof(VideoParameterSet), "VPS"));
    EXPECT_EQ(parse_video_parameter_set(vps, &table.units[0].reader), 1);
    EXPECT_TRUE(capture.Contains("vexovc1 [error]: decode general ptl error"));
    EXPECT_TRUE(capture.Contains("vexovc1 [error]: deocde vps error"));
    release_nal_table(&table);
  }
}

}  // namespace
}  // namespace vexovc1
