#include "codecs/vexovc1/decoder_context.h"

#include <cpuid.h>

#include <cstring>

#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {

uint8_t cpu_has_avx2 = 0;
uint8_t cpu_has_sse42 = 0;

void detect_cpu_features() {
  cpu_has_avx2 = 0;
  cpu_has_sse42 = 0;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(0, eax, ebx, ecx, edx);
  int max_leaf = static_cast<int>(eax);
  if (max_leaf <= 0)
    return;
  __cpuid(1, eax, ebx, ecx, edx);
  cpu_has_sse42 = (ecx >> 20) & 1;
  const bool osxsave = (ecx >> 27) & 1;
  const bool avx = (ecx >> 28) & 1;
  if (max_leaf < 7)
    return;
  unsigned ebx7 = 0;
  __cpuid_count(7, 0, eax, ebx7, ecx, edx);
  // AVX2 needs the system to save the YMM state too: OSXSAVE and AVX, and
  // XCR0 with the XMM and YMM bits set.
  if (!osxsave || !avx)
    return;
  unsigned xcr0_low = 0, xcr0_high = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  if ((xcr0_low & 6) != 6)
    return;
  cpu_has_avx2 = (ebx7 >> 5) & 1;
#endif
}

namespace {

void InitFrameContext(FrameContext* context,
                      ThreadContext* thread,
                      const DecContext* decoder) {
  context->thread = thread;
  context->frame_parallel = decoder->frame_parallel_enable;
  context->wpp_enable = decoder->wpp_enable;
  context->wpp_threads = decoder->wpp_threads;
  context->variant = decoder->variant;
  context->refs.last_output_poc = INT32_MIN;
  pthread_mutex_init(&context->state_mutex, nullptr);
  pthread_cond_init(&context->state_cond, nullptr);
  pthread_mutex_init(&context->progress_mutex, nullptr);
  pthread_cond_init(&context->progress_cond, nullptr);
  // Without the pool, wavefront slices decode on the caller's thread.
  if (context->wpp_enable && vexovc1_init_task_pool(context)) {
    vexovc1_log("vexovc1_dec", kLogError,
                "%s():%d, vexovc1 frame context init failed!\n",
                "vexovc1_thread_context_init", 110);
    vexovc1_stop_task_pool(context);
  }
}

void FreeFrameContext(FrameContext* context) {
  vexovc1_stop_task_pool(context);
  kq_free(context->wpp_contexts, "VC1_CTX_BUF");
  context->wpp_contexts = nullptr;
  context->wpp_context_count = 0;
  ref_manger_release_dpb(&context->refs);
  release_nal_table(&context->nals);
  release_slice_header(&context->scratch);
  for (auto*& p : context->vps) {
    kq_free(p, "VPS");
    p = nullptr;
  }
  for (auto*& p : context->sps) {
    kq_free(p, "SPS");
    p = nullptr;
  }
  for (auto*& p : context->pps) {
    kq_free(p, "PPS");
    p = nullptr;
  }
  kq_free(context->sao_param, "SAO_PARAM");
  context->sao_param = nullptr;
  kq_free(context->ibc_unfilter_buffer, "IBC_UNFILTER_BUFFER");
  context->ibc_unfilter_buffer = nullptr;
  kq_free(context->deblock_params, "DEBLOCK_PARAM");
  context->deblock_params = nullptr;
  kq_free_large(context->cu_grid, "CU_GRID");
  context->cu_grid = nullptr;
  kq_free_large(context->blocks, "BLOCK_INFO");
  context->blocks = nullptr;
  kq_free_large(context->grid, "FRAME_CONTEXT_INFO_BUF");
  context->grid = nullptr;
  kq_free(context->slices, "SLICE_RECON");
  context->slices = nullptr;
  kq_free(context->ctbs, "CTB_RECON");
  context->ctbs = nullptr;
  kq_free(context->filter_copy, "FILTER_COPY");
  context->filter_copy = nullptr;
  kq_free(context->sao_ctb_buffer, "SAO_CTB_BUFFER");
  context->sao_ctb_buffer = nullptr;
  kq_free(context->local.ctx_info_buffer, "CTX_INFO_BUFFER");
  context->local.ctx_info_buffer = nullptr;
  context->local.ctx_info_capacity = 0;
  for (int i = 0; i < kSparePixelBuffers; ++i) {
    kq_free(context->spare_pixel_buffers[i], "FRAME_BUFFER");
    context->spare_pixel_buffers[i] = nullptr;
  }
  pthread_mutex_destroy(&context->state_mutex);
  pthread_cond_destroy(&context->state_cond);
  pthread_mutex_destroy(&context->progress_mutex);
  pthread_cond_destroy(&context->progress_cond);
}

}  // namespace

ThreadContext* vexovc1_thread_context_init(DecContext* decoder) {
  ThreadContext* thread = static_cast<ThreadContext*>(
      kq_mallocz(sizeof(ThreadContext), "THREAD_CONTEXT"));
  if (!thread)
    return nullptr;
  thread->decoder = decoder;
  thread->started_last = -1;
  // One frame context per picture in flight; one when pictures are decoded
  // one after the other on the caller's thread.
  thread->frame_parallel = decoder->frame_parallel_enable;
  const int32_t count =
      decoder->frame_parallel_enable && decoder->frame_parallel_threads > 1
          ? decoder->frame_parallel_threads
          : 1;
  thread->frames = static_cast<FrameContext*>(
      kq_mallocz(static_cast<uint32_t>(sizeof(FrameContext)) *
                     static_cast<uint32_t>(count),
                 "FRAME_CONTEXT"));
  if (!thread->frames) {
    vexovc1_log("vexovc1_dec", kLogError, "kq_malloc VC1FrameContext failed\n");
    detect_cpu_features();
    kq_free(thread, "THREAD_CONTEXT");
    return nullptr;
  }
  thread->frame_count = count;
  for (int32_t i = 0; i < count; ++i) {
    InitFrameContext(&thread->frames[i], thread, decoder);
    thread->frames[i].frame_parallel = thread->frame_parallel;
  }
  thread->last_used = thread->frames;
  if (thread->frame_parallel && vexovc1_init_frame_task_pool(thread)) {
    // Without frame workers the pictures decode on the caller's thread.
    vexovc1_log("vexovc1_dec", kLogError,
                "%s():%d, vexovc1 fpp thread init failed!\n",
                "vexovc1_thread_context_init", 138);
    vexovc1_stop_frame_pool(thread);
    vexovc1_thread_context_free(thread);
    return nullptr;
  }
  detect_cpu_features();
  return thread;
}

void vexovc1_thread_context_free(ThreadContext* thread) {
  if (!thread)
    return;
  vexovc1_frame_pipeline_drain(thread);
  vexovc1_thread_release_pictures(thread);
  vexovc1_stop_frame_pool(thread);
  for (int32_t i = 0; i < thread->frame_count; ++i)
    FreeFrameContext(&thread->frames[i]);
  kq_free(thread->frames, "FRAME_CONTEXT");
  kq_free(thread, "THREAD_CONTEXT");
}

int32_t vexovc1_frame_context_setup_picture(FrameContext* context) {
  const SequenceParameterSet* sps = context->active_sps;
  if (!sps || !context->active_pps) {
    vexovc1_log("vexovc1", kLogError, "no sps or pps in initiating context");
    return 1;
  }
  // Sample kernels exist for 8-bit 4:2:0 only: anything else is refused
  // before a kernel could run.
  if (sps->bit_depth_luma != 8 || sps->bit_depth_chroma[0] != 8 ||
      sps->chroma_format_idc != 1 || sps->separate_colour_plane_flag ||
      (sps->pcm_enabled_flag &&
       (sps->pcm_bit_depth_y > 8 || sps->pcm_bit_depth_c > 8))) {
    vexovc1_log("vexovc1", kLogError,
                "%s():%d, unsupported stream: bit depth %u, chroma format %u\n",
                "vexovc1_frame_context_setup_picture", 160, sps->bit_depth_luma,
                sps->chroma_format_idc);
    return 1;
  }
  const uint64_t width = sps->pic_width_in_luma_samples;
  const uint64_t height = sps->pic_height_in_luma_samples;
  // The largest pictures of H.265 (level 6.2): 35651584 luma samples, no
  // side above 16888.
  if (width * height > 35651584ull || width > 16888 || height > 16888) {
    vexovc1_log("vexovc1", kLogError, "%s():%d, picture too large\n",
                "vexovc1_frame_context_setup_picture", 170);
    return 1;
  }
  const uint64_t pixel = (width + 64) * (height + 64) +
                         ((height + 64) / 2) * ((width + 64) & ~1ull);
  const uint64_t columns = sps->pic_width_in_ctbs_y;
  const uint64_t rows = sps->pic_height_in_ctbs_y;
  const uint64_t w16 = (columns << sps->ctb_log2_size_y) / 16;
  const uint64_t h16 = (rows << sps->ctb_log2_size_y) / 16;
  const uint64_t info =
      w16 * h16 * 12 + 32 * columns * rows + columns * (128 * rows + 8) + 192;
  if (pixel > kMaxAllocLength || info > kMaxAllocLength ||
      72 * columns * rows > kMaxAllocLength) {
    vexovc1_log("vexovc1", kLogError, "%s():%d, picture too large\n",
                "vexovc1_frame_context_setup_picture", 175);
    return 1;
  }
  context->colour.bit_depth = static_cast<uint8_t>(sps->bit_depth_luma);
  context->colour.colour_primaries = sps->colour_primaries;
  context->colour.transfer_characteristics = sps->transfer_characteristics;
  context->colour.matrix_coeffs = sps->matrix_coeffs;
  context->colour.chroma_format_idc =
      static_cast<int32_t>(sps->chroma_format_idc);
  context->width = static_cast<int32_t>(width);
  context->height = static_cast<int32_t>(height);
  context->chroma_format_idc = static_cast<int32_t>(sps->chroma_format_idc);
  context->ctb_log2_size = static_cast<int32_t>(sps->ctb_log2_size_y);
  context->ctb_columns = static_cast<int32_t>(columns);
  context->ctb_rows = static_cast<int32_t>(rows);
  context->pixel_buffer_size = static_cast<uint32_t>(pixel);
  context->info_buffer_size = static_cast<uint32_t>(info);
  const uint32_t sao_size = static_cast<uint32_t>(72 * columns * rows);
  if (context->sao_param_capacity < sao_size) {
    kq_free(context->sao_param, "SAO_PARAM");
    context->sao_param_capacity = 0;
    context->sao_param =
        static_cast<uint8_t*>(kq_malloc(sao_size, "SAO_PARAM"));
    if (!context->sao_param) {
      vexovc1_log("vexovc1", kLogError, "kq_malloc sao buffer failed\n");
      return 1;
    }
    context->sao_param_capacity = sao_size;
  }
  const uint32_t pixel_size = static_cast<uint32_t>(pixel);
  if (sps->sps_curr_pic_ref_enabled_flag &&
      context->ibc_unfilter_capacity < pixel_size) {
    kq_free(context->ibc_unfilter_buffer, "IBC_UNFILTER_BUFFER");
    context->ibc_unfilter_capacity = 0;
    // Cleared once, so that the margins a chroma filter reads beside the
    // picture never hold stale memory.
    context->ibc_unfilter_buffer =
        static_cast<uint8_t*>(kq_mallocz(pixel_size, "IBC_UNFILTER_BUFFER"));
    if (!context->ibc_unfilter_buffer) {
      vexovc1_log("vexovc1", kLogError, "kq_malloc ibc buffer failed\n");
      return 1;
    }
    context->ibc_unfilter_capacity = pixel_size;
  }
  const uint32_t ctbs = static_cast<uint32_t>(columns * rows);
  if (context->deblock_params_capacity < ctbs) {
    kq_free(context->deblock_params, "DEBLOCK_PARAM");
    context->deblock_params_capacity = 0;
    context->deblock_params = static_cast<CtuDeblockParams*>(
        kq_malloc(static_cast<uint32_t>(sizeof(CtuDeblockParams)) * ctbs,
                  "DEBLOCK_PARAM"));
    if (!context->deblock_params) {
      vexovc1_log("vexovc1", kLogError, "kq_malloc deblock params failed\n");
      return 1;
    }
    context->deblock_params_capacity = ctbs;
  }
  return 0;
}

namespace {

// Sample counts of one set of temporary rows: a CTU's stretch of its last
// row is at most CtbSizeY + 4 luma samples (the last CTU of a row) and
// CtbSizeY / 2 + 1 chroma samples.
uint32_t TempRowLength(uint32_t ctb_size, int comp) {
  return comp ? ctb_size / 2 + 8 : ctb_size + 8;
}

}  // namespace

int32_t vexovc1_ctx_info_buffer_setup(LocalContext* local, int32_t rows) {
  const SequenceParameterSet* sps = local->sps;
  if (!sps || !local->pps) {
    vexovc1_log("vexovc1", kLogError, "no sps or pps in initiating context\n");
    return 1;
  }
  const uint32_t w = sps->pic_width_in_luma_samples;
  const uint32_t ctb = 1u << sps->ctb_log2_size_y;
  const uint32_t line_set = w + 2 * (w / 2 + 1);
  uint32_t temp_set = 0;
  for (int comp = 0; comp < 3; ++comp)
    temp_set += TempRowLength(ctb, comp);
  const uint64_t need =
      2ull * line_set + static_cast<uint64_t>(rows > 0 ? rows : 1) * temp_set;
  if (need > UINT32_MAX) {
    vexovc1_log("vexovc1", kLogError, "kq_malloc info buffer failed\n");
    return 1;
  }
  if (!local->ctx_info_buffer || local->ctx_info_capacity < need) {
    uint8_t* grown = static_cast<uint8_t*>(
        kq_malloc(static_cast<uint32_t>(need), "CTX_INFO_BUFFER"));
    if (!grown) {
      vexovc1_log("vexovc1", kLogError, "kq_malloc info buffer failed\n");
      return 1;
    }
    // Grown between the slices of a picture: the line buffers at the start
    // are kept.
    if (local->ctx_info_buffer)
      memcpy(grown, local->ctx_info_buffer, local->ctx_info_capacity);
    kq_free(local->ctx_info_buffer, "CTX_INFO_BUFFER");
    local->ctx_info_buffer = grown;
    local->ctx_info_capacity = static_cast<uint32_t>(need);
  }
  uint8_t* p = local->ctx_info_buffer;
  for (int parity = 0; parity < 2; ++parity) {
    local->deblock_lines[parity][0] = p;
    local->deblock_lines[parity][1] = p + w;
    local->deblock_lines[parity][2] = p + w + w / 2 + 1;
    p += line_set;
  }
  vexovc1_ctx_info_buffer_carve_row(local, local, 0);
  return 0;
}

void vexovc1_ctx_info_buffer_carve_row(const LocalContext* owner,
                                       LocalContext* row,
                                       int32_t index) {
  const uint32_t w = owner->sps->pic_width_in_luma_samples;
  const uint32_t ctb = 1u << owner->sps->ctb_log2_size_y;
  uint32_t temp_set = 0;
  for (int comp = 0; comp < 3; ++comp)
    temp_set += TempRowLength(ctb, comp);
  uint8_t* p = owner->ctx_info_buffer + 2 * (w + 2 * (w / 2 + 1)) +
               static_cast<size_t>(index) * temp_set;
  for (int comp = 0; comp < 3; ++comp) {
    row->deblock_temp[comp] = p;
    p += TempRowLength(ctb, comp);
  }
  if (row != owner) {
    for (int parity = 0; parity < 2; ++parity)
      for (int comp = 0; comp < 3; ++comp)
        row->deblock_lines[parity][comp] = owner->deblock_lines[parity][comp];
    // The buffer belongs to the owner only.
    row->ctx_info_buffer = nullptr;
    row->ctx_info_capacity = 0;
  }
}

}  // namespace vexovc1
