#include "room/ice_connection_manager.h"

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/not_available.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/thread.h"
#include "room/signaling_event.h"
#include "room/signaling_request.h"

namespace vexo {
namespace ice_connection_manager {
class SyncEventLite;
}
using ice_connection_manager::SyncEventLite;
namespace ice_connection_manager {

constexpr char kSourceFile[] = "ice_connection_manager";
constexpr char kTag[] = "Conn";
constexpr int64_t kRttWaitMs = 1000;

// A one-shot event with a timed wait, shared by a waiting caller and the
// task that answers it.
class SyncEventLite {
 public:
  void Signal() {
    std::lock_guard<std::mutex> lock(mutex_);
    signaled_ = true;
    cond_.notify_all();
  }
  bool Wait(int64_t timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [this] { return signaled_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool signaled_ = false;
};

bool ParseObject(const std::string& text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), root, &errors))
    return false;
  return root->isObject();
}

std::string MemberText(const Json::Value& root, const char* name) {
  const Json::Value& member = root[name];
  return member.isString() ? member.asString() : std::string();
}

std::string CompactText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

}  // namespace ice_connection_manager

#define ICE_LOG(severity, function)                                  \
  EngineLogMessage(                                                  \
      (severity),                                                    \
      SourceLocation(ice_connection_manager::kSourceFile, __LINE__), \
      (function), ice_connection_manager::kTag)

ICEConnectionManager::ICEConnectionManager(
    const EngineContextRef& engine,
    std::shared_ptr<TaskQueue> queue,
    void* network,
    std::shared_ptr<SignalingChannelSource> source)
    : engine_(engine),
      queue_(std::move(queue)),
      network_(network),
      source_(std::move(source)),
      codec_(std::make_unique<SignalingFrameCodec>()),
      guard_(this) {}

ICEConnectionManager::~ICEConnectionManager() {
  if (full()) {
    CancelDelayed(monitor_task_id_);
    CancelDelayed(ice_timeout_task_id_);
    CancelDelayed(transport_stats_task_id_);
    DisconnectNetworkSignal();
    EndPendingRequests(kReasonUserCancel);
    FullStopConnections();
    for (auto& entry : report_requests_) {
      if (entry.second.client)
        entry.second.client->Cancel();
    }
    report_requests_.clear();
    // The allocator lives on the network thread, after its channels.
    if (owned_port_allocator_) {
      if (deps_->network_thread) {
        deps_->network_thread->Invoke<void>(
            RTC_FROM_HERE, [this] { owned_port_allocator_.reset(); });
      }
      owned_port_allocator_.reset();
      port_allocator_ = nullptr;
    }
  }
  // Queued channel events must not reach a half-destroyed manager.
  guard_.Reset();
  StopConnections();
}

void ICEConnectionManager::SetObserver(ICEConnectionManagerObserver* observer) {
  observer_ = observer;
}

void ICEConnectionManager::PostTask(std::function<void()> task) {
  if (queue_) {
    queue_->PostTask(
        SourceLocation(ice_connection_manager::kSourceFile, __LINE__),
        guard_.Guard(std::move(task)));
  }
}

std::shared_ptr<SignalingServerChannel> ICEConnectionManager::current() const {
  std::lock_guard<std::mutex> lock(channel_mutex_);
  return current_;
}

void ICEConnectionManager::Connect() {
  if (full()) {
    FullConnect();
    return;
  }
  StopConnections();
  connect_wanted_.store(false);
  if (!source_) {
    ReportNotAvailable("ICEConnectionManager", "connect");
    return;
  }
  if (observer_) {
    observer_->GetConfig();
    if (attempts_ == 0)
      observer_->OnConnecting();
    else
      observer_->OnReconnecting();
  }
  ++attempts_;

  // The events name their channel through this slot, filled once Open has
  // returned; they run as tasks on the queue, so never before that.
  auto slot = std::make_shared<std::weak_ptr<SignalingServerChannel>>();
  SignalingChannelEvents events;
  events.on_open = [this, slot] {
    PostTask([this, slot] { OnChannelOpen(slot->lock()); });
  };
  events.on_message = [this, slot](std::vector<char> octets) {
    PostTask([this, slot, octets = std::move(octets)] {
      OnChannelMessage(slot->lock(), octets);
    });
  };
  events.on_closed = [this, slot] {
    PostTask([this, slot] { OnChannelClosed(slot->lock()); });
  };
  events.on_node_change = [this, slot] {
    PostTask([this, slot] { OnChannelNodeChange(slot->lock()); });
  };
  std::shared_ptr<SignalingServerChannel> channel =
      source_->Open(std::move(events));
  if (!channel) {
    ICE_LOG(kEngineLogWarning, "Connect")
        << "No server channel could be opened";
    connect_wanted_.store(true);
    if (observer_)
      observer_->OnConnectionFailed();
    return;
  }
  *slot = channel;
  std::lock_guard<std::mutex> lock(channel_mutex_);
  pending_ = std::move(channel);
}

void ICEConnectionManager::OnChannelOpen(
    const std::shared_ptr<SignalingServerChannel>& channel) {
  {
    std::lock_guard<std::mutex> lock(channel_mutex_);
    if (!channel || channel != pending_)
      return;
    current_ = channel;
    pending_.reset();
  }
  if (multi_link_present_)
    channel->SetMultiLinkConfig(multi_link_);
  const bool first = connections_++ == 0;
  if (!observer_)
    return;
  const std::string address = channel->node_address();
  if (!address.empty())
    observer_->OnServerNodeAddress(address);
  if (first) {
    observer_->SetInterrupted(false);
    observer_->OnConnected(channel->connection_id());
  } else {
    observer_->OnReconnected(channel->connection_id());
  }
}

void ICEConnectionManager::OnChannelClosed(
    const std::shared_ptr<SignalingServerChannel>& channel) {
  {
    std::lock_guard<std::mutex> lock(channel_mutex_);
    if (!channel || (channel != current_ && channel != pending_))
      return;
  }
  StopConnections();
  connect_wanted_.store(true);
  if (observer_)
    observer_->OnDisconnected(0);
}

void ICEConnectionManager::OnChannelNodeChange(
    const std::shared_ptr<SignalingServerChannel>& channel) {
  if (!channel || channel != current())
    return;
  ICE_LOG(kEngineLogInfo, "OnChannelNodeChange")
      << "Server node change, connection id: " << channel->connection_id();
  StopConnections();
  if (observer_)
    observer_->OnDisconnected(1);
  Connect();
}

void ICEConnectionManager::OnChannelMessage(
    const std::shared_ptr<SignalingServerChannel>& channel,
    const std::vector<char>& octets) {
  if (!channel || channel != current()) {
    ICE_LOG(kEngineLogWarning, "OnChannelMessage")
        << "Receive data channel message, no connection id: "
        << (channel ? channel->connection_id() : std::string());
    return;
  }
  SignalingFrameMessage frame;
  const int32_t result =
      codec_->Decode(reinterpret_cast<const uint8_t*>(octets.data()),
                     octets.size(), channel->key_text(), &frame);
  if (result != kSignalingFrameOk) {
    ICE_LOG(kEngineLogError, "OnChannelMessage")
        << "Decode signaling frame failed, result: " << result
        << ", size: " << octets.size();
    return;
  }
  if (frame.name == "rtm") {
    ReportNotAvailable("ICEConnectionManager", "rtm message");
    return;
  }
  Json::Value root;
  if (!ice_connection_manager::ParseObject(frame.body, &root)) {
    ICE_LOG(kEngineLogError, "OnChannelMessage")
        << "Signaling message body is not a JSON object, reason: 11, name: "
        << frame.name;
    return;
  }
  // An acknowledgement of one of our requests.
  if (frame.has_id) {
    auto found = ack_callbacks_.find(static_cast<uint32_t>(frame.id));
    if (found == ack_callbacks_.end())
      return;
    AckCallback callback = std::move(found->second);
    ack_callbacks_.erase(found);
    pending_acks_.store(ack_callbacks_.size());
    if (callback)
      callback(frame.body);
    return;
  }
  if (frame.name == "nodeChange") {
    OnChannelNodeChange(channel);
    return;
  }
  if (frame.name == "connectionControlMessage" ||
      frame.name == "onInternalCustomMessage") {
    // They belong to the direct peer path, which does not exist here.
    ReportNotAvailable("ICEConnectionManager", "p2p session");
  } else if (observer_) {
    observer_->OnDataChannelMessage(frame.name, frame.body, 0);
  }
  if (frame.ack_wanted)
    AnswerFrame(frame);
}

void ICEConnectionManager::AnswerFrame(const SignalingFrameMessage& request) {
  std::shared_ptr<SignalingServerChannel> channel = current();
  if (!channel)
    return;
  Json::Value root;
  ice_connection_manager::ParseObject(request.body, &root);
  Json::Value body(Json::objectValue);
  body["messageId"] = ice_connection_manager::MemberText(root, "messageId");
  body["roomId"] = ice_connection_manager::MemberText(root, "roomId");
  body["sessionId"] = ice_connection_manager::MemberText(root, "sessionId");
  SignalingFrameMessage answer;
  answer.category = request.category;
  answer.has_id = true;
  answer.id = request.id;
  answer.compressed = true;
  answer.encrypted = channel->encrypt_messages();
  answer.name = request.name + "-res";
  answer.body = ice_connection_manager::CompactText(body);
  std::vector<char> octets;
  const int32_t result = codec_->Encode(answer, channel->key_text(), &octets);
  if (result != 0) {
    ICE_LOG(kEngineLogError, "AnswerFrame")
        << "Encode signaling frame failed, name: " << answer.name
        << ", result: " << result;
    return;
  }
  channel->Send(std::move(octets), nullptr);
}

void ICEConnectionManager::Disconnect() {
  if (full()) {
    FullDisconnect();
    return;
  }
  ICE_LOG(kEngineLogInfo, "Disconnect") << "Disconnect signaling connections";
  StopConnections();
  connect_wanted_.store(true);
}

bool ICEConnectionManager::NeedsConnect() {
  {
    std::lock_guard<std::mutex> lock(channel_mutex_);
    if (current_ || pending_)
      return false;
  }
  return connect_wanted_.exchange(false);
}

void ICEConnectionManager::SetNetworkType(int32_t type) {
  network_type_.store(type);
}

void ICEConnectionManager::ChangeCloudProxy(bool on) {
  if (full()) {
    SetCloudProxyEnabled(on);
    return;
  }
  cloud_proxy_on_.store(on);
  StopConnections();
  if (observer_)
    observer_->OnDisconnected(3);
}

void ICEConnectionManager::SetMultiLinkConfig(
    const CellularEnhancementConfig& config) {
  if (full()) {
    if (config.origin == 1) {
      multi_link_config_ = config;
      has_multi_link_config_ = true;
    }
    std::shared_ptr<ICEChannel> channel = current_channel();
    if (channel) {
      channel->SetCellularEnhancement(config);
    } else {
      for (const auto& trying : channels_)
        trying->SetCellularEnhancement(config);
    }
    return;
  }
  if (config.origin == 1) {
    multi_link_ = config;
    multi_link_present_ = true;
  }
  std::shared_ptr<SignalingServerChannel> channel = current();
  if (channel) {
    channel->SetMultiLinkConfig(config);
    return;
  }
  std::shared_ptr<SignalingServerChannel> pending;
  {
    std::lock_guard<std::mutex> lock(channel_mutex_);
    pending = pending_;
  }
  if (pending)
    pending->SetMultiLinkConfig(config);
}

int32_t ICEConnectionManager::GetDataChannelType() {
  if (full()) {
    std::shared_ptr<ICEChannel> channel = current_channel();
    return channel ? channel->data_channel_type() : 0;
  }
  std::shared_ptr<SignalingServerChannel> channel = current();
  return channel ? channel->data_channel_type() : 0;
}

int32_t ICEConnectionManager::GetRttEstimate() {
  if (full()) {
    auto rtt = std::make_shared<std::atomic<int32_t>>(0);
    if (!queue_ || queue_->IsCurrent()) {
      std::shared_ptr<ICEChannel> channel = current_channel();
      return channel ? channel->GetRttEstimate() : 0;
    }
    auto done = std::make_shared<SyncEventLite>();
    PostTaskFull([this, rtt, done] {
      std::shared_ptr<ICEChannel> channel = current_channel();
      if (channel)
        rtt->store(channel->GetRttEstimate());
      done->Signal();
    });
    if (!done->Wait(ice_connection_manager::kRttWaitMs)) {
      ICE_LOG(kEngineLogWarning, "GetRttEstimate") << "GetRttEstimate timeout";
    }
    return rtt->load();
  }
  if (!queue_ || queue_->IsCurrent()) {
    std::shared_ptr<SignalingServerChannel> channel = current();
    return channel ? channel->rtt_estimate() : 0;
  }
  struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool ready = false;
    int32_t rtt = 0;
  };
  auto answer = std::make_shared<Answer>();
  PostTask([this, answer] {
    std::shared_ptr<SignalingServerChannel> channel = current();
    std::lock_guard<std::mutex> lock(answer->mutex);
    answer->rtt = channel ? channel->rtt_estimate() : 0;
    answer->ready = true;
    answer->done.notify_all();
  });
  std::unique_lock<std::mutex> lock(answer->mutex);
  if (!answer->done.wait_for(
          lock, std::chrono::milliseconds(ice_connection_manager::kRttWaitMs),
          [&answer] { return answer->ready; })) {
    ICE_LOG(kEngineLogWarning, "GetRttEstimate") << "GetRttEstimate timeout";
    return 0;
  }
  return answer->rtt;
}

std::string ICEConnectionManager::GetConnectionId() {
  if (full()) {
    std::shared_ptr<ICEChannel> channel = current_channel();
    return channel ? channel->GetConnectionId() : std::string();
  }
  std::shared_ptr<SignalingServerChannel> channel = current();
  return channel ? channel->connection_id() : std::string();
}

std::shared_ptr<SignalingServerChannel>
ICEConnectionManager::CreateChannelToCurrentNode() {
  return NotAvailable<std::shared_ptr<SignalingServerChannel>>(
      "ICEConnectionManager", "channel to current node");
}

int32_t ICEConnectionManager::CategoryOf(const std::string& name) {
  if (name == "p2p")
    return 2;
  if (name == "CheckConnectivity" || name == "startNetworkProbe" ||
      name == "stopNetworkProbe" || name == "NBRMediaMsg" ||
      name == "MultiLinkConfig")
    return 3;
  if (name == "login" || name == "logout" || name == "registerAsServer" ||
      name == "setServerParams" || name == "getPeerOnlineStatus")
    return 5;
  if (name == "rtm")
    return 6;
  return 1;
}

bool ICEConnectionManager::IsCompressed(const std::string& name) {
  return IsEncryptable(name) && name != "rtm";
}

bool ICEConnectionManager::IsEncryptable(const std::string& name) {
  return name != "p2p" && name != "CheckConnectivity" &&
         name != "startNetworkProbe" && name != "stopNetworkProbe" &&
         name != "NBRMediaMsg" && name != "MultiLinkConfig";
}

void ICEConnectionManager::SendSignalingMsg(const std::string& name,
                                            const std::string& body,
                                            AckCallback on_ack,
                                            int32_t mode,
                                            SendResultCallback on_sent) {
  if (full()) {
    FullSendSignalingMsg(name, body, std::move(on_ack), mode,
                         std::move(on_sent));
    return;
  }
  std::shared_ptr<SignalingServerChannel> channel = current();
  if (!channel)
    return;
  if (mode >= 2) {
    ICE_LOG(kEngineLogInfo, "SendSignalingMsg")
        << "SendSignalingMsg p2p channel is not ready.";
    return;
  }
  SignalingFrameMessage frame;
  frame.category = CategoryOf(name);
  frame.compressed = IsCompressed(name);
  frame.encrypted = IsEncryptable(name) && channel->encrypt_messages();
  frame.name = name;
  frame.body = body;
  if (on_ack) {
    frame.ack_wanted = true;
    frame.id = next_message_id_;
  }
  // Encode before anything is stored: a frame that never leaves must not
  // leave its acknowledgement callback behind.
  std::vector<char> octets;
  const int32_t result = codec_->Encode(frame, channel->key_text(), &octets);
  if (result != kSignalingFrameOk) {
    ICE_LOG(kEngineLogError, "SendSignalingMsg")
        << "Encode signaling frame failed, name: " << name
        << ", result: " << result;
    if (on_sent)
      on_sent(false, 0, 0, -1);
    return;
  }
  const int32_t message_id =
      frame.ack_wanted ? static_cast<int32_t>(frame.id) : -1;
  if (on_ack) {
    ack_callbacks_[static_cast<uint32_t>(frame.id)] = std::move(on_ack);
    pending_acks_.store(ack_callbacks_.size());
    ++next_message_id_;
  }
  SignalingServerChannel::SendResult sent;
  if (on_sent) {
    sent = [this, on_sent = std::move(on_sent), message_id](
               bool ok, int32_t first, int32_t second) {
      PostTask([on_sent, ok, first, second, message_id] {
        on_sent(ok, first, second, message_id);
      });
    };
  }
  channel->Send(std::move(octets), std::move(sent));
}

void ICEConnectionManager::SendRtmMsg(
    int32_t channel_type,
    int32_t peer_version,
    std::shared_ptr<SignalingRequest> request) {
  (void)channel_type;
  (void)peer_version;
  (void)request;
  if (full() ? !current_channel() : !current())
    return;
  ReportNotAvailable("ICEConnectionManager", "send rtm message");
}

void ICEConnectionManager::StopConnections() {
  if (full()) {
    FullStopConnections();
    return;
  }
  std::shared_ptr<SignalingServerChannel> pending;
  std::shared_ptr<SignalingServerChannel> current;
  {
    std::lock_guard<std::mutex> lock(channel_mutex_);
    pending = std::move(pending_);
    current = std::move(current_);
    pending_.reset();
    current_.reset();
  }
  if (pending)
    pending->Close();
  if (current)
    current->Close();
  ack_callbacks_.clear();
  pending_acks_.store(0);
}

size_t ICEConnectionManager::PendingAckCount() const {
  if (full())
    return pending_acks_map_.size();
  return pending_acks_.load();
}

namespace ice_connection_manager {

class DefaultFactory : public ICEConnectionManagerFactory {
 public:
  std::unique_ptr<ICEConnectionManager> Create(const EngineContextRef& engine,
                                               std::shared_ptr<TaskQueue> queue,
                                               void* network) override {
    return std::make_unique<ICEConnectionManager>(engine, std::move(queue),
                                                  network, nullptr);
  }
};

}  // namespace ice_connection_manager

std::unique_ptr<ICEConnectionManagerFactory>
MakeDefaultICEConnectionManagerFactory() {
  return std::make_unique<ice_connection_manager::DefaultFactory>();
}

#undef ICE_LOG

}  // namespace vexo
