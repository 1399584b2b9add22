// Local recording: one recording per local stream (0 the main stream, 1 the
// screen stream), each writing the stream's encoded video and, for the main
// stream, the mixed local audio into a file of the directory the
// application chose: MP4 through FfmpegMp4Muxer or ".aac" through
// RawFileMuxer.
//
// The media manager creates it with the engine context and its stream
// context manager, calls Init, hands it the application's start and stop
// requests on the worker queue, registers it as the frame data observer
// registry's recording video observer (kind 6) while a recording with video
// runs, and destroys it after Shutdown. The mixed-audio tap
// ("mixed_audio_muxer") is its own: on while the main stream records audio.
//
// The video path (encode threads), the audio path (audio engine threads)
// and start and stop (worker queue) meet at one writer-preferring gate: the
// video path, start and stop take it as writer, the audio path as reader.
// The tap is switched outside the gate: its callback holds the tap's lock
// while it waits for the gate.
#ifndef ENGINE_MEDIA_MANAGER_RTC_MEDIA_MUXER_MANAGER_H_
#define ENGINE_MEDIA_MANAGER_RTC_MEDIA_MUXER_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/reader_writer_gate.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/rtc_audio_manager_frame_taps.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "engine/media_manager/recording_muxer_manager_interface.h"
#include "engine/media_manager/rtc_base_muxer.h"

namespace vexo {

class RTCMediaSteramContextManager;

// A muxer for a file type: 1 FfmpegMp4Muxer, 0 RawFileMuxer, else none.
std::unique_ptr<RtcBaseMuxer> CreateMuxer(int32_t file_type,
                                          const EngineContextRef& engine,
                                          int32_t stream_index,
                                          RtcBaseMuxer::Clock clock);

// Length of the parameter-set header (H.264 SPS then PPS; H.265 VPS, SPS,
// PPS) at the start of a key frame: the offset of the start code that
// follows them within the first 100 positions. -1 for 104 octets or less,
// another codec, or no complete header there. Start codes of three and four
// octets both count.
int32_t ParameterSetHeaderLength(const uint8_t* data,
                                 size_t size,
                                 int32_t codec);

// One part of a recording file name: letters, digits, ".", "@", "_" and "-"
// stay, every other octet becomes "_".
std::string SafeRecordingNamePart(const std::string& text);

// The file name of a recording: the directory with a "/" at its end, the
// room id, "_", the stream id, "_", "screen_" for stream index 1 or "main_",
// the local time text and ".aac" (file type 0) or ".mp4" (file type 1).
// Room and stream ids pass SafeRecordingNamePart, so the name never leaves
// the directory. Empty for an empty directory.
std::string RecordingFileNameOf(const std::string& directory,
                                const std::string& room_id,
                                const std::string& stream_id,
                                int32_t stream_index,
                                int32_t file_type,
                                const std::string& local_time);

class RtcMediaMuxerManager : public RecordingMuxerManager,
                             public IRecordingVideoObserver,
                             public AudioEncodedFrameConsumer {
 public:
  // `streams` belongs to the media manager and outlives this manager.
  // `clock` (µs) stamps the files' packets and the progress; empty: the
  // steady clock.
  RtcMediaMuxerManager(const EngineContextRef& engine,
                       RTCMediaSteramContextManager* streams,
                       RtcBaseMuxer::Clock clock = RtcBaseMuxer::Clock());
  ~RtcMediaMuxerManager() override;
  RtcMediaMuxerManager(const RtcMediaMuxerManager&) = delete;
  RtcMediaMuxerManager& operator=(const RtcMediaMuxerManager&) = delete;

  // Creates the mixed-audio tap.
  void Init() override;
  // Stops every recording, then destroys the tap.
  void Shutdown() override;

  // Replaces the stream's recording. An audio-only recording of the main
  // stream starts its file now; the others at their first key frame. The
  // tap goes on for the main stream unless the recording is video only.
  void StartRecording(const RecordingRequest& request) override;
  // Stops and removes the stream's recording (nothing when none); the tap
  // goes off when the main stream's recording stops.
  void StopRecording(int32_t stream_index) override;

  // The video path: codec 1 H.264 or 2 H.265, picture type 1 key frame.
  // Frames of streams without a recording, of audio-only recordings and
  // delta frames before the first file are dropped. A key frame with
  // another codec, size or rotation starts a new file.
  void OnEncodedVideoFrame(int32_t stream_index,
                           const vexortc::IEncodedVideoFrame& unit);
  // The audio path: into the stream's file unless it records video only.
  void OnMixedAudio(int32_t stream_index,
                    const vexortc::IEncodedAudioFrame& unit);

  // IRecordingVideoObserver: the registry's kind-6 delivery.
  void OnRecordingVideoFrame(int stream_index,
                             const vexortc::IEncodedVideoFrame& frame) override;
  // AudioEncodedFrameConsumer: the tap's mixed audio, for the main stream.
  void OnEncodedAudioFrame(int32_t kind,
                           const vexortc::IEncodedAudioFrame& frame) override;

  // The observer the media manager sets as the registry's kind 6.
  IRecordingVideoObserver* video_observer() { return this; }
  IRecordingVideoObserver* GetRecordingVideoObserver() override { return this; }
  // Whether the stream has a recording (with or without a file yet).
  bool IsRecording(int32_t stream_index);
  // Whether a recording that takes video remains (recording type 1 or 2).
  bool HasRecordingWithVideo();
  // The stream's current file, or empty.
  std::string CurrentFilePath(int32_t stream_index);
  // Octets handed to the stream's current file; 0 without one.
  uint64_t BytesWritten(int32_t stream_index);
  // The tap, for tests; null before Init and after Shutdown.
  AudioObserverStream* mixed_audio_tap() { return tap_.get(); }

 private:
  struct Entry {
    int32_t stream_index = 0;
    std::string directory;
    int32_t file_type = 1;
    int32_t recording_type = 2;
    int32_t codec = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rotation = 0;
    std::string last_path;
    std::unique_ptr<RtcBaseMuxer> muxer;
  };

  // Under the gate as writer.
  std::string RecordingFileName(Entry* entry);
  void StartMuxer(Entry* entry, RecordingConfig config);
  void RemoveEntry(int32_t stream_index);
  void SwitchTap(bool on);

  EngineContextRef engine_;
  RTCMediaSteramContextManager* streams_;
  RtcBaseMuxer::Clock clock_;
  ReaderWriterGate gate_;
  std::map<int32_t, Entry> entries_;
  // Init, Shutdown and the tap switches run on the worker queue.
  std::mutex tap_mutex_;
  std::unique_ptr<AudioObserverStream> tap_;
};

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_RTC_MEDIA_MUXER_MANAGER_H_
