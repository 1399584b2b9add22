#include "codecs/vexovc1/ref_manager.h"

#include <climits>
#include <cstring>

#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace {

bool Occupied(const DPB_PICTURE& p) {
  return p.frame.pixel_buffer != nullptr;
}

bool IsLastOutput(const ref_manager* m, const DPB_PICTURE& p) {
  return p.poc == m->last_output_poc && p.sequence == m->output_sequence;
}

void Output(ref_manager* m, DPB_PICTURE* p) {
  m->output = &p->frame;
  m->output_picture = p;
  p->frame.output_poc = p->poc;
  m->last_output_poc = p->poc;
  p->flags &= ~(kPicNeededForOutput | kPicKeptForOutput);
}

// Smallest POC among the waiting pictures of a sequence; returns the count.
int Waiting(ref_manager* m, int32_t sequence, DPB_PICTURE** first) {
  int count = 0;
  *first = nullptr;
  for (DPB_PICTURE& p : m->slots) {
    if (!Occupied(p) || p.removal_mark || p.sequence != sequence ||
        !(p.flags & kPicNeededForOutput))
      continue;
    ++count;
    if (!*first || p.poc < (*first)->poc)
      *first = &p;
  }
  return count;
}

}  // namespace

DPB_PICTURE* ref_manger_get_availbale_frame(ref_manager* manager) {
  for (DPB_PICTURE& p : manager->slots) {
    if (!Occupied(p)) {
      memset(&p, 0, sizeof(p));
      return &p;
    }
  }
  vexovc1_log("ref", kLogError, "%s():%d, no place in DPB\n",
              "ref_manger_get_availbale_frame", 40);
  return nullptr;
}

int32_t kq_vc1_make_ref_pic_lists_t(ref_manager* m,
                                    int32_t sequence,
                                    const SequenceParameterSet* sps,
                                    const PictureParameterSet* pps,
                                    const SliceHeader* header,
                                    DPB_PICTURE* current) {
  memset(m->initial_long_term, 0, sizeof(m->initial_long_term));
  memset(m->initial_list, 0, sizeof(m->initial_list));
  m->num_pic_total_curr = 0;
  for (DPB_PICTURE& p : m->slots) {
    if (Occupied(p) && &p != current)
      p.flags &= ~(kPicShortTermRef | kPicLongTermRef);
  }
  DPB_PICTURE* before[kMaxStRpsEntries];
  DPB_PICTURE* after[kMaxStRpsEntries];
  DPB_PICTURE* lt[kMaxLongTermEntries + 1];
  int n_before = 0, n_after = 0, n_lt = 0, n_lt_missing = 0;
  bool found_negative_or_lt = false;
  const StRps* rps = active_st_rps(header, sps);
  const int32_t poc = header->pic_order_cnt_val;
  for (int k = 0; k < rps->num_delta_pocs && k < kMaxStRpsEntries; ++k) {
    const bool negative = k < rps->num_negative_pics;
    const int32_t target =
        static_cast<int32_t>(static_cast<int64_t>(poc) + rps->delta_poc[k]);
    DPB_PICTURE* found = nullptr;
    for (DPB_PICTURE& p : m->slots) {
      if (&p != current && Occupied(p) && !p.removal_mark && p.poc == target &&
          p.sequence == sequence) {
        found = &p;
        break;
      }
    }
    if (found) {
      found->flags |= kPicShortTermRef;
      if (negative)
        found_negative_or_lt = true;
      if (rps->used_by_curr_pic[k]) {
        if (negative)
          before[n_before++] = found;
        else
          after[n_after++] = found;
      }
    } else if (rps->used_by_curr_pic[k]) {
      vexovc1_log("ref", kLogError,
                  "%s():%d, Current poc:%d, reference picture (poc = %d) not "
                  "found\n",
                  "kq_vc1_make_ref_pic_lists_t", negative ? 67 : 85, poc,
                  target);
      return 1;
    }
  }
  const uint32_t max_lsb_mask =
      sps->log2_max_pic_order_cnt_lsb >= 32
          ? 0xFFFFFFFFu
          : (1u << sps->log2_max_pic_order_cnt_lsb) - 1;
  for (int i = 0; i < header->num_long_term && i < kMaxLongTermEntries; ++i) {
    uint32_t mask =
        header->delta_poc_msb_present_flag[i] ? 0xFFFFFFFFu : max_lsb_mask;
    DPB_PICTURE* found = nullptr;
    for (DPB_PICTURE& p : m->slots) {
      if (&p != current && Occupied(p) && !p.removal_mark &&
          (static_cast<uint32_t>(p.poc) & mask) ==
              (static_cast<uint32_t>(header->poc_lt[i]) & mask)) {
        found = &p;
        break;
      }
    }
    if (found) {
      found->flags |= kPicLongTermRef;
      found_negative_or_lt = true;
      if (header->used_by_curr_pic_lt[i])
        lt[n_lt++] = found;
    } else if (header->used_by_curr_pic_lt[i]) {
      lt[n_lt++] = nullptr;
      ++n_lt_missing;
    }
  }
  if (n_lt_missing) {
    if (found_negative_or_lt) {
      vexovc1_log("ref", kLogError,
                  "%s():%d, long term reference picture not found\n",
                  "kq_vc1_make_ref_pic_lists_t", 152);
      return 1;
    }
    n_lt = 0;
  }
  if (pps->pps_curr_pic_ref_enabled_flag && current) {
    current->flags |= kPicLongTermRef;
    lt[n_lt++] = current;
  }
  const int total = n_before + n_after + n_lt;
  // The initial lists hold 16 entries: a slice using more is corrupt.
  if (total > 16) {
    vexovc1_log("ref", kLogError, "%s():%d, too many reference pictures\n",
                "kq_vc1_make_ref_pic_lists_t", 170);
    return 1;
  }
  int i0 = 0, i1 = 0;
  for (int i = 0; i < n_before; ++i)
    m->initial_list[0][i0++] = before[i];
  for (int i = 0; i < n_after; ++i)
    m->initial_list[0][i0++] = after[i];
  for (int i = 0; i < n_after; ++i)
    m->initial_list[1][i1++] = after[i];
  for (int i = 0; i < n_before; ++i)
    m->initial_list[1][i1++] = before[i];
  for (int i = 0; i < n_lt; ++i) {
    m->initial_long_term[0][i0] = 1;
    m->initial_list[0][i0++] = lt[i];
    m->initial_long_term[1][i1] = 1;
    m->initial_list[1][i1++] = lt[i];
  }
  m->num_pic_total_curr = total;
  return 0;
}

int32_t kq_vc1_ref_pic_lists_modification_t(ref_manager* m,
                                            const SequenceParameterSet* /*sps*/,
                                            const PictureParameterSet* pps,
                                            const SliceHeader* header,
                                            DPB_PICTURE* current) {
  const int n = m->num_pic_total_curr;
  memset(current->ref_list, 0, sizeof(current->ref_list));
  for (int list = 0; list < 2; ++list) {
    uint32_t count = header->num_ref_idx_active[list];
    if (count > 16)
      count = 16;
    if (count == 0)
      continue;
    if (n == 0) {
      vexovc1_log("ref", kLogError, "%s():%d, no reference pictures\n",
                  "kq_vc1_ref_pic_lists_modification_t", list ? 229 : 198);
      return 1;
    }
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t idx = header->ref_pic_list_modification_flag[list]
                         ? header->list_entry[list][i] % n
                         : i % n;
      DPB_PICTURE* p = m->initial_list[list][idx];
      // A reference of another size would be read out of its bounds.
      if (p && p != current &&
          (p->frame.width != current->frame.width ||
           p->frame.height != current->frame.height)) {
        vexovc1_log("ref", kLogError,
                    "%s():%d, reference picture (poc = %d) has another size\n",
                    "kq_vc1_ref_pic_lists_modification_t", 210, p->poc);
        return 1;
      }
      current->ref_list[list][i] = p;
      current->ref_poc[list][i] = p ? p->poc : 0;
      current->ref_is_long_term[list][i] = m->initial_long_term[list][idx];
    }
    if (list == 0 && !header->ref_pic_list_modification_flag[0] &&
        pps->pps_curr_pic_ref_enabled_flag && static_cast<int>(count) < n) {
      current->ref_list[0][count - 1] = current;
      current->ref_poc[0][count - 1] = current->poc;
      current->ref_is_long_term[0][count - 1] = 1;
    }
  }
  return 0;
}

void ref_manger_bump_output(ref_manager* m,
                            int32_t sequence,
                            const SequenceParameterSet* sps,
                            const SliceHeader* header,
                            const DPB_PICTURE* current) {
  m->output = nullptr;
  m->output_picture = nullptr;
  while (m->output_sequence <= sequence) {
    if (header->no_output_of_prior_pics_flag) {
      for (DPB_PICTURE& p : m->slots) {
        if (Occupied(p) && &p != current && p.sequence == m->output_sequence &&
            p.poc != header->pic_order_cnt_val &&
            !(p.flags & kPicKeptForOutput))
          p.flags &= ~kPicNeededForOutput;
      }
    }
    DPB_PICTURE* first = nullptr;
    int count = Waiting(m, m->output_sequence, &first);
    if (m->output_sequence == sequence) {
      int32_t reorder = sps->max_num_reorder_pics[sps->sps_max_sub_layers - 1];
      if (first && count > reorder)
        Output(m, first);
      return;
    }
    if (first) {
      Output(m, first);
      return;
    }
    ++m->output_sequence;
  }
}

void ref_manger_flush_output(ref_manager* m, int32_t sequence) {
  m->output = nullptr;
  m->output_picture = nullptr;
  while (m->output_sequence <= sequence) {
    DPB_PICTURE* first = nullptr;
    Waiting(m, m->output_sequence, &first);
    if (first) {
      Output(m, first);
      return;
    }
    if (m->output_sequence == sequence)
      return;
    ++m->output_sequence;
  }
}

void ref_manger_mark_kept_output(ref_manager* m,
                                 const SequenceParameterSet* sps,
                                 const DPB_PICTURE* current) {
  int count = 0;
  int32_t smallest = INT_MAX;
  for (DPB_PICTURE& p : m->slots) {
    if (!Occupied(p) || &p == current || p.sequence != m->output_sequence)
      continue;
    if (p.flags)
      ++count;
    if (p.flags == kPicNeededForOutput && p.poc < smallest)
      smallest = p.poc;
  }
  if (count < sps->max_dec_pic_buffering[sps->sps_max_sub_layers - 1])
    return;
  for (DPB_PICTURE& p : m->slots) {
    if (Occupied(p) && &p != current && p.sequence == m->output_sequence &&
        (p.flags & kPicNeededForOutput) && p.poc <= smallest)
      p.flags |= kPicKeptForOutput;
  }
}

namespace {

void ClearMarks(ref_manager* m) {
  for (DPB_PICTURE& p : m->slots)
    p.removal_mark = 0;
}

template <typename Pred>
void MarkWhere(ref_manager* m, const DPB_PICTURE* current, Pred pred) {
  for (DPB_PICTURE& p : m->slots) {
    if (Occupied(p) && &p != current && !IsLastOutput(m, p) && pred(p))
      p.removal_mark = 1;
  }
}

}  // namespace

void ref_manger_mark_removable(ref_manager* m,
                               int keep,
                               const DPB_PICTURE* current) {
  ClearMarks(m);
  if (keep)
    return;
  MarkWhere(m, current, [](const DPB_PICTURE& p) { return p.flags == 0; });
}

void ref_manger_mark_removable_new_picture(ref_manager* m,
                                           int skip,
                                           int32_t nal_unit_type,
                                           const DPB_PICTURE* current) {
  ClearMarks(m);
  if (skip)
    return;
  if (nal_unit_type >= 16 && nal_unit_type <= 20) {
    MarkWhere(m, current, [](const DPB_PICTURE& p) {
      return !(p.flags & kPicNeededForOutput);
    });
  } else {
    MarkWhere(m, current, [](const DPB_PICTURE& p) { return p.flags == 0; });
  }
}

void ref_manger_mark_removable_irap(ref_manager* m,
                                    int skip,
                                    const DPB_PICTURE* current) {
  ClearMarks(m);
  if (skip)
    return;
  MarkWhere(m, current, [](const DPB_PICTURE& p) {
    return !(p.flags & kPicNeededForOutput);
  });
}

void ref_manger_empty_removed(ref_manager* m, int release) {
  for (DPB_PICTURE& p : m->slots) {
    if (!p.removal_mark)
      continue;
    if (release && Occupied(p) && --p.frame.ref_count <= 0)
      vexovc1_frame_free_buffers(&p);
    if (m->output_picture == &p) {
      m->output = nullptr;
      m->output_picture = nullptr;
    }
    memset(&p, 0, sizeof(p));
  }
}

void ref_manger_release_dpb(ref_manager* m) {
  if (!m) {
    vexovc1_log("ref", kLogError, "%s():%d, ref_manager null ptr!\n",
                "ref_manger_release_dpb", 400);
    return;
  }
  for (DPB_PICTURE& p : m->slots) {
    if (Occupied(p) && --p.frame.ref_count <= 0)
      vexovc1_frame_free_buffers(&p);
    memset(&p, 0, sizeof(p));
  }
  m->output = nullptr;
  m->output_picture = nullptr;
}

void ref_manger_copy_dpb(ref_manager* to, const ref_manager* from) {
  memcpy(to->slots, from->slots, sizeof(to->slots));
  for (DPB_PICTURE& p : to->slots) {
    if (p.removal_mark)
      memset(&p, 0, sizeof(p));
  }
  memset(to->initial_list, 0, sizeof(to->initial_list));
  memset(to->initial_long_term, 0, sizeof(to->initial_long_term));
  to->num_pic_total_curr = 0;
  to->last_output_poc = from->last_output_poc;
  to->output = nullptr;
  to->output_picture = nullptr;
  to->output_sequence = from->output_sequence;
}

}  // namespace vexovc1
