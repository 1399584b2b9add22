// The encryptor adaptors of the RTP senders: for the streams of one sender
// they answer the media engine's encryption callback by running the
// sender's frame encryptor over each frame.
//
// The encryptor gets an output area of the frame's size plus
// kEncryptionOverhead octets; an encryptor that needs more fails. A frame
// whose encryption fails (status not kOk, or a length beyond the area) is
// dropped with a warning (empty handle): it is never passed on unprotected.
// The callbacks may run on any thread; the SSRC query blocks the caller
// until the sender's worker thread has answered.
#ifndef PC_RTP_SENDER_ENCRYPTOR_ADAPTOR_H_
#define PC_RTP_SENDER_ENCRYPTOR_ADAPTOR_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/frame_encryptor.h"
#include "base/rtc/scoped_refptr.h"
#include "pc/rtp/rtp_sender_interface.h"
#include "pc/rtp/stream_crypto_handler.h"

namespace vexo {

class SenderEncryptorAdaptorBase : public StreamCryptoHandler {
 public:
  // Room the encryptor may add to a frame (IV, authentication tag, headers).
  static constexpr size_t kEncryptionOverhead = 256;

  SenderEncryptorAdaptorBase(std::vector<std::string> stream_ids,
                             rtc::scoped_refptr<rtc::FrameEncryptor> encryptor,
                             RtpSenderInterface* sender);

  const std::vector<std::string>& stream_ids() const { return stream_ids_; }

 protected:
  // Null (logged with `caller`) for an unknown stream or a failed
  // encryption; otherwise the encrypted frame.
  std::shared_ptr<nbr::NBRCpuMemory> Encrypt(
      rtc::FrameMediaType media_type,
      const char* caller,
      const std::string& stream_id,
      const std::shared_ptr<nbr::NBRCpuMemory>& frame);

 private:
  const std::vector<std::string> stream_ids_;
  const rtc::scoped_refptr<rtc::FrameEncryptor> encryptor_;
  RtpSenderInterface* const sender_;
};

class AudioSenderEncryptorAdaptor : public SenderEncryptorAdaptorBase {
 public:
  using SenderEncryptorAdaptorBase::SenderEncryptorAdaptorBase;
  std::shared_ptr<nbr::NBRCpuMemory> on_audio_stream_encyption(
      const std::string& stream_id,
      std::shared_ptr<nbr::NBRCpuMemory> frame) override;
};

class VideoSenderEncryptorAdaptor : public SenderEncryptorAdaptorBase {
 public:
  using SenderEncryptorAdaptorBase::SenderEncryptorAdaptorBase;
  std::shared_ptr<nbr::NBRCpuMemory> on_video_stream_encyption(
      const std::string& stream_id,
      std::shared_ptr<nbr::NBRCpuMemory> frame) override;
};

}  // namespace vexo

#endif  // PC_RTP_SENDER_ENCRYPTOR_ADAPTOR_H_
