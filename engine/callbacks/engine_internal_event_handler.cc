#include "engine/callbacks/engine_internal_event_handler.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/weak_queue_ref.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/components/vexo_rtc_stats_report_controller.h"
#include "engine/engine_service_components.h"
#include "room/manager/room_manager.h"

namespace vexo {
namespace engine_internal_event_handler {

constexpr char kSourceFile[] = "engine_internal_event_handler.cc";

SourceLocation Here(int line) {
  return SourceLocation(kSourceFile, line);
}

// "0x" and the address as 16 lower-case hexadecimal digits.
std::string SubscriberName(const void* object) {
  char name[24];
  std::snprintf(name, sizeof(name), "0x%016" PRIxPTR,
                reinterpret_cast<uintptr_t>(object));
  return name;
}

}  // namespace engine_internal_event_handler

EngineInternalEventHandler::EngineInternalEventHandler(
    const EngineContextRef& engine,
    vexortc::IEngineInternalEventHandler* handler)
    : queue_(std::make_shared<TaskQueue>(-1, "rtc_internal_callback_thread")),
      engine_(engine) {
  MessageBus::Subscribe(
      kBusSignalingEvent,
      Wrap([this](const BusMessage& message) { OnBusMessage(message); }),
      engine_internal_event_handler::SubscriberName(this), engine_);
  queue_->SetEngineId(engine_.engine_id());
  handler_ = handler;
  queue_->Start();
  if (std::shared_ptr<StreamManager> streams = GetStreamManager(engine_))
    streams->SetEventSink(static_cast<StreamManagerEventSink*>(this));
  if (std::shared_ptr<StatsReportController> controller =
          GetStatsReportController(engine_)) {
    if (std::shared_ptr<StatsCache> cache = controller->GetStatsCache().lock())
      cache->SetPerformanceObserver(this);
  }
}

EngineInternalEventHandler::~EngineInternalEventHandler() {
  queue_->Stop(false);
  Invalidate();
}

void EngineInternalEventHandler::PostToInternalQueue(
    std::function<void()> task) {
  queue_->PostTask(engine_internal_event_handler::Here(__LINE__),
                   Wrap(std::move(task)));
}

void EngineInternalEventHandler::SetHandler(
    vexortc::IEngineInternalEventHandler* handler) {
  WeakQueueRef(queue_, engine_internal_event_handler::Here(__LINE__))
      .InvokeSync([this, handler] {
        handler_ = handler;
        std::string config;
        std::string signaling;
        {
          std::lock_guard<std::mutex> lock(address_mutex_);
          config = config_address_;
          signaling = signaling_address_;
        }
        if (!config.empty())
          NotifyConfigAddrChanged(config.c_str());
        if (!signaling.empty())
          NotifySignalingAddrChanged(signaling.c_str());
      });
}

void EngineInternalEventHandler::SetStreamObserver(
    InternalStreamObserver* observer) {
  WeakQueueRef(queue_, engine_internal_event_handler::Here(__LINE__))
      .InvokeSync([this, observer] { stream_observer_ = observer; });
}

void EngineInternalEventHandler::NotifyPeerConnectionICEMux(bool enabled) {
  PostToInternalQueue([this, enabled] {
    if (handler_)
      handler_->onPeerConnectionICEMux(enabled);
  });
}

void EngineInternalEventHandler::NotifySystemInfoLog(double app_cpu_usage,
                                                     double total_cpu_usage,
                                                     double app_memory_usage) {
  PostToInternalQueue([=] {
    if (handler_)
      handler_->onSystemInfoLog(app_cpu_usage, total_cpu_usage,
                                app_memory_usage);
  });
}

void EngineInternalEventHandler::NotifySignalingAddrChanged(
    const char* address) {
  std::string text = address ? address : "";
  PostToInternalQueue([this, text] {
    if (handler_)
      handler_->onSignalingAddrChanged(text.c_str());
  });
}

void EngineInternalEventHandler::NotifyConfigAddrChanged(const char* address) {
  std::string text = address ? address : "";
  PostToInternalQueue([this, text] {
    if (handler_)
      handler_->onConfigAddrChanged(text.c_str());
  });
}

void EngineInternalEventHandler::NotifyMediaServerAddrChanged(
    const char* address) {
  std::string text = address ? address : "";
  PostToInternalQueue([this, text] {
    if (handler_)
      handler_->onMediaServerAddrChanged(text.c_str());
  });
}

void EngineInternalEventHandler::OnStreamManagerEvent(const std::string& text,
                                                      int value) {
  PostToInternalQueue([this, text, value] {
    if (stream_observer_)
      stream_observer_->OnStreamEvent(text, value);
  });
}

void EngineInternalEventHandler::OnBusMessage(const BusMessage& message) {
  const int32_t* sig_name = BusParamByName<int32_t>(message, "sig_name");
  if (!sig_name || (*sig_name != 6 && *sig_name != 7))
    return;
  const std::string* network = BusParamByName<std::string>(message, "network");
  if (!network)
    return;
  const int32_t kind = *sig_name;
  std::string address = *network;
  std::shared_ptr<TaskQueue> worker = engine_.GetWorkerQueue().lock();
  if (!worker)
    return;
  worker->PostTask(engine_internal_event_handler::Here(__LINE__),
                   Wrap([this, kind, address] {
                     {
                       std::lock_guard<std::mutex> lock(address_mutex_);
                       (kind == 6 ? config_address_ : signaling_address_) =
                           address;
                     }
                     if (kind == 6)
                       NotifyConfigAddrChanged(address.c_str());
                     else
                       NotifySignalingAddrChanged(address.c_str());
                   }));
}

}  // namespace vexo
