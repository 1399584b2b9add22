#include "engine/video_manager/rtc_canvas_manager.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "base/engine/message_bus.h"
#include "base/engine/source_location.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"

namespace vexo {
namespace rtc_canvas_manager {

constexpr int32_t kInternalNotifyType = 0x10012;
constexpr int32_t kNotifyCanvas = 0;
constexpr int32_t kNotifyViewBound = 1;
constexpr int32_t kCallbackOnWarning = 2;
constexpr int32_t kWarningInvalidCanvasView = -6001;

// The engine's value makers taken by their exact signature (the device
// values have a second set of same-named makers).
using IntValueMaker = std::shared_ptr<BusParam> (*)(const int32_t&);
using BoolValueMaker = std::shared_ptr<BusParam> (*)(const bool&);
const IntValueMaker kEnumValue = &MakeEnumMessageValue;
const BoolValueMaker kBoolValue = &MakeBoolMessageValue;

const char* KindText(const CanvasRecord& record) {
  return record.is_screen ? "SCR" : "CAM";
}

}  // namespace rtc_canvas_manager

std::string CanvasKey(const CanvasRecord& record) {
  return record.user_id + "@" + record.room_id + "@" + record.stream_id +
         "_of_#" + rtc_canvas_manager::KindText(record) + "#";
}

std::string CanvasStreamKey(const CanvasRecord& record) {
  return record.user_id + "@" + record.room_id + "_of_#" +
         rtc_canvas_manager::KindText(record) + "#";
}

void CanvasObserverHolder::SetObserver(vexortc::IVideoSink* observer,
                                       int32_t format) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (observer_ && observer_ != observer)
    observer_->release();
  observer_ = observer;
  format_ = format;
}

vexortc::IVideoSink* CanvasObserverHolder::observer() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return observer_;
}

int32_t CanvasObserverHolder::format() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return format_;
}

RtcCanvasManager::StoredCanvas::StoredCanvas(const CanvasRecord& request)
    : texts(request), view(GetViewHandleHelper().Retain(request.view)) {
  texts.view = nullptr;
  texts.observer = nullptr;
  if (request.observer) {
    holder = std::make_shared<CanvasObserverHolder>(request.observer_format,
                                                    request.observer);
  }
}

RtcCanvasManager::StoredCanvas::~StoredCanvas() {
  DropObserver();
  ReplaceView(nullptr);
}

void RtcCanvasManager::StoredCanvas::ReplaceView(ViewHandle new_view) {
  ViewHandle retained = GetViewHandleHelper().Retain(new_view);
  GetViewHandleHelper().Release(view);
  view = retained;
}

void RtcCanvasManager::StoredCanvas::DropObserver() {
  if (holder)
    holder->SetObserver(nullptr, 0);
  holder.reset();
}

RtcCanvasManager::RtcCanvasManager(const EngineContextRef& engine)
    : engine_(engine) {}

RtcCanvasManager::~RtcCanvasManager() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  canvases_.clear();
}

void RtcCanvasManager::PublishInvalidView() {
  namespace rcm = rtc_canvas_manager;
  BusMessage(kBusEngineCallback, VEXO_FROM_HERE)
      .AddParam("callback_name", MakeCallbackNameParam(rcm::kCallbackOnWarning))
      .AddParam("warn", MakeIntParam(rcm::kWarningInvalidCanvasView))
      .Post(engine_);
}

void RtcCanvasManager::PublishViewBound(ViewHandle retained) {
  namespace rcm = rtc_canvas_manager;
  char text[32];
  std::snprintf(text, sizeof(text), "0x%016" PRIxPTR,
                reinterpret_cast<uintptr_t>(retained));
  BusMessage(rcm::kInternalNotifyType, VEXO_FROM_HERE)
      .AddParam("internal_notify", rcm::kEnumValue(rcm::kNotifyViewBound))
      .AddParam("view", MakeValueParam<ViewHandle>(retained, text))
      .Post(engine_);
}

void RtcCanvasManager::SetCanvas(const CanvasRecord& request) {
  ViewHandleHelper& helper = GetViewHandleHelper();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (request.view && !helper.IsValid(request.view)) {
    PublishInvalidView();
    return;
  }
  auto it = canvases_.find(CanvasKey(request));
  if (it != canvases_.end() && helper.Equal(it->second->view, request.view))
    return;
  if (request.view) {
    // The receiver of the notification releases this reference.
    PublishViewBound(helper.Retain(request.view));
  }
  if (it != canvases_.end()) {
    it->second->ReplaceView(request.view);
    it->second->texts.render_mode = request.render_mode;
    it->second->texts.background_color = request.background_color;
  } else if (request.view) {
    CanvasRecord stored = request;
    stored.observer = nullptr;
    canvases_.emplace(CanvasKey(request),
                      std::make_unique<StoredCanvas>(stored));
  }
  NotifyCanvas(request);
}

void RtcCanvasManager::UpdateCanvasRenderMode(const CanvasRecord& request) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = canvases_.find(CanvasKey(request));
  if (it == canvases_.end())
    return;
  it->second->texts.render_mode = request.render_mode;
  it->second->texts.background_color = request.background_color;
  NotifyCanvas(request);
}

void RtcCanvasManager::SetCanvasObserver(const CanvasRecord& request) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = canvases_.find(CanvasKey(request));
  if (it != canvases_.end()) {
    StoredCanvas& stored = *it->second;
    if (request.observer) {
      if (!stored.holder) {
        stored.holder = std::make_shared<CanvasObserverHolder>(
            request.observer_format, request.observer);
      } else {
        stored.holder->SetObserver(request.observer, request.observer_format);
      }
    } else {
      stored.DropObserver();
    }
  } else if (request.observer) {
    canvases_.emplace(CanvasKey(request),
                      std::make_unique<StoredCanvas>(request));
  }
  NotifyCanvas(request);
}

void RtcCanvasManager::NotifyCanvas(const CanvasRecord& request) {
  namespace rcm = rtc_canvas_manager;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = canvases_.find(CanvasKey(request));
  if (it == canvases_.end())
    return;
  const CanvasRecord& stored = it->second->texts;
  BusMessage(rcm::kInternalNotifyType, VEXO_FROM_HERE)
      .AddParam("internal_notify", rcm::kEnumValue(rcm::kNotifyCanvas))
      .AddParam("room_id", MakeTextParam(stored.room_id))
      .AddParam("user_id", MakeTextParam(stored.user_id))
      .AddParam("stream_id", MakeTextParam(stored.stream_id))
      .AddParam("is_screen", rcm::kBoolValue(stored.is_screen))
      .Post(engine_);
}

void RtcCanvasManager::RemoveCanvas(const CanvasRecord& request) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  canvases_.erase(CanvasKey(request));
}

void RtcCanvasManager::RemoveRoomCanvases(const std::string& room_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto it = canvases_.begin(); it != canvases_.end();) {
    if (it->second->texts.room_id == room_id)
      it = canvases_.erase(it);
    else
      ++it;
  }
}

void RtcCanvasManager::RemoveRoomScreenCanvases(const std::string& room_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto it = canvases_.begin(); it != canvases_.end();) {
    const CanvasRecord& texts = it->second->texts;
    if (texts.room_id == room_id && texts.is_screen && !texts.IsLocal())
      it = canvases_.erase(it);
    else
      ++it;
  }
}

void RtcCanvasManager::QueryCanvas(const CanvasRecord& request,
                                   const QueryFunction& function) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = canvases_.find(CanvasKey(request));
  if (it == canvases_.end() || !function)
    return;
  const StoredCanvas& stored = *it->second;
  function(stored.texts.render_mode, stored.texts.background_color, stored.view,
           stored.holder);
}

std::shared_ptr<RtcCanvasManager> CanvasManagerFactory::Create(
    const EngineContextRef& engine) {
  return std::make_shared<RtcCanvasManager>(engine);
}

}  // namespace vexo
