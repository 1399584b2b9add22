#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/ext_stream/nbr_video_enc_stream_output_node.h"
#include "media_engine/ext_stream/nbr_video_ext_stream_sink_node.h"
#include "media_engine/ext_stream/nbr_video_ext_stream_source_node.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/video/parse_picture_type.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_video_ext_stream_send_nodes_test {

std::unique_ptr<NBRBuffer> Unit(int32_t picture_type,
                                const std::string& payload,
                                int64_t timestamp_ns = 0) {
  auto buffer = NBRBuffer::Create(kEncodedVideo);
  buffer->encoded_video_info()->picture_type = picture_type;
  buffer->encoded_video_info()->width = 160;
  buffer->encoded_video_info()->height = 90;
  buffer->set_timestamp_ns(timestamp_ns);
  auto memory = std::make_unique<NBRCpuMemory>(payload.size());
  memory->append(reinterpret_cast<const uint8_t*>(payload.data()),
                 payload.size());
  buffer->append_memory(std::move(memory));
  return buffer;
}

std::string Octets(const NBRBuffer& buffer) {
  const NBRCpuMemory* cpu = buffer.memory(0)->as_cpu_memory();
  return std::string(reinterpret_cast<const char*>(cpu->data()), cpu->size());
}

class FakeClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_us * 1000; }
  int64_t now_us = 7000000;
};

class Sink : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& b) override {
    units.push_back(std::move(b));
    return 0;
  }
  int32_t on_state_change(int32_t, int32_t) override { return 0; }
  std::vector<std::unique_ptr<NBRBuffer>> units;
};

class RecordingSource : public ExternalVideoSource {
 public:
  void on_start_push() override { ++starts; }
  void on_stop_push() override { ++stops; }
  void on_bitrate_update(uint32_t bitrate, int32_t layer) override {
    bitrates.push_back({static_cast<int64_t>(bitrate), layer});
  }
  void on_key_frame_request(uint32_t layer) override {
    key_frames.push_back(layer);
  }
  int starts = 0;
  int stops = 0;
  std::vector<std::pair<int64_t, int32_t>> bitrates;
  std::vector<uint32_t> key_frames;
};

void ToPlaying(NBRNode* node) {
  node->set_state(kReady);
  node->set_state(kPlaying);
}

struct SourceFixture {
  SourceFixture() : context(0) {
    context.add_video_send_pipeline(kId, 2, 2);
    source = std::make_shared<RecordingSource>();
    node = std::make_unique<NBRVideoExtStreamSourceNode>(
        nullptr, NBRVideoExtStreamSourceNodeConfig{kId, source, &context},
        &clock);
    NBRNode::connect(node.get(), {}, &out0, {}, 1);
    NBRNode::connect(node.get(), {}, &out1, {}, 1);
    ToPlaying(&out0);
    ToPlaying(&out1);
  }
  static constexpr uint32_t kId = 21;
  NBRGlobalContext context;
  FakeClock clock;
  Sink out0;
  Sink out1;
  std::shared_ptr<RecordingSource> source;
  std::unique_ptr<NBRVideoExtStreamSourceNode> node;
};

TEST(NbrVideoExtStreamSendNodesTest, SourceNotifiesOncePerCycleAndDetaches) {
  SourceFixture f;
  EXPECT_FALSE(f.source->has_push_interface());
  EXPECT_EQ(ExternalVideoSource::kNoNode, f.source->push(0, Unit(1, "k")));
  f.node->set_state(kReady);
  EXPECT_TRUE(f.source->has_push_interface());
  // Ready but not playing: refused by the node.
  EXPECT_EQ(2007, f.source->push(0, Unit(1, "k")));
  f.node->set_state(kPlaying);
  f.node->set_state(kPaused);
  f.node->set_state(kPlaying);
  EXPECT_EQ(1, f.source->starts);
  EXPECT_EQ(0, f.source->push(0, Unit(1, "k")));
  f.node->set_state(kNull);
  EXPECT_EQ(1, f.source->stops);
  EXPECT_FALSE(f.source->has_push_interface());
  EXPECT_EQ(ExternalVideoSource::kNoNode, f.source->push(0, Unit(1, "k")));
  // A second cycle notifies again.
  ToPlaying(f.node.get());
  EXPECT_EQ(2, f.source->starts);
  f.node.reset();  // destruction withdraws too
  EXPECT_FALSE(f.source->has_push_interface());

  // A newer node of the same source keeps its registration when an older
  // one stops or goes away.
  auto older = std::make_unique<NBRVideoExtStreamSourceNode>(
      nullptr, NBRVideoExtStreamSourceNodeConfig{1, f.source, &f.context});
  auto newer = std::make_unique<NBRVideoExtStreamSourceNode>(
      nullptr, NBRVideoExtStreamSourceNodeConfig{1, f.source, &f.context});
  older->set_state(kReady);
  newer->set_state(kReady);
  older->set_state(kNull);
  older.reset();
  EXPECT_TRUE(f.source->has_push_interface());
  newer.reset();
  EXPECT_FALSE(f.source->has_push_interface());
}

// The application keeps pushing while the pipeline stops and destroys the
// node: every push either reaches a live node or is refused by the source.
TEST(NbrVideoExtStreamSendNodesTest, PushesRacingDestructionNeverReachIt) {
  SourceFixture f;
  ToPlaying(f.node.get());
  std::atomic<bool> stop{false};
  std::atomic<int> refused_by_source{0};
  std::atomic<int> taken{0};
  std::thread pusher([&] {
    while (!stop.load()) {
      const int32_t result = f.source->push(0, Unit(2, "p"));
      if (result == ExternalVideoSource::kNoNode)
        ++refused_by_source;
      else if (result == 0)
        ++taken;
      if (refused_by_source.load() > 0 && taken.load() > 0)
        break;
    }
  });
  while (taken.load() == 0)
    std::this_thread::yield();
  f.node->set_state(kNull);
  f.node.reset();
  pusher.join();
  stop.store(true);
  EXPECT_GT(refused_by_source.load(), 0);
  EXPECT_EQ(ExternalVideoSource::kNoNode, f.source->push(0, Unit(2, "p")));
}

TEST(NbrVideoExtStreamSendNodesTest, SourceChecksStampsAndCopiesUnits) {
  SourceFixture f;
  ToPlaying(f.node.get());
  NBRMessage session(6);
  session.fields().set(10, NbrMessageValue::FromInt32(0x1234));
  EXPECT_EQ(1, f.node->on_message(session));
  EXPECT_EQ(0, f.node->on_message(NBRMessage(6)));  // no field 10

  // Time stamp values within +-999 take the current time.
  auto unit = Unit(2, "pframe", 500);
  const NBRCpuMemory* pushed_block = unit->memory(0)->as_cpu_memory();
  EXPECT_EQ(0, f.source->push(1, std::move(unit)));
  ASSERT_EQ(1u, f.out1.units.size());
  const NBRBuffer& got = *f.out1.units[0];
  EXPECT_EQ(f.clock.now_us * 1000, got.timestamp_ns());
  EXPECT_EQ(0x1234, got.route_tag());
  uint64_t vinr_value = 0;
  ASSERT_TRUE(got.find_side_data(vinr, &vinr_value));
  EXPECT_EQ(static_cast<uint64_t>(f.clock.now_us * 1000), vinr_value);
  EXPECT_TRUE(got.find_side_data(vxin, &vinr_value));
  EXPECT_EQ("pframe", Octets(got));
  EXPECT_NE(pushed_block, got.memory(0)->as_cpu_memory());
  auto* stats = f.context.find_sub_pipeline_statistics(SourceFixture::kId);
  ASSERT_NE(nullptr, stats);
  EXPECT_EQ(1, stats->external_pushes[1].load());

  // Index beyond the output ports.
  EXPECT_EQ(2007, f.source->push(2, Unit(1, "k")));
  // Picture type 0: parsed from the bitstream, refused when it cannot be.
  const std::string key(
      "\x00\x00\x00\x01\x67\x42\x00\x00\x00\x01\x68\xce"
      "\x00\x00\x00\x01\x65\x88",
      18);
  EXPECT_EQ(0, f.source->push(0, Unit(0, key, 3000000000)));
  ASSERT_EQ(1u, f.out0.units.size());
  EXPECT_EQ(kNbrPictureKey,
            f.out0.units[0]->encoded_video_info()->picture_type);
  // An IDR slice without its parameter sets is an incomplete key frame.
  const std::string idr("\x00\x00\x00\x01\x65\x88", 6);
  EXPECT_EQ(2007, f.source->push(0, Unit(0, idr)));
  EXPECT_EQ(1u, f.out0.units.size());
}

TEST(NbrVideoExtStreamSendNodesTest, SourceAlignsUntilTheAppGivesOwnTimes) {
  SourceFixture f;
  ToPlaying(f.node.get());
  // Stream times 1 s and 1.033 s arriving 40 ms apart: aligned on the
  // local clock, the second with the offset averaged over both frames
  // (7 ms more delay / 2 frames).
  f.source->push(0, Unit(1, "a", 1000000000));
  f.clock.now_us += 40000;
  f.source->push(0, Unit(2, "b", 1033000000));
  ASSERT_EQ(2u, f.out0.units.size());
  EXPECT_EQ(7000000000, f.out0.units[0]->timestamp_ns());
  EXPECT_EQ(7036500000, f.out0.units[1]->timestamp_ns());
  // A unit with its own secondary time switches alignment off for good.
  auto own = Unit(2, "c", 2000000000);
  own->encoded_video_info()->frame_time = 1;
  f.source->push(0, std::move(own));
  f.source->push(0, Unit(2, "d", 2100000000));
  EXPECT_EQ(2000000000, f.out0.units[2]->timestamp_ns());
  EXPECT_EQ(2100000000, f.out0.units[3]->timestamp_ns());
}

TEST(NbrVideoExtStreamSendNodesTest, SourceRelaysRequestsToTheSource) {
  SourceFixture f;
  ToPlaying(f.node.get());
  NBRMessage key(3200);
  key.fields().set(3200, NbrMessageValue::FromInt32(1));
  key.fields().set(3201, NbrMessageValue::FromUint32(2));
  EXPECT_EQ(1, f.node->on_message(key));
  NBRMessage bitrate(3201);
  bitrate.fields().set(3200, NbrMessageValue::FromInt32(1));
  bitrate.fields().set(3201, NbrMessageValue::FromUint32(800000));
  bitrate.fields().set(3202, NbrMessageValue::FromInt32(1));
  EXPECT_EQ(1, f.node->on_message(bitrate));
  // Without the role field nothing reaches the source.
  EXPECT_EQ(0, f.node->on_message(NBRMessage(3200)));
  EXPECT_EQ(0, f.node->on_message(NBRMessage(3201)));
  EXPECT_EQ(0, f.node->on_message(NBRMessage(77)));
  EXPECT_EQ(std::vector<uint32_t>{2}, f.source->key_frames);
  ASSERT_EQ(1u, f.source->bitrates.size());
  EXPECT_EQ(800000, f.source->bitrates[0].first);
  EXPECT_EQ(1, f.source->bitrates[0].second);
}

class ApiReceiver : public NBREncodedAudioReceiver {
 public:
  void on_encoded_audio(std::unique_ptr<NBRBuffer>) override {}
  void on_encoded_video(std::unique_ptr<NBRBuffer> buffer) override {
    std::lock_guard<std::mutex> lock(mutex);
    units.push_back(std::move(buffer));
    cv.notify_all();
  }
  size_t WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return units.size() >= n; });
    return units.size();
  }
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::unique_ptr<NBRBuffer>> units;
};

struct EncOutputFixture {
  explicit EncOutputFixture(uint32_t layer = 0) : context(0) {
    context.add_video_send_pipeline(kId, 1, 1);
    proxy.set_encoded_receiver(&receiver);
    NBRVideoEncStreamOutputSettings settings;
    settings.pipeline_id = kId;
    settings.global_context = &context;
    settings.stream_index = layer;
    settings.media_transport_proxy = &proxy;
    node = std::make_unique<NBRVideoEncStreamOutputNode>(nullptr, settings);
    port = node->create_input_port(NBRPortParams{});
  }
  int32_t Push(int32_t picture_type) {
    auto unit = Unit(picture_type, "enc");
    return node->on_push(port, unit);
  }
  void Callback(bool on) {
    context.find_video_send_subpipeline_context(kId)->encoded_callback.store(
        on);
  }
  std::vector<int32_t> Delivered() {
    std::vector<int32_t> types;
    for (const auto& unit : receiver.units)
      types.push_back(unit->encoded_video_info()->picture_type);
    return types;
  }
  static constexpr uint32_t kId = 8;
  NBRGlobalContext context;
  ApiReceiver receiver;
  NBRMediaTransportInternalProxy proxy;
  std::unique_ptr<NBRVideoEncStreamOutputNode> node;
  NBRInputPort* port = nullptr;
};

TEST(NbrVideoExtStreamSendNodesTest, EncOutputWaitsForKeyFrameAfterSwitchOn) {
  EncOutputFixture f;
  std::unique_ptr<NBRBuffer> none;
  EXPECT_EQ(1004, f.node->on_push(f.port, none));
  EXPECT_EQ(1001, f.Push(1));  // not playing
  ToPlaying(f.node.get());
  EXPECT_FALSE(f.node->stopped());
  EXPECT_EQ(0, f.Push(1));  // callback off: nothing handed over
  f.Callback(true);
  for (int32_t type : {2, 3, 1, 2, 3})
    EXPECT_EQ(0, f.Push(type));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), f.Delivered());
  // Off and on again: wait for the next key frame.
  f.Callback(false);
  EXPECT_EQ(0, f.Push(2));
  f.Callback(true);
  for (int32_t type : {2, 1})
    EXPECT_EQ(0, f.Push(type));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 1}), f.Delivered());
  auto& counters =
      f.context.find_sub_pipeline_statistics(EncOutputFixture::kId)
          ->encoded_output[0];
  EXPECT_EQ(9, counters.received.load());
  EXPECT_EQ(7, counters.copied.load());
  EXPECT_EQ(4, counters.delivered.load());
  EXPECT_EQ(7, counters.finished.load());
  // The application's unit is its own copy.
  auto unit = Unit(1, "enc");
  f.node->on_push(f.port, unit);
  EXPECT_NE(unit->memory(0), f.receiver.units.back()->memory(0));
  f.node->set_state(kNull);
  EXPECT_TRUE(f.node->stopped());
}

TEST(NbrVideoExtStreamSendNodesTest, EncOutputHandsOnlyLayerZeroOver) {
  EncOutputFixture f(1);
  ToPlaying(f.node.get());
  f.Callback(true);
  EXPECT_EQ(0, f.Push(1));
  EXPECT_TRUE(f.receiver.units.empty());
  // Without records every push is refused.
  NBRVideoEncStreamOutputSettings bare;
  NBRVideoEncStreamOutputNode lonely(nullptr, bare);
  NBRInputPort* port = lonely.create_input_port(NBRPortParams{});
  ToPlaying(&lonely);
  auto unit = Unit(1, "x");
  EXPECT_EQ(1001, lonely.on_push(port, unit));
}

class JitterBufferStandIn : public NBRNode {
 public:
  int32_t on_pull(NBROutputPort*,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override {
    std::lock_guard<std::mutex> lock(mutex);
    key_frame_flags.push_back(request.key_frame_requested);
    if (units.empty())
      return 1003;
    out = std::move(units.front());
    units.pop_front();
    return 0;
  }
  int32_t on_state_change(int32_t, int32_t) override { return 0; }
  std::mutex mutex;
  std::deque<std::unique_ptr<NBRBuffer>> units;
  std::vector<bool> key_frame_flags;
};

class RequestCounter : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    ids.push_back(message.fields().get_uint32(3).value_or(0));
    return 0;
  }
  std::vector<uint32_t> ids;
};

TEST(NbrVideoExtStreamSendNodesTest, SinkNodePullsOnItsThreadAndCopies) {
  NBRGlobalContext context(0);
  context.add_video_recv_pipeline(5, true);
  ApiReceiver receiver;
  EncodedSinkAdaptor adaptor;
  adaptor.holder = std::make_shared<NBREncodedSinkHolder>();
  adaptor.holder->set_receiver(&receiver);
  FakeClock clock;
  NBRMessageManager manager;
  RequestCounter requests;
  manager.subscribe(&requests, NBRMessageFilter(1002));
  JitterBufferStandIn jitter_buffer;
  jitter_buffer.units.push_back(Unit(1, "key"));
  jitter_buffer.units.push_back(Unit(2, "delta"));
  {
    NBRVideoExtStreamSinkNode node(nullptr,
                                   NBRVideoExtStreamSinkNodeConfig{5, &adaptor},
                                   &context, &clock);
    node.set_message_manager(&manager);
    NBRNode::connect(&jitter_buffer, {}, &node, {}, 1);
    ToPlaying(&jitter_buffer);
    // Requests before playing go nowhere; then one per 200 ms.
    node.request_key_frame();
    ToPlaying(&node);
    ASSERT_EQ(2u, receiver.WaitFor(2));
    EXPECT_EQ("key", Octets(*receiver.units[0]));
    EXPECT_EQ("delta", Octets(*receiver.units[1]));
    adaptor.holder->request_key_frame();
    clock.now_us += 100000;
    adaptor.holder->request_key_frame();
    EXPECT_TRUE(node.key_frame_requested());
    clock.now_us += 100000;
    adaptor.holder->request_key_frame();
    EXPECT_EQ((std::vector<uint32_t>{5, 5}), requests.ids);
    auto* stats = context.find_video_receive_track_statistics_group(5);
    ASSERT_NE(nullptr, stats);
    EXPECT_EQ("direct_fake_decoder", stats->decoder_name);
  }  // destruction stops and joins the thread
  // The adaptor no longer points at the destroyed node.
  adaptor.holder->request_key_frame();
  EXPECT_EQ(nullptr, adaptor.holder->requester());
  EXPECT_EQ(2u, requests.ids.size());
  manager.unsubscribe_all(&requests);
}

// The sink node adds each frame's end-to-end delay to the pipeline's
// network statistics when the remote clock estimator can place the frame's
// RTP timestamp, and nothing when it cannot.
TEST(NbrVideoExtStreamSendNodesTest, SinkNodeAddsEndToEndDelayOfPlacedFrames) {
  NBRGlobalContext context(0);
  context.add_video_recv_pipeline(6, true);  // sender reports arrive
  context.add_video_recv_pipeline(8, true);  // no sender report
  NBRNetworkContext* network = context.find_network_context(6);
  ASSERT_NE(nullptr, network);
  // Two sender reports 1 s apart (90 kHz RTP clock) that arrived 5 and 4 s
  // ago: a frame sent between them was captured about 4.5 s ago.
  const int64_t now_ms = network->clock()->NowNs() / 1000000;
  for (int64_t i = 0; i < 2; ++i) {
    const int64_t sender_ms = 3000000 + i * 1000;
    ASSERT_TRUE(network->UpdateRtcpTimestamp(
        0, static_cast<uint32_t>(sender_ms / 1000), 0,
        static_cast<uint32_t>(sender_ms * 90), now_ms - 5000 + i * 1000));
  }
  struct Sink {
    ApiReceiver receiver;
    EncodedSinkAdaptor adaptor;
    JitterBufferStandIn jitter_buffer;
    std::unique_ptr<NBRVideoExtStreamSinkNode> node;
  };
  Sink sinks[2];
  const uint32_t ids[2] = {6, 8};
  for (int i = 0; i < 2; ++i) {
    Sink& sink = sinks[i];
    sink.adaptor.holder = std::make_shared<NBREncodedSinkHolder>();
    sink.adaptor.holder->set_receiver(&sink.receiver);
    auto unit = Unit(1, "frame");
    unit->encoded_video_info()->rtp_timestamp = 3000500u * 90u;
    sink.jitter_buffer.units.push_back(std::move(unit));
    sink.node = std::make_unique<NBRVideoExtStreamSinkNode>(
        nullptr, NBRVideoExtStreamSinkNodeConfig{ids[i], &sink.adaptor},
        &context);
    NBRNode::connect(&sink.jitter_buffer, {}, sink.node.get(), {}, 1);
    ToPlaying(&sink.jitter_buffer);
    ToPlaying(sink.node.get());
  }
  for (Sink& sink : sinks)
    ASSERT_EQ(1u, sink.receiver.WaitFor(1));
  for (Sink& sink : sinks)
    sink.node.reset();  // joins the thread
  const std::vector<int64_t> placed =
      context.find_network_statistics(6)->TakeEndToEndDelays();
  ASSERT_EQ(1u, placed.size());
  EXPECT_GT(placed[0], 4000);
  EXPECT_TRUE(context.find_network_statistics(6)->TakeEndToEndDelays().empty());
  EXPECT_TRUE(context.find_network_statistics(8)->TakeEndToEndDelays().empty());
}

TEST(NbrNetworkStatisticsTest, EndToEndDelaysKeepTheNewestSamples) {
  NBRNetworkStatistics statistics(false);
  const int64_t total =
      static_cast<int64_t>(NBRNetworkStatistics::kMaxEndToEndDelaySamples) + 5;
  for (int64_t i = 0; i < total; ++i)
    statistics.AddEndToEndDelay(i);
  const std::vector<int64_t> taken = statistics.TakeEndToEndDelays();
  ASSERT_EQ(NBRNetworkStatistics::kMaxEndToEndDelaySamples, taken.size());
  EXPECT_EQ(5, taken.front());
  EXPECT_EQ(total - 1, taken.back());
  EXPECT_TRUE(statistics.TakeEndToEndDelays().empty());
}

}  // namespace nbr_video_ext_stream_send_nodes_test
}  // namespace nbr
