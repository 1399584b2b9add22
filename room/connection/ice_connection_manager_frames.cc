// The full ICE connection manager: sending frames, routing received frames,
// the connectivity check, node changes and the feedback report.
#include <json/json.h>

#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/not_available.h"
#include "base/rtc/base64.h"
#include "room/access/access_info_mask.h"
#include "room/connection/ice_connection_manager.h"
#include "room/connection/signaling_settings.h"
#include "room/signaling/signaling_secret_mask.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace ice_connection_manager_frames {

constexpr char kFile[] = "ice_connection_manager";

bool ParseObjectText(const std::string& text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), root, &errors))
    return false;
  return root->isObject();
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// A node encrypts its frames when it asks for SDES or not for DTLS-SRTP.
bool NodeNeedsEncryption(const AccessNode& node) {
  return node.sdes || !node.srtp;
}

}  // namespace ice_connection_manager_frames

#define FRAME_LOG(severity, function, tag)                            \
  EngineLogMessage(                                                   \
      (severity),                                                     \
      SourceLocation(ice_connection_manager_frames::kFile, __LINE__), \
      (function), (tag))

void ICEConnectionManager::SendSignalingMsg(const std::string& name,
                                            const std::string& body,
                                            AckCallback ack_callback,
                                            int32_t channel_type,
                                            SendResultCallback send_callback) {
  std::shared_ptr<ICEChannel> channel = current_channel();
  if (!channel)
    return;
  const bool peer_ready = PeerReady();
  if (name == "leaveRoom" && peer_ready)
    p2p_session_->Stop(4);  // "peer_leave"
  const char* route = "p2s";
  if (channel_type == 0 || channel_type == -1 ||
      (channel_type == 1 && !peer_ready)) {
    SendOnChannel(channel, name, body, 3, std::move(ack_callback),
                  std::move(send_callback));
  } else if (peer_ready) {
    // The peer path answers nothing: neither callback is kept.
    SendToPeer(name, body, 3);
    route = "p2p";
  } else {
    FRAME_LOG(kEngineLogInfo, "SendSignalingMsg", "Conn")
        << "SendSignalingMsg p2p channel is not ready.";
    return;
  }
  static std::atomic<int64_t> calls{0};
  const int64_t count = calls.fetch_add(1);
  if (count < 6 || count % 300 == 0) {
    FRAME_LOG(kEngineLogInfo, "SendSignalingMsg", "Conn")
        << "SendSignalingMsg channel type : " << channel_type
        << ", type: " << route;
  }
}

void ICEConnectionManager::SendOnChannel(
    const std::shared_ptr<ICEChannel>& channel,
    const std::string& name,
    const std::string& body,
    int32_t packet_type,
    AckCallback ack_callback,
    SendResultCallback send_callback) {
  SignalingFrameMessage record;
  record.category = CategoryOf(name);
  record.compressed = IsCompressed(name);
  record.encrypted =
      IsEncryptable(name) &&
      ice_connection_manager_frames::NodeNeedsEncryption(channel->GetNode());
  record.name = name;
  record.body = body;
  // The sender waits for an acknowledgement when it gave a callback.
  const bool need_ack = static_cast<bool>(ack_callback);
  if (need_ack) {
    record.ack_wanted = true;
    record.id = next_message_id_;
  }
  // Encode first: a frame that never leaves must not leave its
  // acknowledgement callback behind, and its sender hears "not sent".
  std::vector<char> octets;
  const int32_t result =
      codec_->Encode(record, channel->GetMessageKey(), &octets);
  if (result != kSignalingFrameOk) {
    LogSignalingMsgError(result, body);
    if (send_callback)
      send_callback(false, 0, 0, -1);
    return;
  }
  const int32_t message_id =
      need_ack ? static_cast<int32_t>(record.id & 0xffffffff) : -1;
  if (need_ack) {
    pending_acks_[record.id] = std::move(ack_callback);
    ++next_message_id_;
  }
  KcpSession::CompletionFunction completion;
  if (send_callback) {
    completion = [this, send_callback = std::move(send_callback), message_id](
                     bool acked, int32_t srtt, int32_t rto) {
      PostTask([send_callback, acked, srtt, rto, message_id] {
        send_callback(acked, srtt, rto, message_id);
      });
    };
  }
  const int32_t type = packet_type == 1 ? 2 : packet_type;
  if (deps_->send_packet)
    deps_->send_packet(channel.get(), std::move(octets), type,
                       std::move(completion));
  else
    channel->SendPacket(std::move(octets), type, std::move(completion));
}

void ICEConnectionManager::LogSignalingMsgError(int32_t reason,
                                                const std::string& content) {
  const std::string masked = MaskAccessInfo(MaskSignalingText(content));
  FRAME_LOG(kEngineLogError, "LogSignalingMsgError", "Signaling")
      << "Signaling message error, reason: " << reason
      << ", content: " << masked;
  ReportRtcSignalingMsgError(engine_, 0, masked, reason);
}

void ICEConnectionManager::OnMessage(const std::string& id,
                                     std::shared_ptr<std::vector<char>> data) {
  std::vector<char> copy = data ? *data : std::vector<char>();
  PostTask([this, id, copy = std::move(copy)] { OnReceivedFrame(id, copy); });
}

void ICEConnectionManager::OnReceivedFrame(const std::string& id,
                                           const std::vector<char>& data) {
  std::shared_ptr<ICEChannel> channel = FindChannel(id);
  if (!channel) {
    FRAME_LOG(kEngineLogError, "operator()", "Conn")
        << "Receive data channel message, no connection id: " << id;
    return;
  }
  SignalingFrameMessage frame;
  const int32_t result = codec_->Decode(data, channel->GetMessageKey(), &frame);
  if (result != kSignalingFrameOk) {
    std::string encoded;
    rtc::Base64::EncodeFromArray(data.data(), data.size(), &encoded);
    LogSignalingMsgError(result, encoded);
    return;
  }
  if (frame.name == "rtm") {
    std::shared_ptr<ICEChannel> current = current_channel();
    if (current) {
      current->OnSegmentReceived(
          reinterpret_cast<const uint8_t*>(frame.body.data()),
          frame.body.size());
    }
    return;
  }
  Json::Value root;
  if (!ice_connection_manager_frames::ParseObjectText(frame.body, &root)) {
    LogSignalingMsgError(11, frame.body);
    return;
  }
  if (frame.has_id) {
    auto found = pending_acks_.find(frame.id);
    if (found == pending_acks_.end())
      return;
    AckCallback callback = found->second;
    if (callback)
      callback(frame.body);
    pending_acks_.erase(frame.id);
    return;
  }
  if (frame.name == "nodeChange") {
    OnNodeChange(id, frame.body, root);
    return;
  }
  if (frame.name == "connectionControlMessage" ||
      frame.name == "onInternalCustomMessage") {
    // The server starts a peer attempt: the first control message makes the
    // P2P session.
    if (!p2p_session_)
      InitP2PSession();
    if (frame.ack_wanted)
      SendSummaryAck(frame, frame.body);
    if (p2p_session_)
      p2p_session_->OnSignalingMessage(frame.name, root);
    return;
  }
  if (connection_observer_)
    connection_observer_->OnSignalingMessage(frame.name, frame.body, 0);
  if (frame.ack_wanted)
    SendSummaryAck(frame, frame.body);
  if (PeerReady() && frame.name == "userDisconnection")
    p2p_session_->Stop(4);  // "peer_leave"
}

void ICEConnectionManager::SendSummaryAck(const SignalingFrameMessage& frame,
                                          const std::string& body) {
  std::shared_ptr<ICEChannel> channel = current_channel();
  if (!channel)
    return;
  Json::Value root;
  ice_connection_manager_frames::ParseObjectText(body, &root);
  std::string text = "{";
  bool first = true;
  for (const char* member : {"messageId", "roomId", "sessionId"}) {
    if (!root.isObject() || !root[member].isString())
      continue;
    if (!first)
      text += ",";
    first = false;
    text += "\"" + std::string(member) +
            "\":" + ice_connection_manager_frames::Compact(root[member]);
  }
  text += "}";
  SignalingFrameMessage answer;
  answer.category = frame.category;
  answer.compressed = true;
  answer.encrypted = !channel->GetNode().srtp;
  answer.has_id = true;
  answer.id = frame.id;
  answer.name = frame.name + "-res";
  answer.body = text;
  EncodeAndSend(channel, answer, 3, nullptr);
}

void ICEConnectionManager::EncodeAndSend(
    const std::shared_ptr<ICEChannel>& channel,
    const SignalingFrameMessage& record,
    int32_t packet_type,
    SendResultCallback send_callback) {
  std::vector<char> octets;
  const int32_t result =
      codec_->Encode(record, channel->GetMessageKey(), &octets);
  if (result != kSignalingFrameOk) {
    LogSignalingMsgError(result, record.body);
    if (send_callback)
      send_callback(false, 0, 0, -1);
    return;
  }
  const int32_t type = packet_type == 1 ? 2 : packet_type;
  if (deps_->send_packet)
    deps_->send_packet(channel.get(), std::move(octets), type, nullptr);
  else
    channel->SendPacket(std::move(octets), type, nullptr);
}

void ICEConnectionManager::CheckChannelConnectivity(
    const std::shared_ptr<ICEChannel>& channel) {
  std::string body = "{\"ts\":" + std::to_string(WallMs());
  if (is_stale_cache_) {
    body += ",\"needStrictCheck\":true";
    FRAME_LOG(kEngineLogInfo, "CheckChannelConnectivity", "Conn")
        << "CheckChannelConnectivity needStrictCheck";
  }
  if (deps_->kcp_session && deps_->kcp_session->GetMtu() != 1192)
    body += ",\"mtu\":" + std::to_string(deps_->kcp_session->GetMtu());
  const std::string id = channel->GetConnectionId();
  const CellularEnhancementConfig config =
      has_multi_link_config_ ? multi_link_config_ : CellularEnhancementConfig();
  if (CheckShouldInformServerOfEnhancementConfigAndRecord(id, config)) {
    body += ",\"MultiLinkConfig\":" + config.ToString();
    FRAME_LOG(kEngineLogInfo, "CheckChannelConnectivity", "Conn")
        << "CheckChannelConnectivity multilink: " << config.ToString();
  }
  body += "}";
  auto context = contexts_.find(id);
  if (context != contexts_.end()) {
    const int64_t now = SteadyMs();
    context->second.check_sent_ms = now;
    LogICEConnectEvent(context->second, 3, body,
                       now - context->second.dc_open_ms,
                       now - context->second.start_ms);
  }
  SendOnChannel(
      channel, "CheckConnectivity", body, 3,
      [this, id](const std::string& ack) { OnCheckConnectivityAck(id, ack); },
      nullptr);
}

void ICEConnectionManager::OnCheckConnectivityAck(const std::string& id,
                                                  const std::string& body) {
  std::shared_ptr<ICEChannel> channel = TakeChannel(id);
  if (!channel)
    return;
  auto context = contexts_.find(id);
  if (context != contexts_.end()) {
    const int64_t now = SteadyMs();
    LogICEConnectEvent(context->second, 4, body,
                       now - context->second.check_sent_ms,
                       now - context->second.start_ms);
    context->second.message = "success";
  }
  ReportConnectionResults();
  std::shared_ptr<ICEChannel> current = current_channel();
  if (current && current->GetConnectionId() == id) {
    connected_ = true;
    open_index_ = 0;
    LogConnectedEvent();
  } else if (current) {
    channel->Stop();
  } else {
    SetCurrentChannel(channel);
    OnCurrentChannelSet();
    connected_ = true;
    open_index_ = 0;
    LogConnectedEvent();
  }
}

void ICEConnectionManager::LogConnectedEvent() {
  const int32_t reason =
      connect_count_ == 1 ? kReasonConnected : kReasonReconnected;
  LogConnectionEvent(reason, ConnectionEventReasonName(reason),
                     SteadyMs() - connect_start_ms_);
}

bool ICEConnectionManager::CheckShouldInformServerOfEnhancementConfigAndRecord(
    const std::string& id,
    const CellularEnhancementConfig& config) {
  auto context = contexts_.find(id);
  if (context == contexts_.end()) {
    FRAME_LOG(kEngineLogWarning,
              "CheckShouldInformServerOfEnhancementConfigAndRecord", "Conn")
        << "CheckShouldInformServerOfEnhancementConfigAndRecord, can't find "
           "connnection id, conn_id: "
        << id;
    return false;
  }
  ConnectionContext& c = context->second;
  if (c.dc_open_ms == 0)
    return false;
  if (!c.has_enhancement_config) {
    c.has_enhancement_config = true;
    c.enhancement_config = config;
    return !config.NoneEnabled();
  }
  if (!(c.enhancement_config == config)) {
    c.enhancement_config = config;
    return true;
  }
  return false;
}

void ICEConnectionManager::SendFeedback() {
  Json::Value list;
  if (!feedback_list_.ToJson(WallMs() / 1000, &list))
    return;
  Json::Value body(Json::objectValue);
  const SignalingSettings* settings = deps_->settings;
  body["appID"] = settings ? settings->GetAppId() : std::string("unknown");
  body["deviceID"] =
      settings ? settings->GetDeviceId() : std::string("unknown");
  body["rtcSID"] = settings ? settings->GetRtcSid() : std::string();
  body["feedbackInfo"] = list;
  Json::Value message(Json::objectValue);
  message["type"] = "feedback";
  message["body"] = ice_connection_manager_frames::Compact(body) + "\n";
  message["eventSessionId"] = CreateRandomHexString32();
  const std::string text = ice_connection_manager_frames::Compact(message);
  SendSignalingMsg(
      "scheduleMessage", text, [](const std::string&) {}, 0, nullptr);
  feedback_list_.Clear();
  FRAME_LOG(kEngineLogWarning, "LogSignalingSendFeedback", "Signaling")
      << "Signaling message send feedback, feedback: " << text;
  ReportRtcSignalingSendFeedback(engine_, 0, text);
}

void ICEConnectionManager::AddNodeChangedFeedback(
    const AccessNode& node,
    const std::string& server_status,
    const std::vector<std::string>& detail) {
  for (const PublicIp& entry : node.publicIPs) {
    FeedbackRecord record;
    record.time_s = WallMs() / 1000;
    record.feedback_ip = entry.ip;
    record.feedback_media_id = node.mediaID;
    record.type = "NODE_CHANGED";
    record.server_status = server_status;
    record.detail = detail;
    feedback_list_.Add(std::move(record));
  }
}

void ICEConnectionManager::OnNodeChange(const std::string& id,
                                        const std::string& body_text,
                                        const Json::Value& message) {
  NodeChangeInfo info;
  info.FromJson(message);
  // The pushed text may carry nodes with their keys: only its masked form
  // reaches logs, events and the retry message.
  info.content = MaskAccessInfo(body_text);
  auto context = contexts_.find(id);
  if (context == contexts_.end() && !id.empty() && !IsCurrentChannel(id)) {
    // Neither current nor known: nothing to log against.
  } else {
    const std::string ip =
        context != contexts_.end() ? context->second.ip : std::string();
    ReportRtcNodeChange(engine_, 0, info.content, info.serverStatus, ip, id,
                        conn_session_id_);
    FRAME_LOG(kEngineLogWarning, "LogNodeChange", "Conn")
        << "ICE connect event, ip: " << ip << ", event: nodechange"
        << ", reason: " << info.serverStatus << ", content: " << info.content;
  }
  const bool immediate =
      !info.nodes.empty() || info.serverStatus == "StrictCheckRefused";
  if (IsCurrentChannel(id)) {
    std::shared_ptr<ICEChannel> current = current_channel();
    if (info.nodes.empty()) {
      AddNodeChangedFeedback(current->GetNode(), info.serverStatus,
                             info.detail);
      if (access_cache_)
        access_cache_->RemoveNode(current->GetNode());
    } else if (access_cache_) {
      AccessNodeList nodes;
      nodes.ttl = info.ttl;
      nodes.nodes = info.nodes;
      nodes.updateTs = WallMs() / 1000;
      access_cache_->SetNodes(nodes);
      pushed_nodes_pending_ = true;
    }
    const std::string current_id = current->GetConnectionId();
    if (TakeChannel(current_id)) {
      auto c = contexts_.find(current_id);
      if (c != contexts_.end())
        c->second.message = "node_change";
      ReportConnectionResults();
    }
    LoseCurrentChannel(1);
    Retry(kReasonNodeChange, info.content, immediate);
    return;
  }
  std::shared_ptr<ICEChannel> channel = TakeChannel(id);
  if (!channel)
    return;
  AddNodeChangedFeedback(channel->GetNode(), info.serverStatus, info.detail);
  if (access_cache_)
    access_cache_->RemoveNode(channel->GetNode());
  if (context != contexts_.end())
    context->second.message = "node_change";
  ReportConnectionResults();
  channel->Stop();
  if (current_channel()) {
    SendFeedback();
    return;
  }
  if (channels_.empty())
    Retry(kReasonNodeChange, info.content, immediate);
}

#undef FRAME_LOG

}  // namespace vexo
