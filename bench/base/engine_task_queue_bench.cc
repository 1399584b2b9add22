// Throughput of the engine layer's task queue and message bus, beside a bare
// mutex and condition variable worker doing the same work (the peer).
#include <benchmark/benchmark.h>

#include <memory>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "bench/common/allocation_counter.h"
#include "bench/common/bare_worker.h"
#include "bench/common/ratio_report.h"

namespace {

const vexo::SourceLocation kHere("engine_task_queue_bench", 1);

// Posts a batch of empty tasks and waits until the queue has run them.
void BM_TaskQueuePostBatch(benchmark::State& state) {
  auto queue = std::make_shared<vexo::TaskQueue>(-1, "bench_queue");
  queue->Start();
  const int64_t batch = state.range(0);
  for (auto _ : state) {
    for (int64_t i = 0; i < batch; ++i)
      queue->PostTask(kHere, [] {});
    queue->PostTaskAndWait(kHere, [] {});
  }
  state.SetItemsProcessed(state.iterations() * batch);
  queue->Stop(false);
}
BENCHMARK(BM_TaskQueuePostBatch)->Arg(1)->Arg(64)->Arg(1000)->Arg(1024);

void BM_BareWorkerPostBatch(benchmark::State& state) {
  vexo_bench::BareWorker worker;
  const int64_t batch = state.range(0);
  for (auto _ : state) {
    for (int64_t i = 0; i < batch; ++i)
      worker.Post([] {});
    worker.PostAndWait([] {});
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_BareWorkerPostBatch)->Arg(1)->Arg(64)->Arg(1000)->Arg(1024);

// One blocking round trip, with the heap allocations it makes.
void BM_TaskQueuePostAndWait(benchmark::State& state) {
  auto queue = std::make_shared<vexo::TaskQueue>(-1, "bench_queue");
  queue->Start();
  int value = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    queue->PostTaskAndWait(kHere, [&value] { ++value; });
  state.counters["allocs"] =
      static_cast<double>(vexo_bench::HeapAllocations() - before) /
      static_cast<double>(state.iterations());
  benchmark::DoNotOptimize(value);
  queue->Stop(false);
}
BENCHMARK(BM_TaskQueuePostAndWait);

void BM_BareWorkerPostAndWait(benchmark::State& state) {
  vexo_bench::BareWorker worker;
  int value = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    worker.PostAndWait([&value] { ++value; });
  state.counters["allocs"] =
      static_cast<double>(vexo_bench::HeapAllocations() - before) /
      static_cast<double>(state.iterations());
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_BareWorkerPostAndWait);

// Publishes one message to a type with a few subscribers.
void BM_MessageBusDispatch(benchmark::State& state) {
  vexo::EngineContextRef engine;
  engine.InitRuntime();
  int calls = 0;
  for (int i = 0; i < state.range(0); ++i) {
    vexo::MessageBus::SubscribeAnonymous(
        1, [&calls](const vexo::BusMessage&) { ++calls; }, engine);
  }
  for (auto _ : state)
    vexo::BusMessage(1, kHere).Post(engine);
  benchmark::DoNotOptimize(calls);
  state.SetItemsProcessed(state.iterations());
  engine.ShutdownRuntime();
  vexo::EngineContextRegistry::Destroy(engine.engine_id());
}
BENCHMARK(BM_MessageBusDispatch)->Arg(1)->Arg(8);

}  // namespace

VEXO_BENCH_RATIO_MAIN({
    {"BM_TaskQueuePostBatch/1", "BM_BareWorkerPostBatch/1"},
    {"BM_TaskQueuePostBatch/64", "BM_BareWorkerPostBatch/64"},
    {"BM_TaskQueuePostBatch/1000", "BM_BareWorkerPostBatch/1000"},
    {"BM_TaskQueuePostBatch/1024", "BM_BareWorkerPostBatch/1024"},
    {"BM_TaskQueuePostAndWait", "BM_BareWorkerPostAndWait"},
})
