// Core Audio device utilities: device lists and system defaults, ids and
// UIDs, names, transports, vendor and product ids, hog-mode occupation,
// device status and volume abilities, the device description record, the
// virtual loopback devices' boxes, stream-format listeners and microphone
// permission. Every call asks Core Audio afresh (core_audio_hal.h); nothing is
// cached and no state is shared, so any thread may call them.
#ifndef AUDIO_DEVICE_MAC_AUDIO_DEVICE_UTILS_MAC_H_
#define AUDIO_DEVICE_MAC_AUDIO_DEVICE_UTILS_MAC_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/device/mac/core_audio_api.h"

namespace vexo {

struct VexoAudioDeviceInfo;

// Answer of an operation that needs a platform device.
constexpr int32_t kNoPlatformDevice = -8;

// Whether an object has a property in the global scope, main element.
class CoreAudioPropertyAccessor {
 public:
  bool has_property(uint32_t object_id, uint32_t selector) const;
};

// Logs the first refusal of `operation` and answers kNoPlatformDevice.
int32_t ReportNoPlatformDevice(const char* operation);

// Device status codes of the device description.
constexpr int32_t kVexoAudioNormal = 0;
constexpr int32_t kVexoAudioNotExist = 1;
constexpr int32_t kVexoAudioOccupiedByOthers = 2;

// The virtual loopback devices that carry the computer's played sound.
constexpr char kZolvanAudioDeviceUid[] = "ZolvanAudioDevice_UID";
constexpr char kSorlinAudioDeviceUid[] = "SorlinAudioDevice_UID";

// Device lists: the UIDs of every device with a stream format in the scope,
// in system order. 0 or the Core Audio status; -1 for a missing list.
int32_t GetAudioDeviceUids(std::vector<std::string>* list,
                           AudioObjectPropertyScope scope);
int32_t GetRecordDeviceUids(std::vector<std::string>* list);
int32_t GetPlayoutDeviceUids(std::vector<std::string>* list);

// System defaults; the out id is 0 when there is none.
int32_t GetDefaultPlayoutDeviceId(AudioDeviceID* id);
int32_t GetDefaultRecordDeviceId(AudioDeviceID* id);
// -1 when the device cannot be the default of that direction.
int32_t SetDefaultPlayoutDevice(AudioDeviceID id);
int32_t SetDefaultRecordDevice(AudioDeviceID id);

// Identity. Empty texts and id 0 on failure.
std::string GetDeviceUid(AudioDeviceID id);
// Same as GetDeviceUid.
std::string GetAudioDeviceUID(uint32_t device_id);
AudioDeviceID GetAudioDeviceID(const std::string& uid);
std::string GetAudioDeviceName(AudioDeviceID id);
std::string GetAudioDeviceName(const std::string& uid);
// Any text property of an object (element 0) as UTF-8: 0, -1 (absent or
// not convertible) or the Core Audio status.
int32_t getObjectCFStringProperty(AudioObjectID object_id,
                                  AudioObjectPropertySelector selector,
                                  AudioObjectPropertyScope scope,
                                  std::string* text);
int32_t GetDeviceModelUid(AudioDeviceID id, std::string* model_uid);
// Vendor and product id: the second-to-last and last ':'-separated pieces of
// the model UID read as at most four hexadecimal digits; 0 otherwise.
int64_t GetDeviceVid(AudioDeviceID id);
int64_t GetDevicePid(AudioDeviceID id);
std::string GetDeviceSerialNumber(AudioDeviceID id);

// Transport code of the device description (AudioDeviceProperty), -1 when
// unknown or unreadable.
int32_t GetDeviceTransportType(AudioDeviceID id);
int32_t GetDeviceTransportType(const std::string& uid);
bool IsBluetoothDevice(AudioDeviceID id, bool fallback);
bool IsVirtualDevice(AudioDeviceID id, bool fallback);
bool IsDisplayAudioDevice(AudioDeviceID id, bool fallback);
bool AudioDeviceIsBuiltin(bool input, AudioDeviceID id, bool fallback);
int32_t GetInputDataSource(AudioDeviceID id, uint32_t* source);
int32_t GetOutputDataSource(AudioDeviceID id, uint32_t* source);

// Whether any process (this one included) holds the scope in hog mode.
int32_t GetExclusiveInfo(AudioDeviceID id, bool input, bool* occupied);
bool IsDeviceExclusive(bool input, AudioDeviceID id, bool fallback);
bool IsAudioDeviceAvailable(const std::string& uid);
int32_t RecordingDeviceStatus(const std::string& uid);
int32_t PlayoutDeviceStatus(const std::string& uid);

// Volume abilities: 0 present, 1 (gain unreadable) or -1 (occupied or the
// query failed).
int32_t GetRecordVolumeGainAble(AudioDeviceID id);
int32_t GetRecordVolumeSetAble(AudioDeviceID id);
int32_t GetRecordVolumeMuteAble(AudioDeviceID id);
int32_t GetPlayoutVolumeGainAble(AudioDeviceID id);
int32_t GetPlayoutVolumeSetAble(AudioDeviceID id);
int32_t GetPlayoutVolumeMuteAble(AudioDeviceID id);
// The three abilities of one direction of a device found by UID.
void GetRecordVolumeAbilities(const std::string& uid,
                              int32_t* gain_able,
                              int32_t* set_able,
                              int32_t* mute_able);
void GetPlayoutVolumeAbilities(const std::string& uid,
                               int32_t* gain_able,
                               int32_t* set_able,
                               int32_t* mute_able);

// Fills the description of the device with that UID: 0, or -1 with the
// record untouched.
int32_t GetAudioDeviceInfo(const std::string& uid,
                           bool capture,
                           VexoAudioDeviceInfo* info);

// Switches the box of a virtual loopback device on or off.
void SetVirtualDeviceBoxAcquired(bool acquire, const std::string& uid);

// Stream-format listeners of a device scope (element 0).
OSStatus AddStreamFormatListener(AudioDeviceID id,
                                 AudioObjectPropertyScope scope,
                                 void* client_data,
                                 AudioObjectPropertyListenerProc listener);
OSStatus RemoveStreamFormatListener(AudioDeviceID id,
                                    AudioObjectPropertyScope scope,
                                    void* client_data,
                                    AudioObjectPropertyListenerProc listener);

bool HasMicrophonePermission();

// Object-list and data-size reads with their failure logs.
int32_t GetObjectIdListProperty(AudioObjectID object_id,
                                const AudioObjectPropertyAddress& address,
                                std::vector<AudioObjectID>* ids);
int32_t GetObjectPropertyDataSize(AudioObjectID object_id,
                                  const AudioObjectPropertyAddress& address,
                                  UInt32* size);

// Volume (0-255, mapped linearly onto the volume scalar) and mute of a
// device's input (microphone) or output (speaker) scope. Each operation works
// on the main element, or on channel elements 1..N when the main element
// lacks the property. Results: 0 success, -1 failure (a Core Audio failure, a
// device hogged by another process, no usable channel), -2 no device id or
// no CoreAudioApi. Out values are written only on success, except that the
// availability checks write false on every failure after the argument check.
// No state; any thread.
class AudioMixerManagerMac {
 public:
  using Api = std::shared_ptr<CoreAudioApi>;
  static int32_t MicrophoneVolume(AudioDeviceID id, uint32_t* level, Api api);
  static int32_t SpeakerVolume(AudioDeviceID id, uint32_t* level, Api api);
  static int32_t SetMicrophoneVolume(AudioDeviceID id, uint32_t level, Api api);
  static int32_t SetSpeakerVolume(AudioDeviceID id, uint32_t level, Api api);
  static int32_t MicrophoneMute(AudioDeviceID id, bool* muted, Api api);
  static int32_t SpeakerMute(AudioDeviceID id, bool* muted, Api api);
  static int32_t SetMicrophoneMute(AudioDeviceID id, uint32_t enable, Api api);
  static int32_t SetSpeakerMute(AudioDeviceID id, uint32_t enable, Api api);
  static int32_t MicrophoneVolumeIsAvailable(AudioDeviceID id,
                                             bool* available,
                                             Api api);
  static int32_t SpeakerVolumeIsAvailable(AudioDeviceID id,
                                          bool* available,
                                          Api api);
  static int32_t MicrophoneMuteIsAvailable(AudioDeviceID id,
                                           bool* available,
                                           Api api);
  static int32_t SpeakerMuteIsAvailable(AudioDeviceID id,
                                        bool* available,
                                        Api api);

 private:
  static int32_t ReadVolume(AudioDeviceID id,
                            bool input,
                            uint32_t* level,
                            const Api& api);
  static int32_t WriteProperty(AudioDeviceID id,
                               bool input,
                               AudioObjectPropertySelector selector,
                               const void* data,
                               const char* failed,
                               const char* no_channel,
                               const Api& api);
  static int32_t ReadMute(AudioDeviceID id,
                          bool input,
                          bool* muted,
                          const Api& api);
  static int32_t IsSettable(AudioDeviceID id,
                            bool input,
                            AudioObjectPropertySelector selector,
                            const char* channel_refused,
                            bool* available,
                            const Api& api);
};

// The channel count of a device scope from its stream format, after checking
// that no other process hogs the device. 0 or -1; `channels` is written only
// on success.
int32_t GetNumofChannles(AudioDeviceID id,
                         bool input,
                         uint16_t* channels,
                         const std::shared_ptr<CoreAudioApi>& api);

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_AUDIO_DEVICE_UTILS_MAC_H_
