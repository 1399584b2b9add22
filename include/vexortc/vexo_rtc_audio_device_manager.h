// The application's face of the audio devices: lists of playback and
// capture devices, selection by id or following the system default, volume
// and mute of the selected devices, and the device tests. The engine hands
// out one object per engine; the application must not free it.
#ifndef VEXORTC_VEXO_RTC_AUDIO_DEVICE_MANAGER_H_
#define VEXORTC_VEXO_RTC_AUDIO_DEVICE_MANAGER_H_

#include <stdint.h>

#include "vexortc/vexo_rtc_device_collection.h"

namespace vexortc {

class IAudioDeviceManager {
 public:
  // A new list the caller ends with release(); never null.
  virtual IDeviceCollection* enumerateAudioPlaybackDevices() = 0;
  virtual IDeviceCollection* enumerateAudioCaptureDevices() = 0;
  virtual void followSystemPlaybackDevice(bool followed) = 0;
  virtual void followSystemCaptureDevice(bool followed) = 0;
  // 0, -1 for an empty or unknown id, -2 while following the system.
  virtual int setAudioPlaybackDevice(const char* device_id) = 0;
  virtual int setAudioCaptureDevice(const char* device_id) = 0;
  // Volumes 0..255.
  virtual int setAudioPlaybackDeviceVolume(unsigned int volume) = 0;
  virtual int getAudioPlaybackDeviceVolume(unsigned int* volume) = 0;
  virtual int setAudioCaptureDeviceVolume(unsigned int volume) = 0;
  virtual int getAudioCaptureDeviceVolume(unsigned int* volume) = 0;
  virtual int setAudioPlaybackDeviceMute(bool mute) = 0;
  virtual int getAudioPlaybackDeviceMute(bool* mute) = 0;
  virtual int setAudioCaptureDeviceMute(bool mute) = 0;
  virtual int getAudioCaptureDeviceMute(bool* mute) = 0;
  // `device_id` holds 512 octets.
  virtual int getAudioPlaybackDevice(char device_id[kDeviceTextSize]) = 0;
  virtual int getAudioCaptureDevice(char device_id[kDeviceTextSize]) = 0;
  virtual int initAudioPlaybackDeviceForTest(const char* device_id) = 0;
  virtual int initAudioCaptureDeviceForTest(const char* device_id) = 0;
  virtual int startAudioPlaybackDeviceTest(const char* test_audio_file_path,
                                           int indication_interval) = 0;
  virtual int stopAudioPlaybackDeviceTest() = 0;
  virtual int startAudioDeviceRecordTest(int indication_interval) = 0;
  virtual int stopAudioDeviceRecordAndPlayTest() = 0;
  virtual int stopAudioDevicePlayTest() = 0;
  virtual ~IAudioDeviceManager() {}
};

// The application's handler of a standalone device manager's own tests.
class IAudioDeviceEventHandler {
 public:
  // Microphone volume 0..254 of the recording test.
  virtual void onRecordingAudioVolumeIndication(int volume) = 0;
  // Microphone volume 0..254 of the loopback test.
  virtual void onLoopbackAudioVolumeIndication(int volume) = 0;
  virtual ~IAudioDeviceEventHandler() {}
};

// A device manager that needs no engine object (createAudioDeviceManager).
// Its device lists follow the devices as they change; the manager lives
// until release() and the release of every list it handed out.
class IAudioDeviceManagerEx : public IAudioDeviceManager {
 public:
  virtual void release() = 0;
  // Route 3 (speakerphone) or 2 (earpiece); the engine's result.
  virtual int setEnableSpeakerphone(bool enable) = 0;
  virtual int startAudioRecordingDeviceTest(int indication_interval) = 0;
  virtual int stopAudioRecordingDeviceTest() = 0;
  virtual int startAudioDeviceLoopbackTest(int indication_interval) = 0;
  virtual int stopAudioDeviceLoopbackTest() = 0;
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_AUDIO_DEVICE_MANAGER_H_
