// Translation between the URIs under which RTP header extensions are
// negotiated and the media engine's one-octet extension types. Stateless;
// callable from any thread.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_RTP_EXTENSION_URI_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_RTP_EXTENSION_URI_H_

#include <string>

#include "media_engine/rtp_rtcp/rtp_extension_type.h"

namespace nbr {

// The type of an exactly matching URI (case-sensitive, no trimming);
// kRtpExtensionNone (60) for any other text. Callers keep the result as it
// is: an unknown URI becomes a pair of type 60 with its id.
RtpExtensionType RtpExtensionTypeFromUri(const std::string& uri);

// The URI of a type (only its low eight bits count); empty for a type
// without one.
std::string RtpExtensionUriFromType(int type);

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_RTP_EXTENSION_URI_H_
