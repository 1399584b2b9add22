/*
 * The creation settings of the per-stream stages of the media pipelines'
 * network side: FEC generator ("net_fec_generator"), packet recovery
 * ("packet_recovery") and payload encryption ("net_encryption"). The
 * pipelines fill them; the nodes themselves live in the FEC and encryption
 * libraries, which install their factories by name
 * (InstallFecNodeFactories, InstallEncryptionNodeFactories). The packetizer
 * is included here for the pipelines that build all stages together.
 */
#ifndef MEDIA_ENGINE_TRANSPORT_NBR_NET_STAGE_NODES_H_
#define MEDIA_ENGINE_TRANSPORT_NBR_NET_STAGE_NODES_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "media_engine/framework/nbr_node_settings.h"
#include "media_engine/transport/nbr_net_packet_packetiazer_node.h"

namespace nbr {

class NBREncryptionProcessor;

struct NBRNetFecGeneratorSettings : NBRNodeSettings {
  uint32_t stream_index = 0;
};

struct NBRPacketRecoverySettings : NBRNodeSettings {
  // Absent: the node reads the steady clock.
  std::shared_ptr<NbrClock> clock;
};

// The adapter of the application's custom payload cipher for one track (an
// encryption processor of the encryption library).
using NBRCustomEncryptionHandler = NBREncryptionProcessor;

struct NBRNetEncryptionSettings : NBRNodeSettings {
  std::string key;
  int32_t encryption_type = 0;
  std::shared_ptr<NBRCustomEncryptionHandler> custom_handler;
  bool encrypt = true;  // false: decrypt
  // Absent: the node reads the steady clock.
  std::shared_ptr<NbrClock> clock;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRANSPORT_NBR_NET_STAGE_NODES_H_
