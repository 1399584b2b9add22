// Test engine for the signaling manager: an engine with bus, worker queue and
// telemetry, a server node double behind the manager's ICE connection manager
// (its channel factory makes real ICE channels without transports whose
// states the test reports, and its frames are read with the real frame
// codec), a recorder of the manager's bus messages, a log capture and manual
// timers that replace the delayed tasks and clocks of the signaling manager
// and of its ICE connection manager. The test plays the server node: it
// reads the decoded frames the client sent and answers with frames of its
// own.
#ifndef TESTS_ROOM_CONNECTION_SIGNALING_MANAGER_TEST_SUPPORT_H_
#define TESTS_ROOM_CONNECTION_SIGNALING_MANAGER_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/base64.h"
#include "room/access/access_cache.h"
#include "room/connection/ice_channel.h"
#include "room/connection/ice_connection_manager.h"
#include "room/connection/signaling_manager.h"
#include "room/signaling/signaling_frame_codec.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace signaling_test {

struct LogLine {
  int32_t severity;
  std::string tag;
  std::string function;
  std::string text;
};

// Captures the engine log while it lives.
class LogCapture {
 public:
  LogCapture() {
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation&, const std::string& function,
                            const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(LogLine{severity, tag, function, text});
    });
  }
  ~LogCapture() { SetEngineLogSink(nullptr); }
  std::vector<LogLine> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // Lines whose text contains `piece`.
  std::vector<LogLine> Containing(const std::string& piece) {
    std::vector<LogLine> found;
    for (const LogLine& line : lines()) {
      if (line.text.find(piece) != std::string::npos)
        found.push_back(line);
    }
    return found;
  }
  bool AnyContains(const std::string& piece) {
    return !Containing(piece).empty();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<LogLine> lines_;
};

// The manager's delayed tasks and clock, advanced by hand.
class ManualTimer {
 public:
  struct Entry {
    int64_t due_ms;
    int64_t delay_ms;
    int64_t id;
    std::function<void()> task;
  };
  void Post(int64_t delay_ms, int64_t id, std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(
        Entry{now_ms_ + delay_ms, delay_ms, id, std::move(task)});
  }
  void Cancel(int64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [id](const Entry& e) { return e.id == id; }),
                   entries_.end());
  }
  int64_t NowNs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_ms_ * 1000000;
  }
  int64_t now_ms() {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_ms_;
  }
  // (delay, id) of the armed tasks, in posting order.
  std::vector<std::pair<int64_t, int64_t>> Armed() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<int64_t, int64_t>> armed;
    for (const Entry& e : entries_)
      armed.emplace_back(e.delay_ms, e.id);
    return armed;
  }
  // Moves the clock by `ms` and runs the tasks that fell due, in due order,
  // on `queue`.
  void Advance(int64_t ms, TaskQueue* queue) {
    std::vector<Entry> due;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      now_ms_ += ms;
      std::stable_sort(
          entries_.begin(), entries_.end(),
          [](const Entry& a, const Entry& b) { return a.due_ms < b.due_ms; });
      auto split = std::stable_partition(
          entries_.begin(), entries_.end(),
          [this](const Entry& e) { return e.due_ms <= now_ms_; });
      due.assign(std::make_move_iterator(entries_.begin()),
                 std::make_move_iterator(split));
      entries_.erase(entries_.begin(), split);
    }
    for (Entry& e : due)
      queue->PostTaskAndWait(SourceLocation("manual_timer", __LINE__), e.task);
  }

 private:
  std::mutex mutex_;
  int64_t now_ms_ = 1000000;
  std::vector<Entry> entries_;
};

// Configuration requests stay off the network: no HTTP client is made.
class NoHttpClientFactory : public AsyncHttpClientFactory {
 public:
  std::unique_ptr<AsyncHttpClient> Create(HttpIoThread*) override {
    return nullptr;
  }
};

// What the node double says about the channels it opens.
struct TestChannelSettings {
  std::string node_address = "127.0.0.1";
  // The node's message key; with `encrypt_messages` the node asks for
  // encrypted frames (its "srtp" switch off).
  std::string key_text;
  bool encrypt_messages = false;
  // What a send reports.
  bool send_succeeds = true;
  int32_t send_value1 = 0;
  int32_t send_value2 = 0;
};

// The server node of the tests. It seeds the ICE connection manager's access
// cache with one node, records the channels the manager opens and every
// frame it sends, answers connectivity checks, and lets the test report
// channel states and deliver frames.
class TestSignalingNode {
 public:
  struct SentFrame {
    std::string connection_id;
    std::vector<char> octets;
  };

  // Settings of the managers created from now on.
  void SetChannelSettings(const TestChannelSettings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
  }
  TestChannelSettings settings() {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
  }

  // The manager just made (signaling queue, inside the factory).
  void Attach(ICEConnectionManager* manager, std::shared_ptr<TaskQueue> queue) {
    std::lock_guard<std::mutex> lock(mutex_);
    manager_ = manager;
    queue_ = std::move(queue);
  }
  void OnChannelCreated(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    channels_.push_back(id);
  }
  // A frame the manager hands to a channel (signaling queue). Connectivity
  // checks are answered at once and not recorded.
  bool OnClientSend(const std::string& id, const std::vector<char>& octets) {
    TestChannelSettings settings = this->settings();
    SignalingFrameMessage frame;
    SignalingFrameCodec codec;
    const std::string key = settings.encrypt_messages ? settings.key_text : "";
    if (codec.Decode(octets, key, &frame) == kSignalingFrameOk &&
        frame.name == "CheckConnectivity") {
      SignalingFrameMessage ack;
      ack.category = 3;
      ack.has_id = true;
      ack.id = frame.id;
      ack.name = "CheckConnectivity-res";
      ack.body = "{}";
      std::vector<char> answer;
      if (codec.Encode(ack, "", &answer) == kSignalingFrameOk && manager()) {
        manager()->OnMessage(
            id, std::make_shared<std::vector<char>>(std::move(answer)));
      }
      return settings.send_succeeds;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back(SentFrame{id, octets});
    return settings_.send_succeeds;
  }

  // The channels opened so far (connection ids), oldest first.
  std::vector<std::string> channels() {
    std::lock_guard<std::mutex> lock(mutex_);
    return channels_;
  }
  std::string last_channel() {
    std::lock_guard<std::mutex> lock(mutex_);
    return channels_.empty() ? std::string() : channels_.back();
  }
  std::vector<SentFrame> sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  void ClearSent() {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.clear();
  }

  // Channel events of channel `id` (the last one when empty); each reaches
  // the manager as a task on its queue.
  void DeliverOpen(const std::string& id = "") {
    const std::string channel = id.empty() ? last_channel() : id;
    manager()->OnIceConnectionChange(channel, kIceChannelChecking);
    manager()->OnIceConnectionChange(channel, kIceChannelConnected);
  }
  void DeliverClosed(const std::string& id = "") {
    manager()->OnIceConnectionChange(id.empty() ? last_channel() : id,
                                     kIceChannelFailed);
  }
  void DeliverMessage(std::vector<char> octets, const std::string& id = "") {
    manager()->OnMessage(
        id.empty() ? last_channel() : id,
        std::make_shared<std::vector<char>>(std::move(octets)));
  }

  // The server moves the client to another node: a "nodeChange" push that
  // names this node again, so the immediate retry can reopen it.
  void DeliverNodeChange() {
    const AccessNode node = Node();
    std::string ip = node.publicIPs.empty() ? "" : node.publicIPs[0].ip;
    SignalingFrameMessage change;
    change.compressed = true;
    change.name = "nodeChange";
    change.body =
        "{\"reason\":{\"serverStatus\":\"Moved\"},\"ttl\":600,\"nodes\":[{"
        "\"publicIPs\":[{\"ip\":\"" +
        ip +
        "\",\"udpPorts\":[3478]}],\"mediaID\":\"media-1\",\"iceConfig\":{"
        "\"srtp\":true}}]}";
    SignalingFrameCodec codec;
    std::vector<char> octets;
    if (codec.Encode(change, "", &octets) == kSignalingFrameOk)
      DeliverMessage(std::move(octets));
  }
  // Puts the node into the manager's access cache again (signaling queue),
  // as an access answer would.
  void Reseed() {
    AccessNodeList nodes;
    nodes.ttl = 600;
    nodes.updateTs = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    nodes.nodes.push_back(Node());
    manager()->access_cache()->SetNodes(nodes);
  }

  ICEConnectionManager* manager() {
    std::lock_guard<std::mutex> lock(mutex_);
    return manager_;
  }
  AccessNode Node() {
    TestChannelSettings settings = this->settings();
    AccessNode node;
    PublicIp ip;
    ip.ip = settings.node_address;
    ip.udpPorts = {3478};
    if (!settings.node_address.empty())
      node.publicIPs.push_back(ip);
    node.mediaID = "media-1";
    node.serverIceUfrag = rtc::Base64::Encode("SERVERUFRAG!");
    node.srtp = !settings.encrypt_messages;
    node.msgKey = settings.key_text;
    return node;
  }

 private:
  std::mutex mutex_;
  TestChannelSettings settings_;
  ICEConnectionManager* manager_ = nullptr;
  std::shared_ptr<TaskQueue> queue_;
  std::vector<std::string> channels_;
  std::vector<SentFrame> sent_;
};

// Real channels without a network thread: they never connect by
// themselves.
class TestChannelFactory : public ICEChannelFactory {
 public:
  explicit TestChannelFactory(TestSignalingNode* node) : node_(node) {}
  std::unique_ptr<ICEChannel> Create(PortAllocator* allocator,
                                     rtc::Thread* network,
                                     std::shared_ptr<TaskQueue> queue,
                                     KcpSession* kcp,
                                     const AccessNode& node,
                                     int32_t data_channel_type,
                                     int32_t srtp_profile,
                                     bool multi_link) override {
    auto channel = std::make_unique<ICEChannel>(
        allocator, network, std::move(queue), kcp, node, data_channel_type,
        srtp_profile, multi_link);
    node_->OnChannelCreated(channel->GetConnectionId());
    return channel;
  }

 private:
  TestSignalingNode* node_;
};

// An access cache that holds the node's one server node, valid for ten
// minutes of the real wall clock.
class TestAccessCacheFactory : public AccessCacheFactory {
 public:
  explicit TestAccessCacheFactory(AccessNode node) : node_(std::move(node)) {}
  std::unique_ptr<AccessCache> CreateAccessCache(
      const std::string& key) override {
    auto cache = std::make_unique<AccessCache>(key);
    AccessNodeList nodes;
    nodes.ttl = 600;
    nodes.updateTs = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    nodes.nodes.push_back(node_);
    cache->SetNodes(nodes);
    return cache;
  }

 private:
  AccessNode node_;
};

// KCP access requests are prepared but stay off the network.
class TestNoKcpClientFactory : public KcpGetAccessClientFactory {
 public:
  std::unique_ptr<KcpGetAccessClient> Create(std::shared_ptr<TaskQueue>,
                                             KcpSession*,
                                             rtc::Thread*) override {
    return nullptr;
  }
};

class TestIceFactory : public ICEConnectionManagerFactory {
 public:
  TestIceFactory(std::shared_ptr<TestSignalingNode> node, ManualTimer* timer)
      : node_(std::move(node)), timer_(timer) {}
  std::unique_ptr<ICEConnectionManager> Create(
      const EngineContextRef& engine,
      std::shared_ptr<TaskQueue> queue,
      ICEConnectionManagerDeps deps) override {
    TestSignalingNode* node = node_.get();
    ManualTimer* timer = timer_;
    deps.access_cache_factory =
        std::make_unique<TestAccessCacheFactory>(node->Node());
    deps.kcp_client_factory = std::make_unique<TestNoKcpClientFactory>();
    deps.channel_factory = std::make_unique<TestChannelFactory>(node);
    deps.steady_ms = [timer] { return timer->now_ms(); };
    deps.post_delayed = [timer](int64_t delay, int64_t id,
                                std::function<void()> task) {
      if (id >= 0)
        timer->Cancel(id);
      timer->Post(delay, id, std::move(task));
    };
    deps.cancel_delayed = [timer](int64_t id) { timer->Cancel(id); };
    deps.read_reception = [](ICEChannel*, int64_t*, int32_t*) { return false; };
    deps.send_packet = [node](ICEChannel* channel, std::vector<char> octets,
                              int32_t, KcpSession::CompletionFunction done) {
      const bool ok = node->OnClientSend(channel->GetConnectionId(), octets);
      const TestChannelSettings settings = node->settings();
      if (done)
        done(ok, settings.send_value1, settings.send_value2);
    };
    auto manager =
        std::make_unique<ICEConnectionManager>(engine, queue, std::move(deps));
    node->Attach(manager.get(), queue);
    return manager;
  }

 private:
  std::shared_ptr<TestSignalingNode> node_;
  ManualTimer* timer_;
};

// A bus message seen by the recorder, with its parameters' texts.
struct Seen {
  int32_t type;
  BusMessage message;
  std::string ParamText(size_t index) const {
    const auto& params = message.params();
    if (index >= params.size() || !params[index].second ||
        !params[index].second->text)
      return "<none>";
    return *params[index].second->text;
  }
  std::string ParamName(size_t index) const {
    const auto& params = message.params();
    return index < params.size() ? params[index].first : "<none>";
  }
  template <typename T>
  const T* Value(size_t index) const {
    const auto& params = message.params();
    if (index >= params.size() || !params[index].second)
      return nullptr;
    return static_cast<const T*>(params[index].second->value.get());
  }
};

class SignalingTestEngine {
 public:
  SignalingTestEngine() : node_(std::make_shared<TestSignalingNode>()) {
    engine_.SetAppId("app");
    engine_.InitRuntime();
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    for (int32_t type :
         {0x10002, 0x1000d, 0x1000e, 0x1000f, 0x10017, 0x20003, 0x20004}) {
      MessageBus::Subscribe(
          type,
          [this, type](const BusMessage& m) {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(Seen{type, m});
          },
          "SignalingTestRecorder", engine_);
    }
    manager_ = std::make_shared<SignalingManager>(
        engine_, nullptr, std::make_unique<TestIceFactory>(node_, &ice_timer_));
    manager_->SetDelayHookForTesting(
        [this](int64_t delay_ms, int64_t id, std::function<void()> task) {
          timer_.Post(delay_ms, id, std::move(task));
        },
        [this](int64_t id) { timer_.Cancel(id); });
    manager_->SetClockForTesting([this] { return timer_.NowNs(); });
    manager_->SetHttpClientFactory(std::make_unique<NoHttpClientFactory>());
  }

  ~SignalingTestEngine() {
    manager_->Shutdown();
    manager_.reset();
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  EngineContextRef& engine() { return engine_; }
  SignalingManager* manager() { return manager_.get(); }
  std::shared_ptr<SignalingManager>& manager_ref() { return manager_; }
  TestSignalingNode* node() { return node_.get(); }
  ManualTimer& timer() { return timer_; }
  // The delayed tasks and clock of the ICE connection manager.
  ManualTimer& ice_timer() { return ice_timer_; }
  LogCapture& log() { return log_; }

  // Runs the tasks queued on the signaling queue so far.
  void Flush() {
    manager_->GetSignalingQueue()->PostTaskAndWait(
        SourceLocation("signaling_test", __LINE__), [] {});
  }
  void RunOnQueue(std::function<void()> task) {
    manager_->GetSignalingQueue()->PostTaskAndWait(
        SourceLocation("signaling_test", __LINE__), std::move(task));
  }
  // Starts the manager and lets the node accept its channel.
  void StartAndConnect() {
    manager_->Startup();
    ASSERT_TRUE(manager_->started());
    ASSERT_FALSE(node_->last_channel().empty());
    node_->DeliverOpen();
    Flush();
  }

  // Publishes a request on the bus as the rooms do.
  void PostRequest(const std::shared_ptr<SignalingRequest>& request,
                   int32_t type = 0x1000c) {
    BusMessage message(type, SourceLocation("signaling_test", __LINE__));
    message.AddParam("request_obj",
                     std::make_shared<BusParam>(
                         request, std::make_shared<std::string>("Obj")));
    message.Post(engine_);
    Flush();
  }

  // The frames the client sent, decoded with the node's key.
  std::vector<SignalingFrameMessage> SentFrames(std::string key = "") {
    if (key.empty() && node_->settings().encrypt_messages)
      key = node_->settings().key_text;
    std::vector<SignalingFrameMessage> frames;
    for (const auto& sent : node_->sent()) {
      SignalingFrameMessage frame;
      EXPECT_EQ(server_codec_.Decode(sent.octets, key, &frame),
                kSignalingFrameOk);
      frames.push_back(frame);
    }
    return frames;
  }
  // Sends a frame from the server node on the current channel.
  void ServerSend(const SignalingFrameMessage& frame,
                  const std::string& key = "") {
    std::vector<char> octets;
    ASSERT_EQ(server_codec_.Encode(frame, key, &octets), kSignalingFrameOk);
    node_->DeliverMessage(std::move(octets));
    Flush();
  }
  // Answers the request frame with id `id`.
  void ServerAck(uint64_t id,
                 const std::string& name,
                 const std::string& body,
                 int32_t category = 1) {
    SignalingFrameMessage ack;
    ack.category = category;
    ack.has_id = true;
    ack.id = id;
    ack.compressed = true;
    ack.name = name + "-res";
    ack.body = body;
    ServerSend(ack);
  }
  // Pushes a message that asks for no acknowledgement.
  void ServerPush(const std::string& name, const std::string& body) {
    SignalingFrameMessage push;
    push.compressed = true;
    push.name = name;
    push.body = body;
    ServerSend(push);
  }

  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  std::vector<Seen> SeenOf(int32_t type) {
    std::vector<Seen> found;
    for (const Seen& s : seen()) {
      if (s.type == type)
        found.push_back(s);
    }
    return found;
  }
  // Callback ids of the 0x10002 records, in order.
  std::vector<int32_t> Callbacks() {
    std::vector<int32_t> ids;
    for (const Seen& s : SeenOf(0x10002))
      ids.push_back(*s.Value<int32_t>(0));
    return ids;
  }
  // "sig_name" values of the 0x1000e notices, in order.
  std::vector<int32_t> Notices() {
    std::vector<int32_t> ids;
    for (const Seen& s : SeenOf(0x1000e))
      ids.push_back(*s.Value<int32_t>(0));
    return ids;
  }
  void ClearSeen() {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
  }
  // The recorded events called `name`. The persistent cache's read and
  // write records (invoke-status events named "PersistentCache...") follow
  // the keys the engine reads and are left out: they are tested with the
  // cache.
  std::vector<TelemetryCall> Telemetry(const std::string& name) {
    std::vector<TelemetryCall> events;
    for (TelemetryCall& event : RecordedEvents(engine_, name)) {
      if (name == "RtcInvokeStatusMessage" &&
          ArgText(event, 2).rfind("PersistentCache", 0) == 0)
        continue;
      events.push_back(std::move(event));
    }
    return events;
  }

 private:
  LogCapture log_;
  EngineContextRef engine_;
  std::shared_ptr<TestSignalingNode> node_;
  ManualTimer timer_;
  ManualTimer ice_timer_;
  SignalingFrameCodec server_codec_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::shared_ptr<SignalingManager> manager_;
};

}  // namespace signaling_test
}  // namespace vexo

#endif  // TESTS_ROOM_CONNECTION_SIGNALING_MANAGER_TEST_SUPPORT_H_
