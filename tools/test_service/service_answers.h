// The JSON answers of the service's HTTPS and KCP endpoints, written with
// the client's own record writers so that the client reads back exactly
// what was meant.
#ifndef TOOLS_TEST_SERVICE_SERVICE_ANSWERS_H_
#define TOOLS_TEST_SERVICE_SERVICE_ANSWERS_H_

#include <cstdint>
#include <string>

#include "tools/test_service/credential_book.h"

namespace corvane_test_service {

// What the answers say about the service itself.
struct ServiceEndpoints {
  uint16_t https_port = 0;
  uint16_t node_port = 0;  // UDP port of the server node.
  // The node port access answers name, when not 0: a relay in front of the
  // node (tests put an impairment relay between one client and the node).
  uint16_t announced_node_port = 0;
  uint16_t kcp_access_port = 0;  // 0: no KCP access node announced.
  std::string kcp_token;
  std::string kcp_msg_key;  // Base64 of 16 octets.
  std::string fingerprint;  // Of the DTLS certificate.
  // The ICE receiving and media timeouts the configuration answer gives
  // (its "ice" section), in ms; 0 leaves the client's defaults.
  int32_t ice_timeout_ms = 0;
  // The configuration answer's "enableNetworkDetect": whether clients may
  // run a network detection against the node (off unless a test asks).
  bool network_detect_enabled = false;
};

// Client configuration: the KCP data channel over DTLS (SRTP profile 1),
// the HTTPS detection aimed at this service's HTTPS port and switched off,
// the network detection against the node as the endpoints say; the ICE
// timeouts when the endpoints name them.
std::string ConfigAnswer(const ServiceEndpoints& endpoints);

// One node (this service) with the leg's ICE credentials, the certificate
// fingerprint and the message key; plus the KCP access node when one runs.
std::string AccessAnswer(const ServiceEndpoints& endpoints,
                         const IssuedLeg& leg);

// {"code":<code>,"message":<message>}
std::string ErrorAnswer(int code, const std::string& message);

// True when `body` is JSON text with an object root.
bool IsJsonObject(const std::string& body);

}  // namespace corvane_test_service

#endif  // TOOLS_TEST_SERVICE_SERVICE_ANSWERS_H_
