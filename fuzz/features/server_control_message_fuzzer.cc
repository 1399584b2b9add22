// Input: a request body, a line feed, then one operation per octet. The
// body is started, updated and pushed; the operations are the transcoder
// events the room forwards from the server (acknowledgements with any
// action, room status and info, post-process results with any code and
// type, public stream results), the application's calls and the timers.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "features/transcoding/server_control_message.h"

namespace {

using vexo::BusMessage;
using vexo::BusParam;

// Builds the request JSON as the room's request does.
class FuzzOutlet : public vexo::ControlRequestOutlet {
 public:
  vexo::ControlRequest Make(const vexo::ControlRequestFields& fields) override {
    vexo::ControlRequest made;
    made.object = std::make_shared<std::string>(fields.body);
    Json::Value body;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (reader->parse(fields.body.data(),
                      fields.body.data() + fields.body.size(), &body,
                      &errors) &&
        body.isObject()) {
      body["roomId"] = fields.room_id;
      body["taskId"] = fields.task_id;
    }
    made.json = body;
    return made;
  }
  std::string Mask(const std::string& text) override { return text; }
};

class FuzzClock : public vexo::ControlTimerQueue {
 public:
  void PostDelayed(int64_t, std::function<void()> task, int64_t id) override {
    tasks_.push_back({id, std::move(task)});
  }
  void Cancel(int64_t id) override {
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
      if (it->first == id) {
        tasks_.erase(it);
        return;
      }
    }
  }
  // Runs the oldest pending task.
  void RunOne() {
    if (tasks_.empty())
      return;
    std::function<void()> task = std::move(tasks_.front().second);
    tasks_.erase(tasks_.begin());
    task();
  }

 private:
  std::vector<std::pair<int64_t, std::function<void()>>> tasks_;
};

std::shared_ptr<BusParam> Text(const std::string& value) {
  auto shared = std::make_shared<std::string>(value);
  return std::make_shared<BusParam>(shared, shared);
}

std::shared_ptr<BusParam> Int(int32_t value) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(value),
      std::make_shared<std::string>(std::to_string(value)));
}

const char* const kActions[] = {"started", "stopped", "layoutChanged", ""};
const char* const kTypes[] = {"",
                              "TranscodeStarted",
                              "TranscodeStoped",
                              "TranscodeUpdated",
                              "TranscodeStateChanged",
                              "Other"};
const char* const kTasks[] = {"task", "other", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vexo::EngineContextRef* engine = [] {
    auto* made = new vexo::EngineContextRef();
    made->InitRuntime();
    vexo::SetControlRequestOutlet(std::make_shared<FuzzOutlet>());
    return made;
  }();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\n');
  const std::string body = input.substr(0, cut);
  const std::string ops =
      cut == std::string::npos ? std::string() : input.substr(cut + 1);

  auto clock = std::make_shared<FuzzClock>();
  auto messager = std::make_unique<vexo::ServerControlMessager>(*engine, clock);
  const bool public_stream = !ops.empty() && (ops[0] & 1);
  messager->SetUp("task", public_stream ? "publicstream" : "transcode");
  vexo::ControlMessageParam param;
  param.json = body;
  param.public_stream_id = "task";
  param.room_id = "room";

  for (size_t i = 0; i < ops.size(); ++i) {
    const uint8_t op = static_cast<uint8_t>(ops[i]);
    const uint8_t arg =
        i + 1 < ops.size() ? static_cast<uint8_t>(ops[i + 1]) : 0;
    const std::string task = kTasks[arg % 3];
    BusMessage event(vexo::ServerControlMessager::kTranscoderEventType,
                     VEXO_FROM_HERE);
    switch (op % 16) {
      case 0:
        event.AddParam("transcoder_event", Int(0));
        event.AddParam("room_id", Text("room"));
        event.AddParam("room_status", Int(arg % 4));
        event.AddParam("task_id", Text(task));
        break;
      case 1:
        event.AddParam("transcoder_event", Int(1));
        event.AddParam("room_id", Text(arg & 1 ? "room" : "far"));
        event.AddParam("session_id", Text(arg & 2 ? "session" : ""));
        event.AddParam("task_id", Text(task));
        break;
      case 2:
        event.AddParam("transcoder_event", Int(2));
        event.AddParam("room_id", Text("room"));
        event.AddParam("task_id", Text(task));
        event.AddParam("transcode_url", Text("rtmp://u"));
        event.AddParam("error_code", Int(arg % 8 == 7 ? 9999 : arg % 8));
        if (arg & 8) {
          event.AddParam("trancode_event_type", Text(kTypes[(arg >> 4) % 6]));
          event.AddParam("err_msg", Text(body));
          event.AddParam("protocol_version", Text("2.0"));
        } else {
          event.AddParam("protocol_version", Text(""));
        }
        break;
      case 3:
        event.AddParam("transcoder_event", Int(3));
        event.AddParam("room_id", Text("room"));
        event.AddParam("task_id", Text(task));
        event.AddParam("msg_ack", Text(kActions[(arg >> 2) % 4]));
        break;
      case 4:
        event.AddParam("transcoder_event", Int(4));
        event.AddParam("task_id", Text(task));
        event.AddParam("error_code", Int(arg));
        break;
      case 5:
        event.AddParam("transcoder_event", Int(5));
        event.AddParam("public_stream_id", Text(task));
        event.AddParam("error_code", Int(arg % 3));
        break;
      case 6:
        event.AddParam("transcoder_event", Int(6));
        event.AddParam("public_stream_id", Text(task));
        event.AddParam("msg_ack", Text(kActions[(arg >> 2) % 4]));
        break;
      case 7:
        // An event with its parameters missing.
        event.AddParam("transcoder_event", Int(arg % 8));
        break;
      case 8:
        messager->StartTranscoding(param, nullptr);
        continue;
      case 9:
        messager->UpdateTranscoding(param);
        continue;
      case 10:
        messager->StopTranscoding();
        continue;
      case 11: {
        vexo::PushSingleStreamInfo info;
        info.room_id = arg & 1 ? "room" : nullptr;
        info.push_url = arg & 2 ? body.c_str() : nullptr;
        messager->StartPushSingleStream(nullptr, info);
        continue;
      }
      case 12:
      case 13:
        clock->RunOne();
        continue;
      case 14:
        messager->ShutDown();
        continue;
      default:
        messager->SetUp("task", arg & 1 ? "publicstream" : "render");
        continue;
    }
    event.Post(*engine);
  }
  messager->ShutDown();
  return 0;
}
