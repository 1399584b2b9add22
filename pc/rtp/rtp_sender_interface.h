// The sending half of a transceiver as the peer connection's callers see it,
// and the DTMF interfaces an audio sender offers: the DTMF sender that plays
// tones through it and the provider side the sender implements.
#ifndef PC_RTP_RTP_SENDER_INTERFACE_H_
#define PC_RTP_RTP_SENDER_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "media_engine/session/rtc_error.h"
#include "media_engine/session/rtp_parameters.h"

class VexoAudioInputStream;

namespace nbr {
class NBRTrackEventObserver;
class NBRSendTrackValueObserver;
}  // namespace nbr

namespace rtc {
class FrameEncryptor;
}

namespace vexo {

class DtlsTransportHandle;
class MediaStreamTrackInterface;

// Told of every tone a DTMF sender has played.
class DtmfSenderObserverInterface {
 public:
  // `tone` was played; `tone_buffer` is what remains.
  virtual void OnToneChange(const std::string& tone,
                            const std::string& tone_buffer) {
    (void)tone_buffer;
    OnToneChange(tone);
  }
  virtual void OnToneChange(const std::string& tone) { (void)tone; }

 protected:
  virtual ~DtmfSenderObserverInterface() = default;
};

// Plays telephone-event tones through an audio sender.
class DtmfSenderInterface : public rtc::RefCountInterface {
 public:
  virtual void RegisterObserver(DtmfSenderObserverInterface* observer) = 0;
  virtual void UnregisterObserver() = 0;
  virtual bool CanInsertDtmf() = 0;
  virtual bool InsertDtmf(const std::string& tones,
                          int duration,
                          int inter_tone_gap) = 0;
  virtual std::string tones() const = 0;
  virtual int duration() const = 0;
  virtual int inter_tone_gap() const = 0;

 protected:
  ~DtmfSenderInterface() override = default;
};

// The sender side of DTMF: whether a tone can be sent and sending one.
class DtmfProviderInterface {
 public:
  virtual bool CanInsertDtmf() = 0;
  // `code` is the telephone-event code, `duration` in milliseconds.
  virtual bool InsertDtmf(int code, int duration) = 0;
  // Fires when the provider is destroyed.
  virtual rtc::Signal<>* GetOnDestroyedSignal() = 0;

 protected:
  virtual ~DtmfProviderInterface() = default;
};

// An encoded-video source the application pushes frames through; its type
// selects how the send track takes them.
class VideoEncodedSourceInterface {
 public:
  virtual ~VideoEncodedSourceInterface() = default;
  virtual int32_t type() const = 0;
};

class RtpSenderInterface : public rtc::RefCountInterface {
 public:
  // Attaches a local track (null detaches). False when refused.
  virtual bool SetTrack(MediaStreamTrackInterface* track) = 0;
  virtual rtc::scoped_refptr<MediaStreamTrackInterface> track() const = 0;
  virtual bool SetVideoEncodedSource(
      std::shared_ptr<VideoEncodedSourceInterface> source) = 0;
  virtual void SetVideoSource(std::shared_ptr<void> source) = 0;
  virtual void SetVideoEncoder(std::shared_ptr<void> encoder) = 0;
  virtual void SetHWDeviceContext(std::shared_ptr<void> context) = 0;
  virtual void SetAudioSource(
      const std::shared_ptr<VexoAudioInputStream>& source) = 0;
  virtual rtc::scoped_refptr<DtlsTransportHandle> dtls_transport() const = 0;
  // Not owned: told the send track's first-packet value.
  virtual void SetObserver(nbr::NBRSendTrackValueObserver* observer) = 0;
  // 0 when the send track is missing.
  virtual uint32_t ssrc() const = 0;
  virtual MediaType media_type() const = 0;
  virtual std::string id() const = 0;
  virtual std::vector<std::string> stream_ids() const = 0;
  virtual std::vector<RtpEncodingParameters> init_send_encodings() const = 0;
  // Not owned: receives the send track's events.
  virtual void SetEventObserver(nbr::NBRTrackEventObserver* observer) = 0;
  virtual RtpParameters GetParameters() = 0;
  virtual RTCError SetParameters(const RtpParameters& parameters) = 0;
  // The audio sender's DTMF sender; null for a video sender.
  virtual rtc::scoped_refptr<DtmfSenderInterface> GetDtmfSender() const = 0;
  virtual void SetFrameEncryptor(
      rtc::scoped_refptr<rtc::FrameEncryptor> frame_encryptor) = 0;
  virtual rtc::scoped_refptr<rtc::FrameEncryptor> GetFrameEncryptor() const = 0;
  virtual void set_publish_event_session_id(uint16_t session_id) = 0;
  virtual bool UpdateVideoSendState(int32_t first,
                                    int32_t second,
                                    bool flag) = 0;
  virtual bool UpdateVideoEncodingMode(int32_t mode) = 0;

 protected:
  ~RtpSenderInterface() override = default;
};

}  // namespace vexo

#endif  // PC_RTP_RTP_SENDER_INTERFACE_H_
