// SDES crypto attributes from the network: each input line is read as
// "<tag> <suite> <key params>"; lines before a line "--" form the offer,
// the rest the answer. Both go through an SDES negotiator from the remote
// and from the local side, which decodes the key texts; each key text is
// also decoded on its own for every suite length.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "pc/dtls_srtp/srtp_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<vexo::CryptoAttribute> offer;
  std::vector<vexo::CryptoAttribute> answer;
  bool in_answer = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "--") {
      in_answer = true;
      continue;
    }
    std::istringstream words(line);
    vexo::CryptoAttribute crypto;
    words >> crypto.tag >> crypto.crypto_suite >> crypto.key_params;
    std::getline(words, crypto.session_params);
    (in_answer ? answer : offer).push_back(crypto);
    uint8_t key[64];
    for (size_t len : {0, 28, 30, 44, 64})
      vexo::ParseKeyParams(crypto.key_params, key, len);
  }
  for (vexo::ContentSource offerer : {vexo::CS_LOCAL, vexo::CS_REMOTE}) {
    const vexo::ContentSource answerer =
        offerer == vexo::CS_LOCAL ? vexo::CS_REMOTE : vexo::CS_LOCAL;
    vexo::SrtpFilter filter;
    filter.Process(offer, vexo::SrtpFilter::kOffer, offerer);
    filter.Process(answer, vexo::SrtpFilter::kPrAnswer, answerer);
    filter.Process(answer, vexo::SrtpFilter::kAnswer, answerer);
    filter.Process(answer, vexo::SrtpFilter::kOffer, answerer);
    filter.Process(offer, vexo::SrtpFilter::kAnswer, offerer);
  }
  return 0;
}
