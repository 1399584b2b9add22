// The P2P candidate text: the 15-field form the peer needs (with the ICE
// user fragment and password), its log form without them, and the parser of
// what the peer sent.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/ip_address.h"
#include "base/rtc/socket_address.h"
#include "room/p2p/p2p_session.h"

namespace vexo {
namespace p2p_session_candidate_text {

constexpr size_t kCandidateFieldCount = 15;

// Splits at ':'; a field that starts with '[' runs to the next ']' (an IPv6
// address) and counts as one field, brackets included. False when a bracket
// is not closed or is followed by anything but ':' or the end.
bool SplitCandidateFields(const char* data,
                          size_t size,
                          std::vector<std::string>* fields) {
  size_t i = 0;
  while (true) {
    std::string field;
    if (i < size && data[i] == '[') {
      const void* close = std::memchr(data + i, ']', size - i);
      if (!close)
        return false;
      size_t end = static_cast<const char*>(close) - data;
      field.assign(data + i, end + 1 - i);
      i = end + 1;
      if (i < size && data[i] != ':')
        return false;
    } else {
      size_t start = i;
      while (i < size && data[i] != ':') {
        if (data[i] == '[' || data[i] == ']')
          return false;
        ++i;
      }
      field.assign(data + start, i - start);
    }
    fields->push_back(std::move(field));
    if (i >= size)
      return true;
    ++i;  // The ':'.
  }
}

// Decimal digits only, at most `max`.
bool ReadDecimal(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty() || text.size() > 20)
    return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (max - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  *out = value;
  return true;
}

// Letters, digits, '-' and '.', at most 253 characters.
bool IsCandidateHostName(const std::string& text) {
  if (text.empty() || text.size() > 253)
    return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok)
      return false;
  }
  return true;
}

std::string AddressFields(const rtc::SocketAddress& address, bool masked) {
  return masked ? address.ToSensitiveString() : address.ToString();
}

std::string CandidateText(const Candidate& c,
                          bool with_credentials,
                          bool masked) {
  std::string out = "Cand[";
  out += c.transport_name() + ":" + c.foundation() + ":" +
         std::to_string(c.component()) + ":" + c.protocol() + ":" +
         std::to_string(c.priority()) + ":" +
         AddressFields(c.address(), masked) + ":" + c.type() + ":" +
         AddressFields(c.related_address(), masked) + ":";
  if (with_credentials)
    out += c.username() + ":" + c.password();
  else
    out += ":";
  out += ":" + std::to_string(c.network_id()) + ":" +
         std::to_string(c.network_cost()) + ":" +
         std::to_string(c.generation()) + "]";
  return out;
}

}  // namespace p2p_session_candidate_text

std::string WriteP2PCandidateText(const Candidate& candidate) {
  return p2p_session_candidate_text::CandidateText(candidate, true, false);
}

std::string WriteP2PCandidateLogText(const Candidate& candidate, bool masked) {
  return p2p_session_candidate_text::CandidateText(candidate, false, masked);
}

Candidate ParseP2PCandidateText(const char* data, size_t size) {
  if (!data || size == 0)
    return Candidate();
  const void* open = std::memchr(data, '[', size);
  if (!open)
    return Candidate();
  size_t first = static_cast<const char*>(open) - data;
  size_t last = size;
  while (last > first + 1 && data[last - 1] != ']')
    --last;
  if (last <= first + 1)
    return Candidate();
  // The inner text lies between the first '[' and the last ']'.
  const char* inner = data + first + 1;
  const size_t inner_size = last - 1 - (first + 1);
  std::vector<std::string> fields;
  if (!p2p_session_candidate_text::SplitCandidateFields(inner, inner_size,
                                                        &fields) ||
      fields.size() < p2p_session_candidate_text::kCandidateFieldCount)
    return Candidate();
  uint64_t component = 0, priority = 0, port = 0, generation = 0;
  if (!p2p_session_candidate_text::ReadDecimal(fields[2], INT32_MAX,
                                               &component) ||
      !p2p_session_candidate_text::ReadDecimal(fields[4], UINT32_MAX,
                                               &priority) ||
      !p2p_session_candidate_text::ReadDecimal(fields[6], 65535, &port) ||
      !p2p_session_candidate_text::ReadDecimal(fields[14], UINT32_MAX,
                                               &generation))
    return Candidate();
  std::string host = fields[5];
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  rtc::SocketAddress address;
  rtc::IPAddress ip;
  if (rtc::IPFromString(host, &ip))
    address = rtc::SocketAddress(ip, static_cast<int>(port));
  else if (p2p_session_candidate_text::IsCandidateHostName(fields[5]))
    address = rtc::SocketAddress(host, static_cast<int>(port));
  else
    return Candidate();
  Candidate candidate;
  candidate.set_foundation(fields[1]);
  candidate.set_component(static_cast<int>(component));
  candidate.set_protocol(fields[3]);
  candidate.set_priority(static_cast<uint32_t>(priority));
  candidate.set_address(address);
  candidate.set_type(fields[7]);
  candidate.set_username(fields[10]);
  candidate.set_password(fields[11]);
  candidate.set_generation(static_cast<uint32_t>(generation));
  candidate.set_network_id(0);
  candidate.set_network_cost(0);
  return candidate;
}

std::string P2PCandidateTextForLog(const std::string& text) {
  Candidate candidate = ParseP2PCandidateText(text.data(), text.size());
  if (candidate.protocol().empty())
    return "Cand[]";
  return WriteP2PCandidateLogText(candidate);
}

}  // namespace vexo
