// Request objects of the room's signaling: one class per request kind, each
// writing the common fields ("roomId", "sessionId", "eventSessionId",
// "elapse") and its own fields into its JSON body. The room posts a request in
// a 0x1000c bus message under "request_obj"; the signaling manager frames and
// sends it and answers with an acknowledgement that names the request.
#ifndef ROOM_SIGNALING_REQUEST_H_
#define ROOM_SIGNALING_REQUEST_H_

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  kRequestP2pUserMessage = 12,
  kRequestUpdateSubscribeStreamChannel = 14,
  kRequestForwardStream = 27,
  kRequestUpdateToken = 33,
};

class SignalingRequest {
 public:
  SignalingRequest(int32_t kind, const std::string& name);
  virtual ~SignalingRequest();

  int32_t kind() const { return kind_; }
  // The message name on the wire ("joinRoom", "leaveRoom", ...).
  const std::string& name() const { return name_; }

  std::string room_id;
  std::string session_id;
  std::string event_session_id;
  int64_t elapse = 0;
  // The kind's own fields, written after the common ones.
  Json::Value fields{Json::objectValue};

  // The whole body; the common fields override equally named own fields.
  Json::Value ToJson() const;
  // Compact JSON text of the body (members in key order, final line feed).
  std::string ToJsonText() const;
  // The body text with the values of "Authorization" and "token" replaced by
  // "******", for telemetry and logs.
  std::string ToMaskedJsonText() const;

 private:
  const int32_t kind_;
  const std::string name_;
};

// Makes a request of one of the kinds above with its wire name.
std::shared_ptr<SignalingRequest> MakeSignalingRequest(int32_t kind);
// The wire name of a request kind; "unknown" for others.
const char* SignalingRequestName(int32_t kind);

// Values of an "updateUserAttributes" request: integer inputs use -1 for
// unset, strings are unset when empty.
struct UserAttributes {
  int32_t enable_audio = -1;
  int32_t enable_video = -1;
  std::string role;
  std::string extra_info;
  int32_t mute_audio = -1;
  int32_t mute_video = -1;
  int32_t support_stream_flags = -1;
  int32_t enable_unbundle_mode = -1;
};
Json::Value UserAttributesToJson(const UserAttributes& attributes);

// "Bearer <token>", or for an empty token "Basic " and the Base64 text
// (RFC 4648, "=" padded) of "app_id:room_id:user_id".
std::string BuildAuthorizationValue(const std::string& token,
                                    const std::string& app_id,
                                    const std::string& room_id,
                                    const std::string& user_id);
std::string Base64Encode(const std::string& data);

// The text with the values of every "a=ice-pwd:" line replaced by "******".
std::string MaskIcePasswords(const std::string& sdp);

}  // namespace vexo

#endif  // ROOM_SIGNALING_REQUEST_H_
