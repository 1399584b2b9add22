// Text tools with which the session mux rewrites session descriptions: the
// splitter, the filter that takes the transport lines out of an offer before
// it goes out as signaling, and the removal of one stream's "a=ssrc" lines.
// A stream exists in a description only through its "a=ssrc" lines
// ("a=ssrc:<ssrc> msid:<stream id> <stream id>-audio|video"), its
// "a=ssrc-group" lines and its id on the "a=msid-semantic" line.
#ifndef ROOM_SESSION_MUX_PC_SESSION_MUX_SDP_H_
#define ROOM_SESSION_MUX_PC_SESSION_MUX_SDP_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vexo {

// Splits `text` at every character of `delimiters`. With `keep_empty` every
// piece, empty ones included, is returned; without it only the non-empty
// ones. A text holding no delimiter (or an empty text or delimiter set)
// gives [text] with `keep_empty` and no piece at all without it.
std::vector<std::string> SplitByAny(const std::string& text,
                                    const std::string& delimiters,
                                    bool keep_empty);

// The text form of a list parameter of a bus message: element values are
// not converted, each stands as "unknow_conversion", `separator` (null counts
// as empty) between two of them; an empty range gives the empty text.
template <typename Iterator>
std::string JoinItems(Iterator first, Iterator last, const char* separator) {
  std::string out;
  for (Iterator it = first; it != last; ++it) {
    if (it != first && separator)
      out += separator;
    out += "unknow_conversion";
  }
  return out;
}

// "{" + the list's items joined by "," + "}".
template <typename List>
std::string JoinWithBraces(const List& list) {
  return "{" + JoinItems(list.begin(), list.end(), ",") + "}";
}

// Drops the candidate and ICE credential lines, and the DTLS lines unless
// `transport_mode` is 1 (DTLS), keeping the rest line by line.
std::string FilterSdpForSignaling(const std::string& sdp,
                                  int32_t transport_mode);

// Removes the stream's "a=ssrc" and "a=ssrc-group" lines; `media_kind` is
// "audio", "video" or "both". With "both" the id also leaves the
// "a=msid-semantic" line.
std::string RemoveStreamFromSdp(const std::string& sdp,
                                const std::string& stream_id,
                                const std::string& media_kind);

// What the template steps keep for each carried stream: its "a=ssrc" lines
// of the last answer, per media kind, and whether the stream is published
// (a published stream is not named on the merged "a=msid-semantic" line).
struct RemoteSsrcLines {
  std::string audio_ssrc_lines;
  std::string video_ssrc_lines;
  bool is_publish = false;
};
using RemoteSsrcLinesMap = std::map<std::string, RemoteSsrcLines>;

// Takes every "a=ssrc" line out of `sdp` into `remote_template` and files
// the lines of the streams of `streams` (only `stream_id`'s when it is not
// empty) under their media kind. An empty `sdp` clears the stream's video
// lines (`track_type` 2) or audio lines (1) and leaves the template as is.
void UpdateRemoteSdpTemplate(const std::string& stream_id,
                             const std::string& sdp,
                             int32_t track_type,
                             RemoteSsrcLinesMap* streams,
                             std::string* remote_template);

// Updates the template with an incremental answer and returns the full
// answer: the template with every stream's "a=ssrc" lines put back under
// its section and every subscribed stream named on "a=msid-semantic".
std::string MergeIncrementalAnswer(const std::string& stream_id,
                                   const std::string& sdp,
                                   int32_t track_type,
                                   RemoteSsrcLinesMap* streams,
                                   std::string* remote_template);

}  // namespace vexo

#endif  // ROOM_SESSION_MUX_PC_SESSION_MUX_SDP_H_
