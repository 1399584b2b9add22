#include "video/nbr_h264_bitstream_parser.h"

#include <vector>

#include "base/media/nbr_bit_reader.h"
#include "base/rtc/logging.h"
#include "media_engine/video/nbr_nalu.h"

namespace nbr {

namespace {

constexpr uint8_t kH264SliceP = 0;
constexpr uint8_t kH264SliceB = 1;
constexpr uint8_t kH264SliceI = 2;
constexpr uint8_t kH264SliceSp = 3;
constexpr uint8_t kH264SliceSi = 4;

}  // namespace

// A failed read of a slice header step: logged with the function's name.
#define H264_PARSE_OR_FAIL(fn, x)                 \
  do {                                            \
    if (!(x)) {                                   \
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << fn << ": " \
                                    << "FAILED!"; \
      return kInvalidStream;                      \
    }                                             \
  } while (0)

H264BitstreamParser::H264BitstreamParser() = default;
H264BitstreamParser::~H264BitstreamParser() = default;

void H264BitstreamParser::ParseBitstream(const uint8_t* data, size_t length) {
  for (const NaluIndex& index : FindNaluIndices(data, length)) {
    if (index.payload_size > 1)
      ParseNalu(data + index.payload_start_offset, index.payload_size);
  }
}

void H264BitstreamParser::ParseNalu(const uint8_t* data, size_t length) {
  if (data == nullptr || length == 0)
    return;
  const uint8_t type = ParseH264NaluType(data[0]);
  switch (type) {
    case 7:
      sps_ = H264SpsParser::ParseSps(data + 1, length - 1);
      if (!sps_) {
        RTC_LOG_M(LM_VIDEO, LS_WARNING)
            << "Unable to parse SPS from H264 bitstream.";
      }
      break;
    case 8:
      pps_ = H264PpsParser::ParsePps(data + 1, length - 1);
      if (!pps_) {
        RTC_LOG_M(LM_VIDEO, LS_WARNING)
            << "Unable to parse PPS from H264 bitstream.";
      }
      break;
    case 6:
    case 9:
    case 12:
      break;
    default: {
      const int result = ParseNonParameterSetNalu(data, length, type);
      if (result != kOk) {
        RTC_LOG_M(LM_VIDEO, LS_INFO)
            << "Failed to parse bitstream. Error: " << result;
      }
      break;
    }
  }
}

int H264BitstreamParser::ParseNonParameterSetNalu(const uint8_t* data,
                                                  size_t length,
                                                  uint8_t nal_unit_type) {
  static const char kFn[] = "ParseNonParameterSetNalu";
  if (!sps_ || !pps_)
    return kInvalidStream;
  last_slice_qp_delta_.reset();
  std::vector<uint8_t> rbsp = ParseRbsp(data, length);
  if (rbsp.empty())
    return kInvalidStream;
  NbrBitReader r(rbsp.data() + 1, rbsp.size() - 1);
  const H264SpsState& sps = *sps_;
  const H264PpsState& pps = *pps_;
  uint32_t golomb = 0;
  uint32_t bits = 0;
  int32_t signed_golomb = 0;

  H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));  // first_mb_in_slice
  uint32_t slice_type = 0;
  H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&slice_type));
  slice_type %= 5;
  H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));  // pic_parameter_set_id
  if (sps.separate_colour_plane_flag == 1)
    H264_PARSE_OR_FAIL(kFn, r.ReadBits(&bits, 2));  // colour_plane_id
  H264_PARSE_OR_FAIL(kFn, r.ReadBits(&bits, sps.log2_max_frame_num));
  uint32_t field_pic_flag = 0;
  if (sps.frame_mbs_only_flag == 0) {
    H264_PARSE_OR_FAIL(kFn, r.ReadBits(&field_pic_flag, 1));
    if (field_pic_flag != 0)
      H264_PARSE_OR_FAIL(kFn, r.ReadBits(&bits, 1));  // bottom_field_flag
  }
  if (nal_unit_type == 5)
    H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));  // idr_pic_id
  if (sps.pic_order_cnt_type == 0) {
    H264_PARSE_OR_FAIL(kFn, r.ReadBits(&bits, sps.log2_max_pic_order_cnt_lsb));
    if (pps.bottom_field_pic_order_in_frame_present_flag && field_pic_flag == 0)
      H264_PARSE_OR_FAIL(kFn, r.ReadSignedExpGolomb(&signed_golomb));
  } else if (sps.pic_order_cnt_type == 1 &&
             sps.delta_pic_order_always_zero_flag == 0) {
    H264_PARSE_OR_FAIL(kFn, r.ReadSignedExpGolomb(&signed_golomb));
    if (pps.bottom_field_pic_order_in_frame_present_flag && field_pic_flag == 0)
      H264_PARSE_OR_FAIL(kFn, r.ReadSignedExpGolomb(&signed_golomb));
  }
  if (pps.redundant_pic_cnt_present_flag)
    H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));
  if (slice_type == kH264SliceB)
    H264_PARSE_OR_FAIL(kFn, r.ReadBits(&bits, 1));  // direct_spatial_mv_pred
  WeightContext weights;
  weights.slice_type = slice_type;
  weights.num_ref_idx_l0_active = pps.num_ref_idx_l0_default_active_minus1 + 1;
  weights.num_ref_idx_l1_active = pps.num_ref_idx_l1_default_active_minus1 + 1;
  if (slice_type == kH264SliceP || slice_type == kH264SliceSp ||
      slice_type == kH264SliceB) {
    uint32_t override_flag = 0;
    H264_PARSE_OR_FAIL(kFn, r.ReadBits(&override_flag, 1));
    if (override_flag != 0) {
      H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));
      weights.num_ref_idx_l0_active = golomb + 1;
      if (slice_type == kH264SliceB) {
        H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));
        weights.num_ref_idx_l1_active = golomb + 1;
      }
    }
  }
  if (nal_unit_type == 20 || nal_unit_type == 21) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Unsupported nal unit type.";
    return kUnsupportedStream;
  }
  // ref_pic_list_modification()
  if (slice_type != kH264SliceI && slice_type != kH264SliceSi) {
    const int lists = slice_type == kH264SliceB ? 2 : 1;
    for (int list = 0; list < lists; ++list) {
      uint32_t modification_flag = 0;
      H264_PARSE_OR_FAIL(kFn, r.ReadBits(&modification_flag, 1));
      if (modification_flag == 0)
        continue;
      uint32_t idc = 0;
      do {
        H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&idc));
        if (idc == 0 || idc == 1 || idc == 2)
          H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));
      } while (idc != 3);
    }
  }
  if ((pps.weighted_pred_flag &&
       (slice_type == kH264SliceP || slice_type == kH264SliceSp)) ||
      (pps.weighted_bipred_idc == 1 && slice_type == kH264SliceB)) {
    if (PredWeightTable(&r, &weights) != kOk)
      return kInvalidStream;
  }
  // dec_ref_pic_marking()
  if (((data[0] >> 5) & 0x3) != 0) {
    if (nal_unit_type == 5) {
      H264_PARSE_OR_FAIL(kFn, r.ReadBits(&bits, 2));
    } else {
      uint32_t adaptive = 0;
      H264_PARSE_OR_FAIL(kFn, r.ReadBits(&adaptive, 1));
      if (adaptive != 0) {
        uint32_t operation = 0;
        do {
          H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&operation));
          if (operation == 1 || operation == 3)
            H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));
          if (operation == 2)
            H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));
          if (operation == 3 || operation == 6)
            H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));
          if (operation == 4)
            H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));
        } while (operation != 0);
      }
    }
  }
  if (pps.entropy_coding_mode_flag && slice_type != kH264SliceI &&
      slice_type != kH264SliceSi) {
    H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));  // cabac_init_idc
  }
  int32_t qp_delta = 0;
  H264_PARSE_OR_FAIL(kFn, r.ReadSignedExpGolomb(&qp_delta));
  if (qp_delta <= -52 || qp_delta >= 52) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING) << "Parsed QP value out of range.";
    return kInvalidStream;
  }
  last_slice_qp_delta_ = qp_delta;
  return kOk;
}

int H264BitstreamParser::PredWeightTable(NbrBitReader* reader,
                                         WeightContext* context) {
  static const char kFn[] = "PredWeightTable";
  NbrBitReader& r = *reader;
  uint32_t flag = 0;
  int32_t value = 0;
  H264_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&context->luma_log2_weight_denom));
  context->luma_rounding = context->luma_log2_weight_denom == 0 ||
                                   context->luma_log2_weight_denom > 32
                               ? 0
                               : 1u << (context->luma_log2_weight_denom - 1);
  const bool chroma = sps_ && sps_->chroma_format_idc != 0;
  if (chroma)
    H264_PARSE_OR_FAIL(kFn,
                       r.ReadExpGolomb(&context->chroma_log2_weight_denom));
  const bool two_lists = context->slice_type == kH264SliceB && pps_ &&
                         pps_->weighted_bipred_idc == 1;
  for (int list = 0; list < (two_lists ? 2 : 1); ++list) {
    const uint32_t count = list == 0 ? context->num_ref_idx_l0_active
                                     : context->num_ref_idx_l1_active;
    for (uint32_t i = 0; i < count; ++i) {
      H264_PARSE_OR_FAIL(kFn, r.ReadBits(&flag, 1));
      if (flag != 0) {
        H264_PARSE_OR_FAIL(kFn, r.ReadSignedExpGolomb(&value));
        H264_PARSE_OR_FAIL(kFn, r.ReadSignedExpGolomb(&value));
      }
      if (chroma) {
        H264_PARSE_OR_FAIL(kFn, r.ReadBits(&flag, 1));
        if (flag != 0) {
          for (int j = 0; j < 4; ++j)
            H264_PARSE_OR_FAIL(kFn, r.ReadSignedExpGolomb(&value));
        }
      }
    }
  }
  return kOk;
}

#undef H264_PARSE_OR_FAIL

bool H264BitstreamParser::GetLastSliceQp(int* qp) const {
  if (!last_slice_qp_delta_ || !pps_ || qp == nullptr)
    return false;
  const int value = 26 + pps_->pic_init_qp_minus26 + *last_slice_qp_delta_;
  if (value < 0 || value > 51) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Parsed invalid QP from bitstream.";
    return false;
  }
  *qp = value;
  return true;
}

uint8_t H264FirstNaluRefIdc(const uint8_t* data, size_t length) {
  if (data == nullptr || length <= 3)
    return 255;
  for (size_t i = 0; i + 3 < length; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
      return (data[i + 3] >> 5) & 0x3;
  }
  return 255;
}

uint8_t ParseH264NaluRefIdcAt(size_t position, const uint8_t* data) {
  return data[position + 3] >> 5;
}

}  // namespace nbr
