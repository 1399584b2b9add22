// VexoVC1BitstreamParser reads Annex B VexoVC1 access units and remembers,
// across calls, the last video, sequence and picture parameter sets it saw
// and what it learned from the last slice segment header: slice type, picture
// order count, active reference counts, the slice's reference picture set,
// the weighted-prediction tables and the slice QP. It decodes no pictures.
// Not thread-safe; one parser per stream.
#ifndef VIDEO_NBR_VEXOVC1_BITSTREAM_PARSER_H_
#define VIDEO_NBR_VEXOVC1_BITSTREAM_PARSER_H_

#include <stddef.h>
#include <stdint.h>

#include <optional>

#include "media_engine/video/nbr_vexovc1_vps_sps_pps_parser.h"

namespace nbr {

class NbrBitReader;

// One colour component of a weighted-prediction entry.
struct VexoVC1WeightComponent {
  bool present = false;
  int32_t log2_weight_denom = 0;
  int32_t weight = 0;
  // Kept for luma only; chroma offsets are read and dropped.
  int32_t offset = 0;
  uint32_t reserved[5] = {};
};

// The Y, Cb and Cr weights of one reference index.
struct VexoVC1WeightEntry {
  VexoVC1WeightComponent component[3];
};

class VexoVC1BitstreamParser {
 public:
  enum Result { kOk = 0, kInvalidStream = 1 };
  enum SliceType { kSliceB = 0, kSliceP = 1, kSliceI = 2 };
  static constexpr int kMaxWeightEntries = 16;
  // H.265 bounds num_ref_idx_lX_active_minus1 to 14.
  static constexpr uint32_t kMaxNumRefIdxActiveMinus1 = 14;

  VexoVC1BitstreamParser();
  virtual ~VexoVC1BitstreamParser();

  void ParseBitstream(const uint8_t* data, size_t length);
  // `data` starts at the two-octet NAL unit header.
  void ParseNalu(const uint8_t* data, size_t length);
  // `data` is a slice segment payload after its NAL unit header.
  int ParseNonParameterSetNalu(const uint8_t* data,
                               size_t length,
                               uint8_t nal_unit_type);
  int PredWeightTable(NbrBitReader* reader);

  bool GetLastSliceQp(int* qp) const;
  std::optional<VexoVC1SpsState> GetSps() const { return sps_; }
  std::optional<VexoVC1VpsState> GetVps() const { return vps_; }
  std::optional<VexoVC1PpsState> GetPps() const { return pps_; }
  static bool IsIrapNalu(uint8_t nal_unit_type) {
    return nal_unit_type >= 16 && nal_unit_type <= 21;
  }
  // 0 for an I slice, else the entries of the slice reference set (short-
  // and long-term) that the current picture uses.
  int NumRefPicsUsedByCurr() const;
  // Points `entry` at the weights of list 0 or 1 at `ref_idx` (below 16); a
  // larger list is logged and leaves `entry` unchanged.
  void GetWeightEntry(int list,
                      int ref_idx,
                      const VexoVC1WeightEntry** entry) const;

  const ShortTermRefPicSet& slice_ref_pic_set() const {
    return slice_ref_pic_set_;
  }
  int32_t slice_poc() const { return slice_poc_; }
  int32_t slice_type() const { return slice_type_; }
  int32_t num_ref_idx_l0_active() const { return num_ref_idx_l0_active_; }
  int32_t num_ref_idx_l1_active() const { return num_ref_idx_l1_active_; }
  int32_t slice_qp() const { return slice_qp_; }

 private:
  std::optional<VexoVC1VpsState> vps_;
  std::optional<VexoVC1SpsState> sps_;
  std::optional<VexoVC1PpsState> pps_;
  std::optional<int32_t> last_slice_qp_delta_;
  ShortTermRefPicSet slice_ref_pic_set_;
  int32_t slice_poc_ = 0;
  int32_t slice_type_ = kSliceI;
  int32_t num_ref_idx_l0_active_ = 0;
  int32_t num_ref_idx_l1_active_ = 0;
  int32_t slice_qp_ = 0;
  VexoVC1WeightEntry weights_[2][kMaxWeightEntries];
};

// nal_unit_type of a VexoVC1 NAL unit from its first header octet.
inline uint8_t ParseVexoVC1NaluType(uint8_t octet) {
  return (octet >> 1) & 0x3F;
}
// nuh_temporal_id_plus1 - 1 of the unit whose header starts at `position`.
inline int ParseVexoVC1NaluTemporalId(const uint8_t* data, size_t position) {
  return (data[position + 1] & 7) - 1;
}

}  // namespace nbr

#endif  // VIDEO_NBR_VEXOVC1_BITSTREAM_PARSER_H_
