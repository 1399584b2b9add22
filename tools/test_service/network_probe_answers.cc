#include "tools/test_service/network_probe_answers.h"

#include <string>
#include <utility>

#include "room/access/access_json.h"
#include "tools/test_service/service_log.h"

namespace corvane_test_service {

NetworkProbeAnswers::NetworkProbeAnswers(SendFunction send)
    : send_(std::move(send)) {
  result_ = Json::Value(Json::objectValue);
  result_["uplink"] = false;
  result_["downlink"] = true;
  result_["quality"] = 1;
  result_["rtt"] = 30;
  result_["jitter"] = 5;
  result_["bitrate"] = 900;
  result_["fraction_lost"] = 0.25;
}

bool NetworkProbeAnswers::OnFrame(LegId leg,
                                  const vexo::SignalingFrameMessage& frame,
                                  int64_t now_ms) {
  if (frame.has_id)
    return false;
  const bool start = frame.name == "startNetworkProbe";
  if (!start && frame.name != "stopNetworkProbe")
    return false;
  Json::Value body;
  if (!vexo::access_json::ParseObject(frame.body, &body)) {
    ServiceLog() << "node: \"" << frame.name
                 << "\" body is not a JSON object, answered 400";
    Ack(leg, frame, 400);
    return true;
  }
  if (start) {
    start_requests_.push_back(body);
    Ack(leg, frame, start_code_);
    if (start_code_ == 200) {
      Probe& probe = probing_[leg];
      probe.category = frame.category;
      probe.next_ms = now_ms + kResultIntervalMs;
    }
  } else {
    ++stop_requests_;
    probing_.erase(leg);
    Ack(leg, frame, 200);
  }
  return true;
}

void NetworkProbeAnswers::OnTimer(int64_t now_ms) {
  for (auto& entry : probing_) {
    Probe& probe = entry.second;
    if (now_ms < probe.next_ms)
      continue;
    probe.next_ms = now_ms + kResultIntervalMs;
    ++results_pushed_;
    Json::Value body = result_;
    body["messageId"] = "probe-result-" + std::to_string(results_pushed_);
    vexo::SignalingFrameMessage push;
    push.category = probe.category;
    push.name = "onNetworkProbeResult";
    push.body = vexo::access_json::WriteSorted(body);
    send_(entry.first, push);
  }
}

void NetworkProbeAnswers::OnLegClosed(LegId leg) {
  probing_.erase(leg);
}

void NetworkProbeAnswers::Ack(LegId leg,
                              const vexo::SignalingFrameMessage& request,
                              int32_t code) {
  if (!request.ack_wanted)
    return;
  Json::Value body(Json::objectValue);
  if (code >= 0)
    body["code"] = code;
  body["eventSessionId"] = "probe-session-" + std::to_string(leg);
  vexo::SignalingFrameMessage answer;
  answer.category = request.category;
  answer.has_id = true;
  answer.id = request.id;
  answer.name = request.name + "-res";
  answer.body = vexo::access_json::WriteSorted(body);
  send_(leg, answer);
}

}  // namespace corvane_test_service
