/*
 * Typed holders of one NBRBuffer each: NBRAudioUnit (kind 3, PCM),
 * NBREncodedAudioUnit (kind 4) and NBREncodedVideoUnit (kind 2). They cache
 * the first block's data pointer and used size when they take a buffer or a
 * new block. Accessors of an empty unit (buffer taken out) must not be
 * called; the public frame objects test for that first.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_MEDIA_UNIT_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_MEDIA_UNIT_H_

#include <stdint.h>

#include <memory>

#include "media_engine/framework/nbr_buffer.h"

namespace nbr {

// Shared part of the three units; not used polymorphically.
class NBRMediaUnitBase {
 public:
  NBRBuffer* buffer() const { return buffer_.get(); }
  bool empty() const { return !buffer_; }

  int64_t timestamp_us() const { return buffer_->timestamp_ns() / 1000; }
  void set_timestamp_us(int64_t t) { buffer_->set_timestamp_ns(t * 1000); }

  const uint8_t* data() const { return data_; }
  uint8_t* mutable_data() { return data_; }
  uint64_t size() const { return size_; }

  std::shared_ptr<NBRMemory> first_memory() const;
  // Replaces every block with `memory` (or none) and caches its data.
  void set_data(const std::shared_ptr<NBRMemory>& memory);
  // Moves the buffer out; the unit then holds none.
  std::unique_ptr<NBRBuffer> release() { return std::move(buffer_); }

 protected:
  explicit NBRMediaUnitBase(int32_t kind);
  explicit NBRMediaUnitBase(std::unique_ptr<NBRBuffer> buffer);
  NBRMediaUnitBase(NBRMediaUnitBase&& other) noexcept;
  NBRMediaUnitBase& operator=(NBRMediaUnitBase&& other) noexcept;
  ~NBRMediaUnitBase() = default;

  void CacheFirstBlock();

  std::unique_ptr<NBRBuffer> buffer_;
  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

class NBRAudioUnit : public NBRMediaUnitBase {
 public:
  NBRAudioUnit() : NBRMediaUnitBase(kRawAudio) {}
  explicit NBRAudioUnit(std::unique_ptr<NBRBuffer> buffer)
      : NBRMediaUnitBase(std::move(buffer)) {}
  NBRAudioUnit(NBRAudioUnit&&) noexcept = default;
  NBRAudioUnit& operator=(NBRAudioUnit&&) noexcept = default;

  NBRRawAudioInfo* raw_audio_info() const { return buffer_->raw_audio_info(); }
  int32_t sample_rate() const { return raw_audio_info()->sample_rate; }
  void set_sample_rate(int32_t v) { raw_audio_info()->sample_rate = v; }
  int32_t channels() const { return raw_audio_info()->channels; }
  void set_channels(int32_t v) { raw_audio_info()->channels = v; }
  int32_t spare_value() const { return raw_audio_info()->spare_value; }
  void set_spare_value(int32_t v) { raw_audio_info()->spare_value = v; }
  uint8_t flag() const { return raw_audio_info()->flag; }
  void set_flag(uint8_t v) { raw_audio_info()->flag = v; }
};

class NBREncodedAudioUnit : public NBRMediaUnitBase {
 public:
  NBREncodedAudioUnit() : NBRMediaUnitBase(kEncodedAudio) {}
  explicit NBREncodedAudioUnit(std::unique_ptr<NBRBuffer> buffer)
      : NBRMediaUnitBase(std::move(buffer)) {}
  NBREncodedAudioUnit(NBREncodedAudioUnit&&) noexcept = default;
  NBREncodedAudioUnit& operator=(NBREncodedAudioUnit&&) noexcept = default;

  NBREncodedAudioInfo* encoded_audio_info() const {
    return buffer_->encoded_audio_info();
  }
  uint32_t rtp_timestamp() const { return encoded_audio_info()->rtp_timestamp; }
  void set_rtp_timestamp(uint32_t v) {
    encoded_audio_info()->rtp_timestamp = v;
  }
  int32_t codec_id() const { return encoded_audio_info()->codec_id; }
  void set_codec_id(int32_t v) { encoded_audio_info()->codec_id = v; }
  int32_t sample_rate() const { return encoded_audio_info()->sample_rate; }
  void set_sample_rate(int32_t v) { encoded_audio_info()->sample_rate = v; }
  int32_t channels() const { return encoded_audio_info()->channels; }
  void set_channels(int32_t v) { encoded_audio_info()->channels = v; }
};

class NBREncodedVideoUnit : public NBRMediaUnitBase {
 public:
  NBREncodedVideoUnit() : NBRMediaUnitBase(kEncodedVideo) {}
  explicit NBREncodedVideoUnit(std::unique_ptr<NBRBuffer> buffer)
      : NBRMediaUnitBase(std::move(buffer)) {}
  NBREncodedVideoUnit(NBREncodedVideoUnit&&) noexcept = default;
  NBREncodedVideoUnit& operator=(NBREncodedVideoUnit&&) noexcept = default;

  // A unit sharing the source's blocks with a copy of its info record; a
  // fresh kind-2 unit for an empty source.
  static std::unique_ptr<NBREncodedVideoUnit> Clone(
      const NBREncodedVideoUnit& unit);

  NBREncodedVideoInfo* encoded_video_info() const {
    return buffer_->encoded_video_info();
  }
  uint32_t rtp_timestamp() const { return encoded_video_info()->rtp_timestamp; }
  void set_rtp_timestamp(uint32_t v) {
    encoded_video_info()->rtp_timestamp = v;
  }
  // Stored in whole milliseconds; reads back as the unsigned value x 1000.
  int64_t decode_time_offset_us() const {
    return static_cast<int64_t>(static_cast<uint32_t>(
               encoded_video_info()->decode_time_offset_ms)) *
           1000;
  }
  void set_decode_time_offset_us(int64_t us) {
    encoded_video_info()->decode_time_offset_ms =
        static_cast<int32_t>(us / 1000);
  }
  int32_t width() const { return encoded_video_info()->width; }
  void set_width(int32_t v) { encoded_video_info()->width = v; }
  int32_t height() const { return encoded_video_info()->height; }
  void set_height(int32_t v) { encoded_video_info()->height = v; }
  uint8_t codec_type() const { return encoded_video_info()->codec_type; }
  void set_codec_type(uint8_t v) { encoded_video_info()->codec_type = v; }
  int32_t picture_type() const { return encoded_video_info()->picture_type; }
  void set_picture_type(int32_t v) { encoded_video_info()->picture_type = v; }
  int32_t rotation() const { return encoded_video_info()->rotation; }
  void set_rotation(int32_t v) { encoded_video_info()->rotation = v; }
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_MEDIA_UNIT_H_
