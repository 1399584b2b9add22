#include "engine/components/event_bus_observer_impl.h"

#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/reader_writer_gate.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/rtc_sdk_callback_report.h"

namespace vexo {
namespace event_bus_observer_impl {

constexpr char kSourceFile[] = "event_bus_observer_impl.cc";

SourceLocation Here(int line) {
  return SourceLocation(kSourceFile, line);
}

// What the process-wide slot holds: never freed, it forwards to the
// installed observer under the read side of its gate.
class SinkForwarder : public rtc::NetEventSink {
 public:
  void Install(EventBusObserverImpl* observer) {
    GateWriteScope scope(gate_);
    target_ = observer;
  }
  // Returns once no notification uses the previous observer. With an
  // observer, only that one is detached (and the slot cleared with it).
  void Detach(EventBusObserverImpl* observer) {
    GateWriteScope scope(gate_);
    if (observer && target_ != observer)
      return;
    target_ = nullptr;
    if (observer && rtc::NetEventSink::Current() == this)
      rtc::NetEventSink::SetSink(nullptr);
  }
  EventBusObserverImpl* target() {
    GateReadScope scope(gate_);
    return target_;
  }

  void OnEngineEvent(const std::string& name,
                     const std::string& body) override {
    GateReadScope scope(gate_);
    if (target_)
      target_->OnEngineEvent(name, body);
  }
  void OnNetEvent(const std::string& name, const std::string& body) override {
    GateReadScope scope(gate_);
    if (target_)
      target_->OnNetEvent(name, body);
  }
  void OnBandwidthStateChangeEvent(int state) override {
    GateReadScope scope(gate_);
    if (target_)
      target_->OnBandwidthStateChangeEvent(state);
  }
  void OnProxyEvent(const std::string& proxy_address,
                    const std::string& local_address,
                    const std::string& remote_address,
                    const std::string& command,
                    int state,
                    int64_t elapsed_ms) override {
    GateReadScope scope(gate_);
    if (target_) {
      target_->OnProxyEvent(proxy_address, local_address, remote_address,
                            command, state, elapsed_ms);
    }
  }

 private:
  ReaderWriterGate gate_;
  EventBusObserverImpl* target_ = nullptr;
};

SinkForwarder& Forwarder() {
  static SinkForwarder* forwarder = new SinkForwarder();
  return *forwarder;
}

void PostTraceSwitch(EngineContextRef engine, std::function<void()> task) {
  if (std::shared_ptr<TaskQueue> queue = engine.GetWorkerQueue().lock())
    queue->PostTask(Here(__LINE__), std::move(task));
}

}  // namespace event_bus_observer_impl

EventBusObserverImpl::EventBusObserverImpl(const EngineContextRef& engine)
    : engine_(engine) {}

EventBusObserverImpl::~EventBusObserverImpl() {
  // Released without the destroy hook (its context torn down directly): no
  // notification may reach it afterwards.
  event_bus_observer_impl::Forwarder().Detach(this);
  Invalidate();
}

void EventBusObserverImpl::OnEngineEvent(const std::string&,
                                         const std::string&) {}

void EventBusObserverImpl::OnNetEvent(const std::string&, const std::string&) {}

void EventBusObserverImpl::OnBandwidthStateChangeEvent(int state) {
  EngineLogMessage(kEngineLogInfo, event_bus_observer_impl::Here(__LINE__),
                   "OnBandwidthStateChangeEvent", "")
      << "OnBandwidthStateChangeEvent: " << state;
  if (state == 3) {
    std::shared_ptr<LogReport> report = GetLogReportComponent(engine_);
    if (!report)
      return;
    event_bus_observer_impl::PostTraceSwitch(
        engine_, Wrap([report, state] {
          EngineLogMessage(kEngineLogInfo,
                           event_bus_observer_impl::Here(__LINE__),
                           "operator()", "")
              << "OnBandwidthStateChangeEvent: " << state
              << " stop trace begin";
          report->SetTraceEnabled(false);
          EngineLogMessage(kEngineLogInfo,
                           event_bus_observer_impl::Here(__LINE__),
                           "operator()", "")
              << "OnBandwidthStateChangeEvent: " << state << " stop trace end";
        }));
    trace_stopped_ = true;
    return;
  }
  if (trace_stopped_) {
    if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine_)) {
      event_bus_observer_impl::PostTraceSwitch(
          engine_, Wrap([report, state] {
            EngineLogMessage(kEngineLogInfo,
                             event_bus_observer_impl::Here(__LINE__),
                             "operator()", "")
                << "OnBandwidthStateChangeEvent: " << state << " restart trace";
            report->SetTraceEnabled(true);
          }));
      trace_stopped_ = false;
    }
  }
  LogSdkEnv::Instance().SetBandwidthState(state);
}

int32_t EventBusObserverImpl::ProxyCallbackCode(int state) {
  switch (state) {
    case 5:
      return 1;
    case 128:
      return 2;
    case 130:
      return 3;
    case 131:
      return 4;
    case 134:
      return 5;
    case 135:
      return 6;
    case 132:
      return 7;
    default:
      return 0;
  }
}

int32_t EventBusObserverImpl::ProxyTelemetryState(int state) {
  switch (state) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      return state;
    case 128:
      return 6;
    case 130:
      return 7;
    case 131:
      return 8;
    case 134:
      return 9;
    case 135:
      return 10;
    case 132:
      return 11;
    default:
      return 1;
  }
}

void EventBusObserverImpl::OnProxyEvent(const std::string& proxy_address,
                                        const std::string& local_address,
                                        const std::string& remote_address,
                                        const std::string& command,
                                        int state,
                                        int64_t elapsed_ms) {
  OnProxyStateEvent(proxy_address, local_address, remote_address, command,
                    state, elapsed_ms);
}

void EventBusObserverImpl::OnProxyStateEvent(const std::string& proxy_address,
                                             const std::string& local_address,
                                             const std::string& remote_address,
                                             const std::string& cmd,
                                             int state,
                                             int64_t elapsed_ms) {
  (void)elapsed_ms;
  ReportRtcUdpProxy(engine_, proxy_address, ProxyTelemetryState(state));
  BusMessage record(kBusEngineCallback,
                    event_bus_observer_impl::Here(__LINE__));
  record.AddParam("callback_name", MakeCallbackNameParam(kOnSocks5ProxyStats));
  record.AddParam("cmd", MakeTextParam(cmd));
  record.AddParam("proxy_address", MakeTextParam(proxy_address));
  record.AddParam("local_address", MakeTextParam(local_address));
  record.AddParam("remote_address", MakeTextParam(remote_address));
  record.AddParam("code", MakeIntParam(ProxyCallbackCode(state)));
  record.Post(engine_);
}

void CreateEventBusObserver(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotEventBusObserver))
    return;
  auto observer = std::make_shared<EventBusObserverImpl>(engine);
  event_bus_observer_impl::Forwarder().Install(observer.get());
  rtc::NetEventSink::SetSink(&event_bus_observer_impl::Forwarder());
  engine.SetComponent(kSlotEventBusObserver, observer);
}

void DestroyEventBusObserver(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotEventBusObserver))
    return;
  rtc::NetEventSink::SetSink(nullptr);
  // Whoever is installed: destroying any engine leaves no observer. Waits
  // for notifications already inside the forwarder.
  event_bus_observer_impl::Forwarder().Detach(nullptr);
  engine.RemoveComponent(kSlotEventBusObserver);
}

std::weak_ptr<EventBusObserverImpl> GetEventBusObserver(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<EventBusObserverImpl>(kSlotEventBusObserver);
}

EventBusObserverImpl* InstalledEventBusObserverForTesting() {
  return event_bus_observer_impl::Forwarder().target();
}

}  // namespace vexo
