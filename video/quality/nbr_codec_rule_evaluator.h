/*
 * CodecRuleEvaluator: ranks the codec analysis' candidate encoders by the
 * rules they satisfy (SVC, ROI and, for the gear algorithm, a fallback
 * rule), each rule naming the encoder choices that hold it and the frame
 * sizes and frame rates it holds for. The analysis asks it for the best
 * candidate of a layer's current size and frame rate and whether the
 * encoder in use still fits. A miss in Best invalidates the evaluator for
 * good: the analysis replaces it at its next Init.
 */
#ifndef VIDEO_QUALITY_NBR_CODEC_RULE_EVALUATOR_H_
#define VIDEO_QUALITY_NBR_CODEC_RULE_EVALUATOR_H_

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "video/encoder/nbr_video_encoder_capabilities.h"
#include "video/quality/nbr_encoder_choice.h"

namespace nbr {

struct CodecRuleInput {
  bool svc = false;
  bool roi = false;
  bool fallback = false;
  bool hardware_for_roi = false;
  int32_t svc_min_framerate = 8;
  int32_t roi_min_framerate = 10;
};

enum CodecRuleType : int32_t {
  kCodecRuleSvc = 1,
  kCodecRuleRoi = 2,
  kCodecRuleFallback = 8,
};

struct CodecRule {
  int32_t type = 0;
  int32_t priority = 0;
  int32_t min_width = 0;
  int32_t min_height = 0;
  int32_t max_width = INT32_MAX;
  int32_t max_height = INT32_MAX;
  int32_t min_framerate = 0;
  int32_t max_framerate = INT32_MAX;
  std::vector<EncoderChoice> choices;
};

struct EvaluatedCandidate {
  EncoderChoice choice;
  int32_t min_width = 0;
  int32_t min_height = 0;
  int32_t max_width = INT32_MAX;
  int32_t max_height = INT32_MAX;
  int32_t min_framerate = 0;
  int32_t max_framerate = INT32_MAX;
  int32_t rule_mask = 0;
  int32_t score = 0;
};

// Check results.
enum CodecRuleCheck : int32_t {
  kCodecRuleFits = 0,
  kCodecRuleInvalid = 1,
  kCodecRuleNothingToOffer = 2,
  kCodecRuleOutOfRange = 3,
  kCodecRuleNotBest = 4,
};

class CodecRuleEvaluator {
 public:
  // `capabilities` is the encoder factory's capability map (walked in
  // ascending order of the configurations' hash keys, so that equal inputs
  // give equal rules).
  explicit CodecRuleEvaluator(EncoderCapabilityMap capabilities);
  ~CodecRuleEvaluator();

  bool Evaluate(const std::vector<EncoderChoice>& candidates,
                const CodecRuleInput& input);
  std::pair<bool, EvaluatedCandidate> Best(int32_t width,
                                           int32_t height,
                                           int32_t framerate);
  int32_t Check(int32_t width,
                int32_t height,
                int32_t framerate,
                const EncoderChoice& current) const;
  std::pair<bool, EvaluatedCandidate> FallbackPick() const;
  static bool InRange(const EvaluatedCandidate& entry,
                      int32_t width,
                      int32_t height,
                      int32_t framerate);
  void Reset(const CodecRuleInput& input);
  std::string ToString() const;

  bool valid() const { return valid_; }
  const std::vector<EvaluatedCandidate>& candidates() const {
    return evaluated_;
  }
  const std::vector<CodecRule>& rules() const { return rules_; }
  const CodecRuleInput& input() const { return input_; }

 private:
  void BuildRules();

  std::vector<EvaluatedCandidate> evaluated_;
  std::vector<CodecRule> rules_;
  std::vector<EncoderChoice> last_candidates_;
  bool valid_ = true;
  CodecRuleInput input_;
  // Capability entries sorted by hash key.
  std::vector<std::pair<VideoCodecConfig, EncoderCapability>> capabilities_;
};

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_CODEC_RULE_EVALUATOR_H_
