#include "voice/common/capture_delay_ring.h"

#include <string.h>

#include "voice/base/voice_log.h"

namespace nbr {

namespace {

const char kDelayRingClass[] = "CaptureDelayRing";

}  // namespace

CaptureDelayRing::CaptureDelayRing() = default;

CaptureDelayRing::~CaptureDelayRing() = default;

void CaptureDelayRing::ReportRefused(const char* reason,
                                     size_t samples,
                                     int32_t delay) {
  if (refusal_logged_)
    return;
  refusal_logged_ = true;
  nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                         nimbra::kVoiceLogWarning,
                         "[%s][%s][::%s] %s (%zu samples, delay %d), frame "
                         "passed unchanged",
                         nimbra::kVoiceLogModule, kDelayRingClass, "DelayFrame",
                         reason, samples, delay);
}

void CaptureDelayRing::DelayFrame(NBRAudioFrame* frame, int32_t delay) {
  if (delay > max_delay_)
    return;
  if (frame == nullptr) {
    ReportRefused("no frame", 0, delay);
    return;
  }
  const size_t channels = frame->num_channels();
  const size_t samples = frame->samples_per_channel() * channels;
  if (delay < 0) {
    ReportRefused("negative delay", samples, delay);
    return;
  }
  // Anything that does not fit a slot would overrun it; a frame whose
  // samples cannot be written back unchanged in shape is not taken either,
  // so a refused call never advances the ring.
  if (samples > kSlotSamples) {
    ReportRefused("frame larger than a slot", samples, delay);
    return;
  }
  const size_t octets = samples * sizeof(int16_t);
  if (samples == 0 || frame->format() != NBRAudioFrame::kInt16 ||
      frame->data() == nullptr || frame->capacity() < octets ||
      !NBRAudioFrame::IsStandardRate(frame->sample_rate_hz()) || channels < 1 ||
      channels > 4) {
    ReportRefused("frame not delayable", samples, delay);
    return;
  }

  write_index_ = static_cast<int16_t>((write_index_ + 1) % slot_count_);
  memcpy(ring_[write_index_], frame->data(), octets);
  int32_t read_index = write_index_ - delay;
  if (read_index < 0)
    read_index += slot_count_;
  frame->UpdateData(ring_[read_index], octets, NBRAudioFrame::kInt16,
                    frame->sample_rate_hz(), channels);
  frame->set_speech_type(NBRAudioFrame::kNormalSpeech);
  frame->set_vad_activity(NBRAudioFrame::kVadActive);
  frame->set_timestamp(0);
}

}  // namespace nbr
