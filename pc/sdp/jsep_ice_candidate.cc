#include "pc/sdp/jsep_ice_candidate.h"

namespace vexo {

std::unique_ptr<SessionIceCandidate> MakeIceCandidate(const std::string& mid,
                                                      int mline_index,
                                                      const std::string& sdp,
                                                      SdpParseError* error) {
  return SessionIceCandidate::Create(mid, mline_index, sdp, error);
}

}  // namespace vexo
