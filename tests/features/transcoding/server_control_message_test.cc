// The server control messager: its states and queue, the replay after the
// room comes back, compaction, the request check, the four timers on a test
// clock, the post-process and public stream results, bad transcoder events
// and the bodies it writes.
#include "features/transcoding/server_control_message.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace server_control_message_test {

constexpr int32_t kEventType = 0x10015;
constexpr int32_t kRequestType = 0x1000c;
constexpr int32_t kCallbackType = 0x10005;
constexpr int64_t kSecond = 1000000000;

// The request a test outlet makes: its fields.
struct MadeRequest {
  ControlRequestFields fields;
};

// Builds the request object as the room does (body members plus the
// request's own) and masks by replacing the whole text.
class TestOutlet : public ControlRequestOutlet {
 public:
  ControlRequest Make(const ControlRequestFields& fields) override {
    ControlRequest made;
    auto request = std::make_shared<MadeRequest>();
    request->fields = fields;
    made.object = request;
    Json::Value body;
    Json::Reader reader;
    if (reader.parse(fields.body, body) && body.isObject()) {
      body["roomId"] = fields.room_id;
      body["sessionId"] = fields.session_id;
      body["eventSessionId"] = fields.event_session_id;
      body["taskId"] = fields.task_id;
    }
    made.json = body;
    made.masked_text = "masked";
    return made;
  }
  std::string Mask(const std::string& text) override {
    return "<" + text + ">";
  }
};

// Delayed tasks on a test clock.
class TestClock : public ControlTimerQueue {
 public:
  void PostDelayed(int64_t delay_ns,
                   std::function<void()> task,
                   int64_t task_id) override {
    std::lock_guard<std::mutex> hold(mutex_);
    tasks_.push_back({now_ + delay_ns, task_id, std::move(task)});
  }
  void Cancel(int64_t task_id) override {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
      if (it->id == task_id) {
        tasks_.erase(it);
        return;
      }
    }
  }
  // Runs every task due by now + `ns`, in due order.
  void Advance(int64_t ns) {
    int64_t end;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      end = now_ + ns;
    }
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard<std::mutex> hold(mutex_);
        auto next = tasks_.end();
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
          if (it->due <= end && (next == tasks_.end() || it->due < next->due))
            next = it;
        }
        if (next == tasks_.end()) {
          now_ = std::max(now_, end);
          break;
        }
        now_ = std::max(now_, next->due);
        task = std::move(next->task);
        tasks_.erase(next);
      }
      task();
    }
  }
  size_t pending() {
    std::lock_guard<std::mutex> hold(mutex_);
    return tasks_.size();
  }

 private:
  struct Pending {
    int64_t due;
    int64_t id;
    std::function<void()> task;
  };
  std::mutex mutex_;
  int64_t now_ = 0;
  std::vector<Pending> tasks_;
};

// A callback record by its parameters' texts.
struct Record {
  std::vector<std::string> names;
  std::map<std::string, std::string> texts;
  int32_t Int(const std::string& name) const {
    auto it = texts.find(name);
    return it == texts.end() ? -99999 : std::stoi(it->second);
  }
  std::string Text(const std::string& name) const {
    auto it = texts.find(name);
    return it == texts.end() ? std::string("<none>") : it->second;
  }
};

struct LogLine {
  int32_t severity;
  std::string function;
  std::string text;
};

std::shared_ptr<BusParam> TextParam(const std::string& value) {
  auto shared = std::make_shared<std::string>(value);
  return std::make_shared<BusParam>(shared, shared);
}

std::shared_ptr<BusParam> IntParam(int32_t value) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(value),
      std::make_shared<std::string>(std::to_string(value)));
}

using EventParams =
    std::vector<std::pair<std::string, std::shared_ptr<BusParam>>>;

class ServerControlMessagerTest : public ::testing::Test {
 public:
  void SetUp() override {
    engine_.InitRuntime();
    SetControlRequestOutlet(std::make_shared<TestOutlet>());
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation&, const std::string& function,
                            const std::string& text) {
      if (tag != "Transcode")
        return;
      std::lock_guard<std::mutex> hold(mutex_);
      lines_.push_back({severity, function, text});
    });
    MessageBus::Subscribe(
        kRequestType,
        [this](const BusMessage& m) {
          auto request = std::static_pointer_cast<MadeRequest>(
              BusMessage::GetParam(m, "request_obj"));
          std::lock_guard<std::mutex> hold(mutex_);
          sent_.push_back(request->fields);
        },
        "ServerControlMessagerTest", engine_);
    MessageBus::Subscribe(
        kCallbackType,
        [this](const BusMessage& m) {
          Record record;
          for (const auto& param : m.params()) {
            record.names.push_back(param.first);
            // The callback id by number; its text is the callback's name.
            record.texts[param.first] =
                param.first == "callback_name"
                    ? std::to_string(*param.second->ValueAs<int32_t>())
                    : *param.second->text;
          }
          std::lock_guard<std::mutex> hold(mutex_);
          records_.push_back(record);
        },
        "ServerControlMessagerTest", engine_);
    clock_ = std::make_shared<TestClock>();
    messager_ = std::make_unique<ServerControlMessager>(engine_, clock_);
  }

  void TearDown() override {
    messager_->ShutDown();
    messager_.reset();
    SetEngineLogSink(nullptr);
    SetControlRequestOutlet(nullptr);
    engine_.ShutdownRuntime();
  }

  void Post(int32_t code, const EventParams& params) {
    BusMessage message(kEventType, VEXO_FROM_HERE);
    message.AddParam("transcoder_event", IntParam(code));
    for (const auto& param : params)
      message.AddParam(param.first, std::shared_ptr<BusParam>(param.second));
    message.Post(engine_);
  }
  void RoomInfo(const std::string& room,
                const std::string& session,
                const std::string& task) {
    Post(1, {{"room_id", TextParam(room)},
             {"session_id", TextParam(session)},
             {"task_id", TextParam(task)}});
  }
  void RoomStatus(int32_t status, const std::string& task = "task1") {
    Post(0, {{"room_id", TextParam("room1")},
             {"room_status", IntParam(status)},
             {"task_id", TextParam(task)}});
  }
  void Ack(const std::string& action, const std::string& task = "task1") {
    Post(3, {{"room_id", TextParam("room1")},
             {"task_id", TextParam(task)},
             {"msg_ack", TextParam(action)}});
  }
  void Online(const std::string& task = "task1") {
    RoomInfo("room1", "session1", task);
    RoomStatus(3, task);
  }

  // A new messager for each case of a table: every SetUp subscribes once
  // more, so a messager set up twice would see each event twice.
  void Fresh() {
    messager_->ShutDown();
    messager_ = std::make_unique<ServerControlMessager>(engine_, clock_);
  }

  ControlMessageParam Param(const std::string& json) {
    ControlMessageParam param;
    param.json = json;
    return param;
  }

  std::vector<std::string> SentBodies() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::string> bodies;
    for (const auto& fields : sent_)
      bodies.push_back(fields.body);
    return bodies;
  }
  std::vector<Record> Records() {
    std::lock_guard<std::mutex> hold(mutex_);
    return records_;
  }
  std::vector<std::string> Texts(const std::string& function) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::string> texts;
    for (const LogLine& line : lines_) {
      if (line.function == function)
        texts.push_back(line.text);
    }
    return texts;
  }
  std::vector<std::string> Actions() {
    std::vector<std::string> actions;
    for (const ControlMessageEntry& entry : messager_->queue())
      actions.push_back(
          entry.action +
          (entry.kind == ControlMessageEntry::kRetry ? "/retry" : ""));
    return actions;
  }
  void ClearSeen() {
    std::lock_guard<std::mutex> hold(mutex_);
    sent_.clear();
    records_.clear();
    lines_.clear();
  }

  static constexpr char kStart[] =
      "{\"type\":\"transcode\",\"action\":\"started\",\"n\":1}";
  static constexpr char kStart2[] =
      "{\"type\":\"transcode\",\"action\":\"started\",\"n\":2}";
  static constexpr char kUpdate[] =
      "{\"type\":\"transcode\",\"action\":\"layoutChanged\",\"n\":3}";
  static constexpr char kStop[] =
      "{\"type\":\"transcode\",\"action\":\"stopped\"}";

  EngineContextRef engine_;
  std::shared_ptr<TestClock> clock_;
  std::unique_ptr<ServerControlMessager> messager_;
  std::mutex mutex_;
  std::vector<ControlRequestFields> sent_;
  std::vector<Record> records_;
  std::vector<LogLine> lines_;
};

TEST_F(ServerControlMessagerTest,
       StartBeforeOnlineReportsAtOnceAndSendsOnline) {
  messager_->SetUp("task1", "transcode");
  messager_->StartTranscoding(Param(kStart), nullptr);
  EXPECT_TRUE(SentBodies().empty());
  std::vector<Record> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(
      records[0].names,
      (std::vector<std::string>{
          "callback_name", "room_id", "session_id", "observer", "event_type",
          "event_data", "error_code", "mix_type", "content_type", "task_id"}));
  EXPECT_EQ(records[0].Int("event_type"), 1);
  EXPECT_EQ(records[0].Text("event_data"),
            std::string("[task_id: task1],[kControlMessagerStatusInited] "
                        "kStreamMixingStart <") +
                kStart + ">");
  EXPECT_EQ(records[0].Text("observer"), "0x0000000000000000");

  Online();
  ASSERT_EQ(SentBodies(), std::vector<std::string>{kStart});
  EXPECT_EQ(sent_[0].room_id, "room1");
  EXPECT_EQ(sent_[0].session_id, "session1");
  EXPECT_EQ(sent_[0].task_id, "task1");
  EXPECT_EQ(sent_[0].event_session_id.size(), 32u);
  EXPECT_EQ(messager_->status(), kControlMessagerStatusExecute);
  EXPECT_EQ(Texts("Emit_l"),
            std::vector<std::string>{
                std::string("ServerControl messager check msg success and "
                            "send, msg type is: started event status : "
                            "1852797549, msg is: <") +
                kStart + ">"});
}

TEST_F(ServerControlMessagerTest, SecondStartWaitsForTheFirstAcknowledgement) {
  messager_->SetUp("task1", "transcode");
  Online();
  messager_->StartTranscoding(Param(kStart), nullptr);
  messager_->StartTranscoding(Param(kStart2), nullptr);
  EXPECT_EQ(SentBodies(), std::vector<std::string>{kStart});
  Ack("started", "other-task");
  EXPECT_EQ(SentBodies().size(), 1u);
  Ack("started");
  EXPECT_EQ(SentBodies(), (std::vector<std::string>{kStart, kStart2}));
  EXPECT_EQ(messager_->last_start_body(), kStart);
  Ack("started");
  EXPECT_EQ(messager_->status(), kControlMessagerStatusIdle);
  // An acknowledgement while idle changes nothing.
  Ack("started");
  EXPECT_EQ(messager_->status(), kControlMessagerStatusIdle);
}

TEST_F(ServerControlMessagerTest, StopDuringStartDropsItAndIgnoresItsLateAck) {
  messager_->SetUp("task1", "transcode");
  Online();
  messager_->StartTranscoding(Param(kStart), nullptr);
  messager_->UpdateTranscoding(Param(kUpdate));
  messager_->StopTranscoding();
  EXPECT_EQ(SentBodies(), (std::vector<std::string>{kStart, kStop}));
  EXPECT_EQ(Actions(), std::vector<std::string>{"stopped"});
  Ack("started");
  EXPECT_EQ(Texts("HandleMsgAck_l").back(),
            "ServerControl messager handle msg ack , unexpected ack (stopped "
            "VS started)");
  EXPECT_EQ(messager_->status(), kControlMessagerStatusExecute);
  Ack("stopped");
  EXPECT_EQ(messager_->status(), kControlMessagerStatusIdle);
  EXPECT_TRUE(messager_->last_start_body().empty());
}

TEST_F(ServerControlMessagerTest, TransitionTable) {
  struct Case {
    const char* name;
    std::function<void(ServerControlMessagerTest*)> before;
    std::function<void(ServerControlMessagerTest*)> input;
    int32_t status;
    std::vector<std::string> queue;
    size_t sent;
  };
  auto none = [](ServerControlMessagerTest*) {};
  auto idle = [](ServerControlMessagerTest* t) { t->Online(); };
  auto execute = [](ServerControlMessagerTest* t) {
    t->Online();
    t->messager_->StartTranscoding(t->Param(kStart), nullptr);
  };
  auto start = [](ServerControlMessagerTest* t) {
    t->messager_->StartTranscoding(t->Param(kStart2), nullptr);
  };
  auto update = [](ServerControlMessagerTest* t) {
    t->messager_->UpdateTranscoding(t->Param(kUpdate));
  };
  auto stop = [](ServerControlMessagerTest* t) {
    t->messager_->StopTranscoding();
  };
  const Case cases[] = {
      {"inited start",
       none,
       start,
       kControlMessagerStatusInited,
       {"started"},
       0},
      {"idle start",
       idle,
       start,
       kControlMessagerStatusExecute,
       {"started"},
       1},
      {"execute start",
       execute,
       start,
       kControlMessagerStatusExecute,
       {"started", "started"},
       0},
      {"inited update",
       none,
       update,
       kControlMessagerStatusInited,
       {"update"},
       0},
      {"idle update",
       idle,
       update,
       kControlMessagerStatusExecute,
       {"update"},
       1},
      {"inited stop", none, stop, kControlMessagerStatusInited, {"stopped"}, 0},
      {"idle stop", idle, stop, kControlMessagerStatusExecute, {"stopped"}, 1},
      {"execute stop",
       execute,
       stop,
       kControlMessagerStatusExecute,
       {"stopped"},
       1},
      {"idle offline",
       idle,
       [](ServerControlMessagerTest* t) { t->RoomStatus(2); },
       kControlMessagerStatusInited,
       {},
       0},
      {"execute offline keeps the queue",
       execute,
       [](ServerControlMessagerTest* t) { t->RoomStatus(2); },
       kControlMessagerStatusInited,
       {"started"},
       0},
      {"execute reset",
       execute,
       [](ServerControlMessagerTest* t) { t->RoomStatus(1); },
       kControlMessagerStatusInited,
       {},
       0},
      {"execute online again",
       execute,
       [](ServerControlMessagerTest* t) { t->RoomStatus(3); },
       kControlMessagerStatusExecute,
       {"started"},
       0},
      {"execute setup",
       execute,
       [](ServerControlMessagerTest* t) {
         t->messager_->SetUp("task1", "transcode");
       },
       kControlMessagerStatusInited,
       {},
       0},
      {"inited ack",
       none,
       [](ServerControlMessagerTest* t) { t->Ack("started"); },
       kControlMessagerStatusInited,
       {},
       0},
      {"execute image error",
       execute,
       [](ServerControlMessagerTest* t) {
         t->Post(4, {{"task_id", TextParam("task1")},
                     {"error_code", IntParam(1100)}});
       },
       kControlMessagerStatusExecute,
       {"started"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    messager_->SetUp("task1", "transcode");
    c.before(this);
    size_t sent_before = SentBodies().size();
    c.input(this);
    EXPECT_EQ(messager_->status(), c.status);
    EXPECT_EQ(Actions(), c.queue);
    EXPECT_EQ(SentBodies().size() - sent_before, c.sent);
    messager_->ShutDown();
    ClearSeen();
  }
}

TEST_F(ServerControlMessagerTest,
       RoomStatusTwoAfterSetUpOrResetChangesNothing) {
  messager_->SetUp("task1", "transcode");
  messager_->StartTranscoding(Param(kStart), nullptr);
  RoomStatus(2);
  EXPECT_EQ(Actions(), std::vector<std::string>{"started"});
  RoomStatus(1);
  EXPECT_TRUE(Actions().empty());
  messager_->StartTranscoding(Param(kStart), nullptr);
  RoomStatus(2);
  EXPECT_EQ(Actions(), std::vector<std::string>{"started"});
  RoomStatus(1);
  EXPECT_TRUE(Actions().empty());
  EXPECT_TRUE(messager_->room_id().empty());
}

TEST_F(ServerControlMessagerTest,
       ReplayAfterOfflinePutsTheAcknowledgedStartFirst) {
  messager_->SetUp("task1", "transcode");
  Online();
  messager_->StartTranscoding(Param(kStart), nullptr);
  Ack("started");
  RoomStatus(2);
  messager_->UpdateTranscoding(Param(kUpdate));
  EXPECT_EQ(SentBodies(), std::vector<std::string>{kStart});
  RoomStatus(3);
  EXPECT_EQ(Actions(), (std::vector<std::string>{"started/retry", "update"}));
  EXPECT_EQ(SentBodies(), (std::vector<std::string>{kStart, kStart}));
  EXPECT_EQ(Texts("Emit_l").back(),
            std::string("ServerControl messager check msg success and send, "
                        "msg type is: started event status : 1919251570, msg "
                        "is: <") +
                kStart + ">");
  Ack("started");
  EXPECT_EQ(SentBodies().back(), kUpdate);
  // "layoutChanged" counts as an update acknowledgement.
  Ack("layoutChanged");
  EXPECT_EQ(messager_->status(), kControlMessagerStatusIdle);
  EXPECT_EQ(messager_->last_update_body(), kUpdate);
}

TEST_F(ServerControlMessagerTest, CompactionAtSixtyFiveEntries) {
  struct Case {
    const char* name;
    std::vector<std::string> actions;  // 64 queued before the 65th
    std::vector<std::string> kept;
  };
  std::vector<std::string> no_stop;
  for (int i = 0; i < 64; ++i)
    no_stop.push_back(i % 4 == 0 ? "started" : "update");
  std::vector<std::string> kept_no_stop;
  for (int i = 0; i < 64; ++i) {
    if (i % 4 == 0)
      kept_no_stop.push_back("started");
  }
  // The 65th is an update: the newest one, after every start.
  kept_no_stop.push_back("update");

  std::vector<std::string> with_stop;
  with_stop.push_back("started");  // head
  for (int i = 1; i < 59; ++i)
    with_stop.push_back(i % 3 == 0 ? "stopped" : "update");
  with_stop.push_back("stopped");
  with_stop.push_back("started");
  with_stop.push_back("update");
  with_stop.push_back("started");
  with_stop.push_back("update");  // newest of the 64
  const Case cases[] = {
      {"starts and updates", no_stop, kept_no_stop},
      // head copy, newest stop, starts after it, newest update (the 65th).
      {"with stops",
       with_stop,
       {"started", "stopped", "started", "started", "update"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    messager_->SetUp("task1", "transcode");
    ASSERT_EQ(c.actions.size(), 64u);
    for (const std::string& action : c.actions) {
      if (action == "started")
        messager_->StartTranscoding(Param(kStart), nullptr);
      else if (action == "update")
        messager_->UpdateTranscoding(Param(kUpdate));
      else
        messager_->StopTranscoding();
    }
    EXPECT_EQ(messager_->queue().size(), 64u);
    messager_->UpdateTranscoding(Param(kUpdate));
    EXPECT_EQ(Actions(), c.kept);
    messager_->ShutDown();
  }
}

TEST_F(ServerControlMessagerTest, RequestCheckFailsWithTheReason) {
  struct Case {
    const char* body;
    bool sent;
    std::string reason;
  };
  const Case cases[] = {
      {"{\"type\":\"transcode\",\"transcodeMeta\":{\"x\":1}}", false,
       "find unset key: layout"},
      {"{\"type\":\"transcode\",\"transcodeMeta\":{\"layout\":{\"regions\":[{"
       "\"roomID\":\"room1\"},{\"roomID\":\"far\"},{\"roomID\":\"\"},{"
       "\"roomID\":\"known\"},{\"roomID\":\"far2\"}]}}}",
       false, "incorrect room list: far, far2, "},
      {"{\"type\":\"transcode\",\"transcodeMeta\":{\"layout\":{\"regions\":[{"
       "\"roomID\":\"known\"}]}}}",
       true, ""},
      {"{\"type\":\"transcode\",\"transcodeMeta\":{\"layout\":{\"regions\":7}}"
       "}",
       true, ""},
      {"{\"type\":\"transcode\"}", true, ""},
  };
  ServerControlMessager other(engine_, clock_);
  other.SetUp("task2", "transcode");
  RoomInfo("known", "s-known", "task2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Fresh();
    messager_->SetUp("task1", "transcode");
    Online();
    ClearSeen();
    messager_->StartTranscoding(Param(c.body), nullptr);
    EXPECT_EQ(SentBodies().size(), c.sent ? 1u : 0u);
    std::vector<Record> records = Records();
    if (!c.sent) {
      ASSERT_EQ(records.size(), 2u);
      EXPECT_EQ(records[1].Int("event_type"), 15);
      EXPECT_EQ(records[1].Int("error_code"), 1091);
      EXPECT_EQ(records[1].Text("event_data"),
                "[task_id: task1],[kControlMessagerStatusExecute] "
                "kStreamMixingRequestParamError, " +
                    c.reason);
      // The entry stays at the head with its timer.
      EXPECT_EQ(Actions(), std::vector<std::string>{"started"});
    }
    messager_->ShutDown();
  }
  other.ShutDown();
}

TEST_F(ServerControlMessagerTest, NoRoomIdSendsWithoutCheck) {
  messager_->SetUp("task1", "transcode");
  RoomStatus(3);
  messager_->StartTranscoding(
      Param("{\"type\":\"transcode\",\"transcodeMeta\":{}}"), nullptr);
  EXPECT_EQ(SentBodies().size(), 1u);
}

TEST_F(ServerControlMessagerTest, PostProcessCyclesThenTimeout1094) {
  messager_->SetUp("task1", "transcode");
  Online();
  messager_->StartTranscoding(Param(kStart), nullptr);
  Ack("started");
  ClearSeen();
  clock_->Advance(10 * kSecond);
  // Idle with a last start: the start is sent again as a retry.
  EXPECT_EQ(SentBodies(), std::vector<std::string>{kStart});
  Ack("started");
  clock_->Advance(20 * kSecond);
  EXPECT_EQ(Texts("RunStartMsgTimerForPostProcess_l"),
            (std::vector<std::string>{
                "ServerControl messager run timer for post process, try count "
                "is: 1",
                "ServerControl messager run timer for post process, try count "
                "is: 2",
                "ServerControl messager run timer for post process, try count "
                "is: 3"}));
  std::vector<Record> timeouts;
  for (const Record& r : Records()) {
    if (r.Int("error_code") == 1094)
      timeouts.push_back(r);
  }
  ASSERT_EQ(timeouts.size(), 1u);
  EXPECT_EQ(timeouts[0].Int("event_type"), 3);
  EXPECT_EQ(timeouts[0].Text("content_type"), "<none>");
  EXPECT_EQ(timeouts[0].Text("event_data"),
            "[task_id: task1], start transcoding timeout when access to post "
            "process server");
  EXPECT_EQ(messager_->retry_count(), 0);
  // No new cycle after the report.
  ClearSeen();
  clock_->Advance(60 * kSecond);
  EXPECT_TRUE(Texts("RunStartMsgTimerForPostProcess_l").empty());
}

TEST_F(ServerControlMessagerTest, StartTimeout1099CountsAsAcknowledged) {
  struct Case {
    bool push;
    int32_t callback;
    int32_t event_type;
  };
  for (const Case& c : {Case{false, 58, 14}, Case{true, 59, 5}}) {
    SCOPED_TRACE(c.push);
    Fresh();
    messager_->SetUp("task1", c.push ? "pushSingleStream" : "transcode");
    Online();
    ClearSeen();
    if (c.push) {
      PushSingleStreamInfo info{"room1", "user1", "rtmp://h/app/key", false};
      messager_->StartPushSingleStream(nullptr, info);
    } else {
      messager_->StartTranscoding(Param(kStart), nullptr);
      messager_->UpdateTranscoding(Param(kUpdate));
    }
    ClearSeen();
    clock_->Advance(10 * kSecond);
    std::vector<Record> records = Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].Int("callback_name"), c.callback);
    EXPECT_EQ(records[0].Int("event_type"), c.event_type);
    EXPECT_EQ(records[0].Int("error_code"), 1099);
    if (!c.push) {
      // The start counts as acknowledged and the update goes out.
      EXPECT_EQ(SentBodies(), std::vector<std::string>{kUpdate});
      EXPECT_EQ(messager_->last_start_body(), kStart);
    }
    messager_->ShutDown();
  }
}

TEST_F(ServerControlMessagerTest, UpdateTimeoutReports1099) {
  messager_->SetUp("task1", "transcode");
  Online();
  messager_->UpdateTranscoding(Param(kUpdate));
  ClearSeen();
  clock_->Advance(10 * kSecond);
  std::vector<Record> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Int("event_type"), 13);
  EXPECT_EQ(records[0].Int("error_code"), 1099);
  EXPECT_EQ(messager_->status(), kControlMessagerStatusIdle);
}

TEST_F(ServerControlMessagerTest, UnacknowledgedStopIsSentAgainWhenOnline) {
  messager_->SetUp("task1", "transcode");
  Online();
  messager_->StopTranscoding();
  ClearSeen();
  clock_->Advance(2 * kSecond);
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(messager_->status(), kControlMessagerStatusIdle);
  EXPECT_EQ(messager_->last_stop_body(), kStop);
  RoomStatus(2);
  RoomStatus(3);
  EXPECT_EQ(SentBodies(), std::vector<std::string>{kStop});
  EXPECT_EQ(Actions(), std::vector<std::string>{"stopped/retry"});
  Ack("stopped");
  EXPECT_TRUE(messager_->last_stop_body().empty());
}

TEST_F(ServerControlMessagerTest, PostProcessResults) {
  struct Case {
    const char* name;
    bool push;
    std::string protocol;
    std::string type;
    int32_t server_code;
    int32_t callback;
    int32_t event_type;  // 0: no record
    int32_t code;
    bool cycles_end;
  };
  const Case cases[] = {
      {"old style success", false, "", "", 0, 58, 2, 0, true},
      {"old style failure", false, "", "", 1, 58, 3, 1095, true},
      {"started", false, "1", "TranscodeStarted", 0, 58, 1, 0, true},
      {"started 9999", false, "1", "TranscodeStarted", 9999, 58, 3, 1102, true},
      {"state changed", false, "1", "TranscodeStateChanged", 0, 58, 2, 0,
       false},
      {"updated 7", false, "1", "TranscodeUpdated", 7, 58, 6, 1090, false},
      {"stopped", false, "1", "TranscodeStoped", 0, 58, 8, 0, false},
      {"stopped 4", false, "1", "TranscodeStoped", 4, 58, 9, 1098, false},
      {"unknown type", false, "1", "Other", 0, 0, 0, 0, false},
      {"push success", true, "", "", 0, 59, 2, 0, true},
      {"push failure", true, "", "", 3, 59, 3, 1097, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    messager_->SetUp("task1", c.push ? "pushSingleStream" : "transcode");
    Online();
    if (c.push) {
      messager_->StartPushSingleStream(nullptr, PushSingleStreamInfo{});
    } else {
      messager_->StartTranscoding(Param(kStart), nullptr);
    }
    Ack("started");
    ClearSeen();
    EventParams params = {{"room_id", TextParam("room1")},
                          {"task_id", TextParam("task1")},
                          {"transcode_url", TextParam("rtmp://x")},
                          {"error_code", IntParam(c.server_code)}};
    if (!c.protocol.empty()) {
      params.push_back({"trancode_event_type", TextParam(c.type)});
      params.push_back({"err_msg", TextParam("why")});
    }
    params.push_back({"protocol_version", TextParam(c.protocol)});
    Post(2, params);
    std::vector<Record> records = Records();
    if (c.event_type == 0) {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].Int("callback_name"), c.callback);
      EXPECT_EQ(records[0].Int("event_type"), c.event_type);
      EXPECT_EQ(records[0].Int("error_code"), c.code);
      if (c.protocol.empty() && !c.push && c.code == 0) {
        EXPECT_EQ(records[0].Text("event_data"),
                  "[task_id: task1][kControlMessagerStatusIdle]"
                  "kStreamMixingStartSuccess");
      }
      if (!c.protocol.empty() && c.code == 0 && c.type == "TranscodeStarted") {
        EXPECT_EQ(records[0].Text("event_data"),
                  "[task_id: task1][kControlMessagerStatusIdle]"
                  "kStreamMixingStartSuccess, [transcode_event_type: "
                  "TranscodeStarted, message from server: why]");
      }
    }
    ClearSeen();
    clock_->Advance(10 * kSecond);
    EXPECT_EQ(Texts("RunStartMsgTimerForPostProcess_l").size(),
              c.cycles_end ? 0u : 1u);
    messager_->ShutDown();
    clock_->Advance(60 * kSecond);
  }
}

TEST_F(ServerControlMessagerTest, PublicStreamRecordsAndStopBody) {
  const std::string id(600, 'p');
  const std::string tricky = id + "\"},\"x\":\"\\";
  messager_->SetUp(tricky, "publicstream");
  RoomInfo("room1", "session1", tricky);
  RoomStatus(3, tricky);
  ControlMessageParam param;
  param.json = "{\"type\":\"publicstream\",\"action\":\"started\"}";
  param.public_stream_id = tricky;
  param.room_id = "room9";
  messager_->StartTranscoding(param, nullptr);
  messager_->UpdateTranscoding(param);
  messager_->StopTranscoding();
  EXPECT_TRUE(Records().empty());
  std::vector<std::string> bodies = SentBodies();
  ASSERT_EQ(bodies.size(), 2u);
  Json::Value stop;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(bodies[1], stop));
  EXPECT_EQ(stop["publicStreamID"].asString(), tricky);
  EXPECT_EQ(stop.getMemberNames(),
            (std::vector<std::string>{"action", "publicStreamID", "type"}));

  for (int32_t code : {0, 5}) {
    ClearSeen();
    Post(5, {{"public_stream_id", TextParam(tricky)},
             {"error_code", IntParam(code)}});
    std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].names, (std::vector<std::string>{
                                    "callback_name", "room_id", "session_id",
                                    "public_stream_id", "error_code"}));
    EXPECT_EQ(records[0].Int("callback_name"), 156);
    EXPECT_EQ(records[0].Int("error_code"), code == 0 ? 200 : 1195);
    EXPECT_EQ(records[0].Text("public_stream_id"), tricky);
  }
  // Any time-out of a public stream reports 1196.
  ClearSeen();
  clock_->Advance(2 * kSecond);
  messager_->StartTranscoding(param, nullptr);
  ClearSeen();
  clock_->Advance(10 * kSecond);
  std::vector<Record> records = Records();
  ASSERT_FALSE(records.empty());
  for (const Record& r : records) {
    EXPECT_EQ(r.Int("callback_name"), 156);
    EXPECT_EQ(r.Int("error_code"), 1196);
  }
}

TEST_F(ServerControlMessagerTest, PushBodyIsSortedAndNullTextsReadEmpty) {
  EXPECT_EQ(ServerControlMessager::PushSingleStreamBody(PushSingleStreamInfo{}),
            "{\"action\":\"started\",\"singleStreamMeta\":{\"pushURL\":\"\","
            "\"stream\":{\"roomId\":\"\",\"screen\":false,\"userId\":\"\"}},"
            "\"type\":\"pushSingleStream\"}\n");
  EXPECT_EQ(ServerControlMessager::PushSingleStreamBody(
                {"r", "u", "rtmp://h/a", true}),
            "{\"action\":\"started\",\"singleStreamMeta\":{\"pushURL\":\"rtmp:/"
            "/h/a\",\"stream\":{\"roomId\":\"r\",\"screen\":true,\"userId\":"
            "\"u\"}},\"type\":\"pushSingleStream\"}\n");
  // In push mode an update does nothing.
  messager_->SetUp("task1", "pushSingleStream");
  messager_->StartPushSingleStream(nullptr, {"r", "u", "rtmp://h/a", true});
  ClearSeen();
  messager_->UpdateTranscoding(Param(kUpdate));
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(Texts("UpdateTranscoding").empty());
  EXPECT_EQ(Actions(), std::vector<std::string>{"started"});
}

TEST_F(ServerControlMessagerTest, StopBodiesByContentType) {
  EXPECT_EQ(ServerControlMessager::StopBody("render", "t"),
            "{\"type\":\"render\",\"action\":\"stopped\"}");
  EXPECT_EQ(ServerControlMessager::StopBody("pushSingleStream", "t"),
            "{\"type\":\"pushSingleStream\",\"action\":\"stopped\"}");
  EXPECT_EQ(ServerControlMessager::StopBody("publicstream", "ps1"),
            "{\"type\":\"publicstream\",\"action\":\"stopped\","
            "\"publicStreamID\":\"ps1\"}");
  EXPECT_EQ(ServerControlMessager::StopBody("other", "t"), "");
}

// Each body through Python's JSON reader: written back with sorted keys and
// no blanks it must equal the literal (for the push body, the body itself:
// the fast writer's order).
TEST_F(ServerControlMessagerTest, BodiesReadByPythonsJsonReader) {
  const std::string tricky = std::string(600, 'q') + "\"\\\n\x01";
  struct Case {
    std::string body;
    std::string sorted;
  };
  const Case cases[] = {
      {ServerControlMessager::StopBody("transcode", "t"),
       "{\"action\":\"stopped\",\"type\":\"transcode\"}"},
      {ServerControlMessager::StopBody("render", "t"),
       "{\"action\":\"stopped\",\"type\":\"render\"}"},
      {ServerControlMessager::StopBody("pushSingleStream", "t"),
       "{\"action\":\"stopped\",\"type\":\"pushSingleStream\"}"},
      {ServerControlMessager::StopBody("publicstream", tricky),
       "{\"action\":\"stopped\",\"publicStreamID\":" +
           Json::valueToQuotedString(tricky.c_str()) +
           ",\"type\":\"publicstream\"}"},
      {ServerControlMessager::PushSingleStreamBody(
           {"r1", "u\"1", "rtmp://h:1935/live/key", true}),
       ServerControlMessager::PushSingleStreamBody(
           {"r1", "u\"1", "rtmp://h:1935/live/key", true})},
  };
  std::string path_buffer = vexo_test::TempRoot() + "/scm_bodies_XXXXXX";
  char* path = path_buffer.data();
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string lines;
  for (const Case& c : cases) {
    std::string body = c.body;
    if (!body.empty() && body.back() == '\n')
      body.pop_back();
    lines += body + "\n";
  }
  ASSERT_EQ(write(fd, lines.data(), lines.size()),
            static_cast<ssize_t>(lines.size()));
  close(fd);
  const std::string command =
      std::string(
          "/usr/bin/python3 -c 'import json,sys\n"
          "for l in open(sys.argv[1]):\n"
          "  print(json.dumps(json.loads(l), sort_keys=True, "
          "separators=(\",\",\":\")))' ") +
      path;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << "/usr/bin/python3 is needed";
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    out.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << "Python could not read a body";
  unlink(path);
  std::vector<std::string> read;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos;
       start = end + 1)
    read.push_back(out.substr(start, end - start));
  ASSERT_EQ(read.size(), std::size(cases));
  for (size_t i = 0; i < read.size(); ++i) {
    std::string sorted = cases[i].sorted;
    if (!sorted.empty() && sorted.back() == '\n')
      sorted.pop_back();
    // Python escapes non-ASCII and control characters as \uXXXX like the
    // JSON writer does; both sides are compared as Python wrote them.
    EXPECT_EQ(read[i], sorted) << "body " << i;
  }
}

TEST_F(ServerControlMessagerTest, BadEventsLogOnceAndChangeNothing) {
  messager_->SetUp("task1", "transcode");
  Online();
  messager_->StartTranscoding(Param(kStart), nullptr);
  ClearSeen();
  const std::vector<std::pair<int32_t, EventParams>> bad = {
      {0, {{"task_id", TextParam("task1")}}},
      {1, {{"room_id", TextParam("room1")}}},
      {2, {{"task_id", TextParam("task1")}}},
      {3, {{"room_id", TextParam("room1")}, {"task_id", TextParam("task1")}}},
      {4, {{"task_id", TextParam("task1")}}},
      {5, {{"public_stream_id", TextParam("task1")}}},
      {6, {{"public_stream_id", TextParam("task1")}}},
  };
  for (const auto& event : bad) {
    SCOPED_TRACE(event.first);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      lines_.clear();
    }
    Post(event.first, event.second);
    std::vector<std::string> lines = Texts("HandleMassage");
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(Actions(), std::vector<std::string>{"started"});
    EXPECT_EQ(messager_->status(), kControlMessagerStatusExecute);
  }
  // Codes outside 0 to 6 and an event without a code: nothing at all.
  {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.clear();
  }
  Post(7, {{"task_id", TextParam("task1")}});
  BusMessage empty(kEventType, VEXO_FROM_HERE);
  empty.Post(engine_);
  EXPECT_TRUE(Texts("HandleMassage").empty());
  EXPECT_TRUE(SentBodies().empty());
  EXPECT_TRUE(Records().empty());
}

TEST_F(ServerControlMessagerTest, TimerAfterDestructionDoesNothing) {
  messager_->SetUp("task1", "transcode");
  Online();
  messager_->StartTranscoding(Param(kStart), nullptr);
  EXPECT_GT(clock_->pending(), 0u);
  messager_.reset();
  ClearSeen();
  clock_->Advance(60 * kSecond);
  RoomStatus(2);
  RoomStatus(3);
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(SentBodies().empty());
  messager_ = std::make_unique<ServerControlMessager>(engine_, clock_);
}

// The room's threads post events, the worker queue runs timers and the
// application calls operations, all at once: every path takes the
// messager's lock, so the queue and the records stay whole.
TEST_F(ServerControlMessagerTest, EventsTimersAndCallsFromThreeThreads) {
  messager_->SetUp("task1", "transcode");
  Online();
  std::atomic<bool> done{false};
  std::thread room([&] {
    const char* const kActions[] = {"started", "update", "stopped"};
    for (int i = 0; !done; ++i) {
      Ack(kActions[i % 3]);
      if (i % 7 == 0)
        RoomStatus(i % 14 == 0 ? 2 : 3);
      if (i % 5 == 0)
        RoomInfo("room1", "session" + std::to_string(i % 3), "task1");
    }
  });
  std::thread worker([&] {
    while (!done)
      clock_->Advance(kSecond);
  });
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0)
      messager_->StartTranscoding(Param(kStart), nullptr);
    else if (i % 3 == 1)
      messager_->UpdateTranscoding(Param(kUpdate));
    else
      messager_->StopTranscoding();
  }
  done = true;
  room.join();
  worker.join();
  EXPECT_LE(messager_->queue().size(), 65u);
  for (const Record& r : Records())
    EXPECT_EQ(r.Int("callback_name"), 58);
}

TEST_F(ServerControlMessagerTest, ShutDownForgetsTheRoomSessionForEveryone) {
  messager_->SetUp("task1", "transcode");
  RoomInfo("room1", "session1", "task1");
  EXPECT_EQ(ControlSessionOfRoom("room1"), "session1");
  messager_->ShutDown();
  EXPECT_EQ(ControlSessionOfRoom("room1"), "");
}

}  // namespace server_control_message_test
}  // namespace vexo
