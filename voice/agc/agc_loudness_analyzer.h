/*
 * Speech loudness measurement of the analog gain manager: the clipped
 * share of the raw capture, and a histogram of 10 ms chunk levels weighted
 * by their voice probability, from which the manager learns how many
 * decibels the talker is away from the target loudness.
 *
 * Short bursts of high voice probability (up to 7 chunks, ended by a
 * low-probability chunk) are taken back out of the histogram as transients.
 */
#ifndef VOICE_AGC_AGC_LOUDNESS_ANALYZER_H_
#define VOICE_AGC_AGC_LOUDNESS_ANALYZER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/vad/voice_activity_detector.h"

namespace nimbra {

constexpr int kSpeechLevelBins = 77;

// Centre of level bin k on the linear RMS scale of 16-bit samples.
double SpeechLevelBinCentre(int k);
// Loudness-scale conversions.
double LinearToLoudness(double rms);
double LoudnessToDb(double loudness);
double DbfsToLoudness(int32_t dbfs);

class SpeechLevelHistogram {
 public:
  // Null for a negative window.
  static std::unique_ptr<SpeechLevelHistogram> Create(int32_t window);
  ~SpeechLevelHistogram();

  void Update(double rms, double probability);
  double AudioContent() const;
  double MeanLevel() const;
  void Reset();

  int32_t num_updates() const { return num_updates_; }
  static int BinIndex(double rms);

 private:
  explicit SpeechLevelHistogram(int32_t window);
  void RemoveTransient();

  int32_t num_updates_ = 0;
  int64_t audio_content_ = 0;  // Q10
  int64_t bins_[kSpeechLevelBins] = {};
  std::vector<int32_t> window_probs_;
  std::vector<int32_t> window_bins_;
  int32_t next_ = 0;
  bool full_ = false;
  int32_t window_;
  int32_t high_run_ = 0;
};

class AgcLoudnessAnalyzer {
 public:
  // Mode 0: 200-frame window, lenient reporting; others: 100 frames.
  explicit AgcLoudnessAnalyzer(int32_t mode);
  // With a given detector (tests script it through its standalone VAD).
  AgcLoudnessAnalyzer(int32_t mode,
                      std::unique_ptr<nbr::VoiceActivityDetector> vad);
  virtual ~AgcLoudnessAnalyzer();

  virtual float ClippedRatio(const int16_t* samples, size_t count);
  virtual void Analyze(const int16_t* samples,
                       size_t count,
                       int32_t sample_rate);
  // True when a new error is available; writes it unless the window held
  // too little speech (mode 0).
  virtual bool GetLevelError(int32_t* error_db);
  virtual void Reset();
  // -99..-1 dBFS: 0; anything else: -1 and nothing changes.
  virtual int32_t SetTargetLevel(int32_t dbfs);
  virtual int32_t TargetLevel() const;
  virtual float VoiceProbability() const;

  // Feeds one chunk straight into the histogram.
  void AddChunk(double rms, double probability);
  const SpeechLevelHistogram& histogram() const { return *histogram_; }

 private:
  int32_t mode_;
  double target_loudness_;
  int32_t target_dbfs_ = -18;
  std::unique_ptr<SpeechLevelHistogram> histogram_;
  std::unique_ptr<nbr::VoiceActivityDetector> vad_;
};

}  // namespace nimbra

#endif  // VOICE_AGC_AGC_LOUDNESS_ANALYZER_H_
