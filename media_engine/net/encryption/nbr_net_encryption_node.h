/*
 * NBRNetEncryptionNode ("net_encryption", named "NEnc" to encrypt and
 * "NEncD" to decrypt): encrypts media on the sending side and decrypts it on
 * the receiving side. Encoded video frames (kind 2) are processed whole
 * (memory block 0, the bitstream); RTP packets (kind 5) only in their
 * payload, the header and its extensions staying clear. Other kinds are
 * dropped. The cipher is the processor made from the type, key and custom
 * adapter of the node's settings (CreateEncryptionProcessor); without one
 * (type 1 and no adapter) buffers pass through.
 *
 * A buffer the processor refuses is dropped with 1002; so is every buffer
 * while the node is not playing. The longest processing time goes into the
 * pipeline's network statistics. The node runs on its pipeline's thread.
 *
 * InstallEncryptionNodeFactories installs the factory into the media
 * engine's table by name; NBRCustomEncryptionAdapter wraps the
 * application's handler for one track.
 */
#ifndef MEDIA_ENGINE_NET_ENCRYPTION_NBR_NET_ENCRYPTION_NODE_H_
#define MEDIA_ENGINE_NET_ENCRYPTION_NBR_NET_ENCRYPTION_NODE_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "base/media/nbr_clock.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/net/encryption/nbr_encryption_processor.h"
#include "media_engine/transport/nbr_net_stage_nodes.h"

namespace vexortc {
class IEncryptHandler;
}

namespace nbr {

class NBRNetworkStatistics;

// The result of a dropped buffer.
constexpr int32_t kEncryptionDropped = 1002;

class NBRNetEncryptionNode : public NBRNode {
 public:
  NBRNetEncryptionNode(NBRNodeFactory* factory,
                       const NBRNetEncryptionSettings& settings);
  ~NBRNetEncryptionNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override;
  int32_t on_push_batch(NBRInputPort* port, NBRBufferBatch& batch) override;

  bool encrypts() const { return encrypt_; }
  bool has_processor() const { return processor_ != nullptr; }

 private:
  // The processed buffer, or null when it is dropped.
  std::unique_ptr<NBRBuffer> Process(std::unique_ptr<NBRBuffer> buffer);
  std::shared_ptr<NBRCpuMemory> Run(const std::shared_ptr<NBRCpuMemory>& in);

  NBRNetworkStatistics* statistics_ = nullptr;
  std::shared_ptr<NBREncryptionProcessor> processor_;
  const bool encrypt_;
  const std::shared_ptr<NbrClock> clock_;
};

using NBRNetEncryptionNodeFactory =
    NBRSettingsNodeFactory<NBRNetEncryptionNode, NBRNetEncryptionSettings>;

// The application's custom handler for the payloads of one track (audio for
// track kinds 0 and 1, video for 2 and 3). The handler writes into an output
// of the input's size plus kCustomEncryptionSlack octets; a result of 0, a
// negative length or one beyond that room is a failure (null).
class NBRCustomEncryptionAdapter : public NBREncryptionProcessor {
 public:
  static constexpr size_t kCustomEncryptionSlack = 1024;

  NBRCustomEncryptionAdapter(std::string stream_id,
                             vexortc::IEncryptHandler* handler,
                             bool video);
  std::shared_ptr<NBRCpuMemory> Encrypt(
      const std::shared_ptr<NBRCpuMemory>& input) override;
  std::shared_ptr<NBRCpuMemory> Decrypt(
      const std::shared_ptr<NBRCpuMemory>& input) override;

  const std::string& stream_id() const { return stream_id_; }
  bool video() const { return video_; }

  // The adapter of a track kind (0, 1 audio; 2, 3 video); null without a
  // handler.
  static std::shared_ptr<NBREncryptionProcessor> ForTrack(
      int32_t track_kind,
      const std::string& stream_id,
      vexortc::IEncryptHandler* handler);

 private:
  std::shared_ptr<NBRCpuMemory> Call(const std::shared_ptr<NBRCpuMemory>& in,
                                     bool encrypt);

  const std::string stream_id_;
  vexortc::IEncryptHandler* const handler_;
  const bool video_;
};

// Installs the factory of "net_encryption" into the media engine's table.
// Call before the first media engine is made.
void InstallEncryptionNodeFactories();

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_ENCRYPTION_NBR_NET_ENCRYPTION_NODE_H_
