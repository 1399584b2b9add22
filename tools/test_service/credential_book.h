// The credentials the access answers hand out: one leg per answer, named by
// the 8 octets that become the node's ICE user fragment, so the server node
// finds a leg's passwords and message key again from the connection id
// that the client puts in its connectivity checks. Safe from any thread.
#ifndef TOOLS_TEST_SERVICE_CREDENTIAL_BOOK_H_
#define TOOLS_TEST_SERVICE_CREDENTIAL_BOOK_H_

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace corvane_test_service {

struct IssuedLeg {
  std::string node_id;  // 8 raw octets.
  // Base64 texts as the access answer carries them.
  std::string server_ufrag;  // Base64 of node_id.
  std::string server_pwd;
  std::string client_ufrag;
  std::string client_pwd;
  std::string msg_key;  // Base64 of 16 octets.
};

class CredentialBook {
 public:
  // Makes and keeps a fresh leg; the oldest legs are forgotten beyond
  // kMaxLegs.
  IssuedLeg Issue();
  std::optional<IssuedLeg> Find(const std::string& node_id) const;
  size_t size() const;

  static constexpr size_t kMaxLegs = 4096;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, IssuedLeg> legs_;
  std::map<uint64_t, std::string> order_;
  uint64_t next_ = 0;
};

// Base64 of `count` random octets.
std::string RandomBase64(size_t count);

}  // namespace corvane_test_service

#endif  // TOOLS_TEST_SERVICE_CREDENTIAL_BOOK_H_
