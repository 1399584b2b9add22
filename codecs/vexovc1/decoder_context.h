// The contexts behind a VexoVC1 decoder handle: the decoder context, its
// thread context, the frame contexts (one per picture in flight) and the
// local (slice decoding) context of each frame context.
//
// With frame-parallel decoding the thread context holds N frame contexts:
// the caller's thread parses the headers of each access unit on the next
// free one and queues its slice data on the frame workers, which decode up
// to N pictures at once; a picture waits on the line progress of the
// reference pictures it reads. Without it one frame context decodes the
// pictures one after the other on the caller's thread. With wavefronts
// enabled each frame context owns a pool of wavefront workers that decode
// the CTU rows of wavefront slices at once. The progress mutex and
// condition guard the progress tables of the pictures the frame context
// owns and the row progress of a wavefront slice.
#ifndef CODECS_VEXOVC1_DECODER_CONTEXT_H_
#define CODECS_VEXOVC1_DECODER_CONTEXT_H_

#include <pthread.h>

#include <cstdint>

#include "codecs/vexovc1/bit_reader.h"
#include "codecs/vexovc1/block_grid.h"
#include "codecs/vexovc1/block_info.h"
#include "codecs/vexovc1/cabac_decoder.h"
#include "codecs/vexovc1/deblock_kernels.h"
#include "codecs/vexovc1/intra_kernel_table.h"
#include "codecs/vexovc1/main_kernel_table.h"
#include "codecs/vexovc1/nal_unit.h"
#include "codecs/vexovc1/palette_kernels.h"
#include "codecs/vexovc1/palette_syntax.h"
#include "codecs/vexovc1/parameter_sets.h"
#include "codecs/vexovc1/picture.h"
#include "codecs/vexovc1/ref_manager.h"
#include "codecs/vexovc1/sao_kernel_table.h"
#include "codecs/vexovc1/slice_header.h"
#include "codecs/vexovc1/thread_pool.h"

namespace vexovc1 {

struct ThreadContext;
struct DecContext;

constexpr int kSparePixelBuffers = 4;

struct LocalContext {
  int32_t nal_unit_type;
  int32_t temporal_id;
  VideoParameterSet* vps;
  SequenceParameterSet* sps;
  PictureParameterSet* pps;
  int32_t poc;
  SliceHeader header;  // copy; the entry point table is not owned
  BitReader reader;
  CabacDecoder cabac;
  ContextStates states;
  DPB_PICTURE* current;
  int initialised;
  int32_t error;
  // Where the last parsed slice segment ended: its last CTB and the octets
  // of data left after its terminating bin.
  uint32_t last_ctb_addr;
  int32_t trailing_octets;
  // Context states saved after the second CTU of a row (wavefronts).
  ContextStates wpp_saved;
  // QpY of the last coding unit decoded (the QP predictor's fallback).
  int32_t qp_y_prev;
  MainKernelTable main_kernel_table;
  IntraKernelTable intra_kernel_table;
  DeblockKernels deblock_kernel_table;
  SaoKernelTable sao_kernel_table;
  // Inputs of the intra prediction driver for the block being predicted:
  // its neighbour mask (IntraNeighbour bits), the luma and chroma modes,
  // and the block grid read under constrained intra prediction.
  uint32_t intra_neighbours;
  int32_t intra_luma_mode;
  int32_t intra_chroma_mode;
  const BlockInfo* intra_blocks;
  int32_t intra_blocks_stride;
  // Palette and index map of the palette coding unit being decoded.
  PaletteState palette_state;
  // Palette predictor: the active buffer and the one that receives the
  // update after each palette coding unit; they swap.
  PalettePredictor palette_predictor[2];
  int32_t palette_active;
  // Palette predictor saved with `wpp_saved` (wavefronts).
  PalettePredictor wpp_saved_palette;
  // Wait for a reference picture's row (vexovc1_select_line_wait).
  LineWaitFn line_wait;
  // "CTX_INFO_BUFFER", owned by the frame context's own local context (the
  // row contexts of a wavefront slice point into it): the deblocking line
  // buffers, two sets selected by the parity of the CTB row, each a luma
  // and two chroma rows as wide as the picture, followed by one set of
  // temporary rows (CtbSizeY + 8 luma and CtbSizeY / 2 + 8 chroma samples
  // each) per wavefront row.
  uint8_t* ctx_info_buffer;
  uint32_t ctx_info_capacity;
  uint8_t* deblock_lines[2][3];
  uint8_t* deblock_temp[3];
  // Set of `sao_filter_ctb` column and temporary buffers this context's
  // CTB row uses (wavefront rows filter side by side).
  int32_t sao_slot;
};

enum FrameState : int32_t { kFrameIdle = 0, kFrameBusy = 1, kFrameDone = 2 };

struct FrameContext {
  ThreadContext* thread;
  LocalContext local;
  // Current input.
  const uint8_t* data;
  int32_t size;
  int32_t drop_non_ref;
  float drop_ratio;
  int64_t pts;
  int64_t dts;
  int64_t picture_pts;
  int64_t picture_dts;
  // Results.
  int32_t error;
  int32_t output_ready;
  // Settings.
  int frame_parallel;
  int wpp_enable;
  int wpp_threads;
  int variant;
  NalUnitTable nals;
  // Frame header state.
  int initialised;
  int has_slice;
  // First slice segments of pictures seen in the access unit; more than one
  // makes the access unit damaged.
  int32_t pictures_in_unit;
  int32_t current_nal_type;
  int skip;
  int after_eos;
  int32_t irap_poc;
  int32_t pictures_started;
  int32_t cvs_id;
  int drop_all;
  float stored_drop_ratio;
  int32_t skipped_count;
  int32_t decoded_count;
  int32_t prev_tid0_poc;
  SliceHeader scratch;
  // Parameter sets.
  VideoParameterSet* vps[kMaxVps];
  SequenceParameterSet* sps[kMaxSps];
  PictureParameterSet* pps[kMaxPps];
  VideoParameterSet* active_vps;
  SequenceParameterSet* active_sps;
  PictureParameterSet* active_pps;
  int32_t vps_count;
  int32_t sps_count;
  int32_t pps_count;
  ref_manager refs;
  // Picture-derived values.
  int32_t width;
  int32_t height;
  int32_t chroma_format_idc;
  int32_t ctb_log2_size;
  int32_t ctb_columns;
  int32_t ctb_rows;
  uint32_t pixel_buffer_size;
  uint32_t info_buffer_size;
  SequenceColourInfo colour;  // of the SPS active at the last picture start
  uint8_t* sao_param;         // "SAO_PARAM", 72 octets per CTB
  uint32_t sao_param_capacity;
  // "IBC_UNFILTER_BUFFER": the second sample set of pictures that refer to
  // themselves (the samples before the in-loop filters), laid out as a
  // picture's sample buffer; allocated when the SPS enables it.
  uint8_t* ibc_unfilter_buffer;
  uint32_t ibc_unfilter_capacity;
  // "DEBLOCK_PARAM": one entry per CTB, cleared at every picture start.
  CtuDeblockParams* deblock_params;
  uint32_t deblock_params_capacity;  // entries
  uint8_t* cu_grid;  // "CU_GRID": depth, skip and intra mode per 4x4
  uint32_t cu_grid_capacity;
  // Reconstruction records of the current picture.
  BlockInfo* blocks;  // "BLOCK_INFO", one per 4x4 block
  // "FRAME_CONTEXT_INFO_BUF": the compact block grid whose 16x16 anchors
  // become the picture's motion field, one cell per 4x4 block.
  BlockGridCell* grid;
  uint32_t grid_capacity;
  uint32_t blocks_capacity;
  // `blocks` and `cu_grid` are not cleared per picture: every cell of a
  // decoded CTB is written while it decodes, and the CTBs no slice reaches
  // are cleared when a later slice or the picture's end passes them. Cells
  // outside the picture are never written: they keep the values of the
  // last whole clear, made for this geometry (luma width and height, CTB
  // size); all 0 when the buffers are new.
  uint32_t records_clear_width;
  uint32_t records_clear_height;
  uint32_t records_clear_ctb_log2;
  // Tile-scan address before which every CTB of the current picture holds
  // decoded or cleared records.
  uint32_t records_reached_ts;
  SliceRecon* slices;  // "SLICE_RECON", one per slice of the picture
  CtbRecon* ctbs;      // "CTB_RECON", one per CTB
  uint32_t slices_capacity;
  int32_t slice_count;
  // CTB rows of the current picture through the in-loop filters; -1 when
  // the picture is filtered whole at its end (8x8 CTBs, tiles).
  int32_t filtered_rows;
  uint8_t* filter_copy;  // "FILTER_COPY": deblocked samples for SAO
  uint32_t filter_copy_capacity;
  // "SAO_CTB_BUFFER": the line, column and row copies of `sao_filter_ctb`.
  uint8_t* sao_ctb_buffer;
  uint32_t sao_ctb_buffer_capacity;
  // Sample buffers of released pictures kept for the next pictures of the
  // same size, so that decoding does not map fresh memory every picture.
  uint8_t* spare_pixel_buffers[kSparePixelBuffers];
  uint32_t spare_pixel_sizes[kSparePixelBuffers];
  DPB_PICTURE* current;
  // Reference lists of the slice being decoded, built by the slice data
  // decoder here rather than in the current picture's record, which the
  // next frame context copies while this one decodes.
  DPB_PICTURE slice_lists;
  // Threads.
  TaskRing wpp_ring;
  ThreadSet wpp_pool;
  int32_t wpp_pool_ready;
  LocalContext* wpp_contexts;  // "VC1_CONTEXT": rows 1.. of a slice
  int32_t wpp_context_count;
  int32_t error_bits;  // OR of the failed tasks' results (state mutex)
  int32_t error_seen;
  int32_t state;
  pthread_mutex_t state_mutex;
  pthread_cond_t state_cond;
  pthread_mutex_t progress_mutex;
  pthread_cond_t progress_cond;
};

struct ThreadContext {
  DecContext* decoder;
  FrameContext* frames;
  int32_t frame_count;
  FrameContext* last_used;  // collected last: its output is returned
  // Frame-parallel pipeline (frame_parallel set): the frame ring of
  // frame_count + 1 tasks and its workers; the context started last (-1
  // before the first), the next one to start and the oldest one not yet
  // collected.
  int frame_parallel;
  TaskRing frame_ring;
  ThreadSet frame_pool;
  int32_t frame_pool_ready;
  int32_t started_last;
  int32_t next_start;
  int32_t next_collect;
  int32_t in_flight;
};

enum DecoderState : int32_t {
  kDecoderOpened = 0,
  kDecoderDecoding = 1,
  kDecoderResync = 2,
  kDecoderClosing = 3,
};

struct DecContext {
  ThreadContext* thread;
  int variant;
  int frame_parallel_enable;
  int frame_parallel_threads;
  int wpp_enable;
  int wpp_threads;
  int error_resync;
  int32_t state;
};

// Builds the thread context and its frame context; null when the thread
// context cannot be allocated.
ThreadContext* vexovc1_thread_context_init(DecContext* decoder);
void vexovc1_thread_context_free(ThreadContext* thread);

// Picture-level setup at the first slice segment of a picture: geometry
// from the active SPS and the frame-level buffers. 0, or 1 after logging
// (also for sequences the sample kernels cannot decode).
int32_t vexovc1_frame_context_setup_picture(FrameContext* context);

// Fills the frame context's local context at the first slice segment of a
// picture: the active parameter sets, the current picture, the line wait
// and the kernel records for the sequence's bit depth. 0; 1 after logging
// when no SPS, PPS or picture is active.
// Sizes `CTX_INFO_BUFFER` of `local` (the frame context's own local
// context) for the active picture width and CTB size with temporary rows
// for `rows` wavefront rows, and points the line buffers and the first set
// of temporary rows into it. 0; 1 after logging ("no sps or pps in
// initiating context", "kq_malloc info buffer failed").
int32_t vexovc1_ctx_info_buffer_setup(LocalContext* local, int32_t rows);
// Points the temporary rows of `row` (a row context copied from the frame
// context's local context) at set `index` of that context's buffer.
void vexovc1_ctx_info_buffer_carve_row(const LocalContext* owner,
                                       LocalContext* row,
                                       int32_t index);

int32_t vexovc1_local_context_init(FrameContext* context,
                                   LocalContext* local,
                                   const SliceHeader& header,
                                   int32_t nal_unit_type,
                                   int32_t temporal_id);

// Decodes the access unit of `context` (data null or empty: flush). Mode 0
// decodes it on the caller's thread; mode 1 (frame-parallel) parses the
// headers and queues the slice data on the frame ring.
int32_t kq_vc1_decode_frame(FrameContext* context, int mode);
int32_t vexovc1_decode_frame_header(FrameContext* context);
int32_t vexovc1_decode_frame_data(FrameContext* context);

// Frame-parallel pipeline. `vexovc1_frame_parallel_decode` starts the
// packet's picture on the next frame context (or, without data, flushes)
// and collects the oldest context when it must or can; *ready tells
// whether the context collected last (thread->last_used) has an output
// picture. Returns the error bits of the collected contexts.
// The packet has been copied into frames[next_start] when `has_packet`.
int32_t vexovc1_frame_parallel_decode(ThreadContext* thread,
                                      int has_packet,
                                      int* ready);
// The new context takes over the stream state and the DPB of the previous
// one. 0; 1 on an allocation failure.
int32_t vexovc1_frame_context_inherit(FrameContext* context,
                                      const FrameContext* previous);
// Waits for every started context, empties the pictures they removed and
// the frame ring.
void vexovc1_frame_pipeline_drain(ThreadContext* thread);
// Releases every picture of the decoded picture buffer: those of the
// context started last, which holds the stream's current buffer; the
// other contexts hold copies, which are cleared without releasing.
void vexovc1_thread_release_pictures(ThreadContext* thread);
int32_t vexovc1_init_frame_task_pool(ThreadContext* thread);
void vexovc1_stop_frame_pool(ThreadContext* thread);

// Probes the processor's vector units (CPUID, and XGETBV for AVX2).
void detect_cpu_features();
extern uint8_t cpu_has_avx2;
extern uint8_t cpu_has_sse42;

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_DECODER_CONTEXT_H_
