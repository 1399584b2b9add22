// The contract between the encode node and the concrete video encoders
// (OpenH264, x264, the platform encoder): the settings record handed to
// InitEncode, the information record an encoder gives about itself, the
// callback through which encoded units and errors come back, the settings
// check that every encoder runs first, and the result codes.
#ifndef VIDEO_ENCODER_NBR_VIDEO_ENCODER_H_
#define VIDEO_ENCODER_NBR_VIDEO_ENCODER_H_

#include <stdint.h>

#include <memory>
#include <set>
#include <string>

namespace nbr {

class NBRBuffer;
class NBRVideoFrame;

// Result codes that cross the encoder interface.
enum NBRVideoEncoderResult : int32_t {
  kVideoEncoderOk = 0,
  // Bad settings, or a frame whose size differs from the settings.
  kVideoEncoderBadSettings = 2001,
  // Creating or initialising the codec failed.
  kVideoEncoderInitFailed = 2002,
  // Not initialised, or no callback registered.
  kVideoEncoderUninitialized = 2003,
  // The codec failed to encode a frame.
  kVideoEncoderEncodeFailed = 2004,
  // No settings given.
  kVideoEncoderNoSettings = 2006,
  // (through the callback) one output frame was lost.
  kVideoEncoderOutputLost = 2008,
  // The hardware encoder failed; a software encoder is needed.
  kVideoEncoderFallbackToSoftware = 2009,
  // Creating the stream-memory pool failed.
  kVideoEncoderNoMemoryPool = 2013,
  // (through the callback) memory allocation failed.
  kVideoEncoderAllocationFailed = 2015,
};

// Frame requests passed to Encode.
enum NBRVideoFrameRequest : int32_t {
  kVideoFrameRequestNone = 0,
  kVideoFrameRequestKey = 1,
  kVideoFrameRequestLtrRecovery = 5,
};

// SetParameter ids.
enum NBRVideoEncoderParameter : int32_t {
  // Use a long-term reference: a 64-bit frame timestamp in µs (or one more).
  kVideoEncoderParamUseLtr = 1,
  // Mark a long-term reference: the 64-bit timestamp in µs of an
  // acknowledged frame.
  kVideoEncoderParamMarkLtr = 2,
  // A boolean switch sent at reset (OpenH264: motion estimation of large
  // screen pictures).
  kVideoEncoderParamLargePictureFme = 4,
};

struct VideoEncoderSettings {
  int32_t width = 0;
  int32_t height = 0;
  // Fitting of other frame sizes: 0 and 2 crop, 1 stretch, 3 letterbox.
  int32_t scale_mode = 0;
  int32_t target_bitrate_bps = 0;
  // The layer's maximum bitrate; compared by the encode node only.
  int32_t max_bitrate_bps = 0;
  int32_t framerate = 0;
  // Frames between key frames, used when positive.
  int32_t key_frame_interval = 1000;
  int32_t qp_max = 40;
  int32_t qp_min = 18;
  // -1 lets the encoder decide.
  int32_t thread_count = 1;
  int32_t color_space_preset = 0;
  // 0 camera, 1 screen.
  int32_t content_type = 0;
  // With background_detection_flag 0, the value 1 turns background detection
  // off (OpenH264).
  int32_t background_detection_mode = 0;
  uint8_t background_detection_flag = 0;
  // Payload capacity in octets of each buffer of the stream-memory pool.
  int32_t stream_buffer_capacity = 0;
  // VBV buffer = bitrate x this (x264).
  int32_t vbv_buffer_seconds = 1;
  uint8_t face_qp_offsets_enabled = 0;
  uint8_t long_term_ref_enabled = 0;
  uint8_t frame_skip_enabled = 1;
  // Scene-change extension value, used when 1 to 100 (OpenH264).
  int32_t scene_change_value = 0;
  uint8_t scene_change_flag = 0;
  // 0 fast, 1 medium, 2 slow.
  int32_t preset = 1;
  uint8_t temporal_layers = 1;
  uint8_t small_idr_enabled = 0;
  int32_t small_idr_window_ms = 2000;
  float small_idr_value = 0.3f;
  int32_t small_idr_bpp_threshold = 37;
  // -1 off, else positive.
  int32_t quality_metrics_period = -1;
  uint8_t low_latency = 0;
  // Maximum slice size; 100 to 1360 used (OpenH264).
  int32_t max_slice_octets = 0;
  uint8_t ltr_enabled = 0;
  int32_t ltr_count = 8;
  // 1 = constant parameter-set ids (OpenH264).
  int32_t parameter_set_id_mode = 0;
};

// What an encoder says about itself.
struct VideoEncoderInfo {
  // A platform hardware encoder; it takes frames in native (non-I420) memory.
  uint8_t hardware = 0;
  std::string implementation_name = "none";
  uint8_t capability_a = 0;
  uint8_t face_qp_support = 0;
  uint8_t max_temporal_layers = 1;
  uint8_t ltr_recovery_support = 0;
  uint8_t capability_b = 1;
  std::set<int32_t> pixel_formats;
  std::set<int32_t> memory_kinds;
  uint8_t octet_c = 0;
  // Frames of another size in non-CPU memory may be passed unscaled.
  uint8_t native_scaling = 0;
  int32_t max_framerate = 60;
  // The encoder fills the quality values of encoded frames.
  uint8_t quality_reporting = 0;
  // The encoder can run the adaptive reference scheme.
  uint8_t long_term_ref_support = 0;
  // The speed presets (EncoderPreset values) the encoder runs as asked.
  std::set<int32_t> supported_presets = {1};
};

// Implemented by the encode node. The encoder may call it on a thread of its
// own.
class NBRVideoEncodedImageCallback {
 public:
  virtual ~NBRVideoEncodedImageCallback() = default;
  // An encoded-video unit (kind 2) whose first memory block is a
  // StreamMemory with one fragment per NAL unit.
  virtual int32_t on_encoded_image(std::unique_ptr<NBRBuffer> unit) = 0;
  virtual void on_encode_error(int32_t code) = 0;
};

class NBRVideoEncoder {
 public:
  NBRVideoEncoder() = default;
  NBRVideoEncoder(const NBRVideoEncoder&) = delete;
  NBRVideoEncoder& operator=(const NBRVideoEncoder&) = delete;
  virtual ~NBRVideoEncoder() = default;

  virtual int32_t InitEncode(const VideoEncoderSettings& settings) = 0;
  // Keeps the callback (the last one registered wins); answers 0.
  virtual int32_t RegisterEncodeCompleteCallback(
      NBRVideoEncodedImageCallback* callback);
  virtual int32_t Release() = 0;
  // `frame_type`: 1 key frame, 5 long-term-reference recovery frame, other
  // values let the encoder decide.
  virtual int32_t Encode(const NBRVideoFrame* frame, int32_t frame_type) = 0;
  virtual int32_t SetRates(int32_t bitrate_bps, int32_t framerate) = 0;
  virtual int32_t SetQp(int32_t qp_min, int32_t qp_max);
  virtual void GetEncoderInfo(VideoEncoderInfo* info) = 0;
  virtual void OnBootKeyFrame() {}
  virtual int32_t SetParameter(int32_t id,
                               const void* value,
                               int32_t count) = 0;

 protected:
  NBRVideoEncodedImageCallback* callback() const { return callback_; }

 private:
  NBRVideoEncodedImageCallback* callback_ = nullptr;
};

// 2006 without settings; 2001 unless frame rate and target bitrate are
// positive and width and height non-zero; else 0.
int32_t CheckEncoderSettings(const VideoEncoderSettings* settings);

}  // namespace nbr

#endif  // VIDEO_ENCODER_NBR_VIDEO_ENCODER_H_
