#include "media_engine/framework/nbr_node.h"

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

// A node that records its hook calls and answers configurable results.
class RecordingNode : public NBRNode {
 public:
  int32_t on_state_change(int32_t from, int32_t to) override {
    calls.emplace_back(from, to);
    if (!results.empty()) {
      int32_t r = results.front();
      results.erase(results.begin());
      return r;
    }
    return 0;
  }
  std::vector<std::pair<int32_t, int32_t>> calls;
  std::vector<int32_t> results;
};

// A sink that keeps what is pushed to it.
class SinkNode : public NBRNode {
 public:
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override {
    last_port = port;
    received.push_back(std::move(buffer));
    return 0;
  }
  int32_t on_push_batch(NBRInputPort*, NBRBufferBatch& batch) override {
    // Takes only the first entry over.
    received.push_back(std::move(batch.front()));
    batch.pop_front();
    return 0;
  }
  void on_queued_message(std::unique_ptr<NBRMessage>& message) override {
    queued_types.push_back(message->type());
  }
  void install_queue() {
    set_input_queue(std::make_unique<NBRPacketQueue>(1, kQueueDropOldest));
  }
  NBRPacketQueue* queue() { return input_queue(); }

  NBRInputPort* last_port = nullptr;
  std::vector<std::unique_ptr<NBRBuffer>> received;
  std::vector<int32_t> queued_types;
};

// A source that serves pulls with fresh buffers.
class SourceNode : public NBRNode {
 public:
  int32_t on_pull(NBROutputPort*,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest&) override {
    out = NBRBuffer::Create(kRawAudio);
    return 0;
  }
};

TEST(NBRNodeStateTest, LegalPathCallsHookAndActivatesPorts) {
  RecordingNode node;
  node.set_name("rec");
  NBRInputPort* early = node.create_input_port({});
  EXPECT_FALSE(early->active());
  EXPECT_EQ(0, node.set_state(kNull));  // No change, no hook.
  EXPECT_TRUE(node.calls.empty());
  EXPECT_EQ(0, node.set_state(kReady));
  EXPECT_TRUE(early->active());
  NBRInputPort* late = node.create_input_port({});
  EXPECT_TRUE(late->active());  // Created outside kNull.
  EXPECT_EQ(0, node.set_state(kPlaying));
  EXPECT_EQ(0, node.set_state(kPaused));
  EXPECT_EQ(0, node.set_state(kPlaying));
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ((std::vector<P>{{kNull, kReady},
                            {kReady, kPlaying},
                            {kPlaying, kPaused},
                            {kPaused, kPlaying}}),
            node.calls);
}

TEST(NBRNodeStateTest, IllegalTransitionsAreRefused) {
  struct Case {
    int32_t from_path_end;
    int32_t target;
    const char* text;
  };
  const Case cases[] = {
      {kReady, kPaused, "state from kReady to kPaused, illegal operation"},
      {kNull, kPlaying, "state from kNull to kPlaying, illegal operation"},
      {kPlaying, kReady, "state from kPlaying to kReady, illegal operation"},
      {kReady, 7, "state from kReady to unknown state, illegal operation"},
  };
  for (const Case& c : cases) {
    RecordingNode node;
    node.set_name("n");
    if (c.from_path_end >= kReady)
      node.set_state(kReady);
    if (c.from_path_end == kPlaying)
      node.set_state(kPlaying);
    node.calls.clear();
    test::LogCapture log;
    EXPECT_EQ(1, node.set_state(c.target)) << c.text;
    EXPECT_TRUE(log.Contains(std::string("node(n) ") + c.text)) << log.All();
    EXPECT_TRUE(node.calls.empty());
    EXPECT_EQ(c.from_path_end, node.state());
  }
}

TEST(NBRNodeStateTest, PlayingToNullPassesPausedAndFailureStopsThere) {
  RecordingNode node;
  node.set_name("n");
  NBROutputPort* port = node.create_output_port({});
  node.set_state(kReady);
  node.set_state(kPlaying);
  node.calls.clear();
  node.results = {0, 1};  // The second hook fails.
  test::LogCapture log;
  EXPECT_EQ(1, node.set_state(kNull));
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ((std::vector<P>{{kPlaying, kPaused}, {kPaused, kNull}}),
            node.calls);
  EXPECT_EQ(kPaused, node.state());
  EXPECT_FALSE(port->active());
  EXPECT_TRUE(log.Contains("state from kPaused to kNull, failed!!"));
}

TEST(NBRNodeStateTest, AsyncHookResultCompletes) {
  RecordingNode node;
  node.results = {2};
  EXPECT_EQ(2, node.set_state(kReady));
  EXPECT_EQ(kReady, node.state());
}

TEST(NBRNodeStateTest, FailedReadyKeepsPortsInactive) {
  RecordingNode node;
  NBRInputPort* port = node.create_input_port({});
  node.results = {1};
  EXPECT_EQ(1, node.set_state(kReady));
  EXPECT_EQ(kNull, node.state());
  EXPECT_FALSE(port->active());
}

// The controlling thread changes the state while a media thread reads it
// on its push path (ThreadSanitizer over this test checks the state is
// shared safely).
TEST(NBRNodeStateTest, StateReadWhileAnotherThreadChangesIt) {
  RecordingNode node;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      const int32_t state = node.state();
      EXPECT_TRUE(state == kNull || state == kReady || state == kPlaying ||
                  state == kPaused);
    }
  });
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(0, node.set_state(kReady));
    EXPECT_EQ(0, node.set_state(kPlaying));
    EXPECT_EQ(0, node.set_state(kNull));
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(kNull, node.state());
}

// Two nodes linked output -> input, both ready.
struct Link {
  Link() {
    NBRNode::connect(&source, {}, &sink, {}, 1);
    out = source.first_output_port();
    in = sink.first_input_port();
  }
  void Ready() {
    source.set_state(kReady);
    sink.set_state(kReady);
  }
  SourceNode source;
  SinkNode sink;
  NBROutputPort* out;
  NBRInputPort* in;
};

TEST(NBRPortTest, PushHandsBufferOverWithoutCopy) {
  Link link;
  link.Ready();
  EXPECT_EQ(1, link.out->link_kind());
  EXPECT_EQ(1, link.in->link_kind());
  auto buffer = NBRBuffer::Create(kRawVideo);
  NBRBuffer* raw = buffer.get();
  EXPECT_EQ(0, link.out->push(buffer));
  EXPECT_EQ(nullptr, buffer);
  ASSERT_EQ(1u, link.sink.received.size());
  EXPECT_EQ(raw, link.sink.received[0].get());
  EXPECT_EQ(link.in, link.sink.last_port);
  EXPECT_EQ(1u, link.out->transfer_count());
}

TEST(NBRPortTest, RefusedPushesAndWhoKeepsTheBuffer) {
  {
    Link link;  // Still kNull: the port is inactive.
    auto buffer = NBRBuffer::Create(kRawVideo);
    EXPECT_EQ(1001, link.out->push(buffer));
    EXPECT_NE(nullptr, buffer);
  }
  {
    SourceNode lone;
    NBROutputPort* out = lone.create_output_port({});
    lone.set_state(kReady);
    auto buffer = NBRBuffer::Create(kRawVideo);
    EXPECT_EQ(1001, out->push(buffer));  // Unlinked.
    EXPECT_NE(nullptr, buffer);
    EXPECT_EQ(0u, out->transfer_count());
  }
  {
    Link link;
    link.source.set_state(kReady);  // The sink stays in kNull.
    auto buffer = NBRBuffer::Create(kRawVideo);
    EXPECT_EQ(1001, link.out->push(buffer));
    EXPECT_EQ(nullptr, buffer);  // Taken and destroyed.
    EXPECT_EQ(1u, link.out->transfer_count());
  }
  {
    NBRNode plain;
    SourceNode source;
    NBRNode::connect(&source, {}, &plain, {}, 2);
    source.set_state(kReady);
    plain.set_state(kReady);
    auto buffer = NBRBuffer::Create(kRawVideo);
    EXPECT_EQ(1000, source.first_output_port()->push(buffer));
  }
}

TEST(NBRPortTest, PullBatchAndDeliver) {
  Link link;
  link.Ready();
  std::unique_ptr<NBRBuffer> pulled;
  EXPECT_EQ(0, link.in->pull(pulled, NBRPullRequest()));
  ASSERT_TRUE(pulled);
  EXPECT_EQ(kRawAudio, pulled->kind());
  EXPECT_EQ(1u, link.out->transfer_count());

  NBRBufferBatch batch;
  batch.push_back(NBRBuffer::Create(kRawAudio));
  batch.push_back(NBRBuffer::Create(kRawAudio));
  EXPECT_EQ(0, link.out->push_batch(batch));
  EXPECT_EQ(1u, batch.size());  // The receiver took one entry.
  EXPECT_EQ(3u, link.out->transfer_count());

  auto fed = NBRBuffer::Create(kRawAudio);
  EXPECT_EQ(0, link.in->deliver(fed));
  EXPECT_EQ(2u, link.sink.received.size());
}

TEST(NBRPortTest, DeletingLinkedInputUnlinksUpstream) {
  Link link;
  link.Ready();
  link.sink.remove_input_port(link.in);
  EXPECT_EQ(nullptr, link.out->peer());
  auto buffer = NBRBuffer::Create(kRawVideo);
  EXPECT_EQ(1001, link.out->push(buffer));
}

TEST(NBRPortTest, RelinkingDropsStaleBackPointer) {
  SourceNode a;
  SinkNode b, c;
  NBRNode::connect(&a, {}, &b, {}, 1);
  NBRInputPort* in_c = c.create_input_port({});
  NBRPort::link(a.first_output_port(), in_c);
  EXPECT_EQ(nullptr, b.first_input_port()->peer());
  EXPECT_EQ(in_c, a.first_output_port()->peer());
}

TEST(NBRPortTest, ReleaseByPipelineIdRemovesOneAtATime) {
  NBRNode node;
  NBRPortParams params{{0, NbrMessageValue::FromUint32(5)}};
  node.create_input_port(params);
  node.create_input_port({});
  node.create_input_port(params);
  node.release_input_port_by_pipeline_id(5);
  EXPECT_EQ(2u, node.input_ports().size());
  EXPECT_EQ(nullptr, node.input_ports()[0]->find_param(0));
  node.release_input_port_by_pipeline_id(5);
  EXPECT_EQ(1u, node.input_ports().size());
  test::LogCapture log;
  node.release_input_port_by_pipeline_id(6);
  EXPECT_TRUE(log.Contains(
      "release_input_port_by_pipeline_id:6 cannot find the input port"));
}

TEST(NBRPortTest, QueuedMessageDrainsOnePerPush) {
  Link link;
  link.Ready();
  link.sink.install_queue();
  auto first = std::make_unique<NBRMessage>(1);
  auto second = std::make_unique<NBRMessage>(2);
  link.sink.queue()->push(first);
  EXPECT_EQ(1, link.sink.queue()->push(second));  // Only the newest survives.
  auto buffer = NBRBuffer::Create(kRawVideo);
  link.out->push(buffer);
  EXPECT_EQ(std::vector<int32_t>{2}, link.sink.queued_types);
  // Pulls never drain.
  auto third = std::make_unique<NBRMessage>(3);
  link.sink.queue()->push(third);
  std::unique_ptr<NBRBuffer> pulled;
  link.in->pull(pulled, NBRPullRequest());
  EXPECT_EQ(1u, link.sink.queued_types.size());
}

TEST(NBRNodeTest, NamesAndDiagnostics) {
  EXPECT_EQ("port7", NBRNode::make_indexed_name("port", 7));
  EXPECT_EQ("net3_4", NBRNode::make_indexed_name("net", 3, 4));
  EXPECT_TRUE(NBRNode::has_indexed_name("port7", "port"));
  EXPECT_TRUE(NBRNode::has_indexed_name("port", "port"));
  EXPECT_FALSE(NBRNode::has_indexed_name("portx", "port"));
  EXPECT_FALSE(NBRNode::has_indexed_name("po", "port"));

  RecordingNode node;
  node.set_name("enc");
  EXPECT_EQ("enc", node.handler_name());
  node.set_state(kReady);
  node.set_state(kPlaying);
  NBRJsonMap json{{"name", "old"}, {"other", "kept"}};
  node.to_json(json);
  EXPECT_EQ("enc", json["name"]);
  EXPECT_EQ("2", json["state"]);
  EXPECT_EQ("kept", json["other"]);
}

TEST(NBRNodeTest, MessagingWithoutManagerReturnsTwo) {
  NBRNode node;
  node.set_name("lonely");
  test::LogCapture log;
  EXPECT_EQ(2, node.send_message(NBRMessage(4000)));
  EXPECT_TRUE(log.Contains(
      "handler(lonely) send_message error: manager is null, msg_type:4000"));
  EXPECT_EQ(2, node.subscribe(NBRMessageFilter(1)));
  EXPECT_TRUE(
      log.Contains("subscribe error: message_manager is null, filter:"));
  EXPECT_EQ(2, node.unsubscribe(NBRMessageFilter(1)));
}

TEST(NBRNodeTest, StampMessageFillsOnlyMissingFields) {
  NBRMessageManager manager;
  struct Case {
    int32_t type;
    uint32_t kind;
  };
  for (const Case& c : {Case{0, 1}, Case{5, 1}, Case{6, 2}, Case{9, 2},
                        Case{10, 0}, Case{-1, 0}, Case{11, 0}}) {
    NBRPipelineDescription description{42, c.type};
    NBRPipeline pipeline(nullptr, nullptr, "p", &manager, &description);
    auto owned = std::make_unique<NBRNode>();
    NBRNode* node = owned.get();
    pipeline.add_node(std::move(owned));
    NBRMessage message(1);
    ASSERT_TRUE(node->stamp_message(&message, true));
    EXPECT_EQ(42u, message.fields().get_uint32(kFieldPipelineId).value());
    EXPECT_EQ(c.kind, message.fields().get_uint32(kFieldMediaKind).value())
        << c.type;
  }
  NBRNode orphan;
  NBRMessage message(1);
  EXPECT_FALSE(orphan.stamp_message(&message, true));
  EXPECT_EQ(0u, message.fields().size());

  NBRPipelineDescription description{42, 10};
  NBRPipeline pipeline(nullptr, nullptr, "p", &manager, &description);
  auto owned = std::make_unique<NBRNode>();
  NBRNode* node = owned.get();
  pipeline.add_node(std::move(owned));
  NBRMessage stamped(1);
  stamped.fields().set(kFieldPipelineId, NbrMessageValue::FromUint32(7));
  node->stamp_message(&stamped, false);
  EXPECT_EQ(7u, stamped.fields().get_uint32(kFieldPipelineId).value());
  EXPECT_FALSE(stamped.fields().contains(kFieldMediaKind));
}

TEST(NBROutputPortTest, ReportRateWindows) {
  NBRNode node;
  NBROutputPort* port = node.create_output_port({});
  const int64_t start = port->window_start_ms();
  NBRJsonMap json;
  port->count_transfers(10);
  port->report_rate_at(json, start + 50);  // Window still open.
  EXPECT_EQ("0", json["rate"]);
  EXPECT_EQ(10u, port->transfer_count());
  port->report_rate_at(json, start + 500);
  EXPECT_EQ("20", json["rate"]);
  EXPECT_EQ(0u, port->transfer_count());
  port->count_transfers(10);
  port->report_rate_at(json, start + 550);  // Within 100 ms: previous rate.
  EXPECT_EQ("20", json["rate"]);
  port->report_rate_at(json, start + 2500);  // 10 in 2 s: 5 per second.
  EXPECT_EQ("5", json["rate"]);
}

}  // namespace
}  // namespace nbr
