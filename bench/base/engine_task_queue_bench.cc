// Throughput of the engine layer's task queue and message bus.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"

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
BENCHMARK(BM_TaskQueuePostBatch)->Arg(1)->Arg(64)->Arg(1024);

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
