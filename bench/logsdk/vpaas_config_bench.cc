// Microseconds per server configuration text applied by the configuration
// store: through the engine key table alone and through both tables (the
// engine's setting), beside parsing the same text once with jsoncpp, the
// JSON library the store and its dispatcher read it with (the store parses
// each text twice: once to validate it, once to walk it).
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "rtc/util/logsdk/engine_config_keys.h"
#include "rtc/util/logsdk/nbr_vpaas_config.h"
#include "rtc/util/logsdk/video_config_keys.h"

namespace {

// A configuration text of the size the service sends, with every engine key
// and the video keys set.
const std::string& ServerText() {
  static const std::string text = R"({
    "vexoLogLevel": {"enable_websocket": true, "stats_freq": 3000,
      "show_filename": false, "vexo_log_level": "info",
      "enable_kestil": true, "log_websocket_url": "wss://log.example/report"},
    "enableMeribe": false, "meribeStatsFreq": {"reportDuration": 2000},
    "workThreadPriority": {"workThreadPriority": 3},
    "rateFeedbackConfig": {"engine_feedback": "https://feedback.example/r"},
    "support_client_mix": 1, "hardware_ear_monitor_in_openlist": true,
    "join_room_request_sdp_profile": 2,
    "effectApplyFormat": {"format": "i420"},
    "effectProcMode": {"procMode": "sync"},
    "deadLockedAssert": {"enableDeadLockAssert": true, "deadLockTimes": 10},
    "engine_ResourceManager": {"resource_manager_url": "https://r.example"},
    "deviceScore": 7.5,
    "engine_common_in_sdk": {"enable_mute_status_to_nimbra": true,
                             "capture_buffer_type": 2},
    "rtc_crash_for_test": -1,
    "videoCaptureEnableFaceAE": true,
    "enableVideoCaptureDynamicFps": {"enable_dynamic_fps": true,
                                     "min_dynamic_fps": 10},
    "engine_VPM": {"autoSim": {"enable": true, "brRatio": 0.4},
      "screen_scale_filter": "LibYUVBox",
      "screen_resolution_fps_table": {
        "share": [[1920, 1080, 15, 2000], [1280, 720, 30, 1500]],
        "high_fps_share": [[1280, 720, 60, 2500]],
        "cast": [[1920, 1080, 15, 2000]], "high_fps_cast": [[1280, 720, 60]],
        "p2p": [[640, 360, 15]], "high_fps_p2p": [[640, 360, 30]]}},
    "engine_videocodec": {"enc_cfg": {
      "autoSim_0": {"enable": true, "DyParam": {"envalue": 1, "hwflag": true}},
      "autoSim_1": {"maxQp": 40}, "autoSim_2": {"minQp": 10},
      "autoSim_3": {"fpsRatio": 0.5}}},
    "engine_video_capture": {"max_resolution_w": 1280, "max_fps": 24},
    "performance_table": {"video_mbps": 1000000},
    "dynamic_layout": {"avatar_width": 100},
    "engine_videoprocess": {
      "video_high_dynamic_range": {"enabled": true, "alg_type": [1, 2]},
      "video_min_target_framerate": {"enable": true, "target_fps": 12}},
    "videoCaptureEnableQZCamera": false, "videoCaptureEnableCamera2": true,
    "min_publish_limition": {"height": 180}})";
  return text;
}

void BM_ApplyThroughEngineTable(benchmark::State& state) {
  vexo::NBRVpaasConfig store("bench_app");
  store.AddKeyObserver(std::make_shared<vexo::EngineConfigKeyObserver>());
  for (auto _ : state)
    store.SetConfigText(ServerText());
  benchmark::DoNotOptimize(store.GetParsedConfig(1));
}
BENCHMARK(BM_ApplyThroughEngineTable)->Unit(benchmark::kMicrosecond);

void BM_ApplyThroughBothTables(benchmark::State& state) {
  vexo::NBRVpaasConfig store("bench_app");
  store.AddKeyObserver(std::make_shared<vexo::EngineConfigKeyObserver>());
  store.AddKeyObserver(std::make_shared<vexo::VideoConfigKeyObserver>());
  for (auto _ : state)
    store.SetConfigText(ServerText());
  benchmark::DoNotOptimize(store.GetParsedConfig(0));
}
BENCHMARK(BM_ApplyThroughBothTables)->Unit(benchmark::kMicrosecond);

// The reference: one jsoncpp parse of the same text, comments allowed, as
// the store's reader does it.
void BM_JsoncppParseOnce(benchmark::State& state) {
  for (auto _ : state) {
    Json::Value root;
    Json::Reader reader;
    benchmark::DoNotOptimize(reader.parse(ServerText(), root, true));
    benchmark::DoNotOptimize(root);
  }
}
BENCHMARK(BM_JsoncppParseOnce)->Unit(benchmark::kMicrosecond);

}  // namespace
