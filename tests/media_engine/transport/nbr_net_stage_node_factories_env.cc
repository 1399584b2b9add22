// The media engine's tests build pipelines with their FEC and encryption
// stages and their video nodes: the libraries of those nodes install their
// factories once, as the peer connection factory does when it makes a media
// engine (a pipeline missing one of its nodes is refused).
#include "gtest/gtest.h"
#include "media_engine/net/encryption/nbr_net_encryption_node.h"
#include "media_engine/net/fec/nbr_net_fec_generator_node.h"
#include "video/nodes/nbr_video_nodes.h"

namespace nbr {
namespace nbr_net_stage_node_factories_env {

class StageNodeFactoriesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    InstallFecNodeFactories();
    InstallEncryptionNodeFactories();
    InstallVideoNodeFactories();
  }
};

const ::testing::Environment* const kStageNodeFactoriesEnvironment =
    ::testing::AddGlobalTestEnvironment(new StageNodeFactoriesEnvironment);

}  // namespace nbr_net_stage_node_factories_env
}  // namespace nbr
