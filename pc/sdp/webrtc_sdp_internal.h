// Building blocks of the SDP reader and writer shared by their source
// files: line primitives, attribute parsers, codec lines, tracks from ssrc
// lines and the media-section reader.
#ifndef PC_SDP_WEBRTC_SDP_INTERNAL_H_
#define PC_SDP_WEBRTC_SDP_INTERNAL_H_

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/rtc/pc_log.h"
#include "base/rtc/socket_address.h"
#include "base/rtc/ssl_fingerprint.h"
#include "media_engine/session/session_description.h"
#include "media_engine/session/transport_description.h"
#include "pc/sdp/jsep_session_description.h"

#define SDP_LOG(sev) PC_LOG("webrtc_sdp", sev)

namespace vexo {
namespace sdp {

// --- Line primitives -------------------------------------------------------
//
// The reader works on views of the message: lines and fields point into the
// text it was given, and only the strings the model keeps are copied.

// Reads the line at *pos (it must end with a line feed; one CR before it is
// dropped). False (pos unchanged) at the end or for an invalid line; `line`
// then already holds the text (a view into `message`).
bool GetLine(std::string_view message, size_t* pos, std::string_view* line);
bool GetLine(const std::string& message, size_t* pos, std::string* line);
// The text at `pos` starts with `type` "=".
bool IsLineType(std::string_view message, char type, size_t pos);
bool IsLineType(std::string_view line, char type);
// The name starts at the third character and is followed by the end, a
// blank or a colon.
bool HasAttribute(std::string_view line, std::string_view attribute);
// The attribute name of an "a=" line: the octets after "a=" up to the first
// space or colon (or the end). HasAttribute(line, x) holds exactly when it
// equals x, so a chain of attributes compares one name instead of scanning
// the line once per attribute.
std::string_view AttributeName(std::string_view line);

// The attribute names the reader acts on, so that a line's name is compared
// once and the reader then dispatches on the value.
enum class SdpAttribute {
  kOther,  // Any name not listed here.
  kBundleOnly,
  kCandidate,
  kContent,
  kCrypto,
  kExtmap,
  kExtmapAllowMixed,
  kFingerprint,
  kFmtp,
  kGroup,
  kIceLite,
  kIceOptions,
  kIcePwd,
  kIceUfrag,
  kInactive,
  kMaxptime,
  kMid,
  kMsid,
  kMsidSemantic,
  kPtime,
  kRecvonly,
  kRid,
  kRtcpFb,
  kRtcpMux,
  kRtcpRsize,
  kRtpmap,
  kSctpPort,
  kSctpmap,
  kMaxMessageSize,
  kRtcpXr,
  kEndOfCandidates,
  kSendonly,
  kSendrecv,
  kSetup,
  kSimulcast,
  kSsrc,
  kSsrcGroup,
  kXGoogleFlag,
};
// The value for an attribute name (see AttributeName); kOther for the rest.
SdpAttribute ClassifyAttribute(std::string_view name);

// The pieces of a text split at a delimiter, empty ones included, as views
// into the text. Up to kInlineFields pieces live in the object itself, so
// splitting an SDP line does not allocate.
class FieldViews {
 public:
  FieldViews(std::string_view text, char delimiter);
  FieldViews(const FieldViews&) = delete;
  FieldViews& operator=(const FieldViews&) = delete;

  size_t size() const { return size_; }
  std::string_view operator[](size_t i) const {
    if (i < kInlineFields)
      return std::string_view(inline_[i].data, inline_[i].size);
    return more_[i - kInlineFields];
  }

 private:
  // A trivial type, so that the slots are not cleared on every split; only
  // the first size() are written and read.
  struct Piece {
    const char* data;
    size_t size;
  };
  static constexpr size_t kInlineFields = 24;
  Piece inline_[kInlineFields];
  std::vector<std::string_view> more_;
  size_t size_ = 0;
};

// The value after the first colon (and the colons right after it) of
// `message`, whose text before the colon must end with `attribute`; a view
// into `message`. False with the reason reported otherwise.
bool GetValue(std::string_view message,
              std::string_view attribute,
              std::string_view* value,
              SdpParseError* error);
bool GetValue(std::string_view message,
              std::string_view attribute,
              std::string* value,
              SdpParseError* error);
// Decimal integers, accepted exactly as rtc::StringToNumber accepts them:
// the whole text, an optional '-' and digits, within the type's range (an
// unsigned value takes '-' only for zero). Nothing on failure.
std::optional<int64_t> ViewToInt64(std::string_view s);
std::optional<uint64_t> ViewToUint64(std::string_view s);
template <typename T>
std::optional<T> ViewToNumber(std::string_view s) {
  if constexpr (std::is_signed<T>::value) {
    const std::optional<int64_t> v = ViewToInt64(s);
    if (v && *v >= std::numeric_limits<T>::min() &&
        *v <= std::numeric_limits<T>::max())
      return static_cast<T>(*v);
  } else {
    const std::optional<uint64_t> v = ViewToUint64(s);
    if (v && *v <= std::numeric_limits<T>::max())
      return static_cast<T>(*v);
  }
  return std::nullopt;
}
bool ParseIntValue(std::string_view line,
                   std::string_view s,
                   int* value,
                   SdpParseError* error);
bool ParseUint32Value(std::string_view line,
                      std::string_view s,
                      uint32_t* value,
                      SdpParseError* error);
bool ParseUint16Value(std::string_view line,
                      std::string_view s,
                      uint16_t* value,
                      SdpParseError* error);
// Logs "Failed to parse: "<line>". Reason: <description>" at error level
// and fills `error`; the line's secrets are masked. Always false.
bool ParseFailed(std::string_view message,
                 size_t line_start,
                 const std::string& description,
                 SdpParseError* error);
bool ParseFailed(std::string_view line,
                 const std::string& description,
                 SdpParseError* error);
bool ParseFailedExpectLine(std::string_view message,
                           size_t line_start,
                           char line_type,
                           std::string_view line_value,
                           SdpParseError* error);
bool ParseFailedExpectFieldNum(std::string_view line,
                               int expected,
                               SdpParseError* error);
bool ParseFailedExpectMinFieldNum(std::string_view line,
                                  int expected,
                                  SdpParseError* error);
bool ParseFailedGetValue(std::string_view line,
                         std::string_view attribute,
                         SdpParseError* error);
// The line with the values of "ice-pwd", SDES keys ("inline:") and
// candidate "pwd" fields replaced by "***".
std::string MaskSdpSecrets(std::string_view line);
// The text before the first occurrence of `c` and the rest after the
// occurrences that follow it directly (views into `text`); false without
// `c`.
bool CutAtFirst(std::string_view text,
                char c,
                std::string_view* first,
                std::string_view* rest);
// Without the leading and trailing blanks, tabs and line ends.
std::string_view TrimText(std::string_view text);

// --- Shared attribute parsers ---------------------------------------------

bool ParseConnectionData(std::string_view line,
                         rtc::SocketAddress* addr,
                         SdpParseError* error);
bool ParseIceOptions(std::string_view line,
                     std::vector<std::string>* transport_options,
                     SdpParseError* error);
bool ParseFingerprintAttribute(
    std::string_view line,
    std::unique_ptr<rtc::SSLFingerprint>* fingerprint,
    SdpParseError* error);
bool ParseDtlsSetup(std::string_view line,
                    ConnectionRole* role,
                    SdpParseError* error);
bool ParseExtmap(std::string_view line,
                 RtpExtension* extmap,
                 SdpParseError* error);
bool ParseSctpPort(std::string_view line, int* sctp_port, SdpParseError* error);
// A second SCTP port fails with the line and a reason in `error`.
bool AddSctpDataCodec(DataMediaDescription* media_desc,
                      int sctp_port,
                      std::string_view line,
                      SdpParseError* error);
// 0..127; a value outside fails with a logged reason in `error`.
bool CheckPayloadType(std::string_view line,
                      int payload_type,
                      SdpParseError* error);

// --- Codec lines ------------------------------------------------------------

void AddStaticAudioCodecs(const std::vector<int>& payload_types,
                          AudioMediaDescription* desc);
bool ReadRtpmapLine(std::string_view line,
                    MediaType media_type,
                    const std::vector<int>& payload_types,
                    MediaDescription* desc,
                    SdpParseError* error);
bool ReadFmtpLine(std::string_view line,
                  MediaType media_type,
                  MediaDescription* desc,
                  SdpParseError* error);
bool ReadRtcpFbLine(std::string_view line,
                    MediaType media_type,
                    MediaDescription* desc,
                    SdpParseError* error);
bool CompleteSectionCodecs(MediaDescription* desc,
                           MediaType media_type,
                           const std::string& ptime,
                           const std::string& maxptime,
                           SdpParseError* error);

// --- Tracks from ssrc lines -------------------------------------------------

struct SsrcInfo {
  uint32_t ssrc_id = 0;
  std::string cname;
  std::string stream_id;
  std::string track_id;
  std::string label;
  std::string mslabel;
};

// Keeps the records in order of first appearance with an index by SSRC so
// that a section with many SSRCs is read in linear time.
class SsrcInfoList {
 public:
  SsrcInfo* FindOrAdd(uint32_t ssrc);
  const std::vector<SsrcInfo>& infos() const { return infos_; }
  bool empty() const { return infos_.empty(); }

 private:
  std::vector<SsrcInfo> infos_;
  std::unordered_map<uint32_t, size_t> index_;
};

void CreateTracksFromSsrcInfos(const SsrcInfoList& ssrc_infos,
                               const std::vector<std::string>& msid_stream_ids,
                               const std::string& msid_track_id,
                               std::vector<StreamParams>* tracks,
                               std::vector<size_t>* new_tracks,
                               std::vector<std::string>* mslabels,
                               int msid_signaling);
// Appends each non-empty group to every track carrying its first SSRC.
void AttachSsrcGroups(const std::vector<SsrcGroup>& groups,
                      std::vector<StreamParams>* tracks);

bool ParseSsrcGroupAttribute(std::string_view line,
                             std::vector<SsrcGroup>* ssrc_groups,
                             SdpParseError* error);
bool ParseSsrcAttribute(std::string_view line,
                        SsrcInfoList* ssrc_infos,
                        int* msid_signaling,
                        SdpParseError* error);

// --- Media sections --------------------------------------------------------

bool ParseMediaSection(
    const std::string& message,
    MediaType media_type,
    int mline_index,
    const std::string& protocol,
    const std::vector<int>& payload_types,
    size_t* pos,
    std::string* content_name,
    bool* bundle_only,
    int* msid_signaling,
    MediaDescription* media_desc,
    TransportDescription* transport,
    std::vector<std::unique_ptr<JsepIceCandidate>>* candidates,
    SdpParseError* error);

// --- Candidate lines -------------------------------------------------------

// ParseCandidate over a view of the text; on success `candidate` holds a
// new record (with a fresh random id), on failure it is left as it was.
bool ParseCandidateText(std::string_view message,
                        std::optional<Candidate>* candidate,
                        SdpParseError* error,
                        bool is_raw);

void WriteCandidateLines(const std::vector<const Candidate*>& candidates,
                         bool include_ufrag,
                         std::string* out);

}  // namespace sdp
}  // namespace vexo

#endif  // PC_SDP_WEBRTC_SDP_INTERNAL_H_
