#include "pc/rtp/sender_encryptor_adaptor.h"

#include <algorithm>
#include <utility>

#include "base/rtc/pc_log.h"

namespace vexo {

SenderEncryptorAdaptorBase::SenderEncryptorAdaptorBase(
    std::vector<std::string> stream_ids,
    rtc::scoped_refptr<rtc::FrameEncryptor> encryptor,
    RtpSenderInterface* sender)
    : stream_ids_(std::move(stream_ids)),
      encryptor_(std::move(encryptor)),
      sender_(sender) {}

std::shared_ptr<nbr::NBRCpuMemory> SenderEncryptorAdaptorBase::Encrypt(
    rtc::FrameMediaType media_type,
    const char* caller,
    const std::string& stream_id,
    const std::shared_ptr<nbr::NBRCpuMemory>& frame) {
  if (std::find(stream_ids_.begin(), stream_ids_.end(), stream_id) ==
      stream_ids_.end()) {
    PC_LOG("rtp_sender", LS_WARNING) << caller << ": No stream_id exists";
    return nullptr;
  }
  if (!encryptor_) {
    PC_LOG("rtp_sender", LS_WARNING)
        << caller << ": no frame encryptor, frame dropped";
    return nullptr;
  }
  uint32_t ssrc = sender_ ? sender_->ssrc() : 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (frame && frame->size() > 0) {
    data = frame->data();
    size = static_cast<size_t>(frame->size());
  }
  const size_t capacity = size + kEncryptionOverhead;
  auto out = std::make_shared<nbr::NBRCpuMemory>(capacity);
  if (out->capacity() < capacity) {
    PC_LOG("rtp_sender", LS_WARNING)
        << caller << ": no memory for the encrypted frame, frame dropped";
    return nullptr;
  }
  size_t written = 0;
  int32_t status = encryptor_->Encrypt(media_type, ssrc, nullptr, 0, data, size,
                                       out->mutable_data(), capacity, &written);
  if (status != rtc::FrameEncryptor::kOk || written > capacity) {
    PC_LOG("rtp_sender", LS_WARNING)
        << caller << ": encryption failed with status " << status
        << ", written " << written << ", frame dropped";
    return nullptr;
  }
  out->set_size(written);
  return out;
}

std::shared_ptr<nbr::NBRCpuMemory>
AudioSenderEncryptorAdaptor::on_audio_stream_encyption(
    const std::string& stream_id,
    std::shared_ptr<nbr::NBRCpuMemory> frame) {
  return Encrypt(rtc::FrameMediaType::kAudio,
                 "AudioSenderEncryptorAdaptor::on_audio_stream_encyption",
                 stream_id, frame);
}

std::shared_ptr<nbr::NBRCpuMemory>
VideoSenderEncryptorAdaptor::on_video_stream_encyption(
    const std::string& stream_id,
    std::shared_ptr<nbr::NBRCpuMemory> frame) {
  return Encrypt(rtc::FrameMediaType::kVideo,
                 "VideoSenderEncryptorAdaptor::on_video_stream_encyption",
                 stream_id, frame);
}

}  // namespace vexo
