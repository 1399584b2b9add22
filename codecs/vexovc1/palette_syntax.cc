#include "codecs/vexovc1/palette_syntax.h"

#include <cstring>

#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace palette_syntax {

struct TraverseScans {
  uint16_t scan8[64];
  uint16_t scan16[256];
  uint16_t scan32[1024];
  TraverseScans() {
    Build(scan8, 8);
    Build(scan16, 16);
    Build(scan32, 32);
  }
  static void Build(uint16_t* scan, int n) {
    int p = 0;
    for (int row = 0; row < n; ++row) {
      for (int i = 0; i < n; ++i) {
        const int col = (row & 1) ? n - 1 - i : i;
        scan[p++] = static_cast<uint16_t>(row * n + col);
      }
    }
  }
};

const TraverseScans& Scans() {
  static const TraverseScans scans;
  return scans;
}

constexpr int kLevelScale[6] = {40, 45, 51, 57, 64, 72};
// Exp-Golomb prefixes stop once k plus the 1-bins reach 16.
constexpr int kMaxExpGolombOrder = 16;

uint32_t Bypasses(CabacDecoder* d, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i)
    v = (v << 1) | static_cast<uint32_t>(decode_bypass(d));
  return v;
}

uint32_t ExpGolomb(CabacDecoder* d, int k) {
  uint32_t value = 0;
  while (k < kMaxExpGolombOrder && decode_bypass(d)) {
    value += 1u << k;
    ++k;
  }
  return value + Bypasses(d, k);
}

// Truncated binary with cMax; nothing is read for cMax 0.
uint32_t TruncatedBinary(CabacDecoder* d, uint32_t c_max) {
  if (c_max == 0)
    return 0;
  const uint32_t n = c_max + 1;
  int k = 0;
  while ((2u << k) <= n)
    ++k;
  const uint32_t u = (2u << k) - n;
  uint32_t v = Bypasses(d, k);
  if (v >= u)
    v = ((v << 1) | static_cast<uint32_t>(decode_bypass(d))) - u;
  return v;
}

int FloorLog2(uint32_t v) {
  int l = 0;
  while (v >>= 1)
    ++l;
  return l;
}

}  // namespace palette_syntax

const uint16_t* palette_traverse_scan(int32_t n) {
  const auto& s = palette_syntax::Scans();
  return n == 8 ? s.scan8 : n == 16 ? s.scan16 : n == 32 ? s.scan32 : nullptr;
}

uint8_t palette_escape_sample(uint32_t value, int32_t qp) {
  if (qp < 0)
    qp = 0;
  const int64_t v =
      ((static_cast<int64_t>(value) * palette_syntax::kLevelScale[qp % 6])
       << (qp / 6)) +
      32;
  const int64_t s = v >> 6;
  return static_cast<uint8_t>(s > 255 ? 255 : s);
}

int32_t decode_palette_cu_syntax(CabacDecoder* d,
                                 ContextStates* states,
                                 const PalettePredictor* predictor,
                                 PaletteCu* cu) {
  namespace ps = palette_syntax;
  if (cu->log2_size < 3 || cu->log2_size > 5)
    return 1;
  const int n = 1 << cu->log2_size;
  const int total = n * n;
  const int max_size = cu->palette_max_size;
  const int predictor_size = palette_predictor_size(predictor);
  memset(cu->reuse, 0, sizeof(cu->reuse));
  memset(cu->palette, 0, sizeof(cu->palette));
  memset(cu->index_idc, 0, sizeof(cu->index_idc));
  memset(cu->index_map, 0, sizeof(cu->index_map));
  cu->qp_delta_coded = 0;
  cu->qp_delta = 0;

  // Entries taken over from the predictor.
  int predicted = 0;
  if (predictor_size > 0 && max_size > 0) {
    for (int pos = 0; pos < predictor_size && predicted < max_size; ++pos) {
      const uint32_t run = ps::ExpGolomb(d, 0);
      if (run == 1)
        break;
      if (run > 1) {
        pos += static_cast<int>(run > 256 ? 256 : run) - 1;
        if (pos >= cu->max_predictor_size || pos >= 128) {
          vexovc1_log("vexovc1", kLogError, "palette predictor run error code");
          return 1;
        }
      }
      cu->reuse[pos] = 1;
      const int slot = predicted > 63 ? 63 : predicted;
      for (int c = 0; c < 3; ++c)
        cu->palette[128 * c + slot] = predictor->entries[c][pos];
      ++predicted;
    }
  }

  // Signalled entries, component by component.
  uint32_t signalled = 0;
  if (predicted < max_size) {
    signalled = ps::ExpGolomb(d, 0);
    if (predicted + static_cast<int64_t>(signalled) > max_size) {
      vexovc1_log("vexovc1", kLogError, "num_signalled_palette_entries error");
      return 1;
    }
    for (int c = 0; c < cu->components; ++c) {
      for (uint32_t i = 0; i < signalled; ++i) {
        const int slot = predicted + static_cast<int>(i);
        cu->palette[128 * c + (slot > 63 ? 63 : slot)] =
            static_cast<uint8_t>(ps::Bypasses(d, 8));
      }
    }
  }
  cu->current_size = predicted + static_cast<int32_t>(signalled);
  cu->escape_present =
      cu->current_size != 0 ? static_cast<uint8_t>(decode_bypass(d)) : 1;
  cu->max_index = cu->current_size - 1 + cu->escape_present;
  cu->num_indices = 0;
  cu->copy_above_final = 0;
  cu->transpose = 0;

  if (cu->max_index > 0) {
    // num_palette_indices_minus1: up to four 1-bins of a Rice prefix, then
    // the Rice suffix or, after four 1-bins, exp-Golomb of order Rice + 1.
    const int rice = 3 + ((cu->max_index + 1) >> 3);
    uint32_t prefix = 0;
    while (prefix < 4 && decode_bypass(d))
      ++prefix;
    uint32_t value;
    if (prefix < 4)
      value = (prefix << rice) + ps::Bypasses(d, rice);
    else
      value = (4u << rice) + ps::ExpGolomb(d, rice + 1);
    if (value >= static_cast<uint32_t>(total)) {
      vexovc1_log("vexovc1", kLogError, "palette signaled indices error\n");
      return 1;
    }
    cu->num_indices = static_cast<int32_t>(value) + 1;
    cu->index_idc[0] = static_cast<uint16_t>(
        ps::TruncatedBinary(d, static_cast<uint32_t>(cu->max_index)));
    if (cu->max_index > 1) {
      for (int i = 1; i < cu->num_indices; ++i)
        cu->index_idc[i] = static_cast<uint16_t>(
            ps::TruncatedBinary(d, static_cast<uint32_t>(cu->max_index - 1)));
    }
    cu->copy_above_final = static_cast<uint8_t>(
        decode_decision(d, &states->state[kCtxCopyAbovePaletteIndices]));
    cu->transpose = static_cast<uint8_t>(
        decode_decision(d, &states->state[kCtxPaletteTransposeFlag]));
  }

  if (cu->escape_present && cu->qp_delta_to_decode) {
    cu->qp_delta_coded = 1;
    int abs = 0;
    while (abs < 5 &&
           decode_decision(d, &states->state[kCtxCuQpDeltaAbs + (abs ? 1 : 0)]))
      ++abs;
    if (abs == 5)
      abs += static_cast<int>(ps::ExpGolomb(d, 0) & 0xFFFF);
    cu->qp_delta = abs && decode_bypass(d) ? -abs : abs;
  }

  // Index map in traverse scan.
  const uint16_t* scan = palette_traverse_scan(n);
  int remaining = cu->num_indices;
  int pos = 0;
  int prev_copy_above = 0;
  while (pos < total) {
    const int r = scan[pos];
    int copy_above = 0;
    if (cu->max_index > 0 && pos >= n && !prev_copy_above) {
      if (remaining > 0 && pos < total - 1)
        copy_above =
            decode_decision(d, &states->state[kCtxCopyAbovePaletteIndices]);
      else if (pos == total - 1 && remaining > 0)
        copy_above = 0;
      else
        copy_above = 1;
    }
    int index = 0;
    if (!copy_above) {
      const int used = cu->num_indices - remaining;
      index = cu->index_idc[used < 0 ? 0 : (used > 1023 ? 1023 : used)];
      int reference = cu->max_index + 1;
      if (pos > 0)
        reference = prev_copy_above ? cu->index_map[r - n]
                                    : cu->index_map[scan[pos - 1]];
      if (index >= reference)
        ++index;
    }
    int run = total - pos - 1;  // to the end of the block
    if (cu->max_index > 0) {
      if (!copy_above)
        --remaining;
      if (remaining > 0 || copy_above != cu->copy_above_final) {
        const int max_run = total - pos - 1 - remaining - cu->copy_above_final;
        run = 0;
        if (max_run > 0) {
          const int c_max = ps::FloorLog2(static_cast<uint32_t>(max_run)) + 1;
          int ctx0;
          if (copy_above)
            ctx0 = 5;
          else
            ctx0 = index == 0 ? 0 : (index < 3 ? 1 : 2);
          static const int kIndexRunInc[4] = {3, 3, 4, 4};
          static const int kCopyRunInc[4] = {6, 6, 7, 7};
          int prefix = 0;
          while (prefix < c_max) {
            int bin;
            if (prefix == 0)
              bin = decode_decision(
                  d, &states->state[kCtxPaletteRunPrefix + ctx0]);
            else if (prefix < 5)
              bin = decode_decision(
                  d, &states->state[kCtxPaletteRunPrefix +
                                    (copy_above ? kCopyRunInc[prefix - 1]
                                                : kIndexRunInc[prefix - 1])]);
            else
              bin = decode_bypass(d);
            if (!bin)
              break;
            ++prefix;
          }
          if (prefix < 2) {
            run = prefix;
          } else {
            const int offset = 1 << (prefix - 1);
            if (max_run != offset) {
              const int suffix_max =
                  (offset << 1) > max_run ? max_run - offset : offset - 1;
              run = offset + static_cast<int>(ps::TruncatedBinary(
                                 d, static_cast<uint32_t>(suffix_max)));
            } else {
              run = offset;
            }
          }
          if (run > max_run) {
            vexovc1_log("vexovc1", kLogError, "palette mode run error\n");
            return 1;
          }
        }
      }
    }
    for (int i = 0; i <= run && pos < total; ++i, ++pos) {
      const int rr = scan[pos];
      cu->index_map[rr] =
          static_cast<uint8_t>(copy_above ? cu->index_map[rr - n] : index);
    }
    prev_copy_above = copy_above;
  }
  if (pos != total) {
    vexovc1_log("vexovc1", kLogError, "palette predict not correct");
    return 1;
  }
  return 0;
}

int32_t decode_palette_escapes(CabacDecoder* d,
                               const PaletteCu* cu,
                               const int32_t qp[3],
                               uint8_t* const planes[3],
                               const int32_t strides[3]) {
  if (!cu->escape_present)
    return 0;
  const int n = 1 << cu->log2_size;
  const uint16_t* scan = palette_traverse_scan(n);
  if (!scan)
    return 1;
  for (int c = 0; c < cu->components; ++c) {
    for (int pos = 0; pos < n * n; ++pos) {
      const int r = scan[pos];
      if (cu->index_map[r] != cu->max_index)
        continue;
      const int row = r / n, col = r % n;
      const int y = cu->transpose ? col : row;
      const int x = cu->transpose ? row : col;
      if (c > 0 && ((x | y) & 1))
        continue;
      uint8_t sample;
      if (cu->transquant_bypass) {
        sample = static_cast<uint8_t>(palette_syntax::Bypasses(d, 8));
      } else {
        const uint32_t value = palette_syntax::ExpGolomb(d, 3);
        if (value > 255) {
          vexovc1_log("vexovc1", kLogError, "%s():%d, escape val error",
                      c == 0 ? "decoder_palette_escape_luma"
                             : "decoder_palette_escape_chroma",
                      __LINE__);
          return 1;
        }
        sample = palette_escape_sample(value, qp[c]);
      }
      if (c == 0)
        planes[0][y * strides[0] + x] = sample;
      else
        planes[c][(y >> 1) * strides[c] + (x >> 1)] = sample;
    }
  }
  return 0;
}

void palette_update_predictor(const PaletteCu* cu,
                              const PalettePredictor* old,
                              PalettePredictor* next) {
  const int limit = cu->max_predictor_size > 128 ? 128 : cu->max_predictor_size;
  int size = 0;
  for (int i = 0; i < cu->current_size && size < limit; ++i, ++size) {
    const int slot = i > 63 ? 63 : i;
    for (int c = 0; c < 3; ++c)
      next->entries[c][size] = cu->palette[128 * c + slot];
  }
  const int old_size = palette_predictor_size(old);
  for (int i = 0; i < old_size && size < limit; ++i) {
    if (cu->reuse[i])
      continue;
    for (int c = 0; c < 3; ++c)
      next->entries[c][size] = old->entries[c][i];
    ++size;
  }
  next->size = static_cast<uint8_t>(size);
}

}  // namespace vexovc1
