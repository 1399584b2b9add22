#include <cstring>

#include "codecs/vexovc1/parameter_sets.h"
#include "codecs/vexovc1/scan_order.h"
#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace {

// Default 8x8 lists of H.265 Table 7-6, in up-right diagonal order.
const uint8_t kScalingListDefaultIntra[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 16, 17, 18,
    17, 18, 18, 17, 18, 21, 19, 20, 21, 20, 19, 21, 24, 22, 22, 24,
    24, 22, 22, 24, 25, 25, 27, 30, 27, 25, 25, 29, 31, 35, 35, 31,
    29, 36, 41, 44, 41, 36, 47, 54, 54, 47, 65, 70, 65, 88, 88, 115};
const uint8_t kScalingListDefaultInter[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 18,
    18, 18, 18, 18, 18, 20, 20, 20, 20, 20, 20, 20, 24, 24, 24, 24,
    24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 28, 28, 28, 28, 28,
    28, 33, 33, 33, 33, 33, 41, 41, 41, 41, 54, 54, 54, 71, 71, 91};

}  // namespace

void reset_scaling_lists(ScalingList* list) {
  memset(list, 0, sizeof(*list));
  for (int m = 0; m < 6; ++m)
    memset(list->factors[0][m], 16, 16);
  for (int size_id = 1; size_id < 4; ++size_id) {
    for (int m = 0; m < 6; ++m) {
      const uint8_t* source =
          m < 3 ? kScalingListDefaultIntra : kScalingListDefaultInter;
      for (int i = 0; i < 64; ++i)
        list->factors[size_id][m][kDiagScan8x8[i]] = source[i];
    }
  }
  memset(list->dc, 16, sizeof(list->dc));
}

int parse_scaling_list_data(BitReader* reader, ScalingList* list) {
  for (int size_id = 0; size_id < 4; ++size_id) {
    int step = size_id == 3 ? 3 : 1;
    int coefs = size_id == 0 ? 16 : 64;
    for (int matrix_id = 0; matrix_id < 6; matrix_id += step) {
      uint32_t pred_mode_flag = reader->ReadFlag();
      if (!pred_mode_flag) {
        uint32_t delta = reader->ReadUe();
        if (delta == 0)
          continue;
        int64_t ref = static_cast<int64_t>(matrix_id) -
                      static_cast<int64_t>(delta) * step;
        if (ref < 0) {
          vexovc1_log("vexovc1", kLogError,
                      "invalid delta in scaling list data\n");
          return 1;
        }
        memcpy(list->factors[size_id][matrix_id], list->factors[size_id][ref],
               coefs);
        if (size_id >= 2)
          list->dc[size_id - 2][matrix_id] = list->dc[size_id - 2][ref];
        continue;
      }
      uint32_t next_coef = 8;
      if (size_id >= 2) {
        int32_t dc = reader->ReadSe();
        next_coef = (static_cast<uint32_t>(dc) + 8u) & 0xFF;
        list->dc[size_id - 2][matrix_id] = static_cast<uint8_t>(next_coef);
      }
      const uint8_t* scan = size_id == 0 ? kDiagScan4x4 : kDiagScan8x8;
      for (int i = 0; i < coefs; ++i) {
        int32_t delta = reader->ReadSe();
        next_coef = (next_coef + static_cast<uint32_t>(delta)) & 0xFF;
        list->factors[size_id][matrix_id][scan[i]] =
            static_cast<uint8_t>(next_coef);
      }
    }
  }
  return 0;
}

}  // namespace vexovc1
