// FrameEncryptor: a reference-counted encryptor of whole media frames,
// handed to a sender by the application (end-to-end frame encryption on top
// of the transport's own protection). The senders' adaptors call it for
// their streams.
#ifndef BASE_RTC_FRAME_ENCRYPTOR_H_
#define BASE_RTC_FRAME_ENCRYPTOR_H_

#include <stddef.h>
#include <stdint.h>

#include "base/rtc/frame_decryptor.h"
#include "base/rtc/ref_count.h"

namespace rtc {

class FrameEncryptor : public RefCountInterface {
 public:
  // Encrypt's status on success; every other value is a failure.
  static constexpr int32_t kOk = 0;

  // Encrypts `frame` (`frame_size` octets) of the stream with `ssrc` into
  // `encrypted_frame`, a writable area of `encrypted_capacity` octets, and
  // stores the length written in `*bytes_written`. `additional_data` is
  // authenticated but not encrypted (may be null with size 0). Returns kOk
  // or a failure status; an implementation never writes more than
  // `encrypted_capacity` octets.
  virtual int32_t Encrypt(FrameMediaType media_type,
                          uint32_t ssrc,
                          const uint8_t* additional_data,
                          size_t additional_data_size,
                          const uint8_t* frame,
                          size_t frame_size,
                          uint8_t* encrypted_frame,
                          size_t encrypted_capacity,
                          size_t* bytes_written) = 0;

 protected:
  ~FrameEncryptor() override = default;
};

}  // namespace rtc

#endif  // BASE_RTC_FRAME_ENCRYPTOR_H_
