// The receiving half of a transceiver as the peer connection's callers see
// it.
#ifndef PC_RTP_RTP_RECEIVER_INTERFACE_H_
#define PC_RTP_RTP_RECEIVER_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/frame_decryptor.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "media_engine/session/rtp_parameters.h"
#include "media_engine/tracks/nbr_track_params.h"
#include "pc/media_stream/media_stream.h"

namespace nbr {
class NBRTrackEventObserver;
class NBRReceiverObserver;
class NBRVideoRender;
class NBREncodedFrameSink;
class NBRVideoDecoderController;
}  // namespace nbr

namespace vexo {

class DtlsTransportHandle;

// A contributing or synchronisation source seen in received packets.
struct RtpSource {
  uint32_t source_id = 0;
  int64_t timestamp_ms = 0;
};

class RtpReceiverInterface : public rtc::RefCountInterface {
 public:
  virtual rtc::scoped_refptr<MediaStreamTrackInterface> track() const = 0;
  // Video receivers only (an audio receiver answers false).
  virtual bool SetVideoRender(std::shared_ptr<nbr::NBRVideoRender> render) = 0;
  virtual bool SetVideoEncodedSink(
      std::shared_ptr<nbr::NBREncodedFrameSink> sink) = 0;
  virtual bool SetVideoDecodeController(
      std::shared_ptr<nbr::NBRVideoDecoderController> controller) = 0;
  virtual rtc::scoped_refptr<DtlsTransportHandle> dtls_transport() const = 0;
  virtual std::vector<std::string> stream_ids() const = 0;
  virtual std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams()
      const = 0;
  virtual MediaType media_type() const = 0;
  virtual std::string id() const = 0;
  virtual RtpParameters GetParameters() const = 0;
  // Receive parameters cannot be changed: always false.
  virtual bool SetParameters(const RtpParameters& parameters) = 0;
  // Not owned: told once when the track's first packet is known.
  virtual void SetObserver(nbr::NBRReceiverObserver* observer) = 0;
  virtual void SetJitterBufferMinimumDelay(std::optional<double> delay_ms) = 0;
  virtual std::vector<RtpSource> GetSources() const = 0;
  virtual void SetFrameDecryptor(
      rtc::scoped_refptr<rtc::FrameDecryptor> frame_decryptor) = 0;
  virtual rtc::scoped_refptr<rtc::FrameDecryptor> GetFrameDecryptor() const = 0;
  // Not owned: receives every track event.
  virtual void SetEventObserver(nbr::NBRTrackEventObserver* observer) = 0;
  virtual void UpdateSubscribeParams(
      const nbr::NBRVideoSubscribeParams& params) {
    (void)params;
  }
  virtual void set_subscribe_event_session_id(uint16_t session_id) = 0;

 protected:
  ~RtpReceiverInterface() override = default;
};

}  // namespace vexo

#endif  // PC_RTP_RTP_RECEIVER_INTERFACE_H_
