// The value types, selectors, scopes and status codes of the Core Audio
// calls the platform audio devices make. There is no Core Audio on this
// system: the calls of core_audio_hal.h dispatch to an installable backend.
#ifndef AUDIO_DEVICE_MAC_CORE_AUDIO_TYPES_H_
#define AUDIO_DEVICE_MAC_CORE_AUDIO_TYPES_H_

#include <stdint.h>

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

// Device properties.
constexpr AudioObjectPropertySelector kAudioDevicePropertyVolumeScalar =
    CoreAudioFourCC("volm");
constexpr AudioObjectPropertySelector kAudioDevicePropertyMute =
    CoreAudioFourCC("mute");
constexpr AudioObjectPropertySelector kAudioDevicePropertyHogMode =
    CoreAudioFourCC("oink");
constexpr AudioObjectPropertySelector kAudioDevicePropertyStreamFormat =
    CoreAudioFourCC("sfmt");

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

}  // namespace vexo

#endif  // AUDIO_DEVICE_MAC_CORE_AUDIO_TYPES_H_
