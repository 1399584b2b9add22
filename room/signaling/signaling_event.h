// The pushed event classes: one per message name, each reading the
// SignalingEvent members ("roomId", "sessionId", "messageId"; the four
// user-presence classes also "type", "tag", "timestamp", "code") and then
// its own. The signaling manager picks the class by the message name
// (MakeSignalingEventByName), parses the body into it and publishes it on
// bus type 0x1000f under "push_name".
#ifndef ROOM_SIGNALING_SIGNALING_EVENT_H_
#define ROOM_SIGNALING_SIGNALING_EVENT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "room/signaling/signaling_message.h"

namespace vexo {

// An element of "userList" of "userDisconnectionList".
struct UserDisconnectionInfo {
  std::string clientId;
  std::string tag;
  int32_t code = 0;

  static void FromJson(UserDisconnectionInfo* record,
                       const Json::Value& object);
};

// An element of "streamList" of "onRemoveStreamList".
struct RemovedStreamInfo {
  std::string streamId;
  std::string clientId;
  std::string message;

  static void FromJson(RemovedStreamInfo* record, const Json::Value& object);
};

// The "body" of "postProcessingMessage".
struct PostProcessingBody {
  std::string url;
  std::string taskId;
  // Decimal text of an integral "transcodeUid"; a string member is not read.
  std::string transcodeUid;
  int32_t error = 0;
  int64_t timestamp = 0;
  std::string eventType;
  std::string errorMessage;
  std::string protocol;
};

class UserConnectionEvent : public SignalingControlEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventUserConnection; }
  std::string Name() const override { return "userConnection"; }

  SignalingUser user;
};

class UserConnectionListEvent : public SignalingControlEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventUserConnectionList; }
  std::string Name() const override { return "userConnectionList"; }

  std::vector<SignalingUser> users;
};

class UserDisconnectionEvent : public SignalingControlEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventUserDisconnection; }
  std::string Name() const override { return "userDisconnection"; }

  std::string clientId;
};

class UserTokenWillExpireEvent : public SignalingEvent {
 public:
  int32_t Kind() const override { return kEventUserTokenWillExpire; }
  std::string Name() const override { return "onUserTokenWillExpire"; }
};

class UserDisconnectionListEvent : public SignalingControlEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventUserDisconnectionList; }
  std::string Name() const override { return "userDisconnectionList"; }

  std::vector<UserDisconnectionInfo> users;
};

class UpdateUserAttributesEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventUpdateUserAttributes; }
  std::string Name() const override { return "onUpdateUserAttributes"; }

  std::string clientId;
  // Tri-states: -1 not given, 0 false, 1 true.
  int32_t enableAudio = -1;
  int32_t enableVideo = -1;
  std::string role;
  int32_t muteAudio = -1;
  int32_t muteVideo = -1;
  // 2 gives 0 (lifted), 1 gives 1 (banned), anything else -1.
  int32_t serverMuteVideo = -1;
  int32_t serverMuteAudio = -1;
};

class AddStreamEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventAddStream; }
  std::string Name() const override { return "onAddStream"; }

  SignalingStream stream;
};

class AddStreamListEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventAddStreamList; }
  std::string Name() const override { return "onAddStreamList"; }

  std::vector<SignalingStream> streams;
};

class PushStreamEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventPushStream; }
  std::string Name() const override { return "onPushStream"; }

  SignalingStream stream;
  SignalingSdp relayMessage;
  std::string eventSessionId;
};

class RemoveStreamEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventRemoveStream; }
  std::string Name() const override { return "onRemoveStream"; }

  std::string streamId;
  std::string clientId;
  std::string message;
};

class RemoveStreamListEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventRemoveStreamList; }
  std::string Name() const override { return "onRemoveStreamList"; }

  std::vector<RemovedStreamInfo> streams;
};

class StreamControlMessageEvent : public SignalingEvent {
 public:
  int32_t Kind() const override { return kEventStreamControlMessage; }
  std::string Name() const override { return "streamControlMessage"; }
};

class StreamFailedEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventStreamFailed; }
  std::string Name() const override { return "streamFailed"; }

  std::string eventSessionId;
  std::string streamId;
  std::string type;
  int32_t code = 0;
  std::string message;
};

class UpdateStreamAttributesEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventUpdateStreamAttributes; }
  std::string Name() const override { return "onUpdateStreamAttributes"; }

  std::string streamId;
  // Tri-states: -1 not given, 0 false, 1 true.
  int32_t audiostream = -1;
  int32_t videostream = -1;
  int32_t localaudio = -1;
  int32_t localvideo = -1;
  int32_t extaudio = -1;
  int32_t extvideo = -1;
  int32_t videoType = 0;
  std::string action;
  int32_t highest_height = -1;
  int32_t highest_width = -1;
  int32_t retained_simulcast_layer = 0;
  int32_t elapse = 0;
  std::string audioSyncClientId;
  std::string remoteSessionId;
  int64_t firstFrameSessionId = -1;
};

class UpdateRoomAttributesEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventUpdateRoomAttributes; }
  std::string Name() const override { return "onUpdateRoomAttributes"; }

  bool multiChatMode = false;
  bool userNotifyDisabled = false;
};

class PushTrackEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventPushTrack; }
  std::string Name() const override { return "onPushTrack"; }

  SignalingStream stream;
  SignalingSdp relayMessage;
  std::string eventSessionId;
  int32_t trackType = 2;
};

class RemoveTrackEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventRemoveTrack; }
  std::string Name() const override { return "onRemoveTrack"; }

  SignalingSdp relayMessage;
  std::string clientId;
  std::string streamId;
  int32_t trackType = 2;
};

class PostProcessingMessageEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventPostProcessingMessage; }
  std::string Name() const override { return "postProcessingMessage"; }

  std::string type;
  PostProcessingBody processing;
};

class EngineControlMessageEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventEngineControlMessage; }
  std::string Name() const override { return "engineControlMessage"; }

  std::string messageText;
};

class CustomMessageEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventCustomMessage; }
  std::string Name() const override { return "onCustomMessage"; }

  bool binary = false;
  std::string clientId;
  std::string message;
};

class P2pEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventP2p; }
  std::string Name() const override { return "p2p"; }

  int32_t dir = 0;
  bool binary = false;
  std::string room;
  int64_t id = 0;
  int32_t err = 0;
  std::string from;
  std::string to;
  std::string msg;
  int32_t type = 0;
  int64_t time = 0;
  int64_t s2e_time = 0;
  int64_t s2s_time = 0;
  std::string app;
  // Set by the RTM manager, not read: the message came over the message data
  // channel and `msg` holds the raw payload rather than Base64 text.
  bool rawBody = false;
  int32_t channelType = 0;
  // Set by the direct peer path when it reassembles the message from peer
  // frames: the sender's frame version and the segmenter's mode (1 ordered,
  // 2 unordered); 0 for a message that came as a signaling message.
  int32_t frameVersion = 0;
  int32_t mode = 0;
};

class StreamChannelChangeEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventStreamChannelChange; }
  std::string Name() const override { return "onStreamChannelChange"; }

  std::string clientId;
  std::string streamId;
  std::string channelName;
};

class ConnectionControlMessageEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventConnectionControlMessage; }
  std::string Name() const override { return "connectionControlMessage"; }

  // 0 none, 1 "StartP2P", 2 "StopP2P".
  int32_t action = 0;
  std::string typeText;
  std::string userId;
  std::string peerUserId;
  std::string p2pSessionId;
};

class InternalCustomMessageEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventInternalCustomMessage; }
  std::string Name() const override { return "onInternalCustomMessage"; }

  std::string fromUserId;
  std::string certFingerprint;
  std::string eventSessionId;
  int32_t messageType = 0;
  P2pParams p2p;
};

class SceneConfigEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventSceneConfig; }
  std::string Name() const override { return "onSceneConfig"; }

  std::string multiSceneConfigText;
};

class NetworkProbeResultEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventNetworkProbeResult; }
  std::string Name() const override { return "onNetworkProbeResult"; }

  bool downlink = false;
  bool uplink = false;
  int32_t bitrate = 0;
  int32_t rtt = 0;
  double fraction_lost = 0;
  int32_t jitter = 0;
  int32_t quality = 0;
};

class ForwardDstRoomUserKickEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventForwardDstRoomUserKick; }
  std::string Name() const override { return "onForwardDstRoomUserKick"; }

  std::string dstRoomId;
  std::string clientId;
};

class StreamPushedByOtherEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventStreamPushedByOther; }
  std::string Name() const override { return "onStreamPushedByOther"; }

  std::string streamId;
};

class PushClientConfigEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventPushClientConfig; }
  std::string Name() const override { return "onPushClientConfig"; }

  std::string params;
};

// A new event of `kind`; null for a kind without a class.
std::shared_ptr<SignalingEvent> MakeSignalingEvent(int32_t kind);
// The event class of a pushed message name; "onStreamPushedByOther" is read
// as "onPushStream". Null for an unknown name.
std::shared_ptr<SignalingEvent> MakeSignalingEventByName(
    const std::string& name);
// Makes the class of `kind` and parses `size` octets at `data` into it; null
// when the kind has no class or the text is not a JSON object.
std::shared_ptr<SignalingEvent> ParseSignalingEvent(int32_t kind,
                                                    const char* data,
                                                    size_t size);

}  // namespace vexo

#endif  // ROOM_SIGNALING_SIGNALING_EVENT_H_
