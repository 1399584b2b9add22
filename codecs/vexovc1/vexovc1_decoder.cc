#include "codecs/vexovc1/vexovc1_decoder.h"

#include <cstring>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace {

INTERFACE_VC1_PARAM* ParamNew() {
  auto* param = static_cast<INTERFACE_VC1_PARAM*>(
      kq_mallocz(sizeof(INTERFACE_VC1_PARAM), "INTERFACE_VC1_PARAM"));
  if (!param)
    return nullptr;
  param->wpp_threads = 4;
  param->frame_parallel_enable = 1;
  param->frame_parallel_threads = 8;
  return param;
}

DecContext* DecoderOpen(const INTERFACE_VC1_PARAM* param, int variant) {
  if (!param)
    return nullptr;
  auto* decoder =
      static_cast<DecContext*>(kq_mallocz(sizeof(DecContext), "DEC_CONTEXT"));
  if (!decoder) {
    vexovc1_log("vexovc1_dec", kLogError, "%s():%d, kq_malloc failed\n",
                "vexovc1_dec_open", 60);
    return nullptr;
  }
  decoder->variant = variant;
  decoder->error_resync = param->error_resync;
  // Zero threads mean one; a negative count turns the mode off.
  decoder->frame_parallel_enable =
      param->frame_parallel_enable && param->frame_parallel_threads >= 0;
  decoder->frame_parallel_threads =
      param->frame_parallel_threads > 0 ? param->frame_parallel_threads : 1;
  decoder->wpp_enable = param->wpp_enable && param->wpp_threads >= 0;
  decoder->wpp_threads = param->wpp_threads > 0 ? param->wpp_threads : 1;
  decoder->state = kDecoderOpened;
  decoder->thread = vexovc1_thread_context_init(decoder);
  if (!decoder->thread) {
    kq_free(decoder, "DEC_CONTEXT");
    return nullptr;
  }
  return decoder;
}

// Position of the NAL header a resync looks at.
bool StartsWithParameterSet(const uint8_t* data, int32_t size) {
  int32_t limit = size - 2;
  int32_t pos = 0;
  if (size >= 3) {
    pos = limit;
    for (int32_t i = 0; i < limit; ++i) {
      if (data[i] != 0) {
        pos = i;
        break;
      }
    }
  }
  int32_t header = 0;
  if (size >= 3 && data[pos] == 1 && pos >= 2 && pos + 1 < size)
    header = pos + 1;
  int type = (data[header] >> 1) & 63;
  return type == 32 || type == 33 || type == 34;
}

int32_t DecoderDecode(DecContext* decoder,
                      const INTERFACE_VC1_KQPACKET* packet,
                      INTERFACE_KQFRAME* frame) {
  if (!decoder || !decoder->thread)
    return 1;
  const uint8_t* data = packet ? packet->data : nullptr;
  int32_t size = packet ? packet->size : 0;
  // A negative size is not data.
  if (size < 0) {
    vexovc1_log("vexovc1_dec", kLogError, "%s():%d, invalid packet size %d\n",
                "vexovc1_dec_decode", 210, size);
    return 1;
  }
  const bool has_data = data && size > 0;
  if (has_data && decoder->state != kDecoderResync)
    decoder->state = kDecoderDecoding;
  if (decoder->error_resync && has_data) {
    if (StartsWithParameterSet(data, size)) {
      if (decoder->state == kDecoderResync)
        decoder->state = kDecoderDecoding;
    } else if (decoder->state == kDecoderResync) {
      return 1;
    }
  }
  ThreadContext* thread = decoder->thread;
  FrameContext* context =
      &thread->frames[thread->frame_parallel ? thread->next_start : 0];
  if (has_data || !thread->frame_parallel) {
    context->data = has_data ? data : nullptr;
    context->size = has_data ? size : 0;
    context->drop_non_ref = packet ? packet->drop_non_ref : 0;
    context->drop_ratio = packet ? packet->drop_ratio : 0.0f;
    context->pts = packet ? packet->pts : 0;
    context->dts = packet ? packet->dts : 0;
  }
  int32_t error = 0;
  int ready = 0;
  if (thread->frame_parallel) {
    error = vexovc1_frame_parallel_decode(thread, has_data, &ready);
    context->data = nullptr;
    context = thread->last_used;
  } else {
    thread->last_used = context;
    error = kq_vc1_decode_frame(context, 0);
    context->data = nullptr;
    ready = context->output_ready;
  }
  if (frame)
    frame->ready = 0;
  if (error) {
    if (decoder->error_resync)
      decoder->state = kDecoderResync;
    return error;
  }
  if (!frame)
    return 0;
  frame->ready = ready;
  if (!frame->ready || !context->refs.output)
    return 0;
  fill_output_frame(context->refs.output, &context->colour, frame);
  return 0;
}

void DecoderReset(DecContext* decoder) {
  if (!decoder || !decoder->thread)
    return;
  decoder->state = kDecoderClosing;
  vexovc1_frame_pipeline_drain(decoder->thread);
  vexovc1_thread_release_pictures(decoder->thread);
}

void DecoderClose(DecContext* decoder) {
  if (!decoder)
    return;
  decoder->state = kDecoderClosing;
  vexovc1_thread_context_free(decoder->thread);
  kq_free(decoder, "DEC_CONTEXT");
}

INTERFACE_KQFRAME* FrameNew() {
  auto* frame = static_cast<INTERFACE_KQFRAME*>(
      kq_mallocz(sizeof(INTERFACE_KQFRAME), "INTERFACE_KQFRAME"));
  if (!frame)
    return nullptr;
  frame->inner = static_cast<INTERFACE_INNER_FRAME*>(
      kq_mallocz(sizeof(INTERFACE_INNER_FRAME), "INTERFACE_INNER_FRAME"));
  if (!frame->inner) {
    kq_free(frame, "INTERFACE_KQFRAME");
    return nullptr;
  }
  return frame;
}

void FrameFree(INTERFACE_KQFRAME* frame) {
  if (!frame)
    return;
  kq_free(frame->inner, "INTERFACE_INNER_FRAME");
  kq_free(frame, "INTERFACE_KQFRAME");
}

}  // namespace

void fill_output_frame(const INTERFACE_INNER_FRAME* picture,
                       const SequenceColourInfo* colour,
                       INTERFACE_KQFRAME* frame) {
  int sw = 0, sh = 0;
  switch (picture->chroma_format_idc) {
    case 1:
      sw = sh = 1;
      break;
    case 2:
      sw = 1;
      break;
    default:
      break;
  }
  const int32_t left = picture->conf_win_left;
  const int32_t right = picture->conf_win_right;
  const int32_t top = picture->conf_win_top;
  const int32_t bottom = picture->conf_win_bottom;
  frame->width = picture->width - ((left + right) << sw);
  frame->height = picture->height - ((top + bottom) << sh);
  frame->plane[0] =
      picture->planes[0] + picture->strides[0] * (top << sh) + (left << sw);
  frame->plane[1] = picture->planes[1] + picture->strides[1] * top + left;
  frame->plane[2] = picture->planes[2] + picture->strides[2] * top + left;
  frame->plane_width[0] = frame->width;
  frame->plane_width[1] = frame->width >> sw;
  frame->plane_width[2] = frame->width >> sw;
  for (int i = 0; i < 3; ++i)
    frame->stride[i] = picture->strides[i];
  frame->pts = picture->pts;
  frame->dts = picture->dts;
  if (colour) {
    frame->bit_depth = colour->bit_depth;
    frame->colour_primaries = colour->colour_primaries;
    frame->transfer_characteristics = colour->transfer_characteristics;
    frame->matrix_coeffs = colour->matrix_coeffs;
    frame->chroma_format_idc = colour->chroma_format_idc;
  }
  frame->slice_type = static_cast<uint8_t>(picture->slice_type);
  frame->slice_scc_ref_pic_flag = picture->slice_scc_ref_pic_flag;
  if (frame->inner)
    *frame->inner = *picture;
}

}  // namespace vexovc1

INTERFACE_VC1_PARAM* vexovc1_param_new() {
  return vexovc1::ParamNew();
}
void vexovc1_param_free(INTERFACE_VC1_PARAM* param) {
  kq_free(param, "INTERFACE_VC1_PARAM");
}
void vexovc1_param_set_reserved(INTERFACE_VC1_PARAM* param, int32_t v) {
  if (param)
    param->reserved1 = v;
}
void vexovc1_param_set_resync(INTERFACE_VC1_PARAM* param, int32_t v) {
  if (param)
    param->error_resync = v;
}
void vexovc1_param_set_wpp(INTERFACE_VC1_PARAM* param,
                           int32_t enable,
                           int32_t threads) {
  if (param) {
    param->wpp_enable = enable;
    param->wpp_threads = threads;
  }
}
void vexovc1_param_set_frame_parallel(INTERFACE_VC1_PARAM* param,
                                      int32_t enable,
                                      int32_t threads) {
  if (param) {
    param->frame_parallel_enable = enable;
    param->frame_parallel_threads = threads;
  }
}
DEC_CONTEXT* vexovc1_dec_open(const INTERFACE_VC1_PARAM* param) {
  return vexovc1::DecoderOpen(param, 0);
}
int32_t vexovc1_dec_decode(DEC_CONTEXT* decoder,
                           const INTERFACE_VC1_KQPACKET* packet,
                           INTERFACE_KQFRAME* frame) {
  return vexovc1::DecoderDecode(decoder, packet, frame);
}
void vexovc1_dec_reset(DEC_CONTEXT* decoder, int32_t) {
  vexovc1::DecoderReset(decoder);
}
void vexovc1_dec_close(DEC_CONTEXT* decoder) {
  vexovc1::DecoderClose(decoder);
}
INTERFACE_VC1_KQPACKET* vexovc1_packet_new() {
  return static_cast<INTERFACE_VC1_KQPACKET*>(
      kq_mallocz(sizeof(INTERFACE_VC1_KQPACKET), "INTERFACE_VC1_KQPACKET"));
}
void vexovc1_packet_free(INTERFACE_VC1_KQPACKET* packet) {
  kq_free(packet, "INTERFACE_VC1_KQPACKET");
}
void vexovc1_packet_set(INTERFACE_VC1_KQPACKET* packet,
                        const uint8_t* data,
                        int32_t size,
                        int32_t drop_non_ref,
                        int64_t pts,
                        int64_t dts,
                        float drop_ratio) {
  if (!packet)
    return;
  packet->data = data;
  packet->size = size;
  packet->drop_non_ref = drop_non_ref;
  packet->pts = pts;
  packet->dts = dts;
  packet->drop_ratio = drop_ratio;
}
INTERFACE_KQFRAME* vexovc1_frame_new() {
  return vexovc1::FrameNew();
}
void vexovc1_frame_free(INTERFACE_KQFRAME* frame) {
  vexovc1::FrameFree(frame);
}
int32_t vexovc1_frame_is_ready(const INTERFACE_KQFRAME* frame) {
  return frame ? frame->ready : 0;
}
int32_t vexovc1_frame_query() {
  return 1;
}
void vexovc1_frame_get_info(const INTERFACE_KQFRAME* frame,
                            int32_t* width,
                            int32_t* height,
                            int64_t* pts) {
  if (!frame)
    return;
  if (width)
    *width = frame->width;
  if (height)
    *height = frame->height;
  if (pts)
    *pts = frame->pts;
}
int32_t vexovc1_frame_get_props(const INTERFACE_KQFRAME* frame,
                                int32_t* width,
                                int32_t* height,
                                int64_t* pts,
                                int64_t* dts,
                                int32_t* bit_depth,
                                int32_t* primaries,
                                int32_t* transfer,
                                int32_t* matrix,
                                int32_t* chroma,
                                int32_t* slice_type) {
  if (!frame)
    return 0;
  *width = frame->width;
  *height = frame->height;
  *pts = frame->pts;
  *dts = frame->dts;
  *bit_depth = frame->bit_depth;
  *primaries = frame->colour_primaries;
  *transfer = frame->transfer_characteristics;
  *matrix = frame->matrix_coeffs;
  *chroma = frame->chroma_format_idc;
  *slice_type = frame->slice_type;
  return frame->slice_type;
}
void vexovc1_frame_get_planes(const INTERFACE_KQFRAME* frame,
                              int32_t widths[4],
                              int32_t strides[4],
                              uint8_t* planes[4]) {
  if (!frame)
    return;
  for (int i = 0; i < 3; ++i) {
    widths[i] = frame->plane_width[i];
    strides[i] = frame->stride[i];
    planes[i] = frame->plane[i];
  }
  widths[3] = 0;
  strides[3] = 0;
  planes[3] = nullptr;
}
void vexovc1_frame_noop(INTERFACE_KQFRAME*) {}
void vexovc1_set_log_callback(vexovc1::LogCallback callback) {
  vexovc1::SetLogCallback(callback);
}
void vexovc1_set_log_user_data(void* user) {
  vexovc1::SetLogUserData(user);
}
int32_t vexovc1_luma_stride(int32_t width) {
  return width + 64;
}
int32_t vexovc1_chroma_stride(int32_t width) {
  return (width + 64) >> 1;
}

// The screen-content twins: the same operations on the same records; only
// the decoder variant and the packet tag differ.
INTERFACE_VC1_PARAM* vexovc1s_param_new() {
  return vexovc1_param_new();
}
void vexovc1s_param_free(INTERFACE_VC1_PARAM* param) {
  vexovc1_param_free(param);
}
void vexovc1s_param_set_reserved(INTERFACE_VC1_PARAM* param, int32_t v) {
  vexovc1_param_set_reserved(param, v);
}
void vexovc1s_param_set_resync(INTERFACE_VC1_PARAM* param, int32_t v) {
  vexovc1_param_set_resync(param, v);
}
void vexovc1s_param_set_wpp(INTERFACE_VC1_PARAM* param,
                            int32_t enable,
                            int32_t threads) {
  vexovc1_param_set_wpp(param, enable, threads);
}
void vexovc1s_param_set_frame_parallel(INTERFACE_VC1_PARAM* param,
                                       int32_t enable,
                                       int32_t threads) {
  vexovc1_param_set_frame_parallel(param, enable, threads);
}
DEC_CONTEXT* vexovc1s_dec_open(const INTERFACE_VC1_PARAM* param) {
  return vexovc1::DecoderOpen(param, 1);
}
int32_t vexovc1s_dec_decode(DEC_CONTEXT* decoder,
                            const INTERFACE_VC1_KQPACKET* packet,
                            INTERFACE_KQFRAME* frame) {
  return vexovc1_dec_decode(decoder, packet, frame);
}
void vexovc1s_dec_reset(DEC_CONTEXT* decoder, int32_t flag) {
  vexovc1_dec_reset(decoder, flag);
}
void vexovc1s_dec_close(DEC_CONTEXT* decoder) {
  vexovc1_dec_close(decoder);
}
INTERFACE_VC1_KQPACKET* vexovc1s_packet_new() {
  return static_cast<INTERFACE_VC1_KQPACKET*>(
      kq_mallocz(sizeof(INTERFACE_VC1_KQPACKET), "INTERFACE_VC1S_KQPACKET"));
}
void vexovc1s_packet_free(INTERFACE_VC1_KQPACKET* packet) {
  kq_free(packet, "INTERFACE_VC1S_KQPACKET");
}
void vexovc1s_packet_set(INTERFACE_VC1_KQPACKET* packet,
                         const uint8_t* data,
                         int32_t size,
                         int32_t drop_non_ref,
                         int64_t pts,
                         int64_t dts,
                         float drop_ratio) {
  vexovc1_packet_set(packet, data, size, drop_non_ref, pts, dts, drop_ratio);
}
INTERFACE_KQFRAME* vexovc1s_frame_new() {
  return vexovc1_frame_new();
}
void vexovc1s_frame_free(INTERFACE_KQFRAME* frame) {
  vexovc1_frame_free(frame);
}
int32_t vexovc1s_frame_is_ready(const INTERFACE_KQFRAME* frame) {
  return vexovc1_frame_is_ready(frame);
}
int32_t vexovc1s_frame_query() {
  return vexovc1_frame_query();
}
void vexovc1s_frame_get_info(const INTERFACE_KQFRAME* frame,
                             int32_t* width,
                             int32_t* height,
                             int64_t* pts) {
  vexovc1_frame_get_info(frame, width, height, pts);
}
int32_t vexovc1s_frame_get_props(const INTERFACE_KQFRAME* frame,
                                 int32_t* width,
                                 int32_t* height,
                                 int64_t* pts,
                                 int64_t* dts,
                                 int32_t* bit_depth,
                                 int32_t* primaries,
                                 int32_t* transfer,
                                 int32_t* matrix,
                                 int32_t* chroma,
                                 int32_t* slice_type) {
  return vexovc1_frame_get_props(frame, width, height, pts, dts, bit_depth,
                                 primaries, transfer, matrix, chroma,
                                 slice_type);
}
void vexovc1s_frame_get_planes(const INTERFACE_KQFRAME* frame,
                               int32_t widths[4],
                               int32_t strides[4],
                               uint8_t* planes[4]) {
  vexovc1_frame_get_planes(frame, widths, strides, planes);
}
void vexovc1s_frame_noop(INTERFACE_KQFRAME* frame) {
  vexovc1_frame_noop(frame);
}
void vexovc1s_set_log_callback(vexovc1::LogCallback callback) {
  vexovc1_set_log_callback(callback);
}
void vexovc1s_set_log_user_data(void* user) {
  vexovc1_set_log_user_data(user);
}
int32_t vexovc1s_luma_stride(int32_t width) {
  return vexovc1_luma_stride(width);
}
int32_t vexovc1s_chroma_stride(int32_t width) {
  return vexovc1_chroma_stride(width);
}

uint8_t vexovc1s_frame_get_scc_ref_pic_flag(const INTERFACE_KQFRAME* frame) {
  return frame ? frame->slice_scc_ref_pic_flag : 0;
}

void vexovc1_get_version(char* buffer) {
  if (buffer)
    memcpy(buffer, "dev2.0.0.3", 11);
}
