/*
 * The platform audio converter and format-information calls the AAC
 * wrappers use, in the shape of the platform's AudioToolbox: a converter
 * between 16-bit interleaved PCM and AAC created from two stream
 * descriptions, its properties, a pull-model fill with an input callback,
 * and the format-information query. On this platform they are implemented
 * over libavcodec (audio_converter_libavcodec.cc): AAC-LC encoding with its
 * "aac" encoder; AAC-LC, HE-AAC and HE-AAC v2 decoding with its "aac"
 * decoder. HE-AAC and HE-AAC v2 encoding is not available: the
 * format-information query refuses those formats. The magic cookie is the
 * AudioSpecificConfig.
 */
#ifndef AUDIO_CODEC_AUDIO_CONVERTER_H_
#define AUDIO_CODEC_AUDIO_CONVERTER_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

using OSStatus = int32_t;
using AudioFormatID = uint32_t;
using AudioConverterPropertyID = uint32_t;

constexpr uint32_t AudioFourCC(const char (&s)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

constexpr AudioFormatID kAudioFormatLinearPCM = AudioFourCC("lpcm");
constexpr AudioFormatID kAudioFormatMPEG4AAC = AudioFourCC("aac ");
constexpr AudioFormatID kAudioFormatMPEG4AAC_HE = AudioFourCC("aach");
constexpr AudioFormatID kAudioFormatMPEG4AAC_HE_V2 = AudioFourCC("aacp");

constexpr uint32_t kAudioFormatFlagIsSignedInteger = 1u << 2;
constexpr uint32_t kAudioFormatFlagIsPacked = 1u << 3;

constexpr AudioConverterPropertyID kAudioConverterCompressionMagicCookie =
    AudioFourCC("cmgc");
constexpr AudioConverterPropertyID kAudioConverterDecompressionMagicCookie =
    AudioFourCC("dmgc");
constexpr AudioConverterPropertyID
    kAudioConverterCurrentInputStreamDescription = AudioFourCC("acid");
constexpr AudioConverterPropertyID
    kAudioConverterCurrentOutputStreamDescription = AudioFourCC("acod");
constexpr AudioConverterPropertyID kAudioCodecPropertyBitRateControlMode =
    AudioFourCC("acbf");
constexpr AudioConverterPropertyID kAudioConverterApplicableEncodeBitRates =
    AudioFourCC("aebr");
constexpr AudioConverterPropertyID kAudioConverterEncodeBitRate =
    AudioFourCC("brat");
constexpr AudioConverterPropertyID kAudioConverterCodecQuality =
    AudioFourCC("cdqu");
constexpr AudioConverterPropertyID kAudioConverterOutputChannelLayout =
    AudioFourCC("ocl ");
constexpr AudioConverterPropertyID
    kAudioConverterPropertyMaximumOutputPacketSize = AudioFourCC("xops");
constexpr uint32_t kAudioFormatProperty_FormatInfo = AudioFourCC("fmti");

constexpr uint32_t kAudioChannelLayoutTag_Mono = (100u << 16) | 1;
constexpr uint32_t kAudioChannelLayoutTag_Stereo = (101u << 16) | 2;

// Status codes of the stand-in.
constexpr OSStatus kAudioConverterErr_FormatNotSupported = AudioFourCC("fmt?");
constexpr OSStatus kAudioConverterErr_PropertyNotSupported =
    AudioFourCC("prop");
constexpr OSStatus kAudioConverterErr_BadPropertySize = AudioFourCC("!siz");
constexpr OSStatus kAudioConverterErr_InvalidInputSize = AudioFourCC("insz");
constexpr OSStatus kAudioConverterErr_DecodeFailed = AudioFourCC("!dat");

struct AudioStreamBasicDescription {
  double mSampleRate = 0;
  AudioFormatID mFormatID = 0;
  uint32_t mFormatFlags = 0;
  uint32_t mBytesPerPacket = 0;
  uint32_t mFramesPerPacket = 0;
  uint32_t mBytesPerFrame = 0;
  uint32_t mChannelsPerFrame = 0;
  uint32_t mBitsPerChannel = 0;
  uint32_t mReserved = 0;
};

struct AudioStreamPacketDescription {
  int64_t mStartOffset = 0;
  uint32_t mVariableFramesInPacket = 0;
  uint32_t mDataByteSize = 0;
};

struct AudioBuffer {
  uint32_t mNumberChannels = 0;
  uint32_t mDataByteSize = 0;
  void* mData = nullptr;
};

struct AudioBufferList {
  uint32_t mNumberBuffers = 1;
  AudioBuffer mBuffers[1];
};

struct AudioValueRange {
  double mMinimum = 0;
  double mMaximum = 0;
};

struct AudioChannelLayout {
  uint32_t mChannelLayoutTag = 0;
  uint32_t mChannelBitmap = 0;
  uint32_t mNumberChannelDescriptions = 0;
};

struct OpaqueAudioConverter;
using AudioConverterRef = OpaqueAudioConverter*;

// Supplies input packets: sets *packets (0 for none), the buffer and, for
// compressed input, the packet descriptions; a non-zero status with 0
// packets ends the fill.
using AudioConverterComplexInputDataProc =
    OSStatus (*)(AudioConverterRef converter,
                 uint32_t* packets,
                 AudioBufferList* data,
                 AudioStreamPacketDescription** descriptions,
                 void* user_data);

OSStatus AudioConverterNew(const AudioStreamBasicDescription* source,
                           const AudioStreamBasicDescription* destination,
                           AudioConverterRef* converter);
OSStatus AudioConverterDispose(AudioConverterRef converter);
OSStatus AudioConverterReset(AudioConverterRef converter);
OSStatus AudioConverterSetProperty(AudioConverterRef converter,
                                   AudioConverterPropertyID property,
                                   uint32_t size,
                                   const void* data);
OSStatus AudioConverterGetProperty(AudioConverterRef converter,
                                   AudioConverterPropertyID property,
                                   uint32_t* size,
                                   void* data);
OSStatus AudioConverterGetPropertyInfo(AudioConverterRef converter,
                                       AudioConverterPropertyID property,
                                       uint32_t* size,
                                       bool* writable);
OSStatus AudioConverterFillComplexBuffer(
    AudioConverterRef converter,
    AudioConverterComplexInputDataProc input_proc,
    void* user_data,
    uint32_t* output_packets,
    AudioBufferList* output,
    AudioStreamPacketDescription* output_descriptions);
OSStatus AudioFormatGetProperty(uint32_t property,
                                uint32_t specifier_size,
                                const void* specifier,
                                uint32_t* size,
                                void* data);

}  // namespace nbr

#endif  // AUDIO_CODEC_AUDIO_CONVERTER_H_
