// The signaling messages the server sends to the client, acknowledgements
// and pushed events alike, once their JSON body has been parsed, and the
// records nested in message bodies that requests write and messages read.
//
// Reading rule: a member is read only when it is present with its type
// (int32 takes 640.0 but neither "640" nor 640.5; bool takes only true and
// false); otherwise the field keeps the value it has. Nothing here throws
// and no parse fails: a partly filled object is a complete result.
// Writing: bodies are jsoncpp value trees turned into text by the compact
// writer (members sorted by key, no white space, one final line feed).
//
// Threads: an object is filled once by Parse on the thread that creates it,
// before it is published; afterwards it is only read, so it has no lock.
#ifndef ROOM_SIGNALING_SIGNALING_MESSAGE_H_
#define ROOM_SIGNALING_SIGNALING_MESSAGE_H_

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexortc/vexo_rtc_defines.h"

namespace vexo {

// Pushed event kinds (Kind() of the event classes).
enum SignalingEventKind : int32_t {
  kEventUserConnection = 1,
  kEventUserConnectionList = 2,
  kEventUserDisconnection = 3,
  kEventUserTokenWillExpire = 4,
  kEventUserDisconnectionList = 5,
  kEventUpdateUserAttributes = 6,
  kEventAddStream = 7,
  kEventAddStreamList = 8,
  kEventPushStream = 9,
  kEventRemoveStream = 10,
  kEventRemoveStreamList = 11,
  kEventStreamControlMessage = 12,
  kEventStreamFailed = 13,
  kEventUpdateStreamAttributes = 14,
  kEventUpdateRoomAttributes = 15,
  kEventPushTrack = 16,
  kEventRemoveTrack = 17,
  kEventPostProcessingMessage = 19,
  kEventEngineControlMessage = 20,
  kEventCustomMessage = 21,
  kEventP2p = 22,
  kEventStreamChannelChange = 23,
  kEventConnectionControlMessage = 24,
  kEventInternalCustomMessage = 25,
  kEventSceneConfig = 27,
  kEventNetworkProbeResult = 28,
  kEventForwardDstRoomUserKick = 29,
  kEventStreamPushedByOther = 32,
  kEventPushClientConfig = 33,
};

// Acknowledgement kinds (Kind() of the acknowledgement classes).
enum SignalingAckKind : int32_t {
  kAckJoinRoom = 1,
  kAckLeaveRoom = 2,
  kAckPublish = 3,
  kAckSubscribe = 4,
  kAckUpdateSubscribe = 5,
  kAckUnpublish = 6,
  kAckUnsubscribe = 7,
  kAckUpdateStreamAttributes = 8,
  kAckUpdateUserAttributes = 9,
  kAckControlMessage = 11,
  kAckCustomMessage = 12,
  kAckUpdatePublishStreamChannel = 13,
  kAckUpdateSubscribeStreamChannel = 14,
  kAckLogin = 15,
  kAckLogout = 16,
  kAckRegisterAsServer = 17,
  kAckSetServerParams = 18,
  kAckGetPeerOnlineStatus = 19,
  kAckStartNetworkProbe = 20,
  kAckStopNetworkProbe = 21,
  kAckForwardStream = 22,
  kAckStartPushStream = 23,
  kAckStopPushStream = 24,
  kAckStartPullStream = 25,
  kAckUpdatePullStream = 26,
  kAckStopPullStream = 27,
  kAckUpdateToken = 28,
  kAckGetClientConfig = 29,
};

// ---------------------------------------------------------------------------
// Typed member reads: true when the member was present with its type and
// `*out` was set; `*out` is untouched otherwise. `object` may be any value.
bool ReadString(const Json::Value& object, const char* key, std::string* out);
bool ReadBool(const Json::Value& object, const char* key, bool* out);
bool ReadInt32(const Json::Value& object, const char* key, int32_t* out);
bool ReadUint32(const Json::Value& object, const char* key, uint32_t* out);
bool ReadInt64(const Json::Value& object, const char* key, int64_t* out);
bool ReadNumber(const Json::Value& object, const char* key, double* out);
// A bool member into a tri-state (-1 unset, 0 false, 1 true).
bool ReadTriState(const Json::Value& object, const char* key, int32_t* out);
// The member when it is an object, else null.
const Json::Value* ObjectMember(const Json::Value& object, const char* key);
// The member when it is an array, else null.
const Json::Value* ArrayMember(const Json::Value& object, const char* key);

// Conditional member writers of the request bodies.
void WriteStringIfNotEmpty(Json::Value* object,
                           const char* key,
                           const std::string& value);
void WriteTrueIfSet(Json::Value* object, const char* key, bool flag);
void WriteValueIfNotEmpty(Json::Value* object,
                          const char* key,
                          const Json::Value& value);
void WriteIntIfNotZero(Json::Value* object, const char* key, int32_t value);
Json::Value StringListToJson(const std::vector<std::string>& list);

// Compact JSON text with a final line feed.
std::string CompactJsonText(const Json::Value& value);

// ---------------------------------------------------------------------------
// Message bases.

class SignalingMessage {
 public:
  SignalingMessage();
  virtual ~SignalingMessage();
  SignalingMessage(const SignalingMessage&) = delete;
  SignalingMessage& operator=(const SignalingMessage&) = delete;

  // Reads a whole body (a JSON object) into this object.
  virtual void Parse(const Json::Value& body);
  void ParseBase(const Json::Value& body);

  std::string bodyText;
  std::string roomId;
  std::string sessionId;
  // The parsed body as received, for handlers that read members no field of
  // the class holds.
  Json::Value body;
};

class SignalingAck : public SignalingMessage {
 public:
  void Parse(const Json::Value& body) override;
  void ParseBase(const Json::Value& body);
  virtual int32_t Kind() const = 0;

  int32_t code = 0;
  std::string eventSessionId;
};

class SignalingEvent : public SignalingMessage {
 public:
  void Parse(const Json::Value& body) override;
  void ParseBase(const Json::Value& body);
  void ParseControlBase(const Json::Value& body);
  virtual int32_t Kind() const = 0;
  virtual std::string Name() const = 0;

  std::string messageId;
};

class SignalingControlEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;

  std::string type;
  std::string tag;
  int64_t timestamp = 0;
  int32_t code = 0;
};

// ---------------------------------------------------------------------------
// Shared records.

struct VideoDescription {
  int32_t framerate = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxkbps = 0;

  static Json::Value ToJson(const VideoDescription& record);
  static void FromJson(VideoDescription* record, const Json::Value& object);
};

struct SubVideoDescription {
  int32_t video_index = -1;
  int32_t sub_index = -1;
  int32_t framerate = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxkbps = 0;

  static Json::Value ToJson(const SubVideoDescription& record);
  static void FromJson(SubVideoDescription* record, const Json::Value& object);
};

struct SourceSsrcs {
  uint32_t audio = 0;
  uint32_t audioRtx = 0;
  uint32_t video = 0;
  uint32_t videoRtx = 0;
  // "ssrc" once the publisher filled the four SSRCs; the record is written
  // only then.
  std::string sourceKind;

  static Json::Value ToJson(const SourceSsrcs& record);
  static void FromJson(SourceSsrcs* record, const Json::Value& object);
};

struct SignalingStreamMedia {
  bool audiostream = false;
  bool videostream = false;
  bool localaudio = false;
  bool localvideo = false;
  bool extaudio = false;
  bool extvideo = false;
  int64_t firstFrameSessionId = 0;
  // "videoFallback", written only.
  std::string action;
  int32_t highest_height = -1;
  int32_t highest_width = -1;
  int32_t retained_simulcast_layer = 0;
  SourceSsrcs sourceSsrcs;
  std::vector<VideoDescription> videoDescriptions;
  std::vector<SubVideoDescription> subVideoDescriptions;
  std::string channelName;
  std::string audioSyncClientId;
  int32_t streamFlag = -1;
  int32_t videoType = 0;

  static Json::Value ToJson(const SignalingStreamMedia& record);
  static void FromJson(SignalingStreamMedia* record, const Json::Value& object);
};

struct SignalingStream {
  std::string clientId;
  std::string streamId;
  bool data = false;
  bool audio = false;
  bool video = false;
  bool screen = false;
  bool isReady = false;
  SignalingStreamMedia media;
  int32_t elapse = 0;
  std::string remoteSessionId;

  static Json::Value ToJson(const SignalingStream& record);
  static void FromJson(SignalingStream* record, const Json::Value& object);
};

struct SignalingUserAttributes {
  bool enableaudio = true;
  bool enablevideo = true;
  std::string role = "normalUser";
  std::string teamId;
  int64_t sendMode = -1;
  int64_t recvMode = -1;
  bool muteaudio = false;
  bool mutevideo = false;
  std::string extra_info;
  int64_t supportStreamFlags = -1;
  int32_t serverMuteAudio = -1;
  int32_t serverMuteVideo = -1;

  static Json::Value ToJson(const SignalingUserAttributes& record);
  static void FromJson(SignalingUserAttributes* record,
                       const Json::Value& object);
};

// One element of a user event's "userList": the id and its "attributes"
// (a missing key keeps its default).
struct SignalingUserEntry {
  std::string clientId;
  SignalingUserAttributes attributes;

  static Json::Value ToJson(const SignalingUserEntry& record);
  static void FromJson(SignalingUserEntry* record, const Json::Value& object);
};
using SignalingUser = SignalingUserEntry;

struct SignalingSdp {
  std::string type;
  std::string sdp;
  std::string peerConnectionId;
  int32_t sequenceId = 0;

  static Json::Value ToJson(const SignalingSdp& record);
  static void FromJson(SignalingSdp* record, const Json::Value& object);
};

struct SdpInfo {
  std::string sdp;
  std::string type;
  std::string msid;
  int32_t mode = 0;

  static Json::Value ToJson(const SdpInfo& record);
  static void FromJson(SdpInfo* record, const Json::Value& object);
};

struct FeedbackInfo {
  std::string msIP;
  std::string message;

  static Json::Value ToJson(const FeedbackInfo& record);
  static void FromJson(FeedbackInfo* record, const Json::Value& object);
};

struct SubscribeConfigInfo {
  bool video = false;
  bool audio = false;
  int32_t spatialLayer = 0;
  int32_t spatialSubLayer = 0;
  int32_t fallbackOption = -1;
  int32_t priority = 0;
  int32_t temporalLayer = 0;
  int32_t framerate = 0;

  static Json::Value ToJson(const SubscribeConfigInfo& record);
  static void FromJson(SubscribeConfigInfo* record, const Json::Value& object);
};

struct P2pParams {
  std::string p2pSessionId;
  std::string p2pConnectionId;
  uint32_t p2pVersion = 3;
  bool p2pEnableSmoothSwitch = false;
  bool EnableSmoothOnNetworkChange = false;
  bool p2pEnableSdes = false;
  bool switchP2pByNetworkQuality = false;
  bool switchSfuByNetworkQuality = false;
  std::vector<std::string> candidate;

  // Writes the members into `object`; nothing without one.
  static void ToJson(const P2pParams& record, Json::Value* object);
  static Json::Value ToJson(const P2pParams& record);
  static void FromJson(P2pParams* record, const Json::Value& object);
};

struct ClientDeviceInfo {
  std::string deviceType;
  std::string deviceApi;
  std::string cpuType;
  std::string deviceModel;
  std::string sdkVersion;
  std::string deviceId;
  std::string rtcSid;
  std::string appId;
  std::string roomId;
  std::string userId;
  std::vector<std::string> supportedCodecs;
  std::vector<std::string> supportedAudioCodecs;
  std::string channelProfile;
  std::string deviceManufacturer;
  std::string businessId;
  std::string gpuType;
  int32_t memorySize = 0;
  std::string fgLabels;
  std::string serviceType;
  bool isOversea = false;
  std::string rtcAbLabel;
  std::string cloudGameUserIP;
  bool enableCloudProxy = false;
  int32_t rtsVersion = 0;

  static Json::Value ToJson(const ClientDeviceInfo& record);
};

// ---------------------------------------------------------------------------
// Helpers the room core uses on received bodies.

// Parses `size` octets at `data` as a JSON object (comments collected);
// false, with `*out` null, for anything else.
bool ParseJsonObject(const char* data, size_t size, Json::Value* out);
// True when the text parses as JSON with the reader's default features.
bool IsValidJsonText(const std::string& text);

// Typed reads with defaults, for the room core's own records.
std::string JsonString(const Json::Value& object,
                       const char* key,
                       const std::string& fallback = std::string());
int32_t JsonInt(const Json::Value& object, const char* key, int32_t fallback);
int64_t JsonInt64(const Json::Value& object, const char* key, int64_t fallback);
bool JsonBool(const Json::Value& object, const char* key, bool fallback);
double JsonDouble(const Json::Value& object, const char* key, double fallback);
const Json::Value& JsonMember(const Json::Value& object, const char* key);

// A user as the room core keeps it, read from a user record.
struct SignalingUserRecord {
  std::string user_id;
  std::string extra_info;
  bool enable_audio = true;
  bool enable_video = true;
  std::string role = "normalUser";
  std::string team_id;
  int32_t send_mode = -1;
  int32_t recv_mode = -1;
  bool mute_audio = false;
  bool mute_video = false;
  int32_t support_stream_flags = -1;
  int32_t server_mute_audio = -1;
  int32_t server_mute_video = -1;
};
SignalingUserRecord ParseUserRecord(const Json::Value& value);
SignalingUserRecord ToUserRecord(const SignalingUserEntry& user);

// A remote stream as the room core keeps it, read from a stream record.
struct SignalingStreamRecord {
  std::string stream_id;
  std::string user_id;
  bool is_screen = false;
  bool has_audio = false;
  bool has_video = false;
  std::string audio_sync_user_id;
  std::vector<vexortc::VideoSolutionDescription> descriptions;
  // The media flags of "attributes"; a record without attributes announces
  // its audio and video as sent and captured.
  bool audio_stream = false;
  bool video_stream = false;
  bool local_audio = false;
  bool local_video = false;
  bool ext_audio = false;
  bool ext_video = false;
  // "streamFlag": 1 a normal stream (also when absent or 0), 2 a
  // document-sharing stream.
  int32_t stream_flag = 1;
  int32_t elapse = 0;
  std::string remote_session_id;
  // "firstFrameSessionId" of "attributes": the publisher's first-frame
  // session ids, audio id times 100000 plus video id; 0 when absent.
  int64_t first_frame_session_id = 0;
};
SignalingStreamRecord ParseStreamRecord(const Json::Value& value);

// A leave entry ("clientId", "tag", "code").
struct SignalingLeaveEntry {
  std::string user_id;
  std::string reason;
  int32_t code = 0;
};

// A removed stream ("streamId", "clientId", "reason").
struct SignalingStreamRemoveEntry {
  std::string stream_id;
  std::string user_id;
  std::string reason;
};

}  // namespace vexo

#endif  // ROOM_SIGNALING_SIGNALING_MESSAGE_H_
