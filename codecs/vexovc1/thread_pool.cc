#include "codecs/vexovc1/thread_pool.h"

#include <cstring>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace thread_pool_internal {

bool RingEmpty(const TaskRing* ring) {
  return ring->read == ring->write;
}

bool RingFull(const TaskRing* ring) {
  return (ring->write + 1) % ring->capacity == ring->read;
}

void RecordError(FrameContext* owner, int32_t result) {
  if (!owner)
    return;
  pthread_mutex_lock(&owner->state_mutex);
  owner->error_bits |= result;
  owner->error_seen = 1;
  pthread_mutex_unlock(&owner->state_mutex);
}

// The loop both kinds of worker run. Returns when the pool stops.
void RunWorker(THREAD_POOL_THREADS* self, bool frame_worker) {
  TaskRing* ring = self->ring;
  for (;;) {
    pthread_mutex_lock(&ring->mutex);
    while (RingEmpty(ring) && !ring->stopping)
      pthread_cond_wait(&ring->cond, &ring->mutex);
    if (ring->stopping) {
      pthread_mutex_unlock(&ring->mutex);
      return;
    }
    // Copied out: once the read index moves on, a writer may reuse the slot.
    THREAD_POOL_TASKS task = ring->tasks[ring->read];
    ring->read = (ring->read + 1) % ring->capacity;
    // Writers waiting for room share the condition.
    pthread_cond_broadcast(&ring->cond);
    pthread_mutex_unlock(&ring->mutex);
    self->current = &task;
    if (task.function) {
      const int32_t result = task.function(task.argument);
      if (result)
        RecordError(task.owner, result);
    }
    if (frame_worker && task.last && task.owner) {
      // Complete the picture even after an error, so that no picture
      // waiting on its rows hangs.
      // Every column of the picture's own table: the frame context's
      // geometry may have changed with a parameter set since it started.
      if (task.owner->current)
        vexovc1_frame_progress_finish(task.owner->current,
                                      task.owner->current->progress_columns);
      vexovc1_frame_context_done(task.owner);
    }
    self->current = nullptr;
  }
}

}  // namespace thread_pool_internal

int32_t vexovc1_init_task_ring(TaskRing* ring, int32_t capacity) {
  memset(ring, 0, sizeof(*ring));
  if (capacity < 2)
    capacity = 2;
  ring->tasks = static_cast<THREAD_POOL_TASKS*>(
      kq_mallocz(static_cast<uint32_t>(sizeof(THREAD_POOL_TASKS)) *
                     static_cast<uint32_t>(capacity),
                 "THREAD_POOL_TASKS"));
  if (!ring->tasks) {
    vexovc1_log("vexovc1_thread", kLogError,
                "%s():%d, task pool creating failed\n",
                "vexovc1_init_task_pool", __LINE__);
    return 1;
  }
  ring->capacity = capacity;
  pthread_mutex_init(&ring->mutex, nullptr);
  pthread_cond_init(&ring->cond, nullptr);
  return 0;
}

int32_t vexovc1_init_thread_pool(TaskRing* ring,
                                 ThreadSet* threads,
                                 int32_t count,
                                 void* (*body)(void*)) {
  threads->count = 0;
  threads->workers = nullptr;
  if (count < 1)
    count = 1;
  threads->workers = static_cast<THREAD_POOL_THREADS*>(
      kq_mallocz(static_cast<uint32_t>(sizeof(THREAD_POOL_THREADS)) *
                     static_cast<uint32_t>(count),
                 "THREAD_POOL_THREADS"));
  if (!threads->workers) {
    vexovc1_log("vexovc1_thread", kLogError,
                "%s():%d, thread pool creating failed\n",
                "vexovc1_init_thread_pool", __LINE__);
    return 1;
  }
  for (int32_t i = 0; i < count; ++i) {
    THREAD_POOL_THREADS* worker = &threads->workers[i];
    pthread_mutex_init(&worker->mutex, nullptr);
    pthread_cond_init(&worker->cond, nullptr);
    worker->state = kWorkerRunning;
    worker->ring = ring;
    threads->count = i + 1;
    if (pthread_create(&worker->thread, nullptr, body, worker) != 0) {
      vexovc1_log("vexovc1_thread", kLogError,
                  "%s():%d, pthread creating failed\n",
                  "vexovc1_init_thread_pool", __LINE__);
      return 1;
    }
    worker->started = 1;
  }
  return 0;
}

void vexovc1_queue_tasks(TaskRing* ring,
                         const THREAD_POOL_TASKS* tasks,
                         int32_t count) {
  pthread_mutex_lock(&ring->mutex);
  for (int32_t i = 0; i < count; ++i) {
    while (thread_pool_internal::RingFull(ring))
      pthread_cond_wait(&ring->cond, &ring->mutex);
    ring->tasks[ring->write] = tasks[i];
    ring->write = (ring->write + 1) % ring->capacity;
    pthread_cond_broadcast(&ring->cond);
  }
  pthread_mutex_unlock(&ring->mutex);
}

void* vexovc1_wpp_worker(void* worker) {
  thread_pool_internal::RunWorker(static_cast<THREAD_POOL_THREADS*>(worker),
                                  false);
  return nullptr;
}

void* vexovc1_frame_worker(void* worker) {
  thread_pool_internal::RunWorker(static_cast<THREAD_POOL_THREADS*>(worker),
                                  true);
  return nullptr;
}

void vexovc1_stop_thread_pool(ThreadSet* threads, TaskRing* ring) {
  for (int32_t i = 0; i < threads->count; ++i) {
    THREAD_POOL_THREADS* worker = &threads->workers[i];
    pthread_mutex_lock(&worker->mutex);
    worker->state = kWorkerStop;
    pthread_cond_signal(&worker->cond);
    pthread_mutex_unlock(&worker->mutex);
  }
  if (ring->tasks) {
    pthread_mutex_lock(&ring->mutex);
    ring->stopping = 1;
    pthread_cond_broadcast(&ring->cond);
    pthread_mutex_unlock(&ring->mutex);
  }
  for (int32_t i = 0; i < threads->count; ++i) {
    THREAD_POOL_THREADS* worker = &threads->workers[i];
    if (worker->started)
      pthread_join(worker->thread, nullptr);
    worker->started = 0;
    pthread_mutex_destroy(&worker->mutex);
    pthread_cond_destroy(&worker->cond);
  }
  kq_free(threads->workers, "THREAD_POOL_THREADS");
  threads->workers = nullptr;
  threads->count = 0;
  if (ring->tasks) {
    pthread_mutex_destroy(&ring->mutex);
    pthread_cond_destroy(&ring->cond);
    kq_free(ring->tasks, "THREAD_POOL_TASKS");
  }
  memset(ring, 0, sizeof(*ring));
}

int32_t vexovc1_init_task_pool(FrameContext* context) {
  if (vexovc1_init_task_ring(&context->wpp_ring, kWppRingCapacity))
    return 1;
  context->wpp_pool_ready = 1;
  if (vexovc1_init_thread_pool(&context->wpp_ring, &context->wpp_pool,
                               context->wpp_threads, vexovc1_wpp_worker))
    return 1;
  return 0;
}

void vexovc1_stop_task_pool(FrameContext* context) {
  if (!context->wpp_pool_ready)
    return;
  vexovc1_stop_thread_pool(&context->wpp_pool, &context->wpp_ring);
  context->wpp_pool_ready = 0;
}

void vexovc1_frame_context_done(FrameContext* context) {
  pthread_mutex_lock(&context->state_mutex);
  context->state = kFrameDone;
  pthread_cond_broadcast(&context->state_cond);
  pthread_mutex_unlock(&context->state_mutex);
}

}  // namespace vexovc1
