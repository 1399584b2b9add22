// The network-probe side of the server node: "startNetworkProbe" and
// "stopNetworkProbe" from a client's probe connection are acknowledged with
// the code the test sets (200 unless set; a negative code sends an
// acknowledgement without "code"), and while a connection probes, the node
// pushes it a canned "onNetworkProbeResult" every kResultIntervalMs of the
// node's clock, the first one kResultIntervalMs after the start. A stop, or
// the connection's end, ends its pushes.
//
// Transport-free like SignalingRooms: frames come in decoded, go out through
// the send function, and the node's thread drives the timer.
//
// Threads: one caller at a time (the server node's thread); no lock.
#ifndef TOOLS_TEST_SERVICE_NETWORK_PROBE_ANSWERS_H_
#define TOOLS_TEST_SERVICE_NETWORK_PROBE_ANSWERS_H_

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "room/signaling/signaling_frame_codec.h"

namespace corvane_test_service {

class NetworkProbeAnswers {
 public:
  using LegId = uint64_t;
  using SendFunction =
      std::function<void(LegId leg, const vexo::SignalingFrameMessage& frame)>;

  static constexpr int64_t kResultIntervalMs = 2000;

  explicit NetworkProbeAnswers(SendFunction send);

  // The code of the start acknowledgements from now on.
  void set_start_code(int32_t code) { start_code_ = code; }
  // The members of every pushed result from now on (an object; "messageId"
  // is added per push).
  void set_result(const Json::Value& result) { result_ = result; }

  // A probe message from `leg` at `now_ms`: acknowledged and true. False for
  // any other frame, which is left to the rooms.
  bool OnFrame(LegId leg,
               const vexo::SignalingFrameMessage& frame,
               int64_t now_ms);
  // Pushes the results that are due.
  void OnTimer(int64_t now_ms);
  // The connection of `leg` is gone.
  void OnLegClosed(LegId leg);

  // The bodies of the start requests received, oldest first.
  const std::vector<Json::Value>& start_requests() const {
    return start_requests_;
  }
  // The stop requests received.
  size_t stop_requests() const { return stop_requests_; }
  // Connections probing now.
  size_t probing() const { return probing_.size(); }
  // Results pushed so far.
  size_t results_pushed() const { return results_pushed_; }

 private:
  struct Probe {
    int32_t category = 0;
    int64_t next_ms = 0;
  };
  void Ack(LegId leg, const vexo::SignalingFrameMessage& request, int32_t code);

  SendFunction send_;
  int32_t start_code_ = 200;
  Json::Value result_;
  std::map<LegId, Probe> probing_;
  std::vector<Json::Value> start_requests_;
  size_t stop_requests_ = 0;
  size_t results_pushed_ = 0;
};

}  // namespace corvane_test_service

#endif  // TOOLS_TEST_SERVICE_NETWORK_PROBE_ANSWERS_H_
