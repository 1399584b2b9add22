// Costs of the frame traces on the worker queue: nanoseconds per trace
// lookup among 64 registered traces (the rooms, publishers, subscribers and
// tracks look theirs up on every state change), per first-frame event into
// the recording writer (a begin and its stop), and per text form of a room
// statistics record and of a stream information record.
#include <cstdint>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "benchmark/benchmark.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/frame_traces.h"
#include "stats/traces/record_text_formatters.h"
#include "stats/traces/telemetry_recorder.h"

namespace {

void BM_FindRecvFrameTraceAmong64(benchmark::State& state) {
  vexo::EngineContextRef engine(vexo::EngineContextRegistry::Create());
  vexo::FailReportManager manager(engine);
  for (int i = 0; i < 64; ++i) {
    manager.AddRecvFrameTrace(vexo::RecvFrameTrace(
        engine, "room-0123456789", "0123456789abcdef0123456789abcdef",
        "user-" + std::to_string(i / 2), i % 2 == 1));
  }
  int i = 0;
  for (auto _ : state) {
    const std::string user = "user-" + std::to_string(i % 32);
    benchmark::DoNotOptimize(manager.FindRecvFrameTrace(
        "room-0123456789", "0123456789abcdef0123456789abcdef", user,
        (i & 1) == 1));
    ++i;
  }
  vexo::EngineContextRegistry::Destroy(engine.engine_id());
}
BENCHMARK(BM_FindRecvFrameTraceAmong64);

// One begin and one stop of the audio kind: two RtcFirstFrame events.
void BM_SendTraceBeginAndStopRecorded(benchmark::State& state) {
  vexo::InstallTelemetryRecorder();
  vexo::EngineContextRef engine(vexo::EngineContextRegistry::Create());
  vexo::CreateLogReportComponent(engine);
  vexo::SendFrameTrace trace(engine, "room", "session", "me", false);
  trace.SetLogin(true).SetAudioEnabled(true).Build();
  for (auto _ : state) {
    trace.SendBeginSendFrameEvent(vexo::kFrameKindAudio,
                                  vexo::SendFrameTrace::kBeginUnmute);
    trace.SendStopSendFrameEvent(vexo::kFrameKindAudio,
                                 vexo::SendFrameTrace::kStopMute, 0);
  }
  state.SetItemsProcessed(state.iterations() * 2);
  vexo::DestroyLogReportComponent(engine);
  vexo::EngineContextRegistry::Destroy(engine.engine_id());
}
BENCHMARK(BM_SendTraceBeginAndStopRecorded);

void BM_RoomStatsParamText(benchmark::State& state) {
  vexortc::RtcRoomStats stats;
  stats.duration = 1200;
  for (auto _ : state)
    benchmark::DoNotOptimize(vexo::ParamText(stats));
}
BENCHMARK(BM_RoomStatsParamText);

void BM_MediaStreamInfoParamText(benchmark::State& state) {
  vexortc::VideoSolutionDescription profiles[3];
  vexortc::MediaStreamInfo info;
  info.user_id = "user-0123456789";
  info.video_stream_descriptions = profiles;
  info.video_stream_description_count = 3;
  vexo::MediaStreamInfoRecord record(info);
  for (auto _ : state)
    benchmark::DoNotOptimize(vexo::ParamText(record));
}
BENCHMARK(BM_MediaStreamInfoParamText);

}  // namespace

BENCHMARK_MAIN();
