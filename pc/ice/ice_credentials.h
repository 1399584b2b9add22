// ICE parameters of one transport (username fragment, password and the
// renomination switch) and the source that hands out the credentials of new
// offers and answers: pooled parameters first, fresh random ones after.
#ifndef PC_ICE_ICE_CREDENTIALS_H_
#define PC_ICE_ICE_CREDENTIALS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace vexo {

// Lengths of new random credentials, in characters of the 64-character
// Base64 alphabet (RFC 5245 asks for at least 4 and 22).
constexpr size_t kIceUfragLength = 16;
constexpr size_t kIcePwdLength = 24;

struct IceParameters {
  IceParameters() = default;
  IceParameters(const std::string& ufrag,
                const std::string& pwd,
                bool renomination = false)
      : ufrag(ufrag), pwd(pwd), renomination(renomination) {}

  bool operator==(const IceParameters& o) const {
    return ufrag == o.ufrag && pwd == o.pwd && renomination == o.renomination;
  }
  bool operator!=(const IceParameters& o) const { return !(*this == o); }

  std::string ufrag;
  std::string pwd;
  bool renomination = false;
};

// The name the session description side uses for pooled entries.
using IceCredentials = IceParameters;

// True when the username fragment or the password differs.
bool IceCredentialsChanged(const std::string& old_ufrag,
                           const std::string& old_pwd,
                           const std::string& new_ufrag,
                           const std::string& new_pwd);

// Hands out the credentials of one offer or answer. Every request takes the
// last pooled entry (removing it); once the pool is empty it makes fresh
// random parameters from the secure random source, renomination off.
class PooledIceCredentials {
 public:
  explicit PooledIceCredentials(const std::vector<IceParameters>& pool);
  ~PooledIceCredentials();

  IceParameters GetIceCredentials();
  static IceParameters CreateRandomIceCredentials();

 private:
  std::vector<IceParameters> pool_;
};

}  // namespace vexo

#endif  // PC_ICE_ICE_CREDENTIALS_H_
