/*
 * The per-stream stages of the media pipelines' network side, present with
 * their settings and ports: packetizer ("packet_packetizer"), FEC generator
 * ("net_fec_generator"), packet recovery ("packet_recovery") and payload
 * encryption ("net_encryption"). Packetizing, protecting, recovering and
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

namespace nbr {

struct NBRPacketPacketizerSettings : NBRNodeSettings {
  uint32_t stream_index = 0;
  std::shared_ptr<void> shared_object;
};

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

class NBRNetPacketizerNode : public NBRForwardingNode {
 public:
  NBRNetPacketizerNode(NBRNodeFactory* factory,
                       const NBRPacketPacketizerSettings& settings)
      : NBRForwardingNode(factory), settings_(settings) {}
  const NBRPacketPacketizerSettings& settings() const { return settings_; }

 private:
  const NBRPacketPacketizerSettings settings_;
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

using NBRNetPacketizerNodeFactory =
    NBRSettingsNodeFactory<NBRNetPacketizerNode, NBRPacketPacketizerSettings>;
using NBRNetFecGeneratorNodeFactory =
    NBRSettingsNodeFactory<NBRNetFecGeneratorNode, NBRNetFecGeneratorSettings>;
using NBRPacketRecoveryNodeFactory =
    NBRSettingsNodeFactory<NBRPacketRecoveryNode, NBRPacketRecoverySettings>;
using NBRNetEncryptionNodeFactory =
    NBRSettingsNodeFactory<NBRNetEncryptionNode, NBRNetEncryptionSettings>;

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRANSPORT_NBR_NET_STAGE_NODES_H_
