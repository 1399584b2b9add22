#include "voice/agc/agc_loudness_analyzer.h"

#include <math.h>

namespace nimbra {

namespace {

constexpr double kBinOffset = 2.57752062648587;
constexpr double kBinsPerLog = 5.81954605750359;
constexpr double kLoudnessPerLog = 5.8195460575138;
constexpr double kDbPerLog = 8.6858896380803;
constexpr int32_t kTransientWeight = 204;  // probability 0.2 in Q10
constexpr int32_t kTransientRunMax = 7;

struct BinCentres {
  double c[kSpeechLevelBins];
  BinCentres() {
    for (int k = 0; k < kSpeechLevelBins; ++k)
      c[k] = exp(-kBinOffset + k / kBinsPerLog);
  }
};

const double* Centres() {
  static const BinCentres centres;
  return centres.c;
}

}  // namespace

double SpeechLevelBinCentre(int k) {
  return Centres()[k];
}

double LinearToLoudness(double rms) {
  if (rms == 0)
    return -15;
  return kLoudnessPerLog * log(rms);
}

double LoudnessToDb(double loudness) {
  return loudness * kDbPerLog / kLoudnessPerLog;
}

double DbfsToLoudness(int32_t dbfs) {
  return (dbfs + 90) * kLoudnessPerLog / kDbPerLog;
}

std::unique_ptr<SpeechLevelHistogram> SpeechLevelHistogram::Create(
    int32_t window) {
  if (window < 0)
    return nullptr;
  return std::unique_ptr<SpeechLevelHistogram>(
      new SpeechLevelHistogram(window));
}

SpeechLevelHistogram::SpeechLevelHistogram(int32_t window)
    : window_probs_(window, 0), window_bins_(window, 0), window_(window) {
  Centres();
}

SpeechLevelHistogram::~SpeechLevelHistogram() = default;

int SpeechLevelHistogram::BinIndex(double rms) {
  const double* c = Centres();
  if (!(rms > c[0]))
    return 0;
  if (rms >= c[kSpeechLevelBins - 1])
    return kSpeechLevelBins - 1;
  int i = static_cast<int>(floor((log(rms) + kBinOffset) * kBinsPerLog));
  if (i < 0)
    i = 0;
  if (i > kSpeechLevelBins - 2)
    i = kSpeechLevelBins - 2;
  if (rms > (c[i] + c[i + 1]) / 2)
    ++i;
  return i;
}

void SpeechLevelHistogram::RemoveTransient() {
  int32_t pos = next_ - 1;
  for (int32_t i = 0; i < high_run_; ++i) {
    if (pos < 0)
      pos = window_ - 1;
    bins_[window_bins_[pos]] -= window_probs_[pos];
    audio_content_ -= window_probs_[pos];
    window_probs_[pos] = 0;
    --pos;
  }
}

void SpeechLevelHistogram::Update(double rms, double probability) {
  if (window_ <= 0)
    return;
  if (full_) {
    bins_[window_bins_[next_]] -= window_probs_[next_];
    audio_content_ -= window_probs_[next_];
  }
  const int bin = BinIndex(rms);
  double scaled = probability * 1024;
  if (!(scaled > -32768))
    scaled = 0;  // NaN or far negative: no weight
  if (scaled > 32767)
    scaled = 32767;
  int32_t w = static_cast<int16_t>(floor(scaled));
  if (w <= kTransientWeight) {
    if (high_run_ > 0 && high_run_ <= kTransientRunMax)
      RemoveTransient();
    high_run_ = 0;
    w = 0;
  } else if (high_run_ <= kTransientRunMax) {
    ++high_run_;
  }
  window_probs_[next_] = w;
  window_bins_[next_] = bin;
  ++next_;
  if (next_ >= window_) {
    next_ = 0;
    full_ = true;
  }
  ++num_updates_;
  bins_[bin] += w;
  audio_content_ += w;
}

double SpeechLevelHistogram::AudioContent() const {
  return audio_content_ / 1024.0;
}

double SpeechLevelHistogram::MeanLevel() const {
  const double* c = Centres();
  if (audio_content_ <= 0)
    return c[0];
  double mean = 0;
  for (int k = 0; k < kSpeechLevelBins; ++k)
    mean += static_cast<double>(bins_[k]) / audio_content_ * c[k];
  return mean;
}

void SpeechLevelHistogram::Reset() {
  num_updates_ = 0;
  audio_content_ = 0;
  for (int64_t& b : bins_)
    b = 0;
  next_ = 0;
  full_ = false;
  high_run_ = 0;
}

AgcLoudnessAnalyzer::AgcLoudnessAnalyzer(int32_t mode)
    : AgcLoudnessAnalyzer(mode,
                          std::make_unique<nbr::VoiceActivityDetector>()) {}

AgcLoudnessAnalyzer::AgcLoudnessAnalyzer(
    int32_t mode,
    std::unique_ptr<nbr::VoiceActivityDetector> vad)
    : mode_(mode),
      target_loudness_(DbfsToLoudness(-18)),
      histogram_(SpeechLevelHistogram::Create(mode == 0 ? 200 : 100)),
      vad_(std::move(vad)) {}

AgcLoudnessAnalyzer::~AgcLoudnessAnalyzer() = default;

float AgcLoudnessAnalyzer::ClippedRatio(const int16_t* samples, size_t count) {
  if (samples == nullptr || count == 0)
    return 0.0f;
  size_t clipped = 0;
  for (size_t i = 0; i < count; ++i) {
    if (samples[i] == 32767 || samples[i] == -32768)
      ++clipped;
  }
  return static_cast<float>(clipped) / count;
}

void AgcLoudnessAnalyzer::Analyze(const int16_t* samples,
                                  size_t count,
                                  int32_t sample_rate) {
  if (samples == nullptr || vad_ == nullptr)
    return;
  vad_->AnalyzeChunk(samples, count, sample_rate);
  const std::vector<double>& rms = vad_->chunkwise_rms();
  const std::vector<double>& probs = vad_->chunkwise_voice_probabilities();
  for (size_t i = 0; i < rms.size() && i < probs.size(); ++i)
    histogram_->Update(rms[i], probs[i]);
}

void AgcLoudnessAnalyzer::AddChunk(double rms, double probability) {
  histogram_->Update(rms, probability);
}

bool AgcLoudnessAnalyzer::GetLevelError(int32_t* error_db) {
  const int32_t n = mode_ == 0 ? 200 : 100;
  if (histogram_->num_updates() < n)
    return false;
  if (histogram_->AudioContent() < 0.3 * n) {
    if (mode_ != 0)
      return false;
    histogram_->Reset();
    return true;
  }
  const double loudness = LinearToLoudness(histogram_->MeanLevel());
  *error_db = static_cast<int32_t>(
      floor(LoudnessToDb(target_loudness_ - loudness) + 0.5));
  histogram_->Reset();
  return true;
}

void AgcLoudnessAnalyzer::Reset() {
  histogram_->Reset();
}

int32_t AgcLoudnessAnalyzer::SetTargetLevel(int32_t dbfs) {
  if (dbfs < -99 || dbfs > -1)
    return -1;
  target_dbfs_ = dbfs;
  target_loudness_ = DbfsToLoudness(dbfs);
  return 0;
}

int32_t AgcLoudnessAnalyzer::TargetLevel() const {
  return target_dbfs_;
}

float AgcLoudnessAnalyzer::VoiceProbability() const {
  return vad_ ? vad_->last_voice_probability() : 1.0f;
}

}  // namespace nimbra
