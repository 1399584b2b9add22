#include "video/nodes/nbr_video_nodes.h"

#include <gtest/gtest.h>

#include "media_engine/nbr_builtin_node_factories.h"
#include "media_engine/nbr_global_context.h"
#include "media_engine/nbr_message_manager.h"
#include "media_engine/nbr_pipeline.h"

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
  EXPECT_TRUE(encode->supported_codecs().empty());
  for (const char* name : kVideoNodeNames)
    NBRInstallNodeFactoryMaker(name, nullptr);
}

TEST(VideoNodesTest, EncodeNodeForwardsOnlyPassThroughEncodedFrames) {
  NBRVideoEncodeNodeFactory factory;
  NBRVideoEncodeNodeSettings settings;
  settings.name = "VEncE7_0";
  settings.pass_through = true;
  std::unique_ptr<NBRNode> pass = factory.create(&settings);
  NBRNode sink;
  NBRNode::connect(pass.get(), {}, &sink, {}, 2);
  pass->set_state(kReady);
  sink.set_state(kReady);
  std::unique_ptr<NBRBuffer> encoded = NBRBuffer::Create(kEncodedVideo);
  // The sink's base node answers 1000: the frame reached it.
  EXPECT_EQ(kTransferNotHandled, pass->on_push(nullptr, encoded));
  std::unique_ptr<NBRBuffer> raw = NBRBuffer::Create(kRawVideo);
  EXPECT_EQ(kTransferNotHandled, pass->on_push(nullptr, raw));
  EXPECT_EQ(1u, pass->first_output_port()->transfer_count());

  settings.pass_through = false;
  std::unique_ptr<NBRNode> full = factory.create(&settings);
  NBRNode::connect(full.get(), {}, &sink, {}, 2);
  full->set_state(kReady);
  encoded = NBRBuffer::Create(kEncodedVideo);
  full->on_push(nullptr, encoded);
  EXPECT_EQ(0u, full->first_output_port()->transfer_count());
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
