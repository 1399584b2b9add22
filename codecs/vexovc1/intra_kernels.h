// Vector forms of the intra prediction kernels of `IntraKernelTable`:
// planar and DC per block size, and the row projection of the angular
// modes, which the angular entries of the SSE4.1 and AVX2 kernel sets call
// after building their reference array as the portable forms do. Same
// samples as the portable forms in intra_kernel_table.cc; the caller checks
// the processor.
#ifndef CODECS_VEXOVC1_INTRA_KERNELS_H_
#define CODECS_VEXOVC1_INTRA_KERNELS_H_

#include <cstdint>

namespace vexovc1 {

void planar_4_sse41(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l);
void planar_8_sse41(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l);
void planar_16_sse41(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l);
void planar_32_sse41(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l);
void dc_4_sse41(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l);
void dc_8_sse41(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l);
void dc_16_sse41(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l);
void dc_32_sse41(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l);
void planar_32_avx2(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l);
void dc_32_avx2(uint8_t* d, int32_t s, const uint8_t* t, const uint8_t* l);

// The angular projection of an n x n block (n = 4 to 32) from `ref`
// (ref(k) at ref[k]) with the mode's angle: row c (vertical class) or
// column c (horizontal class) of the block is the run of ref starting at
// ((c + 1) * angle >> 5) + 1, interpolated with weight (c + 1) * angle & 31.
// Reads no reference sample the portable projection does not read.
using IntraProjectFn = void (*)(uint8_t* dst,
                                int32_t stride,
                                int32_t n,
                                const uint8_t* ref,
                                int32_t angle,
                                int32_t vertical);
void intra_angular_project_sse41(uint8_t* dst,
                                 int32_t stride,
                                 int32_t n,
                                 const uint8_t* ref,
                                 int32_t angle,
                                 int32_t vertical);
void intra_angular_project_avx2(uint8_t* dst,
                                int32_t stride,
                                int32_t n,
                                const uint8_t* ref,
                                int32_t angle,
                                int32_t vertical);

// Angular entries of the vector kernel sets (the portable entries' reference
// handling, the vector projection).
void angular_horizontal_positive_sse41(uint8_t* dst,
                                       int32_t stride,
                                       int32_t n,
                                       const uint8_t* left,
                                       const uint8_t* top,
                                       int32_t mode);
void angular_horizontal_negative_sse41(uint8_t* dst,
                                       int32_t stride,
                                       int32_t n,
                                       const uint8_t* left,
                                       const uint8_t* top,
                                       int32_t mode);
void angular_vertical_negative_sse41(uint8_t* dst,
                                     int32_t stride,
                                     int32_t n,
                                     const uint8_t* left,
                                     const uint8_t* top,
                                     int32_t mode);
void angular_vertical_positive_sse41(uint8_t* dst,
                                     int32_t stride,
                                     int32_t n,
                                     const uint8_t* left,
                                     const uint8_t* top,
                                     int32_t mode);
void angular_horizontal_positive_avx2(uint8_t* dst,
                                      int32_t stride,
                                      int32_t n,
                                      const uint8_t* left,
                                      const uint8_t* top,
                                      int32_t mode);
void angular_horizontal_negative_avx2(uint8_t* dst,
                                      int32_t stride,
                                      int32_t n,
                                      const uint8_t* left,
                                      const uint8_t* top,
                                      int32_t mode);
void angular_vertical_negative_avx2(uint8_t* dst,
                                    int32_t stride,
                                    int32_t n,
                                    const uint8_t* left,
                                    const uint8_t* top,
                                    int32_t mode);
void angular_vertical_positive_avx2(uint8_t* dst,
                                    int32_t stride,
                                    int32_t n,
                                    const uint8_t* left,
                                    const uint8_t* top,
                                    int32_t mode);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_INTRA_KERNELS_H_
