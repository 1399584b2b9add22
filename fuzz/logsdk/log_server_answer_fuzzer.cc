// The log server's side of the log upload: the "rtc.auto_test_params" text
// that names the server and its key, and the server's answers to a post
// ({"status": n} with an HTTP code), through the poster's retry loop.
//
// Input: one octet; even: the rest is an auto test parameter text. Odd: bits
// 1-3 choose the HTTP code of every answer and bits 4-5 the retry count;
// the rest holds the answer bodies, one per attempt, separated by line
// feeds (the last one repeats).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_task_queue.h"
#include "rtc/util/logsdk/async_http_client.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/http_io_thread.h"
#include "rtc/util/logsdk/log_server_poster.h"

namespace {

struct Script {
  int32_t code = 200;
  std::vector<std::string> bodies;
  size_t posts = 0;
};

// Answers every post at once from the script, on the caller's thread.
class ScriptedClient : public vexo::AsyncHttpClient {
 public:
  ScriptedClient(vexo::HttpIoThread* io, Script* script)
      : vexo::AsyncHttpClient(io), script_(script) {}
  void Post(const std::string&,
            const std::string&,
            vexo::HttpResultCallback callback,
            int32_t) override {
    const size_t n = script_->posts++;
    const std::vector<std::string>& bodies = script_->bodies;
    callback(script_->code, bodies[n < bodies.size() ? n : bodies.size() - 1]);
  }
  void Stop() override {}

 private:
  Script* script_;
};

class ScriptedFactory : public vexo::AsyncHttpClientFactory {
 public:
  explicit ScriptedFactory(Script* script) : script_(script) {}
  std::unique_ptr<vexo::AsyncHttpClient> Create(
      vexo::HttpIoThread* io) override {
    return std::make_unique<ScriptedClient>(io, script_);
  }

 private:
  Script* script_;
};

struct Fixture {
  Fixture() {
    io.Start();
    queue = std::make_shared<vexo::TaskQueue>(-1, "rtc_log_server_queue");
    queue->Start();
  }
  vexo::HttpIoThread io;
  std::shared_ptr<vexo::TaskQueue> queue;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    vexo::LogServerSettings settings;
    const int32_t result = vexo::ParseAutoTestParams(text, &settings);
    if (result != 0 && result != -1)
      __builtin_trap();
    return 0;
  }
  static Fixture* fixture = new Fixture;
  static const int32_t kCodes[] = {200, 204, 299, 300, 404, 500, 0, -10011};
  Script script;
  script.code = kCodes[(data[0] >> 1) & 7];
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    script.bodies.push_back(text.substr(start, end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  const int32_t retries = (data[0] >> 4) & 3;
  ScriptedFactory factory(&script);
  {
    vexo::LogServerPoster poster(fixture->queue, &factory, &fixture->io);
    poster.SetAnswerWaitNsForTesting(1000000);
    vexo::LogServerSettingsTable table;
    table[1].log_server_url = "https://127.0.0.1:9/log";
    table[1].log_key_value = "v";
    table[1].upload_max_retry = retries;
    poster.PostToLogServer("{}", table, 0);
    // Every attempt, including the retries it posts, has run after this.
    for (int32_t i = 0; i <= retries + 1; ++i)
      fixture->queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  }
  if (script.posts == 0 || script.posts > static_cast<size_t>(retries) + 1)
    __builtin_trap();
  return 0;
}
