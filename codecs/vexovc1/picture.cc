#include "codecs/vexovc1/picture.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

#include "codecs/vexovc1/block_grid.h"
#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace picture_internal {

// Asks for large pages over the whole 2 MiB pages inside a new sample
// buffer. Motion compensation reads a block's reference rows a stride
// apart, so with small pages nearly every other row of a block sits on
// another page; large pages keep those reads out of the page walker. Only
// a hint: without it (or where the system refuses) nothing changes.
void AdviseLargePages(uint8_t* buffer, size_t size) {
  constexpr uintptr_t kLarge = uintptr_t{2} << 20;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(buffer);
  const uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t last = (begin + size) & ~(kLarge - 1);
  if (last > first)
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace picture_internal

uint8_t* vexovc1_inner_frame_plane(const INTERFACE_INNER_FRAME* frame,
                                   int plane,
                                   int final_plane) {
  if (plane < 0 || plane > 2)
    return nullptr;
  if (!final_plane && frame->unfiltered_selector)
    return frame->unfiltered_planes[plane];
  return frame->planes[plane];
}

int32_t vexovc1_frame_alloc_buffers(FrameContext* context,
                                    DPB_PICTURE* picture) {
  const SequenceParameterSet* sps = context->active_sps;
  const uint32_t width = static_cast<uint32_t>(context->width);
  const uint32_t height = static_cast<uint32_t>(context->height);
  const uint32_t luma_stride = width + 64;
  const uint32_t chroma_stride = luma_stride / 2;
  picture->owner = context;
  INTERFACE_INNER_FRAME* frame = &picture->frame;
  frame->width = static_cast<int32_t>(width);
  frame->height = static_cast<int32_t>(height);
  frame->chroma_format_idc = context->chroma_format_idc;
  frame->strides[0] = static_cast<int32_t>(luma_stride);
  frame->strides[1] = frame->strides[2] = static_cast<int32_t>(chroma_stride);
  frame->pixel_buffer = nullptr;
  for (int i = 0; i < kSparePixelBuffers; ++i) {
    if (context->spare_pixel_buffers[i] &&
        context->spare_pixel_sizes[i] == context->pixel_buffer_size) {
      frame->pixel_buffer = context->spare_pixel_buffers[i];
      context->spare_pixel_buffers[i] = nullptr;
      break;
    }
  }
  if (!frame->pixel_buffer) {
    frame->pixel_buffer = static_cast<uint8_t*>(
        kq_malloc(context->pixel_buffer_size, "FRAME_BUFFER"));
    if (!frame->pixel_buffer) {
      vexovc1_log("vexovc1_frame", kLogError, "kq_malloc frame buffer error\n");
      return 1;
    }
    picture_internal::AdviseLargePages(frame->pixel_buffer,
                                       context->pixel_buffer_size);
  }
  frame->pixel_buffer_size = static_cast<int32_t>(context->pixel_buffer_size);
  uint8_t* base = frame->pixel_buffer;
  frame->planes[0] = base + 32 * luma_stride + 32;
  frame->planes[1] =
      base + luma_stride * (height + 64) + 16 * chroma_stride + 16;
  frame->planes[2] = frame->planes[1] + chroma_stride * ((height + 64) / 2);
  // Pictures that may refer to themselves keep their samples before the
  // in-loop filters in the frame context's second sample set, at the same
  // offsets.
  for (int i = 0; i < 4; ++i)
    frame->unfiltered_planes[i] = nullptr;
  frame->unfiltered_selector = 0;
  if (sps && sps->sps_curr_pic_ref_enabled_flag &&
      context->ibc_unfilter_buffer &&
      context->ibc_unfilter_capacity >= context->pixel_buffer_size) {
    for (int i = 0; i < 3; ++i)
      frame->unfiltered_planes[i] =
          context->ibc_unfilter_buffer + (frame->planes[i] - base);
  }
  frame->get_plane = &vexovc1_inner_frame_plane;
  if (sps) {
    frame->conf_win_left = static_cast<int32_t>(sps->conf_win_left_offset);
    frame->conf_win_right = static_cast<int32_t>(sps->conf_win_right_offset);
    frame->conf_win_top = static_cast<int32_t>(sps->conf_win_top_offset);
    frame->conf_win_bottom = static_cast<int32_t>(sps->conf_win_bottom_offset);
  }
  frame->pts = context->picture_pts;
  frame->dts = context->picture_dts;
  frame->info_buffer = static_cast<uint8_t*>(
      kq_malloc(context->info_buffer_size, "FRAME_INFO_BUFFER"));
  if (!frame->info_buffer) {
    vexovc1_log("vexovc1_frame", kLogError,
                "kq_malloc frame info buffer error\n");
    return 1;
  }
  frame->info_buffer_size = static_cast<int32_t>(context->info_buffer_size);
  const uint32_t columns = static_cast<uint32_t>(context->ctb_columns);
  const uint32_t rows = static_cast<uint32_t>(context->ctb_rows);
  const uint32_t w16 = (columns << context->ctb_log2_size) / 16;
  const uint32_t h16 = (rows << context->ctb_log2_size) / 16;
  uintptr_t start = reinterpret_cast<uintptr_t>(frame->info_buffer);
  uintptr_t progress = (start + 63) & ~static_cast<uintptr_t>(63);
  picture->progress = reinterpret_cast<int32_t*>(progress);
  memset(picture->progress, 0xFF, columns * 8u);
  picture->progress_columns = static_cast<int32_t>(columns);
  picture->ctb_log2_size = context->ctb_log2_size;
  uintptr_t motion = (start + 8u * columns + 127) & ~static_cast<uintptr_t>(63);
  picture->motion_field = reinterpret_cast<uint8_t*>(motion);
  reset_collocated_motion(picture, w16 * h16);
  uintptr_t poc_table = motion + w16 * h16 * 12u + 8;
  picture->ref_poc_table = reinterpret_cast<int32_t*>(poc_table);
  picture->long_term_table =
      reinterpret_cast<uint8_t*>(poc_table + columns * rows * 128u + 8);
  frame->ref_count = 1;
  return 0;
}

void reset_collocated_motion(DPB_PICTURE* picture, uint32_t cells) {
  // No list flags, both reference codes 15, intra mode DC, zero vectors.
  BlockGridCell cell;
  cell.info = (15u << kGridRef0Shift) | (15u << kGridRef1Shift) |
              (1u << kGridModeShift);
  memset(cell.mv, 0, sizeof(cell.mv));
  BlockGridCell* field =
      reinterpret_cast<BlockGridCell*>(picture->motion_field);
  for (uint32_t i = 0; i < cells; ++i)
    field[i] = cell;
}

void vexovc1_frame_free_buffers(DPB_PICTURE* picture) {
  FrameContext* owner = picture->owner;
  for (int i = 0;
       owner && picture->frame.pixel_buffer && i < kSparePixelBuffers; ++i) {
    if (!owner->spare_pixel_buffers[i]) {
      owner->spare_pixel_buffers[i] = picture->frame.pixel_buffer;
      owner->spare_pixel_sizes[i] =
          static_cast<uint32_t>(picture->frame.pixel_buffer_size);
      picture->frame.pixel_buffer = nullptr;
      break;
    }
  }
  kq_free(picture->frame.pixel_buffer, "InnerFrame_buffer");
  picture->frame.pixel_buffer = nullptr;
  kq_free(picture->frame.info_buffer, "FRAME_INFO_BUFFER");
  picture->frame.info_buffer = nullptr;
}

void vexovc1_frame_progress_set(DPB_PICTURE* picture,
                                int32_t first_column,
                                int32_t end_column,
                                int32_t row,
                                int kind) {
  FrameContext* owner = picture->owner;
  if (!owner || first_column < 0 || !picture->progress ||
      end_column > picture->progress_columns)
    return;
  // Progress only grows: a read outside the mutex is at worst stale.
  if (row < __atomic_load_n(&picture->progress[first_column * 2 + kind],
                            __ATOMIC_ACQUIRE))
    return;
  pthread_mutex_lock(&owner->progress_mutex);
  for (int32_t c = first_column; c < end_column; ++c)
    __atomic_store_n(&picture->progress[c * 2 + kind], row + 1,
                     __ATOMIC_RELEASE);
  pthread_cond_broadcast(&owner->progress_cond);
  pthread_mutex_unlock(&owner->progress_mutex);
}

void vexovc1_frame_progress_finish(DPB_PICTURE* picture, int32_t columns) {
  FrameContext* owner = picture->owner;
  if (!owner || !picture->progress)
    return;
  if (columns > picture->progress_columns)
    columns = picture->progress_columns;
  pthread_mutex_lock(&owner->progress_mutex);
  for (int32_t c = 0; c < columns * 2; ++c)
    __atomic_store_n(&picture->progress[c], 2147483647, __ATOMIC_RELEASE);
  pthread_cond_broadcast(&owner->progress_cond);
  pthread_mutex_unlock(&owner->progress_mutex);
}

int32_t vexovc1_frame_wait_line(DPB_PICTURE* picture,
                                int32_t column,
                                int32_t row,
                                int kind) {
  FrameContext* owner = picture->owner;
  if (!owner || !picture->progress || column < 0 ||
      column >= picture->progress_columns)
    return 0;
  int32_t* slot = &picture->progress[column * 2 + kind];
  if (row < __atomic_load_n(slot, __ATOMIC_ACQUIRE))
    return 0;
  pthread_mutex_lock(&owner->progress_mutex);
  while (row >= __atomic_load_n(slot, __ATOMIC_ACQUIRE))
    pthread_cond_wait(&owner->progress_cond, &owner->progress_mutex);
  pthread_mutex_unlock(&owner->progress_mutex);
  return 0;
}

int32_t vexovc1_frame_check_line(DPB_PICTURE* picture,
                                 int32_t column,
                                 int32_t row,
                                 int kind) {
  if (!picture->progress || column < 0 || column >= picture->progress_columns)
    return 1;
  return row >= __atomic_load_n(&picture->progress[column * 2 + kind],
                                __ATOMIC_ACQUIRE)
             ? 1
             : 0;
}

void vexovc1_select_line_wait(LineWaitFn* slot, int frame_parallel) {
  *slot = frame_parallel ? &vexovc1_frame_wait_line : &vexovc1_frame_check_line;
}

}  // namespace vexovc1
