// A sender and receiver pair sharing one media section.
#ifndef PC_RTP_RTP_TRANSCEIVER_INTERFACE_H_
#define PC_RTP_RTP_TRANSCEIVER_INTERFACE_H_

#include <optional>
#include <string>
#include <vector>

#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "media_engine/session/rtp_parameters.h"
#include "media_engine/session/session_description.h"
#include "pc/rtp/rtp_receiver_interface.h"
#include "pc/rtp/rtp_sender_interface.h"

namespace vexo {

class RtpTransceiverInterface : public rtc::RefCountInterface {
 public:
  virtual MediaType media_type() const = 0;
  // Absent until a mid is assigned.
  virtual std::optional<std::string> mid() const = 0;
  virtual rtc::scoped_refptr<RtpSenderInterface> sender() const = 0;
  virtual rtc::scoped_refptr<RtpReceiverInterface> receiver() const = 0;
  virtual bool stopped() const { return false; }
  // The desired direction.
  virtual MediaDirection direction() const { return MD_SENDRECV; }
  // Sets the desired direction; no effect once stopped.
  virtual void SetDirection(MediaDirection direction) { (void)direction; }
  // The negotiated direction; absent before negotiation and after Stop.
  virtual std::optional<MediaDirection> current_direction() const {
    return std::nullopt;
  }
  virtual std::optional<MediaDirection> fired_direction() const {
    return std::nullopt;
  }
  virtual void Stop() {}
  // Codec preferences have no effect in this system.
  virtual void SetCodecPreferences(
      const std::vector<RtpCodecCapability>& codecs) {
    (void)codecs;
  }

 protected:
  ~RtpTransceiverInterface() override = default;
};

}  // namespace vexo

#endif  // PC_RTP_RTP_TRANSCEIVER_INTERFACE_H_
