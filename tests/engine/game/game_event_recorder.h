// A game event handler for tests: keeps every call as one line ("room_state
// <room> <user> <state> <extra>", "joined <room> <user>", ...) and can hold
// a warning call until the test releases it.
#ifndef TESTS_ENGINE_GAME_GAME_EVENT_RECORDER_H_
#define TESTS_ENGINE_GAME_GAME_EVENT_RECORDER_H_

#include <atomic>
#include <string>
#include <vector>

#include "tests/engine/engine_test_util.h"
#include "vexortc/vexo_rtc_game_voice_engine.h"

namespace vexo {
namespace test {

// Keeps every call as one line.
class RecordingGameHandler : public vexortc::IGameRTCEventHandler {
 public:
  void onRoomStateChanged(const char* room,
                          const char* user,
                          int state,
                          const char* extra) override {
    Add("room_state " + S(room) + " " + S(user) + " " + N(state) + " " +
        S(extra));
  }
  void onStreamStateChanged(const char* room,
                            const char* user,
                            int state,
                            const char* extra) override {
    Add("stream_state " + S(room) + " " + S(user) + " " + N(state) + " " +
        S(extra));
  }
  void onLeaveRoom(const char* room) override { Add("leave " + S(room)); }
  void onUserJoined(const char* room, const char* user) override {
    Add("joined " + S(room) + " " + S(user));
  }
  void onUserLeave(const char* room, const char* user, int reason) override {
    Add("user_leave " + S(room) + " " + S(user) + " " + N(reason));
  }
  void onMicrophoneEnabled(const char* room,
                           const char* user,
                           bool on) override {
    Add("microphone " + S(room) + " " + S(user) + " " + N(on));
  }
  void onAudioSendEnabled(const char* room,
                          const char* user,
                          bool on) override {
    Add("audio_send " + S(room) + " " + S(user) + " " + N(on));
  }
  void onSpeakerphoneEnabled(const char* room,
                             const char* user,
                             bool on) override {
    Add("speaker " + S(room) + " " + S(user) + " " + N(on));
  }
  void onAudioVolumeIndication(const char* room,
                               const vexortc::AudioVolumeInfo* speakers,
                               int count,
                               int total) override {
    std::string line = "volume " + S(room) + " " + N(count) + " " + N(total) +
                       (speakers ? "" : " null");
    for (int i = 0; speakers && i < count; ++i)
      line += " " + S(speakers[i].uid) + ":" + N(speakers[i].linear_volume);
    Add(line);
  }
  void onTokenWillExpire(const char* room) override {
    Add("token_expire " + S(room));
  }
  void onNetworkQuality(const char* room,
                        const char* user,
                        int tx,
                        int rx) override {
    Add("quality " + S(room) + " " + S(user) + " " + N(tx) + " " + N(rx));
  }
  void onConnectionStateChanged(int state) override {
    Add("connection " + N(state));
  }
  void onRoomWarning(const char* room, int warn) override {
    Add("room_warning " + S(room) + " " + N(warn));
  }
  void onRoomError(const char* room, int err) override {
    Add("room_error " + S(room) + " " + N(err));
  }
  void onWarning(int warn) override {
    if (block_warning_) {
      log.Add("enter");
      release.Wait();
      log.Add("leave");
    }
    Add("warning " + N(warn));
  }
  // Engine log lines reach every handler of the process's engines: they
  // are kept only when a test asks.
  void onLogReport(const char* type, const char* content) override {
    if (keep_logs)
      Add("log " + S(type) + " " + S(content));
  }

  std::vector<std::string> Lines() { return lines.events(); }

  EventLog lines;
  EventLog log;
  Latch release;
  std::atomic<bool> block_warning_{false};
  std::atomic<bool> keep_logs{false};

 private:
  static std::string S(const char* text) { return text ? text : "<null>"; }
  static std::string N(int value) { return std::to_string(value); }
  void Add(const std::string& line) { lines.Add(line); }
};

}  // namespace test
}  // namespace vexo

#endif  // TESTS_ENGINE_GAME_GAME_EVENT_RECORDER_H_
