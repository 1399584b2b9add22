// Building blocks of the SDP reader and writer shared by their source
// files: line primitives, attribute parsers, codec lines, tracks from ssrc
// lines and the media-section reader.
#ifndef PC_WEBRTC_SDP_INTERNAL_H_
#define PC_WEBRTC_SDP_INTERNAL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/rtc/pc_log.h"
#include "base/rtc/socket_address.h"
#include "base/rtc/ssl_fingerprint.h"
#include "media_engine/session_description.h"
#include "media_engine/transport_description.h"
#include "pc/jsep_session_description.h"

#define SDP_LOG(sev) PC_LOG("webrtc_sdp", sev)

namespace vexo {
namespace sdp {

// --- Line primitives -------------------------------------------------------

// Reads the line at *pos (it must end with a line feed; one CR before it is
// dropped). False (pos unchanged) at the end or for an invalid line; `line`
// then already holds the text.
bool GetLine(const std::string& message, size_t* pos, std::string* line);
// The text at `pos` starts with `type` "=".
bool IsLineType(const std::string& message, char type, size_t pos);
bool IsLineType(const std::string& line, char type);
// The name starts at the third character and is followed by the end, a
// blank or a colon.
bool HasAttribute(const std::string& line, std::string_view attribute);
// The attribute name of an "a=" line: the octets after "a=" up to the first
// space or colon (or the end). HasAttribute(line, x) holds exactly when it
// equals x, so a chain of attributes compares one name instead of scanning
// the line once per attribute.
std::string_view AttributeName(const std::string& line);
// Every piece, empty ones included.
std::vector<std::string> SplitFields(const std::string& text, char delimiter);
bool GetValue(const std::string& message,
              const std::string& attribute,
              std::string* value,
              SdpParseError* error);
bool ParseIntValue(const std::string& line,
                   const std::string& s,
                   int* value,
                   SdpParseError* error);
bool ParseUint32Value(const std::string& line,
                      const std::string& s,
                      uint32_t* value,
                      SdpParseError* error);
bool ParseUint16Value(const std::string& line,
                      const std::string& s,
                      uint16_t* value,
                      SdpParseError* error);
// Logs "Failed to parse: "<line>". Reason: <description>" at error level
// and fills `error`; the line's secrets are masked. Always false.
bool ParseFailed(const std::string& message,
                 size_t line_start,
                 const std::string& description,
                 SdpParseError* error);
bool ParseFailed(const std::string& line,
                 const std::string& description,
                 SdpParseError* error);
bool ParseFailedExpectLine(const std::string& message,
                           size_t line_start,
                           char line_type,
                           const std::string& line_value,
                           SdpParseError* error);
bool ParseFailedExpectFieldNum(const std::string& line,
                               int expected,
                               SdpParseError* error);
bool ParseFailedExpectMinFieldNum(const std::string& line,
                                  int expected,
                                  SdpParseError* error);
bool ParseFailedGetValue(const std::string& line,
                         const std::string& attribute,
                         SdpParseError* error);
// The line with the values of "ice-pwd", SDES keys ("inline:") and
// candidate "pwd" fields replaced by "***".
std::string MaskSdpSecrets(const std::string& line);
// The text before the first occurrence of `c` and the rest after the
// occurrences that follow it directly; false without `c`.
bool CutAtFirst(const std::string& text,
                char c,
                std::string* first,
                std::string* rest);
std::string TrimText(const std::string& text);

// --- Shared attribute parsers ---------------------------------------------

bool ParseConnectionData(const std::string& line,
                         rtc::SocketAddress* addr,
                         SdpParseError* error);
bool ParseIceOptions(const std::string& line,
                     std::vector<std::string>* transport_options,
                     SdpParseError* error);
bool ParseFingerprintAttribute(
    const std::string& line,
    std::unique_ptr<rtc::SSLFingerprint>* fingerprint,
    SdpParseError* error);
bool ParseDtlsSetup(const std::string& line,
                    ConnectionRole* role,
                    SdpParseError* error);
bool ParseExtmap(const std::string& line,
                 RtpExtension* extmap,
                 SdpParseError* error);
bool ParseSctpPort(const std::string& line,
                   int* sctp_port,
                   SdpParseError* error);
// A second SCTP port fails with the line and a reason in `error`.
bool AddSctpDataCodec(DataMediaDescription* media_desc,
                      int sctp_port,
                      const std::string& line,
                      SdpParseError* error);
// 0..127; a value outside fails with a logged reason in `error`.
bool CheckPayloadType(const std::string& line,
                      int payload_type,
                      SdpParseError* error);

// --- Codec lines ------------------------------------------------------------

void AddStaticAudioCodecs(const std::vector<int>& payload_types,
                          AudioMediaDescription* desc);
bool ReadRtpmapLine(const std::string& line,
                    MediaType media_type,
                    const std::vector<int>& payload_types,
                    MediaDescription* desc,
                    SdpParseError* error);
bool ReadFmtpLine(const std::string& line,
                  MediaType media_type,
                  MediaDescription* desc,
                  SdpParseError* error);
bool ReadRtcpFbLine(const std::string& line,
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

bool ParseSsrcGroupAttribute(const std::string& line,
                             std::vector<SsrcGroup>* ssrc_groups,
                             SdpParseError* error);
bool ParseSsrcAttribute(const std::string& line,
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

void WriteCandidateLines(const std::vector<const Candidate*>& candidates,
                         bool include_ufrag,
                         std::string* out);

}  // namespace sdp
}  // namespace vexo

#endif  // PC_WEBRTC_SDP_INTERNAL_H_
