// The decryptor adaptors of the RTP receivers: for the streams of one
// receiver they answer the media engine's decryption callback by running
// the receiver's frame decryptor over each frame.
//
// The decryptor gets an output area of the encrypted frame's size (a
// plaintext is never longer). A frame whose decryption fails (status not
// kOk, or a length beyond the area) is dropped with a warning (empty
// handle): it is never passed on undecrypted. The callbacks may run on any
// thread; they read only fields fixed at construction.
#ifndef PC_RTP_RECEIVER_DECRYPTOR_ADAPTOR_H_
#define PC_RTP_RECEIVER_DECRYPTOR_ADAPTOR_H_

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/frame_decryptor.h"
#include "base/rtc/scoped_refptr.h"
#include "pc/rtp/stream_crypto_handler.h"

namespace vexo {

class RtpReceiverInterface;

class ReceiverDecryptorAdaptorBase : public StreamCryptoHandler {
 public:
  ReceiverDecryptorAdaptorBase(
      std::vector<std::string> stream_ids,
      rtc::scoped_refptr<rtc::FrameDecryptor> decryptor,
      RtpReceiverInterface* receiver);

  const std::vector<std::string>& stream_ids() const { return stream_ids_; }
  RtpReceiverInterface* receiver() const { return receiver_; }

 protected:
  std::shared_ptr<nbr::NBRCpuMemory> Decrypt(
      rtc::FrameMediaType media_type,
      const char* caller,
      const std::string& stream_id,
      const std::shared_ptr<nbr::NBRCpuMemory>& frame);

 private:
  const std::vector<std::string> stream_ids_;
  const rtc::scoped_refptr<rtc::FrameDecryptor> decryptor_;
  RtpReceiverInterface* const receiver_;
};

class AudioReceiverDecryptorAdaptor : public ReceiverDecryptorAdaptorBase {
 public:
  using ReceiverDecryptorAdaptorBase::ReceiverDecryptorAdaptorBase;
  std::shared_ptr<nbr::NBRCpuMemory> on_audio_stream_decyption(
      const std::string& stream_id,
      std::shared_ptr<nbr::NBRCpuMemory> frame) override;
};

class VideoReceiverDecryptorAdaptor : public ReceiverDecryptorAdaptorBase {
 public:
  using ReceiverDecryptorAdaptorBase::ReceiverDecryptorAdaptorBase;
  std::shared_ptr<nbr::NBRCpuMemory> on_video_stream_decyption(
      const std::string& stream_id,
      std::shared_ptr<nbr::NBRCpuMemory> frame) override;
};

}  // namespace vexo

#endif  // PC_RTP_RECEIVER_DECRYPTOR_ADAPTOR_H_
