#include "video/nbr_vexovc1_bitstream_parser.h"

#include <vector>

#include "base/media/nbr_bit_reader.h"
#include "base/rtc/logging.h"
#include "media_engine/video/nbr_nalu.h"

namespace nbr {

namespace nbr_vexovc1_bitstream_parser {

// Ceil(Log2(n)) for n >= 1; 0 for n <= 1.
size_t CeilLog2(uint64_t n) {
  size_t bits = 0;
  while ((uint64_t{1} << bits) < n)
    ++bits;
  return bits;
}

}  // namespace nbr_vexovc1_bitstream_parser

// A failed read of a header step: logged with the function's name and the
// position of the read (the log's file and line).
#define VEXOVC1_PARSE_OR_FAIL(fn, x)              \
  do {                                            \
    if (!(x)) {                                   \
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << fn << ": " \
                                    << "FAILED!"; \
      return kInvalidStream;                      \
    }                                             \
  } while (0)

VexoVC1BitstreamParser::VexoVC1BitstreamParser() = default;
VexoVC1BitstreamParser::~VexoVC1BitstreamParser() = default;

void VexoVC1BitstreamParser::ParseBitstream(const uint8_t* data,
                                            size_t length) {
  if (data == nullptr)
    return;
  for (const NaluIndex& index : FindNaluIndices(data, length)) {
    if (index.payload_size > 2)
      ParseNalu(data + index.payload_start_offset, index.payload_size);
  }
}

void VexoVC1BitstreamParser::ParseNalu(const uint8_t* data, size_t length) {
  if (data == nullptr || length < 2)
    return;
  const uint8_t type = ParseVexoVC1NaluType(data[0]);
  const uint8_t* payload = data + 2;
  const size_t payload_length = length - 2;
  if (type <= 9 || (type >= 16 && type <= 21)) {
    const int result = ParseNonParameterSetNalu(payload, payload_length, type);
    if (result != kOk) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "Failed to parse bitstream. Error: " << result;
    }
    return;
  }
  switch (type) {
    case 32:
      vps_ = VexoVC1VpsParser::ParseVps(payload, payload_length);
      if (!vps_) {
        RTC_LOG_M(LM_VIDEO, LS_WARNING)
            << "Unable to parse VPS from VexoVC1 bitstream.";
      }
      break;
    case 33:
      sps_ = VexoVC1SpsParser::ParseSps(payload, payload_length);
      if (!sps_) {
        RTC_LOG_M(LM_VIDEO, LS_WARNING)
            << "Unable to parse SPS from VexoVC1 bitstream.";
      }
      break;
    case 34:
      pps_ = VexoVC1PpsParser::ParsePps(payload, payload_length);
      if (!pps_) {
        RTC_LOG_M(LM_VIDEO, LS_WARNING)
            << "Unable to parse PPS from VexoVC1 bitstream.";
      }
      break;
    default:
      break;
  }
}

int VexoVC1BitstreamParser::ParseNonParameterSetNalu(const uint8_t* data,
                                                     size_t length,
                                                     uint8_t nal_unit_type) {
  static const char kFn[] = "ParseNonParameterSetNalu";
  namespace vbp = nbr_vexovc1_bitstream_parser;
  if (!vps_ || !sps_ || !pps_)
    return kInvalidStream;
  last_slice_qp_delta_.reset();
  const std::vector<uint8_t> rbsp =
      data == nullptr ? std::vector<uint8_t>() : ParseRbsp(data, length);
  if (rbsp.size() < 2)
    return kInvalidStream;
  num_ref_idx_l0_active_ = 0;
  num_ref_idx_l1_active_ = 0;
  const VexoVC1SpsState& sps = *sps_;
  const VexoVC1PpsState& pps = *pps_;
  NbrBitReader r(rbsp.data(), rbsp.size());
  uint32_t value = 0;
  uint32_t golomb = 0;

  uint32_t first_slice_segment = 0;
  VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&first_slice_segment, 1));
  if (IsIrapNalu(nal_unit_type))
    VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&value, 1));
  VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));
  // Only one PPS is kept, and it is taken to be PPS 0.
  if (golomb != 0)
    return kInvalidStream;
  if (pps.dependent_slice_segments_enabled_flag && !first_slice_segment)
    VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&value, 1));
  if (!first_slice_segment)
    return kInvalidStream;

  for (int32_t i = 0; i < pps.num_extra_slice_header_bits; ++i)
    VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&value, 1));
  VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));
  slice_type_ = static_cast<int32_t>(golomb);
  const bool is_p = slice_type_ == kSliceP;
  const bool is_b = slice_type_ == kSliceB;
  if (pps.output_flag_present_flag)
    VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&value, 1));
  if (sps.separate_colour_plane_flag)
    VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&value, 2));

  bool slice_temporal_mvp = false;
  if (nal_unit_type == 19 || nal_unit_type == 20) {
    slice_poc_ = 0;
  } else {
    const uint64_t lsb_bits =
        uint64_t{static_cast<uint32_t>(sps.log2_max_pic_order_cnt_lsb_minus4)} +
        4;
    uint32_t poc_lsb = 0;
    VEXOVC1_PARSE_OR_FAIL(
        kFn,
        lsb_bits <= 32 && r.ReadBits(&poc_lsb, static_cast<size_t>(lsb_bits)));
    const int64_t max_poc_lsb = int64_t{1} << lsb_bits;
    int64_t poc_msb = poc_lsb > max_poc_lsb / 2 ? -max_poc_lsb : 0;
    if (nal_unit_type >= 16 && nal_unit_type <= 18)
      poc_msb = 0;
    slice_poc_ = static_cast<int32_t>(poc_lsb + poc_msb);

    const int32_t num_sets = static_cast<int32_t>(
        sps.short_term_ref_pic_sets.size() <
                static_cast<size_t>(sps.num_short_term_ref_pic_sets)
            ? sps.short_term_ref_pic_sets.size()
            : static_cast<size_t>(sps.num_short_term_ref_pic_sets));
    uint32_t sps_flag = 0;
    VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&sps_flag, 1));
    if (!sps_flag) {
      ShortTermRefPicSetContext context;
      context.num_short_term_ref_pic_sets = num_sets;
      context.sets = &sps.short_term_ref_pic_sets;
      if (parseShortTermRefPicSet(&context, &r, &slice_ref_pic_set_,
                                  num_sets) != kShortTermRefPicSetOk) {
        return kInvalidStream;
      }
    } else {
      uint32_t idx = 0;
      const size_t idx_bits = vbp::CeilLog2(static_cast<uint64_t>(num_sets));
      if (idx_bits > 0)
        VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&idx, idx_bits));
      // The index must name one of the SPS's sets.
      if (idx >= static_cast<uint32_t>(num_sets))
        return kInvalidStream;
      slice_ref_pic_set_ = sps.short_term_ref_pic_sets[idx];
    }

    if (sps.long_term_ref_pics_present_flag) {
      uint32_t num_long_term_sps = 0;
      uint32_t num_long_term_pics = 0;
      if (sps.num_long_term_ref_pics_sps > 0)
        VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&num_long_term_sps));
      VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&num_long_term_pics));
      const uint64_t total = uint64_t{num_long_term_sps} + num_long_term_pics;
      const int32_t base = slice_ref_pic_set_.number_of_negative_pictures +
                           slice_ref_pic_set_.number_of_positive_pictures;
      // Short- and long-term entries share the 16 picture slots.
      if (total + static_cast<uint64_t>(base) >
          static_cast<uint64_t>(ShortTermRefPicSet::kMaxPictures)) {
        return kInvalidStream;
      }
      slice_ref_pic_set_.number_of_long_term_pictures =
          static_cast<int32_t>(total);
      const size_t lt_idx_bits =
          vbp::CeilLog2(static_cast<uint64_t>(sps.num_long_term_ref_pics_sps));
      const uint64_t max_poc_lsb_u = uint64_t{1} << lsb_bits;
      uint64_t cycle = 0;
      for (uint32_t i = 0; i < total; ++i) {
        const int slot = static_cast<int>(base + total - 1 - i);
        uint32_t lsb = 0;
        bool used = false;
        if (i < num_long_term_sps) {
          uint32_t lt_idx = 0;
          if (lt_idx_bits > 0)
            VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&lt_idx, lt_idx_bits));
          if (lt_idx > 32) {
            RTC_LOG_M(LM_VIDEO, LS_ERROR) << "uiCode:" << lt_idx;
            return kInvalidStream;
          }
          lsb = static_cast<uint32_t>(sps.lt_ref_pic_poc_lsb_sps[lt_idx]);
          used = sps.used_by_curr_pic_lt_sps_flag[lt_idx] != 0;
        } else {
          VEXOVC1_PARSE_OR_FAIL(
              kFn, r.ReadBits(&lsb, static_cast<size_t>(lsb_bits)));
          VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&value, 1));
          used = value != 0;
        }
        uint32_t msb_present = 0;
        VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&msb_present, 1));
        // Computed modulo 2^32 like the 32-bit fields it lands in.
        uint64_t poc = lsb;
        if (msb_present) {
          uint32_t cycle_lt = 0;
          VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&cycle_lt));
          if (i == 0 || i == num_long_term_sps)
            cycle = cycle_lt;
          else
            cycle += cycle_lt;
          poc = uint64_t{lsb} + static_cast<uint64_t>(int64_t{slice_poc_}) -
                cycle * max_poc_lsb_u - poc_lsb;
        }
        slice_ref_pic_set_.poc[slot] = static_cast<int32_t>(poc);
        slice_ref_pic_set_.check_lt_msb[slot] = msb_present != 0;
        slice_ref_pic_set_.used[slot] = used;
        slice_ref_pic_set_.delta_poc[slot] = static_cast<int32_t>(
            static_cast<uint32_t>(poc) - static_cast<uint32_t>(slice_poc_));
      }
      slice_ref_pic_set_.number_of_pictures =
          static_cast<int32_t>(base + total);
    }
    if (sps.sps_temporal_mvp_enabled_flag) {
      VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&value, 1));
      slice_temporal_mvp = value != 0;
    }
  }

  if (sps.sample_adaptive_offset_enabled_flag) {
    VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&value, 1));
    if (sps.chroma_format_idc != 0)
      VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&value, 1));
  }

  if (is_p || is_b) {
    uint32_t override_flag = 0;
    uint32_t l0_minus1 =
        static_cast<uint32_t>(pps.num_ref_idx_l0_default_active_minus1);
    uint32_t l1_minus1 =
        static_cast<uint32_t>(pps.num_ref_idx_l1_default_active_minus1);
    VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&override_flag, 1));
    if (override_flag) {
      VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&l0_minus1));
      if (is_b)
        VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&l1_minus1));
    }
    if (l0_minus1 > kMaxNumRefIdxActiveMinus1 ||
        (is_b && l1_minus1 > kMaxNumRefIdxActiveMinus1)) {
      return kInvalidStream;
    }
    num_ref_idx_l0_active_ = static_cast<int32_t>(l0_minus1) + 1;
    num_ref_idx_l1_active_ = is_b ? static_cast<int32_t>(l1_minus1) + 1 : 0;

    const int used_by_curr = NumRefPicsUsedByCurr();
    if (pps.lists_modification_present_flag && used_by_curr > 1) {
      const size_t entry_bits =
          vbp::CeilLog2(static_cast<uint64_t>(used_by_curr));
      const int lists = is_b ? 2 : 1;
      for (int list = 0; list < lists; ++list) {
        VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&value, 1));
        if (!value)
          continue;
        const int32_t count =
            list == 0 ? num_ref_idx_l0_active_ : num_ref_idx_l1_active_;
        for (int32_t i = 0; i < count; ++i)
          VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&value, entry_bits));
      }
    }
    if (is_b)
      VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&value, 1));  // mvd_l1_zero_flag
    if (pps.cabac_init_present_flag)
      VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&value, 1));
    if (slice_temporal_mvp) {
      uint32_t collocated_from_l0 = 1;
      if (is_b)
        VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadBits(&collocated_from_l0, 1));
      const int32_t count =
          collocated_from_l0 ? num_ref_idx_l0_active_ : num_ref_idx_l1_active_;
      if (count > 1)
        VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));
    }
    if ((pps.weighted_pred_flag && is_p) ||
        (pps.weighted_bipred_flag && is_b)) {
      if (PredWeightTable(&r) != kOk)
        return kInvalidStream;
    }
    VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadExpGolomb(&golomb));
  }

  int32_t qp_delta = 0;
  VEXOVC1_PARSE_OR_FAIL(kFn, r.ReadSignedExpGolomb(&qp_delta));
  const int64_t qp = 26 + int64_t{pps.init_qp_minus26} + qp_delta;
  if (qp >= 52) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << " slice_qp_delta:" << qp_delta
        << " pic_init_qp_minus26:" << pps.init_qp_minus26;
    slice_qp_ = 0;
    qp_delta = 0;
  } else {
    slice_qp_ = static_cast<int32_t>(qp);
  }
  last_slice_qp_delta_ = qp_delta;
  return kOk;
}

int VexoVC1BitstreamParser::PredWeightTable(NbrBitReader* reader) {
  static const char kFn[] = "PredWeightTable";
  if (reader == nullptr || !sps_)
    return kInvalidStream;
  uint32_t luma_denom = 0;
  VEXOVC1_PARSE_OR_FAIL(kFn, reader->ReadExpGolomb(&luma_denom));
  if (luma_denom >= 8) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << " error uiLog2WeightDenomLuma:" << luma_denom;
    return kInvalidStream;
  }
  const bool chroma = sps_->chroma_format_idc != 0;
  int64_t chroma_denom = 0;
  if (chroma) {
    int32_t delta = 0;
    VEXOVC1_PARSE_OR_FAIL(kFn, reader->ReadSignedExpGolomb(&delta));
    chroma_denom = int64_t{luma_denom} + delta;
    if (chroma_denom < 0 || chroma_denom > 7) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << " iDeltaDenom:" << delta
                                    << " uiLog2WeightDenomLuma:" << luma_denom;
      return kInvalidStream;
    }
  }
  const int lists = slice_type_ == kSliceB ? 2 : 1;
  uint32_t flag = 0;
  for (int list = 0; list < lists; ++list) {
    const int32_t count =
        list == 0 ? num_ref_idx_l0_active_ : num_ref_idx_l1_active_;
    if (count <= 0 || count > kMaxWeightEntries)
      continue;
    VexoVC1WeightEntry* entries = weights_[list];
    for (int32_t i = 0; i < count; ++i) {
      VexoVC1WeightEntry& entry = entries[i];
      entry.component[0].log2_weight_denom = static_cast<int32_t>(luma_denom);
      entry.component[1].log2_weight_denom = static_cast<int32_t>(chroma_denom);
      entry.component[2].log2_weight_denom = static_cast<int32_t>(chroma_denom);
      VEXOVC1_PARSE_OR_FAIL(kFn, reader->ReadBits(&flag, 1));
      entry.component[0].present = flag != 0;
      // Without chroma the flags are absent and inferred 0.
      entry.component[1].present = false;
      entry.component[2].present = false;
    }
    if (chroma) {
      for (int32_t i = 0; i < count; ++i) {
        VEXOVC1_PARSE_OR_FAIL(kFn, reader->ReadBits(&flag, 1));
        entries[i].component[1].present = flag != 0;
        entries[i].component[2].present = flag != 0;
      }
    }
    for (int32_t i = 0; i < count; ++i) {
      VexoVC1WeightEntry& entry = entries[i];
      int32_t delta = 0;
      if (entry.component[0].present) {
        VEXOVC1_PARSE_OR_FAIL(kFn, reader->ReadSignedExpGolomb(&delta));
        if (delta < -128 || delta > 127) {
          RTC_LOG_M(LM_VIDEO, LS_ERROR) << " iDeltaWeight:" << delta;
          return kInvalidStream;
        }
        entry.component[0].weight = (1 << luma_denom) + delta;
        int32_t offset = 0;
        VEXOVC1_PARSE_OR_FAIL(kFn, reader->ReadSignedExpGolomb(&offset));
        entry.component[0].offset = offset;
      }
      if (entry.component[1].present) {
        for (int c = 1; c <= 2; ++c) {
          VEXOVC1_PARSE_OR_FAIL(kFn, reader->ReadSignedExpGolomb(&delta));
          if (delta < -128 || delta > 127) {
            RTC_LOG_M(LM_VIDEO, LS_ERROR) << " chroma iDeltaWeight:" << delta;
            return kInvalidStream;
          }
          entry.component[c].weight =
              (1 << static_cast<int>(chroma_denom)) + delta;
          int32_t offset = 0;
          VEXOVC1_PARSE_OR_FAIL(kFn, reader->ReadSignedExpGolomb(&offset));
        }
      }
    }
  }
  return kOk;
}

bool VexoVC1BitstreamParser::GetLastSliceQp(int* qp) const {
  if (!last_slice_qp_delta_ || !pps_)
    return false;
  const int64_t value =
      26 + int64_t{pps_->init_qp_minus26} + *last_slice_qp_delta_;
  if (value < 0 || value > 51) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Parsed invalid QP from bitstream.";
    return false;
  }
  *qp = static_cast<int>(value);
  return true;
}

int VexoVC1BitstreamParser::NumRefPicsUsedByCurr() const {
  if (slice_type_ == kSliceI)
    return 0;
  int count = 0;
  const int32_t pictures = slice_ref_pic_set_.number_of_pictures;
  for (int32_t i = 0; i < pictures && i < ShortTermRefPicSet::kMaxPictures;
       ++i) {
    if (slice_ref_pic_set_.used[i])
      ++count;
  }
  return count;
}

void VexoVC1BitstreamParser::GetWeightEntry(
    int list,
    int ref_idx,
    const VexoVC1WeightEntry** entry) const {
  if (list < 0 || list > 1) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << " error eRefPicList";
    return;
  }
  if (ref_idx < 0 || ref_idx >= kMaxWeightEntries || entry == nullptr)
    return;
  *entry = &weights_[list][ref_idx];
}

#undef VEXOVC1_PARSE_OR_FAIL

}  // namespace nbr
