// The SRTP crypto suites that offers and answers carry with SDES, per media
// type, and the building and matching of SDP "crypto" attributes. Plain
// functions without state; the media session description factory uses them
// and the JSEP transport later negotiates the attributes.
#ifndef PC_SDP_SDES_CRYPTO_SUITES_H_
#define PC_SDP_SDES_CRYPTO_SUITES_H_

#include <string>
#include <vector>

#include "media_engine/session/rtp_parameters.h"
#include "media_engine/session/session_description.h"

namespace vexo {

// Suite numbers in offer order: 8 and 7 with the GCM switch, 2 (audio only)
// with the AES_CM_128_HMAC_SHA1_32 switch, then always 1.
std::vector<int> AudioSdesSuites(const CryptoOptions& options);
std::vector<int> VideoSdesSuites(const CryptoOptions& options);
std::vector<int> DataSdesSuites(const CryptoOptions& options);
// The same lists as SDP suite names.
std::vector<std::string> AudioSdesSuiteNames(const CryptoOptions& options);
std::vector<std::string> VideoSdesSuiteNames(const CryptoOptions& options);
std::vector<std::string> DataSdesSuiteNames(const CryptoOptions& options);

// Appends one crypto attribute per name, tagged with its index (0, 1, ...)
// and keyed with fresh random octets ("inline:" + Base64 of key and salt).
// When any suite cannot be built nothing is added and false is returned.
bool BuildSdesCryptos(const std::vector<std::string>& suite_names,
                      MediaDescription* description);

// Copies the first entry of `cryptos` with the tag and suite name of
// `crypto` into `out`; false when none matches.
bool FindCryptoByTagAndSuite(const std::vector<CryptoAttribute>& cryptos,
                             const CryptoAttribute& crypto,
                             CryptoAttribute* out);

// The crypto attributes of a content's media description; null when the
// content or its media description is missing.
const std::vector<CryptoAttribute>* ContentCryptos(
    const SessionContent* content);

}  // namespace vexo

#endif  // PC_SDP_SDES_CRYPTO_SUITES_H_
