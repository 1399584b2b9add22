// Line primitives and the attribute parsers shared by the session level and
// the media sections of the SDP reader.
#include <array>
#include <cctype>
#include <cstring>

#include "absl/strings/match.h"
#include "base/rtc/ip_address.h"
#include "pc/sdp/webrtc_sdp_internal.h"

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

// The attribute names and their values, the most frequent in offers first;
// the length and first octet are checked before the names are compared.
struct AttributeEntry {
  std::string_view name;
  SdpAttribute kind;
};

constexpr AttributeEntry kAttributes[] = {
    {"rtcp-fb", SdpAttribute::kRtcpFb},
    {"rtpmap", SdpAttribute::kRtpmap},
    {"fmtp", SdpAttribute::kFmtp},
    {"extmap", SdpAttribute::kExtmap},
    {"ssrc", SdpAttribute::kSsrc},
    {"candidate", SdpAttribute::kCandidate},
    {"ssrc-group", SdpAttribute::kSsrcGroup},
    {"mid", SdpAttribute::kMid},
    {"ice-ufrag", SdpAttribute::kIceUfrag},
    {"ice-pwd", SdpAttribute::kIcePwd},
    {"ice-options", SdpAttribute::kIceOptions},
    {"fingerprint", SdpAttribute::kFingerprint},
    {"setup", SdpAttribute::kSetup},
    {"rtcp-mux", SdpAttribute::kRtcpMux},
    {"rtcp-rsize", SdpAttribute::kRtcpRsize},
    {"msid", SdpAttribute::kMsid},
    {"sendrecv", SdpAttribute::kSendrecv},
    {"sendonly", SdpAttribute::kSendonly},
    {"recvonly", SdpAttribute::kRecvonly},
    {"inactive", SdpAttribute::kInactive},
    {"rid", SdpAttribute::kRid},
    {"simulcast", SdpAttribute::kSimulcast},
    {"crypto", SdpAttribute::kCrypto},
    {"group", SdpAttribute::kGroup},
    {"msid-semantic", SdpAttribute::kMsidSemantic},
    {"extmap-allow-mixed", SdpAttribute::kExtmapAllowMixed},
    {"bundle-only", SdpAttribute::kBundleOnly},
    {"content", SdpAttribute::kContent},
    {"ice-lite", SdpAttribute::kIceLite},
    {"maxptime", SdpAttribute::kMaxptime},
    {"ptime", SdpAttribute::kPtime},
    {"sctp-port", SdpAttribute::kSctpPort},
    {"x-google-flag", SdpAttribute::kXGoogleFlag},
    {"sctpmap", SdpAttribute::kSctpmap},
    {"max-message-size", SdpAttribute::kMaxMessageSize},
    {"rtcp-xr", SdpAttribute::kRtcpXr},
    {"end-of-candidates", SdpAttribute::kEndOfCandidates},
};

}  // namespace sdp_primitives_impl

bool IsLineType(std::string_view message, char type, size_t pos) {
  return message.size() >= pos + 2 && message[pos] == type &&
         message[pos + 1] == '=';
}

bool IsLineType(std::string_view line, char type) {
  return IsLineType(line, type, 0);
}

bool GetLine(std::string_view message, size_t* pos, std::string_view* line) {
  if (*pos >= message.size())
    return false;
  const size_t lf = message.find('\n', *pos);
  if (lf == std::string_view::npos)
    return false;
  size_t end = lf;
  if (end > *pos && message[end - 1] == '\r')
    --end;
  *line = message.substr(*pos, end - *pos);
  // A valid line: "<lower-case letter>=<text>" with no blank right after
  // "=" except for "s=".
  const std::string_view l = *line;
  if (l.size() < 3 || !std::islower(static_cast<unsigned char>(l[0])) ||
      l[1] != '=' || (l[2] == ' ' && l[0] != 's')) {
    return false;
  }
  *pos = lf + 1;
  return true;
}

bool GetLine(const std::string& message, size_t* pos, std::string* line) {
  std::string_view view;
  const bool ok = GetLine(std::string_view(message), pos, &view);
  line->assign(view.data(), view.size());
  return ok;
}

bool HasAttribute(std::string_view line, std::string_view attribute) {
  if (line.size() < 2 + attribute.size() ||
      line.compare(2, attribute.size(), attribute) != 0)
    return false;
  const size_t after = 2 + attribute.size();
  return after == line.size() || line[after] == ' ' || line[after] == ':';
}

std::string_view AttributeName(std::string_view line) {
  if (line.size() < 2)
    return std::string_view();
  size_t end = 2;
  while (end < line.size() && line[end] != ' ' && line[end] != ':')
    ++end;
  return line.substr(2, end - 2);
}

SdpAttribute ClassifyAttribute(std::string_view name) {
  // The names of each length, found once: a line's name is then compared
  // with the few names of its length only.
  struct ByLength {
    SdpAttribute kinds[sizeof(sdp_primitives_impl::kAttributes) /
                       sizeof(sdp_primitives_impl::kAttributes[0])];
    std::string_view names[sizeof(sdp_primitives_impl::kAttributes) /
                           sizeof(sdp_primitives_impl::kAttributes[0])];
    size_t count = 0;
  };
  constexpr size_t kMaxLength = 24;
  static const std::array<ByLength, kMaxLength + 1> by_length = [] {
    std::array<ByLength, kMaxLength + 1> table{};
    for (const auto& entry : sdp_primitives_impl::kAttributes) {
      if (entry.name.empty() || entry.name.size() > kMaxLength)
        continue;
      ByLength& slot = table[entry.name.size()];
      slot.kinds[slot.count] = entry.kind;
      slot.names[slot.count] = entry.name;
      ++slot.count;
    }
    return table;
  }();
  if (name.empty() || name.size() > kMaxLength)
    return SdpAttribute::kOther;
  const ByLength& slot = by_length[name.size()];
  for (size_t i = 0; i < slot.count; ++i) {
    if (slot.names[i][0] == name[0] &&
        std::memcmp(slot.names[i].data(), name.data(), name.size()) == 0)
      return slot.kinds[i];
  }
  return SdpAttribute::kOther;
}

FieldViews::FieldViews(std::string_view text, char delimiter) {
  // Each delimiter is found with memchr: long fields (URIs, digests) are
  // skipped many octets at a step, and the pieces are only recorded.
  const char* piece = text.data();
  const char* const end = piece + text.size();
  while (true) {
    const char* found = piece == end ? nullptr
                                     : static_cast<const char*>(std::memchr(
                                           piece, delimiter, end - piece));
    const char* const stop = found ? found : end;
    if (size_ < kInlineFields)
      inline_[size_] = Piece{piece, static_cast<size_t>(stop - piece)};
    else
      more_.emplace_back(piece, static_cast<size_t>(stop - piece));
    ++size_;
    if (!found)
      break;
    piece = found + 1;
  }
}

bool CutAtFirst(std::string_view text,
                char c,
                std::string_view* first,
                std::string_view* rest) {
  const size_t found = text.find(c);
  if (found == std::string_view::npos)
    return false;
  size_t after = found + 1;
  while (after < text.size() && text[after] == c)
    ++after;
  *first = text.substr(0, found);
  *rest = text.substr(after);
  return true;
}

std::string_view TrimText(std::string_view text) {
  // A plain test per octet: the library's search for any of a set of
  // characters scans the set once per octet.
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  };
  size_t begin = 0;
  while (begin < text.size() && blank(text[begin]))
    ++begin;
  if (begin == text.size())
    return std::string_view();
  size_t end = text.size();
  while (blank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

std::string MaskSdpSecrets(std::string_view line) {
  using sdp_primitives_impl::MaskUntilBlank;
  std::string masked(line);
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

bool ParseFailed(std::string_view message,
                 size_t line_start,
                 const std::string& description,
                 SdpParseError* error) {
  std::string_view first_line;
  if (line_start <= message.size()) {
    size_t end = message.find('\n', line_start);
    if (end == std::string_view::npos) {
      first_line = message.substr(line_start);
    } else {
      if (end > line_start && message[end - 1] == '\r')
        --end;
      first_line = message.substr(line_start, end - line_start);
    }
  }
  // The failing remote line may carry a password or a key.
  const std::string masked = MaskSdpSecrets(first_line);
  SDP_LOG(LS_ERROR) << "Failed to parse: \"" << masked
                    << "\". Reason: " << description;
  if (error) {
    error->line = masked;
    error->description = description;
  }
  return false;
}

bool ParseFailed(std::string_view line,
                 const std::string& description,
                 SdpParseError* error) {
  return ParseFailed(line, 0, description, error);
}

bool ParseFailedExpectLine(std::string_view message,
                           size_t line_start,
                           char line_type,
                           std::string_view line_value,
                           SdpParseError* error) {
  std::string description = "Expect line: ";
  description += line_type;
  description += '=';
  description += line_value;
  return ParseFailed(message, line_start, description, error);
}

bool ParseFailedExpectFieldNum(std::string_view line,
                               int expected,
                               SdpParseError* error) {
  return ParseFailed(line, "Expects " + std::to_string(expected) + " fields.",
                     error);
}

bool ParseFailedExpectMinFieldNum(std::string_view line,
                                  int expected,
                                  SdpParseError* error) {
  return ParseFailed(
      line, "Expects at least " + std::to_string(expected) + " fields.", error);
}

bool ParseFailedGetValue(std::string_view line,
                         std::string_view attribute,
                         SdpParseError* error) {
  std::string description = "Failed to get the value of attribute: ";
  description += attribute;
  return ParseFailed(line, description, error);
}

bool GetValue(std::string_view message,
              std::string_view attribute,
              std::string_view* value,
              SdpParseError* error) {
  std::string_view leftpart;
  if (!CutAtFirst(message, ':', &leftpart, value) ||
      leftpart.size() < attribute.size() ||
      leftpart.substr(leftpart.size() - attribute.size()) != attribute) {
    return ParseFailedGetValue(message, attribute, error);
  }
  return true;
}

bool GetValue(std::string_view message,
              std::string_view attribute,
              std::string* value,
              SdpParseError* error) {
  std::string_view view;
  if (!GetValue(message, attribute, &view, error))
    return false;
  value->assign(view.data(), view.size());
  return true;
}

std::optional<int64_t> ViewToInt64(std::string_view s) {
  const bool negative = !s.empty() && s[0] == '-';
  const std::string_view digits = s.substr(negative ? 1 : 0);
  if (digits.empty())
    return std::nullopt;
  // Up to 18 digits cannot overflow.
  if (digits.size() <= 18) {
    int64_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9')
        return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
  }
  // Accumulated as a negative number so that the minimum fits.
  int64_t value = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const int digit = c - '0';
    if (value < (kMin + digit) / 10)
      return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == kMin)
      return std::nullopt;
    value = -value;
  }
  return value;
}

std::optional<uint64_t> ViewToUint64(std::string_view s) {
  const bool negative = !s.empty() && s[0] == '-';
  const std::string_view digits = s.substr(negative ? 1 : 0);
  if (digits.empty())
    return std::nullopt;
  uint64_t value = 0;
  if (digits.size() <= 19) {
    // Up to 19 digits cannot overflow.
    for (char c : digits) {
      if (c < '0' || c > '9')
        return std::nullopt;
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (negative && value != 0)
      return std::nullopt;
    return value;
  }
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (kMax - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  // Only minus zero is a number here.
  if (negative && value != 0)
    return std::nullopt;
  return value;
}

namespace sdp_primitives_impl {

template <typename T>
bool ParseNumberValue(std::string_view line,
                      std::string_view s,
                      T* value,
                      SdpParseError* error) {
  const std::optional<T> v = ViewToNumber<T>(s);
  if (!v) {
    std::string description = "Invalid value: ";
    description += s;
    description += '.';
    return ParseFailed(line, description, error);
  }
  *value = *v;
  return true;
}

}  // namespace sdp_primitives_impl

bool ParseIntValue(std::string_view line,
                   std::string_view s,
                   int* value,
                   SdpParseError* error) {
  return sdp_primitives_impl::ParseNumberValue(line, s, value, error);
}

bool ParseUint32Value(std::string_view line,
                      std::string_view s,
                      uint32_t* value,
                      SdpParseError* error) {
  return sdp_primitives_impl::ParseNumberValue(line, s, value, error);
}

bool ParseUint16Value(std::string_view line,
                      std::string_view s,
                      uint16_t* value,
                      SdpParseError* error) {
  return sdp_primitives_impl::ParseNumberValue(line, s, value, error);
}

bool CheckPayloadType(std::string_view line,
                      int payload_type,
                      SdpParseError* error) {
  if (payload_type >= 0 && payload_type <= 127)
    return true;
  return ParseFailed(
      line, "Invalid payload type: " + std::to_string(payload_type) + ".",
      error);
}

bool ParseConnectionData(std::string_view line,
                         rtc::SocketAddress* addr,
                         SdpParseError* error) {
  std::string_view token, rest;
  if (!CutAtFirst(line, '=', &token, &rest))
    return ParseFailed(line, "Failed to parse the network type.", error);
  if (!CutAtFirst(rest, ' ', &token, &rest) || token != "IN") {
    return ParseFailed(line,
                       "Failed to parse the connection data. The network type "
                       "is not currently supported.",
                       error);
  }
  std::string_view address_type, address;
  if (!CutAtFirst(rest, ' ', &address_type, &address))
    return ParseFailed(line, "Failed to parse the address type.", error);
  if (address.find('/') != std::string_view::npos) {
    return ParseFailed(line,
                       "Failed to parse the connection data. Multicast is not "
                       "currently supported.",
                       error);
  }
  addr->SetIP(std::string(address));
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

bool ParseIceOptions(std::string_view line,
                     std::vector<std::string>* transport_options,
                     SdpParseError* error) {
  std::string_view ice_options;
  if (!GetValue(line, "ice-options", &ice_options, error))
    return false;
  const FieldViews fields(ice_options, ' ');
  for (size_t i = 0; i < fields.size(); ++i)
    transport_options->emplace_back(fields[i]);
  return true;
}

bool ParseFingerprintAttribute(
    std::string_view line,
    std::unique_ptr<rtc::SSLFingerprint>* fingerprint,
    SdpParseError* error) {
  if (!IsLineType(line, 'a') || !HasAttribute(line, "fingerprint"))
    return ParseFailedExpectLine(line, 0, 'a', "fingerprint", error);
  const FieldViews fields(line.substr(2), ' ');
  if (fields.size() != 2)
    return ParseFailedExpectFieldNum(line, 2, error);
  std::string_view algorithm_view;
  if (!GetValue(fields[0], "fingerprint", &algorithm_view, error))
    return false;
  std::string algorithm(algorithm_view);
  for (char& c : algorithm)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  *fingerprint =
      rtc::SSLFingerprint::CreateFromRfc4572(algorithm, std::string(fields[1]));
  if (!*fingerprint)
    return ParseFailed(line, "Failed to create fingerprint from the digest.",
                       error);
  return true;
}

bool ParseDtlsSetup(std::string_view line,
                    ConnectionRole* role,
                    SdpParseError* error) {
  const FieldViews fields(line.substr(2), ':');
  if (fields.size() != 2)
    return ParseFailedExpectFieldNum(line, 2, error);
  if (!StringToConnectionRole(std::string(fields[1]), role))
    return ParseFailed(line, "Invalid attribute value.", error);
  return true;
}

bool ParseExtmap(std::string_view line,
                 RtpExtension* extmap,
                 SdpParseError* error) {
  const FieldViews fields(line.substr(2), ' ');
  if (fields.size() < 2)
    return ParseFailedExpectMinFieldNum(line, 2, error);
  std::string_view uri = fields[1];
  std::string_view value_direction;
  if (!GetValue(fields[0], "extmap", &value_direction, error))
    return false;
  // The value before an optional "/<direction>".
  const std::string_view value_text =
      value_direction.substr(0, value_direction.find('/'));
  int value = 0;
  if (!ParseIntValue(line, value_text, &value, error))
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
  // Filled in place: the URI is copied once.
  extmap->uri.assign(uri.data(), uri.size());
  extmap->id = value;
  extmap->encrypt = encrypted;
  return true;
}

bool ParseSctpPort(std::string_view line,
                   int* sctp_port,
                   SdpParseError* error) {
  const std::string_view text = line.substr(2);
  std::optional<int> port;
  {
    const FieldViews by_colon(text, ':');
    if (by_colon.size() >= 2) {
      port = ViewToNumber<int>(by_colon[1]);
    } else {
      const FieldViews by_blank(text, ' ');
      if (by_blank.size() < 2)
        return ParseFailedExpectMinFieldNum(line, 2, error);
      port = ViewToNumber<int>(by_blank[1]);
    }
  }
  if (!port)
    return ParseFailed(line, "Invalid sctp port value.", error);
  *sctp_port = *port;
  return true;
}

bool AddSctpDataCodec(DataMediaDescription* media_desc,
                      int sctp_port,
                      std::string_view line,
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
