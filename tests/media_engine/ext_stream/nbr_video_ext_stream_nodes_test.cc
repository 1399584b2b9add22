#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media_engine/ext_stream/nbr_video_ext_stream_push_sink_node.h"
#include "media_engine/ext_stream/nbr_video_ext_stream_tee_node.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_message_manager.h"

namespace nbr {
namespace nbr_video_ext_stream_nodes_test {

std::unique_ptr<NBRBuffer> EncodedVideo(int32_t picture_type,
                                        const std::string& payload) {
  auto buffer = NBRBuffer::Create(kEncodedVideo);
  buffer->encoded_video_info()->picture_type = picture_type;
  buffer->encoded_video_info()->width = 160;
  buffer->encoded_video_info()->height = 90;
  auto memory = std::make_unique<NBRCpuMemory>(payload.size());
  memory->append(reinterpret_cast<const uint8_t*>(payload.data()),
                 payload.size());
  buffer->append_memory(std::move(memory));
  return buffer;
}

std::string Payload(const NBRBuffer& buffer) {
  const NBRCpuMemory* cpu = buffer.memory(0)->as_cpu_memory();
  return std::string(reinterpret_cast<const char*>(cpu->data()), cpu->size());
}

class Receiver : public NBREncodedAudioReceiver {
 public:
  void on_encoded_audio(std::unique_ptr<NBRBuffer>) override {}
  void on_encoded_video(std::unique_ptr<NBRBuffer> buffer) override {
    units.push_back(std::move(buffer));
  }
  std::vector<std::unique_ptr<NBRBuffer>> units;
};

class Handler : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    const NbrMessageValue* id = message.find_value(3);
    const NbrMessageValue* flag = message.find_value(1012);
    pipeline_ids.push_back(id != nullptr ? id->AsUint32() : 0);
    flags.push_back(flag != nullptr && flag->AsBool());
    return 0;
  }
  std::vector<uint32_t> pipeline_ids;
  std::vector<bool> flags;
};

class FakeClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ms * 1000000; }
  int64_t now_ms = 5000;
};

class Upstream : public NBRNode {
 public:
  int32_t on_pull(NBROutputPort*,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest&) override {
    if (units.empty())
      return 1003;
    out = std::move(units.front());
    units.pop_front();
    return 0;
  }
  int32_t on_state_change(int32_t, int32_t) override { return 0; }
  std::deque<std::unique_ptr<NBRBuffer>> units;
};

class Collector : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& b) override {
    units.push_back(std::move(b));
    return 0;
  }
  int32_t on_state_change(int32_t, int32_t) override { return 0; }
  std::vector<std::unique_ptr<NBRBuffer>> units;
};

void Play(NBRNode* node) {
  node->set_state(kReady);
  node->set_state(kPlaying);
}

struct PushSinkFixture {
  PushSinkFixture() {
    adaptor.holder = std::make_shared<NBREncodedSinkHolder>();
    adaptor.holder->set_receiver(&receiver);
    node = std::make_unique<NBRVideoExtStreamPushSinkNode>(
        nullptr, NBRVideoExtStreamSinkNodeConfig{42, &adaptor}, &clock);
    node->set_message_manager(&manager);
    manager.subscribe(&handler, NBRMessageFilter(1002));
  }
  ~PushSinkFixture() { manager.unsubscribe_all(&handler); }
  NBRMessageManager manager;
  Handler handler;
  FakeClock clock;
  Receiver receiver;
  EncodedSinkAdaptor adaptor;
  std::unique_ptr<NBRVideoExtStreamPushSinkNode> node;
};

TEST(NbrVideoExtStreamNodesTest, PushSinkHandsPrivateCopiesOnlyWhilePlaying) {
  PushSinkFixture f;
  auto unit = EncodedVideo(2, "abcd");
  EXPECT_EQ(1001, f.node->on_push(nullptr, unit));
  Play(f.node.get());
  EXPECT_EQ(0, f.node->on_push(nullptr, unit));
  std::unique_ptr<NBRBuffer> none;
  EXPECT_EQ(0, f.node->on_push(nullptr, none));
  ASSERT_EQ(1u, f.receiver.units.size());
  const NBRBuffer& got = *f.receiver.units[0];
  EXPECT_EQ("abcd", Payload(got));
  EXPECT_EQ(2, got.encoded_video_info()->picture_type);
  EXPECT_EQ(160, got.encoded_video_info()->width);
  // The copy shares no block with the pipeline's unit.
  EXPECT_NE(unit->memory(0), got.memory(0));
  unit->memory(0)->as_cpu_memory()->mutable_data()[0] = 'z';
  EXPECT_EQ("abcd", Payload(got));
}

TEST(NbrVideoExtStreamNodesTest, PushSinkWithoutAdaptorRefuses) {
  EncodedSinkAdaptor empty;  // no holder
  NBRVideoExtStreamPushSinkNode no_holder(
      nullptr, NBRVideoExtStreamSinkNodeConfig{1, &empty});
  NBRVideoExtStreamPushSinkNode no_adaptor(nullptr,
                                           NBRVideoExtStreamSinkNodeConfig{});
  Play(&no_holder);
  Play(&no_adaptor);
  auto unit = EncodedVideo(1, "x");
  EXPECT_EQ(1003, no_holder.on_push(nullptr, unit));
  EXPECT_EQ(1003, no_adaptor.on_push(nullptr, unit));
}

TEST(NbrVideoExtStreamNodesTest, KeyFrameRequestsAreRateLimited) {
  PushSinkFixture f;
  // Not playing: nothing is sent.
  f.adaptor.holder->request_key_frame();
  EXPECT_TRUE(f.handler.pipeline_ids.empty());
  Play(f.node.get());
  struct Step {
    int64_t advance_ms;
    size_t messages_after;
  };
  const Step steps[] = {{0, 1}, {100, 1}, {99, 1}, {1, 2}, {199, 2}, {1, 3}};
  for (const Step& step : steps) {
    f.clock.now_ms += step.advance_ms;
    f.adaptor.holder->request_key_frame();
    EXPECT_EQ(step.messages_after, f.handler.pipeline_ids.size())
        << "at " << f.clock.now_ms;
  }
  for (size_t i = 0; i < f.handler.pipeline_ids.size(); ++i) {
    EXPECT_EQ(42u, f.handler.pipeline_ids[i]);
    EXPECT_TRUE(f.handler.flags[i]);
  }
  EXPECT_TRUE(f.node->key_frame_requested());
  // A key frame clears the request; a P frame does not.
  auto p = EncodedVideo(2, "p");
  f.node->on_push(nullptr, p);
  EXPECT_TRUE(f.node->key_frame_requested());
  auto i = EncodedVideo(1, "i");
  f.node->on_push(nullptr, i);
  EXPECT_FALSE(f.node->key_frame_requested());
}

TEST(NbrVideoExtStreamNodesTest, NodeLeavesTheAdaptorWhenStoppedOrDestroyed) {
  PushSinkFixture f;
  EXPECT_EQ(f.node.get(), f.adaptor.holder->requester());
  Play(f.node.get());
  f.node->set_state(kNull);
  EXPECT_EQ(nullptr, f.adaptor.holder->requester());
  f.adaptor.holder->request_key_frame();
  EXPECT_TRUE(f.handler.pipeline_ids.empty());

  auto second = std::make_unique<NBRVideoExtStreamPushSinkNode>(
      nullptr, NBRVideoExtStreamSinkNodeConfig{7, &f.adaptor});
  EXPECT_EQ(second.get(), f.adaptor.holder->requester());
  second.reset();
  EXPECT_EQ(nullptr, f.adaptor.holder->requester());
  EXPECT_EQ(nullptr, f.adaptor.requester);
  f.adaptor.holder->request_key_frame();  // reaches no freed node
}

struct TeeFixture {
  explicit TeeFixture(int outputs) {
    adaptor.holder = std::make_shared<NBREncodedSinkHolder>();
    tee = std::make_unique<NBRVideoExtStreamTeeNode>(
        nullptr, NBRVideoExtStreamSinkNodeConfig{3, &adaptor});
    NBRNode::connect(&upstream, {}, tee.get(), {}, 1);
    if (outputs > 0)
      NBRNode::connect(tee.get(), {}, &branch, {}, 1);
    if (outputs > 1)
      NBRNode::connect(tee.get(), {}, &decoder, {}, 1);
    for (NBRNode* n : std::vector<NBRNode*>{&upstream, &branch, &decoder})
      Play(n);
    Play(tee.get());
  }
  int Pull(std::unique_ptr<NBRBuffer>& out) {
    return decoder.first_input_port()->pull(out, NBRPullRequest{});
  }
  EncodedSinkAdaptor adaptor;
  Upstream upstream;
  Collector branch;
  Collector decoder;
  std::unique_ptr<NBRVideoExtStreamTeeNode> tee;
};

TEST(NbrVideoExtStreamNodesTest, TeeGivesTheUnitDownAndACopyToTheBranch) {
  TeeFixture f(2);
  f.upstream.units.push_back(EncodedVideo(1, "key"));
  auto audio = NBRBuffer::Create(kEncodedAudio);
  f.upstream.units.push_back(std::move(audio));
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(0, f.Pull(out));
  ASSERT_TRUE(out);
  EXPECT_EQ("key", Payload(*out));
  ASSERT_EQ(1u, f.branch.units.size());
  EXPECT_EQ("key", Payload(*f.branch.units[0]));
  EXPECT_NE(out->memory(0), f.branch.units[0]->memory(0));
  // Other kinds pass through without a copy.
  std::unique_ptr<NBRBuffer> out2;
  ASSERT_EQ(0, f.Pull(out2));
  EXPECT_EQ(kEncodedAudio, out2->kind());
  EXPECT_EQ(1u, f.branch.units.size());
  // Nothing upstream.
  std::unique_ptr<NBRBuffer> out3;
  EXPECT_EQ(1003, f.Pull(out3));
}

TEST(NbrVideoExtStreamNodesTest, TeeRefusesWithOneOutputOrWhenNotPlaying) {
  TeeFixture one(1);
  one.upstream.units.push_back(EncodedVideo(1, "a"));
  std::unique_ptr<NBRBuffer> out;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(1001, one.tee->on_pull(nullptr, out, NBRPullRequest{}));
    EXPECT_FALSE(out);
  }
  EXPECT_EQ(1u, one.upstream.units.size());  // nothing taken upstream

  TeeFixture two(2);
  two.upstream.units.push_back(EncodedVideo(1, "a"));
  two.tee->set_state(kPaused);
  EXPECT_EQ(1001, two.Pull(out));
  EXPECT_EQ(1u, two.upstream.units.size());
}

}  // namespace nbr_video_ext_stream_nodes_test
}  // namespace nbr
