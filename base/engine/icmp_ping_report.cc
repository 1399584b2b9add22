#include "base/engine/icmp_ping_report.h"

#include <mutex>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {
namespace {

struct WriterHolder {
  std::mutex mutex;
  IcmpPingEventWriter writer;
};

WriterHolder& Holder() {
  static WriterHolder* holder = new WriterHolder();
  return *holder;
}

}  // namespace

void SetIcmpPingEventWriter(IcmpPingEventWriter writer) {
  WriterHolder& holder = Holder();
  std::lock_guard<std::mutex> lock(holder.mutex);
  holder.writer.swap(writer);
}

void ReportIcmpPing(const EngineContextRef& engine,
                    int state,
                    const std::string& host,
                    const std::string& ping_ip,
                    int64_t rtt_ms,
                    float loss_rate) {
  std::shared_ptr<void> log_report = engine.GetComponent(kSlotLogReport);
  if (!log_report)
    return;
  IcmpPingEventWriter writer;
  {
    WriterHolder& holder = Holder();
    std::lock_guard<std::mutex> lock(holder.mutex);
    writer = holder.writer;
  }
  if (writer)
    writer(log_report, IcmpPingEvent{state, host, ping_ip, rtt_ms, loss_rate});
}

}  // namespace vexo
