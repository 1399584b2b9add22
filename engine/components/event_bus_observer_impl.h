// The engine's observer of the base and transport layers' process-wide
// notifications (context slot 28): the bandwidth state switches the
// telemetry trace off in the worst state and on again afterwards and paces
// the log uploads; SOCKS5 proxy state changes become telemetry events and
// "OnSocks5ProxyStats" callback records. Other notifications are ignored.
//
// The process-wide slot holds a forwarder that lives as long as the process
// and calls the installed observer under the read side of a gate. The
// destroy hook clears the slot, then detaches the observer under the write
// side, so a notification that read the slot before the clear finishes
// before the observer is freed.
#ifndef ENGINE_COMPONENTS_EVENT_BUS_OBSERVER_IMPL_H_
#define ENGINE_COMPONENTS_EVENT_BUS_OBSERVER_IMPL_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/net_event_sink.h"

namespace vexo {

class EventBusObserverImpl : public rtc::NetEventSink, public LifetimeGuard {
 public:
  explicit EventBusObserverImpl(const EngineContextRef& engine);
  ~EventBusObserverImpl() override;

  // rtc::NetEventSink.
  void OnEngineEvent(const std::string& name, const std::string& body) override;
  void OnNetEvent(const std::string& name, const std::string& body) override;
  void OnBandwidthStateChangeEvent(int state) override;
  void OnProxyEvent(const std::string& proxy_address,
                    const std::string& local_address,
                    const std::string& remote_address,
                    const std::string& command,
                    int state,
                    int64_t elapsed_ms) override;

  // The same as OnProxyEvent, under the name the engine uses.
  void OnProxyStateEvent(const std::string& proxy_address,
                         const std::string& local_address,
                         const std::string& remote_address,
                         const std::string& cmd,
                         int state,
                         int64_t elapsed_ms);

  bool trace_stopped() const { return trace_stopped_; }

  // Callback code and telemetry state of a proxy state.
  static int32_t ProxyCallbackCode(int state);
  static int32_t ProxyTelemetryState(int state);

 private:
  EngineContextRef engine_;
  bool trace_stopped_ = false;
};

// Component steps of slot 28. Create does nothing when the slot is present;
// it installs the new observer process-wide. Destroy clears the process-wide
// observer (whoever installed it) before it releases the component.
void CreateEventBusObserver(const EngineContextRef& engine);
void DestroyEventBusObserver(const EngineContextRef& engine);
std::weak_ptr<EventBusObserverImpl> GetEventBusObserver(
    const EngineContextRef& engine);
// The observer the process-wide forwarder calls now, or null.
EventBusObserverImpl* InstalledEventBusObserverForTesting();

}  // namespace vexo

#endif  // ENGINE_COMPONENTS_EVENT_BUS_OBSERVER_IMPL_H_
