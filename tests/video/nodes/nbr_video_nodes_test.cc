#include "video/nodes/nbr_video_nodes.h"

#include <gtest/gtest.h>

#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_builtin_node_factories.h"

namespace nbr {
namespace {

const char* const kVideoNodeNames[] = {
    "video_input",  "video_encode", "video_preanalysis",      "video_decode",
    "video_render", "video_metric", "video_ext_stream_decode"};

TEST(VideoNodesTest, InstalledFactoriesJoinTheBuiltinTable) {
  NBRNodeFactoryRegistry before;
  RegisterBuiltinNodeFactories(&before);
  for (const char* name : kVideoNodeNames)
    EXPECT_EQ(nullptr, before.find(name)) << name;

  InstallVideoNodeFactories();
  NBRNodeFactoryRegistry registry;
  RegisterBuiltinNodeFactories(&registry);
  NBRGlobalContext context(0);
  NBRMessageManager manager;
  NBRPipeline pipeline(&registry, &context, "p", &manager, nullptr);
  for (const char* name : kVideoNodeNames) {
    EXPECT_NE(nullptr, pipeline.create_node(name, name, nullptr)) << name;
  }
  EXPECT_EQ(nullptr, pipeline.create_node("x", "video_unknown", nullptr));
  auto* encode =
      dynamic_cast<NBRCodecListNodeFactory*>(registry.find("video_encode"));
  ASSERT_NE(nullptr, encode);
  EXPECT_FALSE(encode->supported_codecs().empty());
  for (const char* name : kVideoNodeNames)
    NBRInstallNodeFactoryMaker(name, nullptr);
}

TEST(VideoNodesTest, DecodeNodeKeepsSurface) {
  NBRSettingsNodeFactory<NBRVideoDecodeNode, NBRVideoDecodeNodeSettings>
      factory;
  std::unique_ptr<NBRNode> node = factory.create(nullptr);
  auto* ops = dynamic_cast<NBRDecoderSurfaceOps*>(node.get());
  ASSERT_NE(nullptr, ops);
  int surface = 0;
  ops->set_surface(&surface);
  EXPECT_EQ(&surface, static_cast<NBRVideoDecodeNode*>(node.get())->surface());
}

}  // namespace
}  // namespace nbr
