// Stateless readers of H.264 sequence and picture parameter sets and of the
// PPS id of a slice. Each takes the NAL unit payload after the one-octet
// header, removes emulation prevention itself and never reads past the given
// length; any failed read gives an absent result.
#ifndef MEDIA_ENGINE_VIDEO_NBR_H264_SPS_PPS_PARSER_H_
#define MEDIA_ENGINE_VIDEO_NBR_H264_SPS_PPS_PARSER_H_

#include <stddef.h>
#include <stdint.h>

#include <optional>

namespace nbr {

class NbrBitReader;

struct H264SpsState {
  uint32_t width = 0;   // luma samples after cropping
  uint32_t height = 0;  // luma samples after cropping
  uint32_t delta_pic_order_always_zero_flag = 0;
  uint32_t separate_colour_plane_flag = 0;
  uint32_t frame_mbs_only_flag = 0;
  uint32_t log2_max_frame_num = 4;
  uint32_t log2_max_pic_order_cnt_lsb = 4;
  uint32_t pic_order_cnt_type = 0;
  uint32_t max_num_ref_frames = 0;
  uint32_t vui_params_present = 0;
  uint32_t id = 0;
  uint32_t chroma_format_idc = 1;
  // VUI colour fields, filled only by the VUI rewriter.
  uint32_t video_signal_type_present_flag = 0;
  uint32_t video_format = 5;
  uint32_t video_full_range_flag = 0;
  uint32_t colour_description_present_flag = 0;
  uint32_t colour_primaries = 2;
  uint32_t transfer_characterisitcs = 2;
  uint32_t matrix_coefficients = 2;
};

struct H264PpsState {
  bool bottom_field_pic_order_in_frame_present_flag = false;
  bool weighted_pred_flag = false;
  bool entropy_coding_mode_flag = false;
  uint32_t weighted_bipred_idc = 0;
  uint32_t redundant_pic_cnt_present_flag = 0;
  int32_t pic_init_qp_minus26 = 0;
  uint32_t id = 0;
  uint32_t sps_id = 0;
  uint32_t num_ref_idx_l0_default_active_minus1 = 0;
  uint32_t num_ref_idx_l1_default_active_minus1 = 0;
};

class H264SpsParser {
 public:
  static std::optional<H264SpsState> ParseSps(const uint8_t* data,
                                              size_t length);
  // Reads an SPS RBSP up to and including vui_parameters_present_flag; the
  // reader then stands right behind that flag.
  static std::optional<H264SpsState> ParseSpsUpToVui(NbrBitReader* reader);
};

class H264PpsParser {
 public:
  static std::optional<H264PpsState> ParsePps(const uint8_t* data,
                                              size_t length);
  static bool ParsePpsIds(const uint8_t* data,
                          size_t length,
                          uint32_t* pps_id,
                          uint32_t* sps_id);
  // The pic_parameter_set_id of a slice; 0xFFFFFFFF when a read fails.
  static uint32_t ParsePpsIdFromSlice(const uint8_t* data, size_t length);
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_H264_SPS_PPS_PARSER_H_
