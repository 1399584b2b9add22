#include "audio/nbr_audio_peltra_audio_effect_impl.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/rtc/logging.h"

namespace nbr {

namespace peltra_presets {

using Json = nlohmann::json;

constexpr const char* kVersion = "13.0.0";

Json Bus(bool active) {
  return Json{{"audio_channels_layout", "Mono"}, {"is_active", active}};
}

// A mono processor node. `side_chain`: a second, inactive input (compressors
// and the gate); `with_buses`: false for processors without audio buses.
Json Processor(const std::string& id,
               const std::string& name,
               Json parameters,
               bool side_chain = false,
               bool with_buses = true) {
  Json state{{"parameters", std::move(parameters)}, {"version", kVersion}};
  Json buses{{"inputs", Json::array()}, {"outputs", Json::array()}};
  if (with_buses) {
    buses["inputs"].push_back(Bus(true));
    if (side_chain)
      buses["inputs"].push_back(Bus(false));
    buses["outputs"].push_back(Bus(true));
  }
  return Json{{"node_id", id},
              {"node_type", "processor_node"},
              {"version", kVersion},
              {"processor_name", name},
              {"processor_state", std::move(state)},
              {"processor_audio_buses_configuration", std::move(buses)}};
}

Json Connection(const std::string& from,
                int from_port,
                const std::string& to,
                int to_port,
                const char* type = "audio") {
  return Json{{"upstream_node_id", from},
              {"upstream_port_index", from_port},
              {"downstream_node_id", to},
              {"downstream_port_index", to_port},
              {"port_type", type}};
}

Json Port(int index,
          const char* direction,
          const char* type,
          const std::string& internal,
          int internal_port) {
  return Json{{"port_index", index},
              {"port_direction", direction},
              {"port_type", type},
              {"internal_node_id", internal},
              {"internal_node_port_index", internal_port}};
}

Json Container(const std::string& id,
               Json nodes,
               Json connections,
               Json ports) {
  return Json{{"node_id", id},
              {"node_type", "graph_container_node"},
              {"version", kVersion},
              {"nodes", std::move(nodes)},
              {"connections", std::move(connections)},
              {"ports", std::move(ports)}};
}

// Nodes run one after the other: audio input 0 into the first, output 0
// from the last.
Json Chain(const std::string& id, std::vector<Json> nodes) {
  Json connections = Json::array();
  for (size_t i = 1; i < nodes.size(); ++i) {
    connections.push_back(
        Connection(nodes[i - 1]["node_id"], 0, nodes[i]["node_id"], 0));
  }
  const std::string first = nodes.front()["node_id"];
  const std::string last = nodes.back()["node_id"];
  Json ports = Json::array({Port(0, "input", "audio", first, 0),
                            Port(0, "output", "audio", last, 0)});
  return Container(id, Json(std::move(nodes)),
                   connections.empty() ? Json(nullptr) : connections,
                   std::move(ports));
}

std::string SnakeCase(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= 'A' && c <= 'Z') {
      if (i > 0)
        out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

// A processor of a device chain: {name, parameters, side chain}.
struct Device {
  std::string name;
  Json parameters;
  bool side_chain = false;
};

Json DeviceChain(const std::vector<Device>& devices) {
  std::vector<Json> nodes;
  for (size_t i = 0; i < devices.size(); ++i) {
    const std::string id =
        std::to_string(i) + "_vuzezavo_" + SnakeCase(devices[i].name);
    nodes.push_back(Processor(id, devices[i].name, devices[i].parameters,
                              devices[i].side_chain));
  }
  return Chain("0_device_chain", std::move(nodes));
}

Json GainAndPan(const std::string& id) {
  return Processor(id, "GainAndPan", Json{{"Gain dB", 0}, {"Pan", 0}});
}

Device Filter(const char* mode,
              double cutoff,
              double gain_db = 0,
              double resonance = 1) {
  return Device{"Filter", Json{{"Filter Mode", mode},
                               {"Cutoff Freq", cutoff},
                               {"Gain dB", gain_db},
                               {"Resonance", resonance},
                               {"Morph", 0}}};
}

Device PitchShifter(double ratio,
                    const char* mode = "Moderate",
                    const char* interpolation = "Lagrange4") {
  return Device{"TimeDomainPitchShifter",
                Json{{"Pitch Ratio", ratio},
                     {"Mode", mode},
                     {"Interpolation Mode", interpolation},
                     {"Mono Input", true}}};
}

Device Limiter(double release) {
  return Device{"Limiter", Json{{"Ceiling dB", -0.3},
                                {"Release", release},
                                {"Input Gain dB", 0},
                                {"Lookahead", 0},
                                {"Audition Unity Gain", false},
                                {"Bypass", false}}};
}

Device Echo(double delay,
            double feedback,
            double gain_db,
            double tap2_delay,
            double tap2_feedback) {
  return Device{"Echo", Json{{"Tap 1 Delay", delay},
                             {"Tap 1 Feedback", feedback},
                             {"Tap 1 Gain dB", gain_db},
                             {"Tap 1 Pan", 0},
                             {"Tap 1 Sync", false},
                             {"Tap 1 Bypass", false},
                             {"Tap 2 Delay", tap2_delay},
                             {"Tap 2 Feedback", tap2_feedback},
                             {"Tap 2 Pan", 0},
                             {"Tap 2 Sync", true},
                             {"Tap 2 Bypass", true},
                             {"Dry Gain dB", 0},
                             {"Dry Pan", 0},
                             {"Dry Bypass", false},
                             {"HPF Frequency", 20},
                             {"LPF Frequency", 20000},
                             {"HPF Is Active", false},
                             {"LPF Is Active", false},
                             {"HPF Resonance", 1},
                             {"LPF Resonance", 1}}};
}

struct ReverbValues {
  double decay;
  double damp;
  double wet_mix;
  double wet_gain = 0;
  double hp_freq = 20;
  bool hp_active = false;
  double hp_res = 1;
  double lp_freq = 20000;
  bool lp_active = false;
  double lp_res = 1;
  double mono_width = 1;
};

Device Reverb(const ReverbValues& v) {
  return Device{"Reverb", Json{{"Decay Time", v.decay},
                               {"Damp", v.damp},
                               {"Wet Mix", v.wet_mix},
                               {"Wet Gain", v.wet_gain},
                               {"Wet HP Freq", v.hp_freq},
                               {"Wet HP Bypass", !v.hp_active},
                               {"Wet HP Res", v.hp_res},
                               {"Wet LP Freq", v.lp_freq},
                               {"Wet LP Bypass", !v.lp_active},
                               {"Wet LP Res", v.lp_res},
                               {"Wet Mono Width", v.mono_width},
                               {"Mod Depth", 0},
                               {"Mod Rate", 0.01}}};
}

Device Compressor(double threshold,
                  double ratio,
                  double knee,
                  double attack,
                  double release,
                  bool makeup) {
  return Device{"Compressor",
                Json{{"Threshold dB", threshold},
                     {"Ratio", ratio},
                     {"Knee dB", knee},
                     {"Attack", attack},
                     {"Release", release},
                     {"Auto Makeup Gain", makeup},
                     {"Output Gain dB", 0},
                     {"Lookahead", 0},
                     {"Use External Sidechain", false}},
                true};
}

// The frame shared by presets 1 to 5, 101, 102 and 105.
Json TrackFrame(const std::vector<Device>& devices) {
  Json track = Container(
      "0_audio_track_vodu",
      Json::array({DeviceChain(devices), GainAndPan("1_gain_and_pan")}),
      Json::array({Connection("0_device_chain", 0, "1_gain_and_pan", 0)}),
      Json::array({Port(0, "input", "audio", "0_device_chain", 0),
                   Port(0, "output", "audio", "1_gain_and_pan", 0)}));

  // The mixer and through states keep their buses as the processors write
  // them: one list of supported layouts per bus.
  const Json mono_buses{{"inputs", Json::array({Json::array({"Mono"})})},
                        {"outputs", Json::array({Json::array({"Mono"})})}};
  Json mixer = Processor("0_mixer", "Mixer", Json::object());
  mixer["processor_state"]["audio_buses"] = mono_buses;
  Json through = Processor("0_through", "Through", Json::object());
  through["processor_state"]["audio_buses"] = mono_buses;
  Json through_chain = Chain("1_device_chain", {through});
  Json transform =
      Processor("0_parameter_change_transform", "ParameterChangeTransform",
                Json::object(), false, false);
  // The transform table as the processor writes it: per input parameter its
  // list of output parameters and curves.
  transform["processor_state"]["transforms"] = Json::array(
      {Json{{"input_parameter_index", -1},
            {"transforms",
             Json::array({Json{
                 {"output_parameter_index", 0},
                 {"transform_curve",
                  Json::array({Json::array({0.0, 0.0}),
                               Json::array({1.0, 0.4444444444444444})})}}})}}});
  Json device_graph = Container(
      "2_device_graph", Json::array({transform, GainAndPan("1_gain_and_pan")}),
      Json::array({Connection("0_parameter_change_transform", 0,
                              "1_gain_and_pan", 0, "parameter_change")}),
      Json::array({Port(0, "input", "audio", "1_gain_and_pan", 0),
                   Port(1, "input", "parameter_change",
                        "0_parameter_change_transform", 0),
                   Port(0, "output", "audio", "1_gain_and_pan", 0)}));
  Json master = Container(
      "1_master_track", Json::array({mixer, through_chain, device_graph}),
      Json::array({Connection("0_mixer", 0, "1_device_chain", 0),
                   Connection("1_device_chain", 0, "2_device_graph", 0)}),
      Json::array({Port(0, "input", "audio", "0_mixer", 0),
                   Port(1, "input", "parameter_change", "2_device_graph", 1),
                   Port(0, "output", "audio", "2_device_graph", 0)}));
  return Container(
      "unknown", Json::array({track, master}),
      Json::array({Connection("0_audio_track_vodu", 0, "1_master_track", 0)}),
      Json::array({Port(0, "input", "audio", "0_audio_track_vodu", 0),
                   Port(1, "input", "parameter_change", "1_master_track", 1),
                   Port(0, "output", "audio", "1_master_track", 0)}));
}

// A flat graph: named processors in a row inside the top container.
Json Flat(const std::vector<std::pair<std::string, Device>>& devices) {
  std::vector<Json> nodes;
  for (const auto& entry : devices) {
    nodes.push_back(Processor(entry.first, entry.second.name,
                              entry.second.parameters,
                              entry.second.side_chain));
  }
  return Chain("unknown", std::move(nodes));
}

std::map<int32_t, std::string> Build() {
  std::map<int32_t, std::string> presets;
  presets[1] = TrackFrame({Filter("Bell", 4000, 5), PitchShifter(0.74),
                           Filter("HighPass", 100), Limiter(500)})
                   .dump();
  presets[2] = TrackFrame({PitchShifter(1.25), Limiter(1)}).dump();
  presets[3] = TrackFrame({Filter("Bell", 4000, 5), PitchShifter(1.5),
                           Filter("HighPass", 200), Limiter(1)})
                   .dump();
  presets[4] = TrackFrame({Device{"Vibrato", Json{{"Depth Semitone", 1.81},
                                                  {"Rate Hz", 6},
                                                  {"Wetness", 1}}},
                           Limiter(1)})
                   .dump();
  presets[5] =
      TrackFrame({Device{"Gate",
                         Json{{"Threshold dB", -45},
                              {"Attack Time ms", 3.5},
                              {"Hold Time ms", 10},
                              {"Release Time ms", 15},
                              {"Noise Floor dB", -40},
                              {"Hysteresis dB", 0},
                              {"Look Ahead", "10 ms"}},
                         true},
                  Filter("Bell", 127, 4, 0.24), Filter("Bell", 826, 5.36, 0.74),
                  Echo(0.00115, 0.7, 0, 0.001, 0.59756), Limiter(500)})
          .dump();
  ReverbValues hall{3.9415, 0.2, 0.1};
  hall.hp_freq = 700;
  hall.hp_active = true;
  presets[101] =
      TrackFrame({Echo(0.05, 0.6, -10, 0.001, 0), Reverb(hall), Limiter(1)})
          .dump();
  ReverbValues room{2.4, 0.2, 0.13};
  room.mono_width = 0;
  presets[102] = TrackFrame({Filter("HighPass", 300), Filter("Bell", 100, 7),
                             Filter("Bell", 410, -6, 1.5),
                             Filter("LowPass", 5000), Reverb(room)})
                     .dump();
  ReverbValues church{2.4, 0.5, 0.17562};
  presets[103] = Flat({{"filter", Filter("LowShelf", 400, -4)},
                       {"reverb", Reverb(church)},
                       {"limiter", Limiter(500)}})
                     .dump();
  ReverbValues warm{1.3493, 0.5, 0.28767};
  warm.wet_gain = -8.3836;
  warm.hp_freq = 68.435;
  warm.hp_res = 0.27624;
  warm.lp_freq = 9381.3;
  warm.lp_active = true;
  warm.lp_res = 0.88233;
  Json warm_chain = DeviceChain(
      {Compressor(-17.26, 2.0685, 18, 17.128, 69.466, true),
       Filter("HighPass", 42.638, 0, 0.3693), Filter("Bell", 120.74, 0, 1.4665),
       Filter("Bell", 1877.7, 3.0137, 0.45914),
       Device{"Chorus", Json{{"Delay", 2.9041},
                             {"Depth", 3.2192},
                             {"Rate", 0.82192},
                             {"Feedback", 0},
                             {"Wetness", 0.38356},
                             {"Mono Phase Offset", 1}}},
       Reverb(warm), Compressor(-2.8767, 30.918, 18, 0.005, 1, false)});
  Json warm_track =
      Container("0_audio_track_warm", Json::array({warm_chain}), nullptr,
                Json::array({Port(0, "input", "audio", "0_device_chain", 0),
                             Port(0, "output", "audio", "0_device_chain", 0)}));
  presets[104] =
      Container(
          "unknown", Json::array({warm_track}), nullptr,
          Json::array({Port(0, "input", "audio", "0_audio_track_warm", 0),
                       Port(0, "output", "audio", "0_audio_track_warm", 0)}))
          .dump();
  presets[105] =
      TrackFrame({Filter("HighPass", 250), Filter("Bell", 2700, 5, 1.3),
                  Filter("LowPass", 3750), Limiter(500)})
          .dump();
  presets[6] =
      Flat({{"pitch_shifter", PitchShifter(0.49004, "HighQuality", "Linear")},
            {"compressor", Compressor(-18.031, 5.4642, 6, 0.25, 100, true)}})
          .dump();
  return presets;
}

}  // namespace peltra_presets

PeltraVoiceEffect::~PeltraVoiceEffect() {
  DestroyGraph();
}

std::map<int32_t, std::string> PeltraVoiceEffect::PresetTexts() {
  static const std::map<int32_t, std::string>* texts =
      new std::map<int32_t, std::string>(peltra_presets::Build());
  return *texts;
}

void PeltraVoiceEffect::FreeBuffers() {
  in_storage_.clear();
  out_storage_.clear();
  in_pointers_.clear();
  out_pointers_.clear();
  in_buffer_ = peltra::PeltraCoreAudioBuffer{0, 0, 0, nullptr};
  out_buffer_ = peltra::PeltraCoreAudioBuffer{0, 0, 0, nullptr};
  in_block_.data = nullptr;
  out_block_.data = nullptr;
}

int32_t PeltraVoiceEffect::CreateGraph(int32_t sample_rate,
                                       int32_t frame_size,
                                       int32_t type) {
  sample_rate_ = sample_rate;
  frame_size_ = frame_size;
  type_ = type;
  active_preset_ = type;
  pitch_votes_ = 0;
  presets_ = PresetTexts();
  auto preset = presets_.find(type);
  if (preset == presets_.end())
    return -1;
  peltra::PeltraCoreGraphSource source{preset->second.c_str(), 0, nullptr};
  const int32_t created = peltra::PeltraCoreCreateHandleByIdentify(
      &handle_, peltra::kPeltraIdentifyGraph, &source);
  if (created != 0) {
    RTC_LOG(LS_ERROR) << "peltra audio effect create failed " << created;
    handle_ = nullptr;
    return -1;
  }
  peltra::PeltraCorePrepareSettings format{static_cast<uint32_t>(sample_rate),
                                           frame_size};
  peltra::PeltraCoreProperty property{peltra::kPeltraPropertyTypeFormat,
                                      peltra::kPeltraPropertyFormat, 0, &format,
                                      sizeof(format)};
  const int32_t set = peltra::PeltraCoreSetPropertyById(
      handle_, peltra::kPeltraPropertyFormat, &property);
  if (set != 0) {
    RTC_LOG(LS_ERROR) << "peltra audio effect set property failed " << set;
    return -1;
  }
  FreeBuffers();
  for (int32_t c = 0; c < channels_; ++c) {
    in_storage_.emplace_back(static_cast<size_t>(frame_size), 0.0f);
    out_storage_.emplace_back(static_cast<size_t>(frame_size), 0.0f);
  }
  for (int32_t c = 0; c < channels_; ++c) {
    in_pointers_.push_back(in_storage_[c].data());
    out_pointers_.push_back(out_storage_[c].data());
  }
  in_buffer_ = peltra::PeltraCoreAudioBuffer{static_cast<uint32_t>(channels_),
                                             static_cast<uint32_t>(frame_size),
                                             0, in_pointers_.data()};
  out_buffer_ = peltra::PeltraCoreAudioBuffer{static_cast<uint32_t>(channels_),
                                              static_cast<uint32_t>(frame_size),
                                              0, out_pointers_.data()};
  in_block_.data = &in_buffer_;
  out_block_.data = &out_buffer_;
  return 0;
}

int32_t PeltraVoiceEffect::DestroyGraph() {
  peltra::PeltraCoreDestroyHandle(handle_);
  handle_ = nullptr;
  peltra::PeltraCoreDestroyHandle(pitch_handle_);
  pitch_handle_ = nullptr;
  FreeBuffers();
  return 0;
}

int32_t PeltraVoiceEffect::SetType(int32_t type) {
  if (type == type_)
    return 0;
  pitch_votes_ = 0;
  if (type_ >= 100) {
    DestroyGraph();
    return CreateGraph(sample_rate_, frame_size_, type);
  }
  type_ = type;
  if (handle_ == nullptr)
    return -1;
  return SwapGraph(type);
}

int32_t PeltraVoiceEffect::SwapGraph(int32_t id) {
  active_preset_ = id;
  auto preset = presets_.find(id);
  if (preset == presets_.end()) {
    RTC_LOG(LS_WARNING) << "peltra SET TYPE error: no preset " << id;
    DestroyGraph();
    return -1;
  }
  peltra::PeltraCoreGraphSource source{preset->second.c_str(), 0, nullptr};
  peltra::PeltraCoreProperty property{peltra::kPeltraPropertyTypeGraph,
                                      peltra::kPeltraPropertyGraph, 0, &source,
                                      sizeof(source)};
  const int32_t result = peltra::PeltraCoreSetPropertyById(
      handle_, peltra::kPeltraPropertyGraph, &property);
  if (result != 0) {
    RTC_LOG(LS_ERROR) << "peltra SET TYPE error " << result;
    DestroyGraph();
    return result;
  }
  return 0;
}

int32_t PeltraVoiceEffect::Process(int16_t* samples, int32_t frames) {
  if (type_ == 0 || type_ == 100)
    return 0;
  if (samples == nullptr || frames <= 0)
    return -1;
  if (frames != frame_size_ || handle_ == nullptr) {
    DestroyGraph();
    const int32_t created = CreateGraph(sample_rate_, frames, type_);
    if (created != 0) {
      RTC_LOG(LS_ERROR) << "create handler error " << created;
      return -1;
    }
  }
  float* in = in_pointers_[0];
  for (int32_t i = 0; i < frames; ++i)
    in[i] = samples[i] / 32767.0f;
  const int32_t result =
      peltra::PeltraCoreProcess(handle_, &in_block_, &out_block_);
  if (result != 0) {
    RTC_LOG(LS_ERROR) << "peltra process error " << result;
    return -1;
  }
  const float* out = out_pointers_[0];
  for (int32_t i = 0; i < frames; ++i) {
    const float v = out[i] * 32767.0f;
    samples[i] =
        static_cast<int16_t>(std::min(32767.0f, std::max(-32768.0f, v)));
  }
  if (type_ == 1) {
    if (pitch_votes_ >= -vote_limit_ && pitch_votes_ <= vote_limit_)
      AnalyzePitch();
    if (pitch_votes_ >= vote_limit_ && active_preset_ != 6)
      SwapGraph(6);
  }
  return 0;
}

void PeltraVoiceEffect::AnalyzePitch() {
  if (pitch_handle_ == nullptr) {
    peltra::PeltraCoreExtractorSettings config{sample_rate_, 1};
    const int32_t created = peltra::PeltraCoreCreateHandleByIdentify(
        &pitch_handle_, peltra::kPeltraIdentifyPitchExtractor, &config);
    if (created != 0) {
      RTC_LOG(LS_ERROR) << "create pitch handler error " << created;
      pitch_handle_ = nullptr;
    }
    return;
  }
  if (peltra::PeltraCoreProcess(pitch_handle_, &in_block_, nullptr) != 0)
    return;
  peltra::PeltraCoreProperty property{0, peltra::kPeltraPropertyResults, 0,
                                      nullptr, 0};
  if (peltra::PeltraCoreGetPropertyById(
          pitch_handle_, peltra::kPeltraPropertyResults, &property) != 0) {
    return;
  }
  const auto* features =
      static_cast<const peltra::PeltraCoreFeatureSet*>(property.data);
  float pitch = 0;
  for (int32_t i = 0; features != nullptr && features->features != nullptr &&
                      i < features->featureCount;
       ++i) {
    const peltra::PeltraCoreFeature& feature = features->features[i];
    if (feature.featureId == peltra::kPeltraResultPitchHz &&
        feature.frameCount > 0 && feature.frames != nullptr &&
        feature.frames[0].valueCount > 0 &&
        feature.frames[0].values != nullptr) {
      pitch = feature.frames[0].values[0];
    }
  }
  if (pitch > kHighPitchHz)
    ++pitch_votes_;
  else if (pitch > 0)
    --pitch_votes_;
  peltra::PeltraCorePropertyRelease(&property);
}

}  // namespace nbr
