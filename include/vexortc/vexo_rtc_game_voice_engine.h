// The game voice engine: team voice, range audio and spatial audio between
// the users of a game. createEngine builds an independent engine (its own
// worker queue, bus and callback queue); the application joins one or more
// game rooms through it and releases it with destroyEngine. Every call may
// come from any thread and returns at once: the work runs on the engine's
// worker queue in call order. Events reach the application's
// IGameRTCEventHandler on the engine's callback queue.
#ifndef VEXORTC_VEXO_RTC_GAME_VOICE_ENGINE_H_
#define VEXORTC_VEXO_RTC_GAME_VOICE_ENGINE_H_

#include <stdint.h>

#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_export.h"
#include "vexortc/vexo_rtc_room.h"

namespace vexortc {

// What createEngine reads of the application's configuration: only the
// application id (a NUL-terminated text, required).
struct GameEngineConfig {
  const char* app_id = nullptr;
};

// How a game room is joined.
struct GameJoinRoomConfig {
  // Range audio (team rooms only; a basic room never has it).
  bool enable_range_audio = false;
  bool enable_spatial_audio = false;
  // Whether the other users' facing takes part in spatial audio.
  bool enable_remote_orient = true;
  // Volume indication interval in ms; 0 or less leaves it off.
  int32_t audio_volume_indication_interval = 0;
  // 0 a basic room, 1 a team room; any other value creates no room.
  int32_t room_type = 0;
};

// The application's handler of a game voice engine. Every operation is
// called on the engine's callback queue "rtc_callback_queue", one at a time
// in event order; texts are valid only during the call. The engine never
// owns or frees the handler, which must outlive destroyEngine.
class IGameRTCEventHandler {
 public:
  virtual ~IGameRTCEventHandler() {}
  // The local user's room state: 0 joined (or any state without a code the
  // game API names), -1000 token error, -1001 join failed with a 5xx answer,
  // -1004 logged in elsewhere, -2001 join failed three times.
  virtual void onRoomStateChanged(const char* room_id,
                                  const char* user_id,
                                  int state,
                                  const char* extra_info) = 0;
  // A stream state: -1002, -1003, -2002, -2003, -2004, -2007 as
  // getErrorDescription names them; -1 for any other code.
  virtual void onStreamStateChanged(const char* room_id,
                                    const char* user_id,
                                    int state,
                                    const char* extra_info) = 0;
  virtual void onLeaveRoom(const char* room_id) = 0;
  virtual void onUserJoined(const char* room_id, const char* user_id) = 0;
  // `reason` 0 or 1; -1 for any other reason.
  virtual void onUserLeave(const char* room_id,
                           const char* user_id,
                           int reason) = 0;
  virtual void onMicrophoneEnabled(const char* room_id,
                                   const char* user_id,
                                   bool enabled) = 0;
  virtual void onAudioSendEnabled(const char* room_id,
                                  const char* user_id,
                                  bool enabled) = 0;
  virtual void onSpeakerphoneEnabled(const char* room_id,
                                     const char* user_id,
                                     bool enabled) = 0;
  // `speakers` points to `speaker_number` entries (null when there are
  // none); the entries and their texts are valid only during the call.
  virtual void onAudioVolumeIndication(const char* room_id,
                                       const AudioVolumeInfo* speakers,
                                       int speaker_number,
                                       int total_volume) = 0;
  virtual void onTokenWillExpire(const char* room_id) = 0;
  // Qualities 0 to 5; -1 for a value outside that range.
  virtual void onNetworkQuality(const char* room_id,
                                const char* user_id,
                                int tx_quality,
                                int rx_quality) = 0;
  // 0 disconnected, 1 connecting, 2 connected, 3 reconnecting,
  // 4 reconnected, 5 lost, 6 failed.
  virtual void onConnectionStateChanged(int state) = 0;
  // -2002, -2003, -2004, -2007; -1 for any other warning.
  virtual void onRoomWarning(const char* room_id, int warn) = 0;
  // -1002, -1003, -1004; -1 for any other error.
  virtual void onRoomError(const char* room_id, int err) = 0;
  // -5002 to -5006; -1 for any other warning.
  virtual void onWarning(int warn) = 0;
  virtual void onLogReport(const char* log_type, const char* log_content) = 0;
};

// The engine object createEngine returns. Texts are NUL-terminated UTF-8;
// null counts as empty. Results: 0 accepted (the work is queued), -1 refused
// (nothing is queued). An accepted call for a room the engine does not hold
// when its work runs does nothing.
class IGameVoiceEngine {
 public:
  // Joins `room_id` as `user_id` (both required; -1 when empty or when the
  // engine already holds the room). The token is never logged or recorded.
  virtual int32_t JoinRoom(const char* room_id,
                           const char* user_id,
                           const char* token,
                           const GameJoinRoomConfig& config) = 0;
  // Leaves a joined room; -1 for an empty or unknown room id.
  virtual int32_t LeaveRoom(const char* room_id) = 0;
  // Renews the token of a room; -1 for an empty room id. A joined room
  // starts a new session id (its telemetry session) at once.
  virtual int32_t UpdateToken(const char* room_id, const char* token) = 0;
  // Range audio: -1 unless 0 <= min, 0 < max and min <= max.
  virtual int32_t UpdateReceiveRange(const char* room_id,
                                     const AudioReceiveRange& range) = 0;
  // Type 0 or 2 as given, any other as 1; always 0.
  virtual int32_t SetAttenuationModel(const char* room_id,
                                      int32_t type,
                                      float coefficient) = 0;
  virtual int32_t UpdatePosition(const char* room_id,
                                 const SpatialPosition& position) = 0;
  virtual int32_t UpdateSelfOrientation(const char* room_id,
                                        const SpatialVector& forward,
                                        const SpatialVector& right,
                                        const SpatialVector& up) = 0;
  // The local user's microphone: its audio is sent from at most one room.
  virtual int32_t EnableMicrophone(const char* room_id, bool enable) = 0;
  virtual int32_t EnableAudioSend(const char* room_id, bool enable) = 0;
  virtual int32_t EnableSpeakerphone(const char* room_id, bool enable) = 0;
  // Hears (true) or mutes (false) one remote user; -1 for an empty room or
  // user id.
  virtual int32_t EnableAudioReceive(const char* room_id,
                                     const char* user_id,
                                     bool enable) = 0;
  // Always 0.
  virtual int32_t SetRecordingVolume(int32_t volume) = 0;
  virtual int32_t SetPlaybackVolume(int32_t volume) = 0;
  // -1 for an empty room or user id.
  virtual int32_t SetRemoteAudioPlaybackVolume(const char* room_id,
                                               const char* user_id,
                                               int32_t volume) = 0;
  // The number of capture devices; -1 without a device manager.
  virtual int32_t GetRecordingDeviceCount() = 0;
  // The device manager's result; -1 for a null id.
  virtual int32_t SetRecordingDevice(const char* device_id) = 0;
  // Writes the current id (NUL-terminated, at most 512 octets with the NUL)
  // into `device_id`; -1 for a null buffer.
  virtual int32_t GetCurrentRecordingDevice(char* device_id) = 0;
  // `devices` holds `count` entries of 1024 octets: the id in the first 512
  // and the name in the second (each at most 511 characters and a NUL).
  // -1 for a null buffer or a count of 0 or less, -2 when `count` is not the
  // number of devices (the buffer is left as it was).
  virtual int32_t GetAllRecordingDevices(char* devices, int32_t count) = 0;
  // The number of playback devices; -1 without a device manager.
  virtual int32_t GetPlaybackDeviceCount() = 0;
  // The device manager's result; -1 for a null id.
  virtual int32_t SetPlaybackDevice(const char* device_id) = 0;
  // As GetCurrentRecordingDevice, for playback.
  virtual int32_t GetCurrentPlaybackDevice(char* device_id) = 0;
  // As GetAllRecordingDevices, for playback: 0, -1 or -2.
  virtual int32_t GetAllPlaybackDevices(char* devices, int32_t count) = 0;
  // Whether playback follows the system's default device.
  virtual void FollowSystemPlaybackDevice(bool followed) = 0;
  // Whether capture follows the system's default device.
  virtual void FollowSystemCaptureDevice(bool followed) = 0;
  // Capture and playback through the application (Push and Pull below)
  // in the given formats (sample rate in Hz, 1 or 2 channels).
  virtual void EnableExternalAudioDevice(int32_t recording_sample_rate,
                                         int32_t recording_channels,
                                         int32_t playback_sample_rate,
                                         int32_t playback_channels) = 0;
  // Back to the system's devices.
  virtual void DisableExternalAudioDevice() = 0;
  // 16-bit PCM of the enabled recording format; false when not accepted.
  virtual bool PushExternalAudioFrame(const int16_t* data,
                                      int32_t samples_per_channel) = 0;
  // 16-bit PCM of the enabled playback format; false when none was given.
  virtual bool PullExternalAudioFrame(int16_t* data,
                                      int32_t samples_per_channel) = 0;
  // The audio scenario of the audio engine (an AudioScenarioType value).
  virtual void SetAudioScenario(int32_t scenario) = 0;
  // The voice changer (a VoiceChangerType value); always 0.
  virtual int32_t SetVoiceChangerType(int32_t type) = 0;
  // The reverberation (a VoiceReverbType value); always 0.
  virtual int32_t SetVoiceReverbType(int32_t type) = 0;
  // Read when a room is joined: profile 2 joins with room profile 8, any
  // other with 2; rooms already joined keep theirs.
  virtual void SetAudioProfile(int32_t profile) = 0;

 protected:
  // Released with destroyEngine only.
  virtual ~IGameVoiceEngine() {}
};

}  // namespace vexortc

// A new game voice engine; null for a null configuration, application id or
// handler. The handler stays owned by the application.
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IGameVoiceEngine* createEngine(
    const vexortc::GameEngineConfig* config,
    vexortc::IGameRTCEventHandler* handler,
    const char* parameters);
// Leaves every room and frees the engine; returns when no handler call runs
// any more. Nothing for a pointer that is not a live engine.
VEXO_RTC_EXTERN_C VEXO_RTC_API void destroyEngine(
    vexortc::IGameVoiceEngine* engine);

#endif  // VEXORTC_VEXO_RTC_GAME_VOICE_ENGINE_H_
