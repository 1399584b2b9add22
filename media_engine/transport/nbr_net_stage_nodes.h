/*
 * The per-stream stages of the media pipelines' network side, present with
 * their settings and ports (the packetizer has a file of its own and is
 * included here for the node factories): FEC generator
 * ("net_fec_generator"), packet recovery ("packet_recovery") and payload
 * encryption ("net_encryption"). Protecting, recovering and
 * encrypting are not available in this build: each stage hands a pushed
 * buffer on unchanged (and serves pulls from upstream), except the
 * encryption stage: it drops what it cannot encrypt or decrypt and reports
 * once that it is not available.
 */
#ifndef MEDIA_ENGINE_TRANSPORT_NBR_NET_STAGE_NODES_H_
#define MEDIA_ENGINE_TRANSPORT_NBR_NET_STAGE_NODES_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "media_engine/nbr_forwarding_node.h"
#include "media_engine/nbr_node_settings.h"
#include "media_engine/transport/nbr_net_packet_packetiazer_node.h"

namespace nbr {

struct NBRNetFecGeneratorSettings : NBRNodeSettings {
  uint32_t stream_index = 0;
};

struct NBRPacketRecoverySettings : NBRNodeSettings {};

// Custom payload cipher supplied by the application.
class NBRCustomEncryptionHandler {
 public:
  virtual ~NBRCustomEncryptionHandler() = default;
};

struct NBRNetEncryptionSettings : NBRNodeSettings {
  std::string key;
  int32_t encryption_type = 0;
  std::shared_ptr<NBRCustomEncryptionHandler> custom_handler;
  bool encrypt = true;  // false: decrypt
};

class NBRNetFecGeneratorNode : public NBRForwardingNode {
 public:
  NBRNetFecGeneratorNode(NBRNodeFactory* factory,
                         const NBRNetFecGeneratorSettings& settings)
      : NBRForwardingNode(factory), settings_(settings) {}
  const NBRNetFecGeneratorSettings& settings() const { return settings_; }

 protected:
  // A buffer goes out on the first port of its own pipeline id (the link to
  // the transport pipeline), else the first port.
  NBROutputPort* forward_port(NBRInputPort* from,
                              const NBRBuffer& buffer) override;

 private:
  const NBRNetFecGeneratorSettings settings_;
};

class NBRPacketRecoveryNode : public NBRForwardingNode {
 public:
  NBRPacketRecoveryNode(NBRNodeFactory* factory,
                        const NBRPacketRecoverySettings& /*settings*/)
      : NBRForwardingNode(factory) {}
};

class NBRNetEncryptionNode : public NBRForwardingNode {
 public:
  NBRNetEncryptionNode(NBRNodeFactory* factory,
                       const NBRNetEncryptionSettings& settings)
      : NBRForwardingNode(factory), settings_(settings) {}
  const NBRNetEncryptionSettings& settings() const { return settings_; }

  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

 private:
  const NBRNetEncryptionSettings settings_;
};

using NBRNetFecGeneratorNodeFactory =
    NBRSettingsNodeFactory<NBRNetFecGeneratorNode, NBRNetFecGeneratorSettings>;
using NBRPacketRecoveryNodeFactory =
    NBRSettingsNodeFactory<NBRPacketRecoveryNode, NBRPacketRecoverySettings>;
using NBRNetEncryptionNodeFactory =
    NBRSettingsNodeFactory<NBRNetEncryptionNode, NBRNetEncryptionSettings>;

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRANSPORT_NBR_NET_STAGE_NODES_H_
