// The media engine's per-stream crypto callbacks: whole frames, identified by
// their stream id, handed to an object that encrypts (send side) or decrypts
// (receive side) them. Each callback answers the frame to pass on; an empty
// handle drops the frame. The defaults pass the frame on unchanged.
#ifndef PC_RTP_STREAM_CRYPTO_HANDLER_H_
#define PC_RTP_STREAM_CRYPTO_HANDLER_H_

#include <memory>
#include <string>
#include <utility>

#include "media_engine/framework/nbr_memory.h"

namespace vexo {

class StreamCryptoHandler {
 public:
  virtual ~StreamCryptoHandler() = default;

  virtual std::shared_ptr<nbr::NBRCpuMemory> on_video_stream_encyption(
      const std::string& stream_id,
      std::shared_ptr<nbr::NBRCpuMemory> frame) {
    (void)stream_id;
    return frame;
  }
  virtual std::shared_ptr<nbr::NBRCpuMemory> on_audio_stream_encyption(
      const std::string& stream_id,
      std::shared_ptr<nbr::NBRCpuMemory> frame) {
    (void)stream_id;
    return frame;
  }
  virtual std::shared_ptr<nbr::NBRCpuMemory> on_video_stream_decyption(
      const std::string& stream_id,
      std::shared_ptr<nbr::NBRCpuMemory> frame) {
    (void)stream_id;
    return frame;
  }
  virtual std::shared_ptr<nbr::NBRCpuMemory> on_audio_stream_decyption(
      const std::string& stream_id,
      std::shared_ptr<nbr::NBRCpuMemory> frame) {
    (void)stream_id;
    return frame;
  }
};

}  // namespace vexo

#endif  // PC_RTP_STREAM_CRYPTO_HANDLER_H_
