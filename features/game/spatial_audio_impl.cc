#include "features/game/spatial_audio_impl.h"

#include <cstdio>
#include <utility>

#include "base/engine/engine_utils.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/weak_queue_ref.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace spatial_audio_impl {

constexpr int32_t kApiEnableSpatialAudio = 82;
constexpr int32_t kApiDisableRemoteOrientation = 84;

std::mutex& SwitchMutex() {
  static std::mutex mutex;
  return mutex;
}

EngineSpatialAudioSwitch& InstalledSwitch() {
  static EngineSpatialAudioSwitch installed;
  return installed;
}

std::string SpatialFloat(float value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
  return text;
}

// "<name>:[x=.., y=.., z=..]"
std::string SpatialVectorText(const char* name,
                              const vexortc::SpatialVector& v) {
  return std::string(name) + ":[x=" + SpatialFloat(v.x) +
         ", y=" + SpatialFloat(v.y) + ", z=" + SpatialFloat(v.z) + "]";
}

}  // namespace spatial_audio_impl

void SetEngineSpatialAudioSwitch(EngineSpatialAudioSwitch spatial_switch) {
  std::lock_guard<std::mutex> lock(spatial_audio_impl::SwitchMutex());
  spatial_audio_impl::InstalledSwitch() = std::move(spatial_switch);
}

bool SwitchEngineSpatialAudio(const EngineContextRef& engine, bool enable) {
  EngineSpatialAudioSwitch installed;
  {
    std::lock_guard<std::mutex> lock(spatial_audio_impl::SwitchMutex());
    installed = spatial_audio_impl::InstalledSwitch();
  }
  return installed && installed(engine, enable);
}

SpatialAudioImpl::SpatialAudioImpl(const EngineContextRef& engine,
                                   std::weak_ptr<GameVoiceRoom> room,
                                   const std::string& room_id)
    : core_(std::make_shared<SpatialAudioCore>(engine, room, room_id)),
      engine_(engine),
      room_id_(room_id) {
  if (std::shared_ptr<GameVoiceRoom> live = room.lock())
    live->SetSpatialAudio(core_);
}

SpatialAudioImpl::~SpatialAudioImpl() {
  // The core ends on the worker queue, where it runs and where the posted
  // tasks read the pointer.
  if (!WeakQueueRef(engine_.GetWorkerQueue(), VEXO_FROM_HERE)
           .InvokeSync([this] { core_.reset(); }))
    core_.reset();
  Invalidate();
}

void SpatialAudioImpl::Report(const std::string& api_name,
                              const std::string& params) {
  std::string key;
  {
    std::lock_guard<std::mutex> lock(key_mutex_);
    key = JoinWithUnderscore(room_id_, key_suffix_);
  }
  ReportRtcSdkApiCall(engine_, key, api_name, 0, params);
}

void SpatialAudioImpl::PostToCore(std::function<void(SpatialAudioCore*)> task) {
  std::shared_ptr<TaskQueue> worker = engine_.GetWorkerQueue().lock();
  if (!worker)
    return;
  worker->PostTask(VEXO_FROM_HERE, Wrap([this, task = std::move(task)] {
                     // Held for the run: the facade may release it meanwhile.
                     if (std::shared_ptr<SpatialAudioCore> core = core_)
                       task(core.get());
                   }));
}

void SpatialAudioImpl::enableSpatialAudio(bool enable) {
  Report(ApiIdName(spatial_audio_impl::kApiEnableSpatialAudio),
         std::string("enable: ") + (enable ? "1" : "0"));
  EngineContextRef engine = engine_;
  PostToCore([engine, enable](SpatialAudioCore* core) {
    // The audio engine renders spatially first, then the server is told.
    SwitchEngineSpatialAudio(engine, enable);
    core->Enable(enable);
  });
}

int SpatialAudioImpl::updatePosition(const vexortc::SpatialPosition& pos) {
  Report("SAUpdatePosition", "room_id: " + room_id_ +
                                 ", position:[x=" + std::to_string(pos.x) +
                                 ", y=" + std::to_string(pos.y) +
                                 ", z=" + std::to_string(pos.z) + "]");
  PostToCore([pos](SpatialAudioCore* core) { core->UpdatePosition(pos); });
  return 0;
}

int SpatialAudioImpl::updateSelfOrientation(
    const vexortc::SpatialOrientation& orientation) {
  namespace sai = spatial_audio_impl;
  Report("UpdateSelfOrientation",
         "room_id: " + room_id_ + ", orientation:{" +
             sai::SpatialVectorText("forward", orientation.forward) + ", " +
             sai::SpatialVectorText("right", orientation.right) + ", " +
             sai::SpatialVectorText("up", orientation.up) + "}");
  PostToCore([orientation](SpatialAudioCore* core) {
    core->UpdateSelfOrientation(orientation);
  });
  return 0;
}

void SpatialAudioImpl::disableRemoteOrientation() {
  Report(ApiIdName(spatial_audio_impl::kApiDisableRemoteOrientation),
         "room_id: " + room_id_ + ", remoteOrientation is disable");
  PostToCore([](SpatialAudioCore* core) { core->DisableRemoteOrientation(); });
}

void SpatialAudioImpl::SetTelemetryKeySuffix(const std::string& suffix) {
  std::lock_guard<std::mutex> lock(key_mutex_);
  key_suffix_ = suffix;
}

SpatialAudioImpl* CreateSpatialAudio(const EngineContextRef& engine,
                                     std::weak_ptr<GameVoiceRoom> room,
                                     const std::string& room_id) {
  return new SpatialAudioImpl(engine, std::move(room), room_id);
}

}  // namespace vexo
