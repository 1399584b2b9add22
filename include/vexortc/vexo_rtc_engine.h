// The single-object engine interface. An application creates one engine with
// createRtcEngine, calls its operations from any thread and frees it with
// destroyRtcEngine (or destroy()). Events reach the IRtcEngineEventHandler
// given at creation on the engine's callback thread.
#ifndef VEXORTC_VEXO_RTC_ENGINE_H_
#define VEXORTC_VEXO_RTC_ENGINE_H_

#include <stddef.h>
#include <stdint.h>

#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_engine_event_handler.h"
#include "vexortc/vexo_rtc_event_handler.h"
#include "vexortc/vexo_rtc_export.h"
#include "vexortc/vexo_rtc_media_defines.h"
#include "vexortc/vexo_rtc_version.h"

namespace vexortc {

// The single-object engine: audio, video, devices, messages and the default
// room in one interface. Unless a group below says otherwise, int operations
// return 0 on success and a negative error code (getErrorDescription gives
// its text) on failure, bool operations false, getters null, and void
// operations log what they refuse. Operations keep their order: bindings
// call them through this table.
class IRtcEngine {
 public:
  virtual ~IRtcEngine() {}

  // Rooms: join the default room. 0 when the join was started (the result
  // arrives as onRoomStateChanged on the engine's callback thread); -1 for
  // a room id or user id that is not 1 to 128 of A-Z a-z 0-9 - . @ _ (both
  // overloads check alike); -2 while joined, during an echo test, or for
  // another room than the one joined.
  virtual int joinRoom(const char* token,
                       const char* room_id,
                       const UserInfo& user_info,
                       RoomProfileType profile) = 0;
  // The overload of the older engine interface, with the room profile instead
  // of a RoomConfig; the same checks and results as the other joinRoom. The
  // default room's operation; before a join it does nothing but record the
  // call.
  virtual int joinRoom(const char* token,
                       const char* room_id,
                       const UserInfo& user_info,
                       const RoomConfig& config) = 0;

  // Audio capture, playback and voice: void operations report a refused
  // value only in the engine log; int operations return 0 or a negative
  // error code; the external-device push and pull return false when the
  // external device is not enabled or the data is refused.
  virtual void setRecordingVolume(int volume) = 0;
  // The capture volume of the `index` stream, handed to its audio track on the
  // audio queue.
  virtual void setCaptureVolume(StreamIndex index, int volume) = 0;
  // The volume of all remote audio played, handed to the audio engine on the
  // audio queue.
  virtual void setPlaybackVolume(int volume) = 0;
  // Turns in-ear monitoring (hearing one's own capture) on or off.
  virtual void setEarMonitorMode(EarMonitorMode mode) = 0;
  // The in-ear monitoring volume, 0..100; a value outside, or external capture
  // and playout, is ignored.
  virtual void setEarMonitorVolume(int volume) = 0;
  // Mixes the screen audio into the main stream: 0 once handed to the audio
  // queue, -1 when the engine is shutting down.
  virtual int startMixScreenAudioToMainStream() = 0;
  // Stops that mixing; results as above.
  virtual int stopMixScreenAudioToMainStream() = 0;
  // The screen audio's volume before it is mixed into the main stream; results
  // as above.
  virtual int setScreenAudioVolumeBeforeMixing(int volume) = 0;
  // Starts the microphone (or the external source); nothing while an echo test
  // runs (warning -2017). Device failures arrive as onAudioDeviceStateChanged /
  // onWarning on the callback thread.
  virtual void startAudioCapture() = 0;
  // Stops the audio capture; nothing while an echo test runs (warning -2017).
  virtual void stopAudioCapture() = 0;
  // The audio scenario (music, communication, ...), which sets the audio
  // engine's processing.
  virtual void setAudioScenario(AudioScenarioType scenario) = 0;
  // The voice changer effect of the local capture.
  virtual void setVoiceChangerType(VoiceChangerType voice_changer) = 0;
  // The reverb effect of the local capture.
  virtual void setVoiceReverbType(VoiceReverbType voice_reverb) = 0;
  // The audio quality profile (sample rate, channels, bitrate) of the sent
  // audio.
  virtual void setAudioProfile(AudioProfileType audio_profile) = 0;
  // Mutes or unmutes the local main stream's audio (the setting is kept for the
  // default room and applied to it); nothing while an echo test runs (warning
  // -2017).
  virtual void muteLocalAudio(MuteState mute_state) = 0;
  // Makes the application the audio device: it pushes recorded PCM in
  // `recording_format` with pushExternalAudioDeviceRecordData and pulls playout
  // in `playback_format` with pullExternalAudioDevicePlaybackData. Refused with
  // onWarning(-5013) on the callback thread after setAudioSourceType /
  // setAudioRenderType were used.
  virtual void enableExternalAudioDevice(
      const AudioFormat& recording_format,
      const AudioFormat& playback_format) = 0;
  // Gives the audio back to the internal devices.
  virtual void disableExternalAudioDevice() = 0;
  // Pushes `samples_per_channel` 16-bit samples per channel of recorded audio,
  // in the recording format: true when taken; false after setAudioSourceType /
  // setAudioRenderType were used, for null data, a negative count, before
  // enableExternalAudioDevice, or without an audio engine.
  virtual bool pushExternalAudioDeviceRecordData(const int16_t* data,
                                                 int samples_per_channel) = 0;
  // Fills `data` with `samples_per_channel` samples per channel of playout in
  // the playback format: true when filled; false in the cases of the push
  // above.
  virtual bool pullExternalAudioDevicePlaybackData(int16_t* data,
                                                   int samples_per_channel) = 0;
  // Internal (microphone) or external (pushExternalAudioFrame) audio source: 0;
  // -1 while an echo test runs or without an audio engine; -2 while the
  // external audio device of enableExternalAudioDevice is in use.
  virtual int setAudioSourceType(AudioSourceType type) = 0;
  // Internal (speaker) or external (pullExternalAudioFrame) playout: 0; -1
  // without an audio engine; -2 while the external audio device is in use.
  virtual int setAudioRenderType(AudioRenderType type) = 0;
  // Pushes one 10 ms frame of PCM into the external audio source
  // (setAudioSourceType external first). 1 when the frame was taken, 0 when
  // refused (not external, wrong format, or no audio engine): this one returns
  // a bool as int. The caller keeps the frame.
  virtual int pushExternalAudioFrame(IAudioFrame* audio_frame) = 0;
  // Fills `audio_frame` with the next 10 ms of playout from the external render
  // (setAudioRenderType external first). 1 when filled, 0 when refused: a bool
  // as int.
  virtual int pullExternalAudioFrame(IAudioFrame* audio_frame) = 0;

  // Audio mixing and sound effects of files and pushed PCM. Getters return
  // the value asked for, or a negative error code when nothing is mixing.
  virtual void startAudioMixing(const char* file_path,
                                bool loopback,
                                bool replace,
                                int cycle) = 0;
  // The engine's single audio mixing (the file of startAudioMixing): stops it;
  // onAudioMixingStateChanged (id 0) reports stopped.
  virtual void stopAudioMixing() = 0;
  // The engine's single audio mixing (the file of startAudioMixing): pauses it
  // (state paused); without a mixing onAudioMixingStateChanged reports failed
  // with 701.
  virtual void pauseAudioMixing() = 0;
  // The engine's single audio mixing (the file of startAudioMixing): resumes it
  // (state playing), or reports failed with 701 without a mixing.
  virtual void resumeAudioMixing() = 0;
  // The engine's single audio mixing (the file of startAudioMixing): its volume
  // 0..400 for both the published and the played audio. A volume outside or no
  // mixing is refused without a report.
  virtual void adjustAudioMixingVolume(int volume) = 0;
  // The engine's single audio mixing (the file of startAudioMixing): the volume
  // 0..400 of what is played locally; refusals are not reported.
  virtual void adjustAudioMixingPlayoutVolume(int volume) = 0;
  // The engine's single audio mixing (the file of startAudioMixing): the volume
  // 0..400 of what is published; refusals are not reported.
  virtual void adjustAudioMixingPublishVolume(int volume) = 0;
  // The engine's single audio mixing (the file of startAudioMixing): its length
  // in ms, or -1 without a mixing or an audio engine.
  virtual int getAudioMixingDuration() = 0;
  // The engine's single audio mixing (the file of startAudioMixing): its
  // position in ms, or -1 without a mixing or an audio engine.
  virtual int getAudioMixingCurrentPosition() = 0;
  // The engine's single audio mixing (the file of startAudioMixing): seeks to
  // `position` ms; refused without a report when there is no mixing.
  virtual void setAudioMixingPosition(int position) = 0;
  // The volume of effect `sound_id`, or -1 for an unknown id or without an
  // audio engine.
  virtual int getEffectVolume(int sound_id) = 0;
  // The volume 0..400 of effect `sound_id`; a volume outside or an unknown id
  // is refused without a report.
  virtual void setVolumeOfEffect(int sound_id, int volume) = 0;
  // Plays the file at `file_path` as effect `sound_id` (a preloaded one is
  // started), `cycle` times, published too unless `loopback`, at `volume`.
  // onAudioEffectFinished reports the end on the callback thread; a file that
  // cannot be played is not reported.
  virtual void playEffect(int sound_id,
                          const char* file_path,
                          bool loopback,
                          int cycle,
                          int volume) = 0;
  // Opens `file_path` as effect `sound_id` ahead of playEffect; an id already
  // loaded or a file that cannot be opened is refused without a report.
  virtual void preloadEffect(int sound_id, const char* file_path) = 0;
  // Stops and releases effect `sound_id` (an unknown id is ignored).
  virtual void unloadEffect(int sound_id) = 0;
  // Stops effect `sound_id` (an unknown id is ignored).
  virtual void stopEffect(int sound_id) = 0;
  // Pauses effect `sound_id` (an unknown id is ignored).
  virtual void pauseEffect(int sound_id) = 0;
  // Resumes effect `sound_id` (an unknown id is ignored).
  virtual void resumeEffect(int sound_id) = 0;
  // Sets the volume (gain) of every loaded effect.
  virtual void setEffectsVolume(int volume) = 0;
  // Stops every effect.
  virtual void stopAllEffects() = 0;
  // Pauses every effect.
  virtual void pauseAllEffects() = 0;
  // Resumes every paused effect.
  virtual void resumeAllEffects() = 0;
  // Stops and releases every effect.
  virtual void unloadAllEffects() = 0;
  // Turns on (or off) the mixing of PCM pushed with pushAudioMixingStreamData
  // into the playout, at `sample_rate` and `channel_num`.
  virtual void setAudioPlayoutMixStream(bool enable,
                                        int sample_rate,
                                        int channel_num) = 0;
  // The number of pushed PCM frames still waiting to be played, or -1 without
  // an audio engine.
  virtual int getAudioMixingStreamCachedFrameNum() = 0;
  // Pushes `frame_num` samples per channel of 16-bit PCM for
  // setAudioPlayoutMixStream; data that does not fit or arrives while the
  // mixing is off is dropped without a report.
  virtual void pushAudioMixingStreamData(void* data, int frame_num) = 0;

  // Video capture, encoder settings, canvases and sinks: 0 or a negative
  // error code; void operations log what they refuse.
  virtual void startVideoCapture() = 0;
  // Stops the video capture; nothing while an echo test runs.
  virtual void stopVideoCapture() = 0;
  // The camera capture preference and, for the manual preference, the size and
  // frame rate (each above 0). 0, or -1 for a manual preference with a size or
  // rate of 0 or less.
  virtual int setVideoCaptureConfig(
      const VideoCaptureConfig& video_capture_config) = 0;
  // Sends the main video in several layers (simulcast) or one. Always 0.
  virtual int enableSimulcastMode(bool enabled) = 0;
  // The largest layer the main video may be sent as (at most 8K, each side
  // within the limit). 0; -1 for a larger size or while an echo test runs.
  virtual int setMaxVideoEncoderConfig(
      const VideoEncoderConfig& max_solution) = 0;
  // The main video's one layer (as the list form with one entry): 0; -1 for a
  // size above 8K or while an echo test runs (warning -2017).
  virtual int setVideoEncoderConfig(
      const VideoEncoderConfig& encoder_config) = 0;
  // The screen stream's encoding: size (0 or more) and frame rate (above 0). 0,
  // or -1 for a negative size or a frame rate of 0 or less.
  virtual int setScreenVideoEncoderConfig(
      const ScreenVideoEncoderConfig& screen_solution) = 0;
  // The layers of the `index` stream; for the screen stream the first solution
  // applies (-1 for none). Otherwise as the list form: 0, or -1 for a bad list
  // or while an echo test runs.
  virtual int setVideoEncoderConfig(StreamIndex index,
                                    const VideoSolution* solutions,
                                    int solution_num) = 0;
  // The main video's layers: `solution_num` 1 to 4 configurations, largest
  // first with strictly fewer pixels each, at most 8K. 0; -1 for a null list, a
  // count outside 1..4, a size above 8K, a wrong order, or while an echo test
  // runs.
  virtual int setVideoEncoderConfig(const VideoEncoderConfig* channel_solutions,
                                    int solution_num) = 0;
  // Renders the local `index` stream into the platform view of `canvas`. Always
  // 0.
  virtual int setLocalVideoCanvas(StreamIndex index,
                                  const VideoCanvas& canvas) = 0;
  // Changes the render mode and background colour (0xRRGGBB) of the local
  // canvas.
  virtual void updateLocalVideoCanvas(StreamIndex index,
                                      RenderMode render_mode,
                                      uint32_t background_color) = 0;
  // Renders the remote stream `stream_key` into the platform view of `canvas`.
  virtual void setRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                          const VideoCanvas& canvas) = 0;
  // Changes the render mode and background colour of a remote canvas.
  virtual void updateRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                             RenderMode render_mode,
                                             uint32_t background_color) = 0;
  // Hands the local `index` stream's frames to `video_sink` in
  // `required_format` (null removes it; the previous sink gets release()).
  // Frames arrive on the video capture thread.
  virtual void setLocalVideoSink(StreamIndex index,
                                 IVideoSink* video_sink,
                                 IVideoSink::PixelFormat required_format) = 0;
  // Hands the remote stream `stream_key`'s decoded frames to `video_sink` in
  // `required_format` (null removes it; the previous sink gets release()).
  // Frames arrive on the stream's decoding thread.
  virtual void setRemoteVideoSink(RemoteStreamKey stream_key,
                                  IVideoSink* video_sink,
                                  IVideoSink::PixelFormat required_format) = 0;
  // Mutes or unmutes the local main stream's video (the setting is kept for the
  // default room and applied to it); nothing while an echo test runs.
  virtual void muteLocalVideo(MuteState mute_state) = 0;
  // Hands a raw request with its arguments to the audio manager on the worker
  // queue: its result, or -1 without an audio manager or when the queue is
  // gone.
  virtual int passAudioManagerRequest(int request,
                                      int arg1,
                                      int arg2,
                                      void* arg3,
                                      void* arg4) = 0;
  // Selects the front or back camera. Always 0.
  virtual int switchCamera(CameraID camera_id) = 0;

  // Screen and window capture. Lists and thumbnails are owned by the
  // caller, who frees them with release(); null when none is available.
  // Pushes one frame of buildVideoFrame into the external screen source;
  // false when the screen source is not external or the frame is refused.
  // The engine owns the frame from the call on and releases it on every path,
  // also when it refuses it; the caller must not use or release it again.
  virtual bool pushScreenCaptureFrame(IVideoFrame* frame) = 0;
  // Starts capturing the display or window whose id is the decimal text
  // `source_id`, within `region`: as startScreenVideoCapture, and -1 for an id
  // that is not a number.
  virtual int startScreenCaptureById(
      const char* source_id,
      const Rectangle& region,
      const ScreenCaptureParameters& capture_params) = 0;
  // Starts capturing the default display within `region` (`unused` is ignored):
  // as startScreenVideoCapture.
  virtual int startScreenCaptureOfDefaultSource(
      int unused,
      const Rectangle& region,
      const ScreenCaptureParameters& capture_params) = 0;
  // As startScreenCaptureById for a display id.
  virtual int setScreenCapture(
      const char* source_id,
      const Rectangle& region,
      const ScreenCaptureParameters& capture_params) = 0;
  // Capturing a group of windows is not supported here: always -1.
  virtual int startScreenCaptureOfGroup(
      int unused,
      const char* group_id,
      const ScreenCaptureParameters& capture_params) = 0;
  // Changes the captured region of the running screen capture.
  virtual void updateScreenCaptureRegion(const Rectangle& region_rect) = 0;
  // Changes the parameters of the running screen capture. Always 0.
  virtual int updateScreenCaptureParameters(
      const ScreenCaptureParameters& capture_params) = 0;
  // Starts capturing the screen or window of `source_info` with
  // `capture_params`: 0 once started on the worker queue; -1 when screen
  // sharing is disabled by the service's configuration.
  virtual int startScreenVideoCapture(
      const ScreenCaptureSourceInfo& source_info,
      const ScreenCaptureParameters& capture_params) = 0;
  // Capture from a platform context is refused on this platform: always -1
  // (logged).
  virtual int startScreenVideoCapture(void* context) = 0;
  // Stops the screen capture.
  virtual void stopScreenVideoCapture() = 0;
  // Changes the highlight border of the running screen capture.
  virtual void updateScreenCaptureHighlightConfig(
      const HighlightConfig& highlight_config) = 0;
  // Captures the mouse cursor or not in the running screen capture.
  virtual void updateScreenCaptureMouseCursor(
      MouseCursorCaptureState capture_mouse_cursor) = 0;
  // Changes the windows left out of the running screen capture.
  virtual void updateScreenCaptureFilterConfig(
      const ScreenFilterConfig& filter_config) = 0;
  // A new list of the screens and windows that can be shared (the caller
  // releases it); null without a video engine.
  virtual IScreenCaptureSourceList* getScreenCaptureSourceList() = 0;
  // A thumbnail of the source, at most `max_width` by `max_height`, which the
  // caller releases; null when none can be made (no display, unknown source).
  virtual IVideoFrame* getThumbnail(ScreenCaptureSourceType type,
                                    void* source_id,
                                    int max_width,
                                    int max_height) = 0;
  // The icon of the window's application, at most `max_width` by `max_height`,
  // which the caller releases; null when there is none.
  virtual IVideoFrame* getWindowAppIcon(void* source_id,
                                        int max_width,
                                        int max_height) = 0;
  // The kind of input the main video source takes (camera frames or pushed
  // frames).
  virtual void setVideoInputType(VideoInputType type) = 0;
  // Internal (camera) or external (pushExternalVideoFrame) source of the main
  // video.
  virtual void setVideoSourceType(VideoSourceType type) = 0;
  // The same for the `index` stream.
  virtual void setVideoSourceType(StreamIndex index, VideoSourceType type) = 0;
  // Pushes one frame (made by buildVideoFrame) into the external main video
  // source; false when the source is not external or the frame is refused.
  // The engine owns the frame from the call on and releases it on every path,
  // also when it refuses it; the caller must not use or release it again.
  virtual bool pushExternalVideoFrame(IVideoFrame* frame) = 0;
  // Reserved; does nothing.
  virtual void emptyOperation() = 0;

  // Audio devices and routes: 0 or a negative error code.
  virtual int setAudioPlaybackDevice(AudioPlaybackDevice device) = 0;
  // The audio route; always 0.
  virtual int setAudioRoute(AudioRoute route) = 0;
  // The route used when no headset is plugged in: 0, or -1 for a route other
  // than speakerphone or earpiece.
  virtual int setDefaultAudioRoute(AudioRoute route) = 0;
  // The current audio route, or -1 (as the enumeration) without an audio
  // engine.
  virtual AudioRoute getAudioRoute() = 0;

  // Fallback, priority and business settings: 0 or a negative error code.
  virtual int setPublishFallbackOption(PublishFallbackOption option) = 0;
  // Whether subscribed video falls back to smaller layers or audio only on a
  // poor downlink. Always 0.
  virtual int setSubscribeFallbackOption(SubscribeFallbackOption option) = 0;
  // The priority of `user_id`'s streams in the default room when the downlink
  // is short. Always 0.
  virtual int setRemoteUserPriority(const char* user_id,
                                    RemoteUserPriority priority) = 0;
  // A business id (1 to 128 of A-Z a-z 0-9 - . @ _) sent with the next joins:
  // 0, or -6002 for a null, empty, longer id or another character.
  virtual int setBusinessId(const char* business_id) = 0;

  // Video effects, mirroring and rotation. The effect and camera interfaces
  // are owned by the engine; null when not available.
  virtual int replaceBackground(BackgroundMode mode,
                                DivideModel divide_model) = 0;
  // Turns the background replacement off: the video engine's result.
  virtual int disableBackground() = 0;
  // Mirrors the local video or not (older form of setLocalVideoMirrorType).
  virtual void setLocalVideoMirrorMode(MirrorMode mirror_mode) = 0;
  // Whether captured video follows the application's or the gravity's
  // orientation: the video engine's result, -1 without one.
  virtual int setVideoRotationMode(VideoRotationMode rotation_mode) = 0;
  // Mirrors the local video in the preview, in the sent video, both or none.
  virtual void setLocalVideoMirrorType(MirrorType mirror_type) = 0;
  // Turns the beauty effect on or off: the video engine's result, -1 without
  // one.
  virtual int enableEffectBeauty(bool enable) = 0;
  // The strength 0..1 of one beauty effect: the video engine's result, -1
  // without one.
  virtual int setBeautyIntensity(EffectBeautyMode beauty_mode,
                                 float intensity) = 0;
  // The video effect interface; null on this platform (logged as not
  // available).
  virtual IVideoEffect* getVideoEffectInterface() = 0;
  // The camera control interface; null on this platform (logged as not
  // available).
  virtual ICameraControl* getCameraControl() = 0;

  // Media encryption and orientation: void; a refused setting is logged.
  virtual void setEncryptInfo(EncryptType aes_type,
                              const char* key,
                              int key_size) = 0;
  // Encrypts the media with the application's handler instead (null removes
  // it); its calls come on the media threads.
  virtual void setCustomizeEncryptHandler(IEncryptHandler* handler) = 0;
  // Fixes the orientation of the sent video (portrait, landscape) or lets it
  // follow the capture.
  virtual void setVideoOrientation(VideoOrientation orientation) = 0;

  // Frame observers and processors. Observers stay owned by the
  // application and must outlive their registration; registering null
  // removes one. 0 or a negative error code.
  virtual void enableAudioFrameCallback(AudioFrameCallbackMethod method,
                                        AudioFormat format) = 0;
  // Stops the audio of `method` reaching the audio frame observer.
  virtual void disableAudioFrameCallback(AudioFrameCallbackMethod method) = 0;
  // Installs the audio frame observer (null removes it); false without a frame
  // registry or when called from inside one of its calls. Returns after the
  // previous observer's last call.
  virtual bool registerAudioFrameObserver(IAudioFrameObserver* observer) = 0;
  // Installs (null removes) the processor of the local audio in `audio_format`;
  // 0 once posted to the audio engine, -1 when the engine is shutting down.
  virtual int registerLocalAudioProcessor(IAudioProcessor* processor,
                                          AudioFormat audio_format) = 0;
  // Installs (null removes) the processor of the audio points that
  // enableAudioProcessor turns on.
  virtual void registerAudioProcessor(IAudioFrameProcessor* processor) = 0;
  // Hands the audio of `method` in `format` to the processor of
  // registerAudioProcessor; 0 once posted, -1 when the engine is shutting down.
  virtual int enableAudioProcessor(AudioProcessorMethod method,
                                   AudioFormat format) = 0;
  // Stops the audio of `method` reaching the processor; 0 once posted, -1 when
  // the engine is shutting down.
  virtual int disableAudioProcessor(AudioProcessorMethod method) = 0;
  // Installs the video frame observer (null removes it); see
  // IVideoFrameObserver for what reaches it.
  virtual void registerVideoFrameObserver(IVideoFrameObserver* observer) = 0;
  // Installs (null removes) the processor of the captured video in the format
  // of `config`. Mind the sense: false when the video engine accepted it, true
  // when it was refused or there is no video engine.
  virtual bool registerLocalVideoProcessor(IVideoProcessor* processor,
                                           VideoPreprocessorConfig config) = 0;
  // Installs (null removes) the metadata observer; see IMetadataObserver for
  // what reaches it.
  virtual void registerMetadataObserver(IMetadataObserver* observer) = 0;
  // Sends `length` (1 to 4096) octets as SEI with the next video frames of the
  // stream, `repeat_count` (0 or more) extra times: the video engine's result;
  // -1 for a null message, a length or count outside, or without a video
  // engine. Receivers get onSEIMessageReceived.
  virtual int sendSEIMessage(StreamIndex stream_index,
                             const uint8_t* message,
                             int length,
                             int repeat_count) = 0;
  // Publishes the local streams automatically at the join, or not; nothing
  // while an echo test runs.
  virtual void enableAutoPublish(bool enable) = 0;

  // Manager interfaces, owned by the engine; null when not available.
  virtual IVideoDeviceManager* getVideoDeviceManager() = 0;
  // The engine's audio device manager (the engine owns it); null without an
  // audio engine.
  virtual IAudioDeviceManager* getAudioDeviceManager() = 0;
  // Reserved; always null.
  virtual void* nullManagerGetter1() = 0;
  // Reserved; always null.
  virtual void* nullManagerGetter2() = 0;
  // Installs (null removes) the observer of each remote stream's decoded audio.
  virtual void registerRemoteAudioFrameObserver(
      IRemoteAudioFrameObserver* observer) = 0;

  // Local recording, sound card, runtime parameters, speech recognition
  // and feedback: 0 or a negative error code.
  virtual int startFileRecording(StreamIndex type,
                                 RecordingConfig config,
                                 RecordingType recording_type) = 0;
  // Stops the recording of the `type` stream; onRecordingStateUpdate reports
  // the end.
  virtual void stopFileRecording(StreamIndex type) = 0;
  // Tunes the audio processing for an external sound card: 0 once posted, -1
  // when the engine is shutting down.
  virtual int enableExternalSoundCard(bool enable) = 0;
  // Applies a JSON object of runtime parameters. Only the first known key
  // present is applied: "rtc.audio_preprocess_subthread" (bool) moves the audio
  // preprocessing to a thread of its own; the other known keys
  // ("rtc.common_extra_info", "rtc.fg_config", "rtc.signaling_timeout",
  // "rtc.shared_source_uid", "rtc.shared_stream_id", "rtc.user_worker_type",
  // "rtc.audio_scene_id", "rtc.cellular_enhancement",
  // "engine_whitelist_config") are logged as not available. Text that is not a
  // JSON object does nothing.
  virtual void setRuntimeParameters(const char* json_string) = 0;
  // Starts speech recognition of the local capture: the recognition engine is
  // not available on this platform (logged once, -1). With one: -1 for a null
  // handler, and a missing setting (-3 to -7) is reported to handler->onError
  // on the calling thread and returned.
  virtual int startASR(const RTCASRConfig& asr_config,
                       IRTCASREngineEventHandler* handler) = 0;
  // Stops speech recognition: not available on this platform (logged once, -1);
  // 0 with a recognition engine.
  virtual int stopASR() = 0;
  // Sends a problem report of `count` options and `problem_desc`: -1 without a
  // feedback client, -3 for no option and an empty text; otherwise the feedback
  // client is not available on this platform (logged once, -1).
  virtual int feedback(ProblemFeedbackOption* type,
                       int count,
                       const char* problem_desc) = 0;
  // The engine's audio mixing manager (the engine owns it); null without an
  // audio engine.
  virtual IAudioMixingManager* getAudioMixingManager() = 0;

  // Messages outside rooms. Message operations return the message id
  // (positive) or a negative error code; the result of a sent message
  // arrives as an event.
  virtual int64_t login(const char* token, const char* uid) = 0;
  // Logs out; onLogout follows.
  virtual void logout() = 0;
  // Hands a new token to a login that waits for one (onLoginResult -1000).
  virtual void updateLoginToken(const char* token) = 0;
  // The signature and address of the application server for sendServerMessage;
  // onServerParamsSetResult tells the outcome.
  virtual void setServerParams(const char* signature, const char* url) = 0;
  // Asks whether `peer_user_id` is logged in; onGetPeerOnlineStatus answers.
  virtual void getPeerOnlineStatus(const char* peer_user_id) = 0;
  // Sends a text to logged-in user `uid`: the message id (the outcome arrives
  // as onUserMessageSendResultOutsideRoom: 0, 103 too long, 104 no user, 105
  // not logged in).
  virtual int64_t sendUserMessageOutsideRoom(const char* uid,
                                             const char* message,
                                             MessageConfig config) = 0;
  // The same for `length` octets: the message id, or -1 for a null message or a
  // negative length.
  virtual int64_t sendUserBinaryMessageOutsideRoom(const char* uid,
                                                   int length,
                                                   const uint8_t* message,
                                                   MessageConfig config) = 0;
  // Sends a text to the application server: the message id;
  // onServerMessageSendResult tells the outcome (103 too long, 105 not logged
  // in, 106 no server parameters).
  virtual int64_t sendServerMessage(const char* message) = 0;
  // The same for `length` octets: the message id, or -1 for a null message or a
  // negative length.
  virtual int64_t sendServerBinaryMessage(int length,
                                          const uint8_t* message) = 0;

  // Network quality detection: 0 or a negative error code.
  virtual NetworkDetectionStartReturn startNetworkDetection(
      bool is_test_uplink,
      int expected_uplink_bitrate,
      bool is_test_downlink,
      int expected_downlink_bitrate) = 0;
  // Stops the probe; onNetworkDetectionStopped follows.
  virtual void stopNetworkDetection() = 0;

  // Screen audio and the screen-capture service: 0 or a negative
  // error code.
  virtual void setScreenAudioSourceType(AudioSourceType source_type) = 0;
  // Mixes the screen audio into the main stream or sends it with the screen
  // stream.
  virtual void setScreenAudioStreamIndex(StreamIndex index) = 0;
  // Starts capturing the system's audio for the screen stream.
  virtual void startScreenAudioCapture() = 0;
  // The same from the device `device_id` (512 octets, NUL-terminated).
  virtual void startScreenAudioCapture(const char device_id[512]) = 0;
  // Stops the screen audio capture.
  virtual void stopScreenAudioCapture() = 0;
  // Pushes one 10 ms PCM frame into the external screen audio source: the audio
  // engine's result, -1 without one.
  virtual int pushScreenAudioFrame(IAudioFrame* frame) = 0;
  // Stops publishing the screen stream in the default room and stops its
  // capture.
  virtual void stopScreenCapture() = 0;
  // Hands the app group id of a screen capture extension to the media manager
  // on the worker queue, which only logs it on this platform.
  virtual void setExtensionConfig(const char* group_id) = 0;
  // Hands `size` octets to the screen capture extension through the media
  // manager; a null message or a size of 0 is ignored.
  virtual void sendScreenCaptureExtensionMessage(const char* message,
                                                 size_t size) = 0;
  // Starts capturing the `type` media through the screen capture extension
  // `bundle_id`, on the worker queue.
  virtual void startScreenCapture(ScreenMediaType type,
                                  const char* bundle_id) = 0;
  // The same with a platform capture context instead of a bundle id.
  virtual void startScreenCapture(ScreenMediaType type, void* context) = 0;
  // Changes which media (video, audio, both) the running extension screen
  // capture takes.
  virtual void updateScreenCapture(ScreenMediaType type) = 0;

  // Audio reports, encoded frames, decoder settings and stream sync:
  // 0 or a negative error code.
  virtual void enableAudioPropertiesReport(
      const AudioPropertiesConfig& config) = 0;
  // Levels vocals against instruments in mixed music.
  virtual void enableVocalInstrumentBalance(bool enable) = 0;
  // Lowers other playback while remote users speak.
  virtual void enablePlaybackDucking(bool enable) = 0;
  // Installs (null removes) the local encoded video observer; false without a
  // frame registry. See ILocalEncodedVideoFrameObserver.
  virtual bool registerLocalEncodedVideoFrameObserver(
      ILocalEncodedVideoFrameObserver* observer) = 0;
  // Installs (null removes) the remote encoded video observer; false without a
  // frame registry.
  virtual bool registerRemoteEncodedVideoFrameObserver(
      IRemoteEncodedVideoFrameObserver* observer) = 0;
  // Installs (null removes) the handler of the external encoder's events; false
  // without a frame registry or a video engine.
  virtual bool setExternalVideoEncoderEventHandler(
      IExternalVideoEncoderEventHandler* handler) = 0;
  // Pushes one encoded frame of layer `video_index` of the `index` stream (the
  // source must be external encoded): the video engine's result; false for a
  // null frame or without a video engine.
  virtual bool pushExternalEncodedVideoFrame(
      StreamIndex index,
      int video_index,
      IEncodedVideoFrame* video_stream) = 0;
  // Whether the remote stream `key` is decoded by the engine or handed out
  // encoded.
  virtual void setVideoDecoderConfig(RemoteStreamKey key,
                                     VideoDecoderConfig config) = 0;
  // Asks the publisher of `stream_info` for a key frame. Always 0.
  virtual int requestRemoteVideoKeyFrame(
      const RemoteStreamKey& stream_info) = 0;
  // Sends `length` octets of sync information with the audio,
  // `info.repeat_count` extra times: the audio engine's result, -1 without one.
  // Receivers get onStreamSyncInfoReceived.
  virtual int sendStreamSyncInfo(const uint8_t* data,
                                 int32_t length,
                                 const StreamSycnInfoConfig& info) = 0;

  // Voice pitch, playback mute, public streams and watermarks: 0 or a
  // negative error code.
  virtual void setLocalVoicePitch(int pitch) = 0;
  // Mutes or unmutes all playback.
  virtual void muteAudioPlayback(MuteState mute_state) = 0;
  // Plays the public stream `public_stream_id`: 0 once asked, -1 for a null or
  // empty id; onPlayPublicStreamResult tells the outcome.
  virtual int startPlayPublicStream(const char* public_stream_id) = 0;
  // Stops playing it: 0, or -1 for a null or empty id.
  virtual int stopPlayPublicStream(const char* public_stream_id) = 0;
  // Renders the played public stream into `canvas`: 0, or -1 for a null or
  // empty id.
  virtual int setPublicStreamVideoCanvas(const char* public_stream_id,
                                         const VideoCanvas& canvas) = 0;
  // Hands the played public stream's frames to `video_sink` in `format` (null
  // removes it).
  virtual void setPublicStreamVideoSink(const char* public_stream_id,
                                        IVideoSink* video_sink,
                                        IVideoSink::PixelFormat format) = 0;
  // A watermark image over the sent video; not available on this platform
  // (logged, -1).
  virtual int setVideoWatermark(StreamIndex stream_index,
                                const char* image_path,
                                RTCWatermarkConfig config) = 0;
  // Removes the watermark; not available on this platform (logged, -1).
  virtual int clearVideoWatermark(StreamIndex stream_index) = 0;

  // Frees the engine; the pointer is invalid afterwards.
  virtual void destroy() = 0;

  // Operations of the default room: publishing, subscribing, messages,
  // volumes, transcoding, forwarding and public streams. Settings made
  // before the join are kept and applied to the next default room. int
  // operations return 0 or a negative error code; message operations return
  // the message id or a negative error code.
  virtual void setUserRole(UserRoleType role) = 0;
  // Whether the other users see this user (onUserJoined/onUserLeave); an
  // invisible user can still subscribe. Applies to the current and later joins.
  // The default room's operation; before a join the setting is kept and applied
  // at the join.
  virtual void setUserVisibility(bool enable) = 0;
  // Leaves and frees the default room (nothing without one); onLeaveRoom
  // follows on the callback thread. A later joinRoom makes a new default room.
  virtual void leaveRoom() = 0;
  // Hands a new token to the default room (after onTokenWillExpire, or a
  // refused token). The default room's operation; before a join it does nothing
  // but record the call.
  virtual void updateToken(const char* token) = 0;
  // Sends a text to `uid` in the default room: the message id, or -1 before a
  // join (there is no room yet) or for a null `uid` or `message`;
  // onUserMessageSendResult tells the outcome.
  virtual int64_t sendUserMessage(const char* uid,
                                  const char* message,
                                  MessageConfig config) = 0;
  // The same for `length` octets: the message id, or -1 before a join.
  virtual int64_t sendUserBinaryMessage(const char* uid,
                                        int length,
                                        const uint8_t* message,
                                        MessageConfig config) = 0;
  // Sends a text to everyone in the default room: the message id, or -1 before
  // a join (there is no room yet) or for a null `message`;
  // onRoomMessageSendResult tells the outcome.
  virtual int64_t sendRoomMessage(const char* message) = 0;
  // The same for `length` octets: the message id, or -1 before a join.
  virtual int64_t sendRoomBinaryMessage(int length, const uint8_t* message) = 0;
  // Publishes the whole local main stream (audio and video) in the default
  // room. The default room's operation; before a join it does nothing but
  // record the call.
  virtual void publish() = 0;
  // Publishes the audio and/or video (`type` bits) of the local main stream in
  // the default room; needs the host role (else warning -2009). A stream that
  // another room publishes is refused with warning -2014. The default room's
  // operation; before a join the setting is kept and applied at the join.
  virtual void publishStream(MediaStreamType type) = 0;
  // Stops publishing the whole local main stream. The default room's operation;
  // before a join it does nothing but record the call.
  virtual void unpublish() = 0;
  // Stops publishing the `type` bits of the local main stream. The default
  // room's operation; before a join the setting is kept and applied at the
  // join.
  virtual void unpublishStream(MediaStreamType type) = 0;
  // Publishes the local screen stream at `screen_size`. The default room's
  // operation; before a join it does nothing but record the call.
  virtual void publishScreen(const ScreenSize& screen_size) = 0;
  // Publishes the local screen stream. The default room's operation; before a
  // join it does nothing but record the call.
  virtual void publishScreen() = 0;
  // Publishes the `type` bits of the local screen stream. The default room's
  // operation; before a join the setting is kept and applied at the join.
  virtual void publishScreen(MediaStreamType type) = 0;
  // Stops publishing the local screen stream. The default room's operation;
  // before a join it does nothing but record the call.
  virtual void unpublishScreen() = 0;
  // Stops publishing the `type` bits of the local screen stream. The default
  // room's operation; before a join the setting is kept and applied at the
  // join.
  virtual void unpublishScreen(MediaStreamType type) = 0;
  // Subscribes `user_id`'s main or screen stream (`info.is_screen`) with the
  // media and video format of `info`; onStreamSubscribed tells the outcome. The
  // default room's operation; before a join it does nothing but record the
  // call.
  virtual void subscribeStream(const char* user_id,
                               const SubscribeConfig& info) = 0;
  // Subscribes the stream of `user_id` (stream type 1 the screen stream,
  // anything else the main one) with the media of `media_type` and the video
  // format of `video_config`; onStreamSubscribed tells the outcome. With
  // automatic subscription on, refused with warning -2010. The default room's
  // operation; before a join it does nothing but record the call.
  virtual void subscribeUserStream(
      const char* user_id,
      StreamType stream_type,
      MediaStreamType media_type,
      const SubscribeVideoConfig& video_config) = 0;
  // The video format (frame rate, size) wanted of `user_id`'s main stream. The
  // default room's operation; before a join it does nothing but record the
  // call.
  virtual void setRemoteVideoConfig(
      const char* user_id,
      const RemoteVideoConfig& remote_video_config) = 0;
  // Subscribes the `type` bits of `user_id`'s main stream. The default room's
  // operation; before a join it does nothing but record the call.
  virtual void subscribeStream(const char* user_id, MediaStreamType type) = 0;
  // Unsubscribes the `type` bits of `user_id`'s main stream. The default room's
  // operation; before a join it does nothing but record the call.
  virtual void unsubscribeStream(const char* user_id, MediaStreamType type) = 0;
  // Subscribes the `type` bits of `user_id`'s screen stream. The default room's
  // operation; before a join it does nothing but record the call.
  virtual void subscribeScreen(const char* user_id, MediaStreamType type) = 0;
  // Unsubscribes the `type` bits of `user_id`'s screen stream. The default
  // room's operation; before a join it does nothing but record the call.
  virtual void unsubscribeScreen(const char* user_id, MediaStreamType type) = 0;
  // Ends the subscription of `user_id`'s main or screen stream. The default
  // room's operation; before a join it does nothing but record the call.
  virtual void unsubscribe(const char* user_id, bool is_screen) = 0;
  // Whether automatic subscription also takes this user's own streams published
  // from another device. The default room's operation; before a join the
  // setting is kept and applied at the join.
  virtual void enableSubscribeLocalStream(bool enable) = 0;
  // Volume reports of the speakers (onAudioVolumeIndication, on the engine's
  // callback thread) every `interval` ms; 0 or less turns them off and an
  // interval of 1 to 99 ms is raised to 100 ms. Each report names the local
  // user and every subscribed remote user with a volume of 0 to 255 (and
  // -127 to 0 dB); the total is the played remote audio's. The default
  // room's operation; before a join the setting is kept and applied at the
  // join.
  virtual void setAudioVolumeIndicationInterval(int interval) = 0;
  // The playback volume of `user_id` in the default room, handed to the room.
  // The default room's operation; before a join it does nothing but record the
  // call.
  virtual void setRemoteAudioPlaybackVolume(const char* user_id,
                                            int volume) = 0;
  // Stops / resumes playing (and receiving) the audio of every remote user. The
  // default room's operation; before a join the setting is kept and applied at
  // the join.
  virtual void muteAllRemoteAudio(MuteState mute_state) = 0;
  // Stops / resumes receiving the given media of every subscribed stream
  // without unsubscribing. The default room's operation; before a join the
  // setting is kept and applied at the join.
  virtual void pauseAllSubscribedStream(PauseResumeMediaType media_type) = 0;
  // Stops / resumes receiving the given media of every subscribed stream
  // without unsubscribing. The default room's operation; before a join the
  // setting is kept and applied at the join.
  virtual void resumeAllSubscribedStream(PauseResumeMediaType media_type) = 0;
  // Stops / resumes playing (and receiving) the audio of `user_id`. The default
  // room's operation; before a join it does nothing but record the call.
  virtual void muteRemoteAudio(const char* user_id, MuteState mute_state) = 0;
  // Hands the service a cloud rendering description (JSON text). The default
  // room's operation; before a join it does nothing but record the call.
  virtual void updateCloudRending(const char* cloudrender_json_string) = 0;
  // Plays this user's video in sync with the audio of `audio_user_id` (null or
  // empty ends the sync); onAVSyncStateChange reports the state. The default
  // room's operation; before a join the setting is kept and applied at the
  // join.
  virtual void setMultiDeviceAVSync(const char* audio_user_id) = 0;
  // Starts mixing the room's streams on the service as task `task_id` with
  // `param`; `observer` gets onStreamMixingEvent on the callback thread. 0 once
  // handed to the room layer, -1 without a room manager.
  virtual int startLiveTranscoding(const char* task_id,
                                   ITranscoderParam* param,
                                   ITranscoderObserver* observer) = 0;
  // Stops the transcoding task: 0 once handed on, -1 without a room manager.
  virtual int stopLiveTranscoding(const char* task_id) = 0;
  // Changes the task's parameter: 0 once handed on, -1 without a room manager.
  virtual int updateLiveTranscoding(const char* task_id,
                                    ITranscoderParam* param) = 0;
  // Renders `user_id`'s `index` stream of the default room into `canvas`. The
  // default room's operation; before a join it does nothing but record the
  // call.
  virtual void setRemoteVideoCanvas(const char* user_id,
                                    StreamIndex index,
                                    const VideoCanvas& canvas) = 0;
  // Drops every remote main-stream canvas of the default room. The default
  // room's operation; before a join it does nothing but record the call.
  virtual void removeAllRemoteVideo() = 0;
  // Drops every remote screen-stream canvas of the default room. The default
  // room's operation; before a join it does nothing but record the call.
  virtual void removeAllRemoteScreen() = 0;
  // Stops / resumes receiving the video of every remote user. The default
  // room's operation; before a join the setting is kept and applied at the
  // join.
  virtual void muteAllRemoteVideo(MuteState mute) = 0;
  // Stops / resumes receiving the video of `user_id`. The default room's
  // operation; before a join it does nothing but record the call.
  virtual void muteRemoteVideo(const char* user_id, MuteState mute) = 0;
  // An application-defined role text sent with this user's attributes. The
  // default room's operation; before a join the setting is kept and applied at
  // the join.
  virtual void setCustomUserRole(const char* role) = 0;
  // Subscribes remote audio / video automatically or not. The default room's
  // operation; before a join the setting is kept and applied at the join.
  virtual void enableAutoSubscribe(SubscribeMode audio_mode,
                                   SubscribeMode video_mode) = 0;
  // Forwards the local streams to the rooms of `configuration` from the default
  // room: the room's result, or -1 before a join; onForwardStreamStateChanged
  // reports each room.
  virtual int startForwardStreamToRooms(
      const ForwardStreamConfiguration& configuration) = 0;
  // Changes the rooms forwarded to: the room's result, or -1 before a join.
  virtual int updateForwardStreamToRooms(
      const ForwardStreamConfiguration& configuration) = 0;
  // Ends forwarding to every room. The default room's operation; before a join
  // it does nothing but record the call.
  virtual void stopForwardStreamToRooms() = 0;
  // Pauses / resumes forwarding to every destination room. The default room's
  // operation; before a join it does nothing but record the call.
  virtual void pauseForwardStreamToAllRooms() = 0;
  // Pauses / resumes forwarding to every destination room. The default room's
  // operation; before a join it does nothing but record the call.
  virtual void resumeForwardStreamToAllRooms() = 0;
  // Publishes the mixed public stream `public_stream_id` with `param`: the
  // room's result, -1 without a room.
  virtual int startPushPublicStream(const char* public_stream_id,
                                    IPublicStreamParam* param) = 0;
  // Stops publishing the public stream: the room's result, -1 without a room.
  virtual int stopPushPublicStream(const char* public_stream_id) = 0;
  // Changes the public stream's parameter: the room's result, -1 without a
  // room.
  virtual int updatePublicStreamParam(const char* public_stream_id,
                                      IPublicStreamParam* param) = 0;

  // Echo test: 0 when started, a negative error code otherwise.
  virtual int startEchoTest(const EchoTestConfig& config,
                            unsigned int delay_time) = 0;
  // Stops the echo test: 0, or -1 when none runs.
  virtual int stopEchoTest() = 0;

  // Cloud proxy: void; the connection result arrives as an event.
  virtual void startCloudProxy(
      const CloudProxyConfiguration& cloud_proxies_info) = 0;
  // Connects without the cloud proxies again.
  virtual void stopCloudProxy() = 0;
};

}  // namespace vexortc

// Creates an engine for `app_id` whose events go to `handler`; `parameters`
// is a JSON object text of engine parameters, or null. The application keeps
// ownership of the handler; a handler destroyed before the engine is no
// longer called. Returns null when `app_id` or `handler` is null, `app_id`
// is longer than 128 characters, `parameters` is longer than 262144 octets
// or has a host list ("config_hosts", "access_hosts") of more than 64 hosts
// or a host longer than 261 characters (one log line names the bound), or
// the engine cannot be made.
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IRtcEngine* createRtcEngine(
    const char* app_id,
    vexortc::IRtcEngineEventHandler* handler,
    const char* parameters);

// As createRtcEngine; takes the handler out of `*handler` and sets `*handler`
// to null (the engine still never frees it).
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IRtcEngine* createRtcEngineWithPtr(
    const char* app_id,
    vexortc::IRtcEngineEventHandler** handler,
    const char* parameters);

// Stops and frees an engine made by createRtcEngine. Nothing happens for a
// pointer that is not a live engine. Returns after no callback of the engine
// runs any more.
VEXO_RTC_EXTERN_C VEXO_RTC_API void destroyRtcEngine(
    vexortc::IRtcEngine* engine);

// The fixed English text of an error code; "No description." for codes
// without one. The text is static and must not be freed.
VEXO_RTC_EXTERN_C VEXO_RTC_API const char* getErrorDescription(int code);

// Process-wide parameters (JSON object text) for engines created later.
// Returns 0 when the text was parsed, -1 otherwise.
VEXO_RTC_EXTERN_C VEXO_RTC_API int setParameters(const char* parameters);

#endif  // VEXORTC_VEXO_RTC_ENGINE_H_
