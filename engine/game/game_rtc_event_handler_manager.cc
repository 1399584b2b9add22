#include "engine/game/game_rtc_event_handler_manager.h"

#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"

namespace vexo {
namespace game_rtc_event_handler_manager {

constexpr int32_t kRoomCallbackType = 0x10005;
constexpr int32_t kEngineCallbackType = 0x10002;
constexpr int32_t kStatisticsType = 0x10007;
constexpr int32_t kGameRoomType = 0x120001;
constexpr int32_t kLogReportType = 0x1;
constexpr int kStopTryLockAttempts = 20;
constexpr int32_t kOnConnecting = 34;
constexpr int32_t kOnReconnecting = 35;
constexpr int32_t kOnConnected = 36;
constexpr int32_t kOnReconnected = 37;
constexpr int32_t kOnDisconnected = 38;
constexpr int32_t kOnConnectionLost = 39;
constexpr int32_t kOnConnectionFailed = 40;

// Parameters are counted from 0 here, as the senders add them.
int32_t IntAt(const BusMessage& m, size_t index, int32_t fallback = 0) {
  return BusValueAt<int32_t>(m, index + 1, fallback);
}

const char* TextAt(const BusMessage& m, size_t index) {
  return BusTextAt(m, index + 1);
}

template <typename T>
const T* ValueAt(const BusMessage& m, size_t index) {
  return BusParamAt<T>(m, index + 1);
}

// A record without a callback id reads as -1, which no table handles.
int32_t CallbackIdOf(const BusMessage& m) {
  return IntAt(m, 0, -1);
}

void WriteUnhandled(const BusMessage& m) {
  const int32_t id = CallbackIdOf(m);
  const char* name = CallbackIdName(id);
  std::string text = name ? name : "";
  if (text.empty() && !m.params().empty() && m.params()[0].second &&
      m.params()[0].second->text)
    text = *m.params()[0].second->text;
  std::cerr << "Unhandled callback: " << text << std::endl;
}

// The number a quality field holds: a sender may put any 32-bit value into
// the enumeration, which is read as its octets to stay defined.
int32_t QualityValue(const vexortc::NetworkQuality& quality) {
  static_assert(sizeof(quality) == sizeof(int32_t), "32-bit quality");
  int32_t value = 0;
  std::memcpy(&value, &quality, sizeof(value));
  return value;
}

bool InList(int32_t value, std::initializer_list<int32_t> list) {
  for (int32_t entry : list) {
    if (entry == value)
      return true;
  }
  return false;
}

}  // namespace game_rtc_event_handler_manager

namespace grehm = game_rtc_event_handler_manager;

int32_t GameRoomState(int32_t state) {
  return grehm::InList(state, {-1000, -1001, -1004, -2001}) ? state : 0;
}

int32_t GameStreamState(int32_t state) {
  return grehm::InList(state, {-1002, -1003, -2002, -2003, -2004, -2007})
             ? state
             : -1;
}

int32_t GameRoomWarning(int32_t warning) {
  static constexpr int32_t kTable[] = {-2007, -1, -1, -2004, -2003, -2002};
  const int64_t index = static_cast<int64_t>(warning) + 2007;
  return index >= 0 && index < 6 ? kTable[index] : -1;
}

int32_t GameRoomError(int32_t error) {
  return grehm::InList(error, {-1002, -1003, -1004}) ? error : -1;
}

int32_t GameLeaveReason(int32_t reason) {
  return reason == 0 || reason == 1 ? reason : -1;
}

int32_t GameEngineWarning(int32_t warning) {
  return warning >= -5006 && warning <= -5002 ? warning : -1;
}

int32_t GameQuality(int32_t quality) {
  return static_cast<uint32_t>(quality) <= 5u ? quality : -1;
}

constexpr char GameRTCEventHandlerManager::kSubscriberName[];

GameRTCEventHandlerManager::GameRTCEventHandlerManager(
    const EngineContextRef& engine)
    : callback_queue_(std::make_shared<TaskQueue>(-1, "rtc_callback_queue")),
      engine_(engine) {
  callback_queue_->SetEngineId(engine.engine_id());
}

GameRTCEventHandlerManager::~GameRTCEventHandlerManager() {
  // No guarded task runs from here on.
  Invalidate();
  holder_.reset();
  handler_ = nullptr;
  if (callback_queue_) {
    callback_queue_->Quit();
    callback_queue_->Stop(false);
  }
}

void GameRTCEventHandlerManager::SetHandler(
    vexortc::IGameRTCEventHandler* handler) {
  // The dispatchers read the handler under the dispatch lock.
  std::lock_guard<std::recursive_mutex> lock(dispatch_mutex_);
  GateWriteScope scope(handler_gate_);
  handler_ = handler;
  holder_ = handler ? std::shared_ptr<vexortc::IGameRTCEventHandler>(
                          handler, [](vexortc::IGameRTCEventHandler*) {})
                    : nullptr;
}

void GameRTCEventHandlerManager::Start() {
  callback_queue_->Start();
  Subscribe(grehm::kRoomCallbackType,
            &GameRTCEventHandlerManager::DispatchRoom);
  Subscribe(grehm::kEngineCallbackType,
            &GameRTCEventHandlerManager::DispatchEngine);
  Subscribe(grehm::kStatisticsType,
            &GameRTCEventHandlerManager::DispatchStatistics);
  Subscribe(grehm::kGameRoomType,
            &GameRTCEventHandlerManager::DispatchGameRoom);
  Subscribe(grehm::kLogReportType, &GameRTCEventHandlerManager::DispatchLog);
}

void GameRTCEventHandlerManager::Subscribe(
    int32_t type,
    void (GameRTCEventHandlerManager::*dispatch)(const BusMessage&)) {
  // The publisher's thread only copies the message and posts it.
  MessageBus::Subscribe(type, Wrap([this, dispatch](const BusMessage& message) {
                          std::shared_ptr<TaskQueue> queue = callback_queue_;
                          if (!queue)
                            return;
                          BusMessage copy(message);
                          queue->PostTask(VEXO_FROM_HERE,
                                          Wrap([this, dispatch, copy] {
                                            (this->*dispatch)(copy);
                                          }));
                        }),
                        kSubscriberName, engine_);
}

void GameRTCEventHandlerManager::Stop() {
  for (int32_t type :
       {grehm::kRoomCallbackType, grehm::kEngineCallbackType,
        grehm::kStatisticsType, grehm::kGameRoomType, grehm::kLogReportType}) {
    MessageBus::Unsubscribe(type, kSubscriberName, engine_);
  }
  if (!callback_queue_)
    return;
  // Ahead of every queued record: nothing reaches the handler after it.
  callback_queue_->PostUrgentTask(
      VEXO_FROM_HERE, Wrap([this] {
        std::lock_guard<std::recursive_mutex> lock(dispatch_mutex_);
        ClearHandlerLocked();
      }));
  // At once, unless a handler call holds the lock right now.
  for (int attempt = 0; attempt < grehm::kStopTryLockAttempts; ++attempt) {
    if (dispatch_mutex_.try_lock()) {
      ClearHandlerLocked();
      dispatch_mutex_.unlock();
      break;
    }
    std::this_thread::yield();
  }
  callback_queue_->Quit();
  callback_queue_->Stop(false);
}

void GameRTCEventHandlerManager::ClearHandlerLocked() {
  GateWriteScope scope(handler_gate_);
  handler_ = nullptr;
  holder_.reset();
}

std::map<std::string, std::string> GameRTCEventHandlerManager::room_users() {
  std::lock_guard<std::recursive_mutex> lock(dispatch_mutex_);
  return room_users_;
}

void GameRTCEventHandlerManager::DispatchRoom(const BusMessage& m) {
  std::lock_guard<std::recursive_mutex> lock(dispatch_mutex_);
  const int32_t id = grehm::CallbackIdOf(m);
  vexortc::IGameRTCEventHandler* h = handler_;
  const std::string room_id = grehm::TextAt(m, 1);
  switch (id) {
    case kOnRoomStateChanged:
    case kOnStreamStateChanged: {
      if (!h)
        return;
      const char* user_id = grehm::TextAt(m, 4);
      room_users_.emplace(room_id, user_id);
      const int32_t state = grehm::IntAt(m, 5);
      const char* extra = grehm::TextAt(m, 6);
      if (id == kOnRoomStateChanged)
        h->onRoomStateChanged(room_id.c_str(), user_id, GameRoomState(state),
                              extra);
      else
        h->onStreamStateChanged(room_id.c_str(), user_id,
                                GameStreamState(state), extra);
      return;
    }
    case kOnWarning:
      if (h)
        h->onRoomWarning(room_id.c_str(), GameRoomWarning(grehm::IntAt(m, 3)));
      return;
    case kOnError:
      if (h)
        h->onRoomError(room_id.c_str(), GameRoomError(grehm::IntAt(m, 3)));
      return;
    case kOnLeaveRoom:
      if (!h)
        return;
      room_users_.erase(room_id);
      h->onLeaveRoom(room_id.c_str());
      return;
    case kOnUserLeave:
      if (h)
        h->onUserLeave(room_id.c_str(), grehm::TextAt(m, 3),
                       GameLeaveReason(grehm::IntAt(m, 4)));
      return;
    case kOnTokenWillExpire:
      if (!h)
        return;
      room_users_.erase(room_id);
      h->onTokenWillExpire(room_id.c_str());
      return;
    default:
      grehm::WriteUnhandled(m);
      return;
  }
}

void GameRTCEventHandlerManager::DispatchEngine(const BusMessage& m) {
  std::lock_guard<std::recursive_mutex> lock(dispatch_mutex_);
  vexortc::IGameRTCEventHandler* h = handler_;
  int32_t connection_state = -1;
  switch (grehm::CallbackIdOf(m)) {
    case kOnWarning:
      if (h)
        h->onWarning(GameEngineWarning(grehm::IntAt(m, 1)));
      return;
    case kOnError:
      return;
    case grehm::kOnDisconnected:
      connection_state = 0;
      break;
    case grehm::kOnConnecting:
      connection_state = 1;
      break;
    case grehm::kOnConnected:
      connection_state = 2;
      break;
    case grehm::kOnReconnecting:
      connection_state = 3;
      break;
    case grehm::kOnReconnected:
      connection_state = 4;
      break;
    case grehm::kOnConnectionLost:
      connection_state = 5;
      break;
    case grehm::kOnConnectionFailed:
      connection_state = 6;
      break;
    default:
      grehm::WriteUnhandled(m);
      return;
  }
  if (h)
    h->onConnectionStateChanged(connection_state);
}

void GameRTCEventHandlerManager::DispatchStatistics(const BusMessage& m) {
  std::lock_guard<std::recursive_mutex> lock(dispatch_mutex_);
  vexortc::IGameRTCEventHandler* h = handler_;
  const std::string room_id = grehm::TextAt(m, 1);
  switch (grehm::CallbackIdOf(m)) {
    case kOnAudioVolumeIndication: {
      if (!h)
        return;
      std::vector<vexortc::AudioVolumeInfo> speakers;
      if (const auto* list = grehm::ValueAt<std::vector<SpeakerRecord>>(m, 3)) {
        for (const SpeakerRecord& record : *list)
          speakers.push_back(ToPublicAudioVolumeInfo(record));
      }
      // Never more entries than the list holds: the handler reads that many.
      const uint32_t* number = BusParamByName<uint32_t>(m, "speaker_number");
      const int32_t* total = BusParamByName<int32_t>(m, "total_volume");
      uint32_t count = number ? *number : 0;
      if (count > speakers.size())
        count = static_cast<uint32_t>(speakers.size());
      h->onAudioVolumeIndication(room_id.c_str(),
                                 speakers.empty() ? nullptr : speakers.data(),
                                 static_cast<int>(count), total ? *total : 0);
      return;
    }
    case kOnLocalStreamStats: {
      const auto* stats = grehm::ValueAt<vexortc::LocalStreamStats>(m, 3);
      if (!h || !stats || stats->is_screen)
        return;
      auto user = room_users_.find(room_id);
      if (user == room_users_.end())
        return;
      h->onNetworkQuality(
          room_id.c_str(), user->second.c_str(),
          GameQuality(grehm::QualityValue(stats->local_tx_quality)),
          GameQuality(grehm::QualityValue(stats->local_rx_quality)));
      return;
    }
    case kOnRemoteStreamStats: {
      const auto* record = grehm::ValueAt<RemoteStreamStatsRecord>(m, 3);
      if (!h || !record || record->stats.is_screen)
        return;
      h->onNetworkQuality(
          room_id.c_str(), record->user_id.c_str(),
          GameQuality(grehm::QualityValue(record->stats.remote_tx_quality)),
          GameQuality(grehm::QualityValue(record->stats.remote_rx_quality)));
      return;
    }
    default:
      grehm::WriteUnhandled(m);
      return;
  }
}

void GameRTCEventHandlerManager::DispatchGameRoom(const BusMessage& m) {
  std::lock_guard<std::recursive_mutex> lock(dispatch_mutex_);
  vexortc::IGameRTCEventHandler* h = handler_;
  const int32_t kind = grehm::IntAt(m, 0, -1);
  if (kind < 0 || kind > 3) {
    std::cerr << "Unhandled callback." << std::flush;
    return;
  }
  if (!h)
    return;
  const char* room_id = grehm::TextAt(m, 1);
  const char* user_id = grehm::TextAt(m, 2);
  const bool* status = grehm::ValueAt<bool>(m, 3);
  const bool on = status && *status;
  switch (kind) {
    case 0:
      h->onMicrophoneEnabled(room_id, user_id, on);
      break;
    case 1:
      h->onAudioSendEnabled(room_id, user_id, on);
      break;
    case 2:
      h->onSpeakerphoneEnabled(room_id, user_id, on);
      break;
    default:
      h->onUserJoined(room_id, user_id);
      break;
  }
}

void GameRTCEventHandlerManager::DispatchLog(const BusMessage& m) {
  const std::string* type = BusParamByName<std::string>(m, "log_type");
  const std::string* content = BusParamByName<std::string>(m, "log_content");
  if (!type || !content)
    return;
  std::lock_guard<std::recursive_mutex> lock(dispatch_mutex_);
  if (handler_)
    handler_->onLogReport(type->c_str(), content->c_str());
}

std::shared_ptr<GameRTCEventHandlerManager> GetGameRTCEventHandlerManager(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<GameRTCEventHandlerManager>(
      kSlotEventHandlerManager);
}

}  // namespace vexo
