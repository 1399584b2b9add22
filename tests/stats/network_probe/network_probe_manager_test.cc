#include "stats/network_probe/network_probe_manager.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "stats/network_probe/network_probe_connection_manager.h"

namespace vexo {
namespace network_probe_manager_test_unit {

// The signaling queue on a simulated clock: tasks run in due order, those
// due at the same time in posting order.
class SimulatedQueue : public ProbeWorkQueue {
 public:
  void Post(std::function<void()> task) override {
    tasks_.push_back({now_, seq_++, -1, std::move(task)});
  }
  void PostDelayed(int64_t delay_ms,
                   std::function<void()> task,
                   int64_t task_id) override {
    tasks_.push_back({now_ + delay_ms, seq_++, task_id, std::move(task)});
  }
  void Cancel(int64_t task_id) override {
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
      if (it->id == task_id) {
        tasks_.erase(it);
        return;
      }
    }
  }
  void PostAndWait(std::function<void()> task) override {
    Post(std::move(task));
    RunUntil(now_);
  }
  // Runs every task due up to `until` ms.
  void RunUntil(int64_t until) {
    for (;;) {
      auto next = tasks_.end();
      for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (it->due <= until && (next == tasks_.end() || it->due < next->due ||
                                 (it->due == next->due && it->seq < next->seq)))
          next = it;
      }
      if (next == tasks_.end())
        break;
      now_ = next->due;
      std::function<void()> task = std::move(next->task);
      tasks_.erase(next);
      task();
    }
    now_ = until;
  }
  int64_t now() const { return now_; }

 private:
  struct Entry {
    int64_t due;
    int64_t seq;
    int64_t id;
    std::function<void()> task;
  };
  std::vector<Entry> tasks_;
  int64_t now_ = 0;
  int64_t seq_ = 0;
};

// Frames as JSON text, so the test reads what was sent.
class JsonCodec : public ProbeFrameCodec {
 public:
  bool Encode(const ProbeFrame& frame,
              const std::string&,
              std::vector<uint8_t>* out) override {
    Json::Value v;
    v["category"] = frame.category;
    v["compressed"] = frame.compressed;
    v["ack_wanted"] = frame.ack_wanted;
    v["has_id"] = frame.has_id;
    v["id"] = Json::UInt64(frame.id);
    v["name"] = frame.name;
    v["body"] = frame.body;
    std::string text = Json::FastWriter().write(v);
    out->assign(text.begin(), text.end());
    return true;
  }
  bool Decode(const uint8_t* data,
              size_t size,
              const std::string&,
              ProbeFrame* out) override {
    Json::Value v;
    Json::Reader reader;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!reader.parse(text, v) || !v.isObject())
      return false;
    out->category = v["category"].asInt();
    out->compressed = v["compressed"].asBool();
    out->ack_wanted = v["ack_wanted"].asBool();
    out->has_id = v["has_id"].asBool();
    out->id = v["id"].asUInt64();
    out->name = v["name"].asString();
    out->body = v["body"].asString();
    return true;
  }
};

ProbeFrame DecodeSent(const std::vector<uint8_t>& octets) {
  ProbeFrame frame;
  JsonCodec().Decode(octets.data(), octets.size(), "", &frame);
  return frame;
}

std::shared_ptr<const std::vector<uint8_t>> Encoded(const ProbeFrame& frame) {
  auto out = std::make_shared<std::vector<uint8_t>>();
  JsonCodec().Encode(frame, "", out.get());
  return out;
}

struct ChannelLog {
  std::vector<std::vector<uint8_t>> sent;
  int started = 0;
  int stopped = 0;
  int destroyed = 0;
  ProbeChannelObserver* observer = nullptr;
};

class FakeChannel : public ProbeChannel {
 public:
  FakeChannel(std::string id, std::shared_ptr<ChannelLog> log)
      : id_(std::move(id)), log_(std::move(log)) {}
  ~FakeChannel() override { ++log_->destroyed; }
  std::string GetConnectionId() const override { return id_; }
  int32_t GetDataChannelType() const override { return 2; }
  std::string GetMessageKey() const override { return "key"; }
  void Start(ProbeChannelObserver* observer) override {
    log_->observer = observer;
    ++log_->started;
  }
  void Stop() override { ++log_->stopped; }
  void Send(std::vector<uint8_t> frame, int32_t kind) override {
    EXPECT_EQ(kind, 3);
    log_->sent.push_back(std::move(frame));
  }
  std::shared_ptr<void> GetTransport() override { return nullptr; }

 private:
  std::string id_;
  std::shared_ptr<ChannelLog> log_;
};

class FakePipeline : public ProbePipeline {
 public:
  explicit FakePipeline(ResultCallback* slot) : slot_(slot) {}
  void Start(ResultCallback callback) override { *slot_ = callback; }
  void Stop() override { *slot_ = nullptr; }

 private:
  ResultCallback* slot_;
};

class FakeSignaling : public NetworkProbeSignaling {
 public:
  std::shared_ptr<ProbeWorkQueue> GetSignalingQueue() override { return queue; }
  void PostToWorker(std::function<void()> task) override { task(); }
  std::unique_ptr<ProbeChannel> CreateChannelToCurrentNode() override {
    if (!has_channel)
      return nullptr;
    return std::make_unique<FakeChannel>("conn-" + std::to_string(++made),
                                         channel_log);
  }
  int32_t GetConnectionState() override { return state; }
  int32_t GetEnableNetworkDetect() override { return enable_detect; }
  int32_t GetRttEstimate() override { return 40; }
  std::string GetDeviceId() override { return "device"; }
  std::unique_ptr<ProbeFrameCodec> CreateFrameCodec() override {
    return std::make_unique<JsonCodec>();
  }
  std::unique_ptr<ProbePipeline> CreateProbePipeline(
      const ProbePipelineConfig& config) override {
    pipeline_configs.push_back(config);
    return std::make_unique<FakePipeline>(&pipeline_callback);
  }
  bool HasPeerConnectionFactory() override { return true; }
  void PublishAck(int32_t kind,
                  const std::string&,
                  const std::string&) override {
    acks.push_back(kind);
  }
  void ReportInvokeStatus(const std::string&, const std::string&) override {}

  std::shared_ptr<SimulatedQueue> queue = std::make_shared<SimulatedQueue>();
  std::shared_ptr<ChannelLog> channel_log = std::make_shared<ChannelLog>();
  bool has_channel = true;
  int32_t state = 3;
  int32_t enable_detect = -1;
  int made = 0;
  std::vector<ProbePipelineConfig> pipeline_configs;
  ProbePipeline::ResultCallback pipeline_callback;
  std::vector<int32_t> acks;
};

struct Report {
  int64_t at;
  int32_t id;
  int32_t type = -1;
  int32_t quality = -1;
  int32_t value = -1;  // bitrate of a result, error of a stop
};

class NetworkProbeManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = EngineContextRef(EngineContextRegistry::Create());
    bus_ = std::make_shared<MessageBus>();
    bus_->SetEnabled(true);
    engine_.SetComponent(kSlotMessageBus, bus_);
    MessageBus::Subscribe(
        0x10002,
        [this](const BusMessage& m) {
          Report r{signaling_->queue->now(), Int(m, "callback_name")};
          if (r.id == 96) {
            r.type = Int(m, "type");
            r.quality = Int(m, "quality");
            r.value = Int(m, "bitrate");
          } else {
            r.value = Int(m, "error");
          }
          reports_.push_back(r);
        },
        "test", engine_);
    manager_ = std::make_unique<NetworkProbeManager>("app", engine_);
    manager_->SetSignalingManager(
        std::static_pointer_cast<NetworkProbeSignaling>(signaling_));
  }
  void TearDown() override {
    manager_->Shutdown();
    manager_->ReleaseResources();
    manager_.reset();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  static int32_t Int(const BusMessage& m, const char* name) {
    std::shared_ptr<void> v = BusMessage::GetParam(m, name);
    return v ? *static_cast<const int32_t*>(v.get()) : -1;
  }
  SimulatedQueue& queue() { return *signaling_->queue; }
  ChannelLog& channel() { return *signaling_->channel_log; }
  // The ICE state of the current probe channel.
  void Ice(int32_t state) {
    channel().observer->OnProbeChannelIceState(
        manager_->connection_manager_for_testing()->GetConnectionId(), state);
  }
  // A frame from the server on the current probe channel.
  void Receive(const ProbeFrame& frame) {
    channel().observer->OnProbeChannelMessage(
        manager_->connection_manager_for_testing()->GetConnectionId(),
        Encoded(frame));
  }
  // Starts, connects and answers the start request with `ack`.
  void StartAndAck(bool up, bool down, const std::string& ack) {
    ASSERT_EQ(manager_->StartNetworkDetection(up, 0, down, 0), 0);
    queue().RunUntil(queue().now());
    Ice(2);
    queue().RunUntil(queue().now());
    ASSERT_EQ(channel().sent.size(), 1u);
    ProbeFrame start = DecodeSent(channel().sent[0]);
    ASSERT_EQ(start.name, "startNetworkProbe");
    ProbeFrame reply;
    reply.has_id = true;
    reply.id = start.id;
    reply.name = "startNetworkProbe";
    reply.body = ack;
    Receive(reply);
    queue().RunUntil(queue().now());
  }
  std::vector<Report> Results() {
    std::vector<Report> out;
    for (const Report& r : reports_)
      if (r.id == 96)
        out.push_back(r);
    return out;
  }
  std::vector<int32_t> Stops() {
    std::vector<int32_t> out;
    for (const Report& r : reports_)
      if (r.id == 97)
        out.push_back(r.value);
    return out;
  }

  EngineContextRef engine_;
  std::shared_ptr<MessageBus> bus_;
  std::shared_ptr<FakeSignaling> signaling_ = std::make_shared<FakeSignaling>();
  std::unique_ptr<NetworkProbeManager> manager_;
  std::vector<Report> reports_;
};

TEST_F(NetworkProbeManagerTest, StartCodes) {
  struct Case {
    bool up;
    int up_rate;
    bool down;
    int down_rate;
    int code;
  };
  const Case cases[] = {
      {false, 0, false, 0, 1},     {true, 0, false, 20000, 1},
      {true, 99, false, 0, 1},     {true, 10001, true, 0, 1},
      {true, 100, true, 10000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        manager_->StartNetworkDetection(c.up, c.up_rate, c.down, c.down_rate),
        c.code)
        << c.up_rate << " " << c.down_rate;
  }
  // Running now, also before the stop task ran.
  EXPECT_EQ(manager_->StartNetworkDetection(true, 0, false, 0), 3);
  manager_->StopNetworkDetection();
  EXPECT_EQ(manager_->StartNetworkDetection(true, 0, false, 0), 3);
  queue().RunUntil(queue().now());
  EXPECT_EQ(manager_->StartNetworkDetection(true, 0, false, 0), 0);
}

TEST_F(NetworkProbeManagerTest, StartBodyAndFirstFrameStops) {
  ASSERT_EQ(manager_->StartNetworkDetection(true, 0, false, 0), 0);
  queue().RunUntil(0);
  ASSERT_EQ(channel().started, 1);
  Ice(2);
  queue().RunUntil(0);
  ASSERT_EQ(channel().sent.size(), 1u);
  ProbeFrame start = DecodeSent(channel().sent[0]);
  EXPECT_TRUE(start.ack_wanted);
  EXPECT_EQ(start.category, 3);
  EXPECT_EQ(start.body,
            "{\"appId\":\"app\",\"downlink\":false,\"downlinkBitrate\":1000,"
            "\"rtcSid\":\"device\",\"uplink\":true,\"uplinkBitrate\":1000}");

  BusMessage first(0x10005, VEXO_FROM_HERE);
  first.AddParam("callback_name",
                 std::make_shared<BusParam>(std::make_shared<int32_t>(21),
                                            std::make_shared<std::string>()));
  first.Post(engine_);
  queue().RunUntil(10);
  EXPECT_EQ(Stops(), std::vector<int32_t>{3});
  EXPECT_EQ(manager_->StartNetworkDetection(true, 0, false, 0), 2);
}

TEST_F(NetworkProbeManagerTest, WaitsForSignalingThenTimesOut) {
  signaling_->state = 0;
  ASSERT_EQ(manager_->StartNetworkDetection(true, 0, false, 0), 0);
  queue().RunUntil(1000);
  EXPECT_EQ(channel().started, 0);
  // Reconnected: the probe channel is made.
  BusMessage state(0x1000E, VEXO_FROM_HERE);
  state.AddParam("sig_name",
                 std::make_shared<BusParam>(std::make_shared<int32_t>(3),
                                            std::make_shared<std::string>()));
  state.Post(engine_);
  queue().RunUntil(1000);
  EXPECT_EQ(channel().started, 1);
  queue().RunUntil(179999);
  EXPECT_TRUE(Stops().empty());
  queue().RunUntil(180000);
  EXPECT_EQ(Stops(), std::vector<int32_t>{1});
  // The channel closes 3 s after the stop.
  EXPECT_EQ(channel().destroyed, 0);
  queue().RunUntil(183000);
  EXPECT_EQ(channel().destroyed, 1);
}

TEST_F(NetworkProbeManagerTest, AckCodes) {
  struct Case {
    const char* ack;
    bool pipeline;
    std::vector<int32_t> stops;
  };
  const Case cases[] = {
      {"{\"code\":200,\"eventSessionId\":\"e\"}", true, {}},
      {"{\"code\":403,\"eventSessionId\":\"e\"}", false, {4}},
      {"{\"eventSessionId\":\"e\"}", false, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ack);
    TearDown();
    reports_.clear();
    signaling_ = std::make_shared<FakeSignaling>();
    SetUp();
    StartAndAck(true, false, c.ack);
    EXPECT_EQ(signaling_->pipeline_configs.size(), c.pipeline ? 1u : 0u);
    EXPECT_EQ(Stops(), c.stops);
    EXPECT_EQ(signaling_->acks, std::vector<int32_t>{20});
    if (c.pipeline) {
      EXPECT_TRUE(signaling_->pipeline_configs[0].non_kcp_channel);
      EXPECT_EQ(manager_->probe_state(), 3);
    }
  }
}

TEST_F(NetworkProbeManagerTest, ChannelFailureReportsQualityFiveThenStops) {
  StartAndAck(true, true, "{\"code\":200}");
  Ice(4);
  queue().RunUntil(queue().now());
  std::vector<Report> results = Results();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].type, 0);
  EXPECT_EQ(results[0].quality, 5);
  EXPECT_EQ(results[1].type, 1);
  EXPECT_EQ(results[1].quality, 5);
  EXPECT_EQ(Stops(), std::vector<int32_t>{2});
  // Stop request sent with the signaling connected; its ack closes.
  ProbeFrame stop = DecodeSent(channel().sent.back());
  EXPECT_EQ(stop.name, "stopNetworkProbe");
  EXPECT_EQ(stop.body, "{\"appId\":\"app\"}");
}

TEST_F(NetworkProbeManagerTest, ReportTimeline) {
  StartAndAck(true, false, "{\"code\":200}");
  ASSERT_TRUE(signaling_->pipeline_callback);
  queue().RunUntil(500);
  signaling_->pipeline_callback(0, 1, 30, 0.25, 5, 900);
  queue().RunUntil(10000);
  std::vector<Report> results = Results();
  // 500 at once, 3000 not repeated, 5000 the stored values, then quality 4.
  ASSERT_EQ(results.size(), 4u);
  const int64_t at[] = {500, 5000, 7000, 9000};
  EXPECT_EQ(results[0].at, 500);
  EXPECT_EQ(results[0].quality, 1);
  EXPECT_EQ(results[1].at, 5000);
  EXPECT_EQ(results[1].quality, 1);
  EXPECT_EQ(results[1].value, 900);
  EXPECT_EQ(results[2].at, at[2]);
  EXPECT_EQ(results[2].quality, 4);
  EXPECT_EQ(results[2].value, 0);
  EXPECT_EQ(results[3].at, at[3]);
  EXPECT_EQ(results[3].quality, 4);
}

TEST_F(NetworkProbeManagerTest, SilentPipelineAndDownlinkPush) {
  StartAndAck(false, true, "{\"code\":200}");
  queue().RunUntil(3000);
  std::vector<Report> results = Results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].quality, 3);
  // A pushed result with a text quality reads as 0.
  ProbeFrame push;
  push.name = "onNetworkProbeResult";
  push.ack_wanted = true;
  push.id = 77;
  push.body =
      "{\"quality\":\"2\",\"bitrate\":640,\"messageId\":\"m\\\"1\","
      "\"roomId\":5}";
  Receive(push);
  queue().RunUntil(3000);
  queue().RunUntil(5000);
  results = Results();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].quality, 0);
  EXPECT_EQ(results[1].value, 640);
  // Answered with "-res", the values escaped, the number left out.
  ProbeFrame reply = DecodeSent(channel().sent.back());
  EXPECT_EQ(reply.name, "onNetworkProbeResult-res");
  EXPECT_TRUE(reply.has_id);
  EXPECT_FALSE(reply.ack_wanted);
  EXPECT_EQ(reply.id, 77u);
  EXPECT_EQ(reply.body, "{\"messageId\":\"m\\\"1\"}");
  // 7000 repeats the stored values once, 9000 reports the miss.
  queue().RunUntil(7000);
  EXPECT_EQ(Results().back().quality, 0);
  queue().RunUntil(9000);
  EXPECT_EQ(Results().back().quality, 4);
}

TEST_F(NetworkProbeManagerTest, DisabledDetectionGivesFixedReports) {
  signaling_->enable_detect = 0;
  ASSERT_EQ(manager_->StartNetworkDetection(true, 0, true, 0), 0);
  queue().RunUntil(6000);
  EXPECT_EQ(signaling_->made, 0);
  std::vector<Report> results = Results();
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].at, 3000);
  EXPECT_EQ(results[0].quality, 0);
  EXPECT_EQ(results[3].at, 6000);
  manager_->StopNetworkDetection();
  queue().RunUntil(20000);
  EXPECT_EQ(Results().size(), 4u);
  EXPECT_EQ(Stops(), std::vector<int32_t>{0});
}

TEST_F(NetworkProbeManagerTest, StopWithoutDetectionAndNoChannel) {
  manager_->StopNetworkDetection();
  queue().RunUntil(5000);
  EXPECT_TRUE(reports_.empty());
  signaling_->has_channel = false;
  ASSERT_EQ(manager_->StartNetworkDetection(true, 0, false, 0), 0);
  queue().RunUntil(5000);
  EXPECT_EQ(Stops(), std::vector<int32_t>{4});
}

TEST_F(NetworkProbeManagerTest, NodeChangeStopsAndIsNotAnswered) {
  StartAndAck(true, false, "{\"code\":200}");
  size_t sent = channel().sent.size();
  ProbeFrame change;
  change.name = "nodeChange";
  change.ack_wanted = true;
  change.body = "{\"nodes\":[],\"ttl\":1}";
  Receive(change);
  queue().RunUntil(queue().now());
  EXPECT_EQ(Stops(), std::vector<int32_t>{4});
  // Only the stop request went out, no "-res".
  ASSERT_EQ(channel().sent.size(), sent + 1);
  EXPECT_EQ(DecodeSent(channel().sent.back()).name, "stopNetworkProbe");
}

// The manager on a real signaling queue thread, with the entry operations,
// channel events and a first-frame record on other threads.
class ThreadedSignaling : public FakeSignaling {
 public:
  explicit ThreadedSignaling(std::shared_ptr<TaskQueue> task_queue)
      : real_queue(MakeProbeWorkQueue(task_queue)) {}
  std::shared_ptr<ProbeWorkQueue> GetSignalingQueue() override {
    return real_queue;
  }
  std::shared_ptr<ProbeWorkQueue> real_queue;
};

TEST(NetworkProbeManagerThreadsTest, StartEventsAndStopOnThreeThreads) {
  EngineContextRef engine(EngineContextRegistry::Create());
  auto bus = std::make_shared<MessageBus>();
  bus->SetEnabled(true);
  engine.SetComponent(kSlotMessageBus, bus);
  auto task_queue = std::make_shared<TaskQueue>(-1, "rtc_signaling_queue");
  task_queue->Start();
  auto signaling = std::make_shared<ThreadedSignaling>(task_queue);
  std::mutex mutex;
  std::vector<int32_t> stops;
  MessageBus::Subscribe(
      0x10002,
      [&](const BusMessage& m) {
        std::shared_ptr<void> id = BusMessage::GetParam(m, "callback_name");
        std::shared_ptr<void> error = BusMessage::GetParam(m, "error");
        if (id && *static_cast<int32_t*>(id.get()) == 97 && error) {
          std::lock_guard<std::mutex> lock(mutex);
          stops.push_back(*static_cast<int32_t*>(error.get()));
        }
      },
      "threads", engine);
  auto manager = std::make_unique<NetworkProbeManager>("app", engine);
  manager->SetSignalingManager(
      std::static_pointer_cast<NetworkProbeSignaling>(signaling));
  ASSERT_EQ(manager->StartNetworkDetection(true, 0, true, 0), 0);
  // Let the channel task run, then raise the channel's events elsewhere.
  task_queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  std::thread channel_thread([&] {
    std::string id =
        manager->connection_manager_for_testing()->GetConnectionId();
    manager->OnProbeConnected(id);
  });
  std::thread media_thread([&] {
    BusMessage first(0x10005, VEXO_FROM_HERE);
    first.AddParam("callback_name",
                   std::make_shared<BusParam>(std::make_shared<int32_t>(50),
                                              std::make_shared<std::string>()));
    first.Post(engine);
  });
  channel_thread.join();
  media_thread.join();
  manager->StopNetworkDetection();
  task_queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(stops, std::vector<int32_t>{3});
  }
  EXPECT_EQ(manager->StartNetworkDetection(true, 0, false, 0), 2);
  manager->Shutdown();
  manager->ReleaseResources();
  manager.reset();
  task_queue->Stop();
  EngineContextRegistry::Destroy(engine.engine_id());
}

TEST(MakeDoubleMessageValueTest, SixDecimals) {
  std::shared_ptr<BusParam> param = MakeDoubleMessageValue(0.25);
  EXPECT_EQ(*param->text, "0.250000");
  EXPECT_EQ(*param->ValueAs<double>(), 0.25);
}

// The pending acknowledgements of a channel end with it.
TEST(NetworkProbeConnectionManagerTest, AcksDroppedWithTheirChannel) {
  auto queue = std::make_shared<SimulatedQueue>();
  auto log = std::make_shared<ChannelLog>();
  NetworkProbeConnectionManager manager(EngineContextRef(),
                                        std::make_unique<JsonCodec>());
  manager.SetWorkQueue(queue);
  int ran = 0;
  manager.SendMessage("x", "{}", [&](const std::string&) { ++ran; });
  EXPECT_EQ(manager.PendingAckCountForTesting(), 0u);  // no channel
  manager.SetConnection(std::make_unique<FakeChannel>("a", log));
  manager.SendMessage("x", "{}", [&](const std::string&) { ++ran; });
  manager.SendMessage("y", "{}", [&](const std::string&) { ran += 10; });
  ASSERT_EQ(log->sent.size(), 2u);
  EXPECT_EQ(DecodeSent(log->sent[0]).id, 0u);
  EXPECT_EQ(DecodeSent(log->sent[1]).id, 1u);
  manager.StartConnection();
  manager.StartConnection();  // second start posts nothing
  queue->RunUntil(0);
  EXPECT_EQ(log->started, 1);
  // The ack of id 1 runs only the second completion.
  ProbeFrame ack;
  ack.has_id = true;
  ack.id = 1;
  ack.body = "{\"code\":200}";
  log->observer->OnProbeChannelIceState("a", 3);
  log->observer->OnProbeChannelMessage("a", Encoded(ack));
  queue->RunUntil(0);
  EXPECT_EQ(ran, 10);
  EXPECT_EQ(manager.PendingAckCountForTesting(), 1u);
  // Replacing the channel drops the waiting id 0 without running it.
  manager.SetConnection(std::make_unique<FakeChannel>("b", log));
  EXPECT_EQ(manager.PendingAckCountForTesting(), 0u);
  ack.id = 0;
  log->observer->OnProbeChannelMessage("b", Encoded(ack));
  queue->RunUntil(0);
  EXPECT_EQ(ran, 10);
  manager.SendMessage("z", "{}", [&](const std::string&) { ++ran; });
  manager.StopConnection();
  EXPECT_EQ(manager.PendingAckCountForTesting(), 0u);
  EXPECT_EQ(manager.GetConnectionId(), "");
  manager.SetConnection(std::make_unique<FakeChannel>("c", log));
  manager.SendMessage("z", "{}", [&](const std::string&) { ++ran; });
  manager.Close();
  EXPECT_EQ(manager.PendingAckCountForTesting(), 0u);
  EXPECT_EQ(ran, 10);
}

// A channel whose start and send wait for a thread of their own that raises
// an ICE event meanwhile, as the ICE channel's steps wait for the network
// thread, whose events reach the connection manager there.
class WaitingChannel : public ProbeChannel {
 public:
  explicit WaitingChannel(bool* finished) : finished_(finished) {}
  std::string GetConnectionId() const override { return "w"; }
  int32_t GetDataChannelType() const override { return 1; }
  std::string GetMessageKey() const override { return "key"; }
  void Start(ProbeChannelObserver* observer) override {
    observer_ = observer;
    RaiseAndWait(2);
  }
  void Stop() override {}
  void Send(std::vector<uint8_t>, int32_t) override { RaiseAndWait(3); }
  std::shared_ptr<void> GetTransport() override { return nullptr; }

  // Waits (bounded) until every event raised has been delivered.
  bool AllDelivered() {
    for (std::shared_future<void>& event : events_) {
      if (event.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return false;
    }
    return true;
  }

 private:
  void RaiseAndWait(int32_t state) {
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> event = done->get_future().share();
    events_.push_back(event);
    ProbeChannelObserver* observer = observer_;
    std::thread([observer, state, done] {
      observer->OnProbeChannelIceState("w", state);
      done->set_value();
    }).detach();
    // Bounded: a manager that holds its lock here keeps the event out until
    // this returns, so the wait gives up and the test fails.
    if (event.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
      *finished_ = false;
  }
  bool* finished_;
  ProbeChannelObserver* observer_ = nullptr;
  std::vector<std::shared_future<void>> events_;
};

class CountingListener : public NetworkProbeConnectionListener {
 public:
  void OnProbeConnected(const std::string&) override { ++connected; }
  void OnProbeDisconnected(int32_t) override {}
  void OnSignalingEvent(const std::string&, const std::string&) override {}
  void OnCurrChannelNodeChange(const Json::Value&) override {}
  std::atomic<int> connected{0};
};

// The connection's events come in while the work queue starts the channel
// or sends on it: neither holds the lock those events take.
TEST(NetworkProbeConnectionManagerTest, EventsDuringStartAndSendGetThrough) {
  auto queue = std::make_shared<SimulatedQueue>();
  CountingListener listener;
  NetworkProbeConnectionManager manager(EngineContextRef(),
                                        std::make_unique<JsonCodec>());
  manager.SetListener(&listener);
  manager.SetWorkQueue(queue);
  bool finished = true;
  auto owned = std::make_unique<WaitingChannel>(&finished);
  WaitingChannel* channel = owned.get();
  manager.SetConnection(std::move(owned));
  manager.StartConnection();
  queue->RunUntil(0);
  EXPECT_TRUE(finished) << "the ICE event waited for the start";
  EXPECT_EQ(listener.connected.load(), 1);
  manager.SendMessage("x", "{}", [](const std::string&) {});
  EXPECT_TRUE(finished) << "the ICE event waited for the send";
  EXPECT_EQ(manager.PendingAckCountForTesting(), 1u);
  ASSERT_TRUE(channel->AllDelivered());
  manager.Close();
}

}  // namespace network_probe_manager_test_unit
}  // namespace vexo
