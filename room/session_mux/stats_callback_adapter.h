// Hands a statistics report of the shared peer connection to the
// requester's callback together with the pc session id of the request.
#ifndef ROOM_SESSION_MUX_STATS_CALLBACK_ADAPTER_H_
#define ROOM_SESSION_MUX_STATS_CALLBACK_ADAPTER_H_

#include <functional>
#include <string>
#include <utility>

#include "pc/api/stats_report_callback.h"

namespace vexo {

class StatsCallbackAdapter : public StatsReportCallback {
 public:
  using Callback =
      std::function<void(const rtc::scoped_refptr<const RTCStatsReport>&,
                         const std::string&)>;

  StatsCallbackAdapter(Callback callback, const std::string& pc_session_id)
      : callback_(std::move(callback)), pc_session_id_(pc_session_id) {}

  // Runs on the thread that delivers the report; an empty callback is
  // skipped.
  void OnStatsDelivered(
      const rtc::scoped_refptr<const RTCStatsReport>& report) override {
    if (callback_)
      callback_(report, pc_session_id_);
  }

 private:
  Callback callback_;
  std::string pc_session_id_;
};

}  // namespace vexo

#endif  // ROOM_SESSION_MUX_STATS_CALLBACK_ADAPTER_H_
