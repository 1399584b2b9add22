#include "pc/srtp_filter.h"

#include <string>

#include "base/rtc/base64.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "base/rtc/zero_memory.h"
#include "pc/pc_log.h"

namespace vexo {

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

bool SrtpFilter::ApplyCryptos(const std::vector<CryptoAttribute>& cryptos,
                              int32_t type,
                              ContentSource source) {
  if (type == kOffer) {
    if (!ExpectOffer(source)) {
      PC_LOG("srtp_filter", LS_ERROR) << "Wrong state to update SRTP offer";
      return false;
    }
    offered_cryptos_ = cryptos;
    if (state_ == ST_INIT)
      state_ = source == CS_LOCAL ? ST_SENTOFFER : ST_RECEIVEDOFFER;
    else if (state_ == ST_ACTIVE)
      state_ =
          source == CS_LOCAL ? ST_SENTUPDATEDOFFER : ST_RECEIVEDUPDATEDOFFER;
    return true;
  }
  if (type != kPrAnswer && type != kAnswer)
    return false;
  const bool final_answer = type == kAnswer;
  if (!ExpectAnswer(source)) {
    PC_LOG("srtp_filter", LS_ERROR) << "Invalid state for SRTP answer";
    return false;
  }
  if (cryptos.empty()) {
    if (final_answer)
      return Reset();
    state_ = source == CS_LOCAL ? ST_SENTPRANSWER_NO_CRYPTO
                                : ST_RECEIVEDPRANSWER_NO_CRYPTO;
    return true;
  }
  CryptoAttribute offered;
  if (!NegotiateParams(cryptos, &offered)) {
    PC_LOG("srtp_filter", LS_WARNING) << "Invalid parameters in SRTP answer";
    return false;
  }
  // The remote side's key protects what it sends, so it unprotects what
  // we receive; our own key protects what we send.
  const CryptoAttribute& send = source == CS_REMOTE ? offered : cryptos[0];
  const CryptoAttribute& recv = source == CS_REMOTE ? cryptos[0] : offered;
  if (!ApplyParams(send, recv))
    return false;
  if (final_answer) {
    offered_cryptos_.clear();
    state_ = ST_ACTIVE;
  } else {
    state_ = source == CS_LOCAL ? ST_SENTPRANSWER : ST_RECEIVEDPRANSWER;
  }
  return true;
}

bool SrtpFilter::NegotiateParams(
    const std::vector<CryptoAttribute>& answer_params,
    CryptoAttribute* selected) const {
  if (answer_params.size() != 1)
    return false;
  for (const CryptoAttribute& offered : offered_cryptos_) {
    if (offered.tag == answer_params[0].tag &&
        offered.crypto_suite == answer_params[0].crypto_suite) {
      *selected = offered;
      return true;
    }
  }
  return false;
}

bool SrtpFilter::ParseKey(const CryptoAttribute& crypto,
                          int32_t* suite,
                          WipedKeyBuffer* key) {
  const int32_t number = rtc::SrtpCryptoSuiteFromName(crypto.crypto_suite);
  int key_len = 0;
  int salt_len = 0;
  if (number == rtc::kSrtpInvalidCryptoSuite ||
      !rtc::GetSrtpKeyAndSaltLengths(number, &key_len, &salt_len)) {
    PC_LOG("srtp_filter", LS_WARNING)
        << "Failed to init SRTP: unsupported crypto suite "
        << crypto.crypto_suite;
    return false;
  }
  static const char kInline[] = "inline:";
  const std::string& params = crypto.key_params;
  if (params.compare(0, sizeof(kInline) - 1, kInline) != 0) {
    PC_LOG("srtp_filter", LS_WARNING)
        << "Failed to init SRTP: key parameters are not inline";
    return false;
  }
  std::string decoded;
  const bool ok =
      rtc::Base64::DecodeFromArray(params.data() + sizeof(kInline) - 1,
                                   params.size() - (sizeof(kInline) - 1),
                                   rtc::Base64::DO_STRICT, &decoded, nullptr);
  const size_t expected = static_cast<size_t>(key_len + salt_len);
  if (!ok || decoded.size() != expected) {
    if (!decoded.empty())
      rtc::ExplicitZeroMemory(&decoded[0], decoded.size());
    PC_LOG("srtp_filter", LS_WARNING)
        << "Failed to init SRTP: bad key length for suite "
        << crypto.crypto_suite;
    return false;
  }
  *suite = number;
  key->SetData(reinterpret_cast<const uint8_t*>(decoded.data()),
               decoded.size());
  rtc::ExplicitZeroMemory(&decoded[0], decoded.size());
  return true;
}

bool SrtpFilter::ApplyParams(const CryptoAttribute& send,
                             const CryptoAttribute& recv) {
  if (send_suite_ && recv_suite_ && send == applied_send_crypto_ &&
      recv == applied_recv_crypto_) {
    PC_LOG("srtp_filter", LS_INFO)
        << "Applying the same SRTP parameters again. No-op.";
    return true;
  }
  int32_t send_suite = 0;
  int32_t recv_suite = 0;
  // Parse both before touching the stored ones.
  WipedKeyBuffer send_key;
  WipedKeyBuffer recv_key;
  if (!ParseKey(send, &send_suite, &send_key) ||
      !ParseKey(recv, &recv_suite, &recv_key))
    return false;
  send_suite_ = send_suite;
  recv_suite_ = recv_suite;
  send_key_.SetData(send_key.data(), send_key.size());
  recv_key_.SetData(recv_key.data(), recv_key.size());
  applied_send_crypto_ = send;
  applied_recv_crypto_ = recv;
  return true;
}

bool SrtpFilter::Reset() {
  offered_cryptos_.clear();
  applied_send_crypto_ = CryptoAttribute();
  applied_recv_crypto_ = CryptoAttribute();
  send_suite_.reset();
  recv_suite_.reset();
  send_key_.Wipe();
  recv_key_.Wipe();
  state_ = ST_INIT;
  return true;
}

}  // namespace vexo
