#include "voice/common/voice_activity_gate.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "voice/base/voice_log.h"

namespace nbr {

namespace {

const char kActivityGateClass[] = "VoiceActivityGate";

}  // namespace

VoiceActivityGate::VoiceActivityGate()
    : flag_history_(kWindowFrames + 1, false),
      level_history_(kWindowFrames + 1, 0.0f) {
  flags_.reserve(kMaxDelayChannels);
  previous_flags_.reserve(kMaxDelayChannels);
}

VoiceActivityGate::~VoiceActivityGate() = default;

void VoiceActivityGate::ReportOnce(bool* logged,
                                   const char* operation,
                                   const char* format,
                                   long long a,
                                   long long b) {
  if (*logged)
    return;
  *logged = true;
  char message[256];
  snprintf(message, sizeof(message), format, a, b);
  nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                         nimbra::kVoiceLogWarning, "[%s][%s][::%s] %s",
                         nimbra::kVoiceLogModule, kActivityGateClass, operation,
                         message);
}

void VoiceActivityGate::SetDelay(int32_t frames) {
  if (frames < 0 || frames > kMaxDelayFrames) {
    ReportOnce(&refused_delay_logged_, "SetDelay",
               "delay of %lld frames refused, keeping %lld", frames,
               delay_frames_);
    return;
  }
  if (frames == delay_frames_)
    return;
  delay_frames_ = frames;
  for (DelayLine& line : delay_lines_)
    ResizeDelayLine(&line, static_cast<size_t>(frames));
}

void VoiceActivityGate::ResizeDelayLine(DelayLine* line, size_t slots) {
  const size_t size = line->slots.size();
  if (size == slots)
    return;
  // Rebuild in age order: surplus slots leave from the oldest end, new
  // silent slots join at the newest end.
  std::vector<std::unique_ptr<float[]>> resized;
  resized.reserve(slots);
  const size_t dropped = size > slots ? size - slots : 0;
  for (size_t i = dropped; i < size; ++i)
    resized.push_back(std::move(line->slots[(line->head + i) % size]));
  while (resized.size() < slots)
    resized.push_back(std::make_unique<float[]>(kSlotSamples));
  line->slots = std::move(resized);
  line->head = 0;
}

void VoiceActivityGate::ComputeFlags(const std::vector<int32_t>& activity,
                                     bool force,
                                     size_t channels) {
  const int32_t forced = force ? 1 : 0;
  flags_.clear();
  if (activity.empty()) {
    flags_.push_back(forced);
  } else {
    for (int32_t flag : activity)
      flags_.push_back(flag | forced);
  }
  // Channels without a flag of their own follow channel 0.
  while (flags_.size() < channels)
    flags_.push_back(flags_[0]);

  bool stand = false;
  if (flags_[0] == 1) {
    if (force) {
      silent_run_ = kCloseAfterFrames;
      stand = true;
    } else {
      if (silent_run_ < std::numeric_limits<int32_t>::max())
        ++silent_run_;
      stand = silent_run_ >= kCloseAfterFrames;
    }
  } else {
    silent_run_ = 0;
  }
  if (!stand)
    std::fill(flags_.begin(), flags_.end(), 0);
}

int VoiceActivityGate::Process(VoiceAudioBuffer* buffer,
                               const std::vector<int32_t>& activity,
                               bool force) {
  if (buffer == nullptr) {
    ReportOnce(&refused_buffer_logged_, "Process", "no buffer", 0, 0);
    return 0;
  }
  const size_t frames = buffer->FrameCount();
  const size_t channels = buffer->ChannelCount();
  if (delay_frames_ > 0 &&
      (channels > kMaxDelayChannels || frames > kSlotSamples)) {
    ReportOnce(&refused_buffer_logged_, "Process",
               "buffer of %lld channels x %lld samples does not fit the delay "
               "lines, passed unchanged",
               static_cast<long long>(channels),
               static_cast<long long>(frames));
    return 0;
  }

  ComputeFlags(activity, force, channels);
  if (previous_flags_.empty()) {
    previous_flags_ = flags_;
    return 0;
  }

  for (DelayLine& line : delay_lines_)
    ResizeDelayLine(&line, static_cast<size_t>(delay_frames_));
  float* const* audio = buffer->FullBandF();
  if (delay_frames_ > 0) {
    for (size_t c = 0; c < channels; ++c) {
      DelayLine& line = delay_lines_[c];
      std::swap_ranges(audio[c], audio[c] + frames,
                       line.slots[line.head].get());
      line.head = (line.head + 1) % line.slots.size();
    }
  }

  const float n = static_cast<float>(frames);
  for (size_t c = 0; c < channels; ++c) {
    const int32_t now = flags_[c];
    const int32_t before =
        c < previous_flags_.size() ? previous_flags_[c] : previous_flags_[0];
    float* samples = audio[c];
    if (now == 1 && before == 1) {
      std::fill(samples, samples + frames, 0.0f);
    } else if (now == 1 && before == 0) {
      for (size_t j = 0; j < frames; ++j)
        samples[j] *= static_cast<float>(frames - j) / n;
    } else if (now == 0 && before == 1) {
      for (size_t j = 0; j < frames; ++j)
        samples[j] *= static_cast<float>(j + 1) / n;
    }
  }
  previous_flags_ = flags_;

  float rms = 0.0f;
  if (channels > 0 && frames > 0) {
    double energy = 0.0;
    for (size_t j = 0; j < frames; ++j)
      energy += static_cast<double>(audio[0][j]) * audio[0][j];
    rms = static_cast<float>(sqrt(energy / static_cast<double>(frames)));
  }
  const bool gated = flags_[0] != 0;
  RecordStatistics(gated, rms);
  return gated ? 1 : 0;
}

void VoiceActivityGate::RecordStatistics(bool gated, float rms) {
  const size_t capacity = flag_history_.size();
  const size_t tail = (history_head_ + history_count_) % capacity;
  level_history_[tail] = rms;
  flag_history_[tail] = gated;
  ++history_count_;
  total_level_sum_ += rms;
  if (gated) {
    gated_level_sum_ += rms;
    ++gated_frames_;
  }
  if (history_count_ > static_cast<size_t>(window_)) {
    const float oldest_level = level_history_[history_head_];
    if (flag_history_[history_head_]) {
      --gated_frames_;
      gated_level_sum_ -= oldest_level;
    }
    total_level_sum_ = std::max(0.0, total_level_sum_ - oldest_level);
    gated_level_sum_ = std::max(0.0, gated_level_sum_);
    history_head_ = (history_head_ + 1) % capacity;
    --history_count_;
  }
}

float VoiceActivityGate::GatedFrameRatio() const {
  return static_cast<float>(gated_frames_ / (window_ + 1e-20));
}

float VoiceActivityGate::GatedLevelRatio() const {
  return static_cast<float>(gated_level_sum_ / (total_level_sum_ + 1e-20));
}

}  // namespace nbr
