// The text form of an ICE candidate (RFC 8839 "candidate" attribute), in
// both directions.
#include <algorithm>
#include <cctype>
#include <optional>

#include "pc/sdp/webrtc_sdp.h"
#include "pc/sdp/webrtc_sdp_internal.h"

namespace vexo {

namespace sdp_candidate_impl {

struct TypeName {
  const char* internal;
  const char* sdp;
};

constexpr TypeName kCandidateTypes[] = {
    {"local", "host"},
    {"stun", "srflx"},
    {"relay", "relay"},
    {"prflx", "prflx"},
};

const char* SdpTypeOf(const std::string& internal) {
  for (const auto& t : kCandidateTypes) {
    if (internal == t.internal)
      return t.sdp;
  }
  return nullptr;
}

const char* InternalTypeOf(std::string_view sdp) {
  for (const auto& t : kCandidateTypes) {
    if (sdp == t.sdp)
      return t.internal;
  }
  return nullptr;
}

// ASCII letters compared without case.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool ParsePort(std::string_view line,
               std::string_view field,
               int* port,
               SdpParseError* error) {
  if (!sdp::ParseIntValue(line, field, port, error))
    return false;
  if (*port < 0 || *port > 65535)
    return sdp::ParseFailed(line, "Invalid port number.", error);
  return true;
}

}  // namespace sdp_candidate_impl

namespace sdp {

void WriteCandidateLines(const std::vector<const Candidate*>& candidates,
                         bool include_ufrag,
                         std::string* out) {
  if (!out)
    return;
  for (const Candidate* c : candidates) {
    const char* type = sdp_candidate_impl::SdpTypeOf(c->type());
    if (!type)
      continue;
    std::string line = "a=candidate:";
    line += c->foundation();
    line += ' ';
    line += std::to_string(c->component());
    line += ' ';
    line += c->protocol();
    line += ' ';
    line += std::to_string(c->priority());
    line += ' ';
    line += c->address().ipaddr().IsNil() ? c->address().hostname()
                                          : c->address().ipaddr().ToString();
    line += ' ';
    line += std::to_string(c->address().port());
    line += " typ ";
    line += type;
    line += ' ';
    if (!c->related_address().IsNil()) {
      line += "raddr ";
      line += c->related_address().ipaddr().ToString();
      line += " rport ";
      line += std::to_string(c->related_address().port());
      line += ' ';
    }
    if (c->protocol() == "tcp") {
      line += "tcptype ";
      line += c->tcptype();
      line += ' ';
    }
    line += "generation ";
    line += std::to_string(c->generation());
    if (include_ufrag && !c->username().empty()) {
      line += " ufrag ";
      line += c->username();
    }
    if (c->network_id() != 0) {
      line += " network-id ";
      line += std::to_string(c->network_id());
    }
    if (c->network_cost() != 0) {
      line += " network-cost ";
      line += std::to_string(c->network_cost());
    }
    line += "\r\n";
    *out += line;
  }
}

}  // namespace sdp

namespace sdp {

bool ParseCandidateText(std::string_view message,
                        std::optional<Candidate>* candidate,
                        SdpParseError* error,
                        bool is_raw) {
  // One line only.
  std::string_view first_line = message;
  const size_t lf = message.find('\n');
  if (lf != std::string_view::npos) {
    first_line = message.substr(0, lf);
    if (lf + 1 < message.size())
      return ParseFailed(message, 0, "Expect one line only", error);
    if (!first_line.empty() && first_line.back() == '\r')
      first_line.remove_suffix(1);
  }
  if (IsLineType(first_line, 'a'))
    first_line.remove_prefix(2);

  std::string_view attribute_candidate, candidate_value;
  if (!CutAtFirst(first_line, ':', &attribute_candidate, &candidate_value) ||
      attribute_candidate != "candidate") {
    if (is_raw) {
      return ParseFailed(first_line, "Expect line: candidate:<candidate-str>",
                         error);
    }
    return ParseFailedExpectLine(first_line, 0, 'a', "candidate", error);
  }

  const FieldViews fields(candidate_value, ' ');
  if (fields.size() < 8 || fields[6] != "typ")
    return ParseFailedExpectMinFieldNum(first_line, 8, error);

  const std::string_view foundation = fields[0];
  int component_id = 0;
  if (!ParseIntValue(first_line, fields[1], &component_id, error))
    return false;
  const std::string_view transport = fields[2];
  uint32_t priority = 0;
  if (!ParseUint32Value(first_line, fields[3], &priority, error))
    return false;
  int port = 0;
  if (!sdp_candidate_impl::ParsePort(first_line, fields[5], &port, error))
    return false;
  const rtc::SocketAddress address(std::string(fields[4]), port);

  const char* protocol = nullptr;
  if (sdp_candidate_impl::EqualsAsciiNoCase(transport, "udp"))
    protocol = "udp";
  else if (sdp_candidate_impl::EqualsAsciiNoCase(transport, "tcp"))
    protocol = "tcp";
  else if (sdp_candidate_impl::EqualsAsciiNoCase(transport, "ssltcp"))
    protocol = "ssltcp";
  else
    return ParseFailed(first_line, "Unsupported transport type.", error);
  const bool is_tcp = std::string_view(protocol) == "tcp";

  const char* type = sdp_candidate_impl::InternalTypeOf(fields[7]);
  if (!type)
    return ParseFailed(first_line, "Unsupported candidate type.", error);

  size_t current = 8;
  rtc::SocketAddress related_address;
  if (fields.size() >= current + 2 && fields[current] == "raddr") {
    related_address.SetIP(std::string(fields[current + 1]));
    current += 2;
  }
  if (fields.size() >= current + 2 && fields[current] == "rport") {
    int related_port = 0;
    if (!sdp_candidate_impl::ParsePort(first_line, fields[current + 1],
                                       &related_port, error))
      return false;
    related_address.SetPort(related_port);
    current += 2;
  }
  std::string_view tcptype;
  if (fields.size() >= current + 2 && fields[current] == "tcptype") {
    tcptype = fields[current + 1];
    if (tcptype != "active" && tcptype != "passive" && tcptype != "so")
      return ParseFailed(first_line, "Invalid TCP candidate type.", error);
    if (!is_tcp)
      return ParseFailed(first_line, "Invalid non-TCP candidate", error);
    current += 2;
  }

  uint32_t generation = 0;
  std::string_view username;
  std::string_view password;
  uint16_t network_id = 0;
  uint16_t network_cost = 0;
  for (size_t i = current; i + 1 < fields.size(); i += 2) {
    const std::string_view name = fields[i];
    const std::string_view value = fields[i + 1];
    if (name == "generation") {
      if (!ParseUint32Value(first_line, value, &generation, error))
        return false;
    } else if (name == "ufrag") {
      username = value;
    } else if (name == "pwd") {
      password = value;
    } else if (name == "network-id") {
      if (!ParseUint16Value(first_line, value, &network_id, error))
        return false;
    } else if (name == "network-cost") {
      if (!ParseUint16Value(first_line, value, &network_cost, error))
        return false;
      network_cost = std::min<uint16_t>(network_cost, 999);
    }
  }

  Candidate& parsed = candidate->emplace(
      component_id, protocol, address, priority, std::string(username),
      std::string(password), type, generation, std::string(foundation),
      network_id, network_cost);
  parsed.set_related_address(related_address);
  parsed.set_tcptype(std::string(tcptype));
  return true;
}

}  // namespace sdp

bool ParseCandidate(const std::string& message,
                    Candidate* candidate,
                    SdpParseError* error,
                    bool is_raw) {
  std::optional<Candidate> parsed;
  if (!sdp::ParseCandidateText(message, &parsed, error, is_raw))
    return false;
  *candidate = std::move(*parsed);
  return true;
}

bool SdpDeserializeCandidate(const std::string& message,
                             JsepIceCandidate* jcandidate,
                             SdpParseError* error) {
  Candidate candidate;
  if (!ParseCandidate(message, &candidate, error, true))
    return false;
  jcandidate->SetCandidate(candidate);
  return true;
}

std::string SdpSerializeCandidate(const Candidate& candidate) {
  std::string text;
  sdp::WriteCandidateLines({&candidate}, true, &text);
  // Without "a=" and the line end.
  if (text.size() < 4)
    return std::string();
  return text.substr(2, text.size() - 4);
}

std::string SdpSerializeCandidate(const IceCandidateInterface& candidate) {
  return SdpSerializeCandidate(candidate.candidate());
}

}  // namespace vexo
