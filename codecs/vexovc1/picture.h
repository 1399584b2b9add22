// Decoded pictures: the picture record of a DPB slot, its frame descriptor,
// sample and information buffers, and the line progress that lets one thread
// wait for the rows of a reference picture another thread produces.
#ifndef CODECS_VEXOVC1_PICTURE_H_
#define CODECS_VEXOVC1_PICTURE_H_

#include <cstdint>

namespace vexovc1 {

struct FrameContext;

// What the output frame reports of the sequence a picture belongs to.
struct SequenceColourInfo {
  uint8_t bit_depth;
  int32_t colour_primaries;
  int32_t transfer_characteristics;
  int32_t matrix_coeffs;
  int32_t chroma_format_idc;
};

struct INTERFACE_INNER_FRAME {
  uint8_t* pixel_buffer;  // "FRAME_BUFFER"
  uint8_t* info_buffer;   // "FRAME_INFO_BUFFER"
  int32_t pixel_buffer_size;
  int32_t info_buffer_size;
  uint8_t* planes[4];
  uint8_t* unfiltered_planes[4];
  int32_t strides[4];
  int32_t width;
  int32_t height;
  int32_t chroma_format_idc;
  int64_t pts;
  int64_t dts;
  int32_t ref_count;
  int32_t output_poc;
  uint8_t* (*get_plane)(const INTERFACE_INNER_FRAME* frame,
                        int plane,
                        int final_plane);
  int32_t conf_win_left;
  int32_t conf_win_right;
  int32_t conf_win_top;
  int32_t conf_win_bottom;
  int32_t slice_type;
  uint8_t slice_scc_ref_pic_flag;
  uint8_t unfiltered_selector;
};

enum PictureFlags : int32_t {
  kPicNeededForOutput = 1,
  kPicShortTermRef = 2,
  kPicLongTermRef = 4,
  kPicKeptForOutput = 8,
};

struct DPB_PICTURE {
  int32_t* progress;  // two counters per CTB column
  FrameContext* owner;
  uint8_t* motion_field;
  int32_t* ref_poc_table;
  uint8_t* long_term_table;
  int32_t poc;
  int32_t sequence;
  int32_t flags;
  DPB_PICTURE* ref_list[2][16];
  int32_t ref_poc[2][16];
  uint8_t ref_is_long_term[2][16];
  INTERFACE_INNER_FRAME frame;
  uint8_t removal_mark;
  // Frame-parallel decoding: the picture's slice data failed after later
  // frame contexts had copied its record; it is never output.
  uint8_t failed;
  int32_t progress_columns;
  int32_t ctb_log2_size;  // layout of the motion field and POC tables
};

uint8_t* vexovc1_inner_frame_plane(const INTERFACE_INNER_FRAME* frame,
                                   int plane,
                                   int final_plane);
// Allocates the buffers of `picture` for the frame context's current
// geometry; 0, or 1 after logging.
int32_t vexovc1_frame_alloc_buffers(FrameContext* context,
                                    DPB_PICTURE* picture);
// Sets the first `cells` cells of the picture's motion field to "no
// motion": areas no slice reaches give no temporal candidate.
void reset_collocated_motion(DPB_PICTURE* picture, uint32_t cells);
void vexovc1_frame_free_buffers(DPB_PICTURE* picture);
void vexovc1_frame_progress_set(DPB_PICTURE* picture,
                                int32_t first_column,
                                int32_t end_column,
                                int32_t row,
                                int kind);
void vexovc1_frame_progress_finish(DPB_PICTURE* picture, int32_t columns);
int32_t vexovc1_frame_wait_line(DPB_PICTURE* picture,
                                int32_t column,
                                int32_t row,
                                int kind);
int32_t vexovc1_frame_check_line(DPB_PICTURE* picture,
                                 int32_t column,
                                 int32_t row,
                                 int kind);

// How a decoding context waits for a reference picture's row: blocking
// (`vexovc1_frame_wait_line`) when other frame contexts may still be
// decoding the reference, else the test (`vexovc1_frame_check_line`),
// whose non-zero result fails the reading block.
using LineWaitFn = int32_t (*)(DPB_PICTURE* picture,
                               int32_t column,
                               int32_t row,
                               int kind);
void vexovc1_select_line_wait(LineWaitFn* slot, int frame_parallel);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_PICTURE_H_
