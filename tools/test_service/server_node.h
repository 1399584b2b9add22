// The server node of the test service, on one UDP socket on 127.0.0.1:
// - ICE in the controlled role: answers the client's connectivity checks,
//   whose user name is "<connection id>:<client ufrag>"; the connection id
//   carries the 8 octets of the node user fragment of one access answer, so
//   the node finds that leg's password to check and sign with.
// - DTLS: the client's channel takes the DTLS server role, so the node is
//   the DTLS client, with the certificate whose fingerprint the access
//   answer announced. The client's own certificate is announced nowhere, so
//   the node has nothing to check it against (the client checks the node).
// - The data channel: KCP conversations 0, 11 and 13 inside DTLS
//   application data, each packet prefixed C7 00 00 04; KCP messages are
//   signaling frames (SignalingFrameCodec) under the leg's message key.
// - The signaling itself is SignalingRooms', apart from the network probe's
//   messages, which NetworkProbeAnswers answers.
// - Media over a signaling leg: a peer whose offer named no ICE credentials
//   (an engine's session mux) has its SRTP on its signaling leg, protected
//   with that leg's DTLS-SRTP keys; SRTP arriving there goes to that peer.
// - Media: checks whose user name starts with the ICE fragment of a media
//   answer (MediaSessions) open a media leg for that peer connection: the
//   node is the DTLS client there too, exports the DTLS-SRTP keys once the
//   handshake is done and hands SRTP and SRTCP to MediaSessions, which
//   forwards them. Every checked address of a media peer leads to its one
//   leg; the leg sends to the address it last heard from.
// - A client's network probe connection is made from its signaling
//   connection's node record, so its connection id carries the first 8
//   octets of that connection's id where the node octets go; the node takes
//   that leg's credentials for it. It asks for neither DTLS-SRTP nor SDES:
//   no DTLS, the KCP packets travel as they are.
// - Connections are told apart by their credentials (the connection id of
//   the checks' user name), not by address: a client that connects again
//   from the address of its old connection (a NAT or relay keeps the
//   mapping) gets a new leg, which takes the address; the old leg goes
//   quiet (its datagrams would reach the new connection) and ends once the
//   new leg's DTLS is up unless the old connection was heard since. Checks
//   of the old connection keep its leg alive; checks of a connection whose
//   leg ended are dropped unanswered (a client never takes a connection up
//   again).
// A leg ends when its DTLS closes or nothing arrives for kLegTimeoutMs;
// the node then sends a DTLS close alert when the client did not close it.
//
// Threads: one thread of its own polls the socket and runs the timers on
// the injected clock; everything above runs there under one mutex, which
// the accessors also take.
#ifndef TOOLS_TEST_SERVICE_SERVER_NODE_H_
#define TOOLS_TEST_SERVICE_SERVER_NODE_H_

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/test_service/credential_book.h"
#include "tools/test_service/media_sessions.h"
#include "tools/test_service/network_probe_answers.h"
#include "tools/test_service/signaling_rooms.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace vexo {
struct KcpControlBlock;
class StunMessage;
}  // namespace vexo

namespace corvane_test_service {

struct ServerNodeOptions {
  std::string secret;
  std::string cert_pem;
  std::string key_pem;
  const CredentialBook* credentials = nullptr;
  std::function<int64_t()> clock;  // Milliseconds; steady clock when empty.
};

class ServerNode {
 public:
  ServerNode();
  ~ServerNode();
  ServerNode(const ServerNode&) = delete;
  ServerNode& operator=(const ServerNode&) = delete;

  bool Start(const ServerNodeOptions& options, std::string* error);
  void Stop();
  uint16_t port() const { return port_; }

  // Number of legs (client connections) and of those whose DTLS is up.
  size_t legs();
  size_t connected_legs();
  // Ends every leg as a node that goes away does: a DTLS close alert to
  // each client whose DTLS is up, and its members leave their rooms.
  void DropLegs();
  std::vector<std::string> Members(const std::string& room_id);
  std::vector<std::string> Streams(const std::string& room_id);
  // The streams `user_id` published in `room_id`.
  std::vector<std::string> StreamsOf(const std::string& room_id,
                                     const std::string& user_id);
  std::vector<uint32_t> StreamSsrcs(const std::string& stream_id);
  // The streams pushed outside rooms ("startPushStream").
  std::vector<std::string> PushedStreams();
  // Frames named `name` that decoded, from every leg so far.
  size_t frames_received(const std::string& name);
  // CPU time the node's thread has used, in nanoseconds; -1 when it cannot
  // be read.
  int64_t ThreadCpuNs();
  // Media legs whose SRTP is up, and the media counters.
  size_t media_legs_with_srtp();
  // Signaling legs that carry a peer's media, with their SRTP keys given.
  size_t signaling_legs_with_media();
  MediaSessions::Counters media_counters();
  // The packets forwarded per publisher (MediaSessions::forwarded).
  std::map<std::string, MediaSessions::Forwarded> forwarded();
  // Runs on the node's thread for every RTP packet a publisher sent (see
  // MediaSessions::SetRtpTap); an empty tap removes it.
  void SetRtpTap(MediaSessions::RtpTap tap);
  // Members the join answers' "config" carries from now on (see
  // SignalingRooms::set_join_config).
  void SetJoinConfig(const Json::Value& members);
  // The answers to "controlMessage" (see SignalingRooms).
  void SetControlMessageAnswer(int32_t code, bool withhold);
  void SetPostProcessResults(bool send_results, int32_t error);
  // "subscribe" requests go unanswered while set (see SignalingRooms).
  void SetWithholdSubscribeAnswers(bool withhold);
  std::vector<Json::Value> ControlMessages();
  // The game side (see SignalingRooms): the "gameMessage" and
  // "updateUserAttributes" requests received, a "positionChanged" report
  // sent to one member (false for an unknown one), and the subscription log.
  std::vector<SignalingRooms::GameRequest> GameRequests();
  bool PushPositionChanged(const std::string& room_id,
                           const std::string& user_id,
                           const Json::Value& entries);
  std::vector<std::string> SubscriptionLog();
  // The network probe's answers (see NetworkProbeAnswers): the code of the
  // start acknowledgements, the start request bodies, the stop requests,
  // the connections probing now and the results pushed.
  void SetNetworkProbeStartCode(int32_t code);
  std::vector<Json::Value> NetworkProbeStarts();
  size_t network_probe_stops();
  size_t network_probes_running();
  size_t network_probe_results_pushed();

  // The 8 node octets of a connection id (Base64 of "PREC", 8 octets, ...);
  // false when it does not have that form.
  static bool NodeIdOfConnectionId(const std::string& connection_id,
                                   std::string* node_id);
  // False when the connection id's security option asks for neither
  // DTLS-SRTP nor SDES (a client's network probe connection); true for
  // anything else, also an id that does not decode.
  static bool ConnectionIdWantsDtls(const std::string& connection_id);

  static constexpr int64_t kLegTimeoutMs = 15000;
  // How many connection ids of ended legs the node remembers.
  static constexpr size_t kEndedConnectionsKept = 1024;

 private:
  struct Leg;
  void Run();
  void OnDatagram(const char* data, size_t size, const sockaddr_in& from);
  void OnStun(const char* data, size_t size, const sockaddr_in& from);
  // A check for a media answer's fragment; false when `local_ufrag` is none.
  bool OnMediaStun(const char* data,
                   size_t size,
                   const sockaddr_in& from,
                   const std::string& local_ufrag,
                   const std::string& remote_ufrag,
                   const vexo::StunMessage& request);
  void SendBindingResponse(const vexo::StunMessage& request,
                           const sockaddr_in& to,
                           const std::string& pwd);
  Leg* NewLeg(const sockaddr_in& from);
  // The credentials of the signaling leg whose connection id begins with
  // `node_id` (a channel that a client made from that connection's node
  // record); none when no leg matches.
  std::optional<IssuedLeg> CredentialsOfNestedId(const std::string& node_id);
  void OnMediaDtlsUp(Leg* leg);
  // Keeps the leg's DTLS-SRTP keys; false (logged) without a profile.
  bool ExportSrtpKeys(Leg* leg);
  // Gives the peers riding the signaling leg its keys and address.
  void BindSignalingLegMedia(Leg* leg);
  void OnDtls(Leg* leg, const char* data, size_t size);
  void DriveDtls(Leg* leg);
  void OnApplicationData(Leg* leg, const char* data, size_t size);
  void OnKcpMessage(Leg* leg, const char* data, size_t size);
  vexo::KcpControlBlock* Conversation(Leg* leg, uint32_t conv);
  void SendFrame(uint64_t leg_id, const vexo::SignalingFrameMessage& frame);
  void CloseLeg(uint64_t leg_id, const char* why);
  // The leg that gets the datagrams from `from`: of the legs at that
  // address the one that took it last.
  Leg* FindLeg(const sockaddr_in& from);
  // The signaling leg of a connection id, or null.
  Leg* FindSignalingLeg(const std::string& connection_id);
  // Lets the leg that holds `address` send there and quiets the others.
  void SettleAddress(const sockaddr_in& address);
  // The leg takes `to` as its address (and from the legs there).
  void MoveLeg(Leg* leg, const sockaddr_in& to);
  // Ends the signaling legs that `leg`, now up, replaced: older legs at its
  // address not heard from since `leg` took it.
  void EndReplacedLegs(Leg* leg);
  int64_t Now() const;
  static int KcpOutput(const char* data,
                       int len,
                       vexo::KcpControlBlock* kcp,
                       void* user);

  ServerNodeOptions options_;
  int fd_ = -1;
  uint16_t port_ = 0;
  SSL_CTX* ctx_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::unique_ptr<MediaSessions> media_;
  std::unique_ptr<SignalingRooms> rooms_;
  std::unique_ptr<NetworkProbeAnswers> probes_;
  // Checked addresses of media peers ("a.b.c.d:port") to the peer's leg.
  std::map<std::string, uint64_t> media_addresses_;
  std::map<uint64_t, std::unique_ptr<Leg>> legs_;  // By leg id.
  std::map<std::string, size_t> frames_received_;  // By frame name.
  uint64_t next_leg_id_ = 1;
  // Counts address claims and checks (Leg::claim, Leg::heard).
  uint64_t sequence_ = 0;
  // Connection ids of signaling legs that ended, the oldest first in
  // `ended_order_`.
  std::set<std::string> ended_connections_;
  std::deque<std::string> ended_order_;
};

}  // namespace corvane_test_service

#endif  // TOOLS_TEST_SERVICE_SERVER_NODE_H_
