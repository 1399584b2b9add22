#include "pc/ice/ice_credentials.h"

#include "base/rtc/helpers.h"

namespace vexo {

bool IceCredentialsChanged(const std::string& old_ufrag,
                           const std::string& old_pwd,
                           const std::string& new_ufrag,
                           const std::string& new_pwd) {
  return old_ufrag != new_ufrag || old_pwd != new_pwd;
}

PooledIceCredentials::PooledIceCredentials(
    const std::vector<IceParameters>& pool)
    : pool_(pool) {}

PooledIceCredentials::~PooledIceCredentials() = default;

IceParameters PooledIceCredentials::GetIceCredentials() {
  if (pool_.empty())
    return CreateRandomIceCredentials();
  IceParameters credentials = pool_.back();
  pool_.pop_back();
  return credentials;
}

IceParameters PooledIceCredentials::CreateRandomIceCredentials() {
  // CreateRandomString draws from the secure random source over the Base64
  // alphabet.
  return IceParameters(rtc::CreateRandomString(kIceUfragLength),
                       rtc::CreateRandomString(kIcePwdLength),
                       /*renomination=*/false);
}

}  // namespace vexo
