// Delivers engine-internal events (server addresses in use, the process's
// resource usage) to the handler the application set with
// setEngineInternalEventHandler, on a queue of its own,
// "rtc_internal_callback_thread", so that handler code never runs on the
// engine's worker, signaling or statistics threads. The last configuration
// and signaling addresses are remembered and replayed to a new handler.
//
// Threads: bus messages arrive on the publisher's thread and are moved to
// the worker queue, where the addresses are remembered; handler calls run
// on the internal queue in posting order. The handler pointer is only
// touched on the internal queue; the addresses are guarded by a mutex.
#ifndef ENGINE_CALLBACKS_ENGINE_INTERNAL_EVENT_HANDLER_H_
#define ENGINE_CALLBACKS_ENGINE_INTERNAL_EVENT_HANDLER_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "stats/stream_stats/stats_cache.h"
#include "vexortc/vexo_rtc_engine_exports.h"

namespace vexo {

class BusMessage;
class TaskQueue;

// What the stream manager reports to its event sink.
class StreamManagerEventSink {
 public:
  virtual ~StreamManagerEventSink() = default;
  virtual void OnStreamManagerEvent(const std::string& text, int value) = 0;
};

// The observer of those reports (no public entry installs one).
class InternalStreamObserver {
 public:
  virtual ~InternalStreamObserver() = default;
  virtual void OnStreamEvent(const std::string& text, int value) = 0;
};

// Bus message type of signaling events ("sig_name" 6: configuration server
// address, 7: signaling server address, in "network").
constexpr int32_t kBusSignalingEvent = 0x1000E;

class EngineInternalEventHandler : public StreamManagerEventSink,
                                   public PerformanceObserver,
                                   public LifetimeGuard {
 public:
  EngineInternalEventHandler(const EngineContextRef& engine,
                             vexortc::IEngineInternalEventHandler* handler);
  ~EngineInternalEventHandler() override;

  // Returns once the internal queue has stored the handler and replayed the
  // remembered addresses (configuration first). Inline on that queue.
  void SetHandler(vexortc::IEngineInternalEventHandler* handler);
  void SetStreamObserver(InternalStreamObserver* observer);

  // Post the matching handler call; return at once. Null texts are sent as
  // empty texts.
  void NotifyPeerConnectionICEMux(bool enabled);
  void NotifySystemInfoLog(double app_cpu_usage,
                           double total_cpu_usage,
                           double app_memory_usage);
  void NotifySignalingAddrChanged(const char* address);
  void NotifyConfigAddrChanged(const char* address);
  void NotifyMediaServerAddrChanged(const char* address);
  // StreamManagerEventSink.
  void OnStreamManagerEvent(const std::string& text, int value) override;
  // PerformanceObserver: the statistics cache's figures of each cycle.
  void OnPerformanceStats(double app_cpu_usage,
                          double total_cpu_usage,
                          double app_memory_usage) override {
    NotifySystemInfoLog(app_cpu_usage, total_cpu_usage, app_memory_usage);
  }

  void OnBusMessage(const BusMessage& message);

 private:
  void PostToInternalQueue(std::function<void()> task);

  vexortc::IEngineInternalEventHandler* handler_ = nullptr;
  InternalStreamObserver* stream_observer_ = nullptr;
  std::shared_ptr<TaskQueue> queue_;
  std::mutex address_mutex_;
  std::string config_address_;
  std::string signaling_address_;
  EngineContextRef engine_;
};

}  // namespace vexo

#endif  // ENGINE_CALLBACKS_ENGINE_INTERNAL_EVENT_HANDLER_H_
