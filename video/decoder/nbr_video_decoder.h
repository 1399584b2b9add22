// The video decoder interface of the receive side: every decoder implements
// NBRVideoDecoder and hands its pictures to an NBRVideoDecoderCallback (the
// decode nodes). Decoders are created by configuration word through
// NBRVideoDecoderFactoryInterface; the composite NBRVideoDecoderFactory
// (nbr_video_decoder_factory.h) routes each request to a sub-factory.
//
// A configuration word is a VideoCodecConfig: octet 0 codec type (0 H.264,
// 1 VexoVC1, 5 VexoVC1Scc, 8 vp8), octet 1 implementation (1 software,
// 2 hardware), octet 2 profile, octet 3 engine (14 any), held as a 32-bit
// value whose lowest octet is the codec type.
#ifndef VIDEO_DECODER_NBR_VIDEO_DECODER_H_
#define VIDEO_DECODER_NBR_VIDEO_DECODER_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace nbr {

class NBRBuffer;
class NBRVideoFrame;

// Result codes of decoders, their callbacks and the decode nodes (0 is
// success).
enum NBRVideoDecodeResult : int32_t {
  kDecodeOk = 0,
  // Not encoded video, another codec, empty payload; for the decode node
  // also: no decoder yet and the unit is not a key frame.
  kDecodeUnusableUnit = 2001,
  // Creating or opening a decoder failed.
  kDecodeCreateFailed = 2002,
  // Not initialised, or no callback registered.
  kDecodeNotInitialized = 2003,
  // The decoding library reported an error; for on_decoded_image: no frame
  // record matched.
  kDecodeLibraryError = 2004,
  // No decoder supports the configuration.
  kDecodeUnsupportedConfig = 2005,
  // No unit, no encoded-video information, or no stream memory.
  kDecodeMissingInput = 2006,
  // The picture arrived while the node was not playing.
  kDecodeNotPlaying = 2007,
  // No picture came out for this unit; for on_decoded_image: the node
  // dropped the picture.
  kDecodeNoPicture = 2008,
  // The decoder must be replaced (hardware session lost).
  kDecodeReplaceDecoder = 2009,
  // Damaged data; the decoder waits for a key frame.
  kDecodeDamaged = 2010,
  // The unit's digest did not match its SEI.
  kDecodeDigestMismatch = 2011,
  kDecodeCounted2012 = 2012,
  kDecodeCounted2013 = 2013,
  // The screen-content version of the stream is not supported.
  kDecodeScreenVersionUnsupported = 2014,
  // No memory for the decoded picture.
  kDecodeNoPictureMemory = 2015,
  kDecodeException2016 = 2016,
  kDecodeException2017 = 2017,
  // The decoder is overloaded and must be restarted.
  kDecodeOverloaded = 2018,
};

// Octets of a configuration word.
struct NBRDecoderConfigWord {
  static constexpr uint32_t Make(uint8_t codec,
                                 uint8_t implementation,
                                 uint8_t profile,
                                 uint8_t engine) {
    return static_cast<uint32_t>(codec) |
           (static_cast<uint32_t>(implementation) << 8) |
           (static_cast<uint32_t>(profile) << 16) |
           (static_cast<uint32_t>(engine) << 24);
  }
  static constexpr uint8_t Codec(uint32_t w) { return w & 0xff; }
  static constexpr uint8_t Implementation(uint32_t w) {
    return (w >> 8) & 0xff;
  }
  static constexpr uint8_t Profile(uint32_t w) { return (w >> 16) & 0xff; }
  static constexpr uint8_t Engine(uint32_t w) { return (w >> 24) & 0xff; }

  static constexpr uint8_t kCodecH264 = 0;
  static constexpr uint8_t kCodecVexoVC1 = 1;
  static constexpr uint8_t kCodecVexoVC1Scc = 5;
  static constexpr uint8_t kCodecVp8 = 8;
  static constexpr uint8_t kSoftware = 1;
  static constexpr uint8_t kHardware = 2;
  static constexpr uint8_t kEngineAny = 14;
};

// Argument of NBRVideoDecoder::init.
struct NBRVideoDecoderSettings {
  // Worker threads the decoder may use (1..8 as the decode node sets it).
  int32_t thread_count = 1;
  // Hardware-decoder option of the configuration; no decoder here reads it.
  bool disable_hw_d3dx = false;
  // The decode node runs in low-latency mode.
  bool low_latency = false;
};

// Result of NBRVideoDecoder::info.
struct NBRVideoDecoderInfo {
  bool is_hardware = false;
  std::string implementation_name = "none";
  // True for the hardware decoder; nothing acts on it.
  bool aux_flag = false;
  // Drives the decode node's reorder-mode decision: 1 for the software
  // decoders, 0 for the hardware decoder.
  int32_t reorder_hint = 0;
};

// Implemented by the decode nodes. A decoder calls on_decoded_image once per
// picture, with its ownership, from the thread that produced the picture
// (which may be the decoder's own thread), and ignores the result;
// on_decode_error reports errors found outside a decode call or inside
// callbacks of the decoding library. Both may run concurrently with decode.
class NBRVideoDecoderCallback {
 public:
  virtual ~NBRVideoDecoderCallback() = default;
  // 0 when taken; otherwise the node's reason.
  virtual int32_t on_decoded_image(std::unique_ptr<NBRVideoFrame> frame) = 0;
  virtual void on_decode_error(int32_t result) = 0;
};

// A video decoder. init, decode, release, info and the hooks run on the
// owner's decode thread. After release a decoder answers 2003 (or its
// equivalent) until it is initialised again; the callback is registered
// after init.
class NBRVideoDecoder {
 public:
  NBRVideoDecoder() = default;
  virtual ~NBRVideoDecoder() = default;

  NBRVideoDecoder(const NBRVideoDecoder&) = delete;
  NBRVideoDecoder& operator=(const NBRVideoDecoder&) = delete;

  virtual int32_t init(const NBRVideoDecoderSettings& settings) = 0;
  // Optional settings passed after creation: 0 when the B-frame check is on;
  // the "hw_decode_smooth_output" option; the "hw_decode_yuv_output" option.
  virtual void hook1(int32_t value) { (void)value; }
  virtual void hook2(bool value) { (void)value; }
  virtual void hook3(bool value) { (void)value; }
  // Stores the callback (replacing any earlier one); returns 0.
  virtual int32_t register_callback(NBRVideoDecoderCallback* callback);
  virtual int32_t release() = 0;
  // `unit` is owned by the caller and may be null.
  virtual int32_t decode(const NBRBuffer* unit) = 0;
  virtual NBRVideoDecoderInfo info() const = 0;
  virtual int64_t init_time_ms() const { return init_time_ms_; }

 protected:
  NBRVideoDecoderCallback* callback() const { return callback_; }
  void set_callback(NBRVideoDecoderCallback* callback) { callback_ = callback; }
  void set_init_time_ms(int64_t ms) { init_time_ms_ = ms; }

 private:
  NBRVideoDecoderCallback* callback_ = nullptr;
  int64_t init_time_ms_ = 0;
};

// Opaque hardware device context shared with the hardware sub-factory.
struct NBRHardwareDeviceContext {
  virtual ~NBRHardwareDeviceContext() = default;
};

// The factory interface of the composite and of each sub-factory.
class NBRVideoDecoderFactoryInterface {
 public:
  virtual ~NBRVideoDecoderFactoryInterface() = default;
  // Configurations it can create, in preference order.
  virtual std::vector<uint32_t> supported_configs() = 0;
  // Whether a supported configuration fits the request (composite only;
  // sub-factories answer false).
  virtual bool match(uint32_t config) {
    (void)config;
    return false;
  }
  virtual std::unique_ptr<NBRVideoDecoder> create(uint32_t config) = 0;
  // Hardware sub-factory only.
  virtual void set_hardware_context(
      std::shared_ptr<NBRHardwareDeviceContext> context) {
    (void)context;
  }
  virtual void set_hardware_option(bool value) { (void)value; }
};

}  // namespace nbr

#endif  // VIDEO_DECODER_NBR_VIDEO_DECODER_H_
