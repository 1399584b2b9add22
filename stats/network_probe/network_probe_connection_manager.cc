#include "stats/network_probe/network_probe_connection_manager.h"

#include <json/json.h>

#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"

namespace vexo {
namespace network_probe_connection_manager {

constexpr int32_t kCategoryRequest = 3;
constexpr int32_t kDataKindSignaling = 3;
constexpr int32_t kIceConnected = 2;
constexpr int32_t kIceFailed = 4;

class TaskQueueProbeWorkQueue : public ProbeWorkQueue {
 public:
  explicit TaskQueueProbeWorkQueue(std::shared_ptr<TaskQueue> queue)
      : queue_(std::move(queue)) {}
  void Post(std::function<void()> task) override {
    queue_->PostTask(VEXO_FROM_HERE, std::move(task));
  }
  void PostDelayed(int64_t delay_ms,
                   std::function<void()> task,
                   int64_t task_id) override {
    queue_->PostDelayedTask(VEXO_FROM_HERE, delay_ms * 1000000, std::move(task),
                            task_id);
  }
  void Cancel(int64_t task_id) override { queue_->CancelTask(task_id); }
  void PostAndWait(std::function<void()> task) override {
    queue_->PostTaskAndWait(VEXO_FROM_HERE, std::move(task));
  }

 private:
  std::shared_ptr<TaskQueue> queue_;
};

bool ParseObject(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), out, &errors) &&
         out->isObject();
}

}  // namespace network_probe_connection_manager

namespace npcm = network_probe_connection_manager;

std::shared_ptr<ProbeWorkQueue> MakeProbeWorkQueue(
    const std::shared_ptr<TaskQueue>& queue) {
  if (!queue)
    return nullptr;
  return std::make_shared<npcm::TaskQueueProbeWorkQueue>(queue);
}

NetworkProbeConnectionManager::NetworkProbeConnectionManager(
    const EngineContextRef& engine,
    std::unique_ptr<ProbeFrameCodec> codec)
    : TaskLivenessGuard(this), codec_(std::move(codec)), engine_(engine) {}

NetworkProbeConnectionManager::~NetworkProbeConnectionManager() {
  std::unique_ptr<ProbeChannel> channel = SwapChannel(nullptr);
  channel.reset();
  Invalidate();
}

void NetworkProbeConnectionManager::SetListener(
    NetworkProbeConnectionListener* listener) {
  listener_ = listener;
}

void NetworkProbeConnectionManager::SetWorkQueue(
    std::shared_ptr<ProbeWorkQueue> queue) {
  work_queue_ = std::move(queue);
}

std::unique_ptr<ProbeChannel> NetworkProbeConnectionManager::SwapChannel(
    std::unique_ptr<ProbeChannel> channel) {
  std::lock_guard<std::recursive_mutex> lock(transport_mutex_);
  std::swap(channel, channel_);
  // The acknowledgements of the channel that ends can no longer come.
  pending_acks_.clear();
  return channel;
}

void NetworkProbeConnectionManager::SetConnection(
    std::unique_ptr<ProbeChannel> channel) {
  std::unique_ptr<ProbeChannel> old = SwapChannel(std::move(channel));
  old.reset();
}

void NetworkProbeConnectionManager::StartConnection() {
  if (is_start_connect_) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Signaling")
        << "[probe] start connection return:is_start_connect_ is true";
    return;
  }
  is_start_connect_ = true;
  VEXO_ENGINE_LOG(kEngineLogWarning, "Signaling")
      << "[probe] start probe connection";
  if (!work_queue_)
    return;
  work_queue_->Post(Wrap([this] {
    // Only this queue replaces the channel, so it stays while it starts. The
    // start waits for the network thread, whose ICE events read the channel
    // under the mutex: it must not be held here.
    ProbeChannel* channel = nullptr;
    {
      std::lock_guard<std::recursive_mutex> lock(transport_mutex_);
      channel = channel_.get();
    }
    if (channel)
      channel->Start(this);
  }));
}

void NetworkProbeConnectionManager::StopConnection() {
  if (!is_start_connect_)
    return;
  is_start_connect_ = false;
  std::unique_ptr<ProbeChannel> old = SwapChannel(nullptr);
  old.reset();
}

void NetworkProbeConnectionManager::Close() {
  std::unique_ptr<ProbeChannel> old = SwapChannel(nullptr);
  if (old)
    old->Stop();
  old.reset();
  is_start_connect_ = false;
}

void NetworkProbeConnectionManager::SendMessage(const std::string& name,
                                                const std::string& body,
                                                AckCompletion completion) {
  ProbeFrame frame;
  {
    std::lock_guard<std::recursive_mutex> lock(transport_mutex_);
    if (!channel_)
      return;
    frame.category = npcm::kCategoryRequest;
    if (completion) {
      frame.ack_wanted = true;
      frame.id = next_message_id_;
      pending_acks_[frame.id] = std::move(completion);
      ++next_message_id_;
    }
  }
  frame.name = name;
  frame.body = body;
  SendFrame(frame);
}

void NetworkProbeConnectionManager::SendFrame(const ProbeFrame& frame) {
  // On the work queue, the only one that replaces the channel; the send is
  // made outside the mutex, as the start is.
  ProbeChannel* channel = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(transport_mutex_);
    channel = channel_.get();
  }
  if (!channel || !codec_)
    return;
  std::vector<uint8_t> octets;
  if (!codec_->Encode(frame, channel->GetMessageKey(), &octets))
    return;
  channel->Send(std::move(octets), npcm::kDataKindSignaling);
}

std::string NetworkProbeConnectionManager::GetConnectionId() {
  std::lock_guard<std::recursive_mutex> lock(transport_mutex_);
  return channel_ ? channel_->GetConnectionId() : std::string();
}

int32_t NetworkProbeConnectionManager::GetDataChannelType() {
  std::lock_guard<std::recursive_mutex> lock(transport_mutex_);
  return channel_ ? channel_->GetDataChannelType() : 0;
}

std::shared_ptr<void> NetworkProbeConnectionManager::GetTransport() {
  std::lock_guard<std::recursive_mutex> lock(transport_mutex_);
  return channel_ ? channel_->GetTransport() : nullptr;
}

size_t NetworkProbeConnectionManager::PendingAckCountForTesting() {
  std::lock_guard<std::recursive_mutex> lock(transport_mutex_);
  return pending_acks_.size();
}

void NetworkProbeConnectionManager::OnProbeChannelIceState(
    const std::string& connection_id,
    int32_t state) {
  std::string current = GetConnectionId();
  if (current.empty() || connection_id != current || !listener_)
    return;
  if (state == npcm::kIceConnected) {
    listener_->OnProbeConnected(connection_id);
    VEXO_ENGINE_LOG(kEngineLogWarning, "Signaling")
        << "[probe] connect succeed, conn id: " << connection_id;
  } else if (state == npcm::kIceFailed) {
    listener_->OnProbeDisconnected(0);
    VEXO_ENGINE_LOG(kEngineLogWarning, "Signaling")
        << "[probe] connect failed, conn id: " << connection_id;
  }
}

void NetworkProbeConnectionManager::OnProbeChannelMessage(
    const std::string& connection_id,
    std::shared_ptr<const std::vector<uint8_t>> data) {
  std::string current = GetConnectionId();
  if (current.empty() || connection_id != current || !data || !work_queue_)
    return;
  work_queue_->Post(Wrap(
      [this, connection_id, data] { HandleMessage(connection_id, *data); }));
}

void NetworkProbeConnectionManager::HandleMessage(
    const std::string& connection_id,
    const std::vector<uint8_t>& data) {
  ProbeFrame frame;
  std::string current;
  {
    std::lock_guard<std::recursive_mutex> lock(transport_mutex_);
    if (!channel_) {
      VEXO_ENGINE_LOG(kEngineLogError, "Conn")
          << "Probe receive data channel message, no connection id: "
          << connection_id;
      return;
    }
    current = channel_->GetConnectionId();
    if (!codec_ || !codec_->Decode(data.data(), data.size(),
                                   channel_->GetMessageKey(), &frame))
      return;
  }
  Json::Value body;
  if (!npcm::ParseObject(frame.body, &body))
    return;
  if (frame.has_id) {
    AckCompletion completion;
    {
      std::lock_guard<std::recursive_mutex> lock(transport_mutex_);
      auto found = pending_acks_.find(frame.id);
      if (found == pending_acks_.end())
        return;
      completion = std::move(found->second);
      pending_acks_.erase(found);
    }
    completion(frame.body);
    return;
  }
  if (frame.name == "nodeChange") {
    if (connection_id == current && listener_)
      listener_->OnCurrChannelNodeChange(body);
    return;
  }
  if (listener_)
    listener_->OnSignalingEvent(frame.name, frame.body);
  if (frame.ack_wanted)
    SendReply(frame, body);
}

void NetworkProbeConnectionManager::SendReply(const ProbeFrame& request,
                                              const Json::Value& body) {
  ProbeFrame reply;
  reply.category = request.category;
  reply.id = request.id;
  reply.compressed = true;
  reply.has_id = true;
  reply.name = request.name + "-res";
  // The server's values are written through the JSON writer, so that a quote
  // or backslash in them cannot break the reply's body.
  Json::Value out(Json::objectValue);
  for (const char* key : {"messageId", "roomId", "sessionId"}) {
    const Json::Value& value = body[key];
    if (value.isString())
      out[key] = value;
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  reply.body = Json::writeString(writer, out);
  SendFrame(reply);
}

}  // namespace vexo
