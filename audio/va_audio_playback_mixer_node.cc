#include "audio/va_audio_playback_mixer_node.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <utility>

#include "audio/node/nbr_audio_node_context.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"

namespace nbr {

namespace playback_mixer_internal {

std::atomic<int64_t> g_ear_monitor_overflows{0};

int32_t PortKind(const NBRPortParams& params, uint32_t key) {
  auto it = params.find(key);
  return it != params.end() ? it->second.AsInt32() : -1;
}

NBRAudioFrame* FrameOfBuffer(const std::unique_ptr<NBRBuffer>& buffer) {
  if (buffer == nullptr || buffer->kind() != kRawAudio ||
      buffer->memories().empty()) {
    return nullptr;
  }
  return NBRAudioFrameMemory::FrameOf(buffer->memory(0));
}

}  // namespace playback_mixer_internal

using playback_mixer_internal::FrameOfBuffer;
using playback_mixer_internal::PortKind;

VaeAudioPlaybackMixerNode::VaeAudioPlaybackMixerNode(
    NBRNodeFactory* owner_factory)
    : NBRNode(owner_factory),
      ducking_rtf_meter_(std::make_unique<AudioRtfMeter>()) {
  set_name("audio_playback_mix");
  ear_monitor_pool_.Reserve(1);
  screen_pool_.Reserve(2);
  voice_list_.reserve(4);
  music_list_.reserve(2);
  output_list_.reserve(3);
  gains_.reserve(480);
}

VaeAudioPlaybackMixerNode::~VaeAudioPlaybackMixerNode() = default;

int64_t VaeAudioPlaybackMixerNode::ear_monitor_overflows() {
  return playback_mixer_internal::g_ear_monitor_overflows.load();
}

size_t VaeAudioPlaybackMixerNode::ear_monitor_queue_capacity() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return ear_monitor_queue ? ear_monitor_queue->capacity() : 0;
}

void VaeAudioPlaybackMixerNode::set_context_reader(ContextReader reader) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  context_reader_ = std::move(reader);
}

VaePlaybackMixContext* VaeAudioPlaybackMixerNode::context() {
  if (context_reader_)
    return context_reader_(pipeline());
  AudioPipelineContext* composite = NodeCompositeContext(pipeline());
  if (composite == nullptr)
    return nullptr;
  composite_context_.attach(composite);
  return &composite_context_;
}

VaePlaybackMixConfig VaeCompositePlaybackMixContext::config() {
  VaePlaybackMixConfig config;
  vexo::VaeAudioContext* context = context_.load();
  if (context == nullptr)
    return config;
  const vexo::VaeMixingPipelineContext& mixing = context->mixing;
  const vexo::VaeAudioOutputPipelineContext& output =
      context->audio_output_pipeline_context;
  config.headset_on = mixing.headset_on.load();
  config.ear_monitor_route = mixing.ear_monitor_route.load();
  const int32_t reference_mode = mixing.reference_mode.load();
  if (reference_mode >= 0)
    config.reference_mode = reference_mode;
  // The engine's worker rewrites the playout settings on stream updates.
  std::lock_guard<std::mutex> lock(context->settings_mutex);
  config.playout_sample_rate = output.play_sample_rate;
  config.playout_channels = output.play_channels;
  config.headset_monitor_gain = output.headset_monitor_gain;
  VaeLoudnormSettings& loudnorm = config.monitor_loudnorm;
  loudnorm.monitor_enabled = output.loudnorm_enable;
  loudnorm.vocal_target_loudness = output.loudnorm.vocal_target_loudness;
  loudnorm.vocal_noise_level = output.loudnorm.vocal_noise_level;
  loudnorm.vocal_peak_limit = output.loudnorm.vocal_peak_limit;
  loudnorm.vocal_max_gain = output.loudnorm.vocal_max_gain;
  loudnorm.vocal_min_gain = output.loudnorm.vocal_min_gain;
  loudnorm.vocal_gain_increase = output.loudnorm.vocal_gain_increase;
  loudnorm.vocal_gain_decrease = output.loudnorm.vocal_gain_decrease;
  loudnorm.vocal_window_duration = output.loudnorm.vocal_window_duration;
  config.ear_monitor_queue_size = output.ear_monitor_queue_size;
  const vexo::VaeDuckingConfig& ducking = output.ducking;
  if (ducking.enable.has)
    config.music_ducking = ducking.enable.value;
  const vexo::VaeOptional<float>* values[] = {
      &ducking.speech_thres_dbfs, &ducking.gain_db, &ducking.hold_time_s,
      &ducking.attack_time_s, &ducking.release_time_s};
  for (size_t i = 0; i < config.aux_ducking.size(); ++i) {
    if (values[i]->has)
      config.aux_ducking[i] = values[i]->value;
  }
  return config;
}

VaePlaybackStats* VaeCompositePlaybackMixContext::playback_stats() {
  vexo::VaeAudioContext* context = context_.load();
  return context != nullptr ? &context->mixing.playback_stats : nullptr;
}

NBRInputPort* VaeAudioPlaybackMixerNode::create_input_port(
    const NBRPortParams& params) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  static const char* const kLogs[] = {
      "new playback mixer pull input port",
      "new playback mixer push input port",
      "new playback mixer pull file input port",
      "new playback mixer push screen input port"};
  NBRInputPort** slots[] = {&pull_input_, &push_input_, &pull_file_input_,
                            &push_screen_input_};
  const int32_t kind = PortKind(params, kPlaybackMixInputKindParam);
  if (kind < 0 || kind > 3 || *slots[kind] != nullptr)
    return nullptr;
  *slots[kind] = NBRNode::create_input_port(params);
  RTC_LOG(LS_INFO) << kLogs[kind];
  return *slots[kind];
}

NBROutputPort* VaeAudioPlaybackMixerNode::create_output_port(
    const NBRPortParams& params) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  static const char* const kLogs[] = {
      "new playback mixer render output port",
      "new playback mixer refer output port",
      "new playback mixer screen refer output port",
      "new playback mixer front refer output port"};
  NBROutputPort** slots[] = {&render_output_, &refer_output_,
                             &screen_refer_output_, &front_refer_output_};
  const int32_t kind = PortKind(params, kPlaybackMixOutputKindParam);
  if (kind < 0 || kind > 3 || *slots[kind] != nullptr)
    return nullptr;
  *slots[kind] = NBRNode::create_output_port(params);
  RTC_LOG(LS_INFO) << kLogs[kind];
  return *slots[kind];
}

void VaeAudioPlaybackMixerNode::remove_input_port(NBRInputPort* port) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::pair<NBRInputPort**, const char*> slots[] = {
      {&pull_file_input_, "del playback mixer pull file port"},
      {&pull_input_, "del playback mixer pull input port"},
      {&push_input_, "del playback mixer push input port"},
      {&push_screen_input_, "del playback mixer push screen input port"}};
  for (const auto& slot : slots) {
    if (*slot.first == port && port != nullptr) {
      *slot.first = nullptr;
      NBRNode::remove_input_port(port);
      RTC_LOG(LS_INFO) << slot.second;
      return;
    }
  }
}

void VaeAudioPlaybackMixerNode::remove_output_port(NBROutputPort* port) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::pair<NBROutputPort**, const char*> slots[] = {
      {&render_output_, "del playback mixer render output port"},
      {&refer_output_, "del playback mixer refer output port"},
      {&front_refer_output_, "del playback mixer front refer output port"},
      {&screen_refer_output_, "del playback mixer screen refer output port"}};
  for (const auto& slot : slots) {
    if (*slot.first == port && port != nullptr) {
      *slot.first = nullptr;
      NBRNode::remove_output_port(port);
      RTC_LOG(LS_INFO) << slot.second;
      return;
    }
  }
}

int32_t VaeAudioPlaybackMixerNode::on_state_change(int32_t from, int32_t to) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (from == kNull && to == kReady) {
    RTC_LOG(LS_INFO) << "playback mixer init";
    VaePlaybackMixContext* ctx = context();
    const int32_t size =
        std::max(1, ctx != nullptr ? ctx->config().ear_monitor_queue_size : 2);
    ear_monitor_queue = std::make_unique<AudioFrameQueue>(size, 1);
    RTC_LOG(LS_INFO) << "ear_monitor_queue reset size:" << size;
    screen_queue_ = std::make_unique<AudioFrameQueue>(10, 1);
    ear_monitor_volume_ = std::make_unique<NBRAudioVolumeController>();
    ear_monitor_loudnorm_ = CreateLoudnessNormalizer(16000, 1);
    aux_ducker_ = std::make_unique<DuckingProcessor>();
    for (AudioLevelMeter* meter :
         {&aux_input_meter_, &aux_output_meter_, &speech_input_meter_,
          &speech_output_meter_, &file_level_meter_}) {
      meter->ResetRmsLevel();
    }
  } else if (to == kNull) {
    RTC_LOG(LS_INFO) << "playback mixer uninit";
    ear_monitor_queue.reset();
    screen_queue_.reset();
    ear_monitor_volume_.reset();
    ear_monitor_loudnorm_.reset();
    aux_ducker_.reset();
    for (AudioLevelMeter* meter :
         {&aux_input_meter_, &aux_output_meter_, &speech_input_meter_,
          &speech_output_meter_, &file_level_meter_}) {
      meter->Clear();
    }
  }
  return 0;
}

int32_t VaeAudioPlaybackMixerNode::on_push(NBRInputPort* port,
                                           std::unique_ptr<NBRBuffer>& buffer) {
  if (port == nullptr || buffer == nullptr)
    return 1004;
  // The queues are replaced by pulls' state changes and by this handler:
  // both hold the node lock while they use them.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if ((ear_monitor_queue == nullptr && screen_queue_ == nullptr) ||
      state() != kPlaying) {
    return 1001;
  }
  if (port != push_input_ && port != push_screen_input_)
    return 1000;
  NBRAudioFrame* frame = FrameOfBuffer(buffer);
  if (frame == nullptr)
    return 1003;
  const bool screen = port == push_screen_input_;
  std::shared_ptr<NBRAudioFrameMemory> unit =
      screen ? screen_pool_.Get() : ear_monitor_pool_.Get();
  if (unit == nullptr)
    return 1003;
  unit->frame()->ResetWithoutMuting();
  unit->frame()->CopyFrom(*frame);
  if (screen) {
    if (screen_queue_ == nullptr)
      return 1001;
    screen_queue_->push(std::move(unit));
    return 0;
  }
  VaePlaybackMixContext* ctx = context();
  // A size below 1 counts as 1.
  const size_t size = static_cast<size_t>(
      std::max(1, ctx != nullptr ? ctx->config().ear_monitor_queue_size : 2));
  if (ear_monitor_queue == nullptr || (ear_monitor_queue->size() == 0 &&
                                       ear_monitor_queue->capacity() != size)) {
    ear_monitor_queue = std::make_unique<AudioFrameQueue>(size, 1);
    RTC_LOG(LS_INFO) << "ear_monitor_queue reset size:" << size;
  }
  if (ear_monitor_queue->size() >= ear_monitor_queue->capacity()) {
    const int64_t dropped =
        playback_mixer_internal::g_ear_monitor_overflows.fetch_add(1) + 1;
    if (dropped % 20 == 0) {
      RTC_LOG(LS_WARNING)
          << "ear_monitor_queue have already dropped 20 frames. cur_size:"
          << ear_monitor_queue->size();
    }
  }
  ear_monitor_queue->push(std::move(unit));
  return 0;
}

void VaeAudioPlaybackMixerNode::UpdateParameters(
    const VaePlaybackMixConfig& config) {
  if (ear_monitor_loudnorm_ != nullptr) {
    LoudnormConfig record = *ear_monitor_loudnorm_->config();
    const VaeLoudnormSettings& want = config.monitor_loudnorm;
    if (want.monitor_enabled != ear_monitor_loudnorm_enabled_ ||
        want.vocal_target_loudness != record.target_loudness ||
        want.vocal_noise_level != record.noise_level ||
        want.vocal_peak_limit != record.peak_limit ||
        want.vocal_max_gain != record.max_gain ||
        want.vocal_min_gain != record.min_gain ||
        want.vocal_gain_increase != record.gain_increase ||
        want.vocal_gain_decrease != record.gain_decrease ||
        want.vocal_window_duration != record.window_duration) {
      ear_monitor_loudnorm_enabled_ = want.monitor_enabled;
      RTC_LOG(LS_INFO) << "post-process headset monitor loudnorm enable: "
                       << want.monitor_enabled << ", vocal_target_loudness: "
                       << want.vocal_target_loudness
                       << ", vocal_noise_level: " << want.vocal_noise_level
                       << ", vocal_peak_limit: " << want.vocal_peak_limit
                       << ", vocal_max_gain: " << want.vocal_max_gain
                       << ", vocal_min_gain: " << want.vocal_min_gain
                       << ", vocal_gain_increase: " << want.vocal_gain_increase
                       << ", vocal_gain_decrease: " << want.vocal_gain_decrease
                       << ", vocal_window_duration: "
                       << want.vocal_window_duration;
      record.enable = want.monitor_enabled ? 1 : 0;
      record.target_loudness = want.vocal_target_loudness;
      record.noise_level = want.vocal_noise_level;
      record.peak_limit = want.vocal_peak_limit;
      record.max_gain = want.vocal_max_gain;
      record.min_gain = want.vocal_min_gain;
      record.gain_increase = want.vocal_gain_increase;
      record.gain_decrease = want.vocal_gain_decrease;
      record.window_duration = want.vocal_window_duration;
      ear_monitor_loudnorm_->set_config(record);
    }
  }
  if (config.music_ducking.has_value() &&
      *config.music_ducking != music_ducking_enabled_) {
    music_ducking_enabled_ = *config.music_ducking;
    RTC_LOG(LS_INFO) << "post-process music ducking enable: "
                     << music_ducking_enabled_;
  }
  if (aux_ducker_ != nullptr) {
    DuckingConfig params = *aux_ducker_->config();
    float* fields[] = {&params.speech_thres_dbfs, &params.gain_db,
                       &params.hold_time_s, &params.attack_time_s,
                       &params.release_time_s};
    bool changed = false;
    for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) {
      if (config.aux_ducking[i].has_value() &&
          std::fabs(*config.aux_ducking[i] - *fields[i]) > 0.001f) {
        *fields[i] = *config.aux_ducking[i];
        changed = true;
      }
    }
    if (changed) {
      RTC_LOG(LS_INFO) << "post-process aux ducking speech_thres_dbfs: "
                       << params.speech_thres_dbfs
                       << ", gain_db: " << params.gain_db
                       << ", hold_time_s: " << params.hold_time_s
                       << ", attack_time_s: " << params.attack_time_s
                       << ", release_time_s: " << params.release_time_s;
      aux_ducker_->set_config(params);
    }
  }
}

NBRAudioFrame* VaeAudioPlaybackMixerNode::Reduce(
    const std::vector<NBRAudioFrame*>& list,
    AudioFrameCombiner* mixer,
    NBRAudioFrame* target,
    std::vector<float>* gains) {
  if (list.empty())
    return nullptr;
  if (list.size() == 1)
    return list.front();
  target->ResetWithoutMuting();
  mixer->CombineFrames(list, list.front()->num_channels(), target, gains);
  return target;
}

void VaeAudioPlaybackMixerNode::CopyScaled(const NBRAudioFrame& source,
                                           const std::vector<float>& gains,
                                           NBRAudioFrame* target) {
  target->CopyFrom(source);
  const size_t spc = target->samples_per_channel();
  const size_t channels = target->num_channels();
  if (gains.size() < spc || spc == 0 || target->data() == nullptr)
    return;
  int16_t* samples = target->mutable_data();
  for (size_t i = 0; i < spc; ++i) {
    for (size_t c = 0; c < channels; ++c) {
      const float v = samples[i * channels + c] * gains[i];
      samples[i * channels + c] =
          static_cast<int16_t>(std::min(32767.0f, std::max(-32768.0f, v)));
    }
  }
}

void VaeAudioPlaybackMixerNode::PlaybackMix(
    const VaePlaybackMixConfig& config,
    NBRAudioFrame* far_end,
    NBRAudioFrame* file,
    NBRAudioFrame* screen,
    NBRAudioFrame* ear,
    std::shared_ptr<NBRAudioFrameMemory>* render,
    std::shared_ptr<NBRAudioFrameMemory>* refer,
    std::shared_ptr<NBRAudioFrameMemory>* front_refer) {
  // 1. File music ducks under far-end speech.
  if (far_end != nullptr && file != nullptr && music_ducking_enabled_ &&
      aux_ducker_ != nullptr) {
    ducked_ = true;
    const auto rms = [](AudioLevelMeter* meter, const NBRAudioFrame& f) {
      meter->UpdateRmsLevel(f.data(),
                            f.samples_per_channel() * f.num_channels());
    };
    rms(&aux_input_meter_, *file);
    rms(&speech_input_meter_, *far_end);
    const auto begin = std::chrono::steady_clock::now();
    aux_ducker_->process(file, far_end);
    ducking_rtf_meter_->AddSample(
        std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now() - begin)
            .count(),
        10 * 1000 * 1000);
    rms(&aux_output_meter_, *file);
    rms(&speech_output_meter_, *far_end);
  }
  // 2. The voice and music lists.
  voice_list_.clear();
  music_list_.clear();
  output_list_.clear();
  gains_.clear();
  const bool both_flags = config.headset_on && config.ear_monitor_route;
  if (far_end != nullptr)
    voice_list_.push_back(far_end);
  if (ear != nullptr && !both_flags)
    voice_list_.push_back(ear);
  std::vector<NBRAudioFrame*>& music_target =
      config.reference_mode.value_or(0) == 1 ? music_list_ : voice_list_;
  if (file != nullptr)
    music_target.push_back(file);
  if (screen != nullptr)
    music_target.push_back(screen);
  // 3. Each list reduced to one frame.
  NBRAudioFrame* voice_mix =
      Reduce(voice_list_, &render_mixer_, &render_mix_, nullptr);
  NBRAudioFrame* music_mix =
      Reduce(music_list_, &music_mixer_, &music_mix_, nullptr);
  // 4. The output list.
  if (voice_mix != nullptr)
    output_list_.push_back(voice_mix);
  if (music_mix != nullptr)
    output_list_.push_back(music_mix);
  if (ear != nullptr && (config.headset_on || config.ear_monitor_route))
    output_list_.push_back(ear);
  if (output_list_.empty())
    return;
  NBRAudioFrame* output_mix =
      Reduce(output_list_, &output_mixer_, &output_mix_, &gains_);
  // 5 - 8. The units.
  if (render_unit_ == nullptr)
    render_unit_ = std::make_shared<NBRAudioFrameMemory>();
  if (voice_mix != nullptr) {
    if (refer_unit_ == nullptr)
      refer_unit_ = std::make_shared<NBRAudioFrameMemory>();
    CopyScaled(*voice_mix, gains_, refer_unit_->frame());
    *refer = refer_unit_;
    if (voice_mix == output_mix)
      *render = refer_unit_;
  }
  if (music_mix != nullptr) {
    if (front_refer_unit_ == nullptr)
      front_refer_unit_ = std::make_shared<NBRAudioFrameMemory>();
    CopyScaled(*music_mix, gains_, front_refer_unit_->frame());
    *front_refer = front_refer_unit_;
    if (music_mix == output_mix)
      *render = front_refer_unit_;
  }
  if (*render == nullptr) {
    render_unit_->frame()->CopyFrom(*output_mix);
    *render = render_unit_;
  }
}

int32_t VaeAudioPlaybackMixerNode::on_pull(NBROutputPort* port,
                                           std::unique_ptr<NBRBuffer>& out,
                                           const NBRPullRequest&) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ducked_ = false;
  if (port == nullptr)
    return 1004;
  if (state() != kPlaying)
    return 1001;
  if (port != render_output_)
    return 1000;
  VaePlaybackMixContext* ctx = context();
  const VaePlaybackMixConfig config =
      ctx != nullptr ? ctx->config() : VaePlaybackMixConfig();
  if (ctx != nullptr)
    UpdateParameters(config);

  std::unique_ptr<NBRBuffer> far_buffer;
  NBRAudioFrame* far_end = nullptr;
  if (pull_input_ != nullptr) {
    NBRPullRequest request;
    pull_input_->pull(far_buffer, request);
    far_end = FrameOfBuffer(far_buffer);
  }
  const int32_t rate = far_end != nullptr ? far_end->sample_rate_hz()
                                          : config.playout_sample_rate;
  const int32_t channels = far_end != nullptr
                               ? static_cast<int32_t>(far_end->num_channels())
                               : config.playout_channels;

  NBRBufferBatch file_buffers;
  NBRAudioFrame* file = nullptr;
  if (pull_file_input_ != nullptr) {
    NBRAudioPullRequest request;
    request.sample_rate = rate;
    request.channels = channels;
    std::unique_ptr<NBRBuffer> file_buffer;
    pull_file_input_->pull(file_buffer, request);
    file = FrameOfBuffer(file_buffer);
    if (file != nullptr) {
      file_level_meter_.ComputeLevel(*file, 0.01);
      file_level_meter_.UpdateRmsLevel(
          file->data(), file->samples_per_channel() * file->num_channels());
      file_buffers.push_back(std::move(file_buffer));
    }
  }

  const auto in_format =
      [&](std::shared_ptr<NBRAudioFrameMemory>& unit, NBRAudioFrame* scratch,
          MultiChannelResampler* resampler) -> NBRAudioFrame* {
    if (unit == nullptr)
      return nullptr;
    NBRAudioFrame* frame = unit->frame();
    if (frame->sample_rate_hz() == rate &&
        static_cast<int32_t>(frame->num_channels()) == channels) {
      return frame;
    }
    scratch->set_sample_rate_hz(rate);
    scratch->set_num_channels(static_cast<size_t>(channels));
    return RemixResampleFrame(*frame, resampler, scratch) ? scratch : nullptr;
  };
  std::shared_ptr<NBRAudioFrameMemory> screen_unit =
      screen_queue_ ? screen_queue_->pop() : nullptr;
  std::shared_ptr<NBRAudioFrameMemory> ear_unit =
      ear_monitor_queue ? ear_monitor_queue->pop() : nullptr;
  NBRAudioFrame* screen =
      in_format(screen_unit, &screen_scratch_, &screen_resampler_);
  NBRAudioFrame* ear =
      in_format(ear_unit, &ear_monitor_scratch_, &ear_monitor_resampler_);
  if (ear != nullptr) {
    if (ear_monitor_loudnorm_enabled_ && ear_monitor_loudnorm_ != nullptr)
      ear_monitor_loudnorm_->process(ear);
    if (config.headset_monitor_gain != 100 && ear_monitor_volume_ != nullptr) {
      ear_monitor_volume_->SetGain(config.headset_monitor_gain / 100.0);
      ear_monitor_volume_->ProcessFrame(ear);
    }
  }
  if (far_end == nullptr && file == nullptr && screen == nullptr &&
      ear == nullptr) {
    return 1003;
  }
  std::shared_ptr<NBRAudioFrameMemory> render;
  std::shared_ptr<NBRAudioFrameMemory> refer;
  std::shared_ptr<NBRAudioFrameMemory> front_refer;
  PlaybackMix(config, far_end, file, screen, ear, &render, &refer,
              &front_refer);
  if (render == nullptr)
    return 1003;

  // Carriers reuse the pulled far-end and file buffers, then new ones.
  const auto carrier = [&](const std::shared_ptr<NBRAudioFrameMemory>& unit) {
    std::unique_ptr<NBRBuffer> buffer;
    if (far_buffer != nullptr) {
      buffer = std::move(far_buffer);
    } else if (!file_buffers.empty()) {
      buffer = std::move(file_buffers.front());
      file_buffers.pop_front();
    } else {
      buffer = std::make_unique<NBRBuffer>(kRawAudio);
    }
    buffer->memories().clear();
    buffer->append_shared_memory(unit);
    return buffer;
  };

  render->frame()->set_source_time_ms(
      far_end != nullptr ? std::max<int64_t>(0, far_end->source_time_ms()) : 0);
  out = std::make_unique<NBRBuffer>(kRawAudio);
  out->append_shared_memory(render);
  if (screen_refer_output_ != nullptr) {
    std::unique_ptr<NBRBuffer> buffer = carrier(render);
    screen_refer_output_->push(buffer);
  }
  if (refer_output_ != nullptr && refer != nullptr) {
    std::unique_ptr<NBRBuffer> buffer = carrier(refer);
    refer_output_->push(buffer);
  }
  if (front_refer_output_ != nullptr && front_refer != nullptr) {
    std::unique_ptr<NBRBuffer> buffer = carrier(front_refer);
    front_refer_output_->push(buffer);
  }
  if (!ducked_)
    ducking_rtf_meter_->Reset();
  if (VaePlaybackStats* stats =
          ctx != nullptr ? ctx->playback_stats() : nullptr) {
    stats->headset_monitor_gain = config.headset_monitor_gain;
    stats->file_rms_level = file_level_meter_.RmsLevelDb();
    stats->file_duration = file_level_meter_.TotalDuration();
    stats->aux_input_rms = aux_input_meter_.RmsLevelDb();
    stats->speech_input_rms = speech_input_meter_.RmsLevelDb();
    stats->aux_output_rms = aux_output_meter_.RmsLevelDb();
    stats->speech_output_rms = speech_output_meter_.RmsLevelDb();
    stats->ducking_rtf = ducking_rtf_meter_->GetRtf();
  }
  return 0;
}

std::unique_ptr<NBRNode> VaeAudioPlaybackMixerNodeFactory::create(void*) {
  return std::make_unique<VaeAudioPlaybackMixerNode>(this);
}

}  // namespace nbr
