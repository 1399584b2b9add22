#include "audio/va_audio_aux_interface.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include "audio/va_audio_aux_manager.h"
#include "base/rtc/logging.h"

namespace nbr {

namespace aux_interface_internal {

int64_t AuxSteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool AuxIsOnlinePath(const std::string& path) {
  return vexo::AudioFileApple::isOnlineUrl(path);
}

}  // namespace aux_interface_internal

using aux_interface_internal::AuxIsOnlinePath;
using aux_interface_internal::AuxSteadyNowMs;

VaeAuxInterface::VaeAuxInterface(const std::string& path,
                                 int32_t type,
                                 VexoAudioAuxStream* owner,
                                 int32_t track)
    : path_(path), track_(track), type_(type), owner_(owner) {
  now_ms_ = AuxSteadyNowMs;
  if (type_ == kAuxStreamFile) {
    reader_.reset(vexo::AudioFileReaderApple::Create());
    if (!AuxIsOnlinePath(path_)) {
      if (!reader_->Open(path_, track_ - 1)) {
        RTC_LOG(LS_ERROR) << "Audio Aux interface instance create fail with "
                             "audio file reader init failed";
        return;
      }
      sample_rate_.store(reader_->SampleRate());
      channels_.store(reader_->Channels());
      frame_samples_.store(static_cast<int64_t>(reader_->Channels()) *
                           (reader_->SampleRate() / 100));
    }
  }
  manager_ = VaeAuxManager::instance();
  state_ = kAuxStateReady;
  publish_loudnorm_ = CreateLoudnessGainProcessor();
  playout_loudnorm_ = CreateLoudnessGainProcessor();
  publish_delay_ = std::make_unique<AudioDelayProcessor>();
  publish_delay_->set_delay_ms(30);
  publish_tpm_ = create_vv_time_pitch_modifier(publish_tpm_config_);
  playout_tpm_ = create_vv_time_pitch_modifier(playout_tpm_config_);
  publish_volume_ = std::make_unique<NBRAudioVolumeController>();
  playout_volume_ = std::make_unique<NBRAudioVolumeController>();
  pull_rtf_meter_ = std::make_unique<AudioRtfMeter>();
  pull_rate_ = std::make_unique<NbrRateStatistics>(500, 4);
  RTC_LOG(LS_INFO) << "Audio Aux interface instance created";
}

VaeAuxInterface::~VaeAuxInterface() {
  stop_aux_stream();
  {
    std::lock_guard<std::mutex> lock(buffer_mutex_);
    vexo::sample_ring::Free(publish_frame_buf_);
    vexo::sample_ring::Free(playout_frame_buf_);
    publish_frame_buf_ = nullptr;
    playout_frame_buf_ = nullptr;
  }
  RTC_LOG(LS_INFO) << "Audio Aux interface instance released";
}

int64_t VaeAuxInterface::now_ms() const {
  return now_ms_();
}

int32_t VaeAuxInterface::state_locked_read() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return state_;
}

int32_t VaeAuxInterface::state() {
  return state_locked_read();
}

VaeAuxInterface::PathRefs VaeAuxInterface::playout_refs() {
  return PathRefs{playout_frame_buf_,
                  playout_enabled_,
                  playout_frame_,
                  playout_resampler_,
                  playout_tpm_config_,
                  playout_tpm_,
                  playout_volume_percent_,
                  playout_volume_,
                  playout_loudnorm_,
                  playout_level_,
                  playout_buffered_ms_avg_,
                  playout_buffered_ms_sum_,
                  playout_buffered_count_,
                  playout_loops_,
                  false};
}

VaeAuxInterface::PathRefs VaeAuxInterface::publish_refs() {
  return PathRefs{publish_frame_buf_,
                  publish_enabled_,
                  publish_frame_,
                  publish_resampler_,
                  publish_tpm_config_,
                  publish_tpm_,
                  publish_volume_percent_,
                  publish_volume_,
                  publish_loudnorm_,
                  publish_level_,
                  publish_buffered_ms_avg_,
                  publish_buffered_ms_sum_,
                  publish_buffered_count_,
                  publish_loops_,
                  true};
}

int32_t VaeAuxInterface::start_aux_stream() {
  IVexoAudioAuxSink* sink = sink_.load();
  {
    std::unique_lock<std::mutex> lock(state_mutex_);
    if (state_ == kAuxStateNotInitialised) {
      lock.unlock();
      RTC_LOG(LS_ERROR)
          << "start_aux_stream: Audio Aux PCM stream has no initial";
      if (sink != nullptr)
        sink->on_aux_file_opened(owner_, false);
      return -3;
    }
    if (state_ == kAuxStatePlaying || state_ == kAuxStatePaused) {
      lock.unlock();
      RTC_LOG(LS_INFO) << "start_aux_stream: Audio Aux PCM stream has started";
      return 0;
    }
  }
  if (type_ == kAuxStreamPcmPull && sink == nullptr) {
    RTC_LOG(LS_ERROR) << "start_aux_stream: start pcm stream without aux sink";
    return -1;
  }
  if (preloaded_.load()) {
    {
      std::lock_guard<std::mutex> lock(buffer_mutex_);
      for (vexo::SampleRingBuffer* ring :
           {playout_frame_buf_, publish_frame_buf_}) {
        if (ring == nullptr)
          continue;
        ring->read_pos = 0;
        ring->write_pos = ring->element_count;
        ring->rw_wrap = 0;
      }
    }
    if (sink != nullptr)
      sink->on_aux_file_opened(owner_, true);
    {
      std::lock_guard<std::mutex> lock(state_mutex_);
      state_ = kAuxStatePlaying;
    }
  } else {
    {
      std::lock_guard<std::mutex> lock(buffer_mutex_);
      vexo::sample_ring::Free(playout_frame_buf_);
      vexo::sample_ring::Free(publish_frame_buf_);
      const size_t capacity =
          static_cast<size_t>(kRingBlocks * frame_samples_.load());
      playout_frame_buf_ = vexo::sample_ring::Create(capacity, 2);
      publish_frame_buf_ = vexo::sample_ring::Create(capacity, 2);
    }
    done_.store(false);
    if (type_ == kAuxStreamPcmPull)
      pull_data_buf_.assign(kPullDataOctets, 0);
    // The state is playing before the producer looks at it: a restarted
    // stream would otherwise show the producer the stopped state.
    {
      std::lock_guard<std::mutex> lock(state_mutex_);
      state_ = kAuxStatePlaying;
    }
    if (type_ == kAuxStreamFile || type_ == kAuxStreamPcmPull) {
      try {
        if (type_ == kAuxStreamFile)
          producer_thread_ = std::thread([this] { file_thread_loop(); });
        else
          producer_thread_ = std::thread([this] { pcm_thread_loop(); });
      } catch (const std::system_error& error) {
        RTC_LOG(LS_ERROR) << "start_aux_stream: producer thread failed: "
                          << error.what();
        std::lock_guard<std::mutex> lock(state_mutex_);
        state_ = kAuxStateStopped;
        return -1;
      }
    }
  }
  if (manager_ != nullptr)
    manager_->add_aux_stream(this);
  started_once_.store(true);
  if (sink != nullptr && (publish_enabled_.load() || playout_enabled_.load()))
    sink->on_aux_mixing_begin(owner_);
  RTC_LOG(LS_INFO) << "Audio aux stream Start count = " << play_count_.load()
                   << " publish = " << publish_enabled_.load()
                   << " playout = " << playout_enabled_.load();
  return 0;
}

int32_t VaeAuxInterface::stop_aux_stream() {
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (state_ != kAuxStatePlaying && state_ != kAuxStatePaused) {
      RTC_LOG(LS_INFO) << "stop_aux_stream: Audio Aux AudioFile never start";
      return 0;
    }
    state_ = kAuxStateStopped;
  }
  if (manager_ != nullptr)
    manager_->remove_aux_stream(this);
  if (!preloaded_.load()) {
    done_.store(true);
    if (reader_)
      reader_->StopLoadOnlineAudio();
    {
      std::lock_guard<std::mutex> lock(buffer_mutex_);
      buffer_cond_.notify_all();
    }
    if (producer_thread_.joinable())
      producer_thread_.join();
  }
  if (type_ == kAuxStreamPcmPull)
    end_notified_.store(true);
  RTC_LOG(LS_INFO) << "Audio aux stream stoped";
  return 0;
}

void VaeAuxInterface::pause_aux_stream() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (state_ == kAuxStatePlaying)
    state_ = kAuxStatePaused;
}

void VaeAuxInterface::resume_aux_stream() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (state_ == kAuxStatePaused)
    state_ = kAuxStatePlaying;
}

bool VaeAuxInterface::is_aux_stream_playing() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (type_ == kAuxStreamFile && AuxIsOnlinePath(path_) &&
      !online_opened_.load()) {
    return false;
  }
  return state_ == kAuxStatePlaying || state_ == kAuxStatePaused;
}

int32_t VaeAuxInterface::unload_aux_stream() {
  if (type_ != kAuxStreamPcmPull)
    stop_aux_stream();
  return 0;
}

void VaeAuxInterface::set_aux_stream_sink(IVexoAudioAuxSink* sink) {
  if (sink != nullptr)
    sink_.store(sink);
}

int32_t VaeAuxInterface::set_aux_stream_format(
    const VexoAudioStreamFormat& format) {
  if (type_ == kAuxStreamFile)
    return 0;
  {
    std::unique_lock<std::mutex> lock(state_mutex_);
    if (state_ > kAuxStateReady) {
      lock.unlock();
      RTC_LOG(LS_WARNING) << "set_aux_stream_format: stream has started";
      return -3;
    }
    const int64_t product =
        static_cast<int64_t>(format.sample_rate) * format.channel_num;
    int64_t samples = product / 100;
    if (samples > 960 || (product < 100 && product > -100))
      samples = 960;
    frame_samples_.store(samples);
    sample_rate_.store(format.sample_rate);
    channels_.store(format.channel_num);
  }
  return 0;
}

VexoAudioStreamFormat VaeAuxInterface::get_aux_stream_format() const {
  VexoAudioStreamFormat format;
  format.sample_rate = sample_rate_.load();
  format.channel_num = channels_.load();
  return format;
}

void VaeAuxInterface::add_input_stream_name_for_mix(const std::string& name) {
  std::lock_guard<std::mutex> lock(names_mutex_);
  input_stream_names_for_mix_.insert(name);
}

void VaeAuxInterface::clear_input_stream_name_for_mix() {
  std::lock_guard<std::mutex> lock(names_mutex_);
  input_stream_names_for_mix_.clear();
}

std::set<std::string> VaeAuxInterface::input_stream_names_for_mix() const {
  std::lock_guard<std::mutex> lock(names_mutex_);
  return input_stream_names_for_mix_;
}

int32_t VaeAuxInterface::set_value(int32_t key, const VaeValue& value) {
  switch (key) {
    case kAuxOptPublish:
      publish_enabled_.store(value.AsBool());
      break;
    case kAuxOptPlayout:
      playout_enabled_.store(value.AsBool());
      break;
    case kAuxOptPublishVolume:
      publish_volume_percent_.store(value.AsInt32());
      break;
    case kAuxOptPlayoutVolume:
      playout_volume_percent_.store(value.AsInt32());
      break;
    case kAuxOptPosition:
      seek_to(value.AsInt32());
      break;
    case kAuxOptHold:
      hold_.store(value.AsBool());
      break;
    case kAuxOptPlayCount:
      if (type_ == kAuxStreamFile) {
        const int32_t n = value.AsInt32();
        // n repeats play n + 1 times; the largest count stays the largest.
        const int32_t count =
            n < 0 ? -1 : (n == std::numeric_limits<int32_t>::max() ? n : n + 1);
        play_count_.store(count);
        playout_loops_.store(count);
        publish_loops_.store(count);
      }
      break;
    case kAuxOptTrack:
      if (reader_) {
        std::lock_guard<std::mutex> lock(reader_mutex_);
        reader_->SelectTrack(value.AsInt32() - 1);
      }
      break;
    case kAuxOptCallerFlagA:
      opaque_flag_a_.store(value.AsBool());
      break;
    case kAuxOptLoudness: {
      float measured = value.AsFloat();
      if (measured < -70.0f)
        measured = 1.0f;
      if (publish_loudnorm_)
        publish_loudnorm_->set_loudness(measured);
      if (playout_loudnorm_)
        playout_loudnorm_->set_loudness(measured);
      break;
    }
    case kAuxOptDualMonoMode:
      dual_mono_mode_.store(value.AsInt32());
      break;
    case kAuxOptProgressInterval:
      progress_interval_ms_.store(value.AsInt64());
      break;
    case kAuxOptPitch: {
      const int32_t pitch = value.AsInt32();
      if (pitch >= -12 && pitch <= 12)
        pitch_semitones_.store(pitch);
      break;
    }
    case kAuxOptSpeed: {
      const int32_t speed = value.AsInt32();
      if (speed >= 50 && speed <= 200)
        speed_percent_.store(speed);
      break;
    }
    case kAuxOptCallerFlagB:
      opaque_flag_b_.store(value.AsBool());
      break;
    case kAuxOptCallerValue:
      opaque_value_.store(value.AsInt32());
      break;
    default:
      break;
  }
  return 0;
}

VaeValue VaeAuxInterface::get_value(int32_t key) {
  switch (key) {
    case kAuxOptStreamType:
      return VaeValue(type_);
    case kAuxOptPublish:
      return VaeValue(publish_enabled_.load());
    case kAuxOptPlayout:
      return VaeValue(playout_enabled_.load());
    case kAuxOptPublishVolume:
      return VaeValue(publish_volume_percent_.load());
    case kAuxOptPlayoutVolume:
      return VaeValue(playout_volume_percent_.load());
    case kAuxOptPosition:
      return VaeValue(static_cast<int32_t>(position_ms()));
    case kAuxOptDuration: {
      if (preloaded_.load())
        return VaeValue(preloaded_duration_ms_.load());
      if (!reader_)
        return VaeValue(int32_t{0});
      std::lock_guard<std::mutex> lock(reader_mutex_);
      return VaeValue(reader_->Duration());
    }
    case kAuxOptHold:
      return VaeValue(hold_.load());
    case kAuxOptPlayCount:
      if (preloaded_.load()) {
        return VaeValue(playout_enabled_.load() ? playout_loops_.load()
                                                : publish_loops_.load());
      }
      return VaeValue(play_count_.load());
    case kAuxOptTrack: {
      if (!reader_)
        return VaeValue(int32_t{-1});
      std::lock_guard<std::mutex> lock(reader_mutex_);
      return VaeValue(reader_->UsedTrack() + 1);
    }
    case kAuxOptPreloaded:
      return VaeValue(preloaded_.load());
    case kAuxOptCallerFlagA:
      return VaeValue(opaque_flag_a_.load());
    case kAuxOptPlayoutBufferedMs:
      return VaeValue(playout_buffered_ms_avg_.load());
    case kAuxOptPublishBufferedMs:
      return VaeValue(publish_buffered_ms_avg_.load());
    case kAuxOptPlaying:
      return VaeValue(is_aux_stream_playing());
    case kAuxOptDualMonoMode:
      return VaeValue(dual_mono_mode_.load());
    case kAuxOptTrackCount: {
      if (!reader_)
        return VaeValue(int32_t{type_ == kAuxStreamFile ? -1 : 1});
      std::lock_guard<std::mutex> lock(reader_mutex_);
      return VaeValue(reader_->TrackCount());
    }
    case kAuxOptProgressInterval:
      return VaeValue(progress_interval_ms_.load());
    case kAuxOptCallerFlagB:
      return VaeValue(opaque_flag_b_.load());
    case kAuxOptCallerValue:
      return VaeValue(opaque_value_.load());
    default:
      return VaeValue();
  }
}

void VaeAuxInterface::apply_dual_mono(int16_t* data,
                                      int64_t count,
                                      int32_t channels) const {
  if (data == nullptr || channels <= 1)
    return;
  const int32_t mode = dual_mono_mode_.load();
  if (mode < 1 || mode > 3)
    return;
  for (int64_t i = 0; i + 1 < count; i += 2) {
    const int32_t left = data[i];
    const int32_t right = data[i + 1];
    if (mode == 1) {
      data[i + 1] = static_cast<int16_t>(left);
    } else if (mode == 2) {
      data[i] = static_cast<int16_t>(right);
    } else {
      // Floor of the mean, also for negative sums.
      const int32_t sum = left + right;
      const int16_t mean =
          static_cast<int16_t>(sum >= 0 ? sum / 2 : -((-sum + 1) / 2));
      data[i] = mean;
      data[i + 1] = mean;
    }
  }
}

void VaeAuxInterface::grow_rings(int64_t n) {
  if (n <= 0)
    return;
  struct Named {
    vexo::SampleRingBuffer** ring;
    const char* text;
  };
  const Named rings[] = {
      {&playout_frame_buf_, "aux resize play ring buffer size:"},
      {&publish_frame_buf_, "aux resize publish ring buffer size:"}};
  for (const Named& named : rings) {
    vexo::SampleRingBuffer* old = *named.ring;
    if (old != nullptr && static_cast<int64_t>(old->element_count) >= n)
      continue;
    vexo::SampleRingBuffer* ring =
        vexo::sample_ring::Create(static_cast<size_t>(n), 2);
    if (ring == nullptr)
      continue;
    size_t moved = 0;
    if (old != nullptr) {
      moved = vexo::sample_ring::Read(old, nullptr, ring->data,
                                      static_cast<size_t>(n));
    }
    ring->write_pos = moved;
    RTC_LOG(LS_INFO) << named.text << (old ? old->element_count : 0) << "-->"
                     << n << ", old size: " << moved;
    vexo::sample_ring::Free(old);
    *named.ring = ring;
  }
}

bool VaeAuxInterface::apply_drop_rule() {
  const bool playout = playout_enabled_.load();
  const bool publish = publish_enabled_.load();
  if (!playout && !publish)
    return false;
  const int64_t a = static_cast<int64_t>(
      vexo::sample_ring::AvailableRead(playout_frame_buf_));
  const int64_t b = static_cast<int64_t>(
      vexo::sample_ring::AvailableRead(publish_frame_buf_));
  const int64_t d = 10 * frame_samples_.load();
  if (d <= 0)
    return false;
  if (a < b && b >= a + d) {
    vexo::sample_ring::MoveReadPosition(publish_frame_buf_, d);
    RTC_LOG(LS_WARNING) << "Audio aux publish slow 100ms, drop content";
    drop_count_.fetch_add(1);
    return true;
  }
  if (b < a && a >= b + d) {
    vexo::sample_ring::MoveReadPosition(playout_frame_buf_, d);
    RTC_LOG(LS_WARNING) << "Audio aux playout slow 100ms, drop content";
    drop_count_.fetch_add(1);
    return true;
  }
  return false;
}

bool VaeAuxInterface::wait_for_room(std::unique_lock<std::mutex>& lock,
                                    int64_t count) {
  const size_t need = count > 0 ? static_cast<size_t>(count) : 0;
  while ((playout_enabled_.load() &&
          vexo::sample_ring::AvailableWrite(playout_frame_buf_) < need) ||
         (publish_enabled_.load() &&
          vexo::sample_ring::AvailableWrite(publish_frame_buf_) < need)) {
    if (done_.load())
      break;
    if (apply_drop_rule())
      continue;
    if (state_locked_read() == kAuxStateStopped)
      return false;
    buffer_cond_.wait(lock);
  }
  return true;
}

void VaeAuxInterface::write_rings(int16_t* data, int64_t count) {
  if (data == nullptr || count <= 0)
    return;
  vexo::sample_ring::Write(playout_frame_buf_, data,
                           static_cast<size_t>(count));
  vexo::sample_ring::Write(publish_frame_buf_, data,
                           static_cast<size_t>(count));
}

void VaeAuxInterface::file_thread_loop() {
  RTC_LOG(LS_INFO) << "Audio aux file thread loop start ...... ";
  if (!reader_)
    return;
  IVexoAudioAuxSink* sink = sink_.load();
  if (AuxIsOnlinePath(path_)) {
    bool opened;
    {
      std::lock_guard<std::mutex> lock(reader_mutex_);
      opened = reader_->Open(path_, track_ - 1);
      if (opened) {
        sample_rate_.store(reader_->SampleRate());
        channels_.store(reader_->Channels());
        frame_samples_.store(static_cast<int64_t>(reader_->SampleRate()) *
                             reader_->Channels() / 100);
      }
    }
    online_opened_.store(opened);
    if (!opened) {
      RTC_LOG(LS_ERROR) << "Audio aux file init failed";
      if (sink != nullptr && state_locked_read() != kAuxStateStopped)
        sink->on_aux_file_opened(owner_, false);
      return;
    }
    seek_to(seek_position_ms_.load());
  }
  RTC_LOG(LS_INFO) << "Audio aux file init success";
  if (sink != nullptr)
    sink->on_aux_file_opened(owner_, true);
  if (done_.load())
    return;
  while (state_locked_read() != kAuxStateStopped && !done_.load()) {
    const int16_t* data = nullptr;
    int32_t count = 0;
    bool eof = true;
    {
      std::lock_guard<std::mutex> lock(reader_mutex_);
      eof = reader_->Read(&data, &count);
      if (data != nullptr && count > 0) {
        write_scratch_.assign(data, data + count);
      } else {
        count = 0;
      }
    }
    std::unique_lock<std::mutex> lock(buffer_mutex_);
    if (playout_frame_buf_ == nullptr || publish_frame_buf_ == nullptr ||
        static_cast<int64_t>(playout_frame_buf_->element_count) < 2 * count) {
      grow_rings(2 * static_cast<int64_t>(count));
    }
    if (!wait_for_room(lock, count))
      return;
    if (!done_.load() && count > 0) {
      apply_dual_mono(write_scratch_.data(), count, channels_.load());
      write_rings(write_scratch_.data(), count);
    }
    if (eof) {
      RTC_LOG(LS_INFO) << "Audio aux file thread loop eof ";
      const int32_t left = play_count_.fetch_sub(1) - 1;
      if (left == 0) {
        done_.store(true);
      } else {
        lock.unlock();
        std::lock_guard<std::mutex> reader_lock(reader_mutex_);
        reader_->Seek(0);
        continue;
      }
    }
    if (done_.load())
      break;
  }
}

void VaeAuxInterface::pcm_thread_loop() {
  RTC_LOG(LS_INFO) << "Audio aux pcm stream thread loop start ...... ";
  while (state_locked_read() != kAuxStateStopped) {
    VexoAudioStreamBuffer buffer;
    buffer.data = reinterpret_cast<int16_t*>(pull_data_buf_.data());
    buffer.length = kPullDataOctets;
    {
      std::lock_guard<std::mutex> lock(pull_rate_mutex_);
      pull_rate_->Update(1);
    }
    IVexoAudioAuxSink* sink = sink_.load();
    const auto begin = std::chrono::steady_clock::now();
    const int32_t result =
        sink != nullptr ? sink->on_pull_audio_buffer(owner_, &buffer) : -1;
    const int64_t elapsed_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now() - begin)
            .count();
    pull_rtf_meter_->AddSample(
        elapsed_ns,
        static_cast<int64_t>(buffer.format.frame_duration_ms) * 1000000);
    const int64_t rate = buffer.format.sample_rate;
    const int64_t channels = buffer.format.channel_num;
    // A block of less than one sample per 10 ms cannot be mixed: retried
    // like a failed pull.
    if (result != 0 || buffer.length > kPullDataOctets || rate <= 0 ||
        channels <= 0 || rate * channels / 100 < 1) {
      std::unique_lock<std::mutex> lock(buffer_mutex_);
      buffer_cond_.wait_for(lock, std::chrono::milliseconds(10),
                            [this] { return done_.load(); });
      continue;
    }
    sample_rate_.store(static_cast<int32_t>(rate));
    channels_.store(static_cast<int32_t>(channels));
    frame_samples_.store(rate * channels / 100);
    const int64_t samples = static_cast<int64_t>(buffer.length / 2);
    std::unique_lock<std::mutex> lock(buffer_mutex_);
    grow_rings(static_cast<int64_t>(buffer.length & ~static_cast<size_t>(1)));
    if (!wait_for_room(lock, samples))
      return;
    apply_dual_mono(buffer.data, samples, static_cast<int32_t>(channels));
    write_rings(buffer.data, samples);
  }
}

int32_t VaeAuxInterface::push_pcm(const VexoAudioStreamBuffer& buffer) {
  if (type_ != kAuxStreamPcmPush || buffer.data == nullptr ||
      buffer.length == 0) {
    return -1;
  }
  if (state_locked_read() != kAuxStatePlaying)
    return -1;
  if (!publish_enabled_.load() && !playout_enabled_.load())
    return -1;
  const int64_t rate = buffer.format.sample_rate;
  const int64_t channels = buffer.format.channel_num;
  if (rate <= 0 || channels <= 0 || rate * channels / 100 < 1)
    return -1;
  const int64_t samples = static_cast<int64_t>(buffer.length / 2);
  std::unique_lock<std::mutex> lock(buffer_mutex_);
  grow_rings(static_cast<int64_t>(buffer.length & ~static_cast<size_t>(1)));
  if (rate != sample_rate_.load() || channels != channels_.load()) {
    vexo::sample_ring::Init(playout_frame_buf_);
    vexo::sample_ring::Init(publish_frame_buf_);
  }
  const size_t need = static_cast<size_t>(samples);
  while ((playout_enabled_.load() &&
          vexo::sample_ring::AvailableWrite(playout_frame_buf_) < need) ||
         (publish_enabled_.load() &&
          vexo::sample_ring::AvailableWrite(publish_frame_buf_) < need)) {
    if (done_.load())
      break;
    if (apply_drop_rule())
      continue;
    if (state_locked_read() == kAuxStateStopped)
      return 0;
    const auto begin = std::chrono::steady_clock::now();
    buffer_cond_.wait_for(lock, std::chrono::milliseconds(push_wait_ms_));
    if (std::chrono::steady_clock::now() - begin >=
        std::chrono::milliseconds(push_wait_ms_)) {
      RTC_LOG(LS_WARNING) << "push pcm time out";
      return -1;
    }
  }
  sample_rate_.store(static_cast<int32_t>(rate));
  channels_.store(static_cast<int32_t>(channels));
  frame_samples_.store(rate * channels / 100);
  apply_dual_mono(buffer.data, samples, static_cast<int32_t>(channels));
  write_rings(buffer.data, samples);
  return 0;
}

void VaeAuxInterface::seek_to(int32_t ms) {
  seek_position_ms_.store(ms);
  const int64_t block = frame_samples_.load();
  if (preloaded_.load() && block != 0) {
    std::lock_guard<std::mutex> lock(buffer_mutex_);
    const int64_t position = static_cast<int64_t>(ms / 10) * block;
    const std::pair<vexo::SampleRingBuffer*, bool> rings[] = {
        {playout_frame_buf_, playout_enabled_.load()},
        {publish_frame_buf_, publish_enabled_.load()}};
    for (const auto& entry : rings) {
      vexo::SampleRingBuffer* ring = entry.first;
      if (!entry.second || ring == nullptr || position < 0 ||
          position >= static_cast<int64_t>(ring->element_count)) {
        continue;
      }
      ring->read_pos = static_cast<size_t>(position);
      ring->write_pos = ring->element_count;
      ring->rw_wrap = 0;
    }
    return;
  }
  if (reader_) {
    std::lock_guard<std::mutex> lock(reader_mutex_);
    if (reader_->Duration() > ms)
      reader_->Seek(ms);
  }
}

int64_t VaeAuxInterface::position_ms() {
  const int64_t block = frame_samples_.load();
  if (preloaded_.load() && block != 0) {
    std::lock_guard<std::mutex> lock(buffer_mutex_);
    vexo::SampleRingBuffer* ring = nullptr;
    if (playout_enabled_.load())
      ring = playout_frame_buf_;
    else if (publish_enabled_.load())
      ring = publish_frame_buf_;
    if (ring == nullptr)
      return 0;
    return static_cast<int64_t>(ring->read_pos) * 10 / block;
  }
  if (!reader_)
    return 0;
  std::lock_guard<std::mutex> lock(reader_mutex_);
  return reader_->CurrentPosition();
}

int32_t VaeAuxInterface::preload_aux_stream() {
  if (type_ == kAuxStreamPcmPull)
    return 0;
  if (type_ != kAuxStreamFile) {
    RTC_LOG(LS_WARNING) << "preload_aux_stream: only files preload";
    return -1;
  }
  if (AuxIsOnlinePath(path_)) {
    RTC_LOG(LS_WARNING) << "not support preload online url.";
    return -1;
  }
  int32_t duration = 0;
  if (reader_) {
    std::lock_guard<std::mutex> lock(reader_mutex_);
    duration = reader_->Duration();
  }
  if (duration > kMaxPreloadMs) {
    RTC_LOG(LS_WARNING) << "file length is too large, duration: " << duration;
    return -1;
  }
  {
    std::unique_lock<std::mutex> lock(state_mutex_);
    if (state_ != kAuxStateReady) {
      lock.unlock();
      RTC_LOG(LS_WARNING) << "preload_aux_stream: Audio Aux AudioFile has "
                             "started or not initial";
      return -3;
    }
    state_ = kAuxStatePlaying;
  }
  const int64_t block = frame_samples_.load();
  std::vector<int16_t> decoded;
  decoded.reserve(static_cast<size_t>(
      (static_cast<int64_t>(std::max(duration, 0)) / 1000 * 100 + 100) *
      block));
  for (;;) {
    const int16_t* data = nullptr;
    int32_t count = 0;
    bool eof;
    {
      std::lock_guard<std::mutex> lock(reader_mutex_);
      eof = reader_->Read(&data, &count);
      if (data != nullptr && count > 0) {
        if (decoded.size() + count > decoded.capacity()) {
          decoded.reserve(
              std::max(decoded.size() + count, decoded.capacity() * 3 / 2));
        }
        decoded.insert(decoded.end(), data, data + count);
      }
    }
    if (static_cast<int64_t>(decoded.size()) > kMaxPreloadSamples) {
      RTC_LOG(LS_WARNING) << "aux preload decode too many, size: "
                          << decoded.size();
      return -1;
    }
    if (eof)
      break;
  }
  RTC_LOG(LS_INFO) << "Audio aux file preload size = " << decoded.size();
  {
    std::lock_guard<std::mutex> lock(buffer_mutex_);
    vexo::sample_ring::Free(playout_frame_buf_);
    playout_frame_buf_ = vexo::sample_ring::Create(decoded.size(), 2);
    if (playout_frame_buf_ == nullptr) {
      RTC_LOG(LS_ERROR) << "playout_frame_buf_ is NULL.";
      return -2;
    }
    vexo::sample_ring::Write(playout_frame_buf_, decoded.data(),
                             decoded.size());
    vexo::sample_ring::Free(publish_frame_buf_);
    publish_frame_buf_ = vexo::sample_ring::Create(decoded.size(), 2);
    if (publish_frame_buf_ == nullptr) {
      RTC_LOG(LS_ERROR) << "publish_frame_buf_ is NULL.";
      return -2;
    }
    vexo::sample_ring::Write(publish_frame_buf_, decoded.data(),
                             decoded.size());
  }
  done_.store(true);
  preloaded_.store(true);
  preloaded_duration_ms_.store(duration);
  stop_aux_stream();
  RTC_LOG(LS_INFO) << "preload_aux_stream success";
  return 0;
}

void VaeAuxInterface::read_playout(NBRAudioFrame* frame) {
  read_block(playout_refs(), frame);
}

void VaeAuxInterface::read_publish(NBRAudioFrame* frame) {
  read_block(publish_refs(), frame);
}

void VaeAuxInterface::read_block(PathRefs path, NBRAudioFrame* frame) {
  if (frame == nullptr)
    return;
  if (state_locked_read() != kAuxStatePlaying || !path.enabled.load() ||
      hold_.load()) {
    frame->set_samples_per_channel(0);
    return;
  }
  const int32_t rate = sample_rate_.load();
  const int32_t channels = channels_.load();
  const int64_t block = frame_samples_.load();
  if (rate <= 0 || channels <= 0 || block <= 0) {
    frame->set_samples_per_channel(0);
    return;
  }
  const bool convert =
      frame->sample_rate_hz() > 0 && frame->num_channels() > 0 &&
      (frame->sample_rate_hz() != rate ||
       static_cast<int32_t>(frame->num_channels()) != channels);
  NBRAudioFrame* target = convert ? &path.scratch : frame;

  int64_t need = block;
  const int32_t pitch = pitch_semitones_.load();
  const int32_t speed = speed_percent_.load();
  const bool tpm_active = path.tpm != nullptr && (speed != 100 || pitch != 0);
  if (tpm_active) {
    VVTimePitchConfig& config = path.tpm_config;
    if (config.sample_rate != rate || config.channel_num != channels ||
        config.pitch_shift != pitch || config.speed_rate_percentage != speed) {
      config = VVTimePitchConfig{rate, channels, pitch, speed};
      RTC_LOG(LS_INFO) << (path.publish ? "aux publish" : "aux playout")
                       << " time-pitch modifier sample_rate: " << rate
                       << ", channel_num: " << channels
                       << ", pitch_shift: " << pitch
                       << ", speed_rate_percentage: " << speed;
      path.tpm->tpm_init_with_config(config);
    }
    int32_t input_length = 0;
    path.tpm->get_input_length(&input_length);
    need = static_cast<int64_t>(input_length) * channels;
  }

  size_t got = 0;
  int64_t remaining = 0;
  {
    std::lock_guard<std::mutex> lock(buffer_mutex_);
    vexo::SampleRingBuffer* ring = path.ring;
    if (ring == nullptr) {
      frame->set_samples_per_channel(0);
      return;
    }
    target->Reserve(static_cast<size_t>(need) * sizeof(int16_t));
    target->set_sample_rate_hz(rate);
    target->set_num_channels(static_cast<size_t>(channels));
    int16_t* out = target->mutable_data();
    got =
        vexo::sample_ring::Read(ring, nullptr, out, static_cast<size_t>(need));
    if (got > 0) {
      std::fill(out + got, out + need, 0);
      target->set_samples_per_channel(static_cast<size_t>(need / channels));
    } else {
      target->set_samples_per_channel(0);
    }
    remaining = static_cast<int64_t>(vexo::sample_ring::AvailableRead(ring));
    buffer_cond_.notify_all();
  }

  IVexoAudioAuxSink* sink = sink_.load();
  if (got == 0) {
    frame->set_samples_per_channel(0);
    if (preloaded_.load()) {
      int32_t loops = path.loops.load();
      if (loops != 0) {
        loops = path.loops.fetch_sub(1) - 1;
        if (loops != 0) {
          std::lock_guard<std::mutex> lock(buffer_mutex_);
          vexo::SampleRingBuffer* ring = path.ring;
          if (ring != nullptr) {
            vexo::sample_ring::MoveReadPosition(
                ring, -static_cast<ptrdiff_t>(ring->element_count));
          }
          return;
        }
      }
    } else if (!done_.load()) {
      return;
    }
    if (sink != nullptr && type_ == kAuxStreamFile &&
        !end_notified_.exchange(true)) {
      sink->on_aux_mixing_end(owner_);
    }
    return;
  }

  const size_t spc = target->samples_per_channel();
  int16_t* samples = target->mutable_data();
  if (preloaded_.load())
    apply_dual_mono(samples, static_cast<int64_t>(spc) * channels, channels);
  if (loudnorm_enabled_.load() && path.loudnorm != nullptr)
    path.loudnorm->process_samples(samples, static_cast<size_t>(channels), spc);
  if (tpm_active)
    path.tpm->tpm_process_frame(target);
  const int64_t product =
      static_cast<int64_t>(gain_percent_.load()) * path.volume_percent.load();
  if (product != 10000 && path.volume != nullptr) {
    path.volume->SetGain(static_cast<double>(product) / 10000.0);
    path.volume->ProcessFrame(target);
  }
  const size_t out_spc = target->samples_per_channel();
  if (path.publish && playout_enabled_.load() && publish_enabled_.load() &&
      publish_delay_ != nullptr) {
    publish_delay_->process_frame(target);
  }
  path.level.ComputeLevelFromSamples(
      target->data(), out_spc * channels, false,
      static_cast<double>(out_spc) / (rate + 0.000001));

  path.buffered_sum +=
      static_cast<int32_t>(static_cast<double>(remaining) * 10.0 / block);
  if (++path.buffered_count >= 100) {
    path.buffered_avg.store(path.buffered_sum / 100);
    path.buffered_sum = 0;
    path.buffered_count = 0;
  }

  const int64_t interval = progress_interval_ms_.load();
  if (type_ == kAuxStreamFile && sink != nullptr && interval > 0 &&
      (!path.publish || !playout_enabled_.load())) {
    const int64_t now = now_ms();
    if (now - last_progress_ms_.load() >= interval) {
      last_progress_ms_.store(now);
      int64_t position =
          position_ms() -
          static_cast<int64_t>(static_cast<double>(remaining) * 10.0 / block);
      if (position < 0)
        position = 0;
      sink->on_aux_mixing_progress(owner_, position);
    }
  }

  if (convert) {
    if (!RemixResampleFrame(path.scratch, &path.resampler, frame))
      frame->set_samples_per_channel(0);
  }
}

void VaeAuxInterface::apply_loudnorm_settings(
    const VaeLoudnormSettings& settings) {
  loudnorm_enabled_.store(settings.enabled);
  if (publish_loudnorm_)
    publish_loudnorm_->set_config(settings);
  if (playout_loudnorm_)
    playout_loudnorm_->set_config(settings);
}

VaeAuxStreamStats VaeAuxInterface::get_aux_stream_stats() {
  VaeAuxStreamStats stats;
  stats.state = state_locked_read();
  stats.gain_percent = gain_percent_.load();
  stats.publish_level = publish_level_.LevelFullRange();
  stats.publish_energy = publish_level_.TotalEnergy();
  stats.publish_duration = publish_level_.TotalDuration();
  stats.playout_level = playout_level_.LevelFullRange();
  stats.playout_energy = playout_level_.TotalEnergy();
  stats.playout_duration = playout_level_.TotalDuration();
  stats.publish_delay_ms = publish_delay_ ? publish_delay_->delay_ms() : 0;
  if (publish_loudnorm_)
    stats.loudness = publish_loudnorm_->loudness();
  else if (playout_loudnorm_)
    stats.loudness = playout_loudnorm_->loudness();
  char address[32];
  snprintf(address, sizeof(address), "%p", static_cast<void*>(sink_.load()));
  stats.sink_address = address;
  stats.pull_rtf = pull_rtf_meter_ ? pull_rtf_meter_->GetRtf() : 0;
  if (pull_rate_) {
    std::lock_guard<std::mutex> lock(pull_rate_mutex_);
    stats.pull_rate = pull_rate_->Rate(2000);
  }
  stats.reserved_a = stats_reserved_a_;
  stats.reserved_b = stats_reserved_b_;
  return stats;
}

int64_t VaeAuxInterface::playout_ring_samples() {
  std::lock_guard<std::mutex> lock(buffer_mutex_);
  return playout_frame_buf_
             ? static_cast<int64_t>(
                   vexo::sample_ring::AvailableRead(playout_frame_buf_))
             : -1;
}

int64_t VaeAuxInterface::publish_ring_samples() {
  std::lock_guard<std::mutex> lock(buffer_mutex_);
  return publish_frame_buf_
             ? static_cast<int64_t>(
                   vexo::sample_ring::AvailableRead(publish_frame_buf_))
             : -1;
}

}  // namespace nbr
