// Client input of the test service: a signaling frame (its name picked by
// the first octet, the rest its body) driven through two legs of one room
// registry with its media side (offers in publish, subscribe and the push
// and pull start bodies), the KCP access datagram header and the connection
// id of a connectivity check.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/test_service/kcp_access_responder.h"
#include "tools/test_service/media_sessions.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/service_log.h"
#include "tools/test_service/signaling_rooms.h"
#include "tools/test_service/test_ca.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"joinRoom",
                                       "leaveRoom",
                                       "customMessage",
                                       "p2p",
                                       "CheckConnectivity",
                                       "reconnected",
                                       "publish",
                                       "subscribe",
                                       "unpublish",
                                       "unsubscribe",
                                       "",
                                       "startPushStream",
                                       "stopPushStream",
                                       "startPullStream",
                                       "updatePullStream",
                                       "stopPullStream"};
  static const corvane_test_service::TestCertificates certs = [] {
    corvane_test_service::TestCertificates c;
    std::string error;
    corvane_test_service::MakeTestCertificates(&c, &error);
    return c;
  }();
  corvane_test_service::ServiceLog::SetQuiet(true);
  const char* text = reinterpret_cast<const char*>(data);
  std::string token;
  size_t offset = 0;
  corvane_test_service::KcpAccessResponder::ParseRequestDatagram(
      text, size, &token, &offset);
  std::string node_id;
  corvane_test_service::ServerNode::NodeIdOfConnectionId(
      std::string(text, size), &node_id);
  if (size == 0)
    return 0;
  size_t sent = 0;
  corvane_test_service::SignalingRooms rooms(
      "secret",
      [&sent](uint64_t, const vexo::SignalingFrameMessage&) { ++sent; });
  vexo::SignalingFrameMessage frame;
  frame.name = kNames[data[0] % (sizeof(kNames) / sizeof(kNames[0]))];
  frame.ack_wanted = (data[0] & 0x80) != 0;
  frame.has_id = (data[0] & 0x40) != 0;
  frame.id = data[0];
  frame.body.assign(text + 1, size - 1);
  // A member joined with the Basic form first, so leave and messages find
  // a room.
  vexo::SignalingFrameMessage join;
  join.name = "joinRoom";
  join.body =
      "{\"roomId\":\"r\",\"sessionId\":\"s\",\"Authorization\":\"Basic "
      "YTpyOnU=\",\"params\":{\"appId\":\"a\",\"userId\":\"u\"}}";
  corvane_test_service::MediaSessions media(
      certs.cert_pem, certs.key_pem, 40000,
      [](const sockaddr_in&, const char*, size_t) {});
  rooms.set_media(&media);
  rooms.OnFrame(1, join);
  rooms.OnFrame(1, frame);
  rooms.OnFrame(2, frame);
  rooms.OnLegClosed(1);
  rooms.OnLegClosed(2);
  return 0;
}
