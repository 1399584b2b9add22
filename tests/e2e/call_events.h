// Room events of a whole engine in the end-to-end call tests, benchmarks
// and checks, as lines a test waits for.
#ifndef TESTS_E2E_CALL_EVENTS_H_
#define TESTS_E2E_CALL_EVENTS_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "vexortc/vexo_rtc_engine_event_handler.h"

namespace e2e {
namespace call_events {

// Room events of one engine as "name argument" lines.
class CallHandler : public vexortc::IRtcEngineEventHandler {
 public:
  void onRoomStateChanged(const char* room_id,
                          const char* uid,
                          int state,
                          const char*) override {
    Add("room " + std::string(room_id ? room_id : "") + " " +
        std::string(uid ? uid : "") + " " + std::to_string(state));
  }
  void onUserLeave(const char* uid, vexortc::UserOfflineReason) override {
    Add("left " + std::string(uid ? uid : ""));
  }
  void onStreamPublishSuccess(const char* uid, bool) override {
    Add("published " + std::string(uid ? uid : ""));
  }
  void onStreamSubscribed(vexortc::SubscribeState state,
                          const char* uid,
                          const vexortc::SubscribeConfig&) override {
    Add("subscribed " + std::string(uid ? uid : "") + " " +
        std::to_string(static_cast<int>(state)));
  }
  void onConnectionStateChanged(vexortc::ConnectionState state) override {
    Add("connection " + std::to_string(static_cast<int>(state)));
  }
  void onFirstRemoteVideoFrameDecoded(vexortc::RemoteStreamKey key,
                                      const vexortc::VideoFrameInfo&) override {
    Add("first video decoded " + std::string(key.user_id ? key.user_id : ""));
  }
  void onFirstRemoteVideoFrameRendered(
      vexortc::RemoteStreamKey key,
      const vexortc::VideoFrameInfo&) override {
    Add("first video rendered " + std::string(key.user_id ? key.user_id : ""));
  }

  bool WaitFor(const std::string& line, int timeout_ms = 30000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      for (const std::string& l : lines_) {
        if (l == line)
          return true;
      }
      return false;
    });
  }
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& l : lines_) {
      if (l == line)
        return true;
    }
    return false;
  }
  std::string Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (const std::string& l : lines_)
      out += l + "\n";
    return out;
  }

 protected:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
    cond_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<std::string> lines_;
};

// Waits for an engine's first room join and stream subscription, each
// answered by its first outcome; counts reconnections.
class JoinEvents : public vexortc::IRtcEngineEventHandler {
 public:
  void onRoomStateChanged(const char*,
                          const char*,
                          int state,
                          const char*) override {
    Set(state == 0 ? 1 : -1, &joined_);
  }
  void onStreamSubscribed(vexortc::SubscribeState state,
                          const char*,
                          const vexortc::SubscribeConfig&) override {
    Set(state == 0 ? 1 : -1, &subscribed_);
  }
  void onConnectionStateChanged(vexortc::ConnectionState state) override {
    if (state == vexortc::kConnectionStateReconnected)
      ++reconnections_;
  }
  // True once joined (subscribed); false on a failure or after 60 s.
  bool WaitJoined() { return Wait(&joined_); }
  bool WaitSubscribed() { return Wait(&subscribed_); }
  int reconnections() const { return reconnections_.load(); }

 private:
  void Set(int value, int* field) {
    std::lock_guard<std::mutex> lock(mutex_);
    *field = value;
    cond_.notify_all();
  }
  bool Wait(int* field) {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait_for(lock, std::chrono::seconds(60), [&] { return *field; });
    return *field == 1;
  }
  std::mutex mutex_;
  std::condition_variable cond_;
  int joined_ = 0;
  int subscribed_ = 0;
  std::atomic<int> reconnections_{0};
};

}  // namespace call_events
}  // namespace e2e

#endif  // TESTS_E2E_CALL_EVENTS_H_
