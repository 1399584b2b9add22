#include "tools/test_service/credential_book.h"

#include <openssl/rand.h>

#include "base/rtc/base64.h"

namespace corvane_test_service {

std::string RandomBase64(size_t count) {
  std::string octets(count, '\0');
  if (count > 0)
    RAND_bytes(reinterpret_cast<unsigned char*>(&octets[0]),
               static_cast<int>(count));
  return rtc::Base64::Encode(octets);
}

IssuedLeg CredentialBook::Issue() {
  IssuedLeg leg;
  std::lock_guard<std::mutex> lock(mutex_);
  do {
    leg.node_id.assign(8, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(&leg.node_id[0]), 8);
  } while (legs_.count(leg.node_id) != 0);
  leg.server_ufrag = rtc::Base64::Encode(leg.node_id);
  leg.server_pwd = RandomBase64(18);
  leg.client_ufrag = RandomBase64(6);
  leg.client_pwd = RandomBase64(18);
  leg.msg_key = RandomBase64(16);
  legs_[leg.node_id] = leg;
  order_[next_++] = leg.node_id;
  while (legs_.size() > kMaxLegs && !order_.empty()) {
    legs_.erase(order_.begin()->second);
    order_.erase(order_.begin());
  }
  return leg;
}

std::optional<IssuedLeg> CredentialBook::Find(
    const std::string& node_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = legs_.find(node_id);
  if (it == legs_.end())
    return std::nullopt;
  return it->second;
}

size_t CredentialBook::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return legs_.size();
}

}  // namespace corvane_test_service
