#include "sdk/objc/vexo_audio_engine_port.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "audio/engine/vae_aux_stream_impl.h"
#include "audio/engine/vae_engine_impl.h"
#include "audio/engine/vae_input_stream_impl.h"
#include "audio/engine/vae_output_stream_impl.h"
#include "audio/node/audio_frame_filter.h"
#include "base/engine/engine_log.h"

namespace vexo {
namespace objc_audio {

namespace audio_port_internal {

std::atomic<int64_t>& LiveAdapters() {
  static std::atomic<int64_t> count{0};
  return count;
}

// Counts the adapter it is a member of.
struct AdapterCount {
  AdapterCount() { LiveAdapters().fetch_add(1); }
  ~AdapterCount() { LiveAdapters().fetch_sub(1); }
  AdapterCount(const AdapterCount&) = delete;
  AdapterCount& operator=(const AdapterCount&) = delete;
};

VexoAudioEngineImp* Engine(EngineHandle* engine) {
  return reinterpret_cast<VexoAudioEngineImp*>(engine);
}
VexoAudioInputStreamImpl* Input(InputStreamHandle* stream) {
  return reinterpret_cast<VexoAudioInputStreamImpl*>(stream);
}
VexoAudioOutputStreamImpl* Output(OutputStreamHandle* stream) {
  return reinterpret_cast<VexoAudioOutputStreamImpl*>(stream);
}
::VexoAudioAuxStream* Aux(AuxStreamHandle* stream) {
  return reinterpret_cast<::VexoAudioAuxStream*>(stream);
}

VaeAudioFormat ToEngineFormat(const StreamFormatRecord& record) {
  VaeAudioFormat format;
  format.sample_rate = record.sample_rate;
  format.channel_num = record.channels;
  // The engine's bitrate field is the one its format checks read; the
  // allocated bitrate before it is the record's fourth field.
  format.bitrate_bps = record.bitrate;
  format.alloc_bitrate_bps = record.fourth;
  format.frame_duration_ms = record.frame_length;
  format.aac_trans_type = record.sixth;
  format.aac_aot = record.seventh;
  format.codec_type = record.codec;
  format.dtx = record.flag;
  return format;
}

void CopyText(char (&out)[128], const std::string& text) {
  const size_t length = std::min(text.size(), sizeof(out) - 1);
  memcpy(out, text.data(), length);
  out[length] = '\0';
}

std::string Address(const void* pointer) {
  char text[32];
  snprintf(text, sizeof(text), "%p", pointer);
  return text;
}

std::string Text(const char (&field)[128]) {
  return std::string(field, strnlen(field, 127));
}
std::string Unsigned(uint32_t value) {
  return std::to_string(value);
}
std::string Signed(int32_t value) {
  return std::to_string(value);
}
std::string Wide(int64_t value) {
  char text[32];
  snprintf(text, sizeof(text), "%" PRId64, value);
  return text;
}
std::string Flag(bool value) {
  return value ? "1" : "0";
}
std::string Real(double value) {
  char text[64];
  snprintf(text, sizeof(text), "%f", value);
  return text;
}

const char kEmptyText[] = "";

int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace audio_port_internal

using audio_port_internal::AdapterCount;

// The engine's event handler over an EventTarget. The engine calls it on
// "VaeCBThread" while holding its handler lock.
class VexoAudioEventHandlerApple final : public IVexoAudioEventHandler {
 public:
  explicit VexoAudioEventHandlerApple(std::unique_ptr<EventTarget> target)
      : target_(std::move(target)) {}
  void on_event(int32_t key, int32_t value, const char* message) override {
    target_->OnEvent(key, value, message ? message : "");
  }
  void on_event_info(const VexoAudioDeviceEventInfo&) override {}
  void on_audio_device_state_changed(const char* device_id,
                                     int32_t device_type,
                                     int32_t device_state,
                                     const char* device_info) override {
    target_->OnDeviceStateChanged(device_id ? device_id : "", device_type,
                                  device_state, device_info ? device_info : "");
  }
  void on_default_device_changed(int32_t device_type,
                                 const char* device_id) override {
    target_->OnDefaultDeviceChanged(device_type, device_id ? device_id : "");
  }
  void on_volume_changed(int32_t device_type,
                         int32_t volume,
                         bool muted,
                         bool system,
                         const char* device_id) override {
    target_->OnVolumeChanged(device_type, volume, muted, system,
                             device_id ? device_id : "");
  }
  void OnLogMessage(const char* text) override {
    target_->OnLogMessage(text ? text : "");
  }
  EventTarget* target() const { return target_.get(); }

 private:
  AdapterCount count_;
  std::unique_ptr<EventTarget> target_;
};

// The engine's filter over a FilterTarget, called on the audio thread of
// its position under the position's filter-list lock.
class VexoAudioFilterApple final : public nbr::AudioFrameFilter {
 public:
  VexoAudioFilterApple(std::unique_ptr<FilterTarget> target,
                       int32_t sample_rate,
                       int32_t channels,
                       bool active)
      : sample_rate_(sample_rate),
        channels_(channels),
        active_(active),
        target_(std::move(target)) {}
  int32_t sample_rate() const override { return sample_rate_; }
  int32_t channels() const override { return channels_; }
  void process(nbr::AudioFilterFrame* frame) override {
    last_block_ms_.store(audio_port_internal::SteadyNowMs(),
                         std::memory_order_relaxed);
    VexoAudioFilterApple* next = successor_.load(std::memory_order_acquire);
    if (next) {
      // The first block after the hand-over request: from here on the
      // successor, which comes later in the same list, filters.
      next->active_.store(true, std::memory_order_release);
      {
        std::lock_guard<std::mutex> lock(handover_mutex_);
        handed_over_ = true;
      }
      handed_over_cv_.notify_all();
      return;
    }
    if (!active_.load(std::memory_order_acquire) || !frame)
      return;
    BlockValues block;
    block.data = reinterpret_cast<char*>(frame->samples);
    block.length = frame->size;
    block.timestamp = frame->timestamp;
    block.format.channel_num = frame->channels;
    block.format.sample_rate = frame->sample_rate;
    block.format.codec_type = frame->codec;
    target_->Process(&block);
    // The samples were changed in place; what the filter says of them goes
    // back into the record (the data pointer stays the node's).
    frame->size = std::max(0, std::min(block.length, frame->size));
    frame->timestamp = block.timestamp;
    frame->sample_rate = block.format.sample_rate;
    frame->channels = block.format.channel_num;
    frame->codec = static_cast<int32_t>(block.format.codec_type);
  }
  // While blocks flow (one came in the last 50 ms) waits, at most 200 ms,
  // until a block made the hand-over; otherwise returns at once.
  void HandOverTo(VexoAudioFilterApple* next) {
    successor_.store(next, std::memory_order_release);
    const int64_t last = last_block_ms_.load(std::memory_order_relaxed);
    if (last < 0 || audio_port_internal::SteadyNowMs() - last > 50)
      return;
    std::unique_lock<std::mutex> lock(handover_mutex_);
    handed_over_cv_.wait_for(lock, std::chrono::milliseconds(200),
                             [this] { return handed_over_; });
  }
  void Activate() { active_.store(true, std::memory_order_release); }
  FilterTarget* target() const { return target_.get(); }

 private:
  AdapterCount count_;
  const int32_t sample_rate_;
  const int32_t channels_;
  std::atomic<bool> active_;
  std::atomic<VexoAudioFilterApple*> successor_{nullptr};
  std::atomic<int64_t> last_block_ms_{-1};
  std::mutex handover_mutex_;
  std::condition_variable handed_over_cv_;
  bool handed_over_ = false;
  std::unique_ptr<FilterTarget> target_;
};

class VexoAudioInputSinkApple final : public VexoAudioInputStreamSink {
 public:
  explicit VexoAudioInputSinkApple(std::unique_ptr<InputSinkTarget> target)
      : target_(std::move(target)) {}
  int32_t on_push_audio_buffer(::VexoAudioInputStream*,
                               const VaeAudioBuffer& buffer) override {
    BlockValues block;
    block.data = reinterpret_cast<char*>(buffer.payload);
    block.length = static_cast<int32_t>(
        std::min<size_t>(buffer.length, static_cast<size_t>(INT32_MAX)));
    block.timestamp = static_cast<uint32_t>(buffer.frame_value);
    block.format.channel_num = buffer.format.channel_num;
    block.format.sample_rate = buffer.format.sample_rate;
    block.format.codec_type = buffer.format.codec_type;
    block.format.bitrate_bps = buffer.format.bitrate_bps;
    return target_->Push(block);
  }

 private:
  AdapterCount count_;
  std::unique_ptr<InputSinkTarget> target_;
};

class VexoAudioOutputSinkApple final : public VexoAudioOutputStreamSink {
 public:
  explicit VexoAudioOutputSinkApple(std::unique_ptr<PullSinkTarget> target)
      : target_(std::move(target)) {}
  int32_t pull_audio(VaeAudioBuffer* buffer, VaeAudioPullRequest*) override {
    if (!buffer)
      return -1;
    BlockValues block;
    block.data = reinterpret_cast<char*>(buffer->payload);
    int32_t result = 0;
    if (!target_->Pull(&block, &result))
      return 0;
    // A sink that claims more than the offered room is cut to it.
    buffer->length = std::min<size_t>(
        buffer->capacity,
        static_cast<size_t>(std::max<int32_t>(0, block.length)));
    buffer->frame_value = static_cast<int32_t>(block.timestamp);
    buffer->format.sample_rate = block.format.sample_rate;
    buffer->format.channel_num = block.format.channel_num;
    buffer->format.codec_type = static_cast<int32_t>(block.format.codec_type);
    buffer->format.bitrate_bps = block.format.bitrate_bps;
    return result;
  }

 private:
  AdapterCount count_;
  std::unique_ptr<PullSinkTarget> target_;
};

class VexoAudioAuxSinkApple final : public IVexoAudioAuxSink {
 public:
  explicit VexoAudioAuxSinkApple(std::unique_ptr<AuxSinkTarget> target)
      : target_(std::move(target)) {}
  int32_t on_pull_audio_buffer(::VexoAudioAuxStream*,
                               ::VexoAudioStreamBuffer* buffer) override {
    if (!buffer)
      return -1;
    BlockValues block;
    block.data = reinterpret_cast<char*>(buffer->data);
    const size_t capacity = buffer->length;
    int32_t result = 0;
    if (!target_->Pull(&block, &result))
      return 0;
    // A sink that claims more than the offered room is cut to it.
    buffer->length = std::min<size_t>(
        capacity, static_cast<size_t>(std::max<int32_t>(0, block.length)));
    buffer->rtp_timestamp = block.timestamp;
    buffer->format.sample_rate = block.format.sample_rate;
    buffer->format.channel_num = block.format.channel_num;
    buffer->format.codec_type = static_cast<int32_t>(block.format.codec_type);
    buffer->format.bitrate_bps = block.format.bitrate_bps;
    return result;
  }
  void on_aux_mixing_begin(::VexoAudioAuxStream*) override {
    target_->MixingBegin();
  }
  void on_aux_mixing_end(::VexoAudioAuxStream*) override {
    target_->MixingEnd();
  }
  void on_aux_mixing_progress(::VexoAudioAuxStream*, int64_t) override {}
  void on_aux_file_opened(::VexoAudioAuxStream*, bool) override {}

 private:
  AdapterCount count_;
  std::unique_ptr<AuxSinkTarget> target_;
};

StreamFormatRecord MakeStreamFormatRecord(const FormatValues& values,
                                          StreamKind kind) {
  StreamFormatRecord record;
  record.sample_rate = values.sample_rate;
  record.channels = values.channel_num;
  record.bitrate = values.bitrate_bps;
  if (kind == StreamKind::kInput && values.frame_size_ms > 0 &&
      values.frame_size_ms % 10 == 0) {
    record.frame_length = values.frame_size_ms;
  }
  if (values.codec_type >= 10000 && values.codec_type <= 10004)
    record.codec = static_cast<int32_t>(values.codec_type);
  return record;
}

PushBufferRecord MakePushBufferRecord(const BlockValues& block) {
  PushBufferRecord record;
  record.data = block.data;
  record.length = block.length;
  record.timestamp = block.timestamp;
  record.format.sample_rate = block.format.sample_rate;
  record.format.channels = block.format.channel_num;
  record.format.codec = static_cast<int32_t>(block.format.codec_type);
  return record;
}

const char* PushBlockProblem(const BlockValues& block) {
  if (!block.data)
    return "buffer without data";
  if (block.length <= 0)
    return "buffer length of 0 or less";
  const int32_t channels = std::max(1, block.format.channel_num);
  if (block.length < channels * 2)
    return "buffer shorter than one sample of each channel";
  return nullptr;
}

std::map<std::string, std::string> InputReportToMap(
    const InputReportRecord& r) {
  using namespace audio_port_internal;
  std::map<std::string, std::string> map;
  map["stream_name"] = Text(r.stream_name);
  map["stream_id"] = Unsigned(r.stream_id);
  map["stream_addr"] = Text(r.stream_addr);
  map["stream_state"] = Signed(r.stream_state);
  map["impact_device"] = Flag(r.impact_device);
  map["input_sink_addr"] = Text(r.input_sink_addr);
  map["input_sink_rtf"] = Real(r.input_sink_rtf);
  map["input_sink_frame_rate"] = Real(r.input_sink_frame_rate);
  map["mix_source"] = Unsigned(r.mix_source);
  map["mix_out_sample_rate"] = Unsigned(r.mix_out_sample_rate);
  map["mix_out_channels"] = Unsigned(r.mix_out_channels);
  map["mix_out_level"] = Signed(r.mix_out_level);
  map["enc_input_mute"] = Flag(r.enc_input_mute);
  map["enc_input_gain"] = Signed(r.enc_input_gain);
  map["enc_input_audio_level_full_range"] =
      Real(r.enc_input_audio_level_full_range);
  map["enc_input_audio_level"] = Real(r.enc_input_audio_level);
  map["enc_input_duration"] = Real(r.enc_input_duration);
  map["enc_input_energy"] = Real(r.enc_input_energy);
  map["enc_input_sample_rate"] = Unsigned(r.enc_input_sample_rate);
  map["enc_input_channel_num"] = Unsigned(r.enc_input_channel_num);
  map["enc_codec_type"] = Text(r.enc_codec_type);
  map["enc_sample_rate"] = Unsigned(r.enc_sample_rate);
  map["enc_channel_num"] = Unsigned(r.enc_channel_num);
  map["enc_frame_length"] = Unsigned(r.enc_frame_length);
  map["enc_target_bitrate"] = Unsigned(r.enc_target_bitrate);
  map["enc_dtx_count"] = Unsigned(r.enc_dtx_count);
  map["enc_bitrate"] = Unsigned(r.enc_bitrate);
  map["enc_fec_offset"] = Unsigned(r.enc_fec_offset);
  map["enc_rtf"] = Real(r.enc_rtf);
  map["enc_inband_fec_rate"] = Real(r.enc_inband_fec_rate);
  map["enc_inband_fec_lossrate"] = Signed(r.enc_inband_fec_lossrate);
  return map;
}

std::map<std::string, std::string> OutputReportToMap(
    const OutputReportRecord& r) {
  using namespace audio_port_internal;
  std::map<std::string, std::string> map;
  map["stream_name"] = Text(r.stream_name);
  map["stream_id"] = Unsigned(r.stream_id);
  map["stream_addr"] = Text(r.stream_addr);
  map["stream_state"] = Signed(r.stream_state);
  map["output_sink_addr"] = Text(r.output_sink_addr);
  map["output_sink_rtf"] = Real(r.output_sink_rtf);
  map["output_sink_frame_rate"] = Real(r.output_sink_frame_rate);
  map["dec_muted"] = Unsigned(r.dec_muted);
  map["dec_output_mute"] = Flag(r.dec_output_mute);
  map["dec_output_gain"] = Real(r.dec_output_gain);
  map["recv_audio_level_full_range"] = Real(r.recv_audio_level_full_range);
  map["recv_audio_level"] = Real(r.recv_audio_level);
  map["recv_audio_total_energy"] = Real(r.recv_audio_total_energy);
  map["recv_audio_total_duration"] = Real(r.recv_audio_total_duration);
  map["recv_smooth_audio_level"] = Signed(r.recv_smooth_audio_level);
  map["dec_codec_type"] = Text(r.dec_codec_type);
  map["dec_sample_rate"] = Unsigned(r.dec_sample_rate);
  map["dec_channels"] = Unsigned(r.dec_channels);
  map["dec_frame_length"] = Unsigned(r.dec_frame_length);
  map["dec_duration"] = Real(r.dec_duration);
  map["dec_samples_out"] = Unsigned(r.dec_samples_out);
  map["current_packet_loss_rate"] = Real(r.current_packet_loss_rate);
  map["accelerate_rate"] = Real(r.accelerate_rate);
  map["preemptive_expand_rate"] = Real(r.preemptive_expand_rate);
  map["expand_rate"] = Real(r.expand_rate);
  map["speech_expand_rate"] = Real(r.speech_expand_rate);
  map["lated_packet_samples"] = Wide(r.lated_packet_samples);
  map["decoding_normal_count"] = Signed(r.decoding_normal_count);
  map["decoding_plc_count"] = Signed(r.decoding_plc_count);
  map["decoding_cng_count"] = Signed(r.decoding_cng_count);
  map["decoding_plc_cng_count"] = Signed(r.decoding_plc_cng_count);
  map["decoding_inbandfec_count"] = Signed(r.decoding_inbandfec_count);
  map["concealed_samples"] = Wide(r.concealed_samples);
  map["concealment_event"] = Wide(r.concealment_event);
  map["accelerate_samples"] = Wide(r.accelerate_samples);
  map["preemptive_samples"] = Wide(r.preemptive_samples);
  map["dec_dtx_count"] = Unsigned(r.dec_dtx_count);
  map["stall_count_vc"] = Wide(r.stall_count_vc);
  map["stall_time_ms_vc"] = Wide(r.stall_time_ms_vc);
  map["active_time_ms_vc"] = Wide(r.active_time_ms_vc);
  map["dtx_time_ms_vc"] = Wide(r.dtx_time_ms_vc);
  map["e2e_delay_ms"] = Wide(r.e2e_delay_ms);
  map["post_delay"] = Wide(r.post_delay);
  map["decoding_rtf"] = Real(r.decoding_rtf);
  map["tarsi_dec_1stream_cnt"] = Unsigned(r.tarsi_dec_1stream_cnt);
  map["tarsi_dec_2stream_cnt"] = Unsigned(r.tarsi_dec_2stream_cnt);
  return map;
}

DeviceEventInfoView MakeDeviceEventInfoView(
    const VexoAudioDeviceEventInfo& info) {
  DeviceEventInfoView view;
  for (const char*& text : view.texts)
    text = audio_port_internal::kEmptyText;
  view.device_type = info.device_type;
  view.rtc_error = info.rtc_error;
  view.device_stage = info.device_stage;
  view.system_error_code = info.system_error_code;
  view.elapse = info.elapse;
  const std::string* fields[11] = {
      &info.system_api, &info.call_parameters, &info.verbose,
      &info.location,   &info.device_id,       &info.device_name,
      &info.media_mode, &info.scenario,        &info.event_session_id,
      &info.device_vid, &info.device_pid};
  for (size_t i = 0; i < 11; ++i)
    view.texts[i] = fields[i]->c_str();
  return view;
}

const char* DeviceStageName(int32_t stage) {
  return VexoAudioDeviceStageName(stage);
}

VexoAudioEventHandlerApple* NewEventHandlerAdapter(
    std::unique_ptr<EventTarget> target) {
  return new VexoAudioEventHandlerApple(std::move(target));
}
void DeleteEventHandlerAdapter(VexoAudioEventHandlerApple* adapter) {
  delete adapter;
}
EventTarget* Target(VexoAudioEventHandlerApple* adapter) {
  return adapter ? adapter->target() : nullptr;
}

VexoAudioFilterApple* NewFilterAdapter(std::unique_ptr<FilterTarget> target,
                                       int32_t sample_rate,
                                       int32_t channels,
                                       bool active) {
  return new VexoAudioFilterApple(std::move(target), sample_rate, channels,
                                  active);
}
void DeleteFilterAdapter(VexoAudioFilterApple* adapter) {
  delete adapter;
}
FilterTarget* Target(VexoAudioFilterApple* adapter) {
  return adapter ? adapter->target() : nullptr;
}
void HandFilterOver(VexoAudioFilterApple* previous,
                    VexoAudioFilterApple* next) {
  if (previous && next)
    previous->HandOverTo(next);
}
void ActivateFilter(VexoAudioFilterApple* adapter) {
  if (adapter)
    adapter->Activate();
}

VexoAudioInputSinkApple* NewInputSinkAdapter(
    std::unique_ptr<InputSinkTarget> target) {
  return new VexoAudioInputSinkApple(std::move(target));
}
void DeleteInputSinkAdapter(VexoAudioInputSinkApple* adapter) {
  delete adapter;
}
VexoAudioOutputSinkApple* NewOutputSinkAdapter(
    std::unique_ptr<PullSinkTarget> target) {
  return new VexoAudioOutputSinkApple(std::move(target));
}
void DeleteOutputSinkAdapter(VexoAudioOutputSinkApple* adapter) {
  delete adapter;
}
VexoAudioAuxSinkApple* NewAuxSinkAdapter(
    std::unique_ptr<AuxSinkTarget> target) {
  return new VexoAudioAuxSinkApple(std::move(target));
}
void DeleteAuxSinkAdapter(VexoAudioAuxSinkApple* adapter) {
  delete adapter;
}

int64_t LiveAdapterCountForTesting() {
  return audio_port_internal::LiveAdapters().load();
}

int32_t CallAdapterForTesting(VexoAudioInputSinkApple* adapter,
                              const BlockValues& block) {
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(block.data);
  buffer.length = static_cast<size_t>(std::max<int32_t>(0, block.length));
  buffer.frame_value = static_cast<int32_t>(block.timestamp);
  buffer.format.sample_rate = block.format.sample_rate;
  buffer.format.channel_num = block.format.channel_num;
  buffer.format.codec_type = static_cast<int32_t>(block.format.codec_type);
  buffer.format.bitrate_bps = block.format.bitrate_bps;
  return adapter->on_push_audio_buffer(nullptr, buffer);
}

int32_t CallAdapterForTesting(VexoAudioOutputSinkApple* adapter,
                              BlockValues* block,
                              int32_t capacity) {
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(block->data);
  buffer.capacity = static_cast<size_t>(std::max<int32_t>(0, capacity));
  buffer.length = static_cast<size_t>(std::max<int32_t>(0, block->length));
  VaeAudioPullRequest request;
  const int32_t result = adapter->pull_audio(&buffer, &request);
  block->length = static_cast<int32_t>(buffer.length);
  block->timestamp = static_cast<uint32_t>(buffer.frame_value);
  block->format.sample_rate = buffer.format.sample_rate;
  block->format.channel_num = buffer.format.channel_num;
  block->format.codec_type = buffer.format.codec_type;
  block->format.bitrate_bps = buffer.format.bitrate_bps;
  return result;
}

int32_t CallAdapterForTesting(VexoAudioAuxSinkApple* adapter,
                              BlockValues* block,
                              int32_t capacity) {
  ::VexoAudioStreamBuffer buffer;
  buffer.data = reinterpret_cast<int16_t*>(block->data);
  buffer.length = static_cast<size_t>(std::max<int32_t>(0, capacity));
  const int32_t result = adapter->on_pull_audio_buffer(nullptr, &buffer);
  block->length = static_cast<int32_t>(buffer.length);
  block->timestamp = buffer.rtp_timestamp;
  block->format.sample_rate = buffer.format.sample_rate;
  block->format.channel_num = buffer.format.channel_num;
  block->format.codec_type = buffer.format.codec_type;
  block->format.bitrate_bps = buffer.format.bitrate_bps;
  return result;
}

void CallAdapterForTesting(VexoAudioFilterApple* adapter, BlockValues* block) {
  nbr::AudioFilterFrame frame;
  frame.samples = reinterpret_cast<int16_t*>(block->data);
  frame.size = block->length;
  frame.sample_rate = block->format.sample_rate;
  frame.channels = block->format.channel_num;
  frame.codec = static_cast<int32_t>(block->format.codec_type);
  frame.timestamp = block->timestamp;
  adapter->process(&frame);
  block->length = frame.size;
  block->timestamp = frame.timestamp;
  block->format.sample_rate = frame.sample_rate;
  block->format.channel_num = frame.channels;
  block->format.codec_type = frame.codec;
}

void CallMixingForTesting(VexoAudioAuxSinkApple* adapter, bool begin) {
  if (begin)
    adapter->on_aux_mixing_begin(nullptr);
  else
    adapter->on_aux_mixing_end(nullptr);
}

EngineHandle* AcquireEngine() {
  return reinterpret_cast<EngineHandle*>(
      VexoAudioEngineImp::get_shared_engine());
}

int32_t ReleaseEngine() {
  return VexoAudioEngineImp::release_shared_engine();
}

using audio_port_internal::Aux;
using audio_port_internal::Engine;
using audio_port_internal::Input;
using audio_port_internal::Output;

int32_t SetServerConfigure(EngineHandle* engine, const char* json) {
  return engine ? Engine(engine)->set_server_configure(json ? json : "") : -1;
}

int32_t AddEventHandler(EngineHandle* engine,
                        VexoAudioEventHandlerApple* adapter) {
  return engine ? Engine(engine)->add_event_handler(adapter) : -1;
}

int32_t RemoveEventHandler(EngineHandle* engine,
                           VexoAudioEventHandlerApple* adapter) {
  return engine ? Engine(engine)->remove_event_handler(adapter) : -1;
}

void RegisterFilter(EngineHandle* engine,
                    int32_t position,
                    VexoAudioFilterApple* adapter) {
  if (engine) {
    Engine(engine)->register_audio_filter(
        position, static_cast<nbr::AudioFrameFilter*>(adapter));
  }
}

void UnregisterFilter(EngineHandle* engine,
                      int32_t position,
                      VexoAudioFilterApple* adapter) {
  if (engine) {
    Engine(engine)->unregister_audio_filter(
        position, static_cast<nbr::AudioFrameFilter*>(adapter));
  }
}

int32_t SetDefaultAudioRoute(EngineHandle* engine, int32_t route) {
  return engine ? Engine(engine)->device_interface()->set_default_audio_route(
                      route)
                : -1;
}

int32_t AddEnableAudioRouteReference(EngineHandle* engine) {
  return engine ? Engine(engine)
                      ->device_interface()
                      ->add_enable_audio_route_reference()
                : -1;
}

int32_t RemoveEnableAudioRouteReference(EngineHandle* engine) {
  return engine ? Engine(engine)
                      ->device_interface()
                      ->remove_enable_audio_route_reference()
                : -1;
}

int32_t SetBoolValue(EngineHandle* engine, int32_t key, bool value) {
  return engine ? Engine(engine)->set_value(key, VaeValue(value)) : -1;
}

int32_t SetIntValue(EngineHandle* engine, int32_t key, int32_t value) {
  return engine ? Engine(engine)->set_value(key, VaeValue(value)) : -1;
}

int32_t GetIntValue(EngineHandle* engine, int32_t key, int32_t* value) {
  if (!engine || !value)
    return -1;
  VaeValue answer(int32_t{0});
  const int32_t result = Engine(engine)->get_value(key, &answer);
  if (result == 0)
    *value = answer.type() == VaeValue::kBool ? (answer.AsBool() ? 1 : 0)
                                              : answer.AsInt32();
  return result;
}

int32_t GetBoolValue(EngineHandle* engine, int32_t key, int32_t* value) {
  if (!engine || !value)
    return -1;
  VaeValue answer(false);
  const int32_t result = Engine(engine)->get_value(key, &answer);
  if (result == 0)
    *value = answer.type() == VaeValue::kBool ? (answer.AsBool() ? 1 : 0)
                                              : answer.AsInt32();
  return result;
}

int32_t SetAudioModeStrategy(EngineHandle* engine,
                             const ModeStrategyRecord& record) {
  if (!engine)
    return -1;
  // The engine takes the strategy as one word: two bits (mic on, mic off)
  // per device kind, the built-in device lowest.
  const ModeOption options[3] = {record.build_in, record.wired_headset,
                                 record.bt_headset};
  int32_t word = 0;
  for (int i = 0; i < 3; ++i) {
    word |= (options[i].mic_on ? 1 : 0) << (2 * i);
    word |= (options[i].mic_off ? 1 : 0) << (2 * i + 1);
  }
  return Engine(engine)->set_audio_mode_strategy(word);
}

int32_t PushExternalReferenceBuffer(EngineHandle* engine,
                                    const PushBufferRecord& record,
                                    uint32_t priority) {
  if (!engine)
    return -1;
  ::VexoAudioStreamBuffer buffer;
  buffer.data = reinterpret_cast<int16_t*>(record.data);
  buffer.length = static_cast<size_t>(std::max<int32_t>(0, record.length));
  buffer.format = audio_port_internal::ToEngineFormat(record.format);
  buffer.rtp_timestamp = record.timestamp;
  return Engine(engine)->pushExternalReferenceBuffer(&buffer, priority);
}

int32_t StopPushExternalReferenceBuffer(EngineHandle* engine,
                                        uint32_t priority) {
  if (!engine)
    return -1;
  return Engine(engine)->stopPushExternalReferenceBuffer(priority);
}

InputStreamHandle* CreateInputStream(EngineHandle* engine, const char* name) {
  if (!engine)
    return nullptr;
  return reinterpret_cast<InputStreamHandle*>(
      Engine(engine)->create_input_stream(name ? name : ""));
}

void DestroyInputStream(EngineHandle* engine, InputStreamHandle* stream) {
  if (engine)
    Engine(engine)->destroy_input_stream(Input(stream));
}

OutputStreamHandle* CreateOutputStream(EngineHandle* engine, const char* name) {
  if (!engine)
    return nullptr;
  return reinterpret_cast<OutputStreamHandle*>(
      Engine(engine)->create_output_stream(name ? name : ""));
}

void DestroyOutputStream(EngineHandle* engine, OutputStreamHandle* stream) {
  if (engine)
    Engine(engine)->destroy_output_stream(Output(stream));
}

AuxStreamHandle* CreateAuxStream(EngineHandle* engine, const char* name) {
  if (!engine)
    return nullptr;
  ::VexoAudioAuxStream* stream =
      Engine(engine)->create_aux_stream(name ? name : "");
  return reinterpret_cast<AuxStreamHandle*>(stream);
}

void DestroyAuxStream(EngineHandle* engine, AuxStreamHandle* stream) {
  if (engine)
    Engine(engine)->destroy_aux_stream(Aux(stream));
}

std::string StreamName(InputStreamHandle* stream) {
  return stream ? Input(stream)->get_name() : std::string();
}
std::string StreamName(OutputStreamHandle* stream) {
  return stream ? Output(stream)->get_name() : std::string();
}
std::string StreamName(AuxStreamHandle* stream) {
  return stream ? Aux(stream)->get_name() : std::string();
}
uint32_t StreamId(InputStreamHandle* stream) {
  return stream ? static_cast<uint32_t>(Input(stream)->get_id()) : 0;
}
uint32_t StreamId(OutputStreamHandle* stream) {
  return stream ? static_cast<uint32_t>(Output(stream)->get_id()) : 0;
}
uint32_t StreamId(AuxStreamHandle* stream) {
  return stream ? static_cast<uint32_t>(Aux(stream)->get_id()) : 0;
}
int32_t StartStream(InputStreamHandle* stream) {
  return stream ? Input(stream)->start_stream() : -1;
}
int32_t StartStream(OutputStreamHandle* stream) {
  return stream ? Output(stream)->start_stream() : -1;
}
int32_t StartStream(AuxStreamHandle* stream) {
  return stream ? Aux(stream)->start_stream() : -1;
}
int32_t StopStream(InputStreamHandle* stream) {
  return stream ? Input(stream)->stop_stream() : -1;
}
int32_t StopStream(OutputStreamHandle* stream) {
  return stream ? Output(stream)->stop_stream() : -1;
}
int32_t StopStream(AuxStreamHandle* stream) {
  return stream ? Aux(stream)->stop_stream() : -1;
}
// A negative gain reaches the engine as a gain it refuses (above 400).
void SetGain(InputStreamHandle* stream, int32_t gain) {
  if (stream)
    Input(stream)->set_gain(static_cast<uint32_t>(gain));
}
void SetGain(OutputStreamHandle* stream, int32_t gain) {
  if (stream)
    Output(stream)->set_gain(gain);
}
void SetGain(OutputStreamHandle* stream, int32_t gain, int32_t fade_ms) {
  if (stream)
    Output(stream)->set_gain(gain, fade_ms);
}
void SetGain(AuxStreamHandle* stream, int32_t gain) {
  if (stream)
    Aux(stream)->set_gain(static_cast<uint32_t>(gain));
}
int32_t SetStreamFormat(InputStreamHandle* stream,
                        const StreamFormatRecord& format) {
  return stream ? Input(stream)->apply_stream_format(
                      audio_port_internal::ToEngineFormat(format))
                : -1;
}
int32_t SetStreamFormat(OutputStreamHandle* stream,
                        const StreamFormatRecord& format) {
  return stream ? Output(stream)->apply_stream_format(
                      audio_port_internal::ToEngineFormat(format))
                : -1;
}
int32_t SetStreamFormat(AuxStreamHandle* stream,
                        const StreamFormatRecord& format) {
  return stream ? Aux(stream)->set_stream_format(
                      audio_port_internal::ToEngineFormat(format))
                : -1;
}
int32_t UpdateStreamFormat(InputStreamHandle* stream,
                           const StreamFormatRecord& format) {
  return stream ? Input(stream)->apply_updated_stream_format(
                      audio_port_internal::ToEngineFormat(format))
                : -1;
}
int32_t SetMute(InputStreamHandle* stream, bool mute) {
  if (!stream)
    return -1;
  Input(stream)->set_mute(mute);
  return 0;
}
int32_t SetMute(OutputStreamHandle* stream, bool mute) {
  return stream ? Output(stream)->set_mute(mute) : -1;
}
int32_t SetBoolValue(InputStreamHandle* stream, int32_t key, bool value) {
  return stream ? Input(stream)->set_value(key, VaeValue(value)) : -1;
}
int32_t GetBoolValue(InputStreamHandle* stream, int32_t key, bool* value) {
  if (!stream || !value)
    return -1;
  const std::optional<VaeValue> stored = Input(stream)->value(key);
  if (!stored || stored->type() != VaeValue::kBool)
    return -1;
  *value = stored->AsBool();
  return 0;
}
int32_t SetBoolValue(AuxStreamHandle* stream, int32_t key, bool value) {
  return stream ? Aux(stream)->set_value(key, VaeValue(value)) : -1;
}
int32_t SetIntValue(AuxStreamHandle* stream, int32_t key, int32_t value) {
  return stream ? Aux(stream)->set_value(key, VaeValue(value)) : -1;
}
int32_t GetValue(AuxStreamHandle* stream, int32_t key, int32_t* value) {
  if (!stream || !value)
    return -1;
  VaeValue answer;
  const int32_t result = Aux(stream)->get_value(key, &answer);
  if (result == 0) {
    *value = answer.type() == VaeValue::kBool ? (answer.AsBool() ? 1 : 0)
                                              : answer.AsInt32();
  }
  return result;
}
void SetSink(InputStreamHandle* stream, VexoAudioInputSinkApple* sink) {
  if (stream)
    Input(stream)->set_input_stream_sink(sink);
}
void SetSink(OutputStreamHandle* stream, VexoAudioOutputSinkApple* sink) {
  if (stream)
    Output(stream)->set_output_stream_sink(sink);
}
void SetSink(AuxStreamHandle* stream, VexoAudioAuxSinkApple* sink) {
  if (stream)
    Aux(stream)->set_aux_stream_sink(sink);
}

InputReportRecord ReportStats(InputStreamHandle* handle) {
  using audio_port_internal::CopyText;
  InputReportRecord record;
  if (!handle)
    return record;
  VexoAudioInputStreamImpl* stream = Input(handle);
  const VexoAudioStreamReport report = stream->get_report_stats();
  CopyText(record.stream_name, report.stream_name);
  record.stream_id = static_cast<uint32_t>(report.stream_id);
  CopyText(record.stream_addr, report.stream_addr);
  record.stream_state = report.stream_state;
  record.impact_device = report.impact_device;
  CopyText(record.input_sink_addr, report.input_sink_addr);
  record.input_sink_rtf = report.input_sink_rtf;
  record.input_sink_frame_rate = report.input_sink_frame_rate;
  record.enc_input_mute = stream->muted();
  record.enc_input_gain = static_cast<int32_t>(stream->gain());
  const VaeAudioFormat format = stream->format();
  CopyText(record.enc_codec_type, vae_codec_name(format.codec_type));
  record.enc_sample_rate = static_cast<uint32_t>(format.sample_rate);
  record.enc_channel_num = static_cast<uint32_t>(format.channel_num);
  record.enc_frame_length = static_cast<uint32_t>(format.frame_duration_ms);
  record.enc_target_bitrate = static_cast<uint32_t>(format.bitrate_bps);
  return record;
}

OutputReportRecord ReportStats(OutputStreamHandle* handle) {
  using audio_port_internal::CopyText;
  OutputReportRecord record;
  if (!handle)
    return record;
  VexoAudioOutputStreamImpl* stream = Output(handle);
  CopyText(record.stream_name, stream->get_name());
  record.stream_id = static_cast<uint32_t>(stream->get_id());
  CopyText(record.stream_addr, audio_port_internal::Address(stream));
  record.stream_state = stream->started() ? 1 : 0;
  record.output_sink_rtf = stream->sink_rtf();
  record.dec_output_mute = stream->muted();
  record.dec_output_gain = stream->gain() / 100.0;
  const VaeAudioFormat format = stream->format();
  CopyText(record.dec_codec_type, vae_codec_name(format.codec_type));
  record.dec_sample_rate = static_cast<uint32_t>(format.sample_rate);
  record.dec_channels = static_cast<uint32_t>(format.channel_num);
  record.dec_frame_length = static_cast<uint32_t>(format.frame_duration_ms);
  return record;
}

int32_t PauseStream(AuxStreamHandle* stream) {
  return stream ? Aux(stream)->pause_stream() : -1;
}
int32_t ResumeStream(AuxStreamHandle* stream) {
  return stream ? Aux(stream)->resume_stream() : -1;
}
void SetSourcePath(AuxStreamHandle* stream, const char* path) {
  if (stream)
    Aux(stream)->set_aux_stream_source_path(path ? path : "");
}
void AddInputStreamNameForMix(AuxStreamHandle* stream, const char* name) {
  if (stream)
    Aux(stream)->add_input_stream_name_for_mix(name ? name : "");
}
void ClearInputStreamNameForMix(AuxStreamHandle* stream) {
  if (stream)
    Aux(stream)->clear_input_stream_name_for_mix();
}
int32_t PushAudioFrame(AuxStreamHandle* stream,
                       const PushBufferRecord& record) {
  if (!stream)
    return -1;
  ::VexoAudioStreamBuffer buffer;
  buffer.data = reinterpret_cast<int16_t*>(record.data);
  buffer.length = static_cast<size_t>(std::max<int32_t>(0, record.length));
  buffer.format = audio_port_internal::ToEngineFormat(record.format);
  buffer.rtp_timestamp = record.timestamp;
  return Aux(stream)->push_audio_frame(buffer);
}

}  // namespace objc_audio
}  // namespace vexo
