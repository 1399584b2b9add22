#include "pc/peer_connection/ice_server_parsing.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "base/rtc/ip_address.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/socket_address.h"
#include "pc/ports/turn_port.h"

#define ISP_LOG(sev) PC_LOG("ice_server_parsing", sev)

namespace vexo {
namespace ice_server_parsing {

enum class ServiceType { kStun, kStuns, kTurn, kTurns, kInvalid };

constexpr int kDefaultStunPort = 3478;
constexpr int kDefaultStunTlsPort = 5349;

ServiceType SchemeFromString(const std::string& scheme) {
  if (scheme == "stun")
    return ServiceType::kStun;
  if (scheme == "stuns")
    return ServiceType::kStuns;
  if (scheme == "turn")
    return ServiceType::kTurn;
  if (scheme == "turns")
    return ServiceType::kTurns;
  return ServiceType::kInvalid;
}

std::vector<std::string> SplitAll(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t at = text.find(delimiter, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// "+" is a space and "%" with two hexadecimal digits that octet; anything
// else (an incomplete escape too) stays as written.
std::string UrlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 +
                                      HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// One or more ASCII digits that fit a 32-bit signed integer.
bool ParsePort(const std::string& text, int* port) {
  if (text.empty())
    return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX)
      return false;
  }
  *port = static_cast<int>(value);
  return true;
}

bool ParseHostnameAndPort(const std::string& text,
                          std::string* host,
                          int* port) {
  if (text.empty())
    return false;
  if (text[0] == '[') {
    const size_t close = text.rfind(']');
    if (close == std::string::npos)
      return false;
    if (text.find(':', close) != std::string::npos) {
      if (close + 2 > text.size() || !ParsePort(text.substr(close + 2), port))
        return false;
    }
    *host = text.substr(1, close - 1);
  } else {
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
      if (!ParsePort(text.substr(colon + 1), port))
        return false;
      *host = text.substr(0, colon);
    } else {
      *host = text;
    }
  }
  return !host->empty();
}

// The URI as it may be logged: a user part before the last "@" is hidden.
std::string RedactUserPart(const std::string& text) {
  const size_t at = text.rfind('@');
  if (at == std::string::npos)
    return text;
  const size_t colon = text.find(':');
  const size_t start =
      (colon != std::string::npos && colon < at) ? colon + 1 : 0;
  return text.substr(0, start) + "***" + text.substr(at);
}

}  // namespace ice_server_parsing

RTCErrorType ParseIceServerUri(const IceServer& server,
                               const std::string& uri,
                               ServerAddresses* stun_servers,
                               std::vector<RelayServerConfig>* turn_servers) {
  using ice_server_parsing::RedactUserPart;
  using ice_server_parsing::ServiceType;

  // Transport parameter.
  const std::vector<std::string> tokens =
      ice_server_parsing::SplitAll(uri, '?');
  ProtocolType protocol = PROTO_UDP;
  const std::string& uri_without_transport = tokens[0];
  if (tokens.size() == 2) {
    const std::vector<std::string> param =
        ice_server_parsing::SplitAll(tokens[1], '=');
    if (param[0] != "transport") {
      ISP_LOG(LS_WARNING) << "Invalid transport parameter key.";
      return RTCErrorType::SYNTAX_ERROR;
    }
    if (param.size() < 2) {
      ISP_LOG(LS_WARNING) << "Transport parameter missing value.";
      return RTCErrorType::SYNTAX_ERROR;
    }
    if (!ProtoFromString(param[1], &protocol) ||
        (protocol != PROTO_UDP && protocol != PROTO_TCP)) {
      ISP_LOG(LS_WARNING) << "Transport parameter should always be udp or tcp.";
      return RTCErrorType::SYNTAX_ERROR;
    }
  }

  // Scheme.
  ServiceType service_type = ServiceType::kInvalid;
  std::string hoststring;
  const size_t colon = uri_without_transport.find(':');
  if (colon == std::string::npos) {
    ISP_LOG(LS_WARNING) << "Missing ':' in ICE URI: "
                        << RedactUserPart(uri_without_transport);
  } else if (colon + 1 == uri_without_transport.size()) {
    ISP_LOG(LS_WARNING) << "Empty hostname in ICE URI: "
                        << RedactUserPart(uri_without_transport);
  } else {
    service_type = ice_server_parsing::SchemeFromString(
        uri_without_transport.substr(0, colon));
    hoststring = uri_without_transport.substr(colon + 1);
  }
  if (service_type == ServiceType::kInvalid) {
    ISP_LOG(LS_WARNING) << "Invalid transport parameter in ICE URI: "
                        << RedactUserPart(uri);
    return RTCErrorType::SYNTAX_ERROR;
  }

  // User part.
  const std::vector<std::string> user_host =
      ice_server_parsing::SplitAll(hoststring, '@');
  if (user_host.size() > 2 ||
      (user_host.size() == 2 &&
       (user_host[0].empty() || user_host[1].empty()))) {
    ISP_LOG(LS_WARNING) << "Invalid user@hostname format: "
                        << RedactUserPart(hoststring);
    return RTCErrorType::SYNTAX_ERROR;
  }
  std::string username = server.username;
  if (user_host.size() == 2) {
    username = ice_server_parsing::UrlDecode(user_host[0]);
    hoststring = user_host[1];
  }

  int port = ice_server_parsing::kDefaultStunPort;
  if (service_type == ServiceType::kTurns) {
    port = ice_server_parsing::kDefaultStunTlsPort;
    protocol = PROTO_TLS;
  }

  std::string address;
  if (!ice_server_parsing::ParseHostnameAndPort(hoststring, &address, &port)) {
    ISP_LOG(LS_WARNING) << "Invalid hostname format: "
                        << RedactUserPart(uri_without_transport);
    return RTCErrorType::SYNTAX_ERROR;
  }
  if (port <= 0 || port > 0xFFFF) {
    ISP_LOG(LS_WARNING) << "Invalid port: " << port;
    return RTCErrorType::SYNTAX_ERROR;
  }

  switch (service_type) {
    case ServiceType::kStun:
    case ServiceType::kStuns:
      if (stun_servers)
        stun_servers->insert(rtc::SocketAddress(address, port));
      return RTCErrorType::NONE;
    case ServiceType::kTurn:
    case ServiceType::kTurns: {
      if (username.empty() || server.password.empty()) {
        ISP_LOG(LS_ERROR) << "TURN URL without username, or password empty";
        return RTCErrorType::INVALID_PARAMETER;
      }
      rtc::SocketAddress socket_address(address, port);
      if (!server.hostname.empty()) {
        rtc::IPAddress ip;
        if (!rtc::IPFromString(address, &ip)) {
          ISP_LOG(LS_ERROR) << "IceServer has hostname field set, but URI "
                               "does not contain an IP address.";
          return RTCErrorType::INVALID_PARAMETER;
        }
        socket_address = rtc::SocketAddress(server.hostname, port);
        socket_address.SetResolvedIP(ip);
      }
      RelayServerConfig config(socket_address, username, server.password,
                               protocol);
      if (server.tls_certificate_check == TLS_CERT_POLICY_INSECURE_NO_CHECK)
        config.tls_cert_policy = TLS_CERT_POLICY_INSECURE_NO_CHECK;
      config.tls_alpn_protocols = server.tls_protocol_names;
      config.tls_elliptic_curves = server.tls_curve_names;
      if (turn_servers)
        turn_servers->push_back(config);
      return RTCErrorType::NONE;
    }
    case ServiceType::kInvalid:
      break;
  }
  return RTCErrorType::SYNTAX_ERROR;
}

RTCErrorType ParseIceServerList(const std::vector<IceServer>& servers,
                                ServerAddresses* stun_servers,
                                std::vector<RelayServerConfig>* turn_servers) {
  for (const IceServer& server : servers) {
    if (!server.server_urls.empty()) {
      for (const std::string& url : server.server_urls) {
        if (url.empty()) {
          ISP_LOG(LS_ERROR) << "Empty uri.";
          return RTCErrorType::SYNTAX_ERROR;
        }
        RTCErrorType err =
            ParseIceServerUri(server, url, stun_servers, turn_servers);
        if (err != RTCErrorType::NONE)
          return err;
      }
    } else if (!server.server_uri.empty()) {
      RTCErrorType err = ParseIceServerUri(server, server.server_uri,
                                           stun_servers, turn_servers);
      if (err != RTCErrorType::NONE)
        return err;
    } else {
      ISP_LOG(LS_ERROR) << "Empty uri.";
      return RTCErrorType::SYNTAX_ERROR;
    }
  }
  // The first listed TURN server gets the highest priority.
  if (turn_servers) {
    int32_t priority = static_cast<int32_t>(turn_servers->size()) - 1;
    for (RelayServerConfig& config : *turn_servers)
      config.priority = priority--;
  }
  return RTCErrorType::NONE;
}

}  // namespace vexo

#undef ISP_LOG
