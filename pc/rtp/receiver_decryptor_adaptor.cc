#include "pc/rtp/receiver_decryptor_adaptor.h"

#include <algorithm>
#include <utility>

#include "base/rtc/pc_log.h"

namespace vexo {

ReceiverDecryptorAdaptorBase::ReceiverDecryptorAdaptorBase(
    std::vector<std::string> stream_ids,
    rtc::scoped_refptr<rtc::FrameDecryptor> decryptor,
    RtpReceiverInterface* receiver)
    : stream_ids_(std::move(stream_ids)),
      decryptor_(std::move(decryptor)),
      receiver_(receiver) {}

std::shared_ptr<nbr::NBRCpuMemory> ReceiverDecryptorAdaptorBase::Decrypt(
    rtc::FrameMediaType media_type,
    const char* caller,
    const std::string& stream_id,
    const std::shared_ptr<nbr::NBRCpuMemory>& frame) {
  if (std::find(stream_ids_.begin(), stream_ids_.end(), stream_id) ==
      stream_ids_.end()) {
    PC_LOG("rtp_receiver", LS_WARNING) << caller << ": No stream_id exists.";
    return nullptr;
  }
  if (!decryptor_) {
    PC_LOG("rtp_receiver", LS_WARNING)
        << caller << ": no frame decryptor, frame dropped";
    return nullptr;
  }
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (frame && frame->size() > 0) {
    data = frame->data();
    size = static_cast<size_t>(frame->size());
  }
  // One octet at least, so an empty frame still gets a valid area.
  const size_t capacity = size > 0 ? size : 1;
  auto out = std::make_shared<nbr::NBRCpuMemory>(capacity);
  if (out->capacity() < capacity) {
    PC_LOG("rtp_receiver", LS_WARNING)
        << caller << ": no memory for the decrypted frame, frame dropped";
    return nullptr;
  }
  size_t written = 0;
  int32_t status = decryptor_->Decrypt(media_type, {}, nullptr, 0, data, size,
                                       out->mutable_data(), size, &written);
  if (status != rtc::FrameDecryptor::kOk || written > size) {
    PC_LOG("rtp_receiver", LS_WARNING)
        << caller << ": decryption failed with status " << status
        << ", written " << written << ", frame dropped";
    return nullptr;
  }
  out->set_size(written);
  return out;
}

std::shared_ptr<nbr::NBRCpuMemory>
AudioReceiverDecryptorAdaptor::on_audio_stream_decyption(
    const std::string& stream_id,
    std::shared_ptr<nbr::NBRCpuMemory> frame) {
  return Decrypt(rtc::FrameMediaType::kAudio,
                 "AudioReceiverDecryptorAdaptor::on_audio_stream_decyption",
                 stream_id, frame);
}

std::shared_ptr<nbr::NBRCpuMemory>
VideoReceiverDecryptorAdaptor::on_video_stream_decyption(
    const std::string& stream_id,
    std::shared_ptr<nbr::NBRCpuMemory> frame) {
  return Decrypt(rtc::FrameMediaType::kVideo,
                 "VideoReceiverDecryptorAdaptor::on_video_stream_decyption",
                 stream_id, frame);
}

}  // namespace vexo
