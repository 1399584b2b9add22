// Hand-made H.264 parameter sets for the bitstream tests.
#ifndef TESTS_VIDEO_H264_TEST_STREAMS_H_
#define TESTS_VIDEO_H264_TEST_STREAMS_H_

#include <stdint.h>

#include <vector>

#include "base/media/nbr_bit_reader.h"
#include "gtest/gtest.h"

namespace nbr {
namespace h264_test_streams {

// Writes RBSP bits and closes them with the stop bit and alignment.
class RbspBuilder {
 public:
  RbspBuilder() : buffer_(8192, 0), writer_(buffer_.data(), buffer_.size()) {}
  RbspBuilder& U(uint64_t value, size_t bits) {
    EXPECT_TRUE(writer_.WriteBits(value, bits));
    return *this;
  }
  RbspBuilder& Ue(uint32_t value) {
    EXPECT_TRUE(writer_.WriteExpGolomb(value));
    return *this;
  }
  RbspBuilder& Se(int32_t value) {
    EXPECT_TRUE(writer_.WriteSignedExpGolomb(value));
    return *this;
  }
  std::vector<uint8_t> Finish() {
    U(1, 1);
    uint64_t octet = 0, bit = 0;
    writer_.GetPosition(&octet, &bit);
    if (bit != 0)
      U(0, 8 - bit);
    writer_.GetPosition(&octet, &bit);
    return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + octet);
  }

 private:
  std::vector<uint8_t> buffer_;
  NbrBitWriter writer_;
};

struct SpsParams {
  uint32_t profile_idc = 66;
  uint32_t log2_max_frame_num_minus4 = 0;
  uint32_t poc_type = 0;
  uint32_t log2_max_poc_lsb_minus4 = 0;
  uint32_t max_num_ref_frames = 1;
  uint32_t width_mbs = 120;
  uint32_t height_map_units = 68;
  uint32_t frame_mbs_only = 1;
  uint32_t crop_bottom = 4;
  // A VUI with a video signal type (BT.709 codes, range as given) and a
  // bitstream restriction with the two reorder values.
  bool vui = false;
  uint32_t full_range = 1;
  uint32_t max_num_reorder_frames = 0;
  uint32_t max_dec_frame_buffering = 1;
  // pic_order_cnt_type 1 cycle of this many offsets (each a long code).
  uint32_t poc_cycle = 0;
};

inline std::vector<uint8_t> SpsPayload(const SpsParams& p) {
  RbspBuilder b;
  b.U(p.profile_idc, 8).U(0, 8).U(40, 8).Ue(0);
  if (p.profile_idc == 100)
    b.Ue(1).Ue(0).Ue(0).U(0, 1).U(0, 1);
  b.Ue(p.log2_max_frame_num_minus4).Ue(p.poc_type);
  if (p.poc_type == 0)
    b.Ue(p.log2_max_poc_lsb_minus4);
  if (p.poc_type == 1) {
    b.U(0, 1).Se(0).Se(0).Ue(p.poc_cycle);
    for (uint32_t i = 0; i < p.poc_cycle; ++i)
      b.Se(i % 2 ? 0x3FFFF : 0);
  }
  b.Ue(p.max_num_ref_frames)
      .U(0, 1)
      .Ue(p.width_mbs - 1)
      .Ue(p.height_map_units - 1);
  b.U(p.frame_mbs_only, 1);
  if (!p.frame_mbs_only)
    b.U(0, 1);
  b.U(1, 1);  // direct_8x8_inference_flag
  if (p.crop_bottom != 0)
    b.U(1, 1).Ue(0).Ue(0).Ue(0).Ue(p.crop_bottom);
  else
    b.U(0, 1);
  if (!p.vui)
    return b.U(0, 1).Finish();
  b.U(1, 1).U(0, 1).U(0, 1);             // VUI, no aspect, no overscan
  b.U(1, 1).U(5, 3).U(p.full_range, 1);  // video signal type
  b.U(1, 1).U(1, 8).U(1, 8).U(1, 8);     // BT.709 colour description
  b.U(0, 1).U(0, 1).U(0, 1).U(0, 1);     // chroma loc, timing, HRDs
  b.U(0, 1);                             // pic_struct_present_flag
  b.U(1, 1).U(1, 1).Ue(2).Ue(1).Ue(16).Ue(16);
  b.Ue(p.max_num_reorder_frames).Ue(p.max_dec_frame_buffering);
  return b.Finish();
}

inline std::vector<uint8_t> PpsPayload(int32_t pic_init_qp_minus26) {
  return RbspBuilder()
      .Ue(0)
      .Ue(0)
      .U(0, 1)
      .U(0, 1)
      .Ue(0)
      .Ue(0)
      .Ue(0)
      .U(0, 1)
      .U(0, 2)
      .Se(pic_init_qp_minus26)
      .Se(0)
      .Se(0)
      .U(1, 1)
      .U(0, 1)
      .U(0, 1)
      .Finish();
}

inline std::vector<uint8_t> WithHeader(uint8_t header,
                                       const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> nal = {header};
  nal.insert(nal.end(), payload.begin(), payload.end());
  return nal;
}

}  // namespace h264_test_streams
}  // namespace nbr

#endif  // TESTS_VIDEO_H264_TEST_STREAMS_H_
