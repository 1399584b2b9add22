// Raw audio frames of the public API (IAudioFrame) and the checks of sample
// rates and channel counts used by the code that fills them.
#ifndef ENGINE_FRAMES_VEXO_RTC_AUDIO_FRAME_H_
#define ENGINE_FRAMES_VEXO_RTC_AUDIO_FRAME_H_

#include <cstdint>
#include <memory>

#include "media_engine/framework/nbr_media_unit.h"
#include "vexortc/vexo_rtc_audio_frame.h"

namespace vexo {

// The most octets buildAudioFrame takes: 10 s of 48 kHz stereo 16-bit.
constexpr int64_t kMaxAudioFrameOctets = 1920000;

// 8000, 16000, 32000, 44100 and -1 stay; every other rate becomes 48000.
int32_t NormalizeAudioSampleRate(int32_t sample_rate);
// -1 and 1 stay; every other count becomes 2.
int32_t NormalizeAudioChannel(int32_t channel);
bool IsValidAudioSampleRate(int32_t sample_rate);
bool IsValidAudioChannel(int32_t channel);

// A frame that owns a media-engine audio unit (possibly none).
class AudioFrameImpl : public vexortc::IAudioFrame {
 public:
  AudioFrameImpl();
  explicit AudioFrameImpl(std::unique_ptr<nbr::NBRAudioUnit> unit);
  ~AudioFrameImpl() override;

  // Copies the builder's samples into a new block of the unit; false
  // without a unit.
  bool FillFromBuilder(const vexortc::AudioFrameBuilder& builder);
  nbr::NBRAudioUnit* unit() const { return unit_.get(); }

  int64_t timestampUs() const override;
  int sampleRate() const override;
  int channel() const override;
  uint8_t* data() const override;
  int dataSize() const override;
  int frameType() const override { return 0; }
  void release() override { delete this; }
  bool isMuted() const override;

 private:
  std::unique_ptr<nbr::NBRAudioUnit> unit_;
};

// A frame over the caller's builder; the samples are not copied.
class AudioFrameView : public vexortc::IAudioFrame {
 public:
  explicit AudioFrameView(const vexortc::AudioFrameBuilder& builder)
      : builder_(builder) {}

  int64_t timestampUs() const override { return builder_.timestamp_us; }
  int sampleRate() const override { return builder_.sample_rate; }
  int channel() const override { return builder_.channel; }
  uint8_t* data() const override { return builder_.data; }
  int dataSize() const override { return static_cast<int>(builder_.data_size); }
  int frameType() const override { return 0; }
  void release() override { delete this; }
  bool isMuted() const override { return false; }

 private:
  vexortc::AudioFrameBuilder builder_;
};

// A frame record of the audio engine, handed to an observer for one call.
struct AudioEngineFrameRecord {
  int64_t timestamp_us = 0;
  int32_t sample_rate = 0;
  int32_t channels = 0;
  uint8_t* data = nullptr;
  int32_t data_size = 0;
};

class AudioEngineFrameView : public vexortc::IAudioFrame {
 public:
  explicit AudioEngineFrameView(const AudioEngineFrameRecord* record)
      : record_(record) {}
  ~AudioEngineFrameView() override = default;

  int64_t timestampUs() const override {
    return record_ ? record_->timestamp_us : 0;
  }
  int sampleRate() const override {
    return record_ ? NormalizeAudioSampleRate(record_->sample_rate) : 48000;
  }
  int channel() const override {
    return record_ ? NormalizeAudioChannel(record_->channels) : 1;
  }
  uint8_t* data() const override { return record_ ? record_->data : nullptr; }
  int dataSize() const override { return record_ ? record_->data_size : 0; }
  int frameType() const override { return 0; }
  void release() override {}
  bool isMuted() const override { return false; }

 private:
  const AudioEngineFrameRecord* record_;
};

}  // namespace vexo

#endif  // ENGINE_FRAMES_VEXO_RTC_AUDIO_FRAME_H_
