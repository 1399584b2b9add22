#include "video/quality/nbr_codec_rule_evaluator.h"

#include <algorithm>

namespace nbr {

namespace nbr_codec_rule_evaluator {

constexpr int32_t kSvcPriority = 80;
constexpr int32_t kRoiPriority = 70;
constexpr int32_t kFallbackPriority = 10;

bool Holds(const CodecRule& rule, const EncoderChoice& choice) {
  return std::find(rule.choices.begin(), rule.choices.end(), choice) !=
         rule.choices.end();
}

void AppendPresets(const VideoCodecConfig& config,
                   const EncoderCapability& capability,
                   std::vector<EncoderChoice>* out) {
  for (int32_t preset : capability.presets)
    out->push_back(EncoderChoice{config, preset});
}

}  // namespace nbr_codec_rule_evaluator

namespace cre = nbr_codec_rule_evaluator;

CodecRuleEvaluator::CodecRuleEvaluator(EncoderCapabilityMap capabilities)
    : capabilities_(capabilities.begin(), capabilities.end()) {
  std::sort(capabilities_.begin(), capabilities_.end(),
            [](const auto& a, const auto& b) {
              return VideoCodecConfigHash(a.first) <
                     VideoCodecConfigHash(b.first);
            });
}

CodecRuleEvaluator::~CodecRuleEvaluator() = default;

void CodecRuleEvaluator::Reset(const CodecRuleInput& input) {
  evaluated_.clear();
  rules_.clear();
  input_ = input;
}

void CodecRuleEvaluator::BuildRules() {
  if (input_.svc) {
    CodecRule rule;
    rule.type = kCodecRuleSvc;
    rule.priority = cre::kSvcPriority;
    rule.min_framerate = input_.svc_min_framerate;
    for (const auto& entry : capabilities_) {
      if (entry.second.max_temporal_layers > 1)
        cre::AppendPresets(entry.first, entry.second, &rule.choices);
    }
    rules_.push_back(std::move(rule));
  }
  if (input_.roi) {
    CodecRule rule;
    rule.type = kCodecRuleRoi;
    rule.priority = cre::kRoiPriority;
    rule.min_framerate = input_.roi_min_framerate;
    if (input_.hardware_for_roi) {
      for (const EncoderChoice& choice : last_candidates_) {
        if (choice.config.implementation == kVideoCodecImplHardware)
          rule.choices.push_back(choice);
      }
    }
    for (const auto& entry : capabilities_) {
      if (entry.second.roi)
        cre::AppendPresets(entry.first, entry.second, &rule.choices);
    }
    rules_.push_back(std::move(rule));
  }
  if (input_.fallback) {
    CodecRule rule;
    rule.type = kCodecRuleFallback;
    rule.priority = cre::kFallbackPriority;
    for (const EncoderChoice& choice : last_candidates_) {
      if (choice.config.implementation == kVideoCodecImplHardware)
        rule.choices.push_back(choice);
    }
    rule.choices.push_back(
        EncoderChoice{MakeVideoCodecConfig(0, kVideoCodecImplSoftware, 2,
                                           kVideoEngineOpenH264),
                      kEncoderPresetMedium});
    rules_.push_back(std::move(rule));
  }
  std::stable_sort(rules_.begin(), rules_.end(),
                   [](const CodecRule& a, const CodecRule& b) {
                     return a.priority > b.priority;
                   });
}

bool CodecRuleEvaluator::Evaluate(const std::vector<EncoderChoice>& candidates,
                                  const CodecRuleInput& input) {
  last_candidates_ = candidates;
  evaluated_.clear();
  rules_.clear();
  input_ = input;
  BuildRules();
  const int32_t rule_count = static_cast<int32_t>(rules_.size());
  for (const EncoderChoice& choice : candidates) {
    EvaluatedCandidate entry;
    entry.choice = choice;
    bool first = true;
    for (const CodecRule& rule : rules_) {
      if (!cre::Holds(rule, choice))
        continue;
      entry.min_width = std::max(entry.min_width, rule.min_width);
      entry.min_height = std::max(entry.min_height, rule.min_height);
      entry.max_width = std::min(entry.max_width, rule.max_width);
      entry.max_height = std::min(entry.max_height, rule.max_height);
      entry.min_framerate = std::max(entry.min_framerate, rule.min_framerate);
      entry.max_framerate = std::min(entry.max_framerate, rule.max_framerate);
      entry.rule_mask |= rule.type;
      entry.score += first ? rule.priority * rule_count : rule.priority;
      first = false;
    }
    evaluated_.push_back(entry);
  }
  std::stable_sort(
      evaluated_.begin(), evaluated_.end(),
      [](const EvaluatedCandidate& a, const EvaluatedCandidate& b) {
        return a.score > b.score;
      });
  return true;
}

bool CodecRuleEvaluator::InRange(const EvaluatedCandidate& entry,
                                 int32_t width,
                                 int32_t height,
                                 int32_t framerate) {
  return entry.min_width <= width && width <= entry.max_width &&
         entry.min_height <= height && height <= entry.max_height &&
         entry.min_framerate <= framerate && framerate <= entry.max_framerate;
}

int32_t CodecRuleEvaluator::Check(int32_t width,
                                  int32_t height,
                                  int32_t framerate,
                                  const EncoderChoice& current) const {
  if (!valid_)
    return kCodecRuleInvalid;
  if (evaluated_.empty() || evaluated_.front().score <= 0)
    return kCodecRuleNothingToOffer;
  const EvaluatedCandidate& best = evaluated_.front();
  if (current != best.choice)
    return kCodecRuleNotBest;
  if (!InRange(best, width, height, framerate))
    return kCodecRuleOutOfRange;
  return kCodecRuleFits;
}

std::pair<bool, EvaluatedCandidate> CodecRuleEvaluator::FallbackPick() const {
  for (const CodecRule& rule : rules_) {
    if (rule.type != kCodecRuleFallback)
      continue;
    for (const EncoderChoice& choice : rule.choices) {
      for (const EvaluatedCandidate& entry : evaluated_) {
        if (entry.choice == choice && entry.score >= 1)
          return {true, entry};
      }
    }
  }
  return {false, EvaluatedCandidate()};
}

std::pair<bool, EvaluatedCandidate>
CodecRuleEvaluator::Best(int32_t width, int32_t height, int32_t framerate) {
  if (!valid_ || evaluated_.empty() || evaluated_.front().score <= 0)
    return {false, EvaluatedCandidate()};
  const EvaluatedCandidate& best = evaluated_.front();
  if (InRange(best, width, height, framerate))
    return {true, best};
  valid_ = false;
  // Without a fallback rule (only Reset can leave the flag without one) the
  // search below finds nothing.
  if (!input_.fallback)
    return {false, EvaluatedCandidate()};
  return FallbackPick();
}

std::string CodecRuleEvaluator::ToString() const {
  std::string text;
  for (const EvaluatedCandidate& e : evaluated_) {
    text += EncoderChoiceShortText(e.choice) + "{{" +
            std::to_string(e.min_width) + "*" + std::to_string(e.min_height) +
            "," + std::to_string(e.max_width) + "*" +
            std::to_string(e.max_height) + "},{" +
            std::to_string(e.min_framerate) + "," +
            std::to_string(e.max_framerate) + "}," +
            std::to_string(e.rule_mask) + "," + std::to_string(e.score) + "} ";
  }
  return text;
}

}  // namespace nbr
