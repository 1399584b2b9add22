// What the media manager needs of the local recording: the muxer manager
// that keeps one recording per stream index, writes the stream's encoded
// video and (for the main stream) the mixed local audio into a file and
// publishes the recording's state and progress records on the engine bus.
// The media manager owns one, made through a factory it is given (by default
// the engine's own `RtcMediaMuxerManager`); a factory that makes none leaves
// nothing to record with, and every start is refused through the "not
// available" helper.
#ifndef ENGINE_MEDIA_MANAGER_RECORDING_MUXER_MANAGER_INTERFACE_H_
#define ENGINE_MEDIA_MANAGER_RECORDING_MUXER_MANAGER_INTERFACE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class IRecordingVideoObserver;
class RTCMediaSteramContextManager;

// The application's file-recording request as the engine kit hands it on.
struct RecordingRequest {
  // 0 the main stream, 1 the screen stream.
  int32_t stream_index = 0;
  // The directory the application chose, ending with a separator.
  std::string directory;
  // 0 ".aac" (raw audio), 1 ".mp4".
  int32_t file_type = 1;
  // 0 audio only, 1 video only, 2 audio and video.
  int32_t recording_type = 2;
};

// A recording request's wish for video frames.
inline bool RecordingWantsVideo(const RecordingRequest& request) {
  return request.recording_type != 0;
}

class RecordingMuxerManager {
 public:
  virtual ~RecordingMuxerManager() = default;
  // Once after construction: makes the mixed-audio tap.
  virtual void Init() = 0;
  // Stops both recordings and drops the tap.
  virtual void Shutdown() = 0;
  // Replaces any recording of the request's stream index; a video recording
  // opens its file at the first key frame, an audio-only one at once. State
  // and progress records go out on the engine bus. The mixed-audio tap goes
  // on for the main stream unless it records video only.
  virtual void StartRecording(const RecordingRequest& request) = 0;
  // Closes the stream's file (state record 2 when every write succeeded)
  // and forgets the recording; a stream not recorded changes nothing. The
  // tap goes off when the main stream's recording stops.
  virtual void StopRecording(int32_t stream_index) = 0;
  // What the frame-data registry delivers local encoded video to (its
  // recording observer); lives as long as the manager.
  virtual IRecordingVideoObserver* GetRecordingVideoObserver() = 0;
};

using RecordingMuxerManagerFactory =
    std::function<std::shared_ptr<RecordingMuxerManager>(
        const EngineContextRef& engine,
        RTCMediaSteramContextManager* streams)>;

// The process's maker of muxer managers; an empty one restores the
// engine's own.
void SetDefaultRecordingMuxerManagerFactory(
    RecordingMuxerManagerFactory factory);
RecordingMuxerManagerFactory GetDefaultRecordingMuxerManagerFactory();

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_RECORDING_MUXER_MANAGER_INTERFACE_H_
