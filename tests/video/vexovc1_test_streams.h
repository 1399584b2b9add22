// Hand-made VexoVC1 (H.265 syntax) parameter sets and slice headers for the
// bitstream tests. Payloads are RBSPs without the two-octet NAL unit header;
// Nal() puts one in front.
#ifndef TESTS_VIDEO_VEXOVC1_TEST_STREAMS_H_
#define TESTS_VIDEO_VEXOVC1_TEST_STREAMS_H_

#include <stdint.h>

#include <vector>

#include "tests/video/h264_test_streams.h"

namespace nbr {
namespace vexovc1_test_streams {

using h264_test_streams::RbspBuilder;
using Octets = std::vector<uint8_t>;

inline Octets Nal(uint8_t type, const Octets& payload) {
  Octets nal = {static_cast<uint8_t>(type << 1), 1};
  nal.insert(nal.end(), payload.begin(), payload.end());
  return nal;
}

// Annex B stream of the units, each behind 00 00 00 01.
inline Octets AnnexB(const std::vector<Octets>& nals) {
  Octets out;
  for (const Octets& nal : nals) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), nal.begin(), nal.end());
  }
  return out;
}

inline Octets VpsPayload(uint32_t vps_id, bool with_profile) {
  RbspBuilder b;
  b.U(vps_id, 4).U(1, 1).U(1, 1).U(0, 6).U(0, 3).U(1, 1).U(0xFFFF, 16);
  if (with_profile) {
    // Profile space 1, tier 1, profile 1, compatibility 0x60000000, the 48
    // constraint bits 0x9000 00000001, level 93.
    b.U(1, 2).U(1, 1).U(1, 5).U(0x60000000, 32).U(0x9000, 16).U(1, 32).U(93, 8);
  }
  return b.Finish();
}

// One explicit short-term set: negative deltas (closest first, as negative
// numbers) and positive ones, each with its used flag.
struct ExplicitSet {
  std::vector<int32_t> negatives;
  std::vector<int32_t> positives;
  std::vector<bool> used_negatives;
  std::vector<bool> used_positives;
};

inline void WriteExplicitSet(RbspBuilder& b,
                             const ExplicitSet& set,
                             bool write_inter_flag) {
  if (write_inter_flag)
    b.U(0, 1);
  b.Ue(static_cast<uint32_t>(set.negatives.size()))
      .Ue(static_cast<uint32_t>(set.positives.size()));
  int32_t previous = 0;
  for (size_t i = 0; i < set.negatives.size(); ++i) {
    b.Ue(static_cast<uint32_t>(previous - set.negatives[i] - 1))
        .U(i < set.used_negatives.size() ? set.used_negatives[i] : 1, 1);
    previous = set.negatives[i];
  }
  previous = 0;
  for (size_t i = 0; i < set.positives.size(); ++i) {
    b.Ue(static_cast<uint32_t>(set.positives[i] - previous - 1))
        .U(i < set.used_positives.size() ? set.used_positives[i] : 1, 1);
    previous = set.positives[i];
  }
}

struct SpsParams {
  uint32_t vps_id = 0;
  uint32_t sps_id = 0;
  uint32_t max_sub_layers_minus1 = 0;
  uint32_t chroma_format_idc = 1;
  uint32_t width = 1920;
  uint32_t height = 1088;
  bool window = true;
  uint32_t conf_bottom = 4;
  uint32_t log2_max_poc_lsb_minus4 = 4;
  bool scaling_lists = false;
  bool sao = true;
  bool pcm = false;
  std::vector<ExplicitSet> sets;
  // Written as is instead of `sets` when set (num_short_term_ref_pic_sets
  // beyond the bound).
  int64_t raw_num_sets = -1;
  bool long_term = false;
  std::vector<uint32_t> lt_lsb;
  std::vector<bool> lt_used;
  uint32_t tmvp = 1;
  bool vui = true;
  // Stops right behind sps_seq_parameter_set_id.
  bool ids_only = false;
};

inline Octets SpsPayload(const SpsParams& p) {
  RbspBuilder b;
  b.U(p.vps_id, 4).U(p.max_sub_layers_minus1, 3).U(1, 1);
  b.U(0, 32).U(0x60000000, 32).U(0, 24).U(93, 8);
  const uint32_t n = p.max_sub_layers_minus1;
  if (n > 0) {
    for (uint32_t i = 0; i < n; ++i)
      b.U(1, 1).U(1, 1);  // profile and level present
    b.U(0, 2 * (8 - n));
    for (uint32_t i = 0; i < n; ++i)
      b.U(0, 32).U(0, 32).U(0, 24).U(60, 8);
  }
  b.Ue(p.sps_id);
  if (p.ids_only) {
    // No stop bit either: the SPS ends inside.
    std::vector<uint8_t> out = b.Finish();
    return out;
  }
  b.Ue(p.chroma_format_idc);
  if (p.chroma_format_idc == 3)
    b.U(0, 1);
  b.Ue(p.width).Ue(p.height).U(p.window ? 1 : 0, 1);
  if (p.window)
    b.Ue(0).Ue(0).Ue(0).Ue(p.conf_bottom);
  b.Ue(0).Ue(0).Ue(p.log2_max_poc_lsb_minus4);
  b.U(1, 1);
  for (uint32_t i = 0; i <= n; ++i)
    b.Ue(4).Ue(2).Ue(0);
  b.Ue(0).Ue(3).Ue(0).Ue(3).Ue(1).Ue(1);
  b.U(p.scaling_lists ? 1 : 0, 1);
  if (p.scaling_lists) {
    b.U(1, 1);
    for (int size_id = 0; size_id < 4; ++size_id) {
      for (int matrix_id = 0; matrix_id < 6;
           matrix_id += size_id == 3 ? 3 : 1) {
        // Explicit matrices for the odd ids, predicted ones otherwise.
        if (matrix_id % 2 == 0) {
          b.U(0, 1).Ue(0);
          continue;
        }
        b.U(1, 1);
        if (size_id > 1)
          b.Se(-3);
        const int coefficients = size_id == 0 ? 16 : 64;
        for (int i = 0; i < coefficients; ++i)
          b.Se(i % 3 - 1);
      }
    }
  }
  b.U(1, 1).U(p.sao ? 1 : 0, 1).U(p.pcm ? 1 : 0, 1);
  if (p.pcm)
    b.U(7, 4).U(7, 4).Ue(0).Ue(1).U(1, 1);
  if (p.raw_num_sets >= 0) {
    b.Ue(static_cast<uint32_t>(p.raw_num_sets));
    return b.Finish();
  }
  b.Ue(static_cast<uint32_t>(p.sets.size()));
  for (size_t i = 0; i < p.sets.size(); ++i)
    WriteExplicitSet(b, p.sets[i], i != 0);
  b.U(p.long_term ? 1 : 0, 1);
  if (p.long_term) {
    b.Ue(static_cast<uint32_t>(p.lt_lsb.size()));
    for (size_t i = 0; i < p.lt_lsb.size(); ++i)
      b.U(p.lt_lsb[i], p.log2_max_poc_lsb_minus4 + 4).U(p.lt_used[i], 1);
  }
  b.U(p.tmvp, 1).U(1, 1).U(p.vui ? 1 : 0, 1);
  if (p.vui)
    b.U(1, 1).U(255, 8).U(1, 16).U(1, 16).U(1, 1).U(0, 1).U(0, 1);
  b.U(0, 1);  // sps_extension_present_flag
  return b.Finish();
}

struct PpsParams {
  uint32_t pps_id = 0;
  uint32_t sps_id = 0;
  uint32_t dependent_slices = 0;
  uint32_t output_flag_present = 0;
  uint32_t extra_bits = 0;
  uint32_t cabac_init_present = 1;
  uint32_t l0_default_minus1 = 0;
  uint32_t l1_default_minus1 = 0;
  int32_t init_qp_minus26 = 0;
  int32_t cb_qp_offset = 0;
  uint32_t weighted_pred = 0;
  uint32_t weighted_bipred = 0;
  uint32_t tiles = 0;
  uint32_t tile_columns_minus1 = 1;
  uint32_t tile_rows_minus1 = 1;
  uint32_t uniform = 0;
  bool scaling_lists = false;
  uint32_t lists_modification = 0;
};

inline Octets PpsPayload(const PpsParams& p) {
  RbspBuilder b;
  b.Ue(p.pps_id).Ue(p.sps_id).U(p.dependent_slices, 1);
  b.U(p.output_flag_present, 1).U(p.extra_bits, 3).U(1, 1);
  b.U(p.cabac_init_present, 1);
  b.Ue(p.l0_default_minus1).Ue(p.l1_default_minus1);
  b.Se(p.init_qp_minus26).U(0, 1).U(1, 1).U(1, 1).Ue(1);
  b.Se(p.cb_qp_offset).Se(0).U(0, 1);
  b.U(p.weighted_pred, 1).U(p.weighted_bipred, 1).U(0, 1);
  b.U(p.tiles, 1).U(0, 1);
  if (p.tiles) {
    b.Ue(p.tile_columns_minus1).Ue(p.tile_rows_minus1).U(p.uniform, 1);
    if (!p.uniform) {
      for (uint32_t i = 0; i < p.tile_columns_minus1; ++i)
        b.Ue(3);
      for (uint32_t i = 0; i < p.tile_rows_minus1; ++i)
        b.Ue(2);
    }
    b.U(1, 1);
  }
  b.U(1, 1).U(1, 1).U(0, 1).U(0, 1).Se(-2).Se(3);
  b.U(p.scaling_lists ? 1 : 0, 1);
  if (p.scaling_lists) {
    for (int size_id = 0; size_id < 4; ++size_id) {
      for (int matrix_id = 0; matrix_id < 6;
           matrix_id += size_id == 3 ? 3 : 1) {
        b.U(1, 1);
        if (size_id > 1)
          b.Se(5);
        for (int i = 0; i < (size_id == 0 ? 16 : 64); ++i)
          b.Se(-(i % 4));
      }
    }
  }
  b.U(p.lists_modification, 1).U(0, 1).U(0, 1);
  return b.Finish();
}

}  // namespace vexovc1_test_streams
}  // namespace nbr

#endif  // TESTS_VIDEO_VEXOVC1_TEST_STREAMS_H_
