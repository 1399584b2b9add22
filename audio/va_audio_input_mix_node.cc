#include "audio/va_audio_input_mix_node.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "audio/engine/vae_audio_sample_impl.h"
#include "audio/node/nbr_audio_node_context.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"

namespace nbr {

void AudioFrameQueue::push(std::shared_ptr<NBRAudioFrameMemory> unit) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (mode_ != 0 && units_.size() >= capacity_) {
    if (mode_ != 1)
      return;  // the new unit is dropped
    if (!units_.empty())
      units_.pop_front();
  }
  units_.push_back(std::move(unit));
}

std::shared_ptr<NBRAudioFrameMemory> AudioFrameQueue::pop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (units_.empty())
    return nullptr;
  std::shared_ptr<NBRAudioFrameMemory> unit = std::move(units_.front());
  units_.pop_front();
  return unit;
}

size_t AudioFrameQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return units_.size();
}

VaeMixOutputUnit::VaeMixOutputUnit() {
  frame_pool.Reserve(4);
}

VaeAudioInputMixNode::VaeAudioInputMixNode(NBRNodeFactory* owner_factory)
    : NBRNode(owner_factory) {
  playback_pool_.Reserve(2);
  screen_pool_.Reserve(2);
  frames_.reserve(8);
  kinds_.reserve(8);
}

VaeAudioInputMixNode::~VaeAudioInputMixNode() = default;

void VaeAudioInputMixNode::set_context_reader(ContextReader reader) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  context_reader_ = std::move(reader);
}

VaeInputMixContext* VaeAudioInputMixNode::context() {
  if (context_reader_)
    return context_reader_(pipeline());
  AudioPipelineContext* composite = NodeCompositeContext(pipeline());
  if (composite == nullptr)
    return nullptr;
  composite_context_.attach(composite);
  return &composite_context_;
}

bool VaeCompositeInputMixContext::recording_device_running() {
  vexo::VaeAudioContext* context = context_.load();
  return context != nullptr && context->mixing.recording_device_running.load();
}

bool VaeCompositeInputMixContext::fake_recording_device_running() {
  vexo::VaeAudioContext* context = context_.load();
  return context != nullptr &&
         context->audio_input_pipeline_context.fake_device_running;
}

bool VaeCompositeInputMixContext::playout_device_running() {
  vexo::VaeAudioContext* context = context_.load();
  return context != nullptr && context->mixing.playout_device_running.load();
}

bool VaeCompositeInputMixContext::input_stream_format(int32_t stream_id,
                                                      int32_t* sample_rate,
                                                      int32_t* channels) {
  vexo::VaeAudioContext* context = context_.load();
  if (context == nullptr)
    return false;
  auto record = context->input_stream_encode_configs.find(stream_id);
  if (record == context->input_stream_encode_configs.end())
    return false;
  std::lock_guard<std::mutex> lock(record->second.config_mutex);
  *sample_rate = record->second.config.enc_sample_rate;
  *channels = record->second.config.enc_channel_num;
  return true;
}

VaeInputMixStatus* VaeCompositeInputMixContext::stream_status(
    int32_t stream_id) {
  vexo::VaeAudioContext* context = context_.load();
  if (context == nullptr)
    return nullptr;
  auto record = context->mixing.input_mix_status.find(stream_id);
  return record != context->mixing.input_mix_status.end() ? &record->second
                                                          : nullptr;
}

NBRInputPort* VaeAudioInputMixNode::create_input_port(
    const NBRPortParams& params) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = params.find(kInputMixKindParam);
  const int32_t kind = it != params.end() ? it->second.AsInt32() : 0;
  std::vector<InputEntry>& list =
      kind == kInputMixFile ? pull_inputs_ : push_inputs_;
  for (const InputEntry& entry : list) {
    if (entry.kind == kind)
      return nullptr;
  }
  NBRInputPort* port = NBRNode::create_input_port(params);
  list.push_back(InputEntry{kind, port});
  return port;
}

void VaeAudioInputMixNode::remove_input_port(NBRInputPort* port) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (std::vector<InputEntry>* list : {&push_inputs_, &pull_inputs_}) {
    auto it =
        std::find_if(list->begin(), list->end(),
                     [port](const InputEntry& e) { return e.port == port; });
    if (it != list->end()) {
      list->erase(it);
      NBRNode::remove_input_port(port);
    }
  }
}

NBROutputPort* VaeAudioInputMixNode::create_output_port(
    const NBRPortParams& params) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto id = params.find(kInputMixStreamIdParam);
  auto name = params.find(kInputMixStreamNameParam);
  const int32_t stream_id = id != params.end() ? id->second.AsInt32() : 0;
  if (FindUnit(stream_id) != nullptr)
    return nullptr;
  NBROutputPort* port = NBRNode::create_output_port(params);
  auto unit = std::make_unique<VaeMixOutputUnit>();
  unit->stream_id = stream_id;
  unit->name = name != params.end() ? name->second.ToText() : std::string();
  unit->port = port;
  unit->sample_observer = sample_observer_;
  if (VaeInputMixContext* config = context()) {
    int32_t rate = 0;
    int32_t channels = 0;
    unit->stream_context =
        config->input_stream_format(stream_id, &rate, &channels);
    unit->stream_status = config->stream_status(stream_id);
  }
  units_.push_back(std::move(unit));
  return port;
}

void VaeAudioInputMixNode::remove_output_port(NBROutputPort* port) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = std::find_if(units_.begin(), units_.end(),
                         [port](const std::unique_ptr<VaeMixOutputUnit>& u) {
                           return u->port == port;
                         });
  if (it == units_.end())
    return;
  units_.erase(it);
  NBRNode::remove_output_port(port);
}

void VaeAudioInputMixNode::release_output_port_by_pipeline_id(
    uint32_t pipeline_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  VaeMixOutputUnit* unit = FindUnit(static_cast<int32_t>(pipeline_id));
  if (unit != nullptr)
    remove_output_port(unit->port);
}

VaeMixOutputUnit* VaeAudioInputMixNode::FindUnit(int32_t stream_id) {
  for (auto& unit : units_) {
    if (unit->stream_id == stream_id)
      return unit.get();
  }
  return nullptr;
}

void VaeAudioInputMixNode::set_stream_mix_mask(int32_t stream_id,
                                               int32_t mask) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (VaeMixOutputUnit* unit = FindUnit(stream_id))
    unit->mix_mask = mask;
}

void VaeAudioInputMixNode::set_stream_smartmix(int32_t stream_id, bool enable) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (VaeMixOutputUnit* unit = FindUnit(stream_id)) {
    unit->smartmix_enabled = enable;
    RTC_LOG(LS_INFO) << " pipeline " << stream_id << " smartmix enable is "
                     << enable;
  }
}

void VaeAudioInputMixNode::set_stream_loudnorm(int32_t stream_id, bool enable) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (VaeMixOutputUnit* unit = FindUnit(stream_id)) {
    unit->loudnorm_enabled = enable;
    RTC_LOG(LS_INFO) << " pipeline " << stream_id << " loudnorm enable is "
                     << enable;
  }
}

void VaeAudioInputMixNode::set_sample_observer(
    vexo::VexoAudioSampleImpl* observer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  sample_observer_ = observer;
}

int32_t VaeAudioInputMixNode::on_push(NBRInputPort* port,
                                      std::unique_ptr<NBRBuffer>& buffer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (port == nullptr)
    return 1002;
  auto entry =
      std::find_if(push_inputs_.begin(), push_inputs_.end(),
                   [port](const InputEntry& e) { return e.port == port; });
  if (entry == push_inputs_.end())
    return 1002;
  if (units_.empty())
    return 1001;
  VaeInputMixContext* config = context();
  const bool capture_running =
      config != nullptr && (config->recording_device_running() ||
                            config->fake_recording_device_running());
  bool start;
  switch (entry->kind) {
    case kInputMixMicrophone:
      start = true;
      break;
    case kInputMixFarEnd:
      start = !capture_running;
      break;
    case kInputMixScreen:
      start = !capture_running &&
              !(config != nullptr && config->playout_device_running());
      break;
    default:
      return 1000;
  }
  NBRAudioFrame* frame = buffer == nullptr || buffer->memories().empty()
                             ? nullptr
                             : NBRAudioFrameMemory::FrameOf(buffer->memory(0));
  if (frame == nullptr)
    return 1003;
  if (entry->kind == kInputMixFarEnd || entry->kind == kInputMixScreen) {
    const bool far_end = entry->kind == kInputMixFarEnd;
    const bool wanted =
        std::any_of(units_.begin(), units_.end(),
                    [&](const std::unique_ptr<VaeMixOutputUnit>& u) {
                      return (u->mix_mask & entry->kind) != 0;
                    });
    if (wanted) {
      std::shared_ptr<NBRAudioFrameMemory> unit =
          far_end ? playback_pool_.Get() : screen_pool_.Get();
      if (unit == nullptr)
        return 1003;
      unit->frame()->ResetWithoutMuting();
      unit->frame()->CopyFrom(*frame);
      if (unit->frame()->samples_per_channel() > 0)
        (far_end ? playback_queue_ : screen_queue_).push(std::move(unit));
    }
  }
  if (!start)
    return 0;
  const bool microphone = entry->kind == kInputMixMicrophone;
  RunCycle(microphone ? frame : nullptr, microphone ? buffer.get() : nullptr);
  return 0;
}

NBRAudioFrame* VaeAudioInputMixNode::InCycleFormat(
    NBRAudioFrame* frame,
    NBRAudioFrame* scratch,
    MultiChannelResampler* resampler) {
  if (frame->sample_rate_hz() == mix_sample_rate_ &&
      static_cast<int32_t>(frame->num_channels()) == mix_channels_) {
    return frame;
  }
  scratch->set_sample_rate_hz(mix_sample_rate_);
  scratch->set_num_channels(static_cast<size_t>(mix_channels_));
  scratch->set_samples_per_channel(0);
  if (!RemixResampleFrame(*frame, resampler, scratch))
    return nullptr;
  return scratch;
}

void VaeAudioInputMixNode::RunCycle(const NBRAudioFrame* microphone,
                                    const NBRBuffer* pushed) {
  VaeInputMixContext* config = context();
  // 1. The cycle runs at the highest stream rate (44100 counts as 48000),
  // never below 16000 Hz mono.
  mix_sample_rate_ = 16000;
  mix_channels_ = 1;
  for (const auto& unit : units_) {
    int32_t rate = 0;
    int32_t channels = 0;
    if (!unit->stream_context || config == nullptr ||
        !config->input_stream_format(unit->stream_id, &rate, &channels)) {
      continue;
    }
    mix_channels_ = std::max(mix_channels_, channels);
    mix_sample_rate_ = std::max(mix_sample_rate_, rate == 44100 ? 48000 : rate);
  }
  // 2. File audio, pulled once for every stream.
  NBRBufferBatch& file_buffers = file_buffers_;
  NBRAudioPullRequest& request = file_request_;
  request.name_sets.clear();
  request.recycled = &recycled_file_buffers_;
  request.sample_rate = mix_sample_rate_;
  request.channels = mix_channels_;
  for (const InputEntry& entry : pull_inputs_) {
    if (entry.port != nullptr) {
      entry.port->pull_batch(file_buffers, request);
      break;
    }
  }
  // 3, 4. Far-end and screen audio: one queued frame each.
  std::shared_ptr<NBRAudioFrameMemory> far_end_unit = playback_queue_.pop();
  std::shared_ptr<NBRAudioFrameMemory> screen_unit = screen_queue_.pop();
  NBRAudioFrame* far_end =
      far_end_unit ? InCycleFormat(far_end_unit->frame(), &playback_scratch_,
                                   &playback_resampler_)
                   : nullptr;
  NBRAudioFrame* screen =
      screen_unit ? InCycleFormat(screen_unit->frame(), &screen_scratch_,
                                  &screen_resampler_)
                  : nullptr;
  // 5. Microphone audio of a cycle started by the microphone.
  uint32_t timestamp = 0;
  uint64_t side_value = 0;
  NBRAudioFrame* mic = nullptr;
  if (microphone != nullptr) {
    timestamp = microphone->timestamp();
    if (pushed != nullptr)
      pushed->find_side_data(kInputMixSideKey, &side_value);
    mic = InCycleFormat(const_cast<NBRAudioFrame*>(microphone), &main_scratch_,
                        &main_resampler_);
  }
  const bool fake_running =
      config != nullptr && config->fake_recording_device_running();
  // 6. One mix per stream.
  for (auto& unit : units_) {
    frames_.clear();
    kinds_.clear();
    bool file_added = false;
    if ((unit->mix_mask & kInputMixFile) != 0 && !file_buffers.empty()) {
      auto buffer = file_buffers.begin();
      for (size_t n = 0;
           buffer != file_buffers.end() && n < request.name_sets.size();
           ++buffer, ++n) {
        const std::set<std::string>& names = request.name_sets[n];
        if (!names.empty() && names.count(unit->name) == 0)
          continue;
        NBRAudioFrame* frame =
            (*buffer)->memories().empty()
                ? nullptr
                : NBRAudioFrameMemory::FrameOf((*buffer)->memory(0));
        if (frame == nullptr)
          continue;
        frames_.push_back(frame);
        kinds_.push_back(0);
        file_added = true;
      }
    }
    const bool voice = !fake_running || file_added;
    if (far_end != nullptr && (unit->mix_mask & kInputMixFarEnd) != 0) {
      frames_.push_back(far_end);
      kinds_.push_back(2);
    }
    if (mic != nullptr && (unit->mix_mask & kInputMixMicrophone) != 0) {
      frames_.push_back(mic);
      kinds_.push_back(1);
    }
    if (screen != nullptr && (unit->mix_mask & kInputMixScreen) != 0) {
      frames_.push_back(screen);
      kinds_.push_back(0);
    }
    if (!frames_.empty() && UnitMix(unit.get(), frames_, kinds_, timestamp,
                                    voice, side_value) != 0) {
      ++mix_errors_;
    }
  }
  // 7. Failures are reported every 500 cycles.
  if (mix_cycles_ % 500 == 0 && mix_errors_ > 0) {
    RTC_LOG(LS_WARNING) << "do mixing for output unit error nums: "
                        << mix_errors_;
    mix_errors_ = 0;
  }
  ++mix_cycles_;
  // The file buffers go back for the next pull, their frame units to the
  // aux manager's pool.
  RecyclePulledBuffers(&file_buffers, &recycled_file_buffers_);
}

int32_t VaeAudioInputMixNode::UnitMix(VaeMixOutputUnit* unit,
                                      const std::vector<NBRAudioFrame*>& frames,
                                      const std::vector<int32_t>& kinds,
                                      uint32_t timestamp,
                                      bool voice,
                                      uint64_t side_value) {
  std::shared_ptr<NBRAudioFrameMemory> memory = unit->frame_pool.Get();
  if (memory == nullptr) {
    // Every pooled unit is still queued downstream (blocks pushed faster
    // than the encoder takes them): a unit of its own keeps the block rather
    // than dropping it.
    if (unit->pool_misses++ % 500 == 0) {
      RTC_LOG(LS_WARNING) << "input mix frame pool of stream " << unit->name
                          << " exhausted, misses: " << unit->pool_misses;
    }
    memory = std::make_shared<NBRAudioFrameMemory>();
  }
  auto buffer = std::make_unique<NBRBuffer>(kRawAudio);
  buffer->set_side_data(kInputMixSideKey, side_value);
  buffer->append_shared_memory(memory);
  NBRAudioFrame* out = memory->frame();
  if (frames.empty())
    return 1003;
  const NBRAudioFrame* first = frames.front();
  if (unit->smartmix_enabled) {
    if (unit->smart_mixer == nullptr) {
      unit->smart_mixer.reset(
          SmartMixProcessor::Create(first->sample_rate_hz()));
    }
    out->set_sample_rate_hz(first->sample_rate_hz());
    out->set_num_channels(first->num_channels());
    out->set_samples_per_channel(first->samples_per_channel());
    if (unit->smart_mixer != nullptr) {
      unit->smart_mixer->SetLoudnormEnabled(unit->loudnorm_enabled);
      unit->smart_mixer->Process(frames, kinds, out);
    } else {
      out->Mute();
    }
  } else {
    unit->mixer.CombineFrames(frames, first->num_channels(), out);
  }
  out->set_timestamp(timestamp);
  out->set_vad_activity(voice ? NBRAudioFrame::kVadActive
                              : NBRAudioFrame::kVadPassive);
  const size_t spc = out->samples_per_channel();
  const size_t channels = out->num_channels();
  const int32_t rate = out->sample_rate_hz();
  // The observer, the meter and the status read the mixed block before it
  // is pushed: the encoder works on the block in place on its own thread as
  // soon as it has it.
  if (unit->sample_observer != nullptr && out->data() != nullptr) {
    unit->sample_observer->on_audio_frame(
        8, out->data(), static_cast<int32_t>(spc), rate,
        static_cast<int32_t>(channels), unit->name.c_str());
  }
  if (out->data() != nullptr && rate > 0) {
    unit->level_meter.ComputeLevelFromSamples(
        out->data(), spc * channels, false, static_cast<double>(spc) / rate);
  }
  if (VaeInputMixStatus* status = unit->stream_status) {
    status->mix_mask = unit->mix_mask;
    if (rate != unit->last_sample_rate) {
      status->out_sample_rate = rate;
      unit->last_sample_rate = rate;
      RTC_LOG(LS_INFO) << "mix_out_sample_rate = " << rate;
    }
    if (static_cast<int32_t>(channels) != unit->last_channels) {
      status->out_channels = static_cast<int32_t>(channels);
      unit->last_channels = static_cast<int32_t>(channels);
      RTC_LOG(LS_INFO) << "mix_out_channels = " << channels;
    }
    status->out_peak = unit->level_meter.LevelFullRange();
  }
  if (unit->port != nullptr)
    unit->port->push(buffer);
  return 0;
}

std::unique_ptr<NBRNode> VaeAudioInputMixNodeFactory::create(void*) {
  return std::make_unique<VaeAudioInputMixNode>(this);
}

}  // namespace nbr
