// Costs of the base-layer log: a dropped line must cost a compare or two, a
// delivered line one string build plus the sink call.

#include <string>

#include "base/rtc/copy_on_write_buffer.h"
#include "base/rtc/logging.h"
#include "benchmark/benchmark.h"

namespace {

class NullSink : public rtc::LogSink {
 public:
  using rtc::LogSink::OnLogLine;
  void OnLogLine(const std::string& text) override {
    benchmark::DoNotOptimize(text.data());
  }
};

void BM_DroppedLine(benchmark::State& state) {
  rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
  rtc::LogMessage::SetStderrSeverity(rtc::LS_NONE);
  int value = 0;
  for (auto _ : state) {
    RTC_LOG(LS_INFO) << "dropped " << ++value << " line";
  }
  benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_DroppedLine);

void BM_DeliveredLine(benchmark::State& state) {
  NullSink sink;
  rtc::LogMessage::SetStderrSeverity(rtc::LS_NONE);
  rtc::LogMessage::AddLogToStream(&sink);
  const std::string name = "socket";
  int value = 0;
  for (auto _ : state) {
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "delivered " << ++value << " to " << name << " " << 1.5;
  }
  rtc::LogMessage::RemoveLogToStream(&sink);
}
BENCHMARK(BM_DeliveredLine);

void BM_CopyOnWriteBufferCopy(benchmark::State& state) {
  rtc::CopyOnWriteBuffer packet(static_cast<size_t>(1200));
  for (auto _ : state) {
    rtc::CopyOnWriteBuffer copy = packet;
    benchmark::DoNotOptimize(copy.cdata());
  }
}
BENCHMARK(BM_CopyOnWriteBufferCopy);

}  // namespace
