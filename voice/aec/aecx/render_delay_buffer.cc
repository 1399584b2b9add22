#include "voice/aec/aecx/render_delay_buffer.h"

#include <string.h>

#include <algorithm>

#include "voice/base/voice_log.h"

namespace nbr {
namespace {

constexpr char kRenderDelayBufferClass[] = "RenderDelayBufferImplX";

// The factor from the settings, or 8 (logged) when it is neither 4 nor 8.
int64_t CheckedDownSamplingFactor(int64_t factor) {
  if (factor == 4 || factor == 8)
    return factor;
  nimbra::VoiceLogPrintf(
      nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
      "[%s][%s][::%s] down-sampling factor %lld is neither "
      "4 nor 8, using 8",
      nimbra::kVoiceLogModule, kRenderDelayBufferClass,
      "RenderDelayBufferImplX", static_cast<long long>(factor));
  return 8;
}

int32_t RenderRingSize(const AecxConfig& config) {
  const int64_t size =
      static_cast<int64_t>(std::max(config.echo_path.filter_length_a,
                                    config.echo_path.filter_length_b)) +
      config.echo_path.delay_lag_count + 5;
  // A ring of fewer than two blocks would overrun on every insert.
  return static_cast<int32_t>(
      std::min<int64_t>(std::max<int64_t>(size, 2), 1 << 16));
}

int32_t PositionRingSize(const AecxConfig& config, int32_t subblock) {
  const int64_t filters =
      std::max<int64_t>(config.delay.matched_filter_count, 0);
  return static_cast<int32_t>(subblock *
                              std::min<int64_t>(7 * filters + 11, 1 << 16));
}

// `position` moved by `step` samples in a ring of `size` (either sign).
int32_t MovePosition(int32_t position, int32_t step, int32_t size) {
  return RingOffset(position, step, size);
}

}  // namespace

RenderDelayBufferImplX::RenderDelayBufferImplX(const AecxConfig& config,
                                               int64_t bands)
    : config_(config),
      down_sampling_factor_(
          CheckedDownSamplingFactor(config.delay.down_sampling_factor)),
      subblock_size_(static_cast<int32_t>(kBlockSize / down_sampling_factor_)),
      bands_(bands < 0 ? 0 : bands),
      blocks_(RenderRingSize(config), static_cast<int32_t>(bands_), kBlockSize),
      powers_(RenderRingSize(config), kAecxPowerBins),
      spectra_(RenderRingSize(config)),
      positions_(PositionRingSize(config, subblock_size_)),
      frame_(kFrameLength, 0.0f),
      second_frame_(kFrameLength, 0.0f) {
  config_.delay.down_sampling_factor = down_sampling_factor_;
  fft_.Init(kFrameLength);
  if (config_.two_channel_render)
    second_spectra_.reset(new FftRing(spectra_.size));
  view_.reset(
      new RenderView(&blocks_, &powers_, &spectra_, second_spectra_.get()));
  Reset();
}

RenderDelayBufferImplX::~RenderDelayBufferImplX() = default;

int64_t RenderDelayBufferImplX::Latency() const {
  const int32_t size = positions_.size;
  if (size <= 0 || subblock_size_ <= 0)
    return 0;
  return ((size + positions_.read - positions_.write) % size) / subblock_size_;
}

void RenderDelayBufferImplX::Reset() {
  min_latency_ = 0;
  excess_count_ = 0;
  positions_.read =
      MovePosition(positions_.write, subblock_size_, positions_.size);
  blocks_.read = blocks_.write;
  powers_.read = powers_.write;
  spectra_.read = spectra_.write;
  if (second_spectra_)
    second_spectra_->read = spectra_.write;
}

void RenderDelayBufferImplX::Clear() {
  for (SplitSpectrum& s : spectra_.spectra)
    memset(s.values, 0, sizeof(s.values));
  if (second_spectra_) {
    for (SplitSpectrum& s : second_spectra_->spectra)
      memset(s.values, 0, sizeof(s.values));
  }
  for (std::vector<float>& p : powers_.spectra)
    std::fill(p.begin(), p.end(), 0.0f);
  for (auto& block : blocks_.blocks) {
    for (std::vector<float>& band : block)
      std::fill(band.begin(), band.end(), 0.0f);
  }
  std::fill(positions_.samples.begin(), positions_.samples.end(), 0.0f);
}

void RenderDelayBufferImplX::Analyse(const float* samples,
                                     int32_t count,
                                     std::vector<float>* frame,
                                     SplitSpectrum* spectrum) {
  float* f = frame->data();
  memmove(f, f + kBlockSize, (kFrameLength - kBlockSize) * sizeof(float));
  float* tail = f + (kFrameLength - kBlockSize);
  const int32_t n = std::min(std::max(count, 0), kBlockSize);
  if (n > 0)
    memcpy(tail, samples, static_cast<size_t>(n) * sizeof(float));
  std::fill(tail + n, tail + kBlockSize, 0.0f);
  fft_.SetOption(config_.fft_option ? 1 : 0);
  fft_.ForwardSplit(f, spectrum, false);
}

int RenderDelayBufferImplX::Insert(const std::vector<std::vector<float>>& block,
                                   int32_t channels) {
  positions_.write =
      MovePosition(positions_.write, -subblock_size_, positions_.size);
  blocks_.write = RingStepForward(blocks_.write, blocks_.size);
  powers_.write = RingStepBack(powers_.write, powers_.size);
  spectra_.write = RingStepBack(spectra_.write, spectra_.size);
  if (second_spectra_)
    second_spectra_->write =
        RingStepBack(second_spectra_->write, second_spectra_->size);
  const bool overrun =
      positions_.write == positions_.read || blocks_.write == blocks_.read;

  static const std::vector<float> kNoBand;
  const std::vector<float>& band0 = block.empty() ? kNoBand : block[0];
  if (!render_active_) {
    double energy = 0.0;
    for (float v : band0)
      energy += static_cast<double>(v) * v;
    const double limit = config_.echo_path.active_render_limit;
    if (energy > limit * limit * 256.0)
      ++activity_count_;
    render_active_ = activity_count_ >= kActiveBlocksToLatch;
  }

  std::vector<std::vector<float>>& slot =
      blocks_.blocks[static_cast<size_t>(blocks_.write)];
  for (size_t b = 0; b < slot.size(); ++b) {
    std::vector<float>& out = slot[b];
    const size_t n =
        b < block.size() ? std::min(block[b].size(), out.size()) : 0;
    if (n > 0)
      std::copy(block[b].begin(), block[b].begin() + n, out.begin());
    std::fill(out.begin() + n, out.end(), 0.0f);
  }

  SplitSpectrum& spectrum =
      spectra_.spectra[static_cast<size_t>(spectra_.write)];
  Analyse(band0.data(), static_cast<int32_t>(band0.size()), &frame_, &spectrum);
  std::vector<float>& power =
      powers_.spectra[static_cast<size_t>(powers_.write)];
  for (int32_t k = 0; k < kAecxPowerBins; ++k)
    power[k] =
        spectrum.re(k) * spectrum.re(k) + spectrum.im(k) * spectrum.im(k);

  if (channels == 2 && second_spectra_) {
    const int32_t second = static_cast<int32_t>(band0.size()) - kBlockSize;
    Analyse(
        second > 0 ? band0.data() + kBlockSize : nullptr, second,
        &second_frame_,
        &second_spectra_->spectra[static_cast<size_t>(second_spectra_->write)]);
  }

  if (overrun) {
    Reset();
    return kRealigned;
  }
  return kNormal;
}

void RenderDelayBufferImplX::AdvanceReads() {
  if (blocks_.read == blocks_.write)
    return;
  blocks_.read = RingStepForward(blocks_.read, blocks_.size);
  powers_.read = RingStepBack(powers_.read, powers_.size);
  spectra_.read = RingStepBack(spectra_.read, spectra_.size);
  if (second_spectra_)
    second_spectra_->read =
        RingStepBack(second_spectra_->read, second_spectra_->size);
}

int RenderDelayBufferImplX::PrepareCaptureProcessing() {
  ++capture_calls_;
  const int64_t latency = Latency();
  min_latency_ = std::min(min_latency_, latency);
  ++excess_count_;
  bool excess = false;
  if (excess_count_ >= config_.excess_render_interval_blocks) {
    excess = min_latency_ > config_.max_excess_render_blocks;
    min_latency_ = latency;
    excess_count_ = 0;
  }

  int result = kNormal;
  if (excess) {
    Reset();
    underrun_run_ = 0;
    result = kRealigned;
  } else if (positions_.read == positions_.write) {
    AdvanceReads();
    if (underrun_run_ < kUnderrunCountLimit) {
      ++underrun_run_;
      if (underrun_run_ == kUnderrunClearBlock) {
        Clear();
        nimbra::VoiceLogPrintf(
            nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogWarning,
            "[%s][%s][::%s] Continus Render buffer underrun detected at block "
            "%d",
            nimbra::kVoiceLogModule, kRenderDelayBufferClass,
            "PrepareCaptureProcessing", static_cast<int>(capture_calls_));
      }
    }
    result = kUnderrun;
  } else {
    underrun_run_ = 0;
    positions_.read =
        MovePosition(positions_.read, -subblock_size_, positions_.size);
    AdvanceReads();
  }

  view_->render_active = render_active_;
  if (render_active_) {
    activity_count_ = 0;
    render_active_ = false;
  }
  return result;
}

}  // namespace nbr
