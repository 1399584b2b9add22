// FrameDecryptor: a reference-counted decryptor of whole media frames,
// handed to a receiver by the application (end-to-end frame encryption on
// top of the transport's own protection). The audio jitter buffer node
// decrypts each packet's payload with it before buffering; the receivers'
// adaptors call it for their streams.
#ifndef BASE_RTC_FRAME_DECRYPTOR_H_
#define BASE_RTC_FRAME_DECRYPTOR_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "base/rtc/ref_count.h"

namespace rtc {

// The media kind a frame belongs to, as the decryptor receives it.
enum class FrameMediaType : int32_t {
  kAudio = 0,
  kVideo = 1,
};

class FrameDecryptor : public RefCountInterface {
 public:
  // Decrypt's status on success; every other value is a failure.
  static constexpr int32_t kOk = 0;

  // Decrypts `encrypted_frame` (`encrypted_size` octets) into `frame`, a
  // writable area of `frame_capacity` octets, and stores the plaintext length
  // in `*bytes_written`. `csrcs` are the contributing sources of the packet
  // carrying the frame; `additional_data` is authenticated but not
  // encrypted (may be null with size 0). Returns kOk or a failure status; an
  // implementation never writes more than `frame_capacity` octets.
  virtual int32_t Decrypt(FrameMediaType media_type,
                          const std::vector<uint32_t>& csrcs,
                          const uint8_t* additional_data,
                          size_t additional_data_size,
                          const uint8_t* encrypted_frame,
                          size_t encrypted_size,
                          uint8_t* frame,
                          size_t frame_capacity,
                          size_t* bytes_written) = 0;

  // The largest plaintext an encrypted frame of `encrypted_size` octets can
  // give.
  virtual size_t GetMaxPlaintextByteSize(FrameMediaType media_type,
                                         size_t encrypted_size) = 0;

 protected:
  ~FrameDecryptor() override = default;
};

}  // namespace rtc

#endif  // BASE_RTC_FRAME_DECRYPTOR_H_
