// The P2P session's messages: the candidate text, direct messages over the
// direct path, control messages and reports through the server, and the
// signaling events every one of them is recorded as.
#include <json/json.h>

#include <cstring>
#include <limits>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/rtc/ip_address.h"
#include "room/p2p/p2p_session.h"
#include "room/signaling/signaling_frame_codec.h"
#include "room/signaling/signaling_request.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace p2p_session_messages {

// Keys of the direct messages.
bool ReadFittingInt(const Json::Value& value, const char* key, int32_t* out) {
  if (!value.isMember(key))
    return false;
  const Json::Value& member = value[key];
  if (!member.isIntegral())
    return false;
  if (member.isInt64() && member.asInt64() >= INT32_MIN &&
      member.asInt64() <= INT32_MAX) {
    *out = static_cast<int32_t>(member.asInt64());
    return true;
  }
  return false;
}

void ReadText(const Json::Value& value, const char* key, std::string* out) {
  if (value.isMember(key) && value[key].isString())
    *out = value[key].asString();
}

void ReadFlag(const Json::Value& value, const char* key, bool* out) {
  if (value.isMember(key) && value[key].isBool())
    *out = value[key].asBool();
}

void ReadNumber(const Json::Value& value, const char* key, double* out) {
  if (value.isMember(key) && value[key].isNumeric())
    *out = value[key].asDouble();
}

void ReadUnsignedFitting(const Json::Value& value,
                         const char* key,
                         uint32_t* out) {
  int32_t number = 0;
  if (ReadFittingInt(value, key, &number))
    *out = static_cast<uint32_t>(number);
}

constexpr int32_t kSendSignalingTypes[] = {8, 11, 12, 14, 20};
constexpr int32_t kReceiveSignalingTypes[] = {9, 10, 13, 15, 21};

std::string TrimBlanks(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos)
    return std::string();
  size_t end = text.find_last_not_of(blanks);
  return text.substr(begin, end - begin + 1);
}

}  // namespace p2p_session_messages

const char* P2PSignalingTypeText(int32_t type) {
  static const char* const kTexts[] = {"startP2P",
                                       "stopP2P",
                                       "sendIceParam",
                                       "recvIceParam",
                                       "sendChangeToSFU",
                                       "recvChangeToSFU",
                                       "sendTryRestartP2P",
                                       "recvTryRestartP2P",
                                       "controllingSendPing",
                                       "controlledRecvPing",
                                       "controllingRecvPong",
                                       "controlledSendPong",
                                       "controllingSendNotifyChange",
                                       "controlledRecvNotifyChange",
                                       "sendConnectivityCheck",
                                       "recvConnectivityCheck",
                                       "P2PSuccess",
                                       "P2PFail",
                                       "P2PStop",
                                       "IceFailed",
                                       "controllingSendStartNetworkProbe",
                                       "controlledRecvStartNetworkProbe"};
  if (type < 0 || type > 21)
    return "unknown";
  return kTexts[type];
}

void P2PDirectMessage::ToJson(Json::Value* value) const {
  Json::Value& v = *value;
  if (!v.isObject())
    v = Json::Value(Json::objectValue);
  v["userId"] = userId;
  v["appId"] = appId;
  v["messageType"] = static_cast<Json::Int>(messageType);
  v["p2pSessionId"] = p2pSessionId;
  v["p2pConnectionId"] = p2pConnectionId;
  v["p2pIceRole"] = static_cast<Json::UInt>(p2pIceRole);
  v["p2pVersion"] = static_cast<Json::UInt>(p2pVersion);
  v["p2pMessageId"] = p2pMessageId;
  v["p2pEnableSdes"] = p2pEnableSdes;
  v["p2pEnableSmoothSwitch"] = p2pEnableSmoothSwitch;
  v["switchP2pByNetworkQuality"] = switchP2pByNetworkQuality;
  v["switchSfuByNetworkQuality"] = switchSfuByNetworkQuality;
}

bool P2PDirectMessage::FromJson(const Json::Value& value) {
  if (!value.isObject())
    return false;
  p2p_session_messages::ReadText(value, "appId", &appId);
  p2p_session_messages::ReadText(value, "userId", &userId);
  p2p_session_messages::ReadText(value, "p2pSessionId", &p2pSessionId);
  p2p_session_messages::ReadText(value, "p2pConnectionId", &p2pConnectionId);
  p2p_session_messages::ReadText(value, "p2pMessageId", &p2pMessageId);
  p2p_session_messages::ReadFittingInt(value, "messageType", &messageType);
  p2p_session_messages::ReadUnsignedFitting(value, "p2pIceRole", &p2pIceRole);
  p2p_session_messages::ReadFlag(value, "p2pEnableSmoothSwitch",
                                 &p2pEnableSmoothSwitch);
  p2p_session_messages::ReadFlag(value, "p2pEnableSdes", &p2pEnableSdes);
  p2p_session_messages::ReadFlag(value, "switchP2pByNetworkQuality",
                                 &switchP2pByNetworkQuality);
  p2p_session_messages::ReadFlag(value, "switchSfuByNetworkQuality",
                                 &switchSfuByNetworkQuality);
  return true;
}

void P2PQualityMessage::ToJson(Json::Value* value) const {
  P2PDirectMessage::ToJson(value);
  Json::Value& v = *value;
  v["sfuRtt"] = static_cast<Json::UInt>(sfuRtt);
  v["p2pRtt"] = static_cast<Json::UInt>(p2pRtt);
  v["sfuLost"] = sfuLost;
  v["p2pLost"] = p2pLost;
  v["sfuQuality"] = static_cast<Json::UInt>(sfuQuality);
  v["p2pQuality"] = static_cast<Json::UInt>(p2pQuality);
}

bool P2PQualityMessage::FromJson(const Json::Value& value) {
  if (!P2PDirectMessage::FromJson(value))
    return false;
  p2p_session_messages::ReadUnsignedFitting(value, "sfuRtt", &sfuRtt);
  p2p_session_messages::ReadUnsignedFitting(value, "p2pRtt", &p2pRtt);
  p2p_session_messages::ReadNumber(value, "sfuLost", &sfuLost);
  p2p_session_messages::ReadNumber(value, "p2pLost", &p2pLost);
  p2p_session_messages::ReadUnsignedFitting(value, "sfuQuality", &sfuQuality);
  p2p_session_messages::ReadUnsignedFitting(value, "p2pQuality", &p2pQuality);
  return true;
}

int32_t ReadDirectMessageType(const Json::Value& value) {
  int32_t type = 0;
  if (!value.isObject() ||
      !p2p_session_messages::ReadFittingInt(value, "messageType", &type) ||
      type >= kP2PDirectInvalid)
    return kP2PDirectInvalid;
  return type;
}

std::unique_ptr<P2PDirectMessage> MakeDirectMessage(const Json::Value& value) {
  const int32_t type = ReadDirectMessageType(value);
  // A negative type passes the type test, but no record exists for it.
  if (type < 0 || type >= kP2PDirectInvalid)
    return nullptr;
  std::unique_ptr<P2PDirectMessage> message;
  if (type == kP2PDirectConnectivityCheck)
    message = std::make_unique<P2PQualityMessage>();
  else
    message = std::make_unique<P2PDirectMessage>();
  if (!message->FromJson(value))
    return nullptr;
  return message;
}

void P2PSession::SendP2PMessage(const std::string& payload,
                                const std::string& name,
                                int32_t kind,
                                const P2PMessageOptions* options) {
  if (!ice_channel_)
    return;
  SignalingFrameMessage frame;
  if (options) {
    frame.category = options->category;
    frame.compressed = options->compress;
    frame.encrypted = options->encrypt;
    frame.ack_wanted = options->ack_wanted;
    frame.has_id = options->has_id;
    frame.id = options->id;
  } else {
    frame.category = 4;
    // Direct messages are encrypted like every other P2P message when the
    // session encrypts: the receiver decodes by the frame's encrypted bit.
    frame.encrypted = config_.encryption_enabled;
  }
  frame.name = name;
  frame.body = payload;
  if (!params_.frame_codec) {
    VEXO_ENGINE_LOG(kEngineLogError, "Conn")
        << Prefix() << "Process send p2p message failed!, error code: " << -1;
    return;
  }
  std::vector<char> octets;
  const int32_t result = params_.frame_codec->Encode(
      frame, ice_channel_->GetMessageKey(), &octets);
  if (result != kSignalingFrameOk) {
    VEXO_ENGINE_LOG(kEngineLogError, "Conn")
        << Prefix()
        << "Process send p2p message failed!, error code: " << result;
    return;
  }
  ice_channel_->SendPacket(std::move(octets), kind, nullptr);
}

void P2PSession::HandleChannelMessage(const std::string& channel_id,
                                      std::shared_ptr<std::vector<char>> data) {
  if (IsClosed() || !data)
    return;
  if (!ice_channel_ || channel_id != ice_channel_->GetConnectionId()) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Conn")
        << Prefix()
        << "Received p2p message from previous ice connection, ignore it!";
    return;
  }
  SignalingFrameMessage frame;
  const int32_t result = params_.frame_codec
                             ? params_.frame_codec->Decode(
                                   *data, ice_channel_->GetMessageKey(), &frame)
                             : -1;
  if (result != kSignalingFrameOk) {
    VEXO_ENGINE_LOG(kEngineLogError, "Conn")
        << Prefix()
        << "Process received p2p message failed!, error code: " << result;
    return;
  }
  if (frame.name == "p2pDirectMessage") {
    OnP2PDirectMessage(frame.body);
    return;
  }
  if (observer_)
    observer_->OnP2PChannelMessage(P2PChannelMessage{frame.name, frame.body});
}

void P2PSession::OnP2PDirectMessage(const std::string& text) {
  if (IsClosed())
    return;
  Json::Value value;
  Json::Reader reader;
  if (!reader.parse(text, value) || !value.isObject()) {
    VEXO_ENGINE_LOG(kEngineLogError, "Conn")
        << Prefix() << "Parse received p2p json message failed!";
    return;
  }
  std::unique_ptr<P2PDirectMessage> message = MakeDirectMessage(value);
  if (!message)
    return;
  const int32_t type = message->messageType;
  const int32_t signaling_type =
      p2p_session_messages::kReceiveSignalingTypes[type];
  const bool current = message->p2pConnectionId == p2p_connection_id_ ||
                       (message->p2pConnectionId.empty() &&
                        message->p2pSessionId == p2p_session_id_);
  LogP2PConnectionSignaling(40, signaling_type, text, current ? 0 : 10000, 2);
  if (!current)
    return;
  if (message->p2pEnableSmoothSwitch)
    peer_smooth_switch_ = true;
  if (message->switchP2pByNetworkQuality)
    peer_switch_p2p_by_quality_ = true;
  if (message->switchSfuByNetworkQuality)
    peer_switch_sfu_by_quality_ = true;
  if (remote_p2p_version_ != 1 &&
      message->p2pEnableSdes != config_.encryption_enabled) {
    Stop(kP2PStopWrongEncryption);
  }
  switch (type) {
    case kP2PDirectPing:
      if (state_ == kP2PStateConnected) {
        StartSfuToP2PProbe();
        SendDirectMessage(kP2PDirectPong);
      } else {
        pong_pending_ = true;
      }
      break;
    case kP2PDirectPong:
      StartSfuToP2PProbe();
      if (!P2PByQualityNegotiated())
        AskSwitchToP2P();
      break;
    case kP2PDirectNotifyChange:
      OnDirectMessageRecvNotifyChange();
      break;
    case kP2PDirectConnectivityCheck:
      StorePeerStats(static_cast<const P2PQualityMessage&>(*message));
      break;
    case kP2PDirectStartNetworkProbe:
      OnStartNetworkProbeMessage();
      break;
    default:
      break;
  }
}

void P2PSession::OnDirectMessageRecvNotifyChange() {
  if (IsSelected()) {
    notify_change_while_selected_ = true;
    return;
  }
  const bool allowed =
      (state_ == kP2PStateConnected && ice_role_ == kP2PIceRoleControlled) ||
      (state_ == kP2PStateUnselected && ever_selected_);
  if (!allowed)
    return;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << Prefix() << "P2P recv notify change";
  switch_requested_ = true;
  if (observer_)
    observer_->RequestSwitchToP2P();
}

void P2PSession::SendDirectMessage(int32_t type) {
  if (type < 0 || type >= kP2PDirectInvalid)
    return;
  std::unique_ptr<P2PDirectMessage> message;
  if (type == kP2PDirectConnectivityCheck) {
    auto quality = std::make_unique<P2PQualityMessage>();
    quality->p2pRtt = local_p2p_.rtt_ms;
    quality->p2pLost = local_p2p_.lost;
    quality->p2pQuality = static_cast<uint32_t>(local_p2p_.quality);
    quality->sfuRtt = local_sfu_.rtt_ms;
    quality->sfuLost = local_sfu_.lost;
    quality->sfuQuality = static_cast<uint32_t>(local_sfu_.quality);
    message = std::move(quality);
  } else {
    message = std::make_unique<P2PDirectMessage>();
  }
  message->appId = config_.app_id;
  message->userId = user_id_;
  message->p2pSessionId = p2p_session_id_;
  message->p2pConnectionId = p2p_connection_id_;
  message->p2pIceRole = static_cast<uint32_t>(ice_role_);
  message->p2pMessageId = CreateRandomHexString32();
  message->messageType = type;
  message->p2pVersion = local_p2p_version_;
  message->p2pEnableSdes = config_.encryption_enabled;
  message->p2pEnableSmoothSwitch = local_smooth_switch_;
  message->switchP2pByNetworkQuality = local_switch_p2p_by_quality_;
  message->switchSfuByNetworkQuality = local_switch_sfu_by_quality_;
  Json::Value value(Json::objectValue);
  message->ToJson(&value);
  const std::string text = JsonToText(value);
  LogP2PConnectionSignaling(40, p2p_session_messages::kSendSignalingTypes[type],
                            text, 0, 2);
  SendP2PMessage(text, "p2pDirectMessage", 3, nullptr);
}

void P2PSession::SendControlMessage(
    int32_t type,
    const std::vector<std::string>& candidates) {
  InternalCustomMessageRequest request;
  request.userId = user_id_;
  request.appId = config_.app_id;
  request.roomId = room_id_;
  request.messageType = type;
  request.eventSessionId = CreateRandomHexString32();
  request.peerUserIdList = {peer_user_id_};
  request.p2p.p2pSessionId = p2p_session_id_;
  request.p2p.p2pConnectionId = p2p_connection_id_;
  request.p2p.p2pVersion = local_p2p_version_;
  request.p2p.p2pEnableSmoothSwitch = local_smooth_switch_;
  request.p2p.EnableSmoothOnNetworkChange =
      config_.switch_config.EnableSmoothOnNetworkChange;
  request.p2p.p2pEnableSdes = config_.encryption_enabled;
  request.p2p.switchP2pByNetworkQuality = local_switch_p2p_by_quality_;
  request.p2p.switchSfuByNetworkQuality = local_switch_sfu_by_quality_;
  request.p2p.candidate = candidates;
  const std::string text = JsonToText(request.ToJson());
  // The record carries the candidates without their credentials.
  InternalCustomMessageRequest masked;
  masked.userId = request.userId;
  masked.appId = request.appId;
  masked.roomId = request.roomId;
  masked.messageType = request.messageType;
  masked.eventSessionId = request.eventSessionId;
  masked.peerUserIdList = request.peerUserIdList;
  masked.p2p = request.p2p;
  for (std::string& candidate : masked.p2p.candidate)
    candidate = P2PCandidateTextForLog(candidate);
  static const int32_t kControlSignalingTypes[] = {2, 4, 6};
  const int32_t signaling_type =
      type >= 0 && type <= 2 ? kControlSignalingTypes[type] : -1;
  LogP2PConnectionSignaling(41, signaling_type, JsonToText(masked.ToJson()), 0,
                            0);
  if (observer_)
    observer_->SendSignalingMessage("internalCustomMessage", text,
                                    [](int32_t) {});
}

void P2PSession::ReportStop(int32_t reason) {
  switch (reason) {
    case kP2PStopUserCancel:
    case kP2PStopStartP2P:
    case kP2PStopStopP2P:
    case kP2PStopPeerLeave:
    case kP2PStopNetworkChanged:
    case kP2PStopPeerRestart:
      ReportP2PEvent("P2PStop", "P2PStop", 0);
      return;
    case kP2PStopIceFailed:
      ReportP2PEvent("P2PFail", "IceFailed", 10002);
      return;
    case kP2PStopWrongEncryption:
      ReportP2PEvent("P2PFail", "P2PFail", 10001);
      return;
    case kP2PStopSelectTimeout:
      ReportP2PEvent("P2PFail", "P2PFail", 10003);
      return;
    case kP2PStopBadNetwork:
    case kP2PStopStartFailed:
      ReportP2PEvent("P2PFail", "P2PFail", 10005);
      return;
    default:
      ReportP2PEvent("P2PFail", "P2PFail", 0);
      return;
  }
}

void P2PSession::ReportP2PEvent(const std::string& event_name,
                                const std::string& detail,
                                int32_t error_code) {
  const int32_t type = event_name == "P2PFail"      ? 17
                       : event_name == "P2PSuccess" ? 16
                       : event_name == "P2PStop"    ? 18
                                                    : 0;
  ReportMessageRequest report(room_id_, event_name, detail);
  report.userId = user_id_;
  report.appId = config_.app_id;
  report.eventSessionId = CreateRandomHexString32();
  const std::string text = JsonToText(report.ToJson());
  LogP2PConnectionSignaling(42, type, text, error_code, 0);
  if (observer_)
    observer_->SendSignalingMessage("reportMessage", text, nullptr);
}

void P2PSession::LogP2PConnectionSignaling(int32_t event,
                                           int32_t type,
                                           const std::string& message,
                                           int32_t error_code,
                                           int32_t direction) {
  const int64_t elapsed = WallMs() - start_time_ms_;
  ReportRtcSignaling(params_.engine, room_id_, error_code, message, event,
                     P2PSignalingTypeText(type), std::string(), std::string(),
                     std::string(), direction != 0, elapsed, 0, false,
                     std::string());
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << Prefix() << "P2P signaling message: { signaling_event: " << event
      << ", signaling_type: " << P2PSignalingTypeText(type)
      << ", message: " << p2p_session_messages::TrimBlanks(message) << " }, "
      << RestartInfoText();
}

}  // namespace vexo
