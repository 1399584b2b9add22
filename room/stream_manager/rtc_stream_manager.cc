#include "room/stream_manager/rtc_stream_manager.h"

#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "room/manager/room_manager.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_request.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/stream_telemetry.h"

namespace vexo {
namespace rtc_stream_manager {

std::string NextManagerName() {
  static std::atomic<uint64_t> counter{0};
  return "StreamManager_" + std::to_string(++counter);
}

// Stream id of the stop requests the manager records.
std::string StopRequestStreamId(const SignalingRequest& request) {
  if (request.Kind() == kRequestStopPushStream)
    return static_cast<const StopPushStreamRequest&>(request).streamId;
  if (request.Kind() == kRequestStopPullStream)
    return static_cast<const StopPullStreamRequest&>(request).streamId;
  return std::string();
}

}  // namespace rtc_stream_manager

StreamManager::StreamManager(const EngineContextRef& engine)
    : engine_(engine),
      guard_(this),
      subscriber_name_(rtc_stream_manager::NextManagerName()) {
  SharedObserverRef ref = guard_.Share();
  MessageBus::Subscribe(
      kStreamNoticeType,
      [ref](const BusMessage& message) {
        SharedObserver::ReadGuard<StreamManager> lock(ref);
        if (lock.get())
          lock.get()->OnSignalingNotice(message);
      },
      subscriber_name_, engine_);
  MessageBus::Subscribe(
      kStreamAckType,
      [ref](const BusMessage& message) {
        SharedObserver::ReadGuard<StreamManager> lock(ref);
        if (lock.get())
          lock.get()->OnSignalingAck(message);
      },
      subscriber_name_, engine_);
}

StreamManager::~StreamManager() {
  guard_.Reset();
  MessageBus::Unsubscribe(kStreamNoticeType, subscriber_name_, engine_);
  MessageBus::Unsubscribe(kStreamAckType, subscriber_name_, engine_);
}

void StreamManager::Startup() {
  if (std::shared_ptr<RoomManager> rooms = GetRoomManager(engine_).lock())
    exclusivity_ = rooms->GetLocalStreamOwner();
  session_mux_ = GetPCSessionMux(engine_);
  running_ = true;
}

void StreamManager::Shutdown() {
  RemoveAll();
  running_ = false;
}

void StreamManager::SetMediaManager(
    std::weak_ptr<StreamMediaManager> media_manager) {
  std::lock_guard<std::mutex> lock(media_mutex_);
  media_manager_ = std::move(media_manager);
}

void StreamManager::ClearMediaManager(const StreamMediaManager* media_manager) {
  std::lock_guard<std::mutex> lock(media_mutex_);
  std::shared_ptr<StreamMediaManager> held = media_manager_.lock();
  if (!held || held.get() == media_manager)
    media_manager_.reset();
}

std::shared_ptr<MediaStreamDescription> StreamManager::GetMediaStreamContext(
    const StreamKey& key) const {
  std::shared_ptr<StreamMediaManager> media = media_manager();
  return media ? media->GetMediaStreamContext(key) : nullptr;
}

std::shared_ptr<StreamMediaManager> StreamManager::media_manager() const {
  std::lock_guard<std::mutex> lock(media_mutex_);
  return media_manager_.lock();
}

std::shared_ptr<MediaStreamDescription> StreamManager::MakeDescription(
    const std::string& stream_id,
    bool publisher) const {
  auto description = std::make_shared<MediaStreamDescription>();
  description->stream_key = stream_id;
  description->stream_id = stream_id;
  description->stream_index = 0;
  if (publisher)
    description->stream_uuid = CreateRandomHexString32();
  return description;
}

std::shared_ptr<RtcPublisher> StreamManager::CreatePublisher(
    const std::string& stream_id) {
  std::shared_ptr<StreamMediaManager> media = media_manager();
  if (!media) {
    // The media manager registers itself when it is made and leaves at its
    // destruction; a stream asked for outside that time has no media.
    VEXO_ENGINE_LOG(kEngineLogWarning, "StreamManager")
        << "AddSendStream without a media manager, stream_id: " << stream_id;
    return nullptr;
  }
  std::shared_ptr<MediaStreamDescription> description =
      MakeDescription(stream_id, true);
  std::shared_ptr<LocalMediaStream> stream = media->AddSendStream(description);
  if (!stream)
    return nullptr;
  auto publisher =
      std::make_shared<RtcPublisher>(engine_, description, session_mux_);
  publisher->SetMediaStream(std::move(stream));
  publisher->SetEventSink(this);
  publishers_[stream_id] = publisher;
  return publisher;
}

std::shared_ptr<RtcSubscriber> StreamManager::CreateSubscriber(
    const std::string& stream_id) {
  std::shared_ptr<StreamMediaManager> media = media_manager();
  if (!media) {
    // The media manager registers itself when it is made and leaves at its
    // destruction; a stream asked for outside that time has no media.
    VEXO_ENGINE_LOG(kEngineLogWarning, "StreamManager")
        << "AddReceiveStream without a media manager, stream_id: " << stream_id;
    return nullptr;
  }
  std::shared_ptr<MediaStreamDescription> description =
      MakeDescription(stream_id, false);
  std::shared_ptr<RemoteMediaStream> stream =
      media->AddReceiveStream(description);
  if (!stream)
    return nullptr;
  auto subscriber =
      std::make_shared<RtcSubscriber>(engine_, description, session_mux_);
  subscriber->SetMediaStream(std::move(stream));
  subscribers_[stream_id] = subscriber;
  return subscriber;
}

std::shared_ptr<RtcPublisher> StreamManager::FindPublisher(
    const std::string& stream_id) {
  auto it = publishers_.find(stream_id);
  return it == publishers_.end() ? nullptr : it->second;
}

std::shared_ptr<RtcSubscriber> StreamManager::FindSubscriber(
    const std::string& stream_id) {
  auto it = subscribers_.find(stream_id);
  return it == subscribers_.end() ? nullptr : it->second;
}

void StreamManager::RemovePublisher(const std::string& stream_id) {
  publishers_.erase(stream_id);
  if (std::shared_ptr<StreamMediaManager> media = media_manager())
    media->RemoveSendStream(stream_id);
}

void StreamManager::RemoveSubscriber(const std::string& stream_id) {
  subscribers_.erase(stream_id);
  if (std::shared_ptr<StreamMediaManager> media = media_manager())
    media->RemoveReceiveStream(stream_id);
}

bool StreamManager::TryLockPushStream(const std::string& stream_id) {
  std::shared_ptr<RoomExclusivityState> state = exclusivity_.lock();
  return state && state->ClaimMainStream(stream_id);
}

bool StreamManager::UnlockPushStream(const std::string& stream_id) {
  std::shared_ptr<RoomExclusivityState> state = exclusivity_.lock();
  return state && state->ReleaseMainStreamClaim(stream_id);
}

void StreamManager::RemoveAll() {
  std::shared_ptr<StreamMediaManager> media = media_manager();
  for (auto& entry : publishers_) {
    entry.second->ClearPublishInfo();
    if (media)
      media->RemoveSendStream(entry.first);
  }
  publishers_.clear();
  for (auto& entry : subscribers_) {
    entry.second->StopPlay();
    if (media)
      media->RemoveReceiveStream(entry.first);
  }
  subscribers_.clear();
}

void StreamManager::OnStreamPushedByOther() {
  PostGuardedTask([this] { StopPushStream(); }, VEXO_FROM_HERE);
}

void StreamManager::PostConnectRequest() {
  BusMessage message(kStreamConnectRequestType, VEXO_FROM_HERE);
  message.Post(engine_);
}

void StreamManager::StartPushStream(const std::string& stream_id,
                                    const std::string& token) {
  if (stream_id.empty() || FindPublisher(stream_id))
    return;
  if (!push_stream_id_.empty() || !TryLockPushStream(stream_id))
    return;
  PostConnectRequest();
  push_stream_id_ = stream_id;
  std::shared_ptr<RtcPublisher> publisher = CreatePublisher(stream_id);
  if (!publisher) {
    // Without a publisher neither a new start nor a stop could ever clear
    // the id and the claim: give both back.
    push_stream_id_.clear();
    UnlockPushStream(stream_id);
    return;
  }
  publisher->SetConnection(connection_id_, no_connection_);
  publisher->SetPublishInfo(stream_id, token);
}

void StreamManager::StopPushStream() {
  std::string stream_id = push_stream_id_;
  if (stream_id.empty())
    return;
  std::shared_ptr<RtcPublisher> publisher = FindPublisher(stream_id);
  if (!publisher)
    return;
  push_stream_id_.clear();
  publisher->ClearPublishInfo();
  RemovePublisher(stream_id);
  UnlockPushStream(stream_id);
}

void StreamManager::StartPlayPublicStream(
    const std::string& public_stream_id,
    const std::string& token,
    const PublicStreamPlayOptions& options) {
  if (public_stream_id.empty() || FindSubscriber(public_stream_id))
    return;
  PostConnectRequest();
  std::shared_ptr<RtcSubscriber> subscriber =
      CreateSubscriber(public_stream_id);
  if (!subscriber)
    return;
  subscriber->SetConnection(connection_id_, no_connection_);
  subscriber->SetPlayOptions(options);
  subscriber->StartPlay(public_stream_id, token);
}

void StreamManager::StopPlayPublicStream(const std::string& public_stream_id) {
  std::shared_ptr<RtcSubscriber> subscriber = FindSubscriber(public_stream_id);
  if (!subscriber)
    return;
  subscriber->StopPlay();
  RemoveSubscriber(public_stream_id);
}

void StreamManager::FillStreamStats(StreamStatsMap* stats) {
  if (!stats)
    return;
  for (auto& entry : publishers_)
    entry.second->FillStats(stats);
  for (auto& entry : subscribers_)
    entry.second->FillStreamStats(stats);
}

void StreamManager::PostGuardedTask(std::function<void()> task,
                                    const SourceLocation& location) {
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (!queue)
    return;
  queue->PostTask(location, guard_.Guard(std::move(task)));
}

void StreamManager::OnSignalingNotice(const BusMessage& message) {
  std::shared_ptr<int32_t> notice =
      StreamBusParam<int32_t>(message, "sig_name");
  if (!notice)
    return;
  if (*notice == kStreamNoticeConnected ||
      *notice == kStreamNoticeReconnected) {
    BusMessage copy = message;
    PostGuardedTask(
        [this, copy] {
          std::shared_ptr<std::string> connection =
              StreamBusParam<std::string>(copy, "conn_id");
          if (!connection || *connection == connection_id_)
            return;
          connection_id_ = *connection;
          no_connection_ = 0;
        },
        VEXO_FROM_HERE);
  } else if (*notice == kStreamNoticeInterrupted) {
    PostGuardedTask(
        [this] {
          connection_id_.clear();
          no_connection_ = 1;
        },
        VEXO_FROM_HERE);
  }
}

void StreamManager::OnSignalingAck(const BusMessage& message) {
  std::shared_ptr<SignalingAck> ack =
      StreamBusParam<SignalingAck>(message, "ack_name");
  if (!ack)
    return;
  int32_t kind = ack->Kind();
  if (kind != kAckStopPushStream && kind != kAckStopPullStream)
    return;
  BusMessage copy = message;
  PostGuardedTask(
      [this, copy, kind] {
        std::shared_ptr<SignalingAck> ack =
            StreamBusParam<SignalingAck>(copy, "ack_name");
        std::shared_ptr<SignalingRequest> request =
            StreamBusParam<SignalingRequest>(copy, "request_obj");
        if (!ack || !request)
          return;
        bool push = kind == kAckStopPushStream;
        ReportRtcSignaling(engine_, "", ack->code == 200 ? 0 : ack->code,
                           MaskedStreamJsonText(request->ToJson()),
                           push ? RTCSIGNALING_SIGNALINGEVENT_STOPPUSHSTREAM
                                : RTCSIGNALING_SIGNALINGEVENT_STOPPULLSTREAM,
                           request->eventSessionId,
                           rtc_stream_manager::StopRequestStreamId(*request),
                           "", "", !push, 0, 0, false, "");
      },
      VEXO_FROM_HERE);
}

void CreateStreamManager(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotStreamManager))
    engine.SetComponent(kSlotStreamManager,
                        std::make_shared<StreamManager>(engine));
}

void StartStreamManager(const EngineContextRef& engine) {
  if (std::shared_ptr<StreamManager> manager = GetStreamManager(engine))
    manager->Startup();
}

void StopStreamManager(const EngineContextRef& engine) {
  if (std::shared_ptr<StreamManager> manager = GetStreamManager(engine))
    manager->Shutdown();
}

void DestroyStreamManager(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotStreamManager))
    engine.RemoveComponent(kSlotStreamManager);
}

std::shared_ptr<StreamManager> GetStreamManager(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<StreamManager>(kSlotStreamManager);
}

}  // namespace vexo
