// A test engine for the room layer: worker queue, bus, log report, room
// manager, signaling manager (least form), session mux and post-process
// manager. It collects the callback records (0x10005, 0x10007, 0x10002) and
// runs the room layer's delayed tasks only when a test asks.
#ifndef TESTS_ROOM_ROOM_TEST_FIXTURE_H_
#define TESTS_ROOM_ROOM_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/weak_queue_ref.h"
#include "features/transcoding_data_manager.h"
#include "room/connection/signaling_manager.h"
#include "room/manager/room_manager.h"
#include "room/manager/vexo_rtc_post_process_manager.h"
#include "room/room_bus_params.h"
#include "room/room_delayed_task.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_message.h"
#include "room/signaling/signaling_request.h"
#include "room/signaling/signaling_secret_mask.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace room_test {

// Text of parameter `position` (1-based) of a record.
inline std::string ParamText(const BusMessage& m, size_t position) {
  const auto& params = m.params();
  if (position == 0 || position > params.size() ||
      !params[position - 1].second || !params[position - 1].second->text)
    return "<none>";
  return *params[position - 1].second->text;
}

inline std::string ParamName(const BusMessage& m, size_t position) {
  const auto& params = m.params();
  if (position == 0 || position > params.size())
    return "<none>";
  return params[position - 1].first;
}

template <typename T>
const T* ParamValue(const BusMessage& m, size_t position) {
  const auto& params = m.params();
  if (position == 0 || position > params.size() || !params[position - 1].second)
    return nullptr;
  return static_cast<const T*>(params[position - 1].second->value.get());
}

inline int32_t CallbackId(const BusMessage& m) {
  const int32_t* id = ParamValue<int32_t>(m, 1);
  return id ? *id : -1;
}

class RoomTestEngine {
 public:
  RoomTestEngine() {
    engine_.SetAppId("app");
    engine_.InitRuntime();
    // The tests read the engine's telemetry back from the recording writer.
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    CreateRoomManagerComponent(engine_);
    auto signaling = std::make_shared<SignalingManager>(engine_);
    engine_.SetComponent(kSlotSignalingManager, signaling);
    signaling->Startup();
    mux_ = std::make_shared<PCSessionMux>();
    SetPCSessionMux(engine_, mux_);
    CreatePostProcessManagerComponent(engine_);
    for (int32_t type : {0x10002, 0x10005, 0x10007}) {
      MessageBus::Subscribe(
          type,
          [this](const BusMessage& m) {
            std::lock_guard<std::mutex> lock(mutex_);
            records_.push_back(m);
          },
          "RoomTestEngine", engine_);
    }
    SetRoomDelayHookForTesting(
        [this](int64_t delay, std::function<void()> task) {
          std::lock_guard<std::mutex> lock(mutex_);
          delayed_.emplace_back(delay, std::move(task));
        });
  }

  ~RoomTestEngine() {
    SetRoomDelayHookForTesting(nullptr);
    SetRoomClockForTesting(nullptr);
    Drain();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      delayed_.clear();
    }
    DestroyPostProcessManagerComponent(engine_);
    SetPCSessionMux(engine_, nullptr);
    if (auto signaling = GetSignalingManager(engine_))
      signaling->Shutdown();
    engine_.RemoveComponent(kSlotSignalingManager);
    DestroyRoomManagerComponent(engine_);
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  EngineContextRef& engine() { return engine_; }
  PCSessionMux* mux() { return mux_.get(); }
  std::shared_ptr<SignalingManager> signaling() {
    return GetSignalingManager(engine_);
  }
  std::shared_ptr<RoomManager> rooms() {
    return GetRoomManager(engine_).lock();
  }

  // Runs `f` on the worker queue and waits; also flushes earlier tasks.
  void OnWorker(std::function<void()> f) {
    WeakQueueRef worker(engine_.GetWorkerQueue(), VEXO_FROM_HERE);
    ASSERT_TRUE(worker.InvokeSync(std::move(f)));
  }
  void Drain() {
    WeakQueueRef worker(engine_.GetWorkerQueue(), VEXO_FROM_HERE);
    worker.InvokeSync([] {});
  }

  std::vector<BusMessage> records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }
  void ClearRecords() {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
  }
  // Records with the callback id, oldest first.
  std::vector<BusMessage> RecordsOf(int32_t callback_id) {
    std::vector<BusMessage> found;
    for (const BusMessage& m : records()) {
      if (CallbackId(m) == callback_id)
        found.push_back(m);
    }
    return found;
  }
  // "state" values of the OnRoomStateChanged records.
  std::vector<int32_t> RoomStates() {
    std::vector<int32_t> states;
    for (const BusMessage& m : RecordsOf(0))
      states.push_back(*ParamValue<int32_t>(m, 6));
    return states;
  }

  // The delayed tasks the room layer posted, oldest first.
  std::vector<int64_t> DelayedDelays() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int64_t> delays;
    for (const auto& entry : delayed_)
      delays.push_back(entry.first);
    return delays;
  }
  size_t DelayedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return delayed_.size();
  }
  // Runs the oldest delayed task on the worker queue; false when none.
  bool RunNextDelayed() {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (delayed_.empty())
        return false;
      task = std::move(delayed_.front().second);
      delayed_.pop_front();
    }
    OnWorker(task);
    return true;
  }

  std::vector<std::shared_ptr<SignalingRequest>> Requests() {
    return signaling()->requests();
  }
  std::vector<std::shared_ptr<SignalingRequest>> RequestsNamed(
      const std::string& name) {
    std::vector<std::shared_ptr<SignalingRequest>> found;
    for (const auto& r : Requests()) {
      if (r->Name() == name)
        found.push_back(r);
    }
    return found;
  }

  // Telemetry events of one name.
  std::vector<TelemetryCall> Telemetry(const std::string& name) {
    return RecordedEvents(engine_, name);
  }

  // Answers `request` with an acknowledgement of `kind`, `code` and body.
  void Ack(int32_t kind,
           const std::shared_ptr<SignalingRequest>& request,
           const std::string& body) {
    // A body that is no JSON object gives the acknowledgement's defaults.
    std::shared_ptr<SignalingAck> ack =
        ParseSignalingAck(kind, body.data(), body.size());
    PublishSignalingAck(engine_, ack ? ack : MakeSignalingAck(kind), request);
    Drain();
  }
  void Push(int32_t kind, const std::string& body) {
    std::shared_ptr<SignalingEvent> event =
        ParseSignalingEvent(kind, body.data(), body.size());
    PublishSignalingEvent(engine_, event ? event : MakeSignalingEvent(kind));
    Drain();
  }

 private:
  EngineContextRef engine_;
  std::shared_ptr<PCSessionMux> mux_;
  std::mutex mutex_;
  std::vector<BusMessage> records_;
  std::deque<std::pair<int64_t, std::function<void()>>> delayed_;
};

// A live-transcoding body with one image region "logo" in the middle of a
// 64 x 64 canvas, and the registration of its picture with the engine's
// transcoding data manager (made when missing).
constexpr char kImageLayoutBody[] =
    R"({"transcodeMeta":{"video":{"width":64,"height":64},"layout":{)"
    R"("canvas":{"bgnd":"#102030"},"regions":[{"uid":"logo","type":1,)"
    R"("x":0.25,"y":0.25,"w":0.5,"h":0.5}]}}})";

inline void RegisterLayoutPicture(TranscodingDataManager* manager,
                                  const std::string& task) {
  std::vector<uint8_t> pixels(16 * 16 * 4, 200);
  manager->AddClientMixImage(task.c_str(), "logo", pixels.data(), 16, 16);
}

inline void RegisterLayoutPicture(const EngineContextRef& engine,
                                  const std::string& task) {
  CreateTranscodingDataManager(engine);
  RegisterLayoutPicture(GetTranscodingDataManager(engine).lock().get(), task);
}

// The layout data a room sends for a task of kImageLayoutBody with the
// picture registered and nothing sent before.
inline std::string ImageLayoutData(const EngineContextRef& engine,
                                   const std::string& task) {
  TranscodingDataManager manager(engine);
  RegisterLayoutPicture(&manager, task);
  std::unique_ptr<vexortc::ITranscoderParam> param(createTranscoderParam());
  param->inflatten(kImageLayoutBody);
  return manager.GetServerMixImageJson(task.c_str(), param.get(), 60000);
}

}  // namespace room_test
}  // namespace vexo

#endif  // TESTS_ROOM_ROOM_TEST_FIXTURE_H_
