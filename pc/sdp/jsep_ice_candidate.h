// Making an ICE candidate object of a media section from its SDP text. The
// class itself (SessionIceCandidate, also known as JsepIceCandidate) lives
// with the session descriptions; this is the peer connection's entry point.
#ifndef PC_SDP_JSEP_ICE_CANDIDATE_H_
#define PC_SDP_JSEP_ICE_CANDIDATE_H_

#include <memory>
#include <string>

#include "pc/sdp/jsep_session_description.h"

namespace vexo {

// The candidate of media section `mid` / `mline_index` read from `sdp` (a
// candidate attribute line, with or without "a="); null when the text is
// not a candidate, with the reason in `error` when given.
std::unique_ptr<SessionIceCandidate> MakeIceCandidate(const std::string& mid,
                                                      int mline_index,
                                                      const std::string& sdp,
                                                      SdpParseError* error);

}  // namespace vexo

#endif  // PC_SDP_JSEP_ICE_CANDIDATE_H_
