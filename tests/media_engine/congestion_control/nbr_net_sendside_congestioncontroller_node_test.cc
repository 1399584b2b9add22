#include "media_engine/congestion_control/nbr_net_sendside_congestioncontroller_node.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/congestion_control/nimbra_cc_network_control.h"
#include "media_engine/congestion_control/remote_estimator_proxy.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/report_block.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"
#include "tests/media_engine/congestion_control/cc_test_clock.h"
#include "tests/media_engine/congestion_control/sscc_loop_link.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

constexpr uint32_t kSsccAudioId = 11;
constexpr uint32_t kSsccVideoId = 12;
constexpr uint32_t kSsccAudioSsrc = 0x1111;
constexpr uint32_t kSsccVideoSsrcs[3] = {0x2221, 0x2222, 0x2223};
constexpr uint32_t kSsccRtxSsrc = 0x3331;

// Runs tasks when told to, each at its due time on the test clock.
class SsccManualQueue {
 public:
  explicit SsccManualQueue(cc_test::CcTestClock* clock) : clock_(clock) {}
  void Post(std::unique_ptr<NBRQueuedTask> task, uint32_t delay_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back({clock_->NowMs() + delay_ms, seq_++, std::move(task)});
  }
  // Runs every task due now (tasks re-posting with no delay run at most
  // `limit` times in all).
  int RunDue(int limit = 1000) {
    int ran = 0;
    while (ran < limit) {
      std::unique_ptr<NBRQueuedTask> task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto best = tasks_.end();
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
          if (it->due_ms > clock_->NowMs())
            continue;
          if (best == tasks_.end() || it->due_ms < best->due_ms ||
              (it->due_ms == best->due_ms && it->seq < best->seq)) {
            best = it;
          }
        }
        if (best == tasks_.end())
          break;
        task = std::move(best->task);
        tasks_.erase(best);
      }
      ++ran;
      if (!task->Run())
        task.release();
    }
    return ran;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.clear();
  }
  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
  }

 private:
  struct Entry {
    int64_t due_ms;
    uint64_t seq;
    std::unique_ptr<NBRQueuedTask> task;
  };
  cc_test::CcTestClock* clock_;
  mutable std::mutex mutex_;
  std::deque<Entry> tasks_;
  uint64_t seq_ = 0;
};

// An NBRTaskQueue over a manual queue; deleting it drops the waiting tasks
// (as the node's own pacer queue does) and counts the deletion.
class SsccQueueView : public NBRTaskQueue {
 public:
  SsccQueueView(SsccManualQueue* queue, int* deleted, bool drop_on_delete)
      : queue_(queue), deleted_(deleted), drop_on_delete_(drop_on_delete) {}
  ~SsccQueueView() override {
    if (drop_on_delete_)
      queue_->Clear();
    if (deleted_)
      ++*deleted_;
  }
  bool post_task(std::unique_ptr<NBRQueuedTask> task) override {
    queue_->Post(std::move(task), 0);
    return true;
  }
  bool post_delayed_task(std::unique_ptr<NBRQueuedTask> task,
                         uint32_t delay_ms) override {
    queue_->Post(std::move(task), delay_ms);
    return true;
  }
  bool set_priority(int /*level*/) override { return true; }
  bool is_current() override { return true; }

 private:
  SsccManualQueue* queue_;
  int* deleted_;
  bool drop_on_delete_;
};

struct SsccSent {
  uint32_t ssrc;
  uint16_t sequence_number;
  uint32_t pipeline_id;
  uint32_t packet_type;
  int64_t transport_id;
};

class SsccSink : public NBRNode {
 public:
  int32_t on_push(NBRInputPort* /*port*/,
                  std::unique_ptr<NBRBuffer>& buffer) override {
    if (!buffer)
      return 0;
    NBRNetRtpPacket packet(std::move(buffer));
    sent.push_back({packet.Ssrc(), packet.SequenceNumber(),
                    packet.info()->pipeline_id, packet.info()->packet_type,
                    packet.info()->transport_packet_id});
    if (keep_octets)
      octets.push_back(packet.Serialize());
    return 0;
  }
  std::vector<SsccSent> sent;
  // With `keep_octets`, the wire form of each packet, in step with `sent`.
  bool keep_octets = false;
  std::vector<std::vector<uint8_t>> octets;
};

class SsccRecorder : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    messages.push_back(message);
    return 0;
  }
  std::vector<NBRMessage> Of(int32_t type) const {
    std::vector<NBRMessage> out;
    for (const NBRMessage& message : messages) {
      if (message.type() == type)
        out.push_back(message);
    }
    return out;
  }
  std::vector<NBRMessage> messages;
};

std::unique_ptr<NBRBuffer> SsccNodePacket(uint32_t ssrc,
                                          uint16_t sequence_number,
                                          uint32_t media_kind,
                                          uint16_t route_tag,
                                          bool marker,
                                          int64_t capture_ms,
                                          int session_id = -1) {
  RtpExtensionMap map{{kRtpExtensionStreamEventSessionId, 7}};
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create(map, 1450);
  packet.SetPayloadType(media_kind == 1 ? 111 : 96);
  packet.SetSequenceNumber(sequence_number);
  packet.SetSsrc(ssrc);
  packet.SetMarker(marker);
  if (session_id >= 0) {
    NBRRtpSpan span =
        packet.AllocateExtension(kRtpExtensionStreamEventSessionId, 2);
    span.data[0] = static_cast<uint8_t>(session_id >> 8);
    span.data[1] = static_cast<uint8_t>(session_id);
  }
  packet.AllocatePayload(200);
  packet.info()->media_kind = media_kind;
  packet.info()->packet_type = 4;
  packet.info()->capture_time_ms = capture_ms;
  std::unique_ptr<NBRBuffer> buffer = packet.Release();
  buffer->set_route_tag(route_tag);
  return buffer;
}

NBRPortParams SsccPortParams(uint32_t pipeline_id,
                             int simulcast_index = -1,
                             bool share = false) {
  NBRPortParams params;
  params[kSsccPortPipelineId] = NbrMessageValue::FromUint32(pipeline_id);
  if (simulcast_index >= 0) {
    params[kSsccPortSimulcastIndex] =
        NbrMessageValue::FromUint32(static_cast<uint32_t>(simulcast_index));
  }
  if (share)
    params[kSsccPortShare] = NbrMessageValue::FromBool(true);
  return params;
}

class SsccNodeTest : public ::testing::Test {
 protected:
  SsccNodeTest()
      : clock_(std::make_shared<cc_test::CcTestClock>()),
        factory_(clock_),
        context_(0),
        description_{0, kPipelineTypeNetTransport},
        pipeline_(&registry_, &context_, "net", &manager_, &description_),
        worker_(clock_.get()),
        pacer_(clock_.get()) {
    context_.add_audio_send_pipeline(static_cast<int32_t>(kSsccAudioId));
    context_.add_video_send_pipeline(static_cast<int32_t>(kSsccVideoId), 3, 1);
    NBRNetworkContext* audio = context_.find_network_context(kSsccAudioId);
    audio->media_kind = 1;
    audio->ssrc_list = {kSsccAudioSsrc};
    NBRNetworkContext* video = context_.find_network_context(kSsccVideoId);
    video->media_kind = 2;
    video->ssrc_list.assign(std::begin(kSsccVideoSsrcs),
                            std::end(kSsccVideoSsrcs));
    video->fec_ssrcs = {0x4441, 0x4442};
    video->rtx_ssrcs = {{kSsccVideoSsrcs[0], kSsccRtxSsrc}};
    video->rtx_payload_types = {{96, 97}};
    video->mid = "1";
    video->extension_map = {{kRtpExtensionTransportSequenceNumber, 5}};
    for (int32_t type : {1008, 1015, 1021, 1029})
      manager_.subscribe(&recorder_, NBRMessageFilter(type));
  }
  ~SsccNodeTest() override {
    node_.reset();
    worker_.Clear();
    pacer_.Clear();
  }

  void Create(SendSideCcNodeOptions options = {}, bool with_pipeline = true) {
    options.worker_queue =
        std::make_shared<SsccQueueView>(&worker_, nullptr, false);
    std::unique_ptr<NBRNode> made = factory_.create(&options);
    node_.reset(
        static_cast<NBRNetSendSideCongestionControllerNode*>(made.release()));
    node_->SetPacerQueueFactoryForTesting([this] {
      ++pacer_queues_made_;
      return std::make_unique<SsccQueueView>(&pacer_, &pacer_queues_deleted_,
                                             true);
    });
    if (with_pipeline)
      node_->set_pipeline(&pipeline_);
    NBRNode::connect(node_.get(), {}, &sink_, {}, kLinkPush);
    sink_.set_ports_active(true);
    node_->set_ports_active(true);
  }
  void Play() {
    ASSERT_EQ(0, node_->set_state(kReady));
    ASSERT_EQ(0, node_->set_state(kPlaying));
  }
  // Moves the clock in steps of 1 ms, running what falls due.
  void Advance(int64_t ms) {
    for (int64_t i = 0; i < ms; ++i) {
      clock_->AdvanceMs(1);
      worker_.RunDue();
      pacer_.RunDue();
    }
    worker_.RunDue();
  }
  int32_t Push(NBRInputPort* port, std::unique_ptr<NBRBuffer> buffer) {
    return node_->on_push(port, buffer);
  }

  std::shared_ptr<cc_test::CcTestClock> clock_;
  NBRNetSendSideCongestionControllerNodeFactory factory_;
  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  SsccManualQueue worker_;
  SsccManualQueue pacer_;
  int pacer_queues_made_ = 0;
  int pacer_queues_deleted_ = 0;
  SsccSink sink_;
  SsccRecorder recorder_;
  std::unique_ptr<NBRNetSendSideCongestionControllerNode> node_;
};

TEST(SsccNodeRulesTest, MediaClassAndPriorityClassTables) {
  struct Case {
    int kind;
    uint32_t media_class;
    int32_t priority_class;
  };
  const Case cases[] = {{0, 0, 6}, {1, 1, 0}, {2, 2, 3}, {3, 3, 0},
                        {4, 2, 6}, {5, 1, 0}, {6, 3, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.media_class,
              NBRNetSendSideCongestionControllerNode::MediaClassOf(c.kind))
        << c.kind;
    EXPECT_EQ(
        c.priority_class,
        NBRNetSendSideCongestionControllerNode::SendPriorityClassOf(c.kind))
        << c.kind;
  }
}

TEST(SsccNodeRulesTest, RouteTagNewerAcrossTheWrap) {
  struct Case {
    uint16_t a;
    uint16_t b;
    bool newer;
  };
  const Case cases[] = {{2, 1, true},         {1, 2, false},
                        {0, 65535, true},     {65535, 0, false},
                        {32768, 0, true},     {0, 32768, false},
                        {32767 + 5, 5, true}, {5, 5, false},
                        {40000, 7232, true},  {7232, 40000, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.newer,
              NBRNetSendSideCongestionControllerNode::RouteTagNewer(c.a, c.b))
        << c.a << " vs " << c.b;
  }
}

TEST_F(SsccNodeTest, ReadyBuildsControllerAndStartsBothTasks) {
  SendSideCcNodeOptions options;
  options.pacer_interval_cap_ms = 0;  // read as 5
  Create(options);
  EXPECT_EQ(5, node_->pacer_interval_cap_ms());
  EXPECT_EQ(nullptr, node_->controller());
  ASSERT_EQ(0, node_->set_state(kReady));
  EXPECT_NE(nullptr, node_->controller());
  EXPECT_EQ(1, pacer_queues_made_);
  EXPECT_TRUE(node_->pacer_task_running());
  EXPECT_TRUE(node_->statistics_task_running());
  // The statistics task runs at once, then every 100 ms of the virtual
  // clock.
  worker_.RunDue();
  const int64_t first = node_->last_statistics_ms();
  EXPECT_EQ(clock_->NowMs(), first);
  Advance(99);
  EXPECT_EQ(first, node_->last_statistics_ms());
  Advance(1);
  EXPECT_EQ(first + 100, node_->last_statistics_ms());
  Advance(100);
  EXPECT_EQ(first + 200, node_->last_statistics_ms());
  // To kNull the pacer queue goes (dropping its task); the controller stays.
  ASSERT_EQ(0, node_->set_state(kNull));
  EXPECT_EQ(1, pacer_queues_deleted_);
  EXPECT_EQ(0u, pacer_.size());
  EXPECT_NE(nullptr, node_->controller());
  // The next kReady rebuilds the controller and makes a new pacer queue.
  auto old = node_->controller();
  ASSERT_EQ(0, node_->set_state(kReady));
  EXPECT_NE(old, node_->controller());
  EXPECT_EQ(2, pacer_queues_made_);
}

TEST_F(SsccNodeTest, PacerTaskGatesAndRefusals) {
  struct Case {
    const char* name;
    uint8_t task_allowed;
    uint8_t config_pacer;
    uint8_t air_play;
    int32_t profile;
    int32_t probe_cap;
    bool pacer_expected;
    const char* log;
  };
  const Case cases[] = {
      {"plain", 1, 1, 0, 0, 0, true, nullptr},
      {"task forbidden", 0, 1, 0, 0, 0, false,
       "no period task for pacedsender!"},
      {"config pacer off", 1, 0, 0, 0, 0, false, nullptr},
      {"air play in mode 3", 1, 1, 1, 3, 0, false,
       "use air play policy, we no need pacedsender!"},
      {"air play outside mode 3", 1, 1, 1, 0, 0, true, nullptr},
      {"air play in probe mode", 1, 1, 1, 3, 500, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context_.config().enable_pacer = c.config_pacer;
    context_.config().enable_air_play_up_policy = c.air_play;
    context_.set_channel_profile(c.profile, 0);
    SendSideCcNodeOptions options;
    options.pacer_task_allowed = c.task_allowed;
    options.probe_rate_cap_kbps = c.probe_cap;
    pacer_queues_made_ = 0;
    test::LogCapture log;
    Create(options);
    ASSERT_EQ(0, node_->set_state(kReady));
    EXPECT_EQ(c.pacer_expected, node_->pacer_task_running());
    EXPECT_EQ(c.pacer_expected ? 1 : 0, pacer_queues_made_);
    EXPECT_EQ(c.probe_cap > 0, node_->probe_mode());
    if (c.log) {
      EXPECT_TRUE(log.Contains(c.log));
    } else {
      EXPECT_FALSE(log.Contains("no period task for pacedsender!"));
      EXPECT_FALSE(log.Contains("use air play policy"));
    }
    node_.reset();
    worker_.Clear();
    pacer_.Clear();
  }
}

TEST_F(SsccNodeTest, ReadyWithoutPipelineIsRefused) {
  Create({}, /*with_pipeline=*/false);
  test::LogCapture log;
  EXPECT_NE(0, node_->set_state(kReady));
  EXPECT_TRUE(log.Contains("no pipeline when try to get global context"));
  EXPECT_TRUE(log.Contains("no global context when ready to play"));
  EXPECT_EQ(nullptr, node_->controller());
}

TEST_F(SsccNodeTest, PortRegistrationFillsMapsAndController) {
  Create();
  ASSERT_EQ(0, node_->set_state(kReady));
  NBRInputPort* video0 =
      node_->create_input_port(SsccPortParams(kSsccVideoId, 0));
  ASSERT_NE(nullptr, video0);
  NBRInputPort* audio = node_->create_input_port(SsccPortParams(kSsccAudioId));
  ASSERT_NE(nullptr, audio);
  const auto ssrcs = node_->stream_ssrcs();
  EXPECT_EQ(kSsccVideoSsrcs[0],
            ssrcs.at(NBRNetSendSideCongestionControllerNode::StreamKey(
                kSsccVideoId, 0)));
  EXPECT_EQ(kSsccAudioSsrc,
            ssrcs.at(NBRNetSendSideCongestionControllerNode::StreamKey(
                kSsccAudioId, 0)));
  const auto kinds = node_->stream_media_types();
  EXPECT_EQ(kMediaKindVideo,
            kinds.at(NBRNetSendSideCongestionControllerNode::StreamKey(
                kSsccVideoId, 0)));
  EXPECT_EQ(kMediaKindAudio,
            kinds.at(NBRNetSendSideCongestionControllerNode::StreamKey(
                kSsccAudioId, 0)));
  // RTX and header extensions reached the controller.
  auto controller = node_->controller();
  const media_ssrcid key = MakeMediaSsrcId(kSsccVideoId, kSsccVideoSsrcs[0]);
  EXPECT_TRUE(controller->rtx_sequence_number(key).has_value());
  ASSERT_EQ(1u, controller->stream_extensions(key).size());
  EXPECT_EQ(5, controller->stream_extensions(key)[0].second);
  // The pipeline is added to the controller by the posted priority task.
  worker_.RunDue();
  EXPECT_NE(nullptr, controller->observer(kSsccVideoId));
  // Once the stream sends, its RTX status is that of the pairs: 3.
  ASSERT_EQ(0, node_->set_state(kPlaying));
  ASSERT_EQ(0, Push(video0, SsccNodePacket(kSsccVideoSsrcs[0], 1, 2, 0, true,
                                           clock_->NowMs())));
  EXPECT_EQ(3, controller->IsRtxEnabled(kSsccVideoId, kSsccVideoSsrcs[0]));
}

TEST_F(SsccNodeTest, SessionLimitsFollowTheBitrateAnalysis) {
  Create();
  ASSERT_EQ(0, node_->set_state(kReady));
  ASSERT_NE(nullptr, node_->create_input_port(SsccPortParams(kSsccVideoId, 0)));
  worker_.RunDue();
  NBRVideoSendSubpipelineContext* send =
      context_.find_video_send_subpipeline_context(kSsccVideoId);
  ASSERT_NE(nullptr, send);
  // Before the analysis publishes, the encodings' limits count.
  send->value_x = 900000;
  send->value_y = 10;
  Advance(1000);
  auto observer = node_->controller()->observer(kSsccVideoId);
  ASSERT_NE(nullptr, observer);
  EXPECT_EQ(900000u, observer->GetState().max_target_bps);
  const uint32_t floor = static_cast<uint32_t>(node_->video_rate_floor_bps());
  EXPECT_EQ(std::max<uint32_t>(10, floor), observer->GetState().min_target_bps);
  send->SetNetworkBitrateLimits(static_cast<int32_t>(floor) + 5000, 2100000,
                                {});
  Advance(1000);
  EXPECT_EQ(2100000u, observer->GetState().max_target_bps);
  EXPECT_EQ(floor + 5000, observer->GetState().min_target_bps);
}

TEST_F(SsccNodeTest, PortRefusalsAndSecondCreation) {
  Create();
  ASSERT_EQ(0, node_->set_state(kReady));
  {
    test::LogCapture log;
    NBRPortParams params;
    params[kSsccPortSimulcastIndex] = NbrMessageValue::FromUint32(0);
    EXPECT_EQ(nullptr, node_->create_input_port(params));
    EXPECT_TRUE(log.Contains(
        "error! new input port but not provide pipeline_id value"));
  }
  {
    test::LogCapture log;
    EXPECT_EQ(nullptr, node_->create_input_port(SsccPortParams(99, 0)));
    EXPECT_TRUE(log.Contains("no find pipeline id 99 in global ctx"));
  }
  // A simulcast index beyond the pipeline's SSRC list is refused.
  EXPECT_EQ(nullptr, node_->create_input_port(SsccPortParams(kSsccVideoId, 3)));
  EXPECT_TRUE(node_->stream_ssrcs().empty());
  // Creating the same port twice keeps the first SSRC in the maps.
  ASSERT_NE(nullptr, node_->create_input_port(SsccPortParams(kSsccVideoId, 1)));
  context_.find_network_context(kSsccVideoId)->ssrc_list[1] = 0x9999;
  ASSERT_NE(nullptr, node_->create_input_port(SsccPortParams(kSsccVideoId, 1)));
  EXPECT_EQ(
      kSsccVideoSsrcs[1],
      node_->stream_ssrcs().at(
          NBRNetSendSideCongestionControllerNode::StreamKey(kSsccVideoId, 1)));
}

TEST_F(SsccNodeTest, RtxSsrcZeroGivesStatusZero) {
  NBRNetworkContext* video = context_.find_network_context(kSsccVideoId);
  video->rtx_ssrcs = {{kSsccVideoSsrcs[0], 0}};
  Create();
  ASSERT_EQ(0, node_->set_state(kReady));
  ASSERT_NE(nullptr, node_->create_input_port(SsccPortParams(kSsccVideoId, 0)));
  EXPECT_EQ(
      0, node_->controller()->IsRtxEnabled(kSsccVideoId, kSsccVideoSsrcs[0]));
}

TEST_F(SsccNodeTest, InputRefusalsAndIdleStreamsAge) {
  Create();
  ASSERT_EQ(0, node_->set_state(kReady));
  NBRInputPort* audio = node_->create_input_port(SsccPortParams(kSsccAudioId));
  NBRInputPort* video =
      node_->create_input_port(SsccPortParams(kSsccVideoId, 0));
  ASSERT_NE(nullptr, audio);
  ASSERT_NE(nullptr, video);
  {
    test::LogCapture log;
    EXPECT_EQ(1001, Push(audio, SsccNodePacket(kSsccAudioSsrc, 1, 1, 0, false,
                                               clock_->NowMs())));
    EXPECT_TRUE(
        log.Contains("error! state is not playing! not process input packet"));
  }
  ASSERT_EQ(0, node_->set_state(kPlaying));
  // A registered pipeline id with an unregistered simulcast index.
  {
    NBRPortParams params = SsccPortParams(kSsccVideoId, 2);
    NBRInputPort unregistered(node_.get(), params);
    test::LogCapture log;
    EXPECT_EQ(1001,
              Push(&unregistered, SsccNodePacket(kSsccVideoSsrcs[2], 1, 2, 0,
                                                 false, clock_->NowMs())));
    EXPECT_TRUE(log.Contains(
        "error! input port has not registered media_type property"));
  }
  {
    NBRInputPort no_id(node_.get(), NBRPortParams{});
    test::LogCapture log;
    EXPECT_EQ(1001, Push(&no_id, SsccNodePacket(kSsccAudioSsrc, 1, 1, 0, false,
                                                clock_->NowMs())));
    EXPECT_TRUE(log.Contains("error! input port has not pipeline_id property"));
  }
  EXPECT_EQ(0, Push(video, SsccNodePacket(kSsccVideoSsrcs[0], 1, 2, 0, true,
                                          clock_->NowMs())));
  Advance(4000);
  EXPECT_EQ(0, Push(audio, SsccNodePacket(kSsccAudioSsrc, 1, 1, 0, false,
                                          clock_->NowMs())));
  EXPECT_EQ(2u, node_->stream_last_input_ms().size());
  // The video stream has sent nothing for 5 s: the next input of any stream
  // drops it.
  Advance(1000);
  EXPECT_EQ(0, Push(audio, SsccNodePacket(kSsccAudioSsrc, 2, 1, 0, false,
                                          clock_->NowMs())));
  const auto last = node_->stream_last_input_ms();
  ASSERT_EQ(1u, last.size());
  EXPECT_EQ(1u, last.count(NBRNetSendSideCongestionControllerNode::StreamKey(
                    kSsccAudioId, 0)));
}

TEST_F(SsccNodeTest, PacketsFlowToTheOutputWithFrameMessages) {
  Create();
  Play();
  NBRInputPort* audio = node_->create_input_port(SsccPortParams(kSsccAudioId));
  ASSERT_NE(nullptr, audio);
  worker_.RunDue();
  // Route tags 5, 5, 6 (no session id), 4 (older).
  const uint16_t tags[] = {5, 5, 6, 4};
  for (uint16_t i = 0; i < 4; ++i) {
    ASSERT_EQ(0, Push(audio, SsccNodePacket(kSsccAudioSsrc, 100 + i, 1, tags[i],
                                            false, clock_->NowMs())));
  }
  Advance(200);
  ASSERT_EQ(4u, sink_.sent.size());
  for (const SsccSent& sent : sink_.sent) {
    EXPECT_EQ(kSsccAudioId, sent.pipeline_id);
    EXPECT_EQ(static_cast<uint32_t>(kPacketTypeMedia), sent.packet_type);
  }
  // The first packet of the pipeline always starts a frame; later ones only
  // with a session id and a newer tag.
  const auto starts = recorder_.Of(kSsccMessageFrameStartSent);
  ASSERT_EQ(1u, starts.size());
  EXPECT_EQ(kSsccAudioId,
            starts[0].fields().get_uint32(kFieldPipelineId).value_or(0));
  EXPECT_EQ(1u,
            starts[0].fields().get_uint32(kSsccFieldMediaClass).value_or(0));
  EXPECT_EQ(5, starts[0].fields().get_uint16(kSsccFieldRouteTag).value_or(0));
  // Every audio packet with a changed route tag ends a frame.
  const auto ends = recorder_.Of(kSsccMessageFrameEndSent);
  ASSERT_EQ(3u, ends.size());
  EXPECT_EQ(6, ends[1].fields().get_uint16(kSsccFieldRouteTag).value_or(0));
  EXPECT_EQ(4, ends[2].fields().get_uint16(kSsccFieldRouteTag).value_or(0));

  // With a session id: a newer tag starts a frame, an older one does not.
  recorder_.messages.clear();
  ASSERT_EQ(0, Push(audio, SsccNodePacket(kSsccAudioSsrc, 104, 1, 9, false,
                                          clock_->NowMs(), 1)));
  ASSERT_EQ(0, Push(audio, SsccNodePacket(kSsccAudioSsrc, 105, 1, 8, false,
                                          clock_->NowMs(), 1)));
  Advance(200);
  const auto more = recorder_.Of(kSsccMessageFrameStartSent);
  ASSERT_EQ(1u, more.size());
  EXPECT_EQ(9, more[0].fields().get_uint16(kSsccFieldRouteTag).value_or(0));
  // Per-stream counters of the audio class: index 0.
  NBRNetworkStatistics* statistics =
      context_.find_network_statistics(kSsccAudioId);
  // Packets and octets are the sender reports' counts.
  EXPECT_EQ(6u, statistics->packets_sent[0]);
  EXPECT_GT(statistics->octets_sent[0], 6u * 200u);
  EXPECT_EQ(6, statistics->stream_i[0]);
  EXPECT_EQ(105, statistics->stream_k[0]);
}

// With nothing to send the pacer task sleeps instead of running every 5 ms;
// a packet given to the paced sender meanwhile runs it at once, or at the
// end of the interval when the last run is younger than one.
TEST_F(SsccNodeTest, IdlePacerTaskSleepsAndAPacketWakesIt) {
  Create();
  Play();
  NBRInputPort* audio = node_->create_input_port(SsccPortParams(kSsccAudioId));
  ASSERT_NE(nullptr, audio);
  worker_.RunDue();
  pacer_.RunDue();
  int pacer_runs = 0;
  for (int ms = 0; ms < 1000; ++ms) {
    clock_->AdvanceMs(1);
    worker_.RunDue();
    pacer_runs += pacer_.RunDue();
  }
  // Two idle sleeps of 500 ms, where polling made 200 runs.
  EXPECT_LE(pacer_runs, 3);
  EXPECT_TRUE(sink_.sent.empty());

  // The last run (the sleep's end) is 2 ms old: the packets, enqueued by
  // the worker task the push posts, leave 3 ms later.
  clock_->AdvanceMs(2);
  ASSERT_EQ(0, pacer_.RunDue());
  for (uint16_t i = 0; i < 3; ++i) {
    ASSERT_EQ(0, Push(audio, SsccNodePacket(kSsccAudioSsrc, 100 + i, 1, 5,
                                            false, clock_->NowMs())));
  }
  worker_.RunDue();
  pacer_.RunDue();
  EXPECT_TRUE(sink_.sent.empty());
  clock_->AdvanceMs(2);
  pacer_.RunDue();
  EXPECT_TRUE(sink_.sent.empty());
  clock_->AdvanceMs(1);
  pacer_.RunDue();
  ASSERT_EQ(3u, sink_.sent.size());
  // The woken task polls while traffic is recent; idle again, it hands over
  // to the one still asleep: one pacer task is left.
  pacer_runs = 0;
  for (int ms = 0; ms < 1000; ++ms) {
    clock_->AdvanceMs(1);
    worker_.RunDue();
    pacer_runs += pacer_.RunDue();
  }
  EXPECT_LE(pacer_runs, PacedSender::kIdleAfterMs / 5 + 4);
  EXPECT_EQ(1u, pacer_.size());
  // Well past the last run: the packet leaves without the clock moving.
  clock_->AdvanceMs(10);
  ASSERT_EQ(0, pacer_.RunDue());
  ASSERT_EQ(0, Push(audio, SsccNodePacket(kSsccAudioSsrc, 103, 1, 5, false,
                                          clock_->NowMs())));
  worker_.RunDue();
  pacer_.RunDue();
  EXPECT_EQ(4u, sink_.sent.size());

  // Audio every 20 ms: the pacer polls every 5 ms as it always did (no
  // sleep, no wake), and the task asleep from before gives up.
  pacer_runs = 0;
  size_t most_tasks = 0;
  uint16_t seq = 104;
  for (int ms = 1; ms <= 1000; ++ms) {
    clock_->AdvanceMs(1);
    if (ms % 20 == 0) {
      ASSERT_EQ(0, Push(audio, SsccNodePacket(kSsccAudioSsrc, seq++, 1, 5,
                                              false, clock_->NowMs())));
    }
    worker_.RunDue();
    pacer_runs += pacer_.RunDue();
    most_tasks = std::max(most_tasks, pacer_.size());
  }
  EXPECT_EQ(54u, sink_.sent.size());
  EXPECT_GE(pacer_runs, 195);
  EXPECT_LE(pacer_runs, 205);
  EXPECT_LE(most_tasks, 2u);
  EXPECT_LE(pacer_.size(), 1u);
}

TEST_F(SsccNodeTest, VideoFrameEndNeedsTheMarkerAndSequenceWrapIsOneStep) {
  Create();
  Play();
  NBRInputPort* video =
      node_->create_input_port(SsccPortParams(kSsccVideoId, 0));
  ASSERT_NE(nullptr, video);
  worker_.RunDue();
  ASSERT_EQ(0, Push(video, SsccNodePacket(kSsccVideoSsrcs[0], 65534, 2, 1,
                                          false, clock_->NowMs())));
  ASSERT_EQ(0, Push(video, SsccNodePacket(kSsccVideoSsrcs[0], 65535, 2, 1, true,
                                          clock_->NowMs())));
  ASSERT_EQ(0, Push(video, SsccNodePacket(kSsccVideoSsrcs[0], 0, 2, 2, false,
                                          clock_->NowMs())));
  Advance(300);
  ASSERT_EQ(3u, sink_.sent.size());
  EXPECT_EQ(1u, recorder_.Of(kSsccMessageFrameEndSent).size());
  NBRNetworkStatistics* statistics =
      context_.find_network_statistics(kSsccVideoId);
  EXPECT_EQ(3, statistics->stream_i[0]);
  EXPECT_EQ(1, statistics->stream_j[0]);
  EXPECT_EQ(0, statistics->stream_k[0]);
}

TEST_F(SsccNodeTest, RemovingOneStreamKeepsThePipelinesOtherStreamsSending) {
  Create();
  Play();
  NBRInputPort* first =
      node_->create_input_port(SsccPortParams(kSsccVideoId, 0));
  NBRInputPort* second =
      node_->create_input_port(SsccPortParams(kSsccVideoId, 1));
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  worker_.RunDue();
  node_->remove_input_port(first);
  EXPECT_TRUE(node_->has_network_context(kSsccVideoId));
  {
    test::LogCapture log;
    ASSERT_EQ(0, Push(second, SsccNodePacket(kSsccVideoSsrcs[1], 7, 2, 1, true,
                                             clock_->NowMs())));
    Advance(100);
    EXPECT_FALSE(log.Contains("transport_config is null"));
  }
  ASSERT_EQ(1u, sink_.sent.size());
  EXPECT_EQ(kSsccVideoSsrcs[1], sink_.sent[0].ssrc);
  node_->remove_input_port(second);
  EXPECT_FALSE(node_->has_network_context(kSsccVideoId));
  EXPECT_TRUE(node_->stream_ssrcs().empty());
}

TEST_F(SsccNodeTest, BatchGoesInOrderAndStopsAtTheFirstFailure) {
  Create();
  Play();
  NBRInputPort* audio = node_->create_input_port(SsccPortParams(kSsccAudioId));
  ASSERT_NE(nullptr, audio);
  NBRBufferBatch batch;
  for (uint16_t i = 0; i < 3; ++i) {
    batch.push_back(
        SsccNodePacket(kSsccAudioSsrc, 10 + i, 1, 0, false, clock_->NowMs()));
  }
  EXPECT_EQ(0, node_->on_push_batch(audio, batch));
  Advance(100);
  ASSERT_EQ(3u, sink_.sent.size());
  EXPECT_EQ(10, sink_.sent[0].sequence_number);
  EXPECT_EQ(12, sink_.sent[2].sequence_number);

  // A port whose stream is gone: the first buffer fails, the rest stay.
  NBRPortParams params = SsccPortParams(kSsccVideoId, 2);
  NBRInputPort stale(node_.get(), params);
  NBRBufferBatch refused;
  for (uint16_t i = 0; i < 3; ++i) {
    refused.push_back(
        SsccNodePacket(kSsccVideoSsrcs[2], i, 2, 0, false, clock_->NowMs()));
  }
  test::LogCapture log;
  EXPECT_EQ(1001, node_->on_push_batch(&stale, refused));
  EXPECT_TRUE(log.Contains("push_num: 1 total: 3"));
  size_t left = 0;
  for (const auto& buffer : refused)
    left += buffer ? 1 : 0;
  EXPECT_EQ(3u, left);
}

TEST_F(SsccNodeTest, ConfigurationFillConvertsUnits) {
  NBRGlobalConfig& g = context_.config();
  g.tcc_min_bwe = 150;
  g.low_loss = 2;
  g.loss_std_small = 500;
  g.tcc_start_bwe_kbps = 800;
  g.min_bitrate_kbps = 100;
  g.max_bitrate_kbps = 3000;
  g.target_video_minbr = 250;
  g.enable_xr_stream_bitrate_send = 1;
  g.bwa_settings.video_cap_kbps = 1200;
  g.bwa_settings.audio_fec_cap = 40;
  Create();
  CongestionControlConfig config;
  PacerOptions pacer;
  StreamOptions stream;
  RateConstraints constraints;
  DesiredBwaConfig bwa;
  ASSERT_TRUE(node_->FillControllerConfig(&config, &pacer, &stream,
                                          &constraints, &bwa));
  EXPECT_EQ(150000, config.tcc_min_bwe.value());
  EXPECT_FLOAT_EQ(0.02f, config.low_loss.value());
  EXPECT_FLOAT_EQ(0.5f, config.loss_std_small.value());
  EXPECT_EQ(800000, config.tcc_start_bwe_kbps.value());
  // Listed optional fields are present with the defaults.
  EXPECT_TRUE(config.enable_lossbwe.has_value());
  EXPECT_TRUE(pacer.pacer_delay.has_value());
  EXPECT_TRUE(stream.video_history_buffer_size.has_value());
  EXPECT_EQ(100000, constraints.min_rate.value());
  EXPECT_EQ(3000000, constraints.max_rate.value());
  EXPECT_EQ(800000, constraints.start_rate.value());
  EXPECT_EQ(clock_->NowMs() * 1000, constraints.at_time);
  EXPECT_EQ(250000, node_->video_rate_floor_bps());
  EXPECT_EQ(g.send_priority, node_->send_priorities());
  // The engine configuration's strategy settings reach the records.
  EXPECT_EQ(1200000, config.bwa_video_cap.value());
  EXPECT_EQ(40, stream.bwa_audio_fec_cap.value());
  EXPECT_FALSE(config.bwa_video_floor.has_value());
}

TEST_F(SsccNodeTest, RateConstraintsWithoutPipelineUseBuiltInRates) {
  Create({}, /*with_pipeline=*/false);
  const RateConstraints constraints = node_->BuildRateConstraints();
  EXPECT_EQ(200000, constraints.min_rate.value());
  EXPECT_EQ(5000000, constraints.max_rate.value());
  EXPECT_EQ(2000000, constraints.start_rate.value());
  EXPECT_EQ(clock_->NowMs() * 1000, constraints.at_time);
}

TEST_F(SsccNodeTest, ConfigurationMessageReconfiguresOnlyWhenAllowed) {
  Create();
  ASSERT_EQ(0, node_->set_state(kReady));
  NBRMessage other(kSsccMessageConfiguration);
  other.fields().set_text(kFieldNodeTag, "NOTSSCC");
  EXPECT_EQ(0, node_->on_message(other));

  context_.config().send_priority[3] = 5;
  context_.config().enable_network_configure_update = 0;
  NBRMessage mine(kSsccMessageConfiguration);
  mine.fields().set_text(kFieldNodeTag, "SSCC");
  EXPECT_EQ(1, node_->on_message(mine));
  node_->drain_input_queue();
  worker_.RunDue();
  EXPECT_NE(5, node_->send_priorities().at(3));

  context_.config().enable_network_configure_update = 1;
  EXPECT_EQ(1, node_->on_message(mine));
  node_->drain_input_queue();
  worker_.RunDue();
  EXPECT_EQ(5, node_->send_priorities().at(3));
  EXPECT_EQ(5, node_->controller()->send_priority_map().at(3));
}

TEST_F(SsccNodeTest, StatisticsWithoutControllerOnlyStampsTheTime) {
  Create();
  node_->StatisticsRefresh(12345);
  EXPECT_EQ(12345, node_->last_statistics_ms());
  EXPECT_TRUE(recorder_.messages.empty());
}

TEST_F(SsccNodeTest, StreamBitrateMessageEveryTenSeconds) {
  context_.config().enable_xr_stream_bitrate_send = 1;
  Create();
  ASSERT_EQ(0, node_->set_state(kReady));
  ASSERT_NE(nullptr, node_->create_input_port(SsccPortParams(kSsccAudioId)));
  worker_.RunDue();
  auto messages = recorder_.Of(kSsccMessageStreamBitrates);
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(kSsccAudioId,
            messages[0].fields().get_uint32(kFieldPipelineId).value_or(0));
  const NbrMessageValue* value = messages[0].find_value(kSsccFieldBitrateMap);
  ASSERT_NE(nullptr, value);
  auto map = std::dynamic_pointer_cast<SsccStreamBitrateMap>(value->object());
  ASSERT_NE(nullptr, map);
  ASSERT_EQ(1u, map->rates.size());
  EXPECT_EQ((uint64_t{58000} << 32) | 58000, map->rates.at(kSsccAudioSsrc));
  Advance(9999);
  EXPECT_EQ(1u, recorder_.Of(kSsccMessageStreamBitrates).size());
  Advance(1);
  EXPECT_EQ(2u, recorder_.Of(kSsccMessageStreamBitrates).size());
}

TEST_F(SsccNodeTest, RouteChangeOnlyWhilePlaying) {
  Create();
  ASSERT_EQ(0, node_->set_state(kReady));
  worker_.RunDue();
  const size_t before = worker_.size();
  NBRMessage route(kSsccMessageRouteChanged);
  node_->on_message(route);
  EXPECT_EQ(before, worker_.size());
  ASSERT_EQ(0, node_->set_state(kPlaying));
  node_->on_message(route);
  EXPECT_EQ(before + 1, worker_.size());
  worker_.RunDue();
}

TEST_F(SsccNodeTest, DetectorScoreIsStoredAndAnnounced) {
  Create();
  node_->DetectorScoreReport(kSsccAudioId, 900, 0.25f, 80, 12, 4);
  NBRNetworkStatistics* statistics =
      context_.find_network_statistics(kSsccAudioId);
  EXPECT_EQ(80, statistics->uplink_rtt_ms.load());
  EXPECT_EQ(12, statistics->uplink_jitter_ms.load());
  EXPECT_DOUBLE_EQ(0.25, statistics->uplink_tcc_loss_rate.load());
  EXPECT_EQ(900, context_.detector_bandwidth_kbps.load());
  EXPECT_EQ(4, context_.detector_score.load());
  const auto messages = recorder_.Of(kSsccMessageDetectorScore);
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(clock_->NowMs() * 1000,
            messages[0].fields().get_int64(kSsccFieldTime).value_or(0));
}

}  // namespace
}  // namespace nbr

namespace nbr {
namespace {

TEST_F(SsccNodeTest, NackResendsUnlessRetransmissionIsDisabled) {
  Create();
  Play();
  NBRInputPort* audio = node_->create_input_port(SsccPortParams(kSsccAudioId));
  ASSERT_NE(nullptr, audio);
  worker_.RunDue();
  ASSERT_EQ(0, Push(audio, SsccNodePacket(kSsccAudioSsrc, 100, 1, 0, false,
                                          clock_->NowMs())));
  ASSERT_EQ(0, Push(audio, SsccNodePacket(kSsccAudioSsrc, 101, 1, 0, false,
                                          clock_->NowMs())));
  Advance(50);
  ASSERT_EQ(2u, sink_.sent.size());

  context_.config().disable_nack_in_white_box_test = 1;
  node_->OnNackList(kSsccAudioId, kSsccAudioSsrc, {100});
  Advance(50);
  EXPECT_EQ(2u, sink_.sent.size());

  context_.config().disable_nack_in_white_box_test = 0;
  node_->OnNackList(kSsccAudioId, kSsccAudioSsrc, {100});
  Advance(50);
  // Packet 100 comes again as a retransmission (the audio resend copies may
  // send it more than once); 101 is not resent.
  ASSERT_GT(sink_.sent.size(), 2u);
  for (size_t i = 2; i < sink_.sent.size(); ++i) {
    EXPECT_EQ(100, sink_.sent[i].sequence_number);
    EXPECT_EQ(static_cast<uint32_t>(kPacketTypeRetransmission),
              sink_.sent[i].packet_type);
  }
}

}  // namespace
}  // namespace nbr

namespace nbr {
namespace {

TEST_F(SsccNodeTest, EntryPointsWithoutControllerOrDataDoNothing) {
  Create();
  // No controller yet: every entry point returns quietly.
  node_->OnTransportFeedbackPacket(nullptr, 10, 0);
  node_->OnReceiverBitrateLimit(100000, 1);
  node_->OnRemoteLossReport(1, 2, 3, 4, 5);
  node_->OnReportBlocks({}, 10, 20, 0);
  node_->OnNackList(kSsccAudioId, kSsccAudioSsrc, {1});
  node_->OnNetworkReportRecord(NetworkReportRecord{});
  ASSERT_EQ(0, node_->set_state(kReady));
  // A length that is a multiple of 65536 reads as empty.
  std::vector<uint8_t> buffer(65536, 0);
  node_->OnTransportFeedbackPacket(buffer.data(), buffer.size(), 0);
  // A sent-packet notice is handed over on the worker queue.
  const size_t before = worker_.size();
  node_->OnTransportSentPacket(7, clock_->NowMs());
  EXPECT_EQ(before + 1, worker_.size());
  worker_.RunDue();
  // The report record reaches the controller's report statistics.
  NetworkReportRecord record;
  record.source_ssrc = 0x77;
  node_->OnNetworkReportRecord(record);
  EXPECT_EQ(1, context_.network_statistics_group().report_block_sources.load());
}

}  // namespace
}  // namespace nbr

namespace nbr {
namespace {

// Counts what reaches it from any thread.
class SsccCountingSink : public NBRNode {
 public:
  int32_t on_push(NBRInputPort* /*port*/,
                  std::unique_ptr<NBRBuffer>& buffer) override {
    if (buffer)
      count.fetch_add(1);
    buffer.reset();
    return 0;
  }
  std::atomic<int> count{0};
};

// The pipeline's thread pushes, the node's pacer and worker threads send and
// refresh, and a feedback thread calls the entry points, all at once.
TEST(SsccNodeThreadsTest, InputPacerWorkerAndFeedbackThreadsMeet) {
  NBRGlobalContext context(0);
  context.add_audio_send_pipeline(static_cast<int32_t>(kSsccAudioId));
  NBRNetworkContext* network = context.find_network_context(kSsccAudioId);
  network->media_kind = 1;
  network->ssrc_list = {kSsccAudioSsrc};
  NBRMessageManager manager;
  NBRNodeFactoryRegistry registry;
  NBRPipelineDescription description{0, kPipelineTypeNetTransport};
  NBRPipeline pipeline(&registry, &context, "net", &manager, &description);
  NBRNetSendSideCongestionControllerNodeFactory factory;
  SendSideCcNodeOptions options;
  options.worker_queue =
      std::shared_ptr<NBRTaskQueue>(CreateNbrTaskQueue("SsccWorkerForTest", 0));
  std::unique_ptr<NBRNode> made = factory.create(&options);
  auto* node = static_cast<NBRNetSendSideCongestionControllerNode*>(made.get());
  node->set_pipeline(&pipeline);
  SsccCountingSink sink;
  NBRNode::connect(node, {}, &sink, {}, kLinkPush);
  sink.set_ports_active(true);
  node->set_ports_active(true);
  ASSERT_EQ(0, node->set_state(kReady));
  ASSERT_EQ(0, node->set_state(kPlaying));
  NBRInputPort* port = node->create_input_port(SsccPortParams(kSsccAudioId));
  ASSERT_NE(nullptr, port);

  std::atomic<bool> done{false};
  std::thread feedback([&] {
    uint16_t n = 0;
    while (!done.load()) {
      node->OnNackList(kSsccAudioId, kSsccAudioSsrc, {n});
      node->OnTransportSentPacket(n, SteadyNowNs() / 1000000);
      node->OnReceiverBitrateLimit(500000, SteadyNowNs() / 1000000);
      node->OnRemoteLossReport(0, 1, 2, SteadyNowNs() / 1000000, 0);
      ++n;
      std::this_thread::yield();
    }
  });
  constexpr int kPackets = 100;
  for (uint16_t i = 0; i < kPackets; ++i) {
    std::unique_ptr<NBRBuffer> buffer =
        SsccNodePacket(kSsccAudioSsrc, i, 1, i, false, SteadyNowNs() / 1000000);
    ASSERT_EQ(0, node->on_push(port, buffer));
    if (i % 25 == 0) {
      NBRMessage configure(kSsccMessageConfiguration);
      configure.fields().set_text(kFieldNodeTag, "SSCC");
      node->on_message(configure);
      node->drain_input_queue();
    }
  }
  // Ends on traffic sent; the bound only keeps a broken build from hanging.
  for (int i = 0; i < 30000 && sink.count.load() < kPackets; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  done.store(true);
  feedback.join();
  ASSERT_EQ(0, node->set_state(kNull));
  made.reset();
  options.worker_queue.reset();
  EXPECT_GE(sink.count.load(), kPackets);
}

}  // namespace
}  // namespace nbr

namespace nbr {
namespace {

struct SsccLoopResult {
  std::vector<std::pair<int64_t, int64_t>> rate_trace;  // (ms, bps)
  int64_t nacked = 0;
  int64_t recovered = 0;
  int64_t rtx_received = 0;
  int64_t feedbacks = 0;
  int64_t statistics_runs = 0;
};

// The whole send-side loop through the node on the virtual clock: a video
// source at the network controller's target pushes into the node's input
// port; the node's pacer task sends through the paced sender to its output;
// each output packet is reported sent (as the transport node does) and
// crosses a drop-tail bottleneck with random loss and 25 ms each way; the
// receiver's remote estimator proxy builds the transport-wide feedback and
// the receiver NACKs gaps; feedback, NACKs and report blocks come back
// through the node's entry points, while the node's statistics task runs
// the controller's periodic step (allocator included) on the worker queue.
class SsccNodeLoopTest : public SsccNodeTest {
 protected:
  static constexpr size_t kLoopOctets = 1200;

  SsccLoopResult RunLoop(
      const std::vector<std::pair<int64_t, int64_t>>& capacity,
      int64_t duration_ms,
      double random_loss) {
    NBRNetworkContext* video = context_.find_network_context(kSsccVideoId);
    const RtpExtensionMap map = {{kRtpExtensionAbsoluteSendTime, 3},
                                 {kRtpExtensionTransportSequenceNumber, 5}};
    video->extension_map = {{kRtpExtensionAbsoluteSendTime, 3},
                            {kRtpExtensionTransportSequenceNumber, 5}};
    clock_->SetMs(1000);
    Create();
    sink_.keep_octets = true;
    Play();
    NBRInputPort* port =
        node_->create_input_port(SsccPortParams(kSsccVideoId, 0));
    EXPECT_NE(nullptr, port);
    worker_.RunDue();

    sscc_loop::LoopLink link(capacity, random_loss, 11, map, kSsccVideoSsrcs[0],
                             kSsccRtxSsrc);
    RemoteEstimatorProxy proxy(clock_);
    SsccLoopResult result;
    int64_t rate_bps = 300000;
    double credit = 0;
    uint16_t seq = 0;
    int64_t last_statistics_ms = node_->last_statistics_ms();

    for (int64_t t = 0; t < duration_ms; ++t) {
      const int64_t now = clock_->NowMs();
      // Source: whole packets at the current target.
      credit += static_cast<double>(rate_bps) / 8000.0;
      while (credit >= kLoopOctets) {
        credit -= kLoopOctets;
        NBRNetRtpPacket packet = NBRNetRtpPacket::Create(map, 1450);
        packet.SetPayloadType(96);
        packet.SetSequenceNumber(seq++);
        packet.SetSsrc(kSsccVideoSsrcs[0]);
        packet.AllocateExtension(kRtpExtensionAbsoluteSendTime, 3);
        packet.AllocateExtension(kRtpExtensionTransportSequenceNumber, 2);
        packet.AllocatePayload(kLoopOctets - packet.headers_size());
        packet.info()->media_kind = 2;
        packet.info()->packet_type = 4;
        packet.info()->capture_time_ms = now;
        EXPECT_EQ(0, Push(port, packet.Release()));
      }
      // One millisecond of the node's tasks.
      Advance(1);
      if (node_->last_statistics_ms() != last_statistics_ms) {
        last_statistics_ms = node_->last_statistics_ms();
        ++result.statistics_runs;
      }
      // What the node sent: reported sent, then into the bottleneck.
      for (size_t i = 0; i < sink_.sent.size(); ++i) {
        if (sink_.sent[i].transport_id >= 0) {
          node_->OnTransportSentPacket(
              static_cast<uint16_t>(sink_.sent[i].transport_id), now);
        }
        link.Offer(std::move(sink_.octets[i]), t);
      }
      sink_.sent.clear();
      sink_.octets.clear();
      link.Carry(t, now, proxy);
      for (auto& octets : link.TakeDueFeedback(now)) {
        node_->OnTransportFeedbackPacket(octets.data(), octets.size(), now);
        ++result.feedbacks;
      }
      // NACKs every 20 ms.
      if (t % 20 == 0) {
        std::vector<uint16_t> nack = link.NackList(now);
        if (!nack.empty())
          node_->OnNackList(kSsccVideoId, kSsccVideoSsrcs[0], nack);
      }
      // A receiver report every second.
      if (link.any_received() && t % 1000 == 999)
        node_->OnReportBlocks({link.Report()}, 50, now, 0);
      // The source follows the network controller's target.
      if (t % 100 == 0) {
        auto controller = node_->controller();
        auto* network = controller ? dynamic_cast<NimbraCcNetworkControl*>(
                                         controller->network_controller())
                                   : nullptr;
        if (network && network->current_bitrate() > 0)
          rate_bps = network->current_bitrate();
        result.rate_trace.emplace_back(t, rate_bps);
      }
    }
    result.nacked = link.nacked();
    result.recovered = link.recovered();
    result.rtx_received = link.rtx_received();
    return result;
  }

  static int64_t RateAt(const SsccLoopResult& result, int64_t ms) {
    return sscc_loop::RateAt(result.rate_trace, ms);
  }
};

TEST_F(SsccNodeLoopTest, RateFollowsTheBottleneckThroughTheNode) {
  const SsccLoopResult result =
      RunLoop({{0, 1000000}, {30000, 400000}, {60000, 1000000}}, 90000, 0.0);
  ASSERT_GT(result.feedbacks, 100);
  // The statistics task ran every 100 ms of the virtual clock.
  EXPECT_GE(result.statistics_runs, 890);
  const struct {
    int64_t at_ms;
    int64_t capacity;
  } bands[] = {{29900, 1000000}, {59900, 400000}, {89900, 1000000}};
  for (const auto& band : bands) {
    const int64_t rate = RateAt(result, band.at_ms);
    EXPECT_GE(rate, band.capacity / 2) << band.at_ms;
    EXPECT_LE(rate, band.capacity * 5 / 4) << band.at_ms;
  }
}

TEST_F(SsccNodeLoopTest, NackedLossComesBackAsRtxThroughTheNode) {
  const SsccLoopResult result = RunLoop({{0, 1000000}}, 20000, 0.05);
  ASSERT_GT(result.nacked, 20);
  EXPECT_GT(result.rtx_received, 0);
  EXPECT_GE(result.recovered * 10, result.nacked * 7)
      << result.recovered << " of " << result.nacked;
}

}  // namespace
}  // namespace nbr
