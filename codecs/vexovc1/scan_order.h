// Up-right diagonal scan orders of H.265 6.5.3 for 4x4 and 8x8 blocks.
#ifndef CODECS_VEXOVC1_SCAN_ORDER_H_
#define CODECS_VEXOVC1_SCAN_ORDER_H_

#include <cstdint>

namespace vexovc1 {

// Raster index (y * size + x) of scan position i.
extern const uint8_t kDiagScan4x4[16];
extern const uint8_t kDiagScan8x8[64];

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_SCAN_ORDER_H_
