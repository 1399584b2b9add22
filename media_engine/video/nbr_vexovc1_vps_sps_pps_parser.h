// Stateless readers of VexoVC1 (H.265 syntax) video, sequence and picture
// parameter sets, of the short-term reference picture set, and small readers
// that fetch only the ids of a parameter set or of a slice. Each takes the
// NAL unit payload after the two-octet NAL unit header, removes emulation
// prevention itself and never reads past the given length. They extract what
// the rest of the system needs and skip the rest of the syntax.
#ifndef MEDIA_ENGINE_VIDEO_NBR_VEXOVC1_VPS_SPS_PPS_PARSER_H_
#define MEDIA_ENGINE_VIDEO_NBR_VEXOVC1_VPS_SPS_PPS_PARSER_H_

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <vector>

namespace nbr {

class NbrBitReader;

struct VexoVC1VpsState {
  uint32_t vps_id = 0;
  uint32_t general_profile_space = 0;
  uint32_t general_tier_flag = 0;
  uint32_t general_profile_idc = 0;
  uint32_t general_profile_compatibility_flags = 0;
  // The 48 bits behind the compatibility flags: first 16 · 2^32 + next 32.
  uint64_t general_constraint_flags = 0;
  uint32_t general_level_idc = 0;
};

// One short-term reference picture set. Pictures are stored negatives first
// (closest first), then positives (closest first); a slice header appends its
// long-term entries behind them.
class ShortTermRefPicSet {
 public:
  static constexpr int kMaxPictures = 16;
  static constexpr int kMaxRefIdc = kMaxPictures + 1;

  ShortTermRefPicSet() = default;
  ShortTermRefPicSet(const ShortTermRefPicSet&) = default;
  ShortTermRefPicSet& operator=(const ShortTermRefPicSet&) = default;
  virtual ~ShortTermRefPicSet() = default;

  // Index accessors; the caller keeps the index below kMaxPictures
  // (kMaxRefIdc for ref_idc).
  void set_used(int i, bool value) { used[i] = value; }
  bool get_used(int i) const { return used[i]; }
  void set_delta_poc(int i, int32_t value) { delta_poc[i] = value; }
  int32_t get_delta_poc(int i) const { return delta_poc[i]; }
  void set_poc(int i, int32_t value) { poc[i] = value; }
  int32_t get_poc(int i) const { return poc[i]; }
  void set_ref_idc(int i, int32_t value) { ref_idc[i] = value; }
  int32_t get_ref_idc(int i) const { return ref_idc[i]; }
  void set_check_lt_msb(int i, bool value) { check_lt_msb[i] = value; }
  bool get_check_lt_msb(int i) const { return check_lt_msb[i]; }
  void set_number_of_pictures(int32_t value) { number_of_pictures = value; }
  int32_t get_number_of_pictures() const { return number_of_pictures; }

  int32_t number_of_pictures = 0;
  int32_t number_of_negative_pictures = 0;
  int32_t number_of_positive_pictures = 0;
  int32_t number_of_long_term_pictures = 0;
  int32_t delta_poc[kMaxPictures] = {};
  int32_t poc[kMaxPictures] = {};
  bool used[kMaxPictures] = {};
  bool inter_rps_prediction = false;
  int32_t delta_ridx_minus1 = 0;
  int32_t delta_rps = 0;
  int32_t num_ref_idc = 0;
  int32_t ref_idc[kMaxRefIdc] = {};
  bool check_lt_msb[kMaxPictures] = {};
  // Reserved for long-term entries; not filled.
  int32_t poc_lsb_lt[kMaxPictures] = {};
  int32_t delta_poc_msb_cycle_lt[kMaxPictures] = {};
  bool delta_poc_msb_present[kMaxPictures] = {};
};

struct VexoVC1SpsState {
  static constexpr int kMaxShortTermRefPicSets = 64;
  static constexpr int kMaxLongTermRefPicsSps = 32;

  int32_t width = 0;   // luma samples after the conformance window
  int32_t height = 0;  // luma samples after the conformance window
  int32_t vps_id = 0;
  int32_t sps_id = 0;
  int32_t chroma_format_idc = 0;
  int32_t separate_colour_plane_flag = 0;
  int32_t pic_width_in_luma_samples = 0;
  int32_t pic_height_in_luma_samples = 0;
  int32_t conf_win_left_offset = 0;
  int32_t conf_win_right_offset = 0;
  int32_t conf_win_top_offset = 0;
  int32_t conf_win_bottom_offset = 0;
  int32_t bit_depth_luma_minus8 = 0;
  int32_t bit_depth_chroma_minus8 = 0;
  int32_t pcm_enabled_flag = 0;
  int32_t vui_parameters_present_flag = 0;
  int32_t num_short_term_ref_pic_sets = 0;
  int32_t long_term_ref_pics_present_flag = 0;
  int32_t num_long_term_ref_pics_sps = 0;
  int32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
  int32_t lt_ref_pic_poc_lsb_sps[kMaxLongTermRefPicsSps + 1] = {};
  int32_t used_by_curr_pic_lt_sps_flag[kMaxLongTermRefPicsSps + 1] = {};
  int32_t sps_temporal_mvp_enabled_flag = 0;
  int32_t sample_adaptive_offset_enabled_flag = 0;
  // One entry per st_ref_pic_set(i) of the SPS.
  std::vector<ShortTermRefPicSet> short_term_ref_pic_sets;
};

struct VexoVC1PpsState {
  int32_t init_qp_minus26 = 0;
  int32_t pps_id = 0;
  int32_t sps_id = 0;
  int32_t dependent_slice_segments_enabled_flag = 0;
  int32_t num_extra_slice_header_bits = 0;
  int32_t output_flag_present_flag = 0;
  int32_t lists_modification_present_flag = 0;
  int32_t cabac_init_present_flag = 0;
  int32_t weighted_pred_flag = 0;
  int32_t weighted_bipred_flag = 0;
  int32_t num_ref_idx_l0_default_active_minus1 = 0;
  int32_t num_ref_idx_l1_default_active_minus1 = 0;
};

class VexoVC1VpsParser {
 public:
  static std::optional<VexoVC1VpsState> ParseVps(const uint8_t* data,
                                                 size_t length);
  // The high four bits of the first octet (no unescaping); false for null or
  // empty data.
  static bool ParseVpsId(const uint8_t* data, size_t length, uint32_t* vps_id);
};

class VexoVC1SpsParser {
 public:
  static std::optional<VexoVC1SpsState> ParseSps(const uint8_t* data,
                                                 size_t length);
  // Reads the SPS only up to sps_seq_parameter_set_id.
  static bool ParseSpsIds(const uint8_t* data,
                          size_t length,
                          uint32_t* sps_id,
                          uint32_t* vps_id);
};

class VexoVC1PpsParser {
 public:
  static std::optional<VexoVC1PpsState> ParsePps(const uint8_t* data,
                                                 size_t length);
  static bool ParsePpsIds(const uint8_t* data,
                          size_t length,
                          uint32_t* pps_id,
                          uint32_t* sps_id);
  // slice_pic_parameter_set_id of a slice segment payload; 0xFFFFFFFF when a
  // read fails.
  static uint32_t ParsePpsIdFromSliceSegment(const uint8_t* data,
                                             size_t length,
                                             uint8_t nal_unit_type);
};

// What a short-term set is predicted from: the SPS's count of sets and the
// sets themselves.
struct ShortTermRefPicSetContext {
  int32_t num_short_term_ref_pic_sets = 0;
  const std::vector<ShortTermRefPicSet>* sets = nullptr;
};

// Results of parseShortTermRefPicSet.
enum ShortTermRefPicSetResult {
  kShortTermRefPicSetOk = 0,
  kShortTermRefPicSetReadFailed = 1,
  kShortTermRefPicSetInvalid = 2,
};

// Reads st_ref_pic_set(index) into `set`. `index` equals the context's count
// when called from a slice header. 0 success, 1 a read failed, 2 invalid
// input or reference, or a set of more than 16 pictures.
int parseShortTermRefPicSet(const ShortTermRefPicSetContext* context,
                            NbrBitReader* reader,
                            ShortTermRefPicSet* set,
                            int32_t index);

// Walks scaling_list_data() reading every value as ue; stops at the first
// failed read.
void SkipScalingListData(NbrBitReader* reader);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_VEXOVC1_VPS_SPS_PPS_PARSER_H_
