// The sending half of a transceiver as the peer connection's callers see it.
#ifndef PC_RTP_SENDER_INTERFACE_H_
#define PC_RTP_SENDER_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtc/ref_count.h"
#include "pc/rtp_parameters.h"

namespace vexo {

class RtpSenderInterface : public rtc::RefCountInterface {
 public:
  virtual MediaType media_type() const = 0;
  virtual std::string id() const = 0;
  virtual std::vector<std::string> stream_ids() const = 0;
  // 0 until the sender has an SSRC.
  virtual uint32_t ssrc() const { return 0; }

 protected:
  ~RtpSenderInterface() override = default;
};

}  // namespace vexo

#endif  // PC_RTP_SENDER_INTERFACE_H_
