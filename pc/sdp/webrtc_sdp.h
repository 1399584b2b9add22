// SDP text of the system's dialect: the writer, the reader and the ICE
// candidate text, plus the updates of a description from SSRC lines and the
// copying of candidates between descriptions. The reader takes remote input:
// it never reads past the text, never throws, stays linear in the text's
// size, and every failure comes back with a reason (the failing line is
// logged and recorded with its secrets masked).
#ifndef PC_SDP_WEBRTC_SDP_H_
#define PC_SDP_WEBRTC_SDP_H_

#include <string>
#include <vector>

#include "pc/ice/candidate.h"
#include "pc/sdp/jsep_session_description.h"

namespace vexo {

// The whole SDP text; empty when the description holds no model.
std::string SdpSerialize(const JsepSessionDescription& jdesc);
// The candidate attribute value (with ufrag, no "a=", no line end).
std::string SdpSerializeCandidate(const IceCandidateInterface& candidate);
std::string SdpSerializeCandidate(const Candidate& candidate);

// Parses `message` into `jdesc` (fresh, type set). On failure nothing is
// handed over and `error` (when given) holds the failing line and reason.
bool SdpDeserialize(const std::string& message,
                    JsepSessionDescription* jdesc,
                    SdpParseError* error);
// A bare candidate text, with or without "a="; on success only the
// object's candidate is replaced.
bool SdpDeserializeCandidate(const std::string& message,
                             JsepIceCandidate* candidate,
                             SdpParseError* error);
// `is_raw`: a bare candidate text rather than a media-section line.
bool ParseCandidate(const std::string& message,
                    Candidate* candidate,
                    SdpParseError* error,
                    bool is_raw);

// Merges the ssrc lines of the audio and video texts into the sections
// named "audio" and "video"; returns the audio text's distinct mslabels.
std::vector<std::string> UpdateStreamsFromSsrcText(
    JsepSessionDescription* jdesc,
    const std::string& audio_text,
    const std::string& video_text);
bool MergeSsrcLinesIntoContent(const std::string& text,
                               JsepSessionDescription* jdesc,
                               MediaType media_type,
                               std::vector<std::string>* mslabels,
                               SdpParseError* error);
// Copies the candidates of the named section that the destination lacks.
void CopyCandidatesFromDescription(const SessionDescriptionInterface* source,
                                   const std::string& content_name,
                                   SessionDescriptionInterface* dest);

}  // namespace vexo

#endif  // PC_SDP_WEBRTC_SDP_H_
