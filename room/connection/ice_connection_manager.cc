#include "room/connection/ice_connection_manager.h"

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/base64.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/thread.h"
#include "room/signaling/signaling_request.h"

namespace vexo {
namespace ice_connection_manager {
class SyncEventLite;
}
using ice_connection_manager::SyncEventLite;
namespace ice_connection_manager {

constexpr char kSourceFile[] = "ice_connection_manager";
constexpr char kTag[] = "Conn";
constexpr int64_t kRttWaitMs = 1000;
// The kind of a peer message that may travel raw on any peer version.
constexpr int32_t kRtmRawKind = 100;

// The JSON text of a peer message sent as a "p2p" signaling message; a
// binary payload travels as its Base64 text. The shared request is left
// unchanged.
std::string RtmJsonText(const P2pRequest& message) {
  Json::Value body = message.ToJson();
  if (message.binary) {
    std::string encoded;
    rtc::Base64::EncodeFromArray(message.msg.data(), message.msg.size(),
                                 &encoded);
    body["msg"] = encoded;
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, body);
}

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

}  // namespace ice_connection_manager

#define ICE_LOG(severity, function)                                  \
  EngineLogMessage(                                                  \
      (severity),                                                    \
      SourceLocation(ice_connection_manager::kSourceFile, __LINE__), \
      (function), ice_connection_manager::kTag)

ICEConnectionManager::~ICEConnectionManager() {
  CancelDelayed(monitor_task_id_);
  CancelDelayed(ice_timeout_task_id_);
  CancelDelayed(transport_stats_task_id_);
  DisconnectNetworkSignal();
  EndPendingRequests(kReasonUserCancel);
  StopConnections();
  for (auto& entry : report_requests_) {
    if (entry.second.client)
      entry.second.client->Stop();
  }
  report_requests_.clear();
  p2p_session_.reset();
  owned_kcp_session_.reset();
  // The allocator, the socket factory and the network manager live on the
  // network thread, after the channels.
  rtc::Thread* network = deps_->network_thread;
  if (network && (owned_port_allocator_ || owned_socket_factory_ ||
                  owned_network_manager_)) {
    network->Invoke<void>(RTC_FROM_HERE, [this] {
      owned_port_allocator_.reset();
      owned_socket_factory_.reset();
      owned_network_manager_.reset();
    });
  }
  owned_port_allocator_.reset();
  port_allocator_ = nullptr;
  // Queued events must not reach a half-destroyed manager.
  guard_.Reset();
}

bool ICEConnectionManager::NeedsConnect() {
  if (current_channel() || !channels_.empty() || retry_pending_)
    return false;
  const bool wanted = connect_wanted_;
  connect_wanted_ = false;
  return wanted;
}

void ICEConnectionManager::SetMultiLinkConfig(
    const CellularEnhancementConfig& config) {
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
}

int32_t ICEConnectionManager::GetDataChannelType() {
  std::shared_ptr<ICEChannel> channel = current_channel();
  return channel ? channel->data_channel_type() : 0;
}

int32_t ICEConnectionManager::GetRttEstimate() {
  if (!queue_ || queue_->IsCurrent()) {
    std::shared_ptr<ICEChannel> channel = current_channel();
    return channel ? channel->GetRttEstimate() : 0;
  }
  auto rtt = std::make_shared<std::atomic<int32_t>>(0);
  auto done = std::make_shared<SyncEventLite>();
  PostTask([this, rtt, done] {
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

std::string ICEConnectionManager::GetConnectionId() {
  std::shared_ptr<ICEChannel> channel = current_channel();
  return channel ? channel->GetConnectionId() : std::string();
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

void ICEConnectionManager::SendRtmMsg(
    int32_t channel_type,
    int32_t peer_rtm_version,
    std::shared_ptr<SignalingRequest> request) {
  std::shared_ptr<ICEChannel> channel = current_channel();
  if (!channel || !request)
    return;
  // Only the messaging layer's peer messages travel here.
  std::shared_ptr<P2pRequest> message =
      request->Kind() == kRequestP2pUserMessage
          ? std::static_pointer_cast<P2pRequest>(request)
          : nullptr;
  if (!message)
    return;
  const bool peer_ready = PeerReady();
  const bool server_path = channel_type == 0 || channel_type == -1 ||
                           (channel_type == 1 && !peer_ready);
  if (!server_path && !peer_ready) {
    ICE_LOG(kEngineLogInfo, "SendRtmMsg")
        << "SendRtmMsg p2p channel is not ready.";
    return;
  }
  const char* route = server_path ? "p2s" : "p2p";
  const char* form = "raw";
  if (server_path) {
    if (Config().kcp.kcp_enable_p2s_unreliable_msg) {
      channel->SendMessage(message);
    } else {
      form = "not_raw";
      SendSignalingMsg("p2p", ice_connection_manager::RtmJsonText(*message),
                       nullptr, 0, nullptr);
    }
  } else {
    std::shared_ptr<ICEChannel> peer = p2p_session_->GetIceChannel();
    if (peer_rtm_version > 2 ||
        message->reserved == ice_connection_manager::kRtmRawKind) {
      if (peer)
        peer->SendMessage(message);
    } else {
      form = "not_raw";
      SendToPeer("p2p", ice_connection_manager::RtmJsonText(*message), 3);
    }
  }
  const int32_t count = rtm_log_count_++;
  if (count < 6 || count % 300 == 0) {
    ICE_LOG(kEngineLogInfo, "SendRtmMsg")
        << "SendRtmMsg channel type : " << channel_type
        << ", p2p_peer_rtm_version : " << peer_rtm_version
        << ", config : " << message->message_config << ", raw : " << form
        << ", type: " << route;
  }
}

size_t ICEConnectionManager::PendingAckCount() const {
  return pending_acks_.size();
}

namespace ice_connection_manager {

class DefaultFactory : public ICEConnectionManagerFactory {
 public:
  std::unique_ptr<ICEConnectionManager> Create(
      const EngineContextRef& engine,
      std::shared_ptr<TaskQueue> queue,
      ICEConnectionManagerDeps deps) override {
    // Without a network thread no channel could ever open: no manager, and
    // no access request goes out for nothing.
    if (!deps.network_thread)
      return nullptr;
    if (!deps.p2p_session_factory)
      deps.p2p_session_factory = MakeDefaultP2PSessionFactory();
    return std::make_unique<ICEConnectionManager>(engine, std::move(queue),
                                                  std::move(deps));
  }
};

}  // namespace ice_connection_manager

std::unique_ptr<ICEConnectionManagerFactory>
MakeDefaultICEConnectionManagerFactory() {
  return std::make_unique<ice_connection_manager::DefaultFactory>();
}

#undef ICE_LOG

}  // namespace vexo
