// The frame-parallel pipeline: frame contexts started in turn on the
// caller's thread (headers, DPB changes), their slice data decoded on the
// frame workers, and collected oldest first so that pictures come out in
// the order of the single-threaded decoder.
#include <cstring>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace frame_pipeline_internal {

void WaitDone(FrameContext* context) {
  pthread_mutex_lock(&context->state_mutex);
  while (context->state != kFrameDone)
    pthread_cond_wait(&context->state_cond, &context->state_mutex);
  pthread_mutex_unlock(&context->state_mutex);
}

bool IsDone(FrameContext* context) {
  pthread_mutex_lock(&context->state_mutex);
  const bool done = context->state == kFrameDone;
  pthread_mutex_unlock(&context->state_mutex);
  return done;
}

int32_t ErrorBits(FrameContext* context) {
  pthread_mutex_lock(&context->state_mutex);
  const int32_t bits = context->error_bits;
  pthread_mutex_unlock(&context->state_mutex);
  return bits;
}

// A picture whose slice data failed is not output, as without frame
// contexts; later contexts copied its record while it was decoded, so
// every copy is marked (only the thread that collects reads these fields).
void MarkFailed(ThreadContext* thread, const uint8_t* pixel_buffer) {
  if (!pixel_buffer)
    return;
  for (int32_t k = 0; k < thread->frame_count; ++k) {
    for (DPB_PICTURE& picture : thread->frames[k].refs.slots) {
      if (picture.frame.pixel_buffer == pixel_buffer) {
        picture.flags &= ~kPicNeededForOutput;
        picture.failed = 1;
      }
    }
  }
}

// Collects the oldest started context once it is done: empties the
// pictures it removed and makes it the one whose output the call returns.
int32_t Collect(ThreadContext* thread, int* ready) {
  FrameContext* context = &thread->frames[thread->next_collect];
  WaitDone(context);
  const int32_t error = ErrorBits(context);
  if (error && context->current)
    MarkFailed(thread, context->current->frame.pixel_buffer);
  ref_manger_empty_removed(&context->refs, 1);
  const DPB_PICTURE* output = context->refs.output_picture;
  context->output_ready =
      !error && context->refs.output != nullptr && !(output && output->failed);
  *ready = context->output_ready;
  thread->last_used = context;
  thread->next_collect = (thread->next_collect + 1) % thread->frame_count;
  --thread->in_flight;
  return error;
}

// Makes `table` equal to `from`: records `from` lacks are freed, the
// others copied whole. 0; 1 when a record cannot be allocated.
template <typename Record, int kSlots>
int SyncTable(Record* (&table)[kSlots],
              Record* const (&from)[kSlots],
              const char* tag,
              const char* message) {
  for (int i = 0; i < kSlots; ++i) {
    if (!from[i]) {
      kq_free(table[i], tag);
      table[i] = nullptr;
      continue;
    }
    if (!table[i]) {
      table[i] = static_cast<Record*>(kq_malloc(sizeof(Record), tag));
      if (!table[i]) {
        vexovc1_log("vexovc1_thread", kLogError, "%s", message);
        return 1;
      }
    }
    memcpy(table[i], from[i], sizeof(Record));
  }
  return 0;
}

void SetFrameWorkerError(FrameContext* context, int32_t error) {
  pthread_mutex_lock(&context->state_mutex);
  context->error_bits |= error;
  context->error_seen = 1;
  pthread_mutex_unlock(&context->state_mutex);
}

}  // namespace frame_pipeline_internal

namespace fpi = frame_pipeline_internal;

int32_t vexovc1_init_frame_task_pool(ThreadContext* thread) {
  if (vexovc1_init_task_ring(&thread->frame_ring, thread->frame_count + 1))
    return 1;
  thread->frame_pool_ready = 1;
  return vexovc1_init_thread_pool(&thread->frame_ring, &thread->frame_pool,
                                  thread->decoder->frame_parallel_threads,
                                  vexovc1_frame_worker);
}

void vexovc1_stop_frame_pool(ThreadContext* thread) {
  if (!thread->frame_pool_ready)
    return;
  vexovc1_stop_thread_pool(&thread->frame_pool, &thread->frame_ring);
  thread->frame_pool_ready = 0;
}

int32_t vexovc1_frame_context_inherit(FrameContext* c, const FrameContext* p) {
  if (c->vps_count != p->vps_count &&
      fpi::SyncTable(c->vps, p->vps, "VPS", "kq_malloc vps buffer failed!\n"))
    return 1;
  if (c->sps_count != p->sps_count &&
      fpi::SyncTable(c->sps, p->sps, "SPS", "kq_malloc sps buffer failed!\n"))
    return 1;
  if (c->pps_count != p->pps_count &&
      fpi::SyncTable(c->pps, p->pps, "PPS", "kq_malloc pps buffer failed!\n"))
    return 1;
  c->active_vps = nullptr;
  c->active_sps = nullptr;
  c->active_pps = nullptr;
  c->local.vps = nullptr;
  c->local.sps = nullptr;
  c->local.pps = nullptr;
  c->vps_count = p->vps_count;
  c->sps_count = p->sps_count;
  c->pps_count = p->pps_count;
  // Stream state of the frame header decoder.
  c->current_nal_type = p->current_nal_type;
  c->skip = p->skip;
  c->after_eos = p->after_eos;
  c->irap_poc = p->irap_poc;
  c->pictures_started = p->pictures_started;
  c->cvs_id = p->cvs_id;
  c->stored_drop_ratio = p->stored_drop_ratio;
  c->skipped_count = p->skipped_count;
  c->decoded_count = p->decoded_count;
  c->prev_tid0_poc = p->prev_tid0_poc;
  c->colour = p->colour;
  ref_manger_copy_dpb(&c->refs, &p->refs);
  c->current = nullptr;
  c->local.current = nullptr;
  return 0;
}

int32_t vexovc1_frame_parallel_decode(ThreadContext* thread,
                                      int has_packet,
                                      int* ready) {
  *ready = 0;
  if (has_packet) {
    const int32_t index = thread->next_start;
    FrameContext* context = &thread->frames[index];
    if (thread->started_last >= 0 && thread->started_last != index &&
        vexovc1_frame_context_inherit(context,
                                      &thread->frames[thread->started_last]))
      return 1;
    pthread_mutex_lock(&context->state_mutex);
    context->state = kFrameBusy;
    context->error_bits = 0;
    context->error_seen = 0;
    pthread_mutex_unlock(&context->state_mutex);
    const int32_t result = kq_vc1_decode_frame(context, 1);
    thread->started_last = index;
    if (result) {
      // Nothing was queued: the context is done and is started again by
      // the next packet.
      vexovc1_frame_context_done(context);
      return result;
    }
    thread->next_start = (index + 1) % thread->frame_count;
    ++thread->in_flight;
    // With every context busy the next start needs the oldest one back.
    if (thread->in_flight < thread->frame_count &&
        !fpi::IsDone(&thread->frames[thread->next_collect]))
      return 0;
    return fpi::Collect(thread, ready);
  }
  int32_t result = 0;
  while (thread->in_flight > 0) {
    result |= fpi::Collect(thread, ready);
    if (*ready)
      return result;
  }
  // A flush before any picture was started has no stream state to flush.
  if (thread->started_last < 0)
    return result;
  FrameContext* context = &thread->frames[thread->started_last];
  context->data = nullptr;
  context->size = 0;
  result |= kq_vc1_decode_frame(context, 0);
  thread->last_used = context;
  *ready = context->output_ready;
  return result;
}

void vexovc1_frame_pipeline_drain(ThreadContext* thread) {
  while (thread->in_flight > 0) {
    FrameContext* context = &thread->frames[thread->next_collect];
    fpi::SetFrameWorkerError(context, 0);
    int ready = 0;
    fpi::Collect(thread, &ready);
  }
  if (thread->frame_pool_ready) {
    pthread_mutex_lock(&thread->frame_ring.mutex);
    thread->frame_ring.read = 0;
    thread->frame_ring.write = 0;
    pthread_mutex_unlock(&thread->frame_ring.mutex);
  }
}

void vexovc1_thread_release_pictures(ThreadContext* thread) {
  const int32_t latest = thread->started_last >= 0 ? thread->started_last : 0;
  ref_manger_release_dpb(&thread->frames[latest].refs);
  for (int32_t i = 0; i < thread->frame_count; ++i) {
    if (i == latest)
      continue;
    ref_manager* refs = &thread->frames[i].refs;
    memset(refs->slots, 0, sizeof(refs->slots));
    refs->output = nullptr;
    refs->output_picture = nullptr;
  }
}

}  // namespace vexovc1
