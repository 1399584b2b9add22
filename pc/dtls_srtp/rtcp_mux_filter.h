// Follows whether RTCP is multiplexed on the RTP transport as offers and
// answers are applied. One per JSEP transport, used on the thread that
// drives it; no locks, no resources.
#ifndef PC_DTLS_SRTP_RTCP_MUX_FILTER_H_
#define PC_DTLS_SRTP_RTCP_MUX_FILTER_H_

#include <cstdint>

namespace vexo {

// Where a description was made: here (local) or at the peer (remote).
enum ContentSource : int32_t { CS_LOCAL = 0, CS_REMOTE = 1 };

class RtcpMuxFilter {
 public:
  enum State : int32_t {
    ST_INIT = 0,              // Nothing negotiated.
    ST_RECEIVEDOFFER = 1,     // A remote offer was accepted.
    ST_SENTOFFER = 2,         // A local offer was accepted.
    ST_SENTPRANSWER = 3,      // Local provisional answer with mux.
    ST_RECEIVEDPRANSWER = 4,  // Remote provisional answer with mux.
    ST_ACTIVE = 5,            // Multiplexed for good; never left.
  };

  RtcpMuxFilter() = default;

  bool IsFullyActive() const { return state_ == ST_ACTIVE; }
  bool IsProvisionallyActive() const {
    return state_ == ST_SENTPRANSWER || state_ == ST_RECEIVEDPRANSWER;
  }
  bool IsActive() const { return IsFullyActive() || IsProvisionallyActive(); }
  void SetActive() { state_ = ST_ACTIVE; }

  // Whether an offer with this flag from this side fits the state: nothing
  // negotiated yet, the same side offering again, or (once active) an offer
  // that keeps the stored offer flag.
  bool ExpectOffer(bool offer_enable, ContentSource source) const;
  // Whether an answer from this side fits the pending offer.
  bool ExpectAnswer(ContentSource source) const;

  // In the active state these change nothing and return the flag: an offer
  // cannot switch multiplexing off again. False (with a log line) for a step
  // the state does not expect or an answer that enables multiplexing that
  // the offer did not ask for.
  bool SetOffer(bool offer_enable, ContentSource source);
  bool SetProvisionalAnswer(bool answer_enable, ContentSource source);
  bool SetAnswer(bool answer_enable, ContentSource source);

  // The same steps under their earlier names, kept for existing callers.
  bool ApplyOffer(bool offer_enable, ContentSource source) {
    return SetOffer(offer_enable, source);
  }
  bool ApplyProvisionalAnswer(bool answer_enable, ContentSource source) {
    return SetProvisionalAnswer(answer_enable, source);
  }
  bool ApplyAnswer(bool answer_enable, ContentSource source) {
    return SetAnswer(answer_enable, source);
  }

  int32_t state() const { return state_; }
  bool offer_enabled() const { return offer_enabled_; }

 private:
  // The states in which a new offer from this side is accepted.
  bool AcceptsOffer(ContentSource source) const;

  int32_t state_ = ST_INIT;
  bool offer_enabled_ = false;
};

}  // namespace vexo

#endif  // PC_DTLS_SRTP_RTCP_MUX_FILTER_H_
