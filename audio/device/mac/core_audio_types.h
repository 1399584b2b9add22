// The value types, selectors, scopes and status codes of the Core Audio
// calls the platform audio devices make. There is no Core Audio on this
// system: the calls of core_audio_hal.h dispatch to an installable backend.
#ifndef AUDIO_DEVICE_MAC_CORE_AUDIO_TYPES_H_
#define AUDIO_DEVICE_MAC_CORE_AUDIO_TYPES_H_

#include <stdint.h>

#include <string>

namespace vexo {

using OSStatus = int32_t;
using Boolean = uint8_t;
using UInt32 = uint32_t;
using AudioObjectID = uint32_t;
using AudioDeviceID = AudioObjectID;
using AudioObjectPropertySelector = uint32_t;
using AudioObjectPropertyScope = uint32_t;
using AudioObjectPropertyElement = uint32_t;
using AudioUnitPropertyID = uint32_t;
using AudioUnitScope = uint32_t;
using AudioUnitElement = uint32_t;
using AudioUnitRenderActionFlags = uint32_t;

// A four-character code, most significant character first.
constexpr uint32_t CoreAudioFourCC(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

struct AudioObjectPropertyAddress {
  AudioObjectPropertySelector mSelector;
  AudioObjectPropertyScope mScope;
  AudioObjectPropertyElement mElement;
};

using AudioObjectPropertyListenerProc =
    OSStatus (*)(AudioObjectID object_id,
                 UInt32 number_addresses,
                 const AudioObjectPropertyAddress* addresses,
                 void* client_data);

struct AudioTimeStamp {
  double mSampleTime;
  uint64_t mHostTime;
  double mRateScalar;
  uint64_t mWordClockTime;
  uint32_t mFlags;
};

struct AudioBuffer {
  UInt32 mNumberChannels;
  UInt32 mDataByteSize;
  void* mData;
};

struct AudioBufferList {
  UInt32 mNumberBuffers;
  AudioBuffer mBuffers[1];
};

struct AudioComponentDescription {
  uint32_t componentType;
  uint32_t componentSubType;
  uint32_t componentManufacturer;
  uint32_t componentFlags;
  uint32_t componentFlagsMask;
};

// The stream format of a device scope (40 bytes).
struct AudioStreamBasicDescription {
  double mSampleRate;
  uint32_t mFormatID;
  uint32_t mFormatFlags;
  uint32_t mBytesPerPacket;
  uint32_t mFramesPerPacket;
  uint32_t mBytesPerFrame;
  uint32_t mChannelsPerFrame;
  uint32_t mBitsPerChannel;
  uint32_t mReserved;
};

// The render callback of an AudioUnit: input (capture) callbacks and render
// (playout) callbacks have this form.
using AURenderCallback = OSStatus (*)(void* in_ref_con,
                                      AudioUnitRenderActionFlags* io_flags,
                                      const AudioTimeStamp* time_stamp,
                                      UInt32 bus_number,
                                      UInt32 number_frames,
                                      AudioBufferList* io_data);
struct AURenderCallbackStruct {
  AURenderCallback inputProc;
  void* inputProcRefCon;
};

// Opaque handles; the backend that hands them out owns what they point at.
struct OpaqueAudioComponent;
struct ComponentInstanceRecord;
using AudioComponent = OpaqueAudioComponent*;
using AudioComponentInstance = ComponentInstanceRecord*;
using AudioUnit = AudioComponentInstance;

// Objects, scopes and elements.
constexpr AudioObjectID kAudioObjectUnknown = 0;
constexpr AudioObjectID kAudioObjectSystemObject = 1;
constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeGlobal =
    CoreAudioFourCC("glob");
constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeInput =
    CoreAudioFourCC("inpt");
constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeOutput =
    CoreAudioFourCC("outp");
constexpr AudioObjectPropertyElement kAudioObjectPropertyElementMain = 0;

// System object properties.
constexpr AudioObjectPropertySelector kAudioHardwarePropertyDevices =
    CoreAudioFourCC("dev#");
constexpr AudioObjectPropertySelector
    kAudioHardwarePropertyDefaultOutputDevice = CoreAudioFourCC("dOut");
constexpr AudioObjectPropertySelector kAudioHardwarePropertyDefaultInputDevice =
    CoreAudioFourCC("dIn ");
constexpr AudioObjectPropertySelector kAudioHardwarePropertyDeviceForUID =
    CoreAudioFourCC("duid");
constexpr AudioObjectPropertySelector kAudioHardwarePropertyRunLoop =
    CoreAudioFourCC("rnlp");
constexpr AudioObjectPropertySelector kAudioDevicePropertyStreamConfiguration =
    CoreAudioFourCC("slay");
constexpr AudioObjectPropertySelector kAudioHardwarePropertyTranslateUIDToBox =
    CoreAudioFourCC("uidb");

// Box properties.
constexpr AudioObjectPropertySelector kAudioBoxPropertyAcquired =
    CoreAudioFourCC("bxon");

// Device properties.
constexpr AudioObjectPropertySelector
    kAudioDevicePropertyDeviceCanBeDefaultDevice = CoreAudioFourCC("dflt");
constexpr AudioObjectPropertySelector kAudioDevicePropertyTransportType =
    CoreAudioFourCC("tran");
constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceUID =
    CoreAudioFourCC("uid ");
constexpr AudioObjectPropertySelector kAudioDevicePropertyModelUID =
    CoreAudioFourCC("muid");
constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceName =
    CoreAudioFourCC("name");
constexpr AudioObjectPropertySelector kAudioDevicePropertyDataSource =
    CoreAudioFourCC("ssrc");
constexpr AudioObjectPropertySelector kAudioDevicePropertyVolumeScalar =
    CoreAudioFourCC("volm");
constexpr AudioObjectPropertySelector kAudioDevicePropertyMute =
    CoreAudioFourCC("mute");
constexpr AudioObjectPropertySelector kAudioDevicePropertyHogMode =
    CoreAudioFourCC("oink");
constexpr AudioObjectPropertySelector kAudioDevicePropertyStreamFormat =
    CoreAudioFourCC("sfmt");

// Transport types of a device.
constexpr uint32_t kAudioDeviceTransportTypeBuiltIn = CoreAudioFourCC("bltn");
constexpr uint32_t kAudioDeviceTransportTypeBluetooth = CoreAudioFourCC("blue");
constexpr uint32_t kAudioDeviceTransportTypeBluetoothLE =
    CoreAudioFourCC("blea");
constexpr uint32_t kAudioDeviceTransportTypeVirtual = CoreAudioFourCC("virt");
constexpr uint32_t kAudioDeviceTransportTypeUSB = CoreAudioFourCC("usb ");
constexpr uint32_t kAudioDeviceTransportTypeHDMI = CoreAudioFourCC("hdmi");
constexpr uint32_t kAudioDeviceTransportTypeDisplayPort =
    CoreAudioFourCC("dprt");
constexpr uint32_t kAudioDeviceTransportTypePCI = CoreAudioFourCC("pci ");
constexpr uint32_t kAudioDeviceTransportTypeAirPlay = CoreAudioFourCC("airp");
constexpr uint32_t kAudioDeviceTransportTypeFireWire = CoreAudioFourCC("1394");
constexpr uint32_t kAudioDeviceTransportTypeThunderbolt =
    CoreAudioFourCC("thun");
constexpr uint32_t kAudioDeviceTransportTypeAggregate = CoreAudioFourCC("grup");

// Data sources of the built-in device.
constexpr uint32_t kAudioDataSourceInternalMicrophone = CoreAudioFourCC("imic");
constexpr uint32_t kAudioDataSourceInternalSpeaker = CoreAudioFourCC("ispk");

// Stream formats.
constexpr uint32_t kAudioFormatLinearPCM = CoreAudioFourCC("lpcm");

// A text value of the Core Foundation kind. Properties that carry text hand
// out a new reference in their 8 data bytes; the caller releases it with
// CFRelease (core_audio_hal.h). The text is UTF-8.
struct CoreAudioTextValue;
using CFStringRef = const CoreAudioTextValue*;
using CFIndex = long;  // NOLINT(runtime/int): the Core Foundation index type
using CFStringEncoding = uint32_t;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

// The in/out record of the translating properties (32 bytes).
struct AudioValueTranslation {
  void* mInputData;
  UInt32 mInputDataSize;
  void* mOutputData;
  UInt32 mOutputDataSize;
};

// The HAL output unit and its properties.
constexpr uint32_t kAudioUnitType_Output = CoreAudioFourCC("auou");
constexpr uint32_t kAudioUnitSubType_HALOutput = CoreAudioFourCC("ahal");
constexpr uint32_t kAudioUnitManufacturer_Apple = CoreAudioFourCC("appl");
constexpr AudioUnitScope kAudioUnitScope_Global = 0;
constexpr AudioUnitScope kAudioUnitScope_Input = 1;
constexpr AudioUnitScope kAudioUnitScope_Output = 2;
constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_CurrentDevice = 2000;
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_EnableIO = 2003;
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_SetInputCallback = 2005;
constexpr AudioUnitPropertyID kAudioDevicePropertyBufferFrameSize =
    CoreAudioFourCC("fsiz");
constexpr AudioUnitPropertyID kAudioUnitProperty_MaximumFramesPerSlice = 14;
constexpr AudioObjectPropertySelector kAudioDevicePropertyNominalSampleRate =
    CoreAudioFourCC("nsrt");
constexpr uint32_t kLinearPcmFlagsSignedPacked = 0xC;
constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 0x20;

// Status codes.
constexpr OSStatus kAudioHardwareNoError = 0;
constexpr OSStatus kAudioHardwareNotRunningError =
    static_cast<OSStatus>(CoreAudioFourCC("stop"));
constexpr OSStatus kAudioHardwareUnspecifiedError =
    static_cast<OSStatus>(CoreAudioFourCC("what"));
constexpr OSStatus kAudioHardwareUnknownPropertyError =
    static_cast<OSStatus>(CoreAudioFourCC("who?"));
constexpr OSStatus kAudioHardwareBadPropertySizeError =
    static_cast<OSStatus>(CoreAudioFourCC("!siz"));
constexpr OSStatus kAudioHardwareIllegalOperationError =
    static_cast<OSStatus>(CoreAudioFourCC("nope"));
constexpr OSStatus kAudioHardwareBadObjectError =
    static_cast<OSStatus>(CoreAudioFourCC("!obj"));

// A status as log records give it on this platform, where the calls go to
// the sound server backend: what was tried and what it answered, then the
// number ("the sound server (PulseAudio) is not reachable (status
// 1937010544)").
inline std::string CoreAudioStatusText(OSStatus status) {
  const char* what = nullptr;
  switch (status) {
    case kAudioHardwareNoError:
      what = "no error";
      break;
    case kAudioHardwareNotRunningError:
      what = "the sound server (PulseAudio) is not reachable";
      break;
    case kAudioHardwareBadObjectError:
      what = "the sound server (PulseAudio) has no such device";
      break;
    case kAudioHardwareUnknownPropertyError:
    case kAudioHardwareIllegalOperationError:
      what = "the sound server (PulseAudio) backend does not support this";
      break;
    default:
      what = "the sound server (PulseAudio) backend failed";
      break;
  }
  return std::string(what) + " (status " + std::to_string(status) + ")";
}

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_CORE_AUDIO_TYPES_H_
