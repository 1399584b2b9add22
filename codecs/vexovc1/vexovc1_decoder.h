// The VexoVC1 decoder's interface: open parameters, input packets, output
// frames and the decoder handle, in two variants (normal `vexovc1_` and
// screen-content `vexovc1s_`) that differ only in the variant fixed at open.
//
// One handle is used by one thread at a time. Decode returns 0 on success
// (then `ready` says whether a picture came out) and non-zero when the
// access unit failed; planes stay valid until the next call into the
// decoder. The log callback and its user pointer are process-wide and are
// set before decoders are opened.
#ifndef CODECS_VEXOVC1_VEXOVC1_DECODER_H_
#define CODECS_VEXOVC1_VEXOVC1_DECODER_H_

#include <cstdint>

#include "codecs/vexovc1/parameter_sets.h"
#include "codecs/vexovc1/picture.h"
#include "codecs/vexovc1/vexovc1_log.h"

struct INTERFACE_VC1_PARAM {
  int32_t reserved0;
  int32_t reserved1;
  int32_t error_resync;
  int32_t wpp_enable;
  int32_t reserved4;
  int32_t wpp_threads;
  int32_t frame_parallel_enable;
  int32_t frame_parallel_threads;
};

struct INTERFACE_VC1_KQPACKET {
  const uint8_t* data;
  int32_t size;
  int32_t drop_non_ref;
  float drop_ratio;
  int64_t pts;
  int64_t dts;
};

struct INTERFACE_KQFRAME {
  int32_t width;
  int32_t height;
  int64_t pts;
  int64_t dts;
  int32_t plane_width[3];
  int32_t stride[3];
  uint8_t* plane[3];
  uint8_t bit_depth;
  int32_t colour_primaries;
  int32_t transfer_characteristics;
  int32_t matrix_coeffs;
  int32_t chroma_format_idc;
  int32_t ready;
  vexovc1::INTERFACE_INNER_FRAME* inner;
  uint8_t slice_type;
  uint8_t slice_scc_ref_pic_flag;
};

namespace vexovc1 {
struct DecContext;
}
using DEC_CONTEXT = vexovc1::DecContext;

INTERFACE_VC1_PARAM* vexovc1_param_new();
void vexovc1_param_free(INTERFACE_VC1_PARAM* param);
void vexovc1_param_set_reserved(INTERFACE_VC1_PARAM* param, int32_t value);
void vexovc1_param_set_resync(INTERFACE_VC1_PARAM* param, int32_t value);
void vexovc1_param_set_wpp(INTERFACE_VC1_PARAM* param,
                           int32_t enable,
                           int32_t threads);
void vexovc1_param_set_frame_parallel(INTERFACE_VC1_PARAM* param,
                                      int32_t enable,
                                      int32_t threads);
DEC_CONTEXT* vexovc1_dec_open(const INTERFACE_VC1_PARAM* param);
int32_t vexovc1_dec_decode(DEC_CONTEXT* decoder,
                           const INTERFACE_VC1_KQPACKET* packet,
                           INTERFACE_KQFRAME* frame);
void vexovc1_dec_reset(DEC_CONTEXT* decoder, int32_t flag);
void vexovc1_dec_close(DEC_CONTEXT* decoder);
INTERFACE_VC1_KQPACKET* vexovc1_packet_new();
void vexovc1_packet_free(INTERFACE_VC1_KQPACKET* packet);
void vexovc1_packet_set(INTERFACE_VC1_KQPACKET* packet,
                        const uint8_t* data,
                        int32_t size,
                        int32_t drop_non_ref,
                        int64_t pts,
                        int64_t dts,
                        float drop_ratio);
INTERFACE_KQFRAME* vexovc1_frame_new();
void vexovc1_frame_free(INTERFACE_KQFRAME* frame);
int32_t vexovc1_frame_is_ready(const INTERFACE_KQFRAME* frame);
int32_t vexovc1_frame_query();
void vexovc1_frame_get_info(const INTERFACE_KQFRAME* frame,
                            int32_t* width,
                            int32_t* height,
                            int64_t* pts);
int32_t vexovc1_frame_get_props(const INTERFACE_KQFRAME* frame,
                                int32_t* width,
                                int32_t* height,
                                int64_t* pts,
                                int64_t* dts,
                                int32_t* bit_depth,
                                int32_t* colour_primaries,
                                int32_t* transfer_characteristics,
                                int32_t* matrix_coeffs,
                                int32_t* chroma_format_idc,
                                int32_t* slice_type);
void vexovc1_frame_get_planes(const INTERFACE_KQFRAME* frame,
                              int32_t widths[4],
                              int32_t strides[4],
                              uint8_t* planes[4]);
void vexovc1_frame_noop(INTERFACE_KQFRAME* frame);
void vexovc1_set_log_callback(vexovc1::LogCallback callback);
void vexovc1_set_log_user_data(void* user);
int32_t vexovc1_luma_stride(int32_t width);
int32_t vexovc1_chroma_stride(int32_t width);

INTERFACE_VC1_PARAM* vexovc1s_param_new();
void vexovc1s_param_free(INTERFACE_VC1_PARAM* param);
void vexovc1s_param_set_reserved(INTERFACE_VC1_PARAM* param, int32_t value);
void vexovc1s_param_set_resync(INTERFACE_VC1_PARAM* param, int32_t value);
void vexovc1s_param_set_wpp(INTERFACE_VC1_PARAM* param,
                            int32_t enable,
                            int32_t threads);
void vexovc1s_param_set_frame_parallel(INTERFACE_VC1_PARAM* param,
                                       int32_t enable,
                                       int32_t threads);
DEC_CONTEXT* vexovc1s_dec_open(const INTERFACE_VC1_PARAM* param);
int32_t vexovc1s_dec_decode(DEC_CONTEXT* decoder,
                            const INTERFACE_VC1_KQPACKET* packet,
                            INTERFACE_KQFRAME* frame);
void vexovc1s_dec_reset(DEC_CONTEXT* decoder, int32_t flag);
void vexovc1s_dec_close(DEC_CONTEXT* decoder);
INTERFACE_VC1_KQPACKET* vexovc1s_packet_new();
void vexovc1s_packet_free(INTERFACE_VC1_KQPACKET* packet);
void vexovc1s_packet_set(INTERFACE_VC1_KQPACKET* packet,
                         const uint8_t* data,
                         int32_t size,
                         int32_t drop_non_ref,
                         int64_t pts,
                         int64_t dts,
                         float drop_ratio);
INTERFACE_KQFRAME* vexovc1s_frame_new();
void vexovc1s_frame_free(INTERFACE_KQFRAME* frame);
int32_t vexovc1s_frame_is_ready(const INTERFACE_KQFRAME* frame);
int32_t vexovc1s_frame_query();
void vexovc1s_frame_get_info(const INTERFACE_KQFRAME* frame,
                             int32_t* width,
                             int32_t* height,
                             int64_t* pts);
int32_t vexovc1s_frame_get_props(const INTERFACE_KQFRAME* frame,
                                 int32_t* width,
                                 int32_t* height,
                                 int64_t* pts,
                                 int64_t* dts,
                                 int32_t* bit_depth,
                                 int32_t* colour_primaries,
                                 int32_t* transfer_characteristics,
                                 int32_t* matrix_coeffs,
                                 int32_t* chroma_format_idc,
                                 int32_t* slice_type);
void vexovc1s_frame_get_planes(const INTERFACE_KQFRAME* frame,
                               int32_t widths[4],
                               int32_t strides[4],
                               uint8_t* planes[4]);
void vexovc1s_frame_noop(INTERFACE_KQFRAME* frame);
void vexovc1s_set_log_callback(vexovc1::LogCallback callback);
void vexovc1s_set_log_user_data(void* user);
int32_t vexovc1s_luma_stride(int32_t width);
int32_t vexovc1s_chroma_stride(int32_t width);

uint8_t vexovc1s_frame_get_scc_ref_pic_flag(const INTERFACE_KQFRAME* frame);
void vexovc1_get_version(char* buffer);

namespace vexovc1 {

// Fills the output frame from a decoded picture cropped by its conformance
// window (offsets in chroma units of the given chroma format).
void fill_output_frame(const INTERFACE_INNER_FRAME* picture,
                       const SequenceColourInfo* colour,
                       INTERFACE_KQFRAME* frame);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_VEXOVC1_DECODER_H_
