// The room side of the server node's signaling: which connection (leg) is
// which user in which room, the token check of "joinRoom", the answers to
// the requests and the events pushed to the other members. Transport-free:
// frames come in decoded and go out through the send function, so tests
// drive it directly.
//
// Tokens: "Basic " + Base64(appId:roomId:userId) is the form a client with
// an empty token sends; "Bearer " + lower-case hex HMAC-SHA256(secret,
// appId:roomId:userId) is a token of this service. Anything else, or a
// Bearer token without a secret, gets code 700 (token error).
//
// Streams: "publish" and "subscribe" carry an SDP offer that the media
// side (MediaSessions) answers; the acknowledgement relays the answer.
// Without a media side they are answered 503. The other members hear
// "onAddStream" and "onRemoveStream"; a joining member finds the room's
// streams in its join acknowledgement.
//
// Streams outside rooms: "startPushStream" publishes the connection's
// local media under its "streamId" and "stopPushStream" ends it; a push of
// a stream id that another connection pushes takes the stream over, and
// the earlier pusher hears "onStreamPushedByOther". "startPullStream"
// plays a published stream (pushed, or published in a room) by its id,
// "updatePullStream" and "stopPullStream" follow it. Their "Authorization"
// is checked as a join's with an empty room id: "Basic " + Base64(appId +
// "::" + streamId), or the Bearer token of (appId, "", streamId). Their
// media rides the peer of the connection's room streams when it has one.
//
// Game voice: "gameMessage" and "updateUserAttributes" requests are
// recorded (oldest first) and answered 200; the attributes of an update
// become the member's (as the join's "userAttributes" do) and the other
// members hear them as "onUpdateUserAttributes". The join answer lists the
// other members with their attributes ("clientsDetail"), and they hear the
// joining member as "userConnection". The server's range and position
// reports are up to the test: PushPositionChanged sends one member a
// "gameServerMessage" of type "positionChanged" with the entries it is
// given (user id, team, modes, factor, position).
//
// Subscriptions: every "subscribe" and "unsubscribe" a member sends is
// kept in a log, with the media it asked for (its configuration's
// "enableMediaType").
//
// Threads: one caller at a time (the server node's thread); no lock.
#ifndef TOOLS_TEST_SERVICE_SIGNALING_ROOMS_H_
#define TOOLS_TEST_SERVICE_SIGNALING_ROOMS_H_

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "room/signaling/signaling_frame_codec.h"
#include "tools/test_service/media_sessions.h"

namespace corvane_test_service {

constexpr int32_t kSignalingOk = 200;
constexpr int32_t kSignalingBadRequest = 400;
constexpr int32_t kSignalingNotFound = 404;
constexpr int32_t kSignalingNotAvailable = 503;
constexpr int32_t kSignalingTokenError = 700;

class SignalingRooms {
 public:
  using LegId = uint64_t;
  using SendFunction =
      std::function<void(LegId leg, const vexo::SignalingFrameMessage& frame)>;

  SignalingRooms(std::string secret, SendFunction send);

  // The media side that answers offers; not owned, may be null.
  void set_media(MediaSessions* media) { media_ = media; }
  // Members added to the "config" of every join answer from now on (the
  // room's configuration as a service hands it over, e.g. the audio
  // engine's "engine_VAC" section); an object, or null for none.
  void set_join_config(Json::Value members) {
    join_config_ = std::move(members);
  }

  // "controlMessage" (live transcoding, CDN pushes, public streams): the
  // acknowledgement carries `code` (200 unless set) and echoes the body's
  // "type" and "action"; while `withhold` is set no acknowledgement goes
  // out. With `send_results` the sender then hears the task's result as a
  // "postProcessingMessage" with error `error`: "transcodeStatusCallback"
  // (protocol "2.0", event type TranscodeStarted, TranscodeUpdated or
  // TranscodeStoped by the action) or, for type "publicstream",
  // "publicstreamCallback". Results follow acknowledged messages only.
  void set_control_message_answer(int32_t code, bool withhold) {
    control_code_ = code;
    withhold_control_ = withhold;
  }
  // While set, "subscribe" requests are logged but never answered (a node
  // that lost them).
  void set_withhold_subscribe_answers(bool withhold) {
    withhold_subscribe_ = withhold;
  }
  void set_post_process_results(bool send_results, int32_t error) {
    send_results_ = send_results;
    result_error_ = error;
  }
  // The bodies of the control messages received, oldest first.
  const std::vector<Json::Value>& control_messages() const {
    return control_messages_;
  }

  // A "gameMessage" or "updateUserAttributes" request as received.
  struct GameRequest {
    std::string name;
    std::string user_id;  // Empty when the sender is in no room.
    Json::Value body;
  };
  const std::vector<GameRequest>& game_requests() const {
    return game_requests_;
  }
  // Sends `user_id` of `room_id` the server's "positionChanged" report with
  // `entries` (a JSON array) as its "body"; false for an unknown member.
  bool PushPositionChanged(const std::string& room_id,
                           const std::string& user_id,
                           const Json::Value& entries);
  // "<user> subscribe <stream> audio=<0|1> video=<0|1>" and "<user>
  // unsubscribe <stream>" lines of the subscriptions asked for, oldest
  // first (answered or not).
  const std::vector<std::string>& subscription_log() const {
    return subscription_log_;
  }

  // One decoded frame from `leg`.
  void OnFrame(LegId leg, const vexo::SignalingFrameMessage& frame);
  // The leg's connection is gone: its users leave every room
  // ("connectionLost").
  void OnLegClosed(LegId leg);

  // User ids in `room_id`, sorted; empty for an unknown room.
  std::vector<std::string> Members(const std::string& room_id) const;
  // Stream ids published in `room_id`, sorted.
  std::vector<std::string> Streams(const std::string& room_id) const;
  // Those of them that `user_id` published, sorted.
  std::vector<std::string> StreamsOf(const std::string& room_id,
                                     const std::string& user_id) const;
  // Stream ids pushed outside rooms, sorted.
  std::vector<std::string> PushedStreams() const;
  // Stream ids that the connection `leg` plays outside rooms, sorted.
  std::vector<std::string> PulledStreams(LegId leg) const;

  // The token this service accepts for the user.
  static std::string TokenFor(const std::string& secret,
                              const std::string& app_id,
                              const std::string& room_id,
                              const std::string& user_id);
  static bool CheckAuthorization(const std::string& authorization,
                                 const std::string& secret,
                                 const std::string& app_id,
                                 const std::string& room_id,
                                 const std::string& user_id);

 private:
  struct Member {
    LegId leg = 0;
    std::string user_id;
    std::string app_id;
    std::string session_id;
    Json::Value attributes;
  };
  struct Stream {
    std::string stream_id;
    std::string user_id;  // The publisher.
    bool audio = false;
    bool video = false;
    bool data = false;
    bool screen = false;
    Json::Value attributes;
  };
  struct Room {
    std::map<std::string, Member> members;  // By user id.
    std::map<std::string, Stream> streams;  // By stream id.
  };

  void Ack(LegId leg,
           const vexo::SignalingFrameMessage& request,
           const Json::Value& body);
  void AckCode(LegId leg,
               const vexo::SignalingFrameMessage& request,
               const Json::Value& request_body,
               int32_t code,
               const std::string& message);
  void Push(const Member& to,
            const std::string& room_id,
            const std::string& name,
            Json::Value body,
            int32_t category = vexo::kSignalingCategoryRoom);
  void OnJoin(LegId leg,
              const vexo::SignalingFrameMessage& frame,
              const Json::Value& body);
  void OnLeave(LegId leg,
               const vexo::SignalingFrameMessage& frame,
               const Json::Value& body);
  void OnCustomMessage(LegId leg,
                       const vexo::SignalingFrameMessage& frame,
                       const Json::Value& body);
  void OnUserMessage(LegId leg,
                     const vexo::SignalingFrameMessage& frame,
                     const Json::Value& body);
  void OnPublish(LegId leg,
                 const vexo::SignalingFrameMessage& frame,
                 const Json::Value& body);
  void OnUnpublish(LegId leg,
                   const vexo::SignalingFrameMessage& frame,
                   const Json::Value& body);
  void OnSubscribe(LegId leg,
                   const vexo::SignalingFrameMessage& frame,
                   const Json::Value& body);
  void OnUnsubscribe(LegId leg,
                     const vexo::SignalingFrameMessage& frame,
                     const Json::Value& body);
  void OnStartPushStream(LegId leg,
                         const vexo::SignalingFrameMessage& frame,
                         const Json::Value& body);
  void OnStopPushStream(LegId leg,
                        const vexo::SignalingFrameMessage& frame,
                        const Json::Value& body);
  void OnStartPullStream(LegId leg,
                         const vexo::SignalingFrameMessage& frame,
                         const Json::Value& body);
  void OnUpdatePullStream(LegId leg,
                          const vexo::SignalingFrameMessage& frame,
                          const Json::Value& body);
  void OnStopPullStream(LegId leg,
                        const vexo::SignalingFrameMessage& frame,
                        const Json::Value& body);
  // The stream id and app id of a push or pull start with its token
  // checked; false (answered) when the request is refused.
  bool CheckStreamStart(LegId leg,
                        const vexo::SignalingFrameMessage& frame,
                        const Json::Value& body,
                        std::string* stream_id);
  void AckStreamStart(LegId leg,
                      const vexo::SignalingFrameMessage& frame,
                      const Json::Value& body,
                      const std::string& stream_id,
                      const MediaSessions::Answer& answer);
  static Json::Value StreamJson(const Stream& stream);
  void RemoveStream(const std::string& room_id, const std::string& stream_id);
  // The member of `leg` in the body's room, or null.
  Member* Sender(LegId leg, const Json::Value& body);
  // The first member of `leg` in any room, its room id in `room_id`; null
  // when the leg joined no room.
  Member* MemberOfLeg(LegId leg, std::string* room_id);
  void OnGameMessage(LegId leg,
                     const vexo::SignalingFrameMessage& frame,
                     const Json::Value& body);
  void OnUpdateUserAttributes(LegId leg,
                              const vexo::SignalingFrameMessage& frame,
                              const Json::Value& body);
  void OnControlMessage(LegId leg,
                        const vexo::SignalingFrameMessage& frame,
                        const Json::Value& body);
  void RemoveMember(const std::string& room_id,
                    const std::string& user_id,
                    const std::string& tag);

  std::string secret_;
  SendFunction send_;
  MediaSessions* media_ = nullptr;
  Json::Value join_config_;
  int32_t control_code_ = kSignalingOk;
  bool withhold_control_ = false;
  bool withhold_subscribe_ = false;
  bool send_results_ = false;
  int32_t result_error_ = 0;
  std::vector<Json::Value> control_messages_;
  std::vector<GameRequest> game_requests_;
  std::vector<std::string> subscription_log_;
  std::map<std::string, Room> rooms_;
  // Streams pushed outside rooms: stream id to the pushing connection.
  std::map<std::string, LegId> pushed_;
  // (connection, stream id) of the streams played outside rooms.
  std::set<std::pair<LegId, std::string>> pulled_;
};

}  // namespace corvane_test_service

#endif  // TOOLS_TEST_SERVICE_SIGNALING_ROOMS_H_
