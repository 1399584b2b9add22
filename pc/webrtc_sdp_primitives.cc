// Line primitives and the attribute parsers shared by the session level and
// the media sections of the SDP reader.
#include <cctype>
#include <cstring>

#include "absl/strings/match.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/string_to_number.h"
#include "pc/webrtc_sdp_internal.h"

namespace vexo {
namespace sdp {

namespace sdp_primitives_impl {

constexpr char kEncryptUri[] = "urn:ietf:params:rtp-hdrext:encrypt";
constexpr char kSecretMask[] = "***";

// Replaces the text from `from` up to the next blank (or the end) by the
// mask.
void MaskUntilBlank(std::string* text, size_t from) {
  size_t end = text->find(' ', from);
  if (end == std::string::npos)
    end = text->size();
  if (end > from)
    text->replace(from, end - from, kSecretMask);
}

}  // namespace sdp_primitives_impl

bool IsLineType(const std::string& message, char type, size_t pos) {
  return message.size() >= pos + 2 && message[pos] == type &&
         message[pos + 1] == '=';
}

bool IsLineType(const std::string& line, char type) {
  return IsLineType(line, type, 0);
}

bool GetLine(const std::string& message, size_t* pos, std::string* line) {
  if (*pos >= message.size())
    return false;
  const size_t lf = message.find('\n', *pos);
  if (lf == std::string::npos)
    return false;
  size_t end = lf;
  if (end > *pos && message[end - 1] == '\r')
    --end;
  line->assign(message, *pos, end - *pos);
  // A valid line: "<lower-case letter>=<text>" with no blank right after
  // "=" except for "s=".
  if (line->size() < 3 ||
      !std::islower(static_cast<unsigned char>((*line)[0])) ||
      (*line)[1] != '=' || ((*line)[2] == ' ' && (*line)[0] != 's')) {
    return false;
  }
  *pos = lf + 1;
  return true;
}

bool HasAttribute(const std::string& line, std::string_view attribute) {
  if (line.size() < 2 + attribute.size() ||
      line.compare(2, attribute.size(), attribute) != 0)
    return false;
  const size_t after = 2 + attribute.size();
  return after == line.size() || line[after] == ' ' || line[after] == ':';
}

std::string_view AttributeName(const std::string& line) {
  if (line.size() < 2)
    return std::string_view();
  const size_t end = line.find_first_of(" :", 2);
  return std::string_view(line).substr(
      2, end == std::string::npos ? std::string::npos : end - 2);
}

std::vector<std::string> SplitFields(const std::string& text, char delimiter) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t found = text.find(delimiter, start);
    if (found == std::string::npos) {
      fields.emplace_back(text, start);
      return fields;
    }
    fields.emplace_back(text, start, found - start);
    start = found + 1;
  }
}

bool CutAtFirst(const std::string& text,
                char c,
                std::string* first,
                std::string* rest) {
  const size_t found = text.find(c);
  if (found == std::string::npos)
    return false;
  size_t after = found + 1;
  while (after < text.size() && text[after] == c)
    ++after;
  *first = text.substr(0, found);
  *rest = text.substr(after);
  return true;
}

std::string TrimText(const std::string& text) {
  const char* kWhitespace = " \t\r\n";
  const size_t begin = text.find_first_not_of(kWhitespace);
  if (begin == std::string::npos)
    return std::string();
  const size_t end = text.find_last_not_of(kWhitespace);
  return text.substr(begin, end - begin + 1);
}

std::string MaskSdpSecrets(const std::string& line) {
  using sdp_primitives_impl::MaskUntilBlank;
  std::string masked = line;
  // "a=ice-pwd:<password>": everything after the colon.
  size_t pos = masked.find("ice-pwd:");
  if (pos != std::string::npos) {
    pos += std::strlen("ice-pwd:");
    masked.replace(pos, masked.size() - pos, sdp_primitives_impl::kSecretMask);
  }
  // SDES key parameters: "inline:<key and salt>[|lifetime][|mki]".
  for (pos = masked.find("inline:"); pos != std::string::npos;
       pos = masked.find("inline:", pos)) {
    pos += std::strlen("inline:");
    MaskUntilBlank(&masked, pos);
  }
  // A candidate's "pwd <password>" pair.
  for (pos = masked.find(" pwd "); pos != std::string::npos;
       pos = masked.find(" pwd ", pos)) {
    pos += std::strlen(" pwd ");
    MaskUntilBlank(&masked, pos);
  }
  return masked;
}

bool ParseFailed(const std::string& message,
                 size_t line_start,
                 const std::string& description,
                 SdpParseError* error) {
  std::string first_line;
  if (line_start <= message.size()) {
    size_t end = message.find('\n', line_start);
    if (end == std::string::npos) {
      first_line = message.substr(line_start);
    } else {
      if (end > line_start && message[end - 1] == '\r')
        --end;
      first_line = message.substr(line_start, end - line_start);
    }
  }
  // The failing remote line may carry a password or a key.
  first_line = MaskSdpSecrets(first_line);
  SDP_LOG(LS_ERROR) << "Failed to parse: \"" << first_line
                    << "\". Reason: " << description;
  if (error) {
    error->line = first_line;
    error->description = description;
  }
  return false;
}

bool ParseFailed(const std::string& line,
                 const std::string& description,
                 SdpParseError* error) {
  return ParseFailed(line, 0, description, error);
}

bool ParseFailedExpectLine(const std::string& message,
                           size_t line_start,
                           char line_type,
                           const std::string& line_value,
                           SdpParseError* error) {
  std::string description = "Expect line: ";
  description += line_type;
  description += '=';
  description += line_value;
  return ParseFailed(message, line_start, description, error);
}

bool ParseFailedExpectFieldNum(const std::string& line,
                               int expected,
                               SdpParseError* error) {
  return ParseFailed(line, "Expects " + std::to_string(expected) + " fields.",
                     error);
}

bool ParseFailedExpectMinFieldNum(const std::string& line,
                                  int expected,
                                  SdpParseError* error) {
  return ParseFailed(
      line, "Expects at least " + std::to_string(expected) + " fields.", error);
}

bool ParseFailedGetValue(const std::string& line,
                         const std::string& attribute,
                         SdpParseError* error) {
  return ParseFailed(line, "Failed to get the value of attribute: " + attribute,
                     error);
}

bool GetValue(const std::string& message,
              const std::string& attribute,
              std::string* value,
              SdpParseError* error) {
  std::string leftpart;
  if (!CutAtFirst(message, ':', &leftpart, value) ||
      !absl::EndsWith(leftpart, attribute)) {
    return ParseFailedGetValue(message, attribute, error);
  }
  return true;
}

bool ParseIntValue(const std::string& line,
                   const std::string& s,
                   int* value,
                   SdpParseError* error) {
  auto v = rtc::StringToNumber<int>(s);
  if (!v)
    return ParseFailed(line, "Invalid value: " + s + ".", error);
  *value = *v;
  return true;
}

bool ParseUint32Value(const std::string& line,
                      const std::string& s,
                      uint32_t* value,
                      SdpParseError* error) {
  auto v = rtc::StringToNumber<uint32_t>(s);
  if (!v)
    return ParseFailed(line, "Invalid value: " + s + ".", error);
  *value = *v;
  return true;
}

bool ParseUint16Value(const std::string& line,
                      const std::string& s,
                      uint16_t* value,
                      SdpParseError* error) {
  auto v = rtc::StringToNumber<uint16_t>(s);
  if (!v)
    return ParseFailed(line, "Invalid value: " + s + ".", error);
  *value = *v;
  return true;
}

bool CheckPayloadType(const std::string& line,
                      int payload_type,
                      SdpParseError* error) {
  if (payload_type >= 0 && payload_type <= 127)
    return true;
  return ParseFailed(
      line, "Invalid payload type: " + std::to_string(payload_type) + ".",
      error);
}

bool ParseConnectionData(const std::string& line,
                         rtc::SocketAddress* addr,
                         SdpParseError* error) {
  std::string token, rest;
  if (!CutAtFirst(line, '=', &token, &rest))
    return ParseFailed(line, "Failed to parse the network type.", error);
  if (!CutAtFirst(rest, ' ', &token, &rest) || token != "IN") {
    return ParseFailed(line,
                       "Failed to parse the connection data. The network type "
                       "is not currently supported.",
                       error);
  }
  std::string address_type, address;
  if (!CutAtFirst(rest, ' ', &address_type, &address))
    return ParseFailed(line, "Failed to parse the address type.", error);
  if (address.find('/') != std::string::npos) {
    return ParseFailed(line,
                       "Failed to parse the connection data. Multicast is not "
                       "currently supported.",
                       error);
  }
  addr->SetIP(address);
  const int family = addr->ipaddr().family();
  if ((family == AF_INET && address_type != "IP4") ||
      (family == AF_INET6 && address_type != "IP6")) {
    addr->Clear();
    return ParseFailed(line,
                       "Failed to parse the connection data. The address type "
                       "is mismatching.",
                       error);
  }
  return true;
}

bool ParseIceOptions(const std::string& line,
                     std::vector<std::string>* transport_options,
                     SdpParseError* error) {
  std::string ice_options;
  if (!GetValue(line, "ice-options", &ice_options, error))
    return false;
  for (std::string& field : SplitFields(ice_options, ' '))
    transport_options->push_back(std::move(field));
  return true;
}

bool ParseFingerprintAttribute(
    const std::string& line,
    std::unique_ptr<rtc::SSLFingerprint>* fingerprint,
    SdpParseError* error) {
  if (!IsLineType(line, 'a') || !HasAttribute(line, "fingerprint"))
    return ParseFailedExpectLine(line, 0, 'a', "fingerprint", error);
  std::vector<std::string> fields = SplitFields(line.substr(2), ' ');
  if (fields.size() != 2)
    return ParseFailedExpectFieldNum(line, 2, error);
  std::string algorithm;
  if (!GetValue(fields[0], "fingerprint", &algorithm, error))
    return false;
  for (char& c : algorithm)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  *fingerprint = rtc::SSLFingerprint::CreateFromRfc4572(algorithm, fields[1]);
  if (!*fingerprint)
    return ParseFailed(line, "Failed to create fingerprint from the digest.",
                       error);
  return true;
}

bool ParseDtlsSetup(const std::string& line,
                    ConnectionRole* role,
                    SdpParseError* error) {
  std::vector<std::string> fields = SplitFields(line.substr(2), ':');
  if (fields.size() != 2)
    return ParseFailedExpectFieldNum(line, 2, error);
  if (!StringToConnectionRole(fields[1], role))
    return ParseFailed(line, "Invalid attribute value.", error);
  return true;
}

bool ParseExtmap(const std::string& line,
                 RtpExtension* extmap,
                 SdpParseError* error) {
  std::vector<std::string> fields = SplitFields(line.substr(2), ' ');
  if (fields.size() < 2)
    return ParseFailedExpectMinFieldNum(line, 2, error);
  std::string uri = fields[1];
  std::string value_direction;
  if (!GetValue(fields[0], "extmap", &value_direction, error))
    return false;
  std::vector<std::string> sub_fields = SplitFields(value_direction, '/');
  int value = 0;
  if (!ParseIntValue(line, sub_fields[0], &value, error))
    return false;
  bool encrypted = false;
  if (uri == sdp_primitives_impl::kEncryptUri) {
    if (fields.size() < 3)
      return ParseFailedExpectMinFieldNum(line, 3, error);
    uri = fields[2];
    if (uri == sdp_primitives_impl::kEncryptUri)
      return ParseFailed(line, "Recursive encrypted header.", error);
    encrypted = true;
  }
  *extmap = RtpExtension(uri, value, encrypted);
  return true;
}

bool ParseSctpPort(const std::string& line,
                   int* sctp_port,
                   SdpParseError* error) {
  std::vector<std::string> fields = SplitFields(line.substr(2), ':');
  if (fields.size() < 2)
    fields = SplitFields(line.substr(2), ' ');
  if (fields.size() < 2)
    return ParseFailedExpectMinFieldNum(line, 2, error);
  auto port = rtc::StringToNumber<int>(fields[1]);
  if (!port)
    return ParseFailed(line, "Invalid sctp port value.", error);
  *sctp_port = *port;
  return true;
}

bool AddSctpDataCodec(DataMediaDescription* media_desc,
                      int sctp_port,
                      const std::string& line,
                      SdpParseError* error) {
  for (const DataCodec& codec : media_desc->codecs) {
    if (absl::EqualsIgnoreCase(codec.name, "google-sctp-data"))
      return ParseFailed(line, "Can't have multiple sctp port attributes.",
                         error);
  }
  DataCodec codec(108, "google-sctp-data");
  codec.SetParam("x-google-port", sctp_port);
  SDP_LOG(LS_INFO) << "AddSctpDataCodec: Got SCTP Port Number " << sctp_port;
  media_desc->codecs.push_back(codec);
  return true;
}

SsrcInfo* SsrcInfoList::FindOrAdd(uint32_t ssrc) {
  auto it = index_.find(ssrc);
  if (it != index_.end())
    return &infos_[it->second];
  index_.emplace(ssrc, infos_.size());
  infos_.emplace_back();
  infos_.back().ssrc_id = ssrc;
  return &infos_.back();
}

}  // namespace sdp
}  // namespace vexo
