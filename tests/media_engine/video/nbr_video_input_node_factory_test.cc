#include "media_engine/video/nbr_video_input_node_factory.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/video/nbr_video_source_proxy.h"

namespace nbr {
namespace nbr_video_input_node_factory_test {

// A camera source that counts the sinks registered with it, so that a test
// sees which source a node is on.
class CountingCamera : public NBRVideoIdleSource {
 public:
  explicit CountingCamera(std::shared_ptr<std::vector<CountingCamera*>> made)
      : made_(std::move(made)) {
    made_->push_back(this);
  }
  ~CountingCamera() override {
    for (auto& entry : *made_) {
      if (entry == this)
        entry = nullptr;
    }
  }
  int register_source_callback(vexo::NBRVideoSourceCallback* sink) override {
    sinks.push_back(sink);
    return 0;
  }
  int deregister_source_callback(vexo::NBRVideoSourceCallback* sink) override {
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
      if (*it == sink) {
        sinks.erase(it);
        break;
      }
    }
    return 0;
  }
  std::vector<vexo::NBRVideoSourceCallback*> sinks;

 private:
  // Shared: the factory deletes its sources after its derived parts went.
  std::shared_ptr<std::vector<CountingCamera*>> made_;
};

class TestFactory : public NBRVideoInputNodeFactory {
 public:
  std::vector<CountingCamera*>& made() { return *made_; }
  std::vector<NBRVideoCameraDevice> devices{{"front", "Front"},
                                            {"back", "Back"}};
  int enumerations = 0;

 protected:
  std::unique_ptr<vexo::VideoCaptureSource> MakeCameraSource() override {
    return std::make_unique<CountingCamera>(made_);
  }
  std::vector<NBRVideoCameraDevice> EnumerateCameras() override {
    ++enumerations;
    return devices;
  }

 private:
  std::shared_ptr<std::vector<CountingCamera*>> made_ =
      std::make_shared<std::vector<CountingCamera*>>();
};

VideoInputNodeParams Camera(const std::string& id) {
  VideoInputNodeParams params;
  params.source_kind = kVideoInputCamera;
  params.camera_unique_id = id;
  return params;
}

NBRVideoInputNode* AsInput(const std::unique_ptr<NBRNode>& node) {
  return dynamic_cast<NBRVideoInputNode*>(node.get());
}

TEST(NBRVideoInputNodeFactoryTest, SourcesByKind) {
  NBRVideoInputNodeFactory factory;
  // The default camera enumeration has one device with an empty id.
  VideoInputNodeParams camera = Camera("");
  std::unique_ptr<NBRNode> node = factory.create(&camera);
  ASSERT_NE(nullptr, AsInput(node));
  EXPECT_EQ(1u, factory.camera_source_count());
  EXPECT_EQ(AsInput(node), factory.node_of_camera(""));

  struct Case {
    int32_t kind;
    bool made;
  };
  NBRVideoRelaySource relay;
  const Case cases[] = {{kVideoInputScreen, false},
                        {kVideoInputFile, false},
                        {kVideoInputExternal, true},
                        {9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    VideoInputNodeParams params;
    params.source_kind = c.kind;
    params.file_path = "/tmp/x.yuv";
    params.external_source = &relay;
    std::unique_ptr<NBRNode> made = factory.create(&params);
    EXPECT_EQ(c.made, made != nullptr);
    if (made) {
      EXPECT_EQ(&relay, AsInput(made)->source());
      EXPECT_TRUE((relay.sink() != nullptr));
    }
  }
  EXPECT_EQ(&relay, factory.external_source());
  EXPECT_FALSE((relay.sink() != nullptr));

  VideoInputNodeParams external;
  external.source_kind = kVideoInputExternal;
  EXPECT_EQ(nullptr, factory.create(&external));
}

TEST(NBRVideoInputNodeFactoryTest, CamerasShareOneSourcePerId) {
  TestFactory factory;
  VideoInputNodeParams first = Camera("");
  std::unique_ptr<NBRNode> a = factory.create(&first);
  std::unique_ptr<NBRNode> b = factory.create(&first);
  VideoInputNodeParams back = Camera("back");
  std::unique_ptr<NBRNode> c = factory.create(&back);
  EXPECT_EQ(1, factory.enumerations);
  ASSERT_EQ(2u, factory.made().size());
  // The empty id stands for the first camera.
  EXPECT_EQ(factory.get_camera_source("front"), AsInput(a)->source());
  EXPECT_EQ(AsInput(a)->source(), AsInput(b)->source());
  EXPECT_EQ(2u, factory.made()[0]->sinks.size());
  EXPECT_EQ(AsInput(b), factory.node_of_camera("front"));
  EXPECT_EQ(AsInput(c), factory.node_of_camera("back"));
  EXPECT_EQ("back", factory.camera_id_of(AsInput(c)->source()));
  EXPECT_EQ("", factory.camera_id_of(nullptr));
}

TEST(NBRVideoInputNodeFactoryTest, NoCameraMeansNoNode) {
  TestFactory factory;
  factory.devices.clear();
  VideoInputNodeParams first = Camera("");
  EXPECT_EQ(nullptr, factory.create(&first));
  EXPECT_EQ(nullptr, factory.get_camera_source(""));
  EXPECT_EQ(0u, factory.camera_source_count());
}

TEST(NBRVideoInputNodeFactoryTest, SwitchCameraRefusals) {
  TestFactory factory;
  VideoInputNodeParams front = Camera("front");
  std::unique_ptr<NBRNode> node = factory.create(&front);
  vexo::VideoCaptureSource* before = AsInput(node)->source();
  EXPECT_FALSE(factory.SwitchCamera("front", "front"));
  EXPECT_FALSE(factory.SwitchCamera("front", ""));
  EXPECT_FALSE(factory.SwitchCamera("side", "back"));
  EXPECT_EQ(before, AsInput(node)->source());
  EXPECT_EQ(1u, factory.camera_source_count());
}

// Two nodes over one camera: switching the second one must not free the
// source the first is still registered with (run under ASan).
TEST(NBRVideoInputNodeFactoryTest, SwitchCameraOverTwoNodesKeepsTheOldSource) {
  TestFactory factory;
  VideoInputNodeParams front = Camera("front");
  std::unique_ptr<NBRNode> first = factory.create(&front);
  std::unique_ptr<NBRNode> second = factory.create(&front);
  CountingCamera* old_camera = factory.made()[0];
  ASSERT_EQ(0, second->set_state(kReady));
  ASSERT_EQ(0, second->set_state(kPlaying));

  EXPECT_TRUE(factory.SwitchCamera("front", "back"));
  EXPECT_EQ(AsInput(second), factory.node_of_camera("back"));
  EXPECT_EQ(nullptr, factory.node_of_camera("front"));
  EXPECT_EQ(kPlaying, second->state());
  ASSERT_EQ(2u, factory.made().size());
  CountingCamera* new_camera = factory.made()[1];
  EXPECT_EQ(new_camera, AsInput(second)->source());
  EXPECT_EQ(1u, new_camera->sinks.size());
  // The old source is retired, still alive, with only the first node on it.
  EXPECT_EQ(1u, factory.retired_source_count());
  EXPECT_EQ(old_camera, factory.made()[0]);
  EXPECT_EQ(1u, old_camera->sinks.size());
  EXPECT_EQ(1u, factory.camera_source_count());
  // The first node deregisters from the retired source as it goes.
  first.reset();
  EXPECT_TRUE(old_camera->sinks.empty());
  second.reset();
  EXPECT_TRUE(new_camera->sinks.empty());
  // A node that went is no longer switched.
  EXPECT_FALSE(factory.SwitchCamera("back", "front"));
}

// A node that outlives its factory does not call back into it.
TEST(NBRVideoInputNodeFactoryTest, NodeOutlivingTheFactory) {
  NBRVideoRelaySource relay;
  std::unique_ptr<NBRNode> node;
  {
    NBRVideoInputNodeFactory factory;
    VideoInputNodeParams external;
    external.source_kind = kVideoInputExternal;
    external.external_source = &relay;
    node = factory.create(&external);
    ASSERT_NE(nullptr, node);
  }
  node.reset();
  EXPECT_FALSE((relay.sink() != nullptr));
}

}  // namespace nbr_video_input_node_factory_test
}  // namespace nbr
