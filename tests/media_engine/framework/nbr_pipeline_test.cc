#include "media_engine/framework/nbr_pipeline.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

using Journal = std::vector<std::string>;

// Writes "name:from>to" for every hook call and answers a fixed result.
class JournalNode : public NBRNode {
 public:
  JournalNode(Journal* journal, int32_t result)
      : journal_(journal), result_(result) {}
  int32_t on_state_change(int32_t from, int32_t to) override {
    journal_->push_back(name() + ":" + std::to_string(from) + ">" +
                        std::to_string(to));
    return to == kPlaying ? result_ : 0;
  }
  int32_t on_message(const NBRMessage& message) override {
    journal_->push_back(name() + ":msg" + std::to_string(message.type()));
    return 0;
  }

 private:
  Journal* journal_;
  int32_t result_;
};

class JournalFactory : public NBRNodeFactory {
 public:
  explicit JournalFactory(Journal* journal) : journal_(journal) {}
  std::unique_ptr<NBRNode> create(void* argument) override {
    if (argument)
      return nullptr;
    return std::make_unique<JournalNode>(journal_, 0);
  }

 private:
  Journal* journal_;
};

TEST(NBRCompositeNodeTest, StatesRunOverChildrenInOrder) {
  Journal journal;
  NBRCompositeNode composite(nullptr, nullptr, "comp");
  auto a = std::make_unique<JournalNode>(&journal, 0);
  a->set_name("a");
  auto b = std::make_unique<JournalNode>(&journal, 0);
  b->set_name("b");
  composite.add_child(std::move(a));
  composite.add_child(std::move(b));

  EXPECT_EQ(0, composite.set_state(kReady));
  EXPECT_EQ(0, composite.set_state(kPlaying));
  journal.clear();
  EXPECT_EQ(0, composite.set_state(kNull));
  EXPECT_EQ((Journal{"a:2>3", "b:2>3", "a:3>0", "b:3>0"}), journal);
  EXPECT_EQ(kNull, composite.composite_state());
  NBRJsonMap json;
  composite.to_json(json);
  EXPECT_EQ("0", json["state"]);  // The node base state never moves.
}

TEST(NBRCompositeNodeTest, RefusedTransitionTouchesNoChild) {
  Journal journal;
  NBRCompositeNode composite(nullptr, nullptr, "comp");
  auto a = std::make_unique<JournalNode>(&journal, 0);
  a->set_name("a");
  composite.add_child(std::move(a));
  composite.set_state(kReady);
  journal.clear();
  test::LogCapture log;
  EXPECT_EQ(1, composite.set_state(kPaused));
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(log.Contains(
      "composite(comp) state from kReady to kPaused, illegal operation"));
  EXPECT_EQ(kReady, composite.composite_state());
}

TEST(NBRCompositeNodeTest, FailureWinsOverAsyncButStateMoves) {
  Journal journal;
  NBRCompositeNode composite(nullptr, nullptr, "comp");
  auto a = std::make_unique<JournalNode>(&journal, 2);
  a->set_name("a");
  auto b = std::make_unique<JournalNode>(&journal, 1);
  b->set_name("b");
  composite.add_child(std::move(a));
  composite.add_child(std::move(b));
  composite.set_state(kReady);
  test::LogCapture log;
  EXPECT_EQ(1, composite.set_state(kPlaying));
  EXPECT_TRUE(log.Contains("state change return Async"));
  EXPECT_TRUE(log.Contains("state change return Failed"));
  EXPECT_EQ(kPlaying, composite.composite_state());
  EXPECT_EQ(kPlaying, composite.child(0)->state());
  EXPECT_EQ(kReady, composite.child(1)->state());
}

TEST(NBRCompositeNodeTest, EmptyCompositeMovesThroughStates) {
  NBRCompositeNode composite(nullptr, nullptr, "empty");
  EXPECT_EQ(0, composite.set_state(kReady));
  EXPECT_EQ(0, composite.set_state(kPlaying));
  EXPECT_EQ(0, composite.set_state(kPaused));
  EXPECT_EQ(0, composite.set_state(kNull));
}

TEST(NBRCompositeNodeTest, InstanceNumbersAdvance) {
  NBRCompositeNode first(nullptr, nullptr, "x");
  NBRCompositeNode second(nullptr, nullptr, "y");
  EXPECT_EQ(first.instance_number() + 1, second.instance_number());
}

TEST(NBRCompositeNodeTest, DestructionStopsChildrenFirst) {
  Journal journal;
  {
    NBRCompositeNode composite(nullptr, nullptr, "comp");
    auto a = std::make_unique<JournalNode>(&journal, 0);
    a->set_name("a");
    composite.add_child(std::move(a));
    composite.set_state(kReady);
    composite.set_state(kPlaying);
    journal.clear();
  }
  EXPECT_EQ((Journal{"a:2>3", "a:3>0"}), journal);
}

// A node create_node could not build leaves the composite incomplete: each
// missing factory name once, in the order asked for, whether the name is
// not registered or its factory made no node; built nodes add nothing.
TEST(NBRCompositeNodeTest, CreateNodeFailuresMakeTheCompositeIncomplete) {
  Journal journal;
  NBRNodeFactoryRegistry registry;
  registry.set("journal", std::make_unique<JournalFactory>(&journal));
  NBRCompositeNode composite(&registry, nullptr, "comp");
  ASSERT_NE(nullptr, composite.create_node("a", "journal", nullptr));
  EXPECT_TRUE(composite.complete());
  EXPECT_EQ("", composite.missing_nodes_text());
  int refuse = 1;
  EXPECT_EQ(nullptr, composite.create_node("b", "journal", &refuse));
  EXPECT_EQ(nullptr, composite.create_node("c", "absent", nullptr));
  EXPECT_EQ(nullptr, composite.create_node("d", "absent", nullptr));
  EXPECT_FALSE(composite.complete());
  EXPECT_EQ((std::vector<std::string>{"journal", "absent"}),
            composite.missing_nodes());
  EXPECT_EQ("journal, absent", composite.missing_nodes_text());
  EXPECT_EQ(1u, composite.child_count());
  // The record is bounded: names past the limit are not kept.
  for (size_t i = 0; i < NBRCompositeNode::kMaxMissingNodes + 5; ++i)
    composite.note_missing_node("n" + std::to_string(i));
  EXPECT_EQ(NBRCompositeNode::kMaxMissingNodes,
            composite.missing_nodes().size());
}

TEST(NBRPipelineTest, CreateNodeJoinsPipelineAndItsManager) {
  Journal journal;
  NBRNodeFactoryRegistry registry;
  registry.set("journal", std::make_unique<JournalFactory>(&journal));
  NBRMessageManager manager;
  NBRGlobalContext context(0);
  NBRPipelineDescription description{3, 6};
  NBRPipeline pipeline(&registry, &context, "video", &manager, &description);
  EXPECT_EQ(3, pipeline.pipeline_id());
  EXPECT_EQ(6, pipeline.pipeline_type());
  EXPECT_EQ(&manager, pipeline.message_manager());

  NBRNode* node = pipeline.create_node("enc", "journal", nullptr);
  ASSERT_NE(nullptr, node);
  EXPECT_EQ("enc", node->name());
  EXPECT_EQ(&pipeline, node->pipeline());
  EXPECT_EQ(&manager, node->message_manager());
  EXPECT_EQ(&context, NodePipelineContext(node));
  EXPECT_EQ(nullptr, pipeline.create_node("x", "journal", &journal));

  {
    test::LogCapture log;
    EXPECT_EQ(nullptr, pipeline.create_node("x", "missing", nullptr));
    EXPECT_TRUE(log.Contains("cannot find node factory for name: missing"));
  }

  ASSERT_EQ(0, node->subscribe(NBRMessageFilter(77)));
  EXPECT_EQ(0, pipeline.send_message(NBRMessage(77)));
  EXPECT_EQ((Journal{"enc:msg77"}), journal);

  {
    test::LogCapture log;
    pipeline.remove_node(node);
    EXPECT_TRUE(log.Contains("node(enc) unsubscribe_all"));
  }
  EXPECT_EQ(0u, pipeline.child_count());
  EXPECT_EQ(3, pipeline.send_message(NBRMessage(77)));
  test::LogCapture log;
  pipeline.remove_node(nullptr);
  EXPECT_TRUE(log.Contains("node is null"));
}

TEST(NBRPipelineTest, PipelinesOfOneManagerExchangeMessages) {
  Journal journal;
  NBRMessageManager manager;
  NBRPipelineDescription audio{1, 0}, network{2, 10};
  NBRPipeline a(nullptr, nullptr, "a", &manager, &audio);
  NBRPipeline b(nullptr, nullptr, "b", &manager, &network);
  auto receiver = std::make_unique<JournalNode>(&journal, 0);
  receiver->set_name("rx");
  NBRNode* rx = receiver.get();
  b.add_node(std::move(receiver));
  rx->subscribe(NBRMessageFilter(5));
  EXPECT_EQ(0, a.send_message(NBRMessage(5)));
  EXPECT_EQ((Journal{"rx:msg5"}), journal);
  EXPECT_FALSE(a.link(&b));
}

// Reads its pipeline from its hooks, as node kinds do to release records.
class PipelineReadingNode : public NBRNode {
 public:
  explicit PipelineReadingNode(std::vector<int32_t>* seen) : seen_(seen) {}
  int32_t on_state_change(int32_t /*from*/, int32_t to) override {
    if (to == kNull && pipeline())
      seen_->push_back(pipeline()->pipeline_id());
    return 0;
  }

 private:
  std::vector<int32_t>* seen_;
};

TEST(NBRPipelineTest, DestroyingPlayingPipelineStopsNodesWhileItIsWhole) {
  std::vector<int32_t> seen;
  NBRMessageManager manager;
  {
    NBRPipelineDescription description{17, 6};
    NBRPipeline pipeline(nullptr, nullptr, "p", &manager, &description);
    pipeline.add_node(std::make_unique<PipelineReadingNode>(&seen));
    pipeline.add_node(std::make_unique<PipelineReadingNode>(&seen));
    pipeline.set_state(kReady);
    pipeline.set_state(kPlaying);
  }
  EXPECT_EQ((std::vector<int32_t>{17, 17}), seen);
}

TEST(NBRPipelineTest, WithoutDescriptionIdAndTypeAreZero) {
  NBRPipeline pipeline(nullptr, nullptr, "p", nullptr, nullptr);
  EXPECT_EQ(0, pipeline.pipeline_id());
  EXPECT_EQ(0, pipeline.pipeline_type());
}

TEST(NBRNodeFactoryRegistryTest, SetReplacesAndIndexCreatesSlot) {
  Journal journal;
  NBRNodeFactoryRegistry registry;
  EXPECT_EQ(nullptr, registry.find("f"));
  registry.set("f", std::make_unique<JournalFactory>(&journal));
  NBRNodeFactory* first = registry.find("f");
  registry.set("f", std::make_unique<JournalFactory>(&journal));
  EXPECT_NE(nullptr, registry.find("f"));
  (void)first;
  EXPECT_EQ(nullptr, registry["g"].get());
  EXPECT_EQ(2u, registry.size());
  NBRNodeFactoryRegistry moved = std::move(registry);
  EXPECT_NE(nullptr, moved.find("f"));
}

TEST(NBRExtensionProviderTest, CreatesNoExtension) {
  NBRGlobalContext context(0);
  context.shared_handle = std::make_shared<int>(3);
  NBRExtensionProvider provider(&context);
  EXPECT_EQ(context.shared_handle, provider.context_handle());
  EXPECT_EQ(nullptr, provider.create_extension());
  provider.set_flag(1);
  EXPECT_EQ(1, provider.flag());
}

}  // namespace
}  // namespace nbr
