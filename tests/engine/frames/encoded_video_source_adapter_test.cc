#include "engine/frames/encoded_video_source_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media_engine/context/nbr_global_context.h"
#include "media_engine/ext_stream/nbr_video_ext_stream_source_node.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_media_unit.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/engine/media_manager/bus_record_log.h"
#include "tests/video/h264_test_streams.h"
#include "tests/video/vexovc1_test_streams.h"

namespace vexo {
namespace {

using media_manager_test::BusRecordLog;

std::vector<uint8_t> H264KeyFrame(uint32_t width_mbs, uint32_t height_mbs) {
  nbr::h264_test_streams::SpsParams sps;
  sps.width_mbs = width_mbs;
  sps.height_map_units = height_mbs;
  sps.crop_bottom = 0;
  std::vector<uint8_t> out = {0, 0, 0, 1};
  std::vector<uint8_t> nal = nbr::h264_test_streams::WithHeader(
      0x67, nbr::h264_test_streams::SpsPayload(sps));
  out.insert(out.end(), nal.begin(), nal.end());
  out.insert(out.end(), {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00});
  return out;
}

std::vector<uint8_t> VexoVC1KeyFrame(uint32_t width, uint32_t height) {
  nbr::vexovc1_test_streams::SpsParams sps;
  sps.width = width;
  sps.height = height;
  sps.window = false;
  return nbr::vexovc1_test_streams::AnnexB(
      {nbr::vexovc1_test_streams::Nal(
           32, nbr::vexovc1_test_streams::VpsPayload(0, true)),
       nbr::vexovc1_test_streams::Nal(
           33, nbr::vexovc1_test_streams::SpsPayload(sps))});
}

std::unique_ptr<nbr::NBREncodedVideoUnit> Unit(const std::vector<uint8_t>& data,
                                               int32_t codec,
                                               int32_t frame_type,
                                               int32_t width,
                                               int32_t height,
                                               int32_t rotation = 0) {
  auto unit = std::make_unique<nbr::NBREncodedVideoUnit>();
  auto memory = std::make_shared<nbr::NBRCpuMemory>(data.size());
  memory->set_size(data.size());
  std::copy(data.begin(), data.end(), memory->mutable_data());
  unit->set_data(memory);
  unit->set_codec_type(static_cast<uint8_t>(codec));
  unit->set_picture_type(frame_type);
  unit->set_width(width);
  unit->set_height(height);
  unit->set_rotation(rotation);
  return unit;
}

class PushedFrameLog : public EncodedSourceSink {
 public:
  bool PushEncodedFrame(int32_t video_index,
                        std::unique_ptr<nbr::NBREncodedVideoUnit>) override {
    indexes.push_back(video_index);
    return take;
  }
  std::vector<int32_t> indexes;
  bool take = true;
};

class EventsDouble : public ExternalVideoEncoderEventSink {
 public:
  void OnExternalVideoEncoderStart(int s) override {
    calls.push_back("start " + std::to_string(s));
  }
  void OnExternalVideoEncoderStop(int s) override {
    calls.push_back("stop " + std::to_string(s));
  }
  void OnExternalVideoEncoderRateUpdate(int s,
                                        int v,
                                        vexortc::VideoRateInfo info) override {
    calls.push_back("rate " + std::to_string(s) + " " + std::to_string(v) +
                    " " + std::to_string(info.fps) + " " +
                    std::to_string(info.bitrate_kbps));
  }
  void OnExternalVideoEncoderRequestKeyFrame(int s, int v) override {
    calls.push_back("key " + std::to_string(s) + " " + std::to_string(v));
  }
  std::vector<std::string> calls;
};

class EncodedVideoSourceAdapterTest : public ::testing::Test {
 protected:
  EncodedVideoSourceAdapterTest()
      : log_({0x10012}),
        adapter_(log_.engine(), 1, [this] { return now_ms_; }),
        sink_(std::make_shared<PushedFrameLog>()) {
    adapter_.SetSink(sink_);
    adapter_.SetState(2);
  }
  BusRecordLog log_;
  int64_t now_ms_ = 1000;
  EncodedVideoSourceAdapter adapter_;
  std::shared_ptr<PushedFrameLog> sink_;
};

TEST_F(EncodedVideoSourceAdapterTest, RefusalsOneToSix) {
  struct Case {
    const char* name;
    int32_t state;
    int32_t index;
    bool frame;
    std::vector<uint8_t> data;
    int32_t codec;
    int32_t width;
    int32_t height;
    int32_t error;
  };
  const std::vector<uint8_t> h264 = H264KeyFrame(80, 45);
  const std::vector<Case> cases = {
      {"codec", 2, 0, true, h264, 5, 1280, 720, 1},
      {"state", 1, 0, true, h264, 0, 1280, 720, 2},
      {"index 4", 2, 4, true, h264, 0, 1280, 720, 3},
      {"no frame", 2, 0, false, h264, 0, 1280, 720, 4},
      {"no sps", 2, 0, true, {0, 0, 0, 1, 0x65, 0x88, 0x84}, 0, 1280, 720, 5},
      {"vc1 without sets", 2, 0, true, h264, 1, 1280, 720, 5},
      {"736 rows", 2, 0, true, h264, 0, 1280, 736, 6},
      {"vc1 size", 2, 0, true, VexoVC1KeyFrame(1280, 720), 1, 1280, 736, 6},
  };
  for (const Case& c : cases) {
    adapter_.SetState(c.state);
    std::unique_ptr<nbr::NBREncodedVideoUnit> unit;
    if (c.frame)
      unit = Unit(c.data, c.codec, 1, c.width, c.height);
    EXPECT_FALSE(adapter_.PushVideoStream(c.index, std::move(unit))) << c.name;
    EXPECT_EQ(adapter_.last_error(), c.error) << c.name;
  }
  EXPECT_TRUE(sink_->indexes.empty());
  EXPECT_TRUE(log_.Take().empty());
}

TEST_F(EncodedVideoSourceAdapterTest, KeyFramesAnnounceSizesDeltasPass) {
  // A delta frame is not checked and changes no size.
  EXPECT_TRUE(adapter_.PushVideoStream(2, Unit({1, 2, 3}, 0, 0, 640, 360)));
  EXPECT_TRUE(log_.Take().empty());
  EXPECT_TRUE(
      adapter_.PushVideoStream(0, Unit(H264KeyFrame(80, 45), 0, 1, 1280, 720)));
  EXPECT_TRUE(adapter_.PushVideoStream(
      1, Unit(VexoVC1KeyFrame(720, 1280), 1, 1, 720, 1280, 90)));
  // The same size again announces nothing.
  EXPECT_TRUE(
      adapter_.PushVideoStream(0, Unit(H264KeyFrame(80, 45), 0, 1, 1280, 720)));
  const std::vector<std::string> records = log_.Take();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].find("|is_screen=1|video_index=0|width=1280|height=720"),
            std::string::npos)
      << records[0];
  // Rotated by 90: stored turned.
  EXPECT_NE(records[1].find("|video_index=1|width=1280|height=720"),
            std::string::npos)
      << records[1];
  EXPECT_EQ(sink_->indexes, std::vector<int32_t>({2, 0, 1, 0}));
  // A restarted encoder announces again.
  adapter_.OnEncoderStart();
  EXPECT_TRUE(
      adapter_.PushVideoStream(0, Unit(H264KeyFrame(80, 45), 0, 1, 1280, 720)));
  EXPECT_EQ(log_.Take().size(), 1u);
}

TEST_F(EncodedVideoSourceAdapterTest, WithoutSinkTheFrameIsDropped) {
  adapter_.SetSink(nullptr);
  EXPECT_FALSE(adapter_.PushVideoStream(0, Unit({1}, 0, 0, 16, 16)));
  EXPECT_EQ(adapter_.last_error(), 0);
  EncodedSourceStatistics statistics;
  now_ms_ += 500;
  adapter_.GetStatistics(&statistics);
  EXPECT_EQ(statistics.pushed_fps[0], 2);
  EXPECT_EQ(statistics.delivered_fps[0], 0);
}

TEST_F(EncodedVideoSourceAdapterTest, StatisticsInOneMillisecondDivideByOne) {
  for (int i = 0; i < 3; ++i)
    adapter_.PushVideoStream(3, Unit({1}, 0, 0, 16, 16));
  EncodedSourceStatistics statistics;
  adapter_.GetStatistics(&statistics);
  EXPECT_EQ(statistics.pushed_fps[3], 3000);
  EXPECT_EQ(statistics.delivered_fps[3], 3000);
  adapter_.GetStatistics(&statistics);
  EXPECT_EQ(statistics.pushed_fps[3], 0);
}

TEST_F(EncodedVideoSourceAdapterTest, FiguresOnlyForAnEncodedSource) {
  adapter_.PushVideoStream(1, Unit({1}, 0, 0, 16, 16));
  std::vector<int32_t> pushed;
  std::vector<int32_t> delivered;
  adapter_.AddFigures(&pushed, &delivered);
  EXPECT_TRUE(pushed.empty());
  adapter_.SetSourceType(2);
  now_ms_ += 1000;
  adapter_.AddFigures(&pushed, &delivered);
  EXPECT_EQ(pushed, std::vector<int32_t>({0, 1, 0, 0}));
  EXPECT_EQ(delivered, std::vector<int32_t>({0, 1, 0, 0}));
}

TEST_F(EncodedVideoSourceAdapterTest, EncoderEventsReachTheHandler) {
  EventsDouble events;
  adapter_.OnEncoderStop();  // no handler: nothing
  adapter_.SetEncoderEventHandler(&events);
  adapter_.OnEncoderStart();
  adapter_.OnEncoderRateUpdate(2, 30, 1500000);
  adapter_.OnEncoderRequestKeyFrame(1);
  adapter_.OnEncoderStop();
  EXPECT_EQ(events.calls,
            std::vector<std::string>(
                {"start 1", "rate 1 2 30 1500", "key 1 1", "stop 1"}));
  const std::vector<std::pair<int32_t, int32_t>> states = {
      {1, 1}, {2, 3}, {3, 2}, {4, 1}, {0, 1}};
  for (const auto& s : states) {
    adapter_.SetState(s.first);
    EXPECT_EQ(adapter_.GetPublicState(), s.second) << s.first;
  }
}

// What a send pipeline's source node takes from the external encoded
// stream: the index and the unit, answering 0 or a refusal.
class PushInterfaceDouble : public nbr::NBRVideoEncodedPushInterface {
 public:
  int32_t push_encoded_image(uint32_t index,
                             std::unique_ptr<nbr::NBRBuffer> unit) override {
    indexes.push_back(index);
    units.push_back(std::move(unit));
    if (during_push)
      during_push();
    return answer;
  }
  int32_t answer = 0;
  // Runs inside the push, as the pipeline's synchronous requests do.
  std::function<void()> during_push;
  std::vector<uint32_t> indexes;
  std::vector<std::unique_ptr<nbr::NBRBuffer>> units;
};

std::string Payload(const nbr::NBRBuffer& unit) {
  std::string octets;
  for (const auto& memory : unit.memories()) {
    const nbr::StreamMemory* stream =
        memory ? memory->as_stream_memory() : nullptr;
    const nbr::NBRCpuMemory* cpu = memory ? memory->as_cpu_memory() : nullptr;
    if (stream && stream->has_buffer())
      octets.append(reinterpret_cast<const char*>(stream->data()),
                    stream->size());
    else if (cpu && cpu->data())
      octets.append(reinterpret_cast<const char*>(cpu->data()), cpu->size());
  }
  return octets;
}

class ExternalEncodedStreamTest : public ::testing::Test {
 protected:
  ExternalEncodedStreamTest()
      : log_({0x10012}),
        adapter_(
            std::make_shared<EncodedVideoSourceAdapter>(log_.engine(), 0)) {
    adapter_->SetSourceType(2);
  }
  BusRecordLog log_;
  std::shared_ptr<EncodedVideoSourceAdapter> adapter_;
};

TEST_F(ExternalEncodedStreamTest, ModeFollowsTheSourceType) {
  // Code 2 (every layer pushed) sends in mode 3, code 3 (auto simulcast)
  // in mode 2.
  EXPECT_EQ(ExternalEncodedStream::Attach(adapter_)->encoder_mode(), 3);
  adapter_->SetSourceType(3);
  EXPECT_EQ(ExternalEncodedStream::Attach(adapter_)->encoder_mode(), 2);
  EXPECT_EQ(ExternalEncodedStream::Attach(nullptr), nullptr);
}

TEST_F(ExternalEncodedStreamTest, FramesReachTheSourceNodeOnlyWhenTaken) {
  std::shared_ptr<ExternalEncodedStream> stream =
      ExternalEncodedStream::Attach(adapter_);
  const std::vector<uint8_t> key = VexoVC1KeyFrame(640, 360);
  // No source node yet: the frame is refused and not counted as delivered.
  EXPECT_FALSE(adapter_->PushVideoStream(0, Unit(key, 1, 1, 640, 360)));
  EXPECT_EQ(stream->last_result(), nbr::ExternalVideoSource::kNoNode);
  PushInterfaceDouble node;
  stream->set_push_interface(&node);
  EXPECT_TRUE(adapter_->PushVideoStream(1, Unit(key, 1, 1, 640, 360)));
  ASSERT_EQ(node.units.size(), 1u);
  EXPECT_EQ(node.indexes[0], 1u);
  const nbr::NBRBuffer& unit = *node.units[0];
  EXPECT_EQ(unit.kind(), nbr::kEncodedVideo);
  ASSERT_NE(unit.encoded_video_info(), nullptr);
  EXPECT_EQ(unit.encoded_video_info()->codec_type, 1);
  EXPECT_EQ(unit.encoded_video_info()->picture_type, 1);
  EXPECT_EQ(Payload(unit), std::string(key.begin(), key.end()));
  // The node refuses: the adapter reports the frame as not taken.
  node.answer = nbr::NBRVideoExtStreamSourceNode::kRefused;
  EXPECT_FALSE(adapter_->PushVideoStream(0, Unit({1, 2}, 1, 2, 640, 360)));
  EXPECT_EQ(stream->last_result(), 2007);
  stream->clear_push_interface(&node);
}

TEST_F(EncodedVideoSourceAdapterTest, AFrameTheSinkRefusesIsNotDelivered) {
  sink_->take = false;
  EXPECT_FALSE(adapter_.PushVideoStream(0, Unit({1}, 0, 0, 16, 16)));
  EXPECT_EQ(adapter_.last_error(), 0);
  EncodedSourceStatistics statistics;
  adapter_.GetStatistics(&statistics);
  EXPECT_EQ(statistics.pushed_fps[0], 1000);
  EXPECT_EQ(statistics.delivered_fps[0], 0);
}

TEST_F(ExternalEncodedStreamTest, PipelineRequestsBecomeEncoderEvents) {
  std::shared_ptr<ExternalEncodedStream> stream =
      ExternalEncodedStream::Attach(adapter_);
  EventsDouble events;
  adapter_->SetEncoderEventHandler(&events);
  stream->on_start_push();
  stream->on_bitrate_update(1500000, 1);
  stream->on_key_frame_request(0);
  stream->on_stop_push();
  EXPECT_EQ(events.calls,
            std::vector<std::string>(
                {"start 0", "rate 0 1 0 1500", "key 0 0", "stop 0"}));
  // The stream holds the adapter weakly: once it is gone the requests do
  // nothing.
  adapter_.reset();
  stream->on_key_frame_request(0);
  EXPECT_EQ(events.calls.size(), 4u);
}

// The pipeline answers a push with a key-frame or bitrate request on the
// pushing thread; the request reaches the application's handler while the
// push is still running.
TEST_F(ExternalEncodedStreamTest, RequestsDuringAPushReachTheHandler) {
  std::shared_ptr<ExternalEncodedStream> stream =
      ExternalEncodedStream::Attach(adapter_);
  EventsDouble events;
  adapter_->SetEncoderEventHandler(&events);
  PushInterfaceDouble node;
  node.during_push = [&] {
    stream->on_key_frame_request(0);
    stream->on_bitrate_update(800000, 0);
  };
  stream->set_push_interface(&node);
  EXPECT_TRUE(adapter_->PushVideoStream(0, Unit({1, 2}, 1, 2, 640, 360)));
  EXPECT_EQ(events.calls,
            std::vector<std::string>({"key 0 0", "rate 0 0 0 800"}));
  stream->clear_push_interface(&node);
}

// Pushes on the application's thread while the media engine's threads ask
// for key frames and the statistics are read and the sink is replaced:
// every push is answered, every request reaches the handler.
TEST_F(ExternalEncodedStreamTest, PushesAndRequestsOnTwoThreads) {
  class CountingHandler : public ExternalVideoEncoderEventSink {
   public:
    void OnExternalVideoEncoderStart(int) override {}
    void OnExternalVideoEncoderStop(int) override {}
    void OnExternalVideoEncoderRateUpdate(int,
                                          int,
                                          vexortc::VideoRateInfo) override {
      ++rates;
    }
    void OnExternalVideoEncoderRequestKeyFrame(int, int) override { ++keys; }
    std::atomic<int> rates{0};
    std::atomic<int> keys{0};
  };
  class CountingNode : public nbr::NBRVideoEncodedPushInterface {
   public:
    int32_t push_encoded_image(uint32_t,
                               std::unique_ptr<nbr::NBRBuffer>) override {
      ++taken;
      if (stream)
        stream->on_bitrate_update(500000, 0);
      return 0;
    }
    ExternalEncodedStream* stream = nullptr;
    std::atomic<int> taken{0};
  };
  std::shared_ptr<ExternalEncodedStream> stream =
      ExternalEncodedStream::Attach(adapter_);
  CountingHandler handler;
  adapter_->SetEncoderEventHandler(&handler);
  CountingNode node;
  node.stream = stream.get();
  stream->set_push_interface(&node);
  constexpr int kPushes = 200;
  std::atomic<int> accepted{0};
  std::thread pusher([&] {
    for (int i = 0; i < kPushes; ++i) {
      if (adapter_->PushVideoStream(0, Unit({1, 2, 3}, 1, 2, 640, 360)))
        ++accepted;
    }
  });
  for (int i = 0; i < kPushes; ++i) {
    stream->on_key_frame_request(0);
    EncodedSourceStatistics statistics;
    adapter_->GetStatistics(&statistics);
    adapter_->SetSink(stream);
  }
  pusher.join();
  stream->clear_push_interface(&node);
  EXPECT_EQ(accepted.load(), kPushes);
  EXPECT_EQ(node.taken.load(), kPushes);
  EXPECT_EQ(handler.rates.load(), kPushes);
  EXPECT_EQ(handler.keys.load(), kPushes);
}

// The whole send-side link: the adapter, its external encoded stream and a
// playing source node of a send pipeline, whose output port gets the
// pushed units stamped.
TEST_F(ExternalEncodedStreamTest, SourceNodeReceivesThePushedUnits) {
  class OutputSink : public nbr::NBRNode {
   public:
    int32_t on_push(nbr::NBRInputPort*,
                    std::unique_ptr<nbr::NBRBuffer>& b) override {
      units.push_back(std::move(b));
      return 0;
    }
    int32_t on_state_change(int32_t, int32_t) override { return 0; }
    std::vector<std::unique_ptr<nbr::NBRBuffer>> units;
  };
  constexpr uint32_t kPipeline = 5;
  nbr::NBRGlobalContext context(0);
  context.add_video_send_pipeline(kPipeline, 1, 1);
  std::shared_ptr<ExternalEncodedStream> stream =
      ExternalEncodedStream::Attach(adapter_);
  EventsDouble events;
  adapter_->SetEncoderEventHandler(&events);
  OutputSink out;
  {
    nbr::NBRVideoExtStreamSourceNode node(
        nullptr,
        nbr::NBRVideoExtStreamSourceNodeConfig{kPipeline, stream, &context});
    nbr::NBRNode::connect(&node, {}, &out, {}, 1);
    out.set_state(nbr::kReady);
    out.set_state(nbr::kPlaying);
    node.set_state(nbr::kReady);
    node.set_state(nbr::kPlaying);
    const std::vector<uint8_t> key = VexoVC1KeyFrame(640, 360);
    EXPECT_TRUE(adapter_->PushVideoStream(0, Unit(key, 1, 1, 640, 360)));
    EXPECT_TRUE(
        adapter_->PushVideoStream(0, Unit({0, 0, 1, 2, 1, 9}, 1, 2, 640, 360)));
    // A layer the pipeline has no output for is refused by the node.
    EXPECT_FALSE(
        adapter_->PushVideoStream(1, Unit({0, 0, 1, 2, 1, 9}, 1, 2, 640, 360)));
    node.set_state(nbr::kNull);
  }
  ASSERT_EQ(out.units.size(), 2u);
  EXPECT_EQ(out.units[0]->encoded_video_info()->picture_type, 1);
  EXPECT_EQ(out.units[1]->encoded_video_info()->picture_type, 2);
  EXPECT_GT(out.units[0]->timestamp_ns(), 0);
  EXPECT_EQ(events.calls, std::vector<std::string>({"start 0", "stop 0"}));
  // The node withdrew: pushes are refused again.
  EXPECT_FALSE(adapter_->PushVideoStream(0, Unit({1}, 1, 2, 640, 360)));
}

TEST(RenderFrameSinkTest, CountsReceivedAndRendered) {
  int64_t now = 0;
  int calls = 0;
  RenderFrameSink sink(
      "view",
      [&calls](const std::string& name, const nbr::NBRVideoFrame&) {
        EXPECT_EQ(name, "view");
        return ++calls % 2 == 0;
      },
      [&now] { return now; });
  nbr::NBRVideoFrame frame(0);
  for (int i = 0; i < 4; ++i)
    sink.Deliver(frame);
  now = 2000;
  int32_t received = -1;
  int32_t rendered = -1;
  sink.GetStatistics(&received, &rendered);
  EXPECT_EQ(received, 2);
  EXPECT_EQ(rendered, 1);
  sink.GetStatistics(&received, &rendered);
  EXPECT_EQ(received, 0);
}

}  // namespace
}  // namespace vexo
