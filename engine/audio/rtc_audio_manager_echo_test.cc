// The audio manager's echo test: a file played through the loudspeaker, the
// microphone recorded, and the engine's pre-meeting echo detection reporting
// progress and verdict as capture-device notices of stage 200 (which also
// carry the in-call detections, turned into device warnings).
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/device/vexo_audio_device_info.h"
#include "audio/engine/vae_aux_stream_impl.h"
#include "audio/engine/vae_engine_impl.h"
#include "audio/engine/vae_engine_options.h"
#include "audio/engine/vae_input_stream_impl.h"
#include "audio/va_audio_aux_interface.h"
#include "base/engine/bus_param.h"
#include "base/engine/guarded_post_task.h"
#include "base/engine/message_bus.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "stats/traces/callback_names.h"

namespace vexo {

namespace rtc_audio_manager_echo {

constexpr int32_t kBusDeviceNotice = 0x10022;
constexpr int32_t kInputOptionMicrophone = 10002;
constexpr int32_t kInputOptionFiles = 10001;
constexpr int32_t kProgressError = -208;

// Pieces of `text` at `separator`: empty pieces at the start and between
// two separators are kept, a separator at the very end adds none, and an
// empty text gives none.
std::vector<std::string> SplitKeepingEmpty(const std::string& text,
                                           char separator) {
  std::vector<std::string> pieces;
  if (text.empty())
    return pieces;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find(separator, start);
    if (end == std::string::npos) {
      if (start < text.size())
        pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

struct EchoWarning {
  int32_t error;
  int32_t warning_code;
  int32_t device_warning;
};

constexpr EchoWarning kEchoWarnings[] = {
    {-200, -6002, 11}, {-201, -6000, 10}, {-203, -6006, 13},
    {-204, -6008, 14}, {-205, -6009, 15}, {-206, -6010, 16},
};

void PublishEchoResult(const EngineContextRef& engine,
                       int32_t result,
                       bool in_room_test) {
  BusMessage message(kBusEngineCallback, VEXO_FROM_HERE);
  message.AddParam("callback_name", MakeCallbackNameParam(kOnEchoTestResultV2));
  message.AddParam("echoTestResult", MakeIntMessageValue(result));
  message.AddParam("in_room_test", MakeBoolMessageValue(in_room_test));
  message.Post(engine);
}

}  // namespace rtc_audio_manager_echo

void RtcAudioManager::StartEchoTest(const char* test_file_path) {
  std::lock_guard<std::mutex> lock(echo_test_mutex_);
  std::shared_ptr<VexoAudioEngineImp> audio = AudioEngine();
  if (!audio)
    return;
  audio->set_value(kEngineOptEnablePreMeetingEchoDetect, VaeValue(true));
  if (echo_test_playback_stream_ == nullptr) {
    VexoAudioAuxStreamImpl* stream =
        audio->create_aux_stream("playback_echo_test");
    if (stream != nullptr) {
      echo_test_playback_stream_ = stream;
      stream->set_aux_stream_source_path(test_file_path ? test_file_path : "");
      stream->set_value(nbr::kAuxOptPlayout, VaeValue(true));
      stream->set_value(nbr::kAuxOptStreamType, VaeValue(int32_t{0}));
      // One repetition: the file is played twice.
      stream->set_value(nbr::kAuxOptPlayCount, VaeValue(int32_t{1}));
      stream->start_stream();
      VaeValue duration;
      int64_t duration_ms = 0;
      if (stream->get_value(nbr::kAuxOptDuration, &duration) == 0)
        duration_ms = duration.AsInt32();
      // Twice the file, kept within the option's range.
      const int64_t length = std::min<int64_t>(2 * duration_ms, INT32_MAX);
      audio->set_value(kEngineOptTestFileLength,
                       VaeValue(static_cast<int32_t>(length)));
    }
  }
  if (echo_test_recording_stream_ == nullptr) {
    VexoAudioInputStreamImpl* stream =
        audio->create_input_stream("recording_echo_test");
    if (stream != nullptr) {
      echo_test_recording_stream_ = stream;
      stream->set_value(rtc_audio_manager_echo::kInputOptionMicrophone,
                        VaeValue(false));
      stream->set_value(rtc_audio_manager_echo::kInputOptionFiles,
                        VaeValue(false));
      VaeAudioFormat format;
      format.sample_rate = 48000;
      format.channel_num = 1;
      format.bitrate_bps = 96000;
      format.frame_duration_ms = 20;
      format.aac_trans_type = 0;
      format.aac_aot = -1;
      format.codec_type = 10000;
      format.dtx = false;
      stream->apply_stream_format(format);
      stream->start_stream();
    }
  }
}

void RtcAudioManager::StopEchoTest() {
  std::lock_guard<std::mutex> lock(echo_test_mutex_);
  std::shared_ptr<VexoAudioEngineImp> audio = AudioEngine();
  if (audio)
    audio->set_value(kEngineOptEnablePreMeetingEchoDetect, VaeValue(false));
  if (echo_test_playback_stream_ != nullptr) {
    echo_test_playback_stream_->stop_stream();
    if (audio)
      audio->destroy_aux_stream(echo_test_playback_stream_);
    echo_test_playback_stream_ = nullptr;
  }
  if (echo_test_recording_stream_ != nullptr) {
    echo_test_recording_stream_->stop_stream();
    if (audio)
      audio->destroy_input_stream(echo_test_recording_stream_);
    echo_test_recording_stream_ = nullptr;
  }
}

bool RtcAudioManager::echo_test_running() {
  std::lock_guard<std::mutex> lock(echo_test_mutex_);
  return echo_test_playback_stream_ != nullptr ||
         echo_test_recording_stream_ != nullptr;
}

void RtcAudioManager::HandleEchoNotice(const VexoAudioDeviceEventInfo& info) {
  namespace echo = rtc_audio_manager_echo;
  if (info.device_type != 1)
    return;
  if (info.rtc_error == echo::kProgressError) {
    const std::vector<std::string> pieces =
        echo::SplitKeepingEmpty(info.verbose, ',');
    if (pieces.size() != 2)
      return;
    const std::vector<std::string> first =
        echo::SplitKeepingEmpty(pieces[0], ':');
    const std::vector<std::string> second =
        echo::SplitKeepingEmpty(pieces[1], ':');
    if (first.size() != 2 || second.size() != 2)
      return;
    if (first[1] == "100") {
      echo::PublishEchoResult(engine_, std::atoi(second[1].c_str()), false);
      GuardedPostTask(engine_.GetWorkerQueue(), lifetime_guard_, VEXO_FROM_HERE,
                      [this] { StopEchoTest(); });
      return;
    }
    BusMessage message(kBusEngineCallback, VEXO_FROM_HERE);
    message.AddParam("callback_name",
                     MakeCallbackNameParam(kOnEchoTestProgress));
    message.AddParam("percentage",
                     MakeIntMessageValue(std::atoi(first[1].c_str())));
    message.Post(engine_);
    return;
  }
  for (const echo::EchoWarning& warning : echo::kEchoWarnings) {
    if (warning.error != info.rtc_error)
      continue;
    if (info.rtc_error == -200)
      echo::PublishEchoResult(engine_, 3, true);
    BusMessage message(echo::kBusDeviceNotice, VEXO_FROM_HERE);
    message.AddParam("callback_name",
                     MakeCallbackNameParam(kOnMediaDeviceWarning));
    message.AddParam("device_type", MakeIntParam(1));
    message.AddParam("device_id", MakeTextParam(info.device_id));
    message.AddParam("warning_code", MakeIntParam(warning.warning_code));
    message.Post(engine_);
    SendMediaDeviceWarning(info.device_id, 1, warning.device_warning);
    return;
  }
}

}  // namespace vexo
