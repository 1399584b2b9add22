#include "video/quality/nbr_codec_candidate_list.h"

#include <algorithm>
#include <string>

#include "media_engine/context/nbr_global_config.h"

namespace nbr {

namespace nbr_codec_candidate_list {

constexpr uint8_t kH264 = 0;
constexpr uint8_t kVc1 = 1;
constexpr uint8_t kVc1Scc = 5;
constexpr uint8_t kVp8 = 8;
constexpr uint8_t kSw = 1;
constexpr uint8_t kHw = 2;
constexpr uint8_t kBaseline = 2;
constexpr uint8_t kMain = 3;
constexpr uint8_t kHigh = 5;
constexpr uint8_t kVc1Main = 11;
constexpr uint8_t kVp8Main = 80;
constexpr uint8_t kOpenH264 = 2;
constexpr uint8_t kX264 = 3;
constexpr uint8_t kVexoVC0 = 4;
constexpr uint8_t kVtb = 5;
constexpr uint8_t kHwEnc = 6;
constexpr uint8_t kNvenc = 7;
constexpr uint8_t kEngine8 = 8;
constexpr uint8_t kVavenc = 9;
constexpr uint8_t kQsv = 10;
constexpr uint8_t kVc1Enc = 11;
constexpr uint8_t kVc1SccEnc = 12;
constexpr uint8_t kEngine13 = 13;

constexpr int32_t kFast = kEncoderPresetFast;
constexpr int32_t kMedium = kEncoderPresetMedium;
constexpr int32_t kSlow = kEncoderPresetSlow;

EncoderChoice Choice(uint8_t codec,
                     uint8_t impl,
                     uint8_t profile,
                     uint8_t engine,
                     int32_t preset = kMedium) {
  EncoderChoice choice;
  choice.config = MakeVideoCodecConfig(codec, impl, profile, engine);
  choice.preset = preset;
  return choice;
}

void Add(std::vector<EncoderChoice>* out,
         uint8_t codec,
         uint8_t impl,
         uint8_t profile,
         std::initializer_list<uint8_t> engines) {
  for (uint8_t engine : engines)
    out->push_back(Choice(codec, impl, profile, engine));
}

bool HwEligible(const NBRVideoSettings& settings,
                const CodecCandidateLayer& layer) {
  return std::min(layer.state_width, layer.state_height) >=
         static_cast<uint32_t>(settings.hw_encode_min_dimension);
}

bool ServedByAny(const VideoCodecConfig& config,
                 const std::vector<VideoCodecConfig>& list) {
  for (const VideoCodecConfig& other : list) {
    if (EncoderConfigServedBy(config, other))
      return true;
  }
  return false;
}

// The rows of the priority list that cover `pixels`, when the list applies
// (enabled, a known size, a camera source); nullopt when it does not apply.
std::optional<std::vector<const NBRCodecPriorityRow*>> PriorityRows(
    const CodecCandidateInputs& inputs,
    const CodecCandidateLayer& layer) {
  const NBRCodecSelectionSettings& s = inputs.settings->codec_selection;
  const uint32_t pixels = layer.state_width * layer.state_height;
  if (!s.dynamic_codec_params || pixels == 0 || inputs.source_type != 0)
    return std::nullopt;
  std::vector<const NBRCodecPriorityRow*> rows;
  for (const NBRCodecPriorityRow& row : s.codec_priority_list) {
    if (row.min_pixels <= pixels && pixels <= row.max_pixels)
      rows.push_back(&row);
  }
  return rows;
}

}  // namespace nbr_codec_candidate_list

namespace ccl = nbr_codec_candidate_list;

const std::vector<VideoCodecConfig>& FullCameraBaseSet() {
  using namespace ccl;  // NOLINT
  static const std::vector<VideoCodecConfig> set = {
      MakeVideoCodecConfig(kVc1, kHw, kVc1Main, kVtb),
      MakeVideoCodecConfig(kVc1, kHw, kVc1Main, kHwEnc),
      MakeVideoCodecConfig(kVc1, kHw, kVc1Main, kQsv),
      MakeVideoCodecConfig(kVc1, kHw, kMain, kVavenc),
      MakeVideoCodecConfig(kVc1, kHw, kMain, kEngine8),
      MakeVideoCodecConfig(kVc1, kHw, kMain, kNvenc),
      MakeVideoCodecConfig(kVc1, kSw, kVc1Main, kVc1Enc),
      MakeVideoCodecConfig(kH264, kHw, kBaseline, kNvenc),
      MakeVideoCodecConfig(kH264, kHw, kBaseline, kEngine8),
      MakeVideoCodecConfig(kH264, kHw, kBaseline, kQsv),
      MakeVideoCodecConfig(kH264, kHw, kBaseline, kVavenc),
      MakeVideoCodecConfig(kH264, kHw, kBaseline, kVtb),
      MakeVideoCodecConfig(kH264, kHw, kBaseline, kHwEnc),
      MakeVideoCodecConfig(kH264, kSw, kBaseline, kVexoVC0),
      MakeVideoCodecConfig(kH264, kSw, kBaseline, kOpenH264),
      MakeVideoCodecConfig(kH264, kSw, kBaseline, kX264),
      MakeVideoCodecConfig(kVp8, kHw, kVp8Main, kHwEnc),
      MakeVideoCodecConfig(kVp8, kSw, kVp8Main, kEngine13),
  };
  return set;
}

const std::vector<EncoderChoice>& FullCameraMasterTable() {
  using namespace ccl;  // NOLINT
  static const std::vector<EncoderChoice> table = {
      Choice(kVc1, kHw, kVc1Main, kVtb),
      Choice(kVc1, kHw, kVc1Main, kHwEnc),
      Choice(kVc1, kHw, kVc1Main, kQsv),
      Choice(kVc1, kHw, kMain, kVavenc),
      Choice(kVc1, kHw, kMain, kNvenc),
      Choice(kVc1, kHw, kMain, kEngine8),
      Choice(kVc1, kSw, kVc1Main, kVc1Enc, kSlow),
      Choice(kVc1, kSw, kVc1Main, kVc1Enc, kMedium),
      Choice(kVc1, kSw, kVc1Main, kVc1Enc, kFast),
      Choice(kH264, kHw, kHigh, kQsv),
      Choice(kH264, kHw, kBaseline, kQsv),
      Choice(kH264, kHw, kHigh, kNvenc),
      Choice(kH264, kHw, kMain, kNvenc),
      Choice(kH264, kHw, kBaseline, kNvenc),
      Choice(kH264, kHw, kHigh, kEngine8),
      Choice(kH264, kHw, kMain, kEngine8),
      Choice(kH264, kHw, kBaseline, kEngine8),
      Choice(kH264, kHw, kHigh, kVavenc),
      Choice(kH264, kHw, kMain, kVavenc),
      Choice(kH264, kHw, kBaseline, kVavenc),
      Choice(kH264, kHw, kHigh, kVtb),
      Choice(kH264, kHw, kBaseline, kVtb),
      Choice(kH264, kHw, kHigh, kHwEnc),
      Choice(kH264, kHw, kBaseline, kHwEnc),
      Choice(kH264, kSw, kBaseline, kVexoVC0, kSlow),
      Choice(kH264, kSw, kBaseline, kVexoVC0, kMedium),
      Choice(kH264, kSw, kBaseline, kVexoVC0, kFast),
      Choice(kH264, kSw, kHigh, kOpenH264, kMedium),
      Choice(kH264, kSw, kHigh, kOpenH264, kFast),
      Choice(kH264, kSw, kBaseline, kOpenH264, kMedium),
      Choice(kH264, kSw, kBaseline, kOpenH264, kFast),
      Choice(kH264, kSw, kBaseline, kX264, kMedium),
      Choice(kH264, kSw, kBaseline, kX264, kFast),
      Choice(kVp8, kHw, kVp8Main, kHwEnc),
      Choice(kVp8, kSw, kVp8Main, kEngine13),
  };
  return table;
}

int32_t CodecPresetFromConfigName(const std::string& name) {
  int32_t preset = kEncoderPresetFast;
  if (EncoderPresetFromName(name, &preset))
    return preset;
  return EncoderPresetFromName(name);
}

void SupportedFilter(std::vector<EncoderChoice>* list,
                     const std::vector<VideoCodecConfig>& supported) {
  list->erase(std::remove_if(list->begin(), list->end(),
                             [&](const EncoderChoice& choice) {
                               return !ccl::ServedByAny(choice.config,
                                                        supported);
                             }),
              list->end());
}

void PresetFilter(const CodecCandidateInputs& inputs,
                  std::vector<EncoderChoice>* list,
                  const CodecCandidateLayer& layer) {
  const NBRVideoSettings& settings = *inputs.settings;
  const NBRCodecSelectionSettings& s = settings.codec_selection;
  // An absent slowest preset restricts nothing.
  const int32_t openh264 = s.openh264_slowest_preset.value_or(ccl::kSlow);
  const int32_t x264 = s.x264_slowest_preset.value_or(ccl::kSlow);
  const int32_t vexovc0 = s.vexovc0_slowest_preset.value_or(ccl::kSlow);
  const int32_t vexovc1 = s.vexovc1_slowest_preset.value_or(ccl::kSlow);
  const int64_t pixels =
      static_cast<int64_t>(layer.config_width) * layer.config_height;
  auto keep = [&](const EncoderChoice& choice) {
    switch (choice.config.engine) {
      case ccl::kOpenH264:
        return openh264 >= choice.preset;
      case ccl::kX264:
        return x264 >= choice.preset;
      case ccl::kVexoVC0:
        return vexovc0 >= choice.preset;
      case ccl::kVc1Enc: {
        if (vexovc1 < choice.preset)
          return false;
        const std::optional<int32_t>* cap = nullptr;
        if (choice.preset == ccl::kFast)
          cap = &settings.fast_max_pixels;
        else if (choice.preset == ccl::kMedium)
          cap = &settings.medium_max_pixels;
        else if (choice.preset == ccl::kSlow)
          cap = &settings.slow_max_pixels;
        return cap == nullptr || !cap->has_value() || **cap >= pixels;
      }
      default:
        return true;
    }
  };
  list->erase(std::remove_if(
                  list->begin(), list->end(),
                  [&](const EncoderChoice& choice) { return !keep(choice); }),
              list->end());
}

void BuildScreenCastCandidates(const CodecCandidateInputs& inputs,
                               const CodecCandidateLayer& layer,
                               std::vector<EncoderChoice>* out) {
  using namespace ccl;  // NOLINT
  const NBRCodecSelectionSettings& s = inputs.settings->codec_selection;
  const bool hw = HwEligible(*inputs.settings, layer);
  if (hw && s.screen_cast_hw.value_or(true)) {
    Add(out, kVc1, kHw, kMain, {kVavenc});
    Add(out, kVc1, kHw, kVc1Main, {kQsv, kVtb, kHwEnc});
    Add(out, kH264, kHw, kBaseline, {kQsv, kNvenc, kVavenc, kVtb, kHwEnc});
  }
  if (inputs.screen_content && s.screen_vexovc1scc.value_or(false))
    Add(out, kVc1Scc, kSw, kVc1Main, {kVc1SccEnc});
  if (hw && s.screen_vexovc1_hw.value_or(false))
    Add(out, kVc1, kHw, kVc1Main, {kVtb, kHwEnc});
  Add(out, kH264, kSw, kBaseline, {kOpenH264});
  SupportedFilter(out, *inputs.supported);
}

void BuildScreenContentCandidates(const CodecCandidateInputs& inputs,
                                  const CodecCandidateLayer& layer,
                                  std::vector<EncoderChoice>* out) {
  using namespace ccl;  // NOLINT
  const NBRCodecSelectionSettings& s = inputs.settings->codec_selection;
  const bool hw = HwEligible(*inputs.settings, layer);
  const bool hw_preferred =
      layer.implementation_recommendation.value_or(kSw) == kHw;
  if (hw && s.screen_h264_hw.value_or(hw_preferred))
    Add(out, kH264, kHw, kHigh, {kQsv, kNvenc, kVavenc, kVtb, kHwEnc});
  if (hw && s.screen_vexovc1_hw.value_or(hw_preferred)) {
    Add(out, kVc1, kHw, kVc1Main, {kVtb, kHwEnc, kQsv});
    Add(out, kVc1, kHw, kMain, {kVavenc});
  }
  if (s.screen_vexovc1scc.value_or(false))
    Add(out, kVc1Scc, kSw, kVc1Main, {kVc1SccEnc});
  if (s.screen_vexovc1_sw.value_or(false))
    Add(out, kVc1, kSw, kVc1Main, {kVc1Enc});
  Add(out, kH264, kSw, kBaseline, {kOpenH264});
  if (layer.codec_preference.has_value() && *layer.codec_preference == kH264) {
    out->erase(std::remove_if(out->begin(), out->end(),
                              [](const EncoderChoice& choice) {
                                return choice.config.codec_type != kH264;
                              }),
               out->end());
  }
  SupportedFilter(out, *inputs.supported);
}

void BuildScreenVideoCandidates(const CodecCandidateInputs& inputs,
                                const CodecCandidateLayer& layer,
                                std::vector<EncoderChoice>* out) {
  using namespace ccl;  // NOLINT
  const NBRCodecSelectionSettings& s = inputs.settings->codec_selection;
  const bool hw = HwEligible(*inputs.settings, layer);
  const bool hw_encoding = s.hw_encoding.value_or(false);
  if (hw &&
      s.screen_video_vexovc1_hw.value_or(s.vexovc1_hw.value_or(hw_encoding))) {
    if (s.vexovc1_qsv.value_or(false))
      Add(out, kVc1, kHw, kVc1Main, {kQsv});
    Add(out, kVc1, kHw, kVc1Main, {kVtb, kHwEnc});
    Add(out, kVc1, kHw, kMain, {kVavenc});
  }
  if (hw && s.screen_video_h264_hw.value_or(s.h264_hw.value_or(hw_encoding))) {
    if (s.h264_qsv.value_or(false))
      Add(out, kH264, kHw, kHigh, {kQsv});
    if (s.ffmpeg_nvenc.value_or(false))
      Add(out, kH264, kHw, kHigh, {kNvenc});
    Add(out, kH264, kHw, kHigh, {kVavenc, kVtb, kHwEnc});
  }
  if (s.screen_video_vexovc1scc.value_or(false))
    Add(out, kVc1Scc, kSw, kVc1Main, {kVc1SccEnc});
  if (s.screen_video_vexovc1_sw.value_or(s.vexovc1_sw.value_or(false)))
    Add(out, kVc1, kSw, kVc1Main, {kVc1Enc});
  Add(out, kH264, kSw, kBaseline, {kOpenH264});
  SupportedFilter(out, *inputs.supported);
}

void BuildFullCameraCandidates(const CodecCandidateInputs& inputs,
                               const CodecCandidateLayer& layer,
                               std::vector<EncoderChoice>* out) {
  using namespace ccl;  // NOLINT
  const NBRVideoSettings& settings = *inputs.settings;
  const NBRCodecSelectionSettings& s = settings.codec_selection;
  const bool hw = HwEligible(settings, layer);
  const bool hw_encoding = s.hw_encoding.value_or(false);

  // 1. The base set, as far as the factory serves it.
  std::vector<VideoCodecConfig> base;
  base.reserve(FullCameraBaseSet().size());
  for (const VideoCodecConfig& config : FullCameraBaseSet()) {
    if (ServedByAny(config, *inputs.supported))
      base.push_back(config);
  }

  // 2. The layer's preferences.
  std::optional<uint8_t> codec_pref = layer.codec_preference;
  if (codec_pref.has_value() && *codec_pref == kVideoCodecOther)
    codec_pref.reset();
  if (codec_pref.has_value() && *codec_pref == kVc1)
    codec_pref = settings.video_codec_id != 0 ? kVc1 : kH264;
  std::optional<uint8_t> impl_pref = layer.implementation_preference;
  if (impl_pref.has_value() && *impl_pref == 0)
    impl_pref.reset();
  auto remove_from_base = [&base](auto predicate) {
    base.erase(std::remove_if(base.begin(), base.end(), predicate), base.end());
  };
  remove_from_base([&](const VideoCodecConfig& c) {
    return (codec_pref && c.codec_type != *codec_pref) ||
           (impl_pref && c.implementation != *impl_pref);
  });

  // 3. Removal passes; an entry the layer prefers is spared.
  auto preferred = [&](const VideoCodecConfig& c) {
    if (impl_pref) {
      return c.implementation == *impl_pref &&
             (!codec_pref || c.codec_type == *codec_pref);
    }
    if (codec_pref)
      return c.codec_type == *codec_pref && c.implementation == kSw;
    return false;
  };
  auto remove_unless_preferred = [&](auto predicate) {
    remove_from_base([&](const VideoCodecConfig& c) {
      return predicate(c) && !preferred(c);
    });
  };
  if (hw && s.vexovc1_hw.value_or(hw_encoding)) {
    if (!s.vexovc1_qsv.value_or(true)) {
      remove_unless_preferred([](const VideoCodecConfig& c) {
        return c.codec_type == kVc1 && c.engine == kQsv;
      });
    }
  } else {
    remove_unless_preferred([](const VideoCodecConfig& c) {
      return c.codec_type == kVc1 && c.implementation == kHw;
    });
  }
  if (!s.vexovc1_sw.value_or(true)) {
    remove_unless_preferred([](const VideoCodecConfig& c) {
      return c.codec_type == kVc1 && c.implementation == kSw;
    });
  }
  if (!s.x264.value_or(false)) {
    remove_unless_preferred(
        [](const VideoCodecConfig& c) { return c.engine == kX264; });
  }
  if (!s.vexovc0.value_or(false)) {
    remove_unless_preferred(
        [](const VideoCodecConfig& c) { return c.engine == kVexoVC0; });
  }
  if (hw && s.h264_hw.value_or(hw_encoding)) {
    if (!s.ffmpeg_nvenc.value_or(true)) {
      remove_unless_preferred(
          [](const VideoCodecConfig& c) { return c.engine == kNvenc; });
    }
    if (!s.engines_8_9.value_or(true)) {
      remove_unless_preferred(
          [](const VideoCodecConfig& c) { return c.engine == kEngine8; });
      remove_unless_preferred(
          [](const VideoCodecConfig& c) { return c.engine == kVavenc; });
    }
    if (!s.h264_qsv.value_or(true)) {
      remove_unless_preferred([](const VideoCodecConfig& c) {
        return c.codec_type == kH264 && c.engine == kQsv;
      });
    }
  } else {
    remove_unless_preferred([](const VideoCodecConfig& c) {
      return c.codec_type == kH264 && c.implementation == kHw;
    });
  }

  // 4. The priority list narrows the base set; no covering row empties it.
  const auto rows = PriorityRows(inputs, layer);
  if (rows.has_value()) {
    std::vector<VideoCodecConfig> named;
    for (const NBRCodecPriorityRow* row : *rows)
      named.push_back(VideoCodecConfigFromName(row->codec));
    remove_from_base(
        [&](const VideoCodecConfig& c) { return !ServedByAny(c, named); });
  }

  // 5. The master table's entries that the remaining base set serves.
  for (const EncoderChoice& entry : FullCameraMasterTable()) {
    if (ServedByAny(entry.config, base))
      out->push_back(entry);
  }

  // 6. High profiles only when switched on.
  const bool hw_hp = s.h264_hw_hp.value_or(hw_encoding);
  const bool sw_hp = s.h264_sw_hp.value_or(false);
  out->erase(std::remove_if(out->begin(), out->end(),
                            [&](const EncoderChoice& e) {
                              const VideoCodecConfig& c = e.config;
                              if (c.codec_type != kH264 || c.profile != kHigh)
                                return false;
                              return (c.implementation == kHw && !hw_hp) ||
                                     (c.implementation == kSw && !sw_hp);
                            }),
             out->end());

  // 7. The priority rows select exact choices (they do not reorder).
  if (rows.has_value()) {
    std::vector<EncoderChoice> allowed;
    for (const NBRCodecPriorityRow* row : *rows) {
      EncoderChoice choice;
      choice.config = VideoCodecConfigFromName(row->codec);
      choice.preset = EncoderPresetFromName(row->codec_preset);
      allowed.push_back(choice);
    }
    out->erase(std::remove_if(out->begin(), out->end(),
                              [&](const EncoderChoice& e) {
                                return std::find(allowed.begin(), allowed.end(),
                                                 e) == allowed.end();
                              }),
               out->end());
  }

  // 8.
  PresetFilter(inputs, out, layer);
}

}  // namespace nbr
