#include <climits>
#include <cmath>
#include <cstring>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/slice_data.h"
#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace {

bool IsSliceType(int32_t type) {
  return (type >= 0 && type <= 9) || (type >= 16 && type <= 21);
}

void SetDone(FrameContext* context) {
  pthread_mutex_lock(&context->state_mutex);
  context->state = kFrameDone;
  pthread_cond_broadcast(&context->state_cond);
  pthread_mutex_unlock(&context->state_mutex);
}

// Marks every row of the current picture complete, also after a failure,
// so that no picture reading it waits for (or misses) rows forever.
void CompleteCurrent(FrameContext* context) {
  if (context->current)
    vexovc1_frame_progress_finish(context->current,
                                  context->current->progress_columns);
}

// An access unit holds one picture. When another one starts in it, the
// picture started before is never decoded: it stays in the DPB (later
// pictures may name it) with its rows complete, so that nothing waits on
// it, and it is not output.
void AbandonCurrent(FrameContext* context) {
  if (!context->current)
    return;
  CompleteCurrent(context);
  context->current->flags &= ~kPicNeededForOutput;
  context->current->failed = 1;
}

// Copies the scratch header into the unit's record, which keeps its own
// entry point table. 0, or 1 when the table cannot grow.
int CopyHeaderToUnit(const SliceHeader& scratch, NalUnit* unit) {
  uint32_t* table = unit->slice_header.entry_point_offset;
  uint32_t capacity = unit->slice_header.entry_point_capacity;
  const uint32_t count = scratch.num_entry_point_offsets;
  if (count > capacity) {
    kq_free(table, "ENTRY_POINT_OFFSET");
    capacity = 0;
    table = static_cast<uint32_t*>(kq_malloc(count * 4u, "ENTRY_POINT_OFFSET"));
    if (!table) {
      unit->slice_header.entry_point_offset = nullptr;
      unit->slice_header.entry_point_capacity = 0;
      return 1;
    }
    capacity = count;
  }
  unit->slice_header = scratch;
  unit->slice_header.entry_point_offset = table;
  unit->slice_header.entry_point_capacity = capacity;
  if (count)
    memcpy(table, scratch.entry_point_offset, count * 4u);
  return 0;
}

// The first message of a prefix SEI; only active_parameter_sets is checked.
int ParseSei(BitReader* reader) {
  uint32_t type = 0;
  uint32_t octet;
  do {
    octet = reader->Read(8);
    type += octet;
  } while (octet == 255 && !reader->overrun);
  do {
    octet = reader->Read(8);
  } while (octet == 255 && !reader->overrun);
  if (type != 129)
    return 0;
  reader->Read(4);
  reader->ReadFlag();
  reader->ReadFlag();
  uint32_t count = reader->ReadUe() + 1;
  uint32_t first = reader->ReadUe();
  if (first > 15) {
    vexovc1_log("vexovc1", kLogError, "invalid active_sps_id\n");
    vexovc1_log("vexovc1", kLogError,
                "decode sei active parameter set error\n");
    return 1;
  }
  for (uint32_t i = 1; i < count && i < 16 && !reader->overrun; ++i)
    reader->ReadUe();
  return 0;
}

template <typename Record, int kSlots>
int StoreParameterSet(Record* (&table)[kSlots],
                      int32_t* counter,
                      const char* tag,
                      const char* alloc_message,
                      const char* fail_message,
                      BitReader* reader,
                      int (*parse)(Record*, int, BitReader*),
                      int variant,
                      uint32_t Record::*id) {
  Record* record = static_cast<Record*>(kq_mallocz(sizeof(Record), tag));
  if (!record) {
    vexovc1_log("vexovc1", kLogError, "%s", alloc_message);
    return 1;
  }
  int result = parse(record, variant, reader);
  ++*counter;
  if (result) {
    vexovc1_log("vexovc1", kLogError, "%s", fail_message);
    return 1;
  }
  uint32_t slot = record->*id;
  kq_free(table[slot], tag);
  table[slot] = record;
  return 0;
}

// A replaced record must not stay active, and picture parameter sets
// prepared against a replaced sequence parameter set are prepared again.
void ForgetReplaced(FrameContext* c, int32_t type) {
  if (type == kNalVps) {
    c->active_vps = nullptr;
    c->local.vps = nullptr;
  } else if (type == kNalSps) {
    c->active_sps = nullptr;
    c->local.sps = nullptr;
    for (PictureParameterSet* pps : c->pps) {
      if (pps)
        pps->prepared = 0;
    }
  } else if (type == kNalPps) {
    c->active_pps = nullptr;
    c->local.pps = nullptr;
  }
}

int ParseVpsWithVariant(VideoParameterSet* vps, int, BitReader* reader) {
  return parse_video_parameter_set(vps, reader);
}

// Starts the picture of the scratch header; 0 or an error code.
int32_t StartPicture(FrameContext* c, const NalUnit* unit) {
  const SliceHeader& h = c->scratch;
  const int32_t type = unit->nal_unit_type;
  const bool idr_or_bla = type >= 16 && type <= 20;
  if (idr_or_bla)
    ref_manger_mark_removable_irap(&c->refs, 0, nullptr);
  if (vexovc1_frame_context_setup_picture(c))
    return 1;
  DPB_PICTURE* picture = ref_manger_get_availbale_frame(&c->refs);
  if (!picture) {
    vexovc1_log("vexovc1", kLogError, "%s():%d, no place in DPB\n",
                "kq_vexovc1_new_frame", 1179);
    vexovc1_log("vexovc1", kLogError, "alloc frame failed\n");
    return 1;
  }
  if (vexovc1_frame_alloc_buffers(c, picture)) {
    vexovc1_frame_free_buffers(picture);
    memset(picture, 0, sizeof(*picture));
    vexovc1_log("vexovc1", kLogError, "%s():%d, alloc frame failed\n",
                "kq_vexovc1_new_frame", 1186);
    vexovc1_log("vexovc1", kLogError, "alloc frame failed\n");
    return 1;
  }
  picture->flags =
      (h.pic_output_flag ? kPicNeededForOutput : 0) | kPicShortTermRef;
  picture->poc = h.pic_order_cnt_val;
  picture->frame.unfiltered_selector =
      h.unfiltered_copy_flag && picture->frame.unfiltered_planes[0];
  picture->sequence = c->cvs_id;
  c->current = picture;
  c->local.current = picture;
  int32_t result = kq_vc1_make_ref_pic_lists_t(
      &c->refs, c->cvs_id, c->active_sps, c->active_pps, &h, picture);
  if (result)
    return result;
  if (!(type >= 16 && type <= 23))
    ref_manger_mark_kept_output(&c->refs, c->active_sps, picture);
  ref_manger_bump_output(&c->refs, c->cvs_id, c->active_sps, &h, picture);
  memset(c->sao_param, 0, c->sao_param_capacity);
  // CTBs that no slice reaches are not deblocked.
  memset(c->deblock_params, 0,
         sizeof(CtuDeblockParams) * c->deblock_params_capacity);
  ++c->pictures_started;
  if (!c->drop_all)
    ++c->decoded_count;
  ref_manger_mark_removable_new_picture(&c->refs, 0, type, picture);
  c->after_eos = 0;
  c->initialised = 1;
  return 0;
}

// Slice data of a frame-parallel picture, run by a frame worker.
int32_t FrameDataTask(void* argument) {
  return vexovc1_decode_frame_data(static_cast<FrameContext*>(argument));
}

int32_t HeaderFail(FrameContext* c, int32_t code) {
  vexovc1_log("vexovc1", kLogError, "%s():%d, decode non VCL NAL failed\n",
              "vexovc1_decode_frame_header", 7010);
  release_slice_header(&c->scratch);
  return code ? code : 1;
}

}  // namespace

namespace access_unit_internal {

// Applies the slice's list modification to the picture's initial lists,
// into the frame context's slice lists: entries naming the scratch record
// name the current picture.
int32_t BuildSliceLists(FrameContext* c, const SliceHeader& h) {
  DPB_PICTURE* lists = &c->slice_lists;
  DPB_PICTURE* current = c->local.current;
  lists->poc = current->poc;
  lists->frame.width = current->frame.width;
  lists->frame.height = current->frame.height;
  const int32_t result = kq_vc1_ref_pic_lists_modification_t(
      &c->refs, c->local.sps, c->local.pps, &h, lists);
  for (auto& list : lists->ref_list)
    for (DPB_PICTURE*& entry : list)
      if (entry == lists)
        entry = current;
  return result;
}

}  // namespace access_unit_internal

int32_t vexovc1_decode_frame_header(FrameContext* c) {
  c->initialised = 0;
  c->refs.output = nullptr;
  c->refs.output_picture = nullptr;
  c->has_slice = 0;
  c->pictures_in_unit = 0;
  c->refs.last_output_poc = INT32_MIN;
  c->drop_all = c->drop_non_ref > 0;
  if (c->drop_ratio != c->stored_drop_ratio || std::isnan(c->drop_ratio) ||
      std::isnan(c->stored_drop_ratio)) {
    c->skipped_count = 0;
    c->decoded_count = 0;
  }
  c->stored_drop_ratio = c->drop_ratio;
  release_slice_header(&c->scratch);
  memset(&c->scratch, 0, sizeof(c->scratch));

  for (int32_t i = 0; i < c->nals.count; ++i) {
    NalUnit* unit = &c->nals.units[i];
    setup_bit_reader(unit, c->nals.rbsp);
    const int32_t type = unit->nal_unit_type;
    if (type > 40)
      continue;
    if (IsSliceType(type)) {
      if (parse_slice_segment_header(c->vps, c->sps, c->pps, c->variant,
                                     c->pictures_started, &unit->reader,
                                     &c->scratch, type, unit->temporal_id,
                                     &c->prev_tid0_poc)) {
        vexovc1_log("vexovc1", kLogError, "decode slice header failed\n");
        return HeaderFail(c, 1);
      }
      SliceHeader& h = c->scratch;
      if (type == kNalCraNut && (c->after_eos || c->pictures_started == 0))
        h.no_output_of_prior_pics_flag = 1;
      c->active_vps = c->vps[h.vps_id];
      c->active_sps = c->sps[h.sps_id];
      c->active_pps = c->pps[h.pps_id];
      c->current_nal_type = type;
      c->has_slice = 1;
      if (!h.first_slice_segment_in_pic_flag) {
        if (c->skip)
          c->initialised = 1;
        else
          c->after_eos = 0;
      } else {
        if (c->pictures_in_unit++ > 0) {
          vexovc1_log("vexovc1", kLogError,
                      "%s():%d, another picture starts in the access unit\n",
                      "vexovc1_decode_frame_header", 7006);
          AbandonCurrent(c);
        }
        const int32_t poc = h.pic_order_cnt_val;
        c->skip = 0;
        if (type >= 16 && type <= 20) {
          c->irap_poc = poc;
          if (c->pictures_started)
            ++c->cvs_id;
        } else if (type == kNalCraNut) {
          if (c->after_eos) {
            c->irap_poc = poc;
            if (c->pictures_started)
              ++c->cvs_id;
          } else if (c->pictures_started == 0) {
            c->irap_poc = poc;
          }
        } else if ((type == kNalRaslN || type == kNalRaslR) &&
                   poc < c->irap_poc) {
          c->skip = 1;
        } else if (type <= 14 && type % 2 == 0) {
          float skipped = static_cast<float>(c->skipped_count) + 1.0f;
          float share =
              skipped / (skipped + static_cast<float>(c->decoded_count));
          if (c->drop_all || c->drop_ratio > share)
            c->skip = 1;
        }
        if (c->skip) {
          ++c->skipped_count;
          c->initialised = 1;
          c->current = nullptr;
          c->local.current = nullptr;
        } else {
          int32_t result = StartPicture(c, unit);
          if (result)
            return HeaderFail(c, result);
        }
      }
      // The picture reports the type of its last slice. Written here, on the
      // thread that parses the headers, because the next frame context
      // copies the picture's record while this one decodes its slices.
      if (!c->skip && c->current) {
        c->current->frame.slice_type = h.slice_type;
        c->current->frame.slice_scc_ref_pic_flag = h.slice_scc_ref_pic_flag;
        // The picture keeps its unfiltered samples when any of its slices
        // filters: all headers are read before the first slice's data, so
        // a later slice's filters never reach samples a copy reads.
        if (h.unfiltered_copy_flag && c->current->frame.unfiltered_planes[0])
          c->current->frame.unfiltered_selector = 1;
      }
      if (CopyHeaderToUnit(c->scratch, unit)) {
        vexovc1_log("vexovc1", kLogError, "kq_malloc entry points failed\n");
        return HeaderFail(c, 1);
      }
      continue;
    }
    int result = 0;
    switch (type) {
      case kNalVps:
        result = StoreParameterSet(
            c->vps, &c->vps_count, "VPS", "kq_malloc vps buffer failed!\n",
            "decode vps failed\n", &unit->reader, &ParseVpsWithVariant,
            c->variant, &VideoParameterSet::vps_video_parameter_set_id);
        break;
      case kNalSps:
        result = StoreParameterSet(
            c->sps, &c->sps_count, "SPS", "kq_malloc sps buffer failed!\n",
            "decode sps failed\n", &unit->reader, &parse_sequence_parameter_set,
            c->variant, &SequenceParameterSet::sps_seq_parameter_set_id);
        break;
      case kNalPps:
        result = StoreParameterSet(
            c->pps, &c->pps_count, "PPS", "kq_malloc pps buffer failed!\n",
            "decode pps failed\n", &unit->reader, &parse_picture_parameter_set,
            c->variant, &PictureParameterSet::pps_pic_parameter_set_id);
        break;
      case kNalEos:
      case kNalEob:
        c->after_eos = 1;
        break;
      case kNalPrefixSei:
        if (ParseSei(&unit->reader)) {
          vexovc1_log("vexovc1", kLogError, "decode sei failed\n");
          result = 1;
        }
        break;
      default:
        break;
    }
    if (result)
      return HeaderFail(c, result);
    if (type == kNalVps || type == kNalSps || type == kNalPps)
      ForgetReplaced(c, type);
  }
  if (c->has_slice && !c->initialised) {
    vexovc1_log("vexovc1", kLogError,
                "%s():%d, frame_ctx is not initialized, maybe first slice is "
                "lost.\n",
                "vexovc1_decode_frame_header", 7018);
    return 1;
  }
  release_slice_header(&c->scratch);
  return 0;
}

int32_t vexovc1_local_context_init(FrameContext* c,
                                   LocalContext* local,
                                   const SliceHeader& h,
                                   int32_t nal_unit_type,
                                   int32_t temporal_id) {
  local->nal_unit_type = nal_unit_type;
  local->temporal_id = temporal_id;
  local->vps = c->active_vps;
  local->sps = c->active_sps;
  local->pps = c->active_pps;
  local->current = c->current;
  local->poc = h.pic_order_cnt_val;
  if (!local->sps || !local->pps || !local->current) {
    vexovc1_log("vexovc1", kLogError, "no sps or pps in initiating context");
    return 1;
  }
  vexovc1_select_line_wait(&local->line_wait, c->frame_parallel);
  const int32_t bit_depth = static_cast<int32_t>(local->sps->bit_depth_luma);
  main_kernel_table_init(&local->main_kernel_table, bit_depth);
  intra_kernel_table_init(&local->intra_kernel_table, bit_depth);
  init_deblocking_kernels(&local->deblock_kernel_table, bit_depth);
  sao_kernel_table_init(&local->sao_kernel_table, bit_depth);
  local->initialised = 1;
  return 0;
}

int32_t vexovc1_decode_frame_data(FrameContext* c) {
  LocalContext* local = &c->local;
  local->initialised = 0;
  // Of a damaged unit holding several pictures only the last one is
  // decoded: the ones before it were abandoned (complete, never output),
  // and their slices decoded into the last picture would write its rows a
  // second time while pictures of other frame contexts read them.
  int32_t first_unit = 0;
  if (c->pictures_in_unit > 1) {
    for (int32_t i = 0; i < c->nals.count; ++i) {
      const NalUnit& unit = c->nals.units[i];
      if (IsSliceType(unit.nal_unit_type) &&
          unit.slice_header.first_slice_segment_in_pic_flag)
        first_unit = i;
    }
  }
  for (int32_t i = first_unit; i < c->nals.count; ++i) {
    NalUnit* unit = &c->nals.units[i];
    if (!IsSliceType(unit->nal_unit_type))
      continue;
    const SliceHeader& h = unit->slice_header;
    if (h.first_slice_segment_in_pic_flag) {
      if (vexovc1_local_context_init(c, local, h, unit->nal_unit_type,
                                     unit->temporal_id)) {
        c->error = 1;
        return 1;
      }
      c->filtered_rows = 0;
    }
    if (!local->initialised)
      continue;
    // All slice segments of a picture use the picture's parameter sets.
    if (!local->pps || h.pps_id != local->pps->pps_pic_parameter_set_id) {
      vexovc1_log("vexovc1", kLogError,
                  "%s():%d, slice refers to another pps than its picture\n",
                  "vexovc1_decode_frame_data", 6890);
      c->error = 1;
      return 1;
    }
    local->nal_unit_type = unit->nal_unit_type;
    local->temporal_id = unit->temporal_id;
    int32_t result = access_unit_internal::BuildSliceLists(c, h);
    if (result) {
      c->error = result;
      return result;
    }
    local->header = h;
    local->poc = h.pic_order_cnt_val;
    local->reader = unit->reader;
    result = vc1_decode_slice_data(c, unit);
    if (result) {
      vexovc1_log("vexovc1", kLogError, "%s():%d, decode slice data failed\n",
                  "vexovc1_decode_frame_data", 6913);
      c->error = result;
      return result;
    }
    // Rows completed by this slice (wavefront slices end on whole rows).
    if (local->sps->pic_width_in_ctbs_y &&
        vc1_filter_ctb_rows(
            c, (local->last_ctb_addr + 1) / local->sps->pic_width_in_ctbs_y)) {
      c->error = 1;
      return 1;
    }
  }
  if (local->initialised) {
    vc1_finish_picture_records(c);
    int32_t result = vc1_finish_picture(c);
    if (result) {
      c->error = result;
      return result;
    }
  }
  if (c->pictures_in_unit > 1) {
    // The last picture was decoded, but the pictures the access unit
    // abandoned make it damaged: it is not output either.
    vexovc1_log("vexovc1", kLogError,
                "%s():%d, access unit holds %d pictures\n",
                "vexovc1_decode_frame_data", 6920, c->pictures_in_unit);
    c->error = 1;
    return 1;
  }
  c->error = 0;
  return 0;
}

int32_t kq_vc1_decode_frame(FrameContext* c, int mode) {
  c->refs.output = nullptr;
  c->refs.output_picture = nullptr;
  c->output_ready = 0;
  c->refs.last_output_poc = INT32_MIN;
  c->has_slice = 0;
  if (!c->data || c->size <= 0) {
    ref_manger_flush_output(&c->refs, c->cvs_id);
    c->output_ready = c->refs.output != nullptr;
    if (!c->skip) {
      ref_manger_mark_removable(&c->refs, 0, c->refs.output_picture);
      if (mode == 0)
        ref_manger_empty_removed(&c->refs, 1);
    }
    return 0;
  }
  int32_t split = split_access_unit(c->variant, &c->nals, c->data,
                                    static_cast<uint32_t>(c->size));
  if (split == kSplitForbiddenBit) {
    vexovc1_log("vexovc1", kLogError, "%s():%d, NAL Fbit wrong\n",
                "kq_vc1_decode_frame", 7077);
    return 1;
  }
  if (split != kSplitOk || unescape_all(&c->nals, c->data)) {
    vexovc1_log("vexovc1", kLogError, "%s():%d, out of memory\n",
                "kq_vc1_decode_frame", 7080);
    return 1;
  }
  c->picture_pts = c->pts;
  c->picture_dts = c->dts;
  c->current = nullptr;
  if (mode == 0)
    c->state = kFrameBusy;  // the pipeline sets it under the state mutex
  if (vexovc1_decode_frame_header(c)) {
    CompleteCurrent(c);
    // A picture that was started but not decoded is never output.
    if (c->current && !c->skip)
      c->current->flags &= ~kPicNeededForOutput;
    SetDone(c);
    vexovc1_log("vexovc1", kLogError, "%s():%d decode frame header failed\n",
                "kq_vc1_decode_frame", 7095);
    return 1;
  }
  if (c->skip || !c->has_slice) {
    SetDone(c);
    CompleteCurrent(c);
    // A skipped picture after an abandoned one: still a damaged unit.
    return c->pictures_in_unit > 1 ? 1 : 0;
  }
  if (mode == 1) {
    // The frame worker decodes the slice data, completes the picture's
    // progress and marks the context done; the pipeline collects it.
    THREAD_POOL_TASKS task = {c, c, &FrameDataTask, 1};
    vexovc1_queue_tasks(&c->thread->frame_ring, &task, 1);
    return 0;
  }
  int32_t result = vexovc1_decode_frame_data(c);
  SetDone(c);
  CompleteCurrent(c);
  if (result && c->current)
    c->current->flags &= ~kPicNeededForOutput;
  ref_manger_empty_removed(&c->refs, 1);
  if (result)
    return 1;
  c->output_ready = c->refs.output != nullptr;
  return 0;
}

}  // namespace vexovc1
