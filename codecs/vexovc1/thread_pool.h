// Task rings and the worker threads that run them: each frame context's
// wavefront pool runs CTU rows, the thread context's frame pool runs the
// slice data of whole pictures.
//
// A ring holds at most capacity - 1 queued tasks: a writer that finds it
// full waits until a worker takes a task, so no task is ever overwritten.
#ifndef CODECS_VEXOVC1_THREAD_POOL_H_
#define CODECS_VEXOVC1_THREAD_POOL_H_

#include <pthread.h>

#include <cstdint>

namespace vexovc1 {

struct FrameContext;
struct ThreadContext;

using TaskFunction = int32_t (*)(void* argument);

// One queued task. `owner` receives the error bits of a failed run.
struct THREAD_POOL_TASKS {
  FrameContext* owner;
  void* argument;
  TaskFunction function;
  int32_t last;  // the task that finishes a batch (frame pool)
};

struct TaskRing {
  int32_t capacity;
  int32_t read;
  int32_t write;
  int32_t stopping;
  THREAD_POOL_TASKS* tasks;
  pthread_mutex_t mutex;
  pthread_cond_t cond;
};

enum WorkerState : int32_t { kWorkerRunning = 1, kWorkerStop = 16 };

struct THREAD_POOL_THREADS {
  TaskRing* ring;
  THREAD_POOL_TASKS* current;
  int32_t state;
  int32_t started;
  pthread_t thread;
  pthread_mutex_t mutex;
  pthread_cond_t cond;
};

struct ThreadSet {
  int32_t count;
  THREAD_POOL_THREADS* workers;
};

constexpr int32_t kWppRingCapacity = 64;

// Creates the ring's task array (`capacity` tasks) with its mutex and
// condition. 0; 1 after logging when the array cannot be allocated.
int32_t vexovc1_init_task_ring(TaskRing* ring, int32_t capacity);

// Starts `count` workers on `ring` running `body`. 0 when every worker
// started; 1 otherwise (the started ones run until the pool is stopped).
int32_t vexovc1_init_thread_pool(TaskRing* ring,
                                 ThreadSet* threads,
                                 int32_t count,
                                 void* (*body)(void*));

// Queues `count` tasks in order and wakes the workers; waits while the
// ring is full.
void vexovc1_queue_tasks(TaskRing* ring,
                         const THREAD_POOL_TASKS* tasks,
                         int32_t count);

// Thread bodies: take tasks from the worker's ring until stopped. A failed
// task's result is ORed into its owner's error bits; the frame worker
// also completes the owner's picture and marks it done after a last task.
void* vexovc1_wpp_worker(void* worker);
void* vexovc1_frame_worker(void* worker);

// Stops and joins every worker (a task being run finishes first; queued
// ones are dropped), frees the workers and the tasks.
void vexovc1_stop_thread_pool(ThreadSet* threads, TaskRing* ring);

// The frame context's wavefront pool: a ring of 64 tasks and the
// configured number of wavefront workers. 0; 1 on failure.
int32_t vexovc1_init_task_pool(FrameContext* context);
void vexovc1_stop_task_pool(FrameContext* context);

// State := done under the state mutex, and wakes the waiters.
void vexovc1_frame_context_done(FrameContext* context);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_THREAD_POOL_H_
