// Requests of the signaling road: one class per request kind, each holding
// its members and writing its JSON body. A sender fills a request on its own
// queue, holds it by shared pointer and posts it on the engine's bus (type
// 0x1000c for the room, parameter "request_obj"); the signaling manager
// stamps `sendTime` and `elapse`, writes the body and sends it under
// Name(); the acknowledgement comes back with the same object. After posting
// nothing but those two stamps changes, so a request carries no lock.
#ifndef ROOM_SIGNALING_SIGNALING_REQUEST_H_
#define ROOM_SIGNALING_SIGNALING_REQUEST_H_

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "room/signaling/signaling_message.h"

namespace vexo {

enum SignalingRequestKind : int32_t {
  kRequestJoinRoom = 1,
  kRequestLeaveRoom = 2,
  kRequestPublish = 3,
  kRequestSubscribe = 4,
  kRequestUpdateSubscribe = 5,
  kRequestUnpublish = 6,
  kRequestUnsubscribe = 7,
  kRequestUpdateStreamAttributes = 8,
  kRequestUpdateUserAttributes = 9,
  kRequestControlMessage = 10,
  kRequestCustomMessage = 11,
  kRequestP2pUserMessage = 12,
  kRequestUpdatePublishStreamChannel = 13,
  kRequestUpdateSubscribeStreamChannel = 14,
  kRequestReportMessage = 15,
  kRequestInternalCustomMessage = 16,
  kRequestLogin = 20,
  kRequestLogout = 21,
  kRequestRegisterAsServer = 22,
  kRequestSetServerParams = 23,
  kRequestGetPeerOnlineStatus = 24,
  kRequestStartNetworkProbe = 25,
  kRequestStopNetworkProbe = 26,
  kRequestForwardStream = 27,
  kRequestStartPushStream = 28,
  kRequestStopPushStream = 29,
  kRequestStartPullStream = 30,
  kRequestUpdatePullStream = 31,
  kRequestStopPullStream = 32,
  kRequestUpdateToken = 33,
  kRequestGetClientConfig = 41,
};

class SignalingRequest {
 public:
  SignalingRequest();
  virtual ~SignalingRequest();
  SignalingRequest(const SignalingRequest&) = delete;
  SignalingRequest& operator=(const SignalingRequest&) = delete;

  virtual int32_t Kind() const = 0;
  virtual std::string Name() const = 0;
  // The body, a JSON object.
  virtual Json::Value ToJson() const = 0;

  // Sets "roomId", "sessionId", "eventSessionId" (strings, also when empty)
  // and "elapse" on `body`.
  void WriteBase(Json::Value* body) const;
  // The body as compact JSON text with a final line feed.
  std::string ToJsonText() const;

  // Empty means whichever signaling connection is current.
  std::string connectionId;
  std::string roomId;
  std::string sessionId;
  std::string eventSessionId;
  // Stamped by the signaling manager when it takes the request.
  int64_t sendTime = 0;
  int32_t elapse = 0;
};

class JoinRoomRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestJoinRoom; }
  std::string Name() const override { return name; }
  Json::Value ToJson() const override;

  // "joinRoom", or "reconnected" for the join after a reconnection.
  std::string name = "joinRoom";
  std::string Authorization;
  SignalingUserAttributes userAttributes;
  // JSON text; the key is left out when it does not parse.
  std::string controlMessage;
  std::string _mediaServerAddr;
  std::string _trunkServerAddr;
  int64_t timestamp = 0;
  SdpInfo sdpInfo;
  ClientDeviceInfo params;
  bool enableAutoSubscribe = true;
  bool enableUnBundleMode = true;
  bool enableBigRoomMode = true;
  int32_t subFallbackOption = -1;
  bool enableP2P = true;
  bool requireP2P = false;
  bool supportSipStream = false;
  bool needUserListAndCb = false;
  bool needStreamCallback = false;
  bool isVexoVc1Transcoder = false;
  bool enableSceneConfigV2 = true;
  bool disableKAMedia = false;
  bool supportTokenExpireCallBack = true;
  std::vector<std::string> subChannels;
};

class LeaveRoomRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestLeaveRoom; }
  std::string Name() const override { return "leaveRoom"; }
  Json::Value ToJson() const override;

  std::string Authorization;
};

class PublishRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestPublish; }
  std::string Name() const override { return "publish"; }
  Json::Value ToJson() const override;

  bool audio = false;
  bool video = false;
  bool data = false;
  bool screen = false;
  std::string streamId;
  std::string state;
  std::string ipType;
  std::string expectedMSAddr;
  std::string peerConnectionId;
  SdpInfo sdpInfo;
  SignalingStreamMedia attributes;
  FeedbackInfo feedbackInfo;
  std::string initStreamId;
  std::string sharedClientId;
  std::string sharedStreamId;
};

class SubscribeRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestSubscribe; }
  std::string Name() const override { return "subscribe"; }
  Json::Value ToJson() const override;

  bool audio = false;
  bool video = false;
  bool data = false;
  bool screen = false;
  std::string streamId;
  std::string ipType;
  std::string expectedMSAddr;
  std::string peerConnectionId;
  SdpInfo sdpInfo;
  FeedbackInfo feedbackInfo;
  SubscribeConfigInfo config;
};

class UpdateSubscribeRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestUpdateSubscribe; }
  std::string Name() const override { return "updateSubscribe"; }
  Json::Value ToJson() const override;

  SubscribeConfigInfo config;
  std::vector<std::string> streamList;
};

class UnpublishRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestUnpublish; }
  std::string Name() const override { return "unpublish"; }
  Json::Value ToJson() const override;

  std::string streamId;
  std::string initStreamId;
};

class UnsubscribeRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestUnsubscribe; }
  std::string Name() const override { return "unsubscribe"; }
  Json::Value ToJson() const override;

  std::string streamId;
  bool audio = false;
  bool video = false;
};

class UpdateStreamAttributesRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestUpdateStreamAttributes; }
  std::string Name() const override { return "updateStreamAttributes"; }
  Json::Value ToJson() const override;

  std::string streamId;
  SignalingStreamMedia attributes;
};

// Tri-state members: -1 not given.
class UpdateUserAttributesRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestUpdateUserAttributes; }
  std::string Name() const override { return "updateUserAttributes"; }
  Json::Value ToJson() const override;

  int32_t enableaudio = -1;
  int32_t enablevideo = -1;
  std::string role;
  std::string extra_info;
  int32_t muteaudio = -1;
  int32_t mutevideo = -1;
  int32_t supportStreamFlags = -1;
  int32_t enableUnBundleMode = -1;
};

class ControlMessageRequest : public SignalingRequest {
 public:
  ControlMessageRequest();
  // Keeps `text` and reads "transcodeMeta"."transcode"."url" from it.
  explicit ControlMessageRequest(const std::string& text);
  int32_t Kind() const override { return kRequestControlMessage; }
  std::string Name() const override { return "controlMessage"; }
  Json::Value ToJson() const override;

  std::string taskId;
  // The transcoding address, for the sender only; not sent.
  std::string url;
  std::string text;
};

class CustomMessageRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestCustomMessage; }
  std::string Name() const override { return "customMessage"; }
  Json::Value ToJson() const override;

  bool binary = false;
  std::string message;
  int64_t room_message_id = 0;
};

class P2pRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestP2pUserMessage; }
  std::string Name() const override { return "p2p"; }
  Json::Value ToJson() const override;

  int32_t ver = 0;
  int64_t id = 0;
  int32_t dir = 0;
  int32_t type = 0;
  int32_t err = 0;
  bool binary = false;
  int64_t time = 0;
  int64_t s2e_time = 0;
  int64_t s2s_time = 0;
  std::string app;
  std::string room;
  std::string from;
  std::string to;
  std::string msg;
  // Transmission values the messaging code reads; not part of the body.
  int32_t send_flag = 1;
  int32_t message_length = 0;
  int32_t message_config = 0;
  int32_t reserved = 0;
};

class ReportMessageRequest : public SignalingRequest {
 public:
  ReportMessageRequest();
  ReportMessageRequest(const std::string& room_id,
                       const std::string& type,
                       const std::string& message);
  int32_t Kind() const override { return kRequestReportMessage; }
  std::string Name() const override { return "reportMessage"; }
  Json::Value ToJson() const override;

  std::string appId;
  std::string userId;
  std::string type;
  std::string message;
};

class InternalCustomMessageRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestInternalCustomMessage; }
  std::string Name() const override { return "internalCustomMessage"; }
  Json::Value ToJson() const override;

  std::string appId;
  std::string userId;
  std::vector<std::string> peerUserIdList;
  int32_t messageType = 0;
  P2pParams p2p;
};

struct LoginDeviceInfo {
  std::string deviceType;
  std::string deviceApi;
  std::string cpuType;
  std::string deviceModel;
  std::string sdkVersion;
  std::string deviceId;
  std::string rtcSid;
  std::string appId;
  std::string userId;
  std::string deviceManufacturer;
  std::string businessId;
  std::string gpuType;
  int32_t memorySize = 0;
  int32_t rtsVersion = 0;
};

class LoginRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestLogin; }
  std::string Name() const override { return "login"; }
  Json::Value ToJson() const override;

  std::string loginSessionId;
  std::string Token;
  int64_t timestamp = 0;
  LoginDeviceInfo params;
};

class LogoutRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestLogout; }
  std::string Name() const override { return "logout"; }
  Json::Value ToJson() const override;

  std::string loginSessionId;
  std::string appId;
  std::string Token;
  std::string userId;
};

class RegisterAsServerRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestRegisterAsServer; }
  std::string Name() const override { return "registerAsServer"; }
  Json::Value ToJson() const override;

  std::string loginSessionId;
  std::string appId;
  std::string userId;
  std::string serverName;
};

class SetServerParamsRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestSetServerParams; }
  std::string Name() const override { return "setServerParams"; }
  Json::Value ToJson() const override;

  std::string loginSessionId;
  std::string appId;
  std::string userId;
  std::string signature;
  std::string url;
};

class GetPeerOnlineStatusRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestGetPeerOnlineStatus; }
  std::string Name() const override { return "getPeerOnlineStatus"; }
  Json::Value ToJson() const override;

  std::string loginSessionId;
  std::string appId;
  std::string userId;
  std::string peerUserId;
};

class StartNetworkProbeRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestStartNetworkProbe; }
  std::string Name() const override { return "startNetworkProbe"; }
  Json::Value ToJson() const override;

  std::string appId;
  std::string rtcSid;
  bool uplink = false;
  bool downlink = false;
  int32_t uplinkBitrate = 0;
  int32_t downlinkBitrate = 0;
};

class StopNetworkProbeRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestStopNetworkProbe; }
  std::string Name() const override { return "stopNetworkProbe"; }
  Json::Value ToJson() const override;

  std::string appId;
};

class StartPushStreamRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestStartPushStream; }
  std::string Name() const override { return "startPushStream"; }
  Json::Value ToJson() const override;

  std::string appId;
  std::string streamId;
  std::string Authorization;
  int64_t timestamp = 0;
  SdpInfo sdpInfo;
  ClientDeviceInfo params;
  SignalingStreamMedia attributes;
  bool audio = false;
  bool video = false;
  bool screen = false;
};

class StopPushStreamRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestStopPushStream; }
  std::string Name() const override { return "stopPushStream"; }
  Json::Value ToJson() const override;

  std::string appId;
  std::string streamId;
};

class StartPullStreamRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestStartPullStream; }
  std::string Name() const override { return "startPullStream"; }
  Json::Value ToJson() const override;

  std::string appId;
  std::string streamId;
  std::string Authorization;
  int64_t timestamp = 0;
  SdpInfo sdpInfo;
  ClientDeviceInfo params;
  SubscribeConfigInfo config;
  bool audio = false;
  bool video = false;
  bool screen = false;
};

class UpdatePullStreamRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestUpdatePullStream; }
  std::string Name() const override { return "updatePullStream"; }
  Json::Value ToJson() const override;

  std::string appId;
  std::string streamId;
  SubscribeConfigInfo config;
};

class StopPullStreamRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestStopPullStream; }
  std::string Name() const override { return "stopPullStream"; }
  Json::Value ToJson() const override;

  std::string appId;
  std::string streamId;
};

class UpdatePublishStreamChannelRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestUpdatePublishStreamChannel; }
  std::string Name() const override { return "updatePublishStreamChannel"; }
  Json::Value ToJson() const override;

  std::string pubChannel;
  std::string streamId;
};

class UpdateSubscribeStreamChannelRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestUpdateSubscribeStreamChannel; }
  std::string Name() const override { return "updateSubscribeStreamChannel"; }
  Json::Value ToJson() const override;

  std::vector<std::string> subChannels;
};

// A destination of "forwardStream": the room's token and its id.
struct ForwardDestination {
  std::string token;
  std::string roomId;
};

class ForwardStreamRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestForwardStream; }
  std::string Name() const override { return "forwardStream"; }
  Json::Value ToJson() const override;

  // 0 start, 1 stop, 2 update.
  int32_t operation = 0;
  std::vector<ForwardDestination> destinations;
};

class UpdateTokenRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestUpdateToken; }
  std::string Name() const override { return "updateToken"; }
  Json::Value ToJson() const override;

  std::string appId;
  std::string userId;
  std::string token;
};

class GetClientConfigRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return kRequestGetClientConfig; }
  std::string Name() const override { return "getClientConfig"; }
  Json::Value ToJson() const override;

  std::string appId;
  std::string userId;
};

// "Bearer <token>", or for an empty token "Basic " and the Base64 text
// (RFC 4648, "=" padded) of "app_id:room_id:user_id", which is what the
// service expects of a client without a token.
std::string BuildAuthorizationValue(const std::string& token,
                                    const std::string& app_id,
                                    const std::string& room_id,
                                    const std::string& user_id);
std::string Base64Encode(const std::string& data);

}  // namespace vexo

#endif  // ROOM_SIGNALING_SIGNALING_REQUEST_H_
