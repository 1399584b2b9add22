/*
 * The media payload encryption context of a track: the application's
 * custom encryption handler for one stream, in an audio and a video
 * variant. The media engine makes one per track when it encrypts media
 * with the application's handler and keeps it in the track configuration;
 * the track's pipelines hand it to their payload encryption nodes as their
 * custom handler.
 *
 * The cipher library sits above the media engine: it may install a maker
 * of contexts of its own (NBRInstallPayloadEncryptionContextMaker); without
 * one the engine makes these plain contexts. A plain context hands each
 * payload to the media engine's custom payload cipher when the engine was
 * given one (the engine layer's bridge to the application's handler);
 * without a cipher it refuses every buffer, so media is dropped rather than
 * sent in the clear. Installation is process wide and guarded by a mutex.
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_PAYLOAD_ENCRYPTION_CONTEXT_H_
#define MEDIA_ENGINE_TRACKS_NBR_PAYLOAD_ENCRYPTION_CONTEXT_H_

#include <functional>
#include <memory>
#include <string>

#include "media_engine/net/encryption/nbr_encryption_processor.h"
#include "media_engine/transport/nbr_net_stage_nodes.h"

namespace nbr {

// The media engine's view of the application's custom encryption: one per
// media engine, shared by its tracks, called on the media threads. A null
// result drops the payload.
class NBRCustomPayloadCipher {
 public:
  virtual ~NBRCustomPayloadCipher() = default;
  virtual std::shared_ptr<NBRCpuMemory> EncryptPayload(
      bool video,
      const std::shared_ptr<NBRCpuMemory>& input) = 0;
  virtual std::shared_ptr<NBRCpuMemory> DecryptPayload(
      bool video,
      const std::shared_ptr<NBRCpuMemory>& input) = 0;
};

class NBRPayloadEncryptionContext : public NBRCustomEncryptionHandler {
 public:
  // `custom_handler` is the media engine's encryption handler: null or an
  // NBRCustomPayloadCipher (not owned; it outlives the engine's tracks).
  NBRPayloadEncryptionContext(bool video,
                              std::string stream_id,
                              void* custom_handler);
  ~NBRPayloadEncryptionContext() override;

  // Through the engine's cipher; without one null, the buffer is dropped.
  std::shared_ptr<NBRCpuMemory> Encrypt(
      const std::shared_ptr<NBRCpuMemory>& input) override;
  std::shared_ptr<NBRCpuMemory> Decrypt(
      const std::shared_ptr<NBRCpuMemory>& input) override;

  bool video() const { return video_; }
  const std::string& stream_id() const { return stream_id_; }
  // The application's handler (not owned).
  void* custom_handler() const { return custom_handler_; }

 private:
  const bool video_;
  const std::string stream_id_;
  void* const custom_handler_;
};

class NBRAudioPayloadEncryptionContext : public NBRPayloadEncryptionContext {
 public:
  NBRAudioPayloadEncryptionContext(std::string stream_id, void* custom_handler)
      : NBRPayloadEncryptionContext(false,
                                    std::move(stream_id),
                                    custom_handler) {}
};

class NBRVideoPayloadEncryptionContext : public NBRPayloadEncryptionContext {
 public:
  NBRVideoPayloadEncryptionContext(std::string stream_id, void* custom_handler)
      : NBRPayloadEncryptionContext(true,
                                    std::move(stream_id),
                                    custom_handler) {}
};

using NBRPayloadEncryptionContextMaker =
    std::function<std::shared_ptr<NBRPayloadEncryptionContext>(
        bool video,
        const std::string& stream_id,
        void* custom_handler)>;

// Installs (or, with an empty maker, removes) the maker of contexts.
void NBRInstallPayloadEncryptionContextMaker(
    NBRPayloadEncryptionContextMaker maker);

// The installed maker's context, or a plain one of the kind.
std::shared_ptr<NBRPayloadEncryptionContext> NBRMakePayloadEncryptionContext(
    bool video,
    const std::string& stream_id,
    void* custom_handler);

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_PAYLOAD_ENCRYPTION_CONTEXT_H_
