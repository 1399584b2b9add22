// Masking of the secrets that signaling bodies carry, for every copy that
// goes to telemetry or a log: authorization texts keep their scheme
// ("Bearer ******", "Basic ******"), the "a=ice-pwd" value and the inline key
// of "a=crypto" lines in SDP texts become "******"; the transcoding body's
// "authInfo" becomes "******" and its push addresses ("url", "pushURL",
// "transcode_url") keep scheme, host and port only. The body that is sent is
// never changed; these functions work on copies.
#ifndef ROOM_SIGNALING_SIGNALING_SECRET_MASK_H_
#define ROOM_SIGNALING_SIGNALING_SECRET_MASK_H_

#include <json/json.h>

#include <string>

namespace vexo {

class SignalingRequest;

// "Bearer <x>" -> "Bearer ******", "Basic <x>" -> "Basic ******", any other
// non-empty text -> "******"; an empty text stays empty.
std::string MaskAuthorizationValue(const std::string& value);
// "rtmp://user:pw@host:1935/live/key" -> "rtmp://host:1935/******"; a text
// without a scheme -> "******"; an empty text stays empty.
std::string MaskPushUrl(const std::string& url);
// The SDP text with ice-pwd values and crypto inline keys masked.
std::string MaskSdpSecrets(const std::string& sdp);
// A copy of a body with the members "Authorization", "token", "Token" and
// "dstToken" masked as authorization texts, a non-empty "signature" and
// "authInfo" masked, push addresses masked by MaskPushUrl, and the SDP secrets
// of every string value masked.
Json::Value MaskSignalingBody(const Json::Value& body);
// The request's body text with its secrets masked.
std::string MaskedRequestText(const SignalingRequest& request);
// A body text for a log line: a JSON object is masked as above and written
// compactly; any other text keeps its form with the SDP secrets and the
// quoted values of those members masked.
std::string MaskSignalingText(const std::string& body);

}  // namespace vexo

#endif  // ROOM_SIGNALING_SIGNALING_SECRET_MASK_H_
