// The decoded picture buffer of one frame context: 33 picture slots, the
// initial reference lists of the current picture and the output state.
#ifndef CODECS_VEXOVC1_REF_MANAGER_H_
#define CODECS_VEXOVC1_REF_MANAGER_H_

#include <cstdint>

#include "codecs/vexovc1/parameter_sets.h"
#include "codecs/vexovc1/picture.h"
#include "codecs/vexovc1/slice_header.h"

namespace vexovc1 {

constexpr int kDpbSlots = 33;

struct ref_manager {
  DPB_PICTURE slots[kDpbSlots];
  DPB_PICTURE* initial_list[2][16];
  uint8_t initial_long_term[2][16];
  int32_t num_pic_total_curr;
  int32_t last_output_poc;
  INTERFACE_INNER_FRAME* output;
  DPB_PICTURE* output_picture;
  int32_t output_sequence;
};

DPB_PICTURE* ref_manger_get_availbale_frame(ref_manager* manager);
int32_t kq_vc1_make_ref_pic_lists_t(ref_manager* manager,
                                    int32_t sequence,
                                    const SequenceParameterSet* sps,
                                    const PictureParameterSet* pps,
                                    const SliceHeader* header,
                                    DPB_PICTURE* current);
int32_t kq_vc1_ref_pic_lists_modification_t(ref_manager* manager,
                                            const SequenceParameterSet* sps,
                                            const PictureParameterSet* pps,
                                            const SliceHeader* header,
                                            DPB_PICTURE* current);
void ref_manger_bump_output(ref_manager* manager,
                            int32_t sequence,
                            const SequenceParameterSet* sps,
                            const SliceHeader* header,
                            const DPB_PICTURE* current);
void ref_manger_flush_output(ref_manager* manager, int32_t sequence);
void ref_manger_mark_kept_output(ref_manager* manager,
                                 const SequenceParameterSet* sps,
                                 const DPB_PICTURE* current);
void ref_manger_mark_removable(ref_manager* manager,
                               int keep,
                               const DPB_PICTURE* current);
void ref_manger_mark_removable_new_picture(ref_manager* manager,
                                           int skip,
                                           int32_t nal_unit_type,
                                           const DPB_PICTURE* current);
void ref_manger_mark_removable_irap(ref_manager* manager,
                                    int skip,
                                    const DPB_PICTURE* current);
void ref_manger_empty_removed(ref_manager* manager, int release);
void ref_manger_release_dpb(ref_manager* manager);
// Frame-parallel decoding: `to` takes over the pictures of `from` (the
// records are copied; their buffers are shared, and each is freed once, by
// the manager that removed it). Slots `from` marked for removal stay empty
// here: `from` frees them itself. The output state starts empty.
void ref_manger_copy_dpb(ref_manager* to, const ref_manager* from);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_REF_MANAGER_H_
