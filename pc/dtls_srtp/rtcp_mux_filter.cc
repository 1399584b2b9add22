#include "pc/dtls_srtp/rtcp_mux_filter.h"

#include "base/rtc/pc_log.h"

namespace vexo {

bool RtcpMuxFilter::AcceptsOffer(ContentSource source) const {
  return state_ == ST_INIT || (source == CS_LOCAL && state_ == ST_SENTOFFER) ||
         (source == CS_REMOTE && state_ == ST_RECEIVEDOFFER);
}

bool RtcpMuxFilter::ExpectOffer(bool offer_enable, ContentSource source) const {
  return AcceptsOffer(source) ||
         (state_ == ST_ACTIVE && offer_enable == offer_enabled_);
}

bool RtcpMuxFilter::ExpectAnswer(ContentSource source) const {
  return (source == CS_REMOTE &&
          (state_ == ST_SENTOFFER || state_ == ST_RECEIVEDPRANSWER)) ||
         (source == CS_LOCAL &&
          (state_ == ST_RECEIVEDOFFER || state_ == ST_SENTPRANSWER));
}

bool RtcpMuxFilter::SetOffer(bool offer_enable, ContentSource source) {
  if (state_ == ST_ACTIVE)
    return offer_enable;
  if (!AcceptsOffer(source)) {
    PC_LOG("rtcp_mux_filter", LS_ERROR)
        << "Invalid state for change of RTCP mux offer";
    return false;
  }
  offer_enabled_ = offer_enable;
  state_ = source == CS_LOCAL ? ST_SENTOFFER : ST_RECEIVEDOFFER;
  return true;
}

bool RtcpMuxFilter::SetProvisionalAnswer(bool answer_enable,
                                         ContentSource source) {
  if (state_ == ST_ACTIVE)
    return answer_enable;
  if (!ExpectAnswer(source)) {
    PC_LOG("rtcp_mux_filter", LS_ERROR)
        << "Invalid state for RTCP mux provisional answer";
    return false;
  }
  if (offer_enabled_) {
    if (answer_enable) {
      state_ = source == CS_REMOTE ? ST_RECEIVEDPRANSWER : ST_SENTPRANSWER;
    } else {
      // The provisional answer took mux back: wait for the final one.
      state_ = source == CS_REMOTE ? ST_SENTOFFER : ST_RECEIVEDOFFER;
    }
  } else if (answer_enable) {
    PC_LOG("rtcp_mux_filter", LS_WARNING)
        << "Invalid parameters in RTCP mux provisional answer";
    return false;
  }
  return true;
}

bool RtcpMuxFilter::SetAnswer(bool answer_enable, ContentSource source) {
  if (state_ == ST_ACTIVE)
    return answer_enable;
  if (!ExpectAnswer(source)) {
    PC_LOG("rtcp_mux_filter", LS_ERROR) << "Invalid state for RTCP mux answer";
    return false;
  }
  if (!offer_enabled_ && answer_enable) {
    PC_LOG("rtcp_mux_filter", LS_WARNING)
        << "Invalid parameters in RTCP mux answer";
    return false;
  }
  state_ = (offer_enabled_ && answer_enable) ? ST_ACTIVE : ST_INIT;
  return true;
}

}  // namespace vexo
