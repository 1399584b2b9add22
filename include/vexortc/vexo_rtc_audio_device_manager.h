// The application's face of the audio devices: lists of playback and
// capture devices, selection by id or following the system default, volume
// and mute of the selected devices, and the device tests. The engine hands
// out one object per engine; the application must not free it.
#ifndef VEXORTC_VEXO_RTC_AUDIO_DEVICE_MANAGER_H_
#define VEXORTC_VEXO_RTC_AUDIO_DEVICE_MANAGER_H_

#include <stdint.h>

#include "vexortc/vexo_rtc_device_collection.h"

namespace vexortc {

// Every operation may be called from any thread and returns at once. When
// the engine has no audio engine behind it, the operations log "not
// available" once and return -1 (void ones do nothing). The device tests'
// volume reports arrive as the engine handler's
// onAudioPlaybackDeviceTestVolume and onRecordingAudioVolumeIndication, on
// the engine's callback thread.
class IAudioDeviceManager {
 public:
  // A new list of the playback / capture devices as they are now, which the
  // caller ends with release(); never null (empty without devices).
  virtual IDeviceCollection* enumerateAudioPlaybackDevices() = 0;
  virtual IDeviceCollection* enumerateAudioCaptureDevices() = 0;
  // true: use the system's default playback / capture device and follow
  // its changes; false: keep the device chosen with set...Device.
  virtual void followSystemPlaybackDevice(bool followed) = 0;
  virtual void followSystemCaptureDevice(bool followed) = 0;
  // Selects the device of `device_id` (an id of the lists above). 0, -1 for
  // an empty or unknown id, -2 while following the system.
  virtual int setAudioPlaybackDevice(const char* device_id) = 0;
  virtual int setAudioCaptureDevice(const char* device_id) = 0;
  // The selected device's system volume, 0..255. 0 or the device's negative
  // result; the getters return -1 for a null pointer and write the volume
  // only on success.
  virtual int setAudioPlaybackDeviceVolume(unsigned int volume) = 0;
  virtual int getAudioPlaybackDeviceVolume(unsigned int* volume) = 0;
  virtual int setAudioCaptureDeviceVolume(unsigned int volume) = 0;
  virtual int getAudioCaptureDeviceVolume(unsigned int* volume) = 0;
  // The selected device's system mute. 0 or a negative result; the getters
  // return -1 for a null pointer.
  virtual int setAudioPlaybackDeviceMute(bool mute) = 0;
  virtual int getAudioPlaybackDeviceMute(bool* mute) = 0;
  virtual int setAudioCaptureDeviceMute(bool mute) = 0;
  virtual int getAudioCaptureDeviceMute(bool* mute) = 0;
  // Writes the selected device's id (at most 511 characters and a NUL) into
  // `device_id`, which holds 512 octets; 0, or -1 for a null buffer.
  virtual int getAudioPlaybackDevice(char device_id[kDeviceTextSize]) = 0;
  virtual int getAudioCaptureDevice(char device_id[kDeviceTextSize]) = 0;
  // Checks that the device of `device_id` can be opened for a test: 0 when
  // it can, a negative code (-1 to -6) when not; the capture check also
  // returns -2 when the microphone permission is refused.
  virtual int initAudioPlaybackDeviceForTest(const char* device_id) = 0;
  virtual int initAudioCaptureDeviceForTest(const char* device_id) = 0;
  // Plays the file at `test_audio_file_path` on the selected playback
  // device, reporting its volume every `indication_interval` ms. 0 started;
  // -1 for a null path or while another test runs.
  virtual int startAudioPlaybackDeviceTest(const char* test_audio_file_path,
                                           int indication_interval) = 0;
  // Ends the playback test; -1 when none runs.
  virtual int stopAudioPlaybackDeviceTest() = 0;
  // Records from the selected capture device, reporting its volume every
  // `indication_interval` ms; -1 while another test runs.
  virtual int startAudioDeviceRecordTest(int indication_interval) = 0;
  // Ends the recording and plays back what was recorded; -1 when no
  // recording test runs.
  virtual int stopAudioDeviceRecordAndPlayTest() = 0;
  // Ends the record test (recording or its play-back); -1 when none runs.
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
  // Ends the application's hold of the manager (see above).
  virtual void release() = 0;
  // Route 3 (speakerphone) or 2 (earpiece); the engine's result.
  virtual int setEnableSpeakerphone(bool enable) = 0;
  // Records from the selected capture device (a test already running is
  // restarted), reporting its volume every `indication_interval` ms as
  // onRecordingAudioVolumeIndication on an audio engine thread; 0, -1 when
  // no input stream can be made, or the stream's negative start result.
  // The stop always returns 0.
  virtual int startAudioRecordingDeviceTest(int indication_interval) = 0;
  virtual int stopAudioRecordingDeviceTest() = 0;
  // Plays the capture device's audio on the playback device, reporting the
  // volume as onLoopbackAudioVolumeIndication; 0, or -1 when no input
  // stream can be made. The stop always returns 0.
  virtual int startAudioDeviceLoopbackTest(int indication_interval) = 0;
  virtual int stopAudioDeviceLoopbackTest() = 0;
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_AUDIO_DEVICE_MANAGER_H_
