#include "audio/node/nbr_audio_device_node.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "audio/device/audio_device_impl.h"
#include "audio/device/audio_device_parameters.h"
#include "audio/va_audio_aux_manager.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"

namespace nbr {

namespace audio_device_node_internal {

// The wanted rate and channels of an audio pull (either request kind).
bool PullFormat(const NBRPullRequest& request,
                int32_t* rate,
                int32_t* channels) {
  if (const auto* pull =
          dynamic_cast<const NBRAudioJitterBufferPullRequest*>(&request)) {
    *rate = pull->sample_rate;
    *channels = pull->channel_num;
    return true;
  }
  if (const auto* pull = dynamic_cast<const NBRAudioPullRequest*>(&request)) {
    *rate = pull->sample_rate;
    *channels = pull->channels;
    return true;
  }
  return false;
}

std::unique_ptr<NBRBuffer> RawAudioBuffer(
    const std::shared_ptr<NBRAudioFrameMemory>& memory) {
  auto buffer = std::make_unique<NBRBuffer>(kRawAudio);
  buffer->append_shared_memory(memory);
  return buffer;
}

}  // namespace audio_device_node_internal

void PickDeviceFormat(int32_t target_rate,
                      int32_t target_channels,
                      int32_t source_rate,
                      int32_t source_channels,
                      int32_t* rate,
                      int32_t* channels) {
  const int32_t wanted = std::min(target_rate, source_rate);
  *rate = 48000;
  for (int32_t r : {8000, 16000, 32000, 48000}) {
    if (r >= wanted) {
      *rate = r;
      break;
    }
  }
  *channels = std::min(target_channels, source_channels);
}

// ------------------------------------------------------------------ meters

AudioDeviceNodeMeters::AudioDeviceNodeMeters()
    : level_(std::make_unique<AudioLevelMeter>()) {}

void AudioDeviceNodeMeters::Meter(const NBRAudioFrame& frame) {
  const size_t per_channel = frame.samples_per_channel();
  const size_t channels = frame.num_channels();
  const int32_t rate = frame.sample_rate_hz();
  if (rate <= 0 || per_channel == 0)
    return;
  level_->ComputeLevel(frame, static_cast<double>(per_channel) / rate);
  // The RMS part sees the first samples-per-channel values of the block.
  level_->UpdateRmsLevel(frame.data(), per_channel);
  if (channels != 2 || frame.data() == nullptr) {
    left_.reset();
    right_.reset();
    return;
  }
  if (!left_) {
    left_ = std::make_unique<AudioLevelMeter>();
    right_ = std::make_unique<AudioLevelMeter>();
  }
  std::vector<int16_t> left(per_channel);
  std::vector<int16_t> right(per_channel);
  const int16_t* data = frame.data();
  for (size_t i = 0; i < per_channel; ++i) {
    left[i] = data[2 * i];
    right[i] = data[2 * i + 1];
  }
  const size_t octets = per_channel * sizeof(int16_t);
  left_frame_.UpdateData(left.data(), octets, NBRAudioFrame::kInt16, rate, 1);
  right_frame_.UpdateData(right.data(), octets, NBRAudioFrame::kInt16, rate, 1);
  left_->UpdateRmsLevel(left_frame_.data(), per_channel);
  right_->UpdateRmsLevel(right_frame_.data(), per_channel);
}

void AudioDeviceNodeMeters::Reset() {
  level_ = std::make_unique<AudioLevelMeter>();
  left_.reset();
  right_.reset();
  left_frame_.Mute();
  right_frame_.Mute();
}

void AudioDeviceNodeMeters::Report(AudioDeviceNodeStats* stats) const {
  stats->peak = level_->LevelFullRange();
  stats->total_energy = level_->TotalEnergy();
  stats->total_duration = level_->TotalDuration();
  stats->rms_level_db = left_ ? left_->RmsLevelDb() : level_->RmsLevelDb();
  stats->right_rms_level_db = right_ ? right_->RmsLevelDb() : 127.0;
}

// ------------------------------------------------------------- input node

NBRAudioInputDeviceNode::NBRAudioInputDeviceNode(
    vexo::AudioDeviceModuleImpl* device,
    NBRNodeFactory* factory,
    NbrClock* clock)
    : NBRNode(factory),
      device_(device),
      clock_(clock != nullptr ? clock : &steady_clock_) {}

NBRAudioInputDeviceNode::~NBRAudioInputDeviceNode() {
  if (state() != kNull)
    set_state(kNull);
  std::lock_guard<std::mutex> lock(mutex_);
  if (device_ != nullptr && attached_)
    device_->dettach_audio_input();
  attached_ = false;
}

void NBRAudioInputDeviceNode::ResetMeters() {
  meters_.Reset();
  if (record_memory_)
    record_memory_->frame()->Mute();
  stats_.audio_layer = 0;
  stats_.sample_rate = 0;
  stats_.peak = 0;
  stats_.previous_peak = 0;
  stats_.rms_level_db = 127.0;
  stats_.right_rms_level_db = 127.0;
  stats_.total_energy = 0.0;
  stats_.total_duration = 0.0;
  if (AudioPipelineContext* context = NodeCompositeContext(pipeline()))
    context->capture_device_state.level_value_a.store(0);
}

int32_t NBRAudioInputDeviceNode::on_state_change(int32_t from, int32_t to) {
  // The device is attached and detached outside the node's mutex: the
  // device calls the node under its own transport lock, which attaching
  // and detaching take as well. State changes come from one thread.
  if (from == kNull && to == kReady) {
    if (device_ != nullptr)
      attached_ = device_->attach_audio_input(this) == 0;
  } else if (to == kNull) {
    // Only the node's own attachment is undone.
    if (device_ != nullptr && attached_)
      device_->dettach_audio_input();
    attached_ = false;
  } else {
    return 0;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ResetMeters();
  return 0;
}

int32_t NBRAudioInputDeviceNode::RecordedDataIsAvailable(const void* samples,
                                                         size_t per_channel,
                                                         size_t,
                                                         size_t channels,
                                                         uint32_t sample_rate,
                                                         uint32_t,
                                                         int32_t,
                                                         uint32_t,
                                                         bool,
                                                         uint32_t&,
                                                         bool first) {
  return on_recorded_data(static_cast<const int16_t*>(samples), per_channel,
                          channels, sample_rate, first);
}

int32_t NBRAudioInputDeviceNode::on_recorded_data(const int16_t* samples,
                                                  size_t per_channel,
                                                  size_t channels,
                                                  uint32_t sample_rate,
                                                  bool first_block) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (samples == nullptr || per_channel == 0 || channels == 0)
    return 0;
  const int32_t rate = static_cast<int32_t>(sample_rate);
  AudioPipelineContext* context = NodeCompositeContext(pipeline());

  // 1. Statistics of the block.
  int32_t layer = -1;
  if (device_ == nullptr || device_->active_audio_layer(1, &layer) != 0)
    layer = -1;
  stats_.audio_layer = layer;
  if (context != nullptr) {
    context->capture_device_state.audio_layer = layer;
    if (layer == kExternalLayer) {
      context->audio_input_pipeline_context.capture_sample_rate = rate;
      context->audio_input_pipeline_context.capture_channels =
          static_cast<int32_t>(channels);
    }
  }
  stats_.previous_peak = stats_.peak;
  stats_.channels = static_cast<int32_t>(channels);
  stats_.sample_rate = rate;
  if (first_block)
    stats_.first_block = true;
  meters_.Report(&stats_);
  ++stats_.callbacks;
  if (context != nullptr)
    context->capture_device_state.level_value_a.store(stats_.peak);

  // 2. The pipeline's capture format.
  int32_t target_rate = rate;
  int32_t target_channels = static_cast<int32_t>(channels);
  if (context != nullptr) {
    target_rate = context->audio_input_pipeline_context.capture_sample_rate;
    target_channels = context->audio_input_pipeline_context.capture_channels;
  } else if (device_ != nullptr && device_->device_config() != nullptr &&
             device_->device_config()->record_sample_rate > 0 &&
             device_->device_config()->record_channels > 0) {
    target_rate = device_->device_config()->record_sample_rate;
    target_channels =
        static_cast<int32_t>(device_->device_config()->record_channels);
  }

  // 3. The shared record memory in the chosen format.
  if (!record_memory_) {
    record_memory_ = std::make_shared<NBRAudioFrameMemory>();
    if (!record_memory_) {
      RTC_LOG_M(LM_AUDIO, LS_ERROR) << "audio record_memory_ is nullptr!";
      return -1;
    }
  }
  NBRAudioFrame* frame = record_memory_->frame();

  // 4. Multi-channel reduction.
  const int16_t* block = samples;
  size_t block_channels = channels;
  bool take_left = false;
  if (channels == 2) {
    if (first_block)
      phase_detector_.Reset();
    take_left = phase_detector_.Detect(samples, per_channel, channels);
  } else if (channels >= 3) {
    if (!channel_filter_)
      channel_filter_ = std::make_unique<AudioChannelFilter>();
    if (first_block)
      channel_filter_->Clear();
    channel_scratch_.assign(samples, samples + per_channel * channels);
    channel_filter_->Update(
        channel_scratch_.data(),
        static_cast<int32_t>(channel_scratch_.size() * sizeof(int16_t)),
        static_cast<int32_t>(channels), 2);
    channel_filter_->SelectChannel();
    block = channel_scratch_.data();
    block_channels = 1;
  }
  int32_t frame_rate = 0;
  int32_t frame_channels = 0;
  PickDeviceFormat(target_rate, target_channels, rate,
                   static_cast<int32_t>(block_channels), &frame_rate,
                   &frame_channels);
  frame_channels = std::max(frame_channels, 1);
  if (!frame->set_sample_rate_hz(frame_rate) ||
      !frame->set_num_channels(static_cast<size_t>(frame_channels)))
    return 0;

  // 5., 6.
  if (!RemixResampleData(block, per_channel, block_channels, rate, &resampler_,
                         frame, take_left))
    return 0;
  meters_.Meter(*frame);

  // 7.
  std::unique_ptr<NBRBuffer> buffer =
      audio_device_node_internal::RawAudioBuffer(record_memory_);
  buffer->set_side_data(kCaptureTimeKey,
                        static_cast<uint64_t>(clock_->NowNs()));
  const auto& outputs = output_ports();
  if (!outputs.empty() && outputs.front())
    outputs.front()->push(buffer);
  return 0;
}

AudioDeviceNodeStats NBRAudioInputDeviceNode::stats() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

// ---------------------------------------------------------- loopback node

NBRAudioLoopbackInputDeviceNode::NBRAudioLoopbackInputDeviceNode(
    vexo::AudioDeviceModuleImpl* device,
    NBRNodeFactory* factory,
    NbrClock* clock)
    : NBRNode(factory),
      device_(device),
      clock_(clock != nullptr ? clock : &steady_clock_) {}

NBRAudioLoopbackInputDeviceNode::~NBRAudioLoopbackInputDeviceNode() {
  if (state() != kNull)
    set_state(kNull);
}

int32_t NBRAudioLoopbackInputDeviceNode::push(uint64_t stream_key,
                                              const LoopbackAudioChunk& chunk,
                                              uint64_t order_key) {
  std::lock_guard<std::mutex> lock(mutex_);
  // 1.
  if (!order_keys_.empty() && order_key < *order_keys_.rbegin())
    return 1;
  order_keys_.insert(order_key);
  // 2.
  if (chunk.channels > 1)
    output_channels_ = 2;
  // 3.
  const int64_t now = clock_->NowNs();
  auto found = streams_.find(stream_key);
  if (found == streams_.end()) {
    Stream stream;
    stream.resampler = std::make_unique<MultiChannelResampler>();
    stream.pool = std::make_unique<NBRAudioBufferPool>(2);
    found = streams_.emplace(stream_key, std::move(stream)).first;
    StreamStats fresh;
    fresh.reference_ns = now;
    stats_[stream_key] = fresh;
  }
  Stream& stream = found->second;
  StreamStats& stats = stats_[stream_key];
  // 4. Does the stream deliver at the rate its format says?
  const int64_t elapsed_ms = (now - stats.reference_ns) / 1000000;
  if (elapsed_ms >= kRateCheckMs) {
    const double expected = static_cast<double>(elapsed_ms) *
                            chunk.sample_rate / 1000.0 * chunk.channels * 2;
    const double received = static_cast<double>(stats.received);
    stats.off_rate = expected > received * 1.2 || received / 1.2 > expected;
    stats.received = 0;
    stats.reference_ns = now;
  }
  // 5.
  stream.format = chunk;
  stream.format.samples = nullptr;
  stats.short_pulls = 0;
  const int32_t size = std::max(chunk.size, 0);
  stats.received += size;
  // 6.
  if (stream.samples.size() >
      static_cast<size_t>(std::max(chunk.channels, 1)) * kMaxBufferedPerChannel)
    stream.samples.clear();
  if (chunk.samples != nullptr && size >= 2) {
    const size_t count = static_cast<size_t>(size) / 2;
    const size_t needed = stream.samples.size() + count;
    if (needed > stream.samples.capacity())
      stream.samples.reserve(
          std::max(needed, stream.samples.capacity() * 3 / 2));
    stream.samples.insert(stream.samples.end(), chunk.samples,
                          chunk.samples + count);
  }
  // 7.
  for (const auto& entry : stats_) {
    if (!entry.second.off_rate)
      return 0;
  }
  return 2;
}

int32_t NBRAudioLoopbackInputDeviceNode::remove(uint64_t order_key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return order_keys_.erase(order_key) > 0 ? 0 : 1;
}

void NBRAudioLoopbackInputDeviceNode::reset_short_counts() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : stats_)
    entry.second.short_pulls = 0;
}

int32_t NBRAudioLoopbackInputDeviceNode::on_state_change(int32_t, int32_t to) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (to == kNull)
    streams_.clear();
  return 0;
}

int32_t NBRAudioLoopbackInputDeviceNode::on_pull(
    NBROutputPort*,
    std::unique_ptr<NBRBuffer>& out,
    const NBRPullRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // 1.
  if (streams_.empty())
    return 1003;
  int32_t request_rate = 48000;
  int32_t request_channels = 2;
  audio_device_node_internal::PullFormat(request, &request_rate,
                                         &request_channels);
  // 2. Streams short of 10 ms hold the output back for up to 6 pulls.
  bool hold = false;
  for (auto& entry : streams_) {
    const LoopbackAudioChunk& format = entry.second.format;
    const size_t ten_ms =
        static_cast<size_t>(std::max(format.channels, 0)) *
        static_cast<size_t>(std::max(format.sample_rate / 100, 0));
    StreamStats& stats = stats_[entry.first];
    if (ten_ms == 0 || entry.second.samples.size() < ten_ms) {
      ++stats.short_pulls;
      if (stats.short_pulls >= 1 && stats.short_pulls <= kMaxShortPulls)
        hold = true;
    } else {
      stats.short_pulls = 0;
    }
  }
  if (hold)
    return 1003;
  // 3. 10 ms of every stream that has them, in the pull's format.
  std::vector<std::shared_ptr<NBRAudioFrameMemory>> held;
  std::vector<NBRAudioFrame*> frames;
  for (auto& entry : streams_) {
    Stream& stream = entry.second;
    const LoopbackAudioChunk& format = stream.format;
    const size_t per_channel = static_cast<size_t>(format.sample_rate / 100);
    const size_t ten_ms = static_cast<size_t>(format.channels) * per_channel;
    if (ten_ms == 0 || stream.samples.size() < ten_ms)
      continue;
    std::shared_ptr<NBRAudioFrameMemory> unit = stream.pool->Get();
    if (!unit) {
      RTC_LOG_M(LM_AUDIO, LS_ERROR)
          << "audio capture buffer pool alloc object failed!";
      return 1003;
    }
    NBRAudioFrame* frame = unit->frame();
    int32_t rate = 0;
    int32_t channels = 0;
    PickDeviceFormat(request_rate, output_channels_, format.sample_rate,
                     output_channels_, &rate, &channels);
    const bool converted =
        frame->set_sample_rate_hz(rate) &&
        frame->set_num_channels(static_cast<size_t>(channels)) &&
        RemixResampleData(stream.samples.data(), per_channel,
                          static_cast<size_t>(format.channels),
                          format.sample_rate, stream.resampler.get(), frame);
    stream.samples.erase(stream.samples.begin(),
                         stream.samples.begin() + ten_ms);
    if (!converted)
      continue;
    frames.push_back(frame);
    held.push_back(std::move(unit));
  }
  if (frames.empty())
    return 1003;
  // 4.
  if (!output_memory_)
    output_memory_ = std::make_shared<NBRAudioFrameMemory>();
  if (!output_memory_) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "out buffer memory error";
    return 1003;
  }
  NBRAudioFrame* output = output_memory_->frame();
  output->set_sample_rate_hz(request_rate);
  output->set_num_channels(static_cast<size_t>(output_channels_));
  output->set_samples_per_channel(static_cast<size_t>(request_rate / 100));
  if (frames.size() == 1) {
    output->CopyFrom(*frames.front());
  } else {
    combiner_.CombineFrames(frames, frames.front()->num_channels(), output);
  }
  if (output->sample_rate_hz() <= 0 || output->num_channels() == 0)
    return 1003;
  out = audio_device_node_internal::RawAudioBuffer(output_memory_);
  return 0;
}

int32_t NBRAudioLoopbackInputDeviceNode::output_channels() {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_channels_;
}

size_t NBRAudioLoopbackInputDeviceNode::buffered_samples(uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = streams_.find(key);
  return found == streams_.end() ? 0 : found->second.samples.size();
}

int32_t NBRAudioLoopbackInputDeviceNode::short_pulls(uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = stats_.find(key);
  return found == stats_.end() ? 0 : found->second.short_pulls;
}

bool NBRAudioLoopbackInputDeviceNode::off_rate(uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = stats_.find(key);
  return found != stats_.end() && found->second.off_rate;
}

// ------------------------------------------------------------ output node

NBRAudioOutputDeviceNode::NBRAudioOutputDeviceNode(
    vexo::AudioDeviceModuleImpl* device,
    NBRNodeFactory* factory)
    : NBRNode(factory), device_(device) {}

NBRAudioOutputDeviceNode::~NBRAudioOutputDeviceNode() {
  if (state() != kNull)
    set_state(kNull);
  std::lock_guard<std::mutex> lock(mutex_);
  if (device_ != nullptr && attached_)
    device_->dettach_audio_output();
  attached_ = false;
}

void NBRAudioOutputDeviceNode::set_frame_observer(
    AudioFrameObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = observer;
}

int32_t NBRAudioOutputDeviceNode::on_state_change(int32_t from, int32_t to) {
  // The device is attached and detached outside the node's mutex: the
  // device calls the node under its own transport lock, which attaching
  // and detaching take as well. State changes come from one thread.
  if (from == kNull && to == kReady) {
    if (device_ != nullptr)
      attached_ = device_->attach_audio_output(this) == 0;
  } else if (to == kNull) {
    // Only the node's own attachment is undone.
    if (device_ != nullptr && attached_)
      device_->dettach_audio_output();
    attached_ = false;
  } else {
    return 0;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  meters_.Reset();
  stats_ = AudioDeviceNodeStats();
  if (AudioPipelineContext* context = NodeCompositeContext(pipeline()))
    context->playout_device_state.level_value_a.store(0);
  return 0;
}

int32_t NBRAudioOutputDeviceNode::FillPlayoutData(size_t per_channel,
                                                  size_t bytes_per_frame,
                                                  size_t channels,
                                                  uint32_t sample_rate,
                                                  void* buffer,
                                                  size_t& samples_out,
                                                  int64_t* elapsed_time_ms,
                                                  int64_t* ntp_time_ms,
                                                  bool first) {
  return on_need_playout_data(per_channel, bytes_per_frame, channels,
                              sample_rate, buffer, samples_out, elapsed_time_ms,
                              ntp_time_ms, first);
}

int32_t NBRAudioOutputDeviceNode::on_need_playout_data(size_t per_channel,
                                                       size_t octets_per_frame,
                                                       size_t channels,
                                                       uint32_t sample_rate,
                                                       void* destination,
                                                       size_t& written,
                                                       int64_t* time_a,
                                                       int64_t* time_b,
                                                       bool first_call) {
  std::lock_guard<std::mutex> lock(mutex_);
  written = 0;
  const int32_t device_rate = static_cast<int32_t>(sample_rate);
  AudioPipelineContext* context = NodeCompositeContext(pipeline());
  // 1.
  int32_t layer = -1;
  if (device_ == nullptr || device_->active_audio_layer(0, &layer) != 0)
    layer = -1;
  stats_.audio_layer = layer;
  if (context != nullptr) {
    context->playout_device_state.audio_layer = layer;
    // The external device plays whatever format its caller pulls: the
    // playout pipeline follows it.
    if (layer == NBRAudioInputDeviceNode::kExternalLayer && device_rate > 0 &&
        channels > 0) {
      context->audio_output_pipeline_context.play_sample_rate = device_rate;
      context->audio_output_pipeline_context.play_channels =
          static_cast<int32_t>(channels);
    }
  }
  stats_.previous_peak = stats_.peak;
  stats_.channels = static_cast<int32_t>(channels);
  stats_.sample_rate = device_rate;
  if (first_call)
    stats_.first_block = true;
  meters_.Report(&stats_);
  ++stats_.callbacks;
  if (context != nullptr)
    context->playout_device_state.level_value_a.store(stats_.peak);

  // 2., 3.
  std::unique_ptr<NBRBuffer> buffer;
  const auto& inputs = input_ports();
  if (!inputs.empty() && inputs.front()) {
    NBRAudioJitterBufferPullRequest request;
    request.sample_rate = 48000;
    request.channel_num = 2;
    inputs.front()->pull(buffer, request);
  }
  NBRAudioFrame* frame = buffer && !buffer->memories().empty()
                             ? NBRAudioFrameMemory::FrameOf(buffer->memory(0))
                             : nullptr;
  const size_t total_octets = per_channel * octets_per_frame;
  if (frame == nullptr || destination == nullptr || channels == 0 ||
      frame->data() == nullptr || frame->num_channels() == 0) {
    if (destination != nullptr)
      memset(destination, 0, total_octets);
    return -1;
  }

  // 4. Times, and more channels than the device has are mixed down.
  if (time_a != nullptr)
    *time_a = frame->frame_time();
  if (time_b != nullptr)
    *time_b = frame->source_time_ms();
  if (frame->num_channels() > channels) {
    if (frame->num_channels() == 2 && channels == 1) {
      frame->StereoToMonoInPlace();
    } else {
      const size_t from = frame->num_channels();
      const size_t n = frame->samples_per_channel();
      int16_t* s = frame->mutable_data();
      for (size_t i = 0; i < n; ++i) {
        if (channels == 1) {
          int32_t sum = 0;
          for (size_t c = 0; c < from; ++c)
            sum += s[i * from + c];
          s[i] = static_cast<int16_t>(sum / static_cast<int32_t>(from));
        } else {
          for (size_t c = 0; c < channels; ++c)
            s[i * channels + c] = s[i * from + c];
        }
      }
      frame->set_num_channels(channels);
    }
  }
  const size_t frame_channels = frame->num_channels();

  // 5.
  if (observer_ != nullptr) {
    observer_->OnAudioFrame(
        kObserverKind, frame->data(), frame->samples_per_channel(),
        frame->sample_rate_hz(), frame_channels, std::string());
  }

  // 6. To the device rate, then up to the device's channels.
  const size_t room = total_octets / sizeof(int16_t);
  // Whole 10 ms blocks at the device rate; anything else converts to
  // nothing and the device hears silence.
  const size_t in_count = frame->samples_per_channel() * frame_channels;
  const size_t out_room =
      static_cast<size_t>(std::max(device_rate, 0) / 100) * frame_channels;
  if (converted_.size() < std::max(in_count, out_room))
    converted_.resize(std::max(in_count, out_room));
  size_t converted_count = 0;
  if (resampler_.InitializeIfNeeded(frame->sample_rate_hz(), device_rate,
                                    frame_channels) == 0) {
    converted_count = resampler_.Resample(frame->data(), in_count,
                                          converted_.data(), converted_.size());
  }
  const size_t limit =
      std::min<size_t>(static_cast<size_t>(device_rate / 100) * frame_channels,
                       room / channels * frame_channels);
  const size_t count = std::min(converted_count, limit);
  int16_t* out = static_cast<int16_t*>(destination);
  memset(destination, 0, total_octets);
  memcpy(out, converted_.data(), count * sizeof(int16_t));
  written = count;
  if (frame_channels < channels) {
    const size_t frames = std::min(per_channel, count / frame_channels);
    for (size_t i = frames; i-- > 0;) {
      for (size_t c = channels; c-- > 0;)
        out[i * channels + c] =
            out[i * frame_channels + std::min(c, frame_channels - 1)];
    }
    written = frames * channels;
  }

  // 7.
  meters_.Meter(*frame);
  return 0;
}

AudioDeviceNodeStats NBRAudioOutputDeviceNode::stats() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

// -------------------------------------------------------------- factories

std::unique_ptr<NBRNode> NBRAudioInputDeviceNodeFactory::create(
    void* argument) {
  const auto* params = static_cast<const AudioDeviceNodeParams*>(argument);
  return std::make_unique<NBRAudioInputDeviceNode>(
      params != nullptr ? params->device : nullptr, this);
}

std::unique_ptr<NBRNode> NBRAudioLoopbackInputDeviceNodeFactory::create(
    void* argument) {
  const auto* params = static_cast<const AudioDeviceNodeParams*>(argument);
  return std::make_unique<NBRAudioLoopbackInputDeviceNode>(
      params != nullptr ? params->device : nullptr, this);
}

std::unique_ptr<NBRNode> NBRAudioOutputDeviceNodeFactory::create(
    void* argument) {
  const auto* params = static_cast<const AudioDeviceNodeParams*>(argument);
  return std::make_unique<NBRAudioOutputDeviceNode>(
      params != nullptr ? params->device : nullptr, this);
}

}  // namespace nbr
