// The acknowledgement classes: one per answered request kind, each reading
// the SignalingAck members ("roomId", "sessionId", "code", "eventSessionId")
// and then its own. The signaling manager picks the class by the kind of the
// request answered (MakeSignalingAckForRequest), parses the body into it and
// publishes it with the request on bus type 0x1000d.
#ifndef ROOM_SIGNALING_SIGNALING_ACK_H_
#define ROOM_SIGNALING_SIGNALING_ACK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "room/signaling/signaling_message.h"

namespace vexo {

// The per-client configuration inside "config" of the join, start-push and
// start-pull acknowledgements.
struct ServerClientConfig {
  std::string abtest_vid;
  std::string device_policy_id;
  bool srtp = false;
  bool fake_video = false;
  int32_t network_quality_priority = 1;
  bool multi_chat_mode = false;
  int32_t volume_indicate_interval = 0;
  int32_t channel_switch_delay = 0;
  double volume_scale = 1.0;
  bool mute_replace_unsub = false;
  // -1 not given, 0 false, 1 true.
  int32_t ondemand_enable = -1;
  bool ondemand_default = true;
  bool accurate_video_stall_stats = false;
  int32_t first_frame_timeout = 10000;
  int32_t push_audio_timeout = 5000;
  int32_t push_video_timeout = 5000;

  // Reads the object member "config" of a whole body.
  static void FromJson(ServerClientConfig* record, const Json::Value& body);
};

// One destination room of a "forwardStream" answer.
struct ForwardStreamResult {
  int32_t code = 0;
  std::string dstRoomId;
  // 1 start, 2 stop, 3 update, 0 none.
  int32_t forwardStreamType = 0;

  static void FromJson(ForwardStreamResult* record, const Json::Value& object);
};

class JoinRoomAck : public SignalingAck {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kAckJoinRoom; }

  std::string clientId;
  std::string msIP;
  bool clientExist = false;
  ServerClientConfig config;
  // "config" with "roomClients" (the number of other users) added.
  std::string configText;
  std::vector<SignalingStream> streams;
  // "clientsDetail" without the user's own entry.
  std::vector<SignalingUser> users;
  std::vector<std::string> pingList;
  std::string callId;
  bool multiChatMode = false;
  bool userNotifyDisabled = false;
  bool bigRoomMode = false;
  int32_t serverMuteAudio = -1;
  int32_t serverMuteVideo = -1;
};

class PublishAck : public SignalingAck {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kAckPublish; }

  std::string streamId;
  SignalingSdp relayMessage;
  std::string msIP;
};

class SubscribeAck : public SignalingAck {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kAckSubscribe; }

  SignalingSdp relayMessage;
  std::string msIP;
};

class GetPeerOnlineStatusAck : public SignalingAck {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kAckGetPeerOnlineStatus; }

  std::string peerUserId;
  int32_t status = 0;
};

class ForwardStreamAck : public SignalingAck {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kAckForwardStream; }

  std::vector<ForwardStreamResult> forwardStreamResults;
};

// The fields shared by the start-push and start-pull answers.
class StreamStartAck : public SignalingAck {
 public:
  void Parse(const Json::Value& body) override;

  std::string message;
  ServerClientConfig config;
  // "config" as received.
  std::string configText;
  SignalingSdp relayMessage;
};

class StartPushStreamAck : public StreamStartAck {
 public:
  int32_t Kind() const override { return kAckStartPushStream; }
};

class StartPullStreamAck : public StreamStartAck {
 public:
  int32_t Kind() const override { return kAckStartPullStream; }
};

class GetClientConfigAck : public SignalingAck {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kAckGetClientConfig; }

  std::string configText;
  std::string multiSceneConfigText;
};

// Acknowledgements that hold only the SignalingAck members.
class LeaveRoomAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckLeaveRoom; }
};
class UpdateSubscribeAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckUpdateSubscribe; }
};
class UnpublishAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckUnpublish; }
};
class UnsubscribeAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckUnsubscribe; }
};
class UpdateStreamAttributesAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckUpdateStreamAttributes; }
};
class UpdateUserAttributesAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckUpdateUserAttributes; }
};
class ControlMessageAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckControlMessage; }
};
class CustomMessageAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckCustomMessage; }
};
class UpdatePublishStreamChannelAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckUpdatePublishStreamChannel; }
};
class UpdateSubscribeStreamChannelAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckUpdateSubscribeStreamChannel; }
};
class LoginAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckLogin; }
};
class LogoutAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckLogout; }
};
class RegisterAsServerAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckRegisterAsServer; }
};
class SetServerParamsAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckSetServerParams; }
};
class StartNetworkProbeAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckStartNetworkProbe; }
};
class StopNetworkProbeAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckStopNetworkProbe; }
};
class StopPushStreamAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckStopPushStream; }
};
class UpdatePullStreamAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckUpdatePullStream; }
};
class StopPullStreamAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckStopPullStream; }
};
class UpdateTokenAck : public SignalingAck {
 public:
  int32_t Kind() const override { return kAckUpdateToken; }
};

// A new acknowledgement of `ack_kind`; null for a kind without a class.
std::shared_ptr<SignalingAck> MakeSignalingAck(int32_t ack_kind);
// The acknowledgement class answering a request of `request_kind`; null for
// requests without one ("p2p", "reportMessage", "internalCustomMessage").
std::shared_ptr<SignalingAck> MakeSignalingAckForRequest(int32_t request_kind);
// Makes the class of `ack_kind` and parses `size` octets at `data` into it;
// null when the kind has no class or the text is not a JSON object.
std::shared_ptr<SignalingAck> ParseSignalingAck(int32_t ack_kind,
                                                const char* data,
                                                size_t size);

}  // namespace vexo

#endif  // ROOM_SIGNALING_SIGNALING_ACK_H_
