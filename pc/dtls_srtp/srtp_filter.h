// Follows the SDES crypto negotiation of one JSEP transport: the pending
// offer's crypto attributes, the attributes chosen for sending and for
// receiving, their SRTP suites and the key material. Key octets live in
// wiped buffers and never reach a log line. Used on the thread that drives
// the transport; no locks.
#ifndef PC_DTLS_SRTP_SRTP_FILTER_H_
#define PC_DTLS_SRTP_SRTP_FILTER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media_engine/session/session_description.h"
#include "pc/dtls_srtp/rtcp_mux_filter.h"
#include "pc/dtls_srtp/wiped_key_buffer.h"

namespace vexo {

class SrtpFilter {
 public:
  enum State : int32_t {
    ST_INIT = 0,
    ST_SENTOFFER = 1,
    ST_RECEIVEDOFFER = 2,
    ST_SENTPRANSWER_NO_CRYPTO = 3,
    ST_RECEIVEDPRANSWER_NO_CRYPTO = 4,
    ST_ACTIVE = 5,
    ST_SENTUPDATEDOFFER = 6,
    ST_RECEIVEDUPDATEDOFFER = 7,
    ST_SENTPRANSWER = 8,
    ST_RECEIVEDPRANSWER = 9,
  };
  // Description types.
  enum DescriptionType : int32_t { kOffer = 0, kPrAnswer = 1, kAnswer = 2 };

  SrtpFilter();
  // Wipes and releases the receive key, then the send key.
  ~SrtpFilter();
  SrtpFilter(const SrtpFilter&) = delete;
  SrtpFilter& operator=(const SrtpFilter&) = delete;

  bool IsActive() const { return state_ > ST_RECEIVEDPRANSWER_NO_CRYPTO; }

  // Feeds one description's crypto attributes: an offer goes to SetOffer, a
  // provisional answer to SetProvisionalAnswer, an answer to SetAnswer; any
  // other type fails.
  bool Process(const std::vector<CryptoParams>& cryptos,
               int32_t type,
               ContentSource source);
  // The same as Process.
  bool ApplyCryptos(const std::vector<CryptoParams>& cryptos,
                    int32_t type,
                    ContentSource source) {
    return Process(cryptos, type, source);
  }
  bool SetOffer(const std::vector<CryptoParams>& offer_params,
                ContentSource source);
  bool SetProvisionalAnswer(const std::vector<CryptoParams>& answer_params,
                            ContentSource source);
  bool SetAnswer(const std::vector<CryptoParams>& answer_params,
                 ContentSource source);
  // Forgets every parameter and wipes both keys (storage kept); state 0.
  bool Reset();

  int32_t state() const { return state_; }
  const std::vector<CryptoParams>& offered_cryptos() const {
    return offered_cryptos_;
  }
  const CryptoParams& applied_send_crypto() const {
    return applied_send_crypto_;
  }
  const CryptoParams& applied_recv_crypto() const {
    return applied_recv_crypto_;
  }
  std::optional<int32_t> send_suite() const { return send_suite_; }
  std::optional<int32_t> recv_suite() const { return recv_suite_; }
  const WipedKeyBuffer& send_key() const { return send_key_; }
  const WipedKeyBuffer& recv_key() const { return recv_key_; }

 private:
  bool ExpectOffer(ContentSource source) const;
  bool ExpectAnswer(ContentSource source) const;
  bool DoSetAnswer(const std::vector<CryptoParams>& answer_params,
                   ContentSource source,
                   bool final);
  bool NegotiateParams(const std::vector<CryptoParams>& answer_params,
                       CryptoParams* selected) const;
  bool ApplyParams(const CryptoParams& send, const CryptoParams& recv);

  int32_t state_ = ST_INIT;
  std::vector<CryptoParams> offered_cryptos_;
  CryptoParams applied_send_crypto_;
  CryptoParams applied_recv_crypto_;
  std::optional<int32_t> send_suite_;
  std::optional<int32_t> recv_suite_;
  WipedKeyBuffer send_key_;
  WipedKeyBuffer recv_key_;
};

// Decodes SDES key parameters ("inline:" followed by strict Base64 of the
// master key and salt, nothing after it) into `key`, which must hold `len`
// octets; the decoded length must be exactly `len`. The decoded temporary is
// wiped. False, with `key` untouched, on any other text.
bool ParseKeyParams(const std::string& key_params, uint8_t* key, size_t len);

}  // namespace vexo

#endif  // PC_DTLS_SRTP_SRTP_FILTER_H_
