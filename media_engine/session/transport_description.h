// The ICE and DTLS parameters of one transport as a session description
// carries them: ICE options, credentials and mode, the DTLS connection role
// and the certificate fingerprint.
#ifndef MEDIA_ENGINE_SESSION_TRANSPORT_DESCRIPTION_H_
#define MEDIA_ENGINE_SESSION_TRANSPORT_DESCRIPTION_H_

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/ssl_fingerprint.h"

namespace vexo {

enum IceMode : int32_t { ICEMODE_FULL = 0, ICEMODE_LITE = 1 };

enum ConnectionRole : int32_t {
  CONNECTIONROLE_NONE = 0,
  CONNECTIONROLE_ACTIVE = 1,
  CONNECTIONROLE_PASSIVE = 2,
  CONNECTIONROLE_ACTPASS = 3,
  CONNECTIONROLE_HOLDCONN = 4,
};

// Roles 1 to 4 give "active", "passive", "actpass", "holdconn"; any other
// value gives false with the text unchanged.
bool ConnectionRoleToText(ConnectionRole role, std::string* text);
// Compares ignoring ASCII case.
bool StringToConnectionRole(const std::string& text, ConnectionRole* role);

// Copies deeply: copy construction and assignment duplicate the
// fingerprint.
struct TransportDescription {
  TransportDescription();
  TransportDescription(const std::string& ice_ufrag,
                       const std::string& ice_pwd);
  TransportDescription(const std::vector<std::string>& transport_options,
                       const std::string& ice_ufrag,
                       const std::string& ice_pwd,
                       IceMode ice_mode,
                       ConnectionRole role,
                       const rtc::SSLFingerprint* identity_fingerprint);
  TransportDescription(const TransportDescription& from);
  TransportDescription& operator=(const TransportDescription& from);
  ~TransportDescription();

  // Appends an ICE option such as "trickle" or "renomination".
  void AddOption(const std::string& option);

  std::vector<std::string> transport_options;
  std::string ice_ufrag;
  std::string ice_pwd;
  IceMode ice_mode = ICEMODE_FULL;
  ConnectionRole connection_role = CONNECTIONROLE_NONE;
  std::unique_ptr<rtc::SSLFingerprint> identity_fingerprint;
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_SESSION_TRANSPORT_DESCRIPTION_H_
