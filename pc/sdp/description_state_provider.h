// What the session description factory reads of the peer connection that
// created it: the engine's codec and header-extension lists and the local
// and remote descriptions with their per-section ICE and DTLS state. The
// peer connection's offer/answer handler implements it.
#ifndef PC_SDP_DESCRIPTION_STATE_PROVIDER_H_
#define PC_SDP_DESCRIPTION_STATE_PROVIDER_H_

#include <optional>
#include <string>
#include <vector>

#include "base/rtc/srtp_crypto_suites.h"
#include "media_engine/session/codec.h"
#include "media_engine/session/rtp_extension.h"
#include "pc/sdp/jsep_session_description.h"

namespace vexo {

class DescriptionStateProvider {
 public:
  virtual ~DescriptionStateProvider() = default;

  virtual std::vector<AudioCodec> GetSupportedAudioSendCodecs() const = 0;
  virtual std::vector<AudioCodec> GetSupportedAudioReceiveCodecs() const = 0;
  virtual std::vector<RtpExtension> AudioHeaderExtensions() const = 0;
  virtual std::vector<VideoCodec> VideoCodecs() const = 0;
  virtual std::vector<RtpExtension> VideoHeaderExtensions() const = 0;
  virtual bool NegotiateH264Limits() const = 0;
  // The pending description if any, else the current one, else null.
  virtual const SessionDescriptionInterface* local_description() const = 0;
  virtual const SessionDescriptionInterface* remote_description() const = 0;
  virtual bool IsIceRestartNeeded(const std::string& mid) const = 0;
  virtual bool IsIceRestartPending(const std::string& mid) const = 0;
  // 0 client, 1 server; none before DTLS is negotiated.
  virtual std::optional<rtc::SslRole> GetDtlsRole(
      const std::string& mid) const = 0;
};

}  // namespace vexo

#endif  // PC_SDP_DESCRIPTION_STATE_PROVIDER_H_
