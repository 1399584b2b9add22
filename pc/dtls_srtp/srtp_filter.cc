#include "pc/dtls_srtp/srtp_filter.h"

#include <cstring>
#include <string>

#include "base/rtc/base64.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "base/rtc/zero_memory.h"

namespace vexo {

namespace srtp_filter_internal {

constexpr char kInline[] = "inline:";
constexpr size_t kInlineLength = sizeof(kInline) - 1;

// One direction's key staged before it is committed: its suite and octets.
struct StagedKey {
  bool unchanged = false;
  int32_t suite = 0;
  WipedKeyBuffer key;
};

// Stages the key of `params` for one direction ("send" or "recv"), unless
// the applied parameters of that direction already hold the same suite and
// key parameters.
bool StageKey(const CryptoParams& params,
              const CryptoParams& applied,
              bool applied_present,
              const char* direction,
              StagedKey* out) {
  if (applied_present && applied.crypto_suite == params.crypto_suite &&
      applied.key_params == params.key_params) {
    PC_LOG("srtp_filter", LS_INFO) << "Applying the same SRTP " << direction
                                   << " parameters again. No-op.";
    out->unchanged = true;
    return true;
  }
  const int32_t suite = rtc::SrtpCryptoSuiteFromName(params.crypto_suite);
  if (suite == rtc::kSrtpInvalidCryptoSuite) {
    PC_LOG("srtp_filter", LS_WARNING)
        << "Unknown crypto suite(s) received: " << direction << " cipher_suite "
        << params.crypto_suite;
    return false;
  }
  int key_len = 0;
  int salt_len = 0;
  if (!rtc::GetSrtpKeyAndSaltLengths(suite, &key_len, &salt_len)) {
    PC_LOG("srtp_filter", LS_WARNING)
        << "Could not get lengths for crypto suite(s): " << direction
        << " cipher_suite " << params.crypto_suite;
    return false;
  }
  const size_t len = static_cast<size_t>(key_len + salt_len);
  uint8_t octets[64];
  if (!ParseKeyParams(params.key_params, octets, len))
    return false;
  out->suite = suite;
  out->key.SetData(octets, len);
  rtc::ExplicitZeroMemory(octets, sizeof(octets));
  return true;
}

}  // namespace srtp_filter_internal

bool ParseKeyParams(const std::string& key_params, uint8_t* key, size_t len) {
  namespace sfi = srtp_filter_internal;
  // "inline:" and at least one character after it.
  if (key_params.size() <= sfi::kInlineLength ||
      key_params.compare(0, sfi::kInlineLength, sfi::kInline) != 0)
    return false;
  std::string decoded;
  const bool ok =
      rtc::Base64::DecodeFromArray(key_params.data() + sfi::kInlineLength,
                                   key_params.size() - sfi::kInlineLength,
                                   rtc::Base64::DO_STRICT, &decoded, nullptr);
  const bool fits = ok && decoded.size() == len;
  if (fits)
    std::memcpy(key, decoded.data(), len);
  if (!decoded.empty())
    rtc::ExplicitZeroMemory(&decoded[0], decoded.size());
  return fits;
}

SrtpFilter::SrtpFilter() = default;

SrtpFilter::~SrtpFilter() {
  recv_key_.Release();
  send_key_.Release();
}

bool SrtpFilter::ExpectOffer(ContentSource source) const {
  return state_ == ST_INIT || state_ == ST_ACTIVE ||
         (source == CS_LOCAL &&
          (state_ == ST_SENTOFFER || state_ == ST_SENTUPDATEDOFFER)) ||
         (source == CS_REMOTE &&
          (state_ == ST_RECEIVEDOFFER || state_ == ST_RECEIVEDUPDATEDOFFER));
}

bool SrtpFilter::ExpectAnswer(ContentSource source) const {
  if (source == CS_REMOTE) {
    return state_ == ST_SENTOFFER || state_ == ST_RECEIVEDPRANSWER_NO_CRYPTO ||
           state_ == ST_SENTUPDATEDOFFER || state_ == ST_RECEIVEDPRANSWER;
  }
  return state_ == ST_RECEIVEDOFFER || state_ == ST_SENTPRANSWER_NO_CRYPTO ||
         state_ == ST_RECEIVEDUPDATEDOFFER || state_ == ST_SENTPRANSWER;
}

bool SrtpFilter::Process(const std::vector<CryptoParams>& cryptos,
                         int32_t type,
                         ContentSource source) {
  switch (type) {
    case kOffer:
      return SetOffer(cryptos, source);
    case kPrAnswer:
      return SetProvisionalAnswer(cryptos, source);
    case kAnswer:
      return SetAnswer(cryptos, source);
    default:
      return false;
  }
}

bool SrtpFilter::SetOffer(const std::vector<CryptoParams>& offer_params,
                          ContentSource source) {
  if (!ExpectOffer(source)) {
    PC_LOG("srtp_filter", LS_ERROR) << "Wrong state to update SRTP offer";
    return false;
  }
  offered_cryptos_ = offer_params;
  if (state_ == ST_INIT)
    state_ = source == CS_LOCAL ? ST_SENTOFFER : ST_RECEIVEDOFFER;
  else if (state_ == ST_ACTIVE)
    state_ = source == CS_LOCAL ? ST_SENTUPDATEDOFFER : ST_RECEIVEDUPDATEDOFFER;
  return true;
}

bool SrtpFilter::SetProvisionalAnswer(
    const std::vector<CryptoParams>& answer_params,
    ContentSource source) {
  return DoSetAnswer(answer_params, source, false);
}

bool SrtpFilter::SetAnswer(const std::vector<CryptoParams>& answer_params,
                           ContentSource source) {
  return DoSetAnswer(answer_params, source, true);
}

bool SrtpFilter::DoSetAnswer(const std::vector<CryptoParams>& answer_params,
                             ContentSource source,
                             bool final) {
  if (!ExpectAnswer(source)) {
    PC_LOG("srtp_filter", LS_ERROR) << "Invalid state for SRTP answer";
    return false;
  }
  if (answer_params.empty()) {
    if (final)
      return Reset();
    state_ = source == CS_LOCAL ? ST_SENTPRANSWER_NO_CRYPTO
                                : ST_RECEIVEDPRANSWER_NO_CRYPTO;
    return true;
  }
  CryptoParams offered;
  if (!NegotiateParams(answer_params, &offered)) {
    PC_LOG("srtp_filter", LS_WARNING) << "Invalid parameters in SRTP answer";
    return false;
  }
  // The remote side's key protects what it sends, so it unprotects what
  // we receive; our own key protects what we send.
  const CryptoParams& send = source == CS_REMOTE ? offered : answer_params[0];
  const CryptoParams& recv = source == CS_REMOTE ? answer_params[0] : offered;
  if (!ApplyParams(send, recv))
    return false;
  if (final) {
    offered_cryptos_.clear();
    state_ = ST_ACTIVE;
  } else {
    state_ = source == CS_LOCAL ? ST_SENTPRANSWER : ST_RECEIVEDPRANSWER;
  }
  return true;
}

bool SrtpFilter::NegotiateParams(const std::vector<CryptoParams>& answer_params,
                                 CryptoParams* selected) const {
  if (answer_params.size() != 1)
    return false;
  for (const CryptoParams& offered : offered_cryptos_) {
    if (offered.tag == answer_params[0].tag &&
        offered.crypto_suite == answer_params[0].crypto_suite) {
      *selected = offered;
      return true;
    }
  }
  return false;
}

bool SrtpFilter::ApplyParams(const CryptoParams& send,
                             const CryptoParams& recv) {
  namespace sfi = srtp_filter_internal;
  // Both directions are checked and decoded before either is committed, so
  // a failure leaves the keys in use untouched.
  sfi::StagedKey staged_send;
  sfi::StagedKey staged_recv;
  if (!sfi::StageKey(send, applied_send_crypto_, send_suite_.has_value(),
                     "send", &staged_send) ||
      !sfi::StageKey(recv, applied_recv_crypto_, recv_suite_.has_value(),
                     "recv", &staged_recv))
    return false;
  if (!staged_send.unchanged) {
    send_suite_ = staged_send.suite;
    send_key_.SetData(staged_send.key.data(), staged_send.key.size());
  }
  if (!staged_recv.unchanged) {
    recv_suite_ = staged_recv.suite;
    recv_key_.SetData(staged_recv.key.data(), staged_recv.key.size());
  }
  applied_send_crypto_ = send;
  applied_recv_crypto_ = recv;
  return true;
}

bool SrtpFilter::Reset() {
  offered_cryptos_.clear();
  applied_send_crypto_ = CryptoParams();
  applied_recv_crypto_ = CryptoParams();
  send_suite_.reset();
  recv_suite_.reset();
  send_key_.Wipe();
  recv_key_.Wipe();
  state_ = ST_INIT;
  return true;
}

}  // namespace vexo
