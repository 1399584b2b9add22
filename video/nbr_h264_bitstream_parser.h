// H264BitstreamParser reads Annex B H.264 access units and remembers, across
// calls, the last SPS and PPS it saw and the QP delta of the last slice
// header it parsed, so that callers can learn the QP an encoder used. Not
// thread-safe; one parser per stream.
#ifndef VIDEO_NBR_H264_BITSTREAM_PARSER_H_
#define VIDEO_NBR_H264_BITSTREAM_PARSER_H_

#include <stddef.h>
#include <stdint.h>

#include <optional>

#include "media_engine/video/nbr_h264_sps_pps_parser.h"

namespace nbr {

class NbrBitReader;

class H264BitstreamParser {
 public:
  enum Result { kOk = 0, kInvalidStream = 1, kUnsupportedStream = 2 };

  // Per-slice values that pred_weight_table() depends on.
  struct WeightContext {
    uint32_t luma_log2_weight_denom = 0;
    uint32_t luma_rounding = 0;
    uint32_t chroma_log2_weight_denom = 0;
    uint32_t num_ref_idx_l0_active = 0;
    uint32_t num_ref_idx_l1_active = 0;
    uint32_t slice_type = 0;
  };

  H264BitstreamParser();
  virtual ~H264BitstreamParser();

  void ParseBitstream(const uint8_t* data, size_t length);
  // `data` starts at the NAL unit header octet.
  void ParseNalu(const uint8_t* data, size_t length);
  int ParseNonParameterSetNalu(const uint8_t* data,
                               size_t length,
                               uint8_t nal_unit_type);
  int PredWeightTable(NbrBitReader* reader, WeightContext* context);

  bool GetLastSliceQp(int* qp) const;
  std::optional<H264SpsState> GetSps() const { return sps_; }
  std::optional<H264PpsState> GetPps() const { return pps_; }

 private:
  std::optional<H264SpsState> sps_;
  std::optional<H264PpsState> pps_;
  std::optional<int32_t> last_slice_qp_delta_;
};

// nal_ref_idc of the first NAL unit behind a 00 00 01 whose 01 is not the
// last octet; 255 without one.
uint8_t H264FirstNaluRefIdc(const uint8_t* data, size_t length);
// The forbidden bit and nal_ref_idc of the unit whose start code (00 00 01)
// begins at `position`.
uint8_t ParseH264NaluRefIdcAt(size_t position, const uint8_t* data);
inline uint8_t ParseH264NaluType(uint8_t octet) {
  return octet & 0x1F;
}

}  // namespace nbr

#endif  // VIDEO_NBR_H264_BITSTREAM_PARSER_H_
