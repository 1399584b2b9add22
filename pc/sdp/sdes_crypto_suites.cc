#include "pc/sdp/sdes_crypto_suites.h"

#include "base/rtc/srtp_crypto_suites.h"
#include "pc/sdp/media_session.h"

namespace vexo {

namespace sdes_crypto_suites_internal {

std::vector<std::string> SuiteNames(const std::vector<int>& suites) {
  std::vector<std::string> names;
  names.reserve(suites.size());
  for (int suite : suites)
    names.push_back(rtc::SrtpCryptoSuiteToName(suite));
  return names;
}

}  // namespace sdes_crypto_suites_internal

std::vector<int> AudioSdesSuites(const CryptoOptions& options) {
  return options.SupportedSrtpSuites();
}

std::vector<int> VideoSdesSuites(const CryptoOptions& options) {
  // The 32-bit tag is for audio only.
  CryptoOptions no_short_tag = options;
  no_short_tag.aes128_sha1_32_suite = false;
  return no_short_tag.SupportedSrtpSuites();
}

std::vector<int> DataSdesSuites(const CryptoOptions& options) {
  return VideoSdesSuites(options);
}

std::vector<std::string> AudioSdesSuiteNames(const CryptoOptions& options) {
  return sdes_crypto_suites_internal::SuiteNames(AudioSdesSuites(options));
}

std::vector<std::string> VideoSdesSuiteNames(const CryptoOptions& options) {
  return sdes_crypto_suites_internal::SuiteNames(VideoSdesSuites(options));
}

std::vector<std::string> DataSdesSuiteNames(const CryptoOptions& options) {
  return sdes_crypto_suites_internal::SuiteNames(DataSdesSuites(options));
}

bool BuildSdesCryptos(const std::vector<std::string>& suite_names,
                      MediaDescription* description) {
  return CreateMediaCryptos(suite_names, description);
}

bool FindCryptoByTagAndSuite(const std::vector<CryptoAttribute>& cryptos,
                             const CryptoAttribute& crypto,
                             CryptoAttribute* out) {
  return FindMatchingCrypto(cryptos, crypto, out);
}

const std::vector<CryptoAttribute>* ContentCryptos(
    const SessionContent* content) {
  return GetCryptosOfContent(content);
}

}  // namespace vexo
