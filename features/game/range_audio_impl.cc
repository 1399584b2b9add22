#include "features/game/range_audio_impl.h"

#include <cstdio>
#include <utility>

#include "base/engine/engine_utils.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/weak_queue_ref.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace range_audio_impl {

constexpr int32_t kApiEnableRangeAudio = 83;

std::string SixDigits(float value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
  return text;
}

}  // namespace range_audio_impl

RangeAudioImpl::RangeAudioImpl(const EngineContextRef& engine,
                               std::weak_ptr<GameVoiceRoom> room,
                               const std::string& room_id)
    : core_(std::make_shared<RangeAudioCore>(engine, room, room_id)),
      engine_(engine),
      room_id_(room_id) {
  if (std::shared_ptr<GameVoiceRoom> live = room.lock())
    live->SetRangeAudio(core_);
}

RangeAudioImpl::~RangeAudioImpl() {
  // The core ends on the worker queue, where it runs and where the posted
  // tasks read the pointer.
  if (!WeakQueueRef(engine_.GetWorkerQueue(), VEXO_FROM_HERE)
           .InvokeSync([this] { core_.reset(); }))
    core_.reset();
  Invalidate();
}

void RangeAudioImpl::Report(const std::string& api_name,
                            const std::string& params) {
  std::string key;
  {
    std::lock_guard<std::mutex> lock(key_mutex_);
    key = JoinWithUnderscore(room_id_, key_suffix_);
  }
  ReportRtcSdkApiCall(engine_, key, api_name, 0, params);
}

void RangeAudioImpl::PostToCore(std::function<void(RangeAudioCore*)> task) {
  std::shared_ptr<TaskQueue> worker = engine_.GetWorkerQueue().lock();
  if (!worker)
    return;
  worker->PostTask(VEXO_FROM_HERE, Wrap([this, task = std::move(task)] {
                     // Held for the run: the facade may release it meanwhile.
                     if (std::shared_ptr<RangeAudioCore> core = core_)
                       task(core.get());
                   }));
}

void RangeAudioImpl::enableRangeAudio(bool enable) {
  Report(ApiIdName(range_audio_impl::kApiEnableRangeAudio),
         std::string("enable: ") + (enable ? "1" : "0"));
  PostToCore([enable](RangeAudioCore* core) { core->Enable(enable); });
}

int RangeAudioImpl::updateReceiveRange(
    const vexortc::AudioReceiveRange& range) {
  Report("UpdateReceiveRange", "room_id: " + room_id_ +
                                   ", range:[min=" + std::to_string(range.min) +
                                   ", max=" + std::to_string(range.max) + "]");
  if (range.min < 0 || range.max <= 0 || range.max < range.min)
    return -1;
  PostToCore(
      [range](RangeAudioCore* core) { core->UpdateReceiveRange(range); });
  return 0;
}

int RangeAudioImpl::updatePosition(const vexortc::SpatialPosition& pos) {
  Report("RAUpdatePosition", "room_id: " + room_id_ +
                                 ", position:[x=" + std::to_string(pos.x) +
                                 ", y=" + std::to_string(pos.y) +
                                 ", z=" + std::to_string(pos.z) + "]");
  PostToCore([pos](RangeAudioCore* core) { core->UpdatePosition(pos); });
  return 0;
}

void RangeAudioImpl::registerRangeAudioObserver(
    vexortc::IRangeAudioObserver* observer) {
  Report("RegisterRangeAudioObserver", "");
  // Synchronous: the observer is in place (or cleared) when this returns.
  WeakQueueRef(engine_.GetWorkerQueue(), VEXO_FROM_HERE)
      .InvokeSync(Wrap([this, observer] {
        if (std::shared_ptr<RangeAudioCore> core = core_)
          core->RegisterObserver(observer);
      }));
}

int RangeAudioImpl::setAttenuationModel(int type, float coefficient) {
  Report("RASetAttenuationModel", "type: " + std::to_string(type) + " coe: " +
                                      range_audio_impl::SixDigits(coefficient));
  PostToCore([type, coefficient](RangeAudioCore* core) {
    core->SetAttenuationModel(type, coefficient);
  });
  return 0;
}

void RangeAudioImpl::SetTelemetryKeySuffix(const std::string& suffix) {
  std::lock_guard<std::mutex> lock(key_mutex_);
  key_suffix_ = suffix;
}

void RangeAudioImpl::SetTeamId(const std::set<std::string>& team_ids) {
  std::string text = "room_id: " + room_id_ + ", team_id: ";
  bool first = true;
  for (const std::string& id : team_ids) {
    if (!first)
      text += ", ";
    text += id;
    first = false;
  }
  Report("SetTeamId", text);
}

RangeAudioImpl* CreateRangeAudio(const EngineContextRef& engine,
                                 std::weak_ptr<GameVoiceRoom> room,
                                 const std::string& room_id) {
  return new RangeAudioImpl(engine, std::move(room), room_id);
}

}  // namespace vexo
