#include "codecs/vexovc1/parameter_sets.h"
#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace {

// delta_poc_s0_minus1, delta_poc_s1_minus1 and abs_delta_rps_minus1 are at
// most 2^15 - 1.
constexpr uint32_t kMaxStRpsDeltaMinus1 = 0x7FFF;

int StRpsDeltaFail() {
  vexovc1_log("vexovc1", kLogError, "short term RPS delta out of range\n");
  return 1;
}

}  // namespace

int parse_st_ref_pic_set(BitReader* reader,
                         StRps* rps,
                         const SequenceParameterSet* sps,
                         uint32_t st_rps_idx,
                         int in_slice_header) {
  uint32_t num_sets = sps->num_short_term_ref_pic_sets;
  uint32_t inter_rps_pred = 0;
  if (st_rps_idx != 0 && num_sets != 0)
    inter_rps_pred = reader->ReadFlag();

  if (!inter_rps_pred) {
    uint32_t num_negative = reader->ReadUe();
    uint32_t num_positive = reader->ReadUe();
    if (num_negative > 15 || num_positive > 15) {
      vexovc1_log("vexovc1", kLogError,
                  "Too many ref pics in short term RPS\n");
      return 1;
    }
    rps->num_negative_pics = static_cast<int32_t>(num_negative);
    rps->num_delta_pocs = static_cast<int32_t>(num_negative + num_positive);
    // Unsigned arithmetic: out-of-range deltas wrap instead of overflowing.
    uint32_t poc = 0;
    for (uint32_t i = 0; i < num_negative; ++i) {
      uint32_t delta_minus1 = reader->ReadUe();
      if (delta_minus1 > kMaxStRpsDeltaMinus1)
        return StRpsDeltaFail();
      poc -= delta_minus1 + 1;
      rps->delta_poc[i] = static_cast<int32_t>(poc);
      rps->used_by_curr_pic[i] = static_cast<uint8_t>(reader->ReadFlag());
    }
    poc = 0;
    for (uint32_t j = 0; j < num_positive; ++j) {
      uint32_t delta_minus1 = reader->ReadUe();
      if (delta_minus1 > kMaxStRpsDeltaMinus1)
        return StRpsDeltaFail();
      poc += delta_minus1 + 1;
      rps->delta_poc[num_negative + j] = static_cast<int32_t>(poc);
      rps->used_by_curr_pic[num_negative + j] =
          static_cast<uint8_t>(reader->ReadFlag());
    }
    return 0;
  }

  uint32_t ref_idx;
  if (in_slice_header) {
    uint32_t delta_idx = reader->ReadUe() + 1;  // at most 0xFFFFFFFF
    if (delta_idx > num_sets || delta_idx == 0) {
      vexovc1_log("vexovc1", kLogError, "Invalid delta_idx\n");
      return 1;
    }
    ref_idx = num_sets - delta_idx;
  } else {
    ref_idx = st_rps_idx - 1;
  }
  if (ref_idx >= static_cast<uint32_t>(kMaxShortTermRpsSets)) {
    vexovc1_log("vexovc1", kLogError, "Invalid delta_idx\n");
    return 1;
  }
  const StRps& ref = sps->st_rps[ref_idx];
  uint32_t sign = reader->ReadFlag();
  uint32_t abs_delta_minus1 = reader->ReadUe();
  if (abs_delta_minus1 > kMaxStRpsDeltaMinus1)
    return StRpsDeltaFail();
  uint32_t abs_delta = abs_delta_minus1 + 1;
  int64_t delta_rps = sign ? -static_cast<int64_t>(abs_delta) : abs_delta;

  int32_t deltas[kMaxStRpsEntries];
  uint8_t used[kMaxStRpsEntries];
  int count = 0;
  int negatives = 0;
  int ref_count = ref.num_delta_pocs;
  if (ref_count < 0 || ref_count > kMaxStRpsEntries)
    ref_count = 0;
  for (int j = 0; j <= ref_count; ++j) {
    uint32_t used_flag = reader->ReadFlag();
    uint32_t use_delta = 1;
    if (!used_flag)
      use_delta = reader->ReadFlag();
    if (!use_delta)
      continue;
    if (count == kMaxStRpsEntries) {
      vexovc1_log("vexovc1", kLogError,
                  "Too many ref pics in short term RPS\n");
      return 1;
    }
    int64_t delta = delta_rps + (j < ref_count ? ref.delta_poc[j] : 0);
    deltas[count] = static_cast<int32_t>(delta);
    used[count] = static_cast<uint8_t>(used_flag);
    if (delta < 0)
      ++negatives;
    ++count;
  }
  // Stable insertion sort by delta, then the negative part reversed so that
  // it runs from -1 downwards.
  for (int i = 1; i < count; ++i) {
    int32_t d = deltas[i];
    uint8_t u = used[i];
    int k = i - 1;
    while (k >= 0 && deltas[k] > d) {
      deltas[k + 1] = deltas[k];
      used[k + 1] = used[k];
      --k;
    }
    deltas[k + 1] = d;
    used[k + 1] = u;
  }
  for (int i = 0; i < negatives; ++i) {
    rps->delta_poc[i] = deltas[negatives - 1 - i];
    rps->used_by_curr_pic[i] = used[negatives - 1 - i];
  }
  for (int i = negatives; i < count; ++i) {
    rps->delta_poc[i] = deltas[i];
    rps->used_by_curr_pic[i] = used[i];
  }
  rps->num_negative_pics = negatives;
  rps->num_delta_pocs = count;
  return 0;
}

}  // namespace vexovc1
