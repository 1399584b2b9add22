// A recording session of the tests: a test engine whose state and progress
// records are kept, the stream context manager with the local main and
// screen streams, and the muxer manager over a test clock; and the feeding
// of fixture units in stamp order.
#ifndef TESTS_ENGINE_MEDIA_MANAGER_RECORDING_SESSION_H_
#define TESTS_ENGINE_MEDIA_MANAGER_RECORDING_SESSION_H_

#include <memory>
#include <string>
#include <vector>

#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/media_manager/rtc_media_muxer_manager.h"
#include "engine/media_manager/rtc_media_stream_context_manager.h"
#include "tests/engine/media_manager/bus_record_log.h"
#include "tests/engine/media_manager/recording_fixtures.h"

namespace vexo {
namespace recording_test {

class RecordingSession {
 public:
  explicit RecordingSession(const std::string& room_id = "room-1",
                            bool with_clock = true)
      : bus_({kBusEngineCallback, kBusEngineDataCallback}) {
    AddStream(0, room_id, "main.stream");
    AddStream(1, room_id, "screen.stream");
    manager_ = std::make_unique<RtcMediaMuxerManager>(
        bus_.engine(), &streams_,
        with_clock ? clock_.AsFunction() : RtcBaseMuxer::Clock());
    manager_->Init();
  }
  ~RecordingSession() { manager_->Shutdown(); }

  void AddStream(int index, const std::string& room, const std::string& id) {
    auto d = std::make_shared<audio_tracks::MediaStreamDescription>();
    d->room_id = room;
    d->stream_id = id;
    d->stream_index = index;
    streams_.AddLocalStreamContext(d);
  }

  RtcMediaMuxerManager& manager() { return *manager_; }
  TestClock& clock() { return clock_; }
  media_manager_test::BusRecordLog& bus() { return bus_; }
  RTCMediaSteramContextManager& streams() { return streams_; }

  void Start(int index,
             const std::string& directory,
             int file_type,
             int recording_type) {
    RecordingRequest request;
    request.stream_index = index;
    request.directory = directory;
    request.file_type = file_type;
    request.recording_type = recording_type;
    manager_->StartRecording(request);
  }

  // "<stream> <state> <error>" of every state record so far.
  std::vector<std::string> States() {
    std::vector<std::string> states;
    for (const std::string& r : bus_.records()) {
      if (r.find("callback_name=OnRecordingStateUpdate") == std::string::npos)
        continue;
      auto value = [&r](const std::string& name) {
        const size_t at = r.find("|" + name + "=");
        const size_t from = at + name.size() + 2;
        return r.substr(from, r.find('|', from) - from);
      };
      states.push_back(value("StreamIndex") + " " + value("RecordingState") +
                       " " + value("RecordingErrorCode"));
    }
    return states;
  }

  // Feeds video units (every `video_step_us`) and audio frames (every
  // 1024 samples at 48 kHz) in stamp order from the clock's present time,
  // video first at equal stamps. Returns the stamp after the last unit.
  struct Video {
    const std::vector<AccessUnit>* units = nullptr;
    int codec = 1;
    int width = 640;
    int height = 360;
    int rotation = 0;
    int stream_index = 0;
  };
  void Feed(const Video& video,
            const std::vector<std::vector<uint8_t>>* audio,
            int64_t video_step_us = 1000000 / 15) {
    const int64_t start = clock_.now();
    const size_t nv = video.units ? video.units->size() : 0;
    const size_t na = audio ? audio->size() : 0;
    size_t iv = 0;
    size_t ia = 0;
    while (iv < nv || ia < na) {
      const int64_t tv = start + static_cast<int64_t>(iv) * video_step_us;
      const int64_t ta =
          start + static_cast<int64_t>(ia) * 1024 * 1000000 / 48000;
      if (iv < nv && (ia >= na || tv <= ta)) {
        clock_.Set(tv);
        const AccessUnit& unit = (*video.units)[iv++];
        TestVideoFrame frame(&unit.data, video.codec, unit.key, video.width,
                             video.height, video.rotation);
        manager_->OnRecordingVideoFrame(video.stream_index, frame);
      } else {
        clock_.Set(ta);
        TestAudioFrame frame(&(*audio)[ia++]);
        manager_->OnEncodedAudioFrame(0, frame);
      }
    }
    const int64_t end_v = start + static_cast<int64_t>(nv) * video_step_us;
    const int64_t end_a =
        start + static_cast<int64_t>(na) * 1024 * 1000000 / 48000;
    clock_.Set(end_v > end_a ? end_v : end_a);
  }

 private:
  media_manager_test::BusRecordLog bus_;
  RTCMediaSteramContextManager streams_;
  TestClock clock_;
  std::unique_ptr<RtcMediaMuxerManager> manager_;
};

}  // namespace recording_test
}  // namespace vexo

#endif  // TESTS_ENGINE_MEDIA_MANAGER_RECORDING_SESSION_H_
