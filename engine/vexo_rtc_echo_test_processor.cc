#include "engine/vexo_rtc_echo_test_processor.h"

#include "base/engine/engine_log.h"
#include "engine/vexo_rtc_bus_params.h"
#include "stats/traces/callback_names.h"

namespace vexo {

int EchoTestProcessor::StartEchoTest(const vexortc::EchoTestConfig& config,
                                     unsigned int play_delay) {
  (void)play_delay;
  if (!config.room_id || !*config.room_id || !config.uid || !*config.uid)
    return -1;
  bool expected = false;
  if (!running_.compare_exchange_strong(expected, true))
    return -1;
  // The running state and its markers are kept (the engine guards its
  // operations by them), but no media path is built in to echo anything.
  VEXO_ENGINE_LOG(kEngineLogWarning, "RtcApiCall")
      << "StartEchoTest: echo test media path not available";
  PublishMarker(kOnEchoTestStarted);
  return 0;
}

int EchoTestProcessor::StopEchoTest() {
  if (!running_.exchange(false))
    return -1;
  PublishMarker(kOnEchoTestStopped);
  return 0;
}

void EchoTestProcessor::PublishMarker(int32_t callback_id) {
  BusMessage marker(kBusEngineDataCallback, VEXO_FROM_HERE);
  marker.AddParam("callback_name", MakeCallbackNameParam(callback_id));
  marker.Post(engine_);
}

}  // namespace vexo
