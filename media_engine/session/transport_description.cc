#include "media_engine/session/transport_description.h"

#include "absl/strings/match.h"

namespace vexo {

namespace transport_description_impl {

constexpr const char* kRoleNames[] = {"active", "passive", "actpass",
                                      "holdconn"};

std::unique_ptr<rtc::SSLFingerprint> CopyFingerprint(
    const rtc::SSLFingerprint* from) {
  return from ? std::make_unique<rtc::SSLFingerprint>(*from) : nullptr;
}

}  // namespace transport_description_impl

bool ConnectionRoleToText(ConnectionRole role, std::string* text) {
  if (role < CONNECTIONROLE_ACTIVE || role > CONNECTIONROLE_HOLDCONN)
    return false;
  *text = transport_description_impl::kRoleNames[role - 1];
  return true;
}

bool StringToConnectionRole(const std::string& text, ConnectionRole* role) {
  for (int i = 0; i < 4; ++i) {
    if (absl::EqualsIgnoreCase(text,
                               transport_description_impl::kRoleNames[i])) {
      *role = static_cast<ConnectionRole>(i + 1);
      return true;
    }
  }
  return false;
}

TransportDescription::TransportDescription() = default;

TransportDescription::TransportDescription(const std::string& ice_ufrag,
                                           const std::string& ice_pwd)
    : ice_ufrag(ice_ufrag), ice_pwd(ice_pwd) {}

TransportDescription::TransportDescription(
    const std::vector<std::string>& transport_options,
    const std::string& ice_ufrag,
    const std::string& ice_pwd,
    IceMode ice_mode,
    ConnectionRole role,
    const rtc::SSLFingerprint* identity_fingerprint)
    : transport_options(transport_options),
      ice_ufrag(ice_ufrag),
      ice_pwd(ice_pwd),
      ice_mode(ice_mode),
      connection_role(role),
      identity_fingerprint(
          transport_description_impl::CopyFingerprint(identity_fingerprint)) {}

TransportDescription::TransportDescription(const TransportDescription& from)
    : transport_options(from.transport_options),
      ice_ufrag(from.ice_ufrag),
      ice_pwd(from.ice_pwd),
      ice_mode(from.ice_mode),
      connection_role(from.connection_role),
      identity_fingerprint(transport_description_impl::CopyFingerprint(
          from.identity_fingerprint.get())) {}

TransportDescription& TransportDescription::operator=(
    const TransportDescription& from) {
  if (this == &from)
    return *this;
  transport_options = from.transport_options;
  ice_ufrag = from.ice_ufrag;
  ice_pwd = from.ice_pwd;
  ice_mode = from.ice_mode;
  connection_role = from.connection_role;
  identity_fingerprint = transport_description_impl::CopyFingerprint(
      from.identity_fingerprint.get());
  return *this;
}

TransportDescription::~TransportDescription() = default;

void TransportDescription::AddOption(const std::string& option) {
  transport_options.push_back(option);
}

}  // namespace vexo
