#include "base/engine/icmp_ping_task.h"

#include <utility>

#include "base/engine/icmp_ping_report.h"

namespace vexo {
namespace {

constexpr size_t kPingTaskMaxHosts = 5;
constexpr int32_t kPingTaskMaxSessions = 10;
constexpr int32_t kPingTaskProbes = 5;
constexpr int32_t kPingTaskIntervalMs = 1000;
constexpr int32_t kPingTaskTimeoutMs = 1000;

}  // namespace

IcmpPingTask::IcmpPingTask(std::shared_ptr<EngineContextRef> engine,
                           PingServiceFactory factory)
    : factory_(std::move(factory)), engine_(std::move(engine)) {}

IcmpPingTask::~IcmpPingTask() {
  // The pinger stops its queues first, so no completion runs afterwards.
  pinger_.reset();
  engine_.reset();
}

int IcmpPingTask::PingHosts(const std::vector<std::string>& hosts) {
  if (hosts.empty())
    return 0;
  if (!pinger_) {
    if (factory_)
      pinger_ = factory_();
    else
      pinger_ = std::make_unique<IcmpPinger>();
    if (!pinger_)
      return 0;
    pinger_->SetMaxSessions(kPingTaskMaxSessions);
  }
  int queued = 0;
  for (size_t i = 0; i < hosts.size() && i < kPingTaskMaxHosts; ++i) {
    IcmpPingRequest request{hosts[i], kPingTaskProbes, kPingTaskIntervalMs,
                            kPingTaskTimeoutMs};
    pinger_->Ping(request,
                  [this](const IcmpPingResult& result) { OnResult(result); });
    ++queued;
  }
  return queued;
}

bool IcmpPingTask::ResultToEvent(const IcmpPingResult& result,
                                 int* state,
                                 int64_t* rtt_ms,
                                 float* loss_rate) {
  *rtt_ms = 0;
  *loss_rate = 0.0f;
  switch (result.status) {
    case kIcmpPingCompleted: {
      int64_t lost = 0;
      int64_t received = 0;
      int64_t rtt_sum = 0;
      for (const IcmpProbeRecord& probe : result.probes) {
        if (probe.timed_out) {
          ++lost;
        } else {
          ++received;
          rtt_sum += probe.rtt;
        }
      }
      *state = lost < received ? 0 : 1;
      *rtt_ms = received ? rtt_sum / received : 0;
      if (!result.probes.empty())
        *loss_rate =
            static_cast<float>(lost) / static_cast<float>(result.probes.size());
      return true;
    }
    case kIcmpPingHostBusy:
      return false;
    case kIcmpPingHostLimit:
      *state = 3;
      return true;
    case kIcmpPingInvalidRequest:
      *state = 4;
      return true;
    case kIcmpPingUnresolved:
      *state = 2;
      return true;
    case kIcmpPingSocketFailed:
    case kIcmpPingSocketTooHigh:
      *state = result.status;
      return true;
    default:
      *state = 7;
      return true;
  }
}

void IcmpPingTask::OnResult(const IcmpPingResult& result) {
  int state = 0;
  int64_t rtt_ms = 0;
  float loss_rate = 0.0f;
  if (!ResultToEvent(result, &state, &rtt_ms, &loss_rate) || !engine_)
    return;
  ReportIcmpPing(*engine_, state, result.host, result.ip, rtt_ms, loss_rate);
}

}  // namespace vexo
