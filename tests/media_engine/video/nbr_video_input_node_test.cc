#include "media_engine/video/nbr_video_input_node.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/rtc/clock.h"
#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_source_proxy.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {
namespace nbr_video_input_node_test {

constexpr int32_t kPipelineId = 7;
// Steady clock start: 1000 s, so that frame timestamps look real.
constexpr int64_t kStartUs = 1000000000;

class SinkNode : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    received.push_back(std::unique_ptr<NBRVideoFrame>(
        static_cast<NBRVideoFrame*>(buffer.release())));
    return 0;
  }
  std::vector<std::unique_ptr<NBRVideoFrame>> received;
};

// Records what the node asks of its capture source.
class RecordingSource : public vexo::VideoCaptureSource {
 public:
  int register_source_callback(vexo::NBRVideoSourceCallback* s) override {
    events.push_back("register");
    sink = s;
    return 0;
  }
  int deregister_source_callback(vexo::NBRVideoSourceCallback* s) override {
    events.push_back("deregister");
    if (sink == s)
      sink = nullptr;
    return 0;
  }
  int init(void* context) override {
    events.push_back(context ? "init(ctx)" : "init(0)");
    return 0;
  }
  int start(const vexo::NBRVideoCaptureCapability* c) override {
    events.push_back("start");
    capability = *c;
    return 0;
  }
  int stop() override {
    events.push_back("stop");
    return 0;
  }
  int uninit() override { return 0; }
  int set_event_observer(vexo::NBRVideoCaptureEventObserver*) override {
    return 0;
  }
  std::vector<std::string> events;
  vexo::NBRVideoSourceCallback* sink = nullptr;
  vexo::NBRVideoCaptureCapability capability;
};

// A frame filled with `value`, timestamped `ts_ns` on the steady clock.
std::unique_ptr<NBRVideoFrame> Frame(int64_t ts_ns,
                                     uint8_t value = 16,
                                     int32_t width = 64,
                                     int32_t height = 32) {
  auto frame = NBRVideoFrame::CreateI420(width, height);
  for (int p = 0; p < 3; ++p) {
    const int32_t rows = p == 0 ? height : (height + 1) / 2;
    std::memset(frame->plane_data(p), value,
                static_cast<size_t>(frame->stride(p)) * rows);
  }
  frame->set_timestamp_ns(ts_ns);
  return frame;
}

struct InputFixture {
  explicit InputFixture(int32_t source_kind = kVideoInputCamera,
                        bool connect_sink = true)
      : clock(kStartUs) {
    context.add_video_send_pipeline(kPipelineId, 1, 1);
    description.pipeline_id = kPipelineId;
    description.pipeline_type = 6;
    pipeline = std::make_unique<NBRPipeline>(&registry, &context, "vin",
                                             &manager, &description);
    params.source_kind = source_kind;
    params.width = 1280;
    params.height = 720;
    params.max_fps = 30;
    params.rotation = 90;
    auto made =
        std::make_unique<NBRVideoInputNode>(nullptr, params, &source, &clock);
    node = made.get();
    pipeline->add_node(std::move(made));
    if (connect_sink) {
      NBRNode::connect(node, {}, &sink, {}, 1);
      sink.set_state(kReady);
      sink.set_state(kPlaying);
    }
  }
  ~InputFixture() { pipeline.reset(); }

  void Play() {
    ASSERT_EQ(0, node->set_state(kReady));
    ASSERT_EQ(0, node->set_state(kPlaying));
  }
  NBRVideoSendSubpipelineContext* send() {
    return context.find_video_send_subpipeline_context(kPipelineId);
  }
  NBRSubPipelineStatistics* stats() {
    return context.find_sub_pipeline_statistics(kPipelineId);
  }
  int64_t NowNs() const { return clock.TimeInMicroseconds() * 1000; }

  rtc::SimulatedClock clock;
  NBRGlobalContext context{0};
  NBRMessageManager manager;
  NBRNodeFactoryRegistry registry;
  NBRPipelineDescription description;
  RecordingSource source;
  SinkNode sink;
  VideoInputNodeParams params;
  std::unique_ptr<NBRPipeline> pipeline;
  NBRVideoInputNode* node = nullptr;
};

TEST(NBRVideoInputNodeTest, StateDrivesTheCaptureSource) {
  InputFixture f;
  EXPECT_EQ((std::vector<std::string>{"register"}), f.source.events);
  f.Play();
  EXPECT_EQ((std::vector<std::string>{"register", "init(0)", "start"}),
            f.source.events);
  EXPECT_EQ(1280, f.source.capability.width);
  EXPECT_EQ(720, f.source.capability.height);
  EXPECT_EQ(30, f.source.capability.max_fps);
  EXPECT_EQ(4u, f.source.capability.format);
  EXPECT_EQ(90u, f.source.capability.rotate);
  EXPECT_EQ(0, f.source.capability.cam_id);
  ASSERT_EQ(0, f.node->set_state(kPaused));
  ASSERT_EQ(0, f.node->set_state(kNull));
  EXPECT_EQ((std::vector<std::string>{"register", "init(0)", "start", "stop",
                                      "stop"}),
            f.source.events);
  f.pipeline.reset();
  EXPECT_EQ("deregister", f.source.events.back());
  EXPECT_EQ(nullptr, f.source.sink);
}

TEST(NBRVideoInputNodeTest, FramesOutsidePlayingAreDropped) {
  InputFixture f;
  f.node->OnFrame(Frame(f.NowNs()));
  ASSERT_EQ(0, f.node->set_state(kReady));
  f.node->OnFrame(Frame(f.NowNs()));
  EXPECT_TRUE(f.sink.received.empty());
  ASSERT_EQ(0, f.node->set_state(kPlaying));
  f.node->OnFrame(Frame(f.NowNs()));
  EXPECT_EQ(1u, f.sink.received.size());
}

TEST(NBRVideoInputNodeTest, FrameTakesTheStampsAndTheStatistics) {
  InputFixture f(kVideoInputExternal);
  f.Play();
  NBRMessage message(kVideoInputRouteTagMessage);
  message.fields().set(kVideoInputRouteTagKey,
                       NbrMessageValue::FromUint16(4321));
  EXPECT_EQ(1, f.node->on_message(message));
  f.node->OnFrame(Frame(f.NowNs() - 5000000));
  ASSERT_EQ(1u, f.sink.received.size());
  const NBRVideoFrame& got = *f.sink.received[0];
  EXPECT_EQ(4321, got.route_tag());
  uint64_t value = 0;
  EXPECT_TRUE(got.find_side_data(vinr, &value));
  EXPECT_EQ(static_cast<uint64_t>(f.NowNs()), value);
  EXPECT_TRUE(got.find_side_data(vINR, &value));
  // External frames keep their own timestamp; the RTP timestamp follows it.
  EXPECT_EQ(f.NowNs() - 5000000, got.timestamp_ns());
  const int64_t ms = (f.NowNs() - 5000000) / 1000000;
  EXPECT_EQ(static_cast<int64_t>(
                static_cast<uint32_t>(ms + f.node->ntp_offset_ms()) * 90u),
            got.rtp_timestamp());
  EXPECT_EQ(64, f.stats()->input_width.load());
  EXPECT_EQ(32, f.stats()->input_height.load());
  EXPECT_EQ(1, f.stats()->input_frame_count.load());
}

TEST(NBRVideoInputNodeTest, RouteTagMessageNeedsItsKey) {
  InputFixture f;
  NBRMessage without(kVideoInputRouteTagMessage);
  EXPECT_EQ(0, f.node->on_message(without));
  NBRMessage other(7);
  other.fields().set(kVideoInputRouteTagKey, NbrMessageValue::FromUint16(9));
  EXPECT_EQ(0, f.node->on_message(other));
  EXPECT_EQ(0, f.node->route_tag());
}

// Frames closer than 1 ms to the last kept one are dropped; the first one
// always passes and a dropped frame does not move the reference.
TEST(NBRVideoInputNodeTest, CloseFramesAreDropped) {
  struct Case {
    int64_t delta_us;
    bool passes;
  };
  const Case cases[] = {{999, false}, {1000, true}, {0, false}, {-5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta_us);
    InputFixture f(kVideoInputExternal);
    f.Play();
    const int64_t base = f.NowNs() - 100000000;
    f.node->OnFrame(Frame(base));
    f.node->OnFrame(Frame(base + c.delta_us * 1000));
    EXPECT_EQ(c.passes ? 2u : 1u, f.sink.received.size());
    // A frame 1 ms after the first always passes: the drop kept the first
    // frame's time as the reference.
    f.node->OnFrame(Frame(base + 1000000 + c.delta_us * 1000 * c.passes));
    EXPECT_EQ(c.passes ? 3u : 2u, f.sink.received.size());
  }
}

TEST(NBRVideoInputNodeTest, FutureFrameIsClampedBeforeAlignment) {
  InputFixture f(kVideoInputExternal);
  f.Play();
  f.node->OnFrame(Frame(f.NowNs() + 40000000));
  ASSERT_EQ(1u, f.sink.received.size());
  EXPECT_EQ(f.NowNs(), f.sink.received[0]->timestamp_ns());
}

TEST(NBRVideoInputNodeTest, CameraFramesAreAlignedToTheLocalClock) {
  InputFixture f(kVideoInputCamera);
  f.Play();
  // The source's own clock runs 7 s behind; the aligner maps it onto the
  // local clock, keeping the frames' spacing.
  const int64_t source_ns = 3000000000;
  for (int i = 0; i < 3; ++i) {
    auto frame = Frame(f.NowNs());
    frame->set_side_data(vcap,
                         static_cast<uint64_t>(source_ns + i * 33000000LL));
    f.node->OnFrame(std::move(frame));
    f.clock.AdvanceTimeMicroseconds(33000);
  }
  ASSERT_EQ(3u, f.sink.received.size());
  for (int i = 0; i < 3; ++i) {
    const int64_t ts = f.sink.received[i]->timestamp_ns();
    EXPECT_LE(ts, kStartUs * 1000 + i * 33000000LL);
    EXPECT_GT(ts, kStartUs * 1000 - 1000000000LL);
  }
  EXPECT_NEAR(33000000.0,
              static_cast<double>(f.sink.received[2]->timestamp_ns() -
                                  f.sink.received[1]->timestamp_ns()),
              1000000.0);
}

TEST(NBRVideoInputNodeTest, ChannelProfileFiveSkipsTimestamping) {
  InputFixture f(kVideoInputExternal);
  f.context.set_channel_profile(5, 0);
  f.Play();
  auto frame = Frame(f.NowNs() + 40000000);
  frame->set_rtp_timestamp(1234);
  f.node->OnFrame(std::move(frame));
  ASSERT_EQ(1u, f.sink.received.size());
  EXPECT_EQ(f.NowNs() + 40000000, f.sink.received[0]->timestamp_ns());
  EXPECT_EQ(1234, f.sink.received[0]->rtp_timestamp());
}

// A clock at 2^32 / 90 ms makes the 32-bit RTP timestamp wrap; the frame
// still goes on.
TEST(NBRVideoInputNodeTest, RtpTimestampWrapStillPasses) {
  InputFixture f(kVideoInputExternal);
  f.Play();
  // The next millisecond at which (ms + offset) x 90 passes a multiple of
  // 2^32.
  const int64_t now_ms = f.clock.TimeInMilliseconds();
  const uint64_t u = static_cast<uint32_t>(now_ms + f.node->ntp_offset_ms());
  const uint64_t k = (u * 90) >> 32;
  const uint64_t next = (((k + 1) << 32) + 89) / 90;
  const int64_t wrap_ms = now_ms + static_cast<int64_t>(next - u);
  f.clock.AdvanceTimeMilliseconds(wrap_ms - now_ms + 100);
  f.node->OnFrame(Frame((wrap_ms - 50) * 1000000));
  f.node->OnFrame(Frame((wrap_ms + 50) * 1000000));
  ASSERT_EQ(2u, f.sink.received.size());
  EXPECT_LT(f.sink.received[1]->rtp_timestamp(),
            f.sink.received[0]->rtp_timestamp());
}

TEST(NBRVideoInputNodeTest, NoOutputPortOrContextDropsTheFrame) {
  InputFixture unlinked(kVideoInputExternal, false);
  unlinked.Play();
  unlinked.node->OnFrame(Frame(unlinked.NowNs()));
  EXPECT_EQ(1, unlinked.stats()->input_frame_count.load());

  // A pipeline id without send records: the context is not initialised.
  InputFixture f(kVideoInputExternal);
  f.context.remove_pipeline(kPipelineVideoSend, kPipelineId);
  f.Play();
  f.node->OnFrame(Frame(f.NowNs()));
  EXPECT_TRUE(f.sink.received.empty());
}

struct DuplicateFixture : InputFixture {
  DuplicateFixture() : InputFixture(kVideoInputExternal) {
    context.video_settings().enable_drop_duplicate = true;
    context.video_settings().drop_duplicate_fps = 15;  // Window 66.7 ms.
    send()->internal_content_type = 1;
  }
  // A frame `dt_ms` later on both clocks.
  void Send(int64_t dt_ms, uint8_t value) {
    clock.AdvanceTimeMilliseconds(dt_ms);
    node->OnFrame(Frame(NowNs(), value));
  }
};

TEST(NBRVideoInputNodeTest, DuplicateScreenFrameWithinTheWindowIsDropped) {
  DuplicateFixture f;
  f.Play();
  f.Send(0, 50);
  f.Send(10, 50);  // Same picture 10 ms later: dropped.
  EXPECT_EQ(1u, f.sink.received.size());
  EXPECT_EQ(1, f.stats()->duplicate_frame_count.load());
  f.Send(60, 50);  // 70 ms after the reference: passes, new reference.
  EXPECT_EQ(2u, f.sink.received.size());
  f.Send(10, 50);  // 10 ms after the new reference: dropped.
  f.Send(10, 51);  // Different picture: passes.
  EXPECT_EQ(3u, f.sink.received.size());
  EXPECT_EQ(2, f.stats()->duplicate_frame_count.load());
}

TEST(NBRVideoInputNodeTest, DuplicateCheckConditions) {
  struct Case {
    const char* name;
    bool p2p_connected;
    std::optional<uint8_t> p2p_option;
    int32_t content_type;
    bool drops;
  };
  const Case cases[] = {
      {"screen", false, std::nullopt, 1, true},
      {"camera", false, std::nullopt, 0, false},
      {"p2p without option", true, std::nullopt, 1, false},
      {"p2p option off", true, uint8_t{0}, 1, false},
      {"p2p option on", true, uint8_t{1}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DuplicateFixture f;
    f.context.set_p2p_connected(c.p2p_connected);
    f.context.video_settings().p2p_enable_drop_duplicate = c.p2p_option;
    f.send()->internal_content_type = c.content_type;
    f.Play();
    f.Send(0, 50);
    f.Send(10, 50);
    EXPECT_EQ(c.drops ? 1u : 2u, f.sink.received.size());
  }
}

// A non-I420 screen frame is compared through its I420 conversion, and the
// frame that goes on is the original.
TEST(NBRVideoInputNodeTest, DuplicateCheckConvertsButPushesTheOriginal) {
  DuplicateFixture f;
  f.Play();
  for (int i = 0; i < 2; ++i) {
    auto frame = NBRVideoFrame::CreateARGB(64, 32);
    std::memset(frame->plane_data(0), 0x40,
                static_cast<size_t>(frame->stride(0)) * 32);
    f.clock.AdvanceTimeMilliseconds(10);
    frame->set_timestamp_ns(f.NowNs());
    f.node->OnFrame(std::move(frame));
  }
  ASSERT_EQ(1u, f.sink.received.size());
  EXPECT_EQ(kPixelFormatARGB, f.sink.received[0]->pixel_format());
}

TEST(NBRVideoInputNodeTest, ScreenAndCameraStallThresholds) {
  InputFixture f(kVideoInputExternal);
  f.context.video_settings().camera_stall_threshold_ms = 700;
  f.context.video_settings().applied_stall_threshold_ms = 0;
  f.Play();
  f.node->OnFrame(Frame(f.NowNs()));
  EXPECT_EQ(700, f.context.video_settings().applied_stall_threshold_ms.load());
  f.context.video_settings().applied_stall_threshold_ms = 0;
  f.send()->internal_content_type = 1;
  f.clock.AdvanceTimeMilliseconds(5);
  f.node->OnFrame(Frame(f.NowNs()));
  EXPECT_EQ(0, f.context.video_settings().applied_stall_threshold_ms.load());
  EXPECT_EQ(2u, f.sink.received.size());
}

// Arrival statistics whose clock the test sets.
class FixedRateStatistics : public NbrRateStatistics {
 public:
  explicit FixedRateStatistics(const rtc::Clock* clock)
      : NbrRateStatistics(100, 50), clock_(clock) {}
  int64_t NowMs() override { return clock_->TimeInMilliseconds(); }

 private:
  const rtc::Clock* clock_;
};

// The frame-rate check compares the timestamp rate with the arrival rate
// every 150 frames.
TEST(NBRVideoInputNodeTest, FrameRateMismatchIsNoticedAtTheCheck) {
  struct Case {
    int64_t timestamp_step_ms;
    bool mismatch;
  };
  // Frames arrive every 20 ms; their timestamps say 20 ms or 40 ms.
  const Case cases[] = {{20, false}, {40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timestamp_step_ms);
    InputFixture f(kVideoInputExternal);
    f.stats()->rate = std::make_shared<FixedRateStatistics>(&f.clock);
    f.Play();
    const int64_t base = f.NowNs();
    for (int i = 0; i <= 150; ++i) {
      f.node->OnFrame(Frame(base + i * c.timestamp_step_ms * 1000000));
      if (i < 150) {
        EXPECT_FALSE(f.node->rate_mismatch());
      }
      f.clock.AdvanceTimeMilliseconds(20);
    }
    EXPECT_EQ(151, f.node->frame_count());
    EXPECT_EQ(c.mismatch, f.node->rate_mismatch());
  }
}

TEST(NBRVideoInputNodeTest, SwitchSourceMovesTheNodeToTheNewSource) {
  InputFixture f;
  f.Play();
  RecordingSource next;
  EXPECT_FALSE(f.node->SwitchSource(nullptr));
  EXPECT_TRUE(f.node->SwitchSource(&next));
  EXPECT_EQ(&next, f.node->source());
  EXPECT_EQ(kPlaying, f.node->state());
  EXPECT_EQ("deregister", f.source.events.back());
  EXPECT_EQ(nullptr, f.source.sink);
  EXPECT_EQ((std::vector<std::string>{"register", "init(0)", "start"}),
            next.events);
  ASSERT_NE(nullptr, next.sink);
  std::unique_ptr<NBRVideoFrame> frame = Frame(f.NowNs());
  next.sink->on_frame(&frame);
  EXPECT_EQ(1u, f.sink.received.size());
  f.pipeline.reset();
  EXPECT_EQ(nullptr, next.sink);
}

TEST(NBRVideoInputNodeTest, SwitchSourceKeepsAPausedState) {
  InputFixture f;
  f.Play();
  ASSERT_EQ(0, f.node->set_state(kPaused));
  RecordingSource next;
  EXPECT_TRUE(f.node->SwitchSource(&next));
  EXPECT_EQ(kPaused, f.node->state());
  EXPECT_EQ("stop", next.events.back());
  // The node deregisters from `next` as it goes: before `next` does.
  f.pipeline.reset();
}

// Frames from a capture thread meet state changes, route tag messages and a
// source switch on the engine's thread; run under ThreadSanitizer.
TEST(NBRVideoInputNodeTest, FramesAgainstStateAndMessageHooks) {
  InputFixture f(kVideoInputExternal);
  NBRVideoRelaySource relay;
  ASSERT_TRUE(f.node->SwitchSource(&relay));
  f.Play();
  std::atomic<bool> stop{false};
  std::thread capture([&] {
    int64_t ts = 0;
    for (int n = 0; n < 3000 && !stop.load(); ++n) {
      ts += 2000000;
      relay.Relay(Frame(ts));
    }
  });
  RecordingSource other;
  for (int i = 0; i < 200; ++i) {
    NBRMessage message(kVideoInputRouteTagMessage);
    message.fields().set(kVideoInputRouteTagKey,
                         NbrMessageValue::FromUint16(i));
    f.node->on_message(message);
    f.node->set_state(kPaused);
    f.node->set_state(kPlaying);
    if (i == 100) {
      f.node->SwitchSource(&other);
      f.node->SwitchSource(&relay);
    }
  }
  stop.store(true);
  capture.join();
  EXPECT_EQ(199, f.node->route_tag());
  EXPECT_TRUE((relay.sink() != nullptr));
  f.pipeline.reset();
}

TEST(NBRVideoRelaySourceTest, RelaysToTheRegisteredSinkOnly) {
  InputFixture f(kVideoInputExternal);
  NBRVideoRelaySource relay;
  relay.Relay(Frame(f.NowNs()));  // No sink: dropped.
  EXPECT_FALSE((relay.sink() != nullptr));
  EXPECT_TRUE(f.node->SwitchSource(&relay));
  f.Play();
  EXPECT_TRUE((relay.sink() != nullptr));
  relay.Relay(Frame(f.NowNs()));
  EXPECT_EQ(1u, f.sink.received.size());
  EXPECT_EQ(0, relay.register_source_callback(nullptr));
  EXPECT_TRUE((relay.sink() != nullptr));
  EXPECT_EQ(0, relay.deregister_source_callback(nullptr));
  EXPECT_TRUE((relay.sink() != nullptr));
  f.pipeline.reset();
  EXPECT_FALSE((relay.sink() != nullptr));
  relay.Relay(Frame(0));
}

}  // namespace nbr_video_input_node_test
}  // namespace nbr
