// The receiving half of a transceiver as the peer connection's callers see
// it.
#ifndef PC_RTP_RECEIVER_INTERFACE_H_
#define PC_RTP_RECEIVER_INTERFACE_H_

#include <string>
#include <vector>

#include "base/rtc/ref_count.h"
#include "pc/rtp_parameters.h"

namespace vexo {

class RtpReceiverInterface : public rtc::RefCountInterface {
 public:
  virtual MediaType media_type() const = 0;
  virtual std::string id() const = 0;
  virtual std::vector<std::string> stream_ids() const { return {}; }

 protected:
  ~RtpReceiverInterface() override = default;
};

}  // namespace vexo

#endif  // PC_RTP_RECEIVER_INTERFACE_H_
