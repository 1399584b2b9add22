// Request bodies of a client's signaling, as the end-to-end tests of the
// test service's rooms and media sessions hand them to its rooms: a join of
// room "r" and a publish or subscribe with an offer.
#ifndef TESTS_E2E_SIGNALING_REQUESTS_H_
#define TESTS_E2E_SIGNALING_REQUESTS_H_

#include <json/json.h>

#include <string>

#include "base/rtc/base64.h"

namespace e2e {
namespace signaling_requests {

// `user`'s join of room "r" of application "app", with the token the test
// service takes for it.
inline Json::Value JoinBody(const std::string& user) {
  Json::Value body(Json::objectValue);
  body["roomId"] = "r";
  body["sessionId"] = "session-" + user;
  body["Authorization"] = "Basic " + rtc::Base64::Encode("app:r:" + user);
  body["params"]["appId"] = "app";
  body["params"]["userId"] = user;
  return body;
}

// A publish (empty `stream`) or a subscribe of `stream` by `user` with
// `offer`, audio and video.
inline Json::Value StreamBody(const std::string& user,
                              const std::string& stream,
                              const std::string& offer) {
  Json::Value body(Json::objectValue);
  body["roomId"] = "r";
  body["sessionId"] = "session-" + user;
  body["streamId"] = stream;
  body["peerConnectionId"] = "pc-" + user;
  body["audio"] = true;
  body["video"] = true;
  body["sdpInfo"]["sdp"] = offer;
  body["sdpInfo"]["type"] = "offer";
  return body;
}

}  // namespace signaling_requests
}  // namespace e2e

#endif  // TESTS_E2E_SIGNALING_REQUESTS_H_
