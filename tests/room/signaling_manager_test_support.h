// Test engine for the signaling manager: an engine with bus, worker queue and
// telemetry, an in-memory server node behind the manager's ICE connection
// manager, a recorder of the manager's bus messages, a log capture and a
// manual timer that replaces the manager's delayed tasks and clock. The test
// plays the server node: it reads the decoded frames the client sent and
// answers with frames of its own.
#ifndef TESTS_ROOM_SIGNALING_MANAGER_TEST_SUPPORT_H_
#define TESTS_ROOM_SIGNALING_MANAGER_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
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
#include "room/ice_connection_manager.h"
#include "room/in_memory_signaling_channel.h"
#include "room/signaling_frame_codec.h"
#include "room/signaling_manager.h"
#include "rtc/util/logsdk/log_report.h"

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

class TestIceFactory : public ICEConnectionManagerFactory {
 public:
  explicit TestIceFactory(std::shared_ptr<InMemorySignalingNode> node)
      : node_(std::move(node)) {}
  std::unique_ptr<ICEConnectionManager> Create(const EngineContextRef& engine,
                                               std::shared_ptr<TaskQueue> queue,
                                               void* network) override {
    return std::make_unique<ICEConnectionManager>(engine, std::move(queue),
                                                  network, node_);
  }

 private:
  std::shared_ptr<InMemorySignalingNode> node_;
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
  SignalingTestEngine() : node_(std::make_shared<InMemorySignalingNode>()) {
    engine_.SetAppId("app");
    engine_.InitRuntime();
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
        engine_, nullptr, std::make_unique<TestIceFactory>(node_));
    manager_->SetDelayHookForTesting(
        [this](int64_t delay_ms, int64_t id, std::function<void()> task) {
          timer_.Post(delay_ms, id, std::move(task));
        },
        [this](int64_t id) { timer_.Cancel(id); });
    manager_->SetClockForTesting([this] { return timer_.NowNs(); });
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
  InMemorySignalingNode* node() { return node_.get(); }
  ManualTimer& timer() { return timer_; }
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
    std::shared_ptr<InMemorySignalingChannel> channel = node_->last_channel();
    ASSERT_NE(channel, nullptr);
    channel->DeliverOpen();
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
  std::vector<SignalingFrameMessage> SentFrames(const std::string& key = "") {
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
    node_->last_channel()->DeliverMessage(std::move(octets));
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
  std::vector<TelemetryEvent> Telemetry(const std::string& name) {
    std::vector<TelemetryEvent> found;
    if (auto report = GetLogReportComponent(engine_)) {
      for (const TelemetryEvent& e : report->Events()) {
        if (e.event_name == name)
          found.push_back(e);
      }
    }
    return found;
  }

 private:
  LogCapture log_;
  EngineContextRef engine_;
  std::shared_ptr<InMemorySignalingNode> node_;
  ManualTimer timer_;
  SignalingFrameCodec server_codec_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::shared_ptr<SignalingManager> manager_;
};

}  // namespace signaling_test
}  // namespace vexo

#endif  // TESTS_ROOM_SIGNALING_MANAGER_TEST_SUPPORT_H_
