#include "audio/node/nbr_audio_decoder_node.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <utility>

#include "audio/va_audio_aux_manager.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_pipeline.h"

namespace nbr {

SharedDecodedAudio::SharedDecodedAudio(int32_t sample_rate,
                                       int32_t channels,
                                       int32_t capacity)
    : storage_(static_cast<size_t>(std::max(capacity, 0)), 0) {
  audio_.SetFormat(sample_rate, channels);
  audio_.capacity = static_cast<int32_t>(storage_.size());
  audio_.samples = storage_.data();
}

void SharedDecodedAudio::Grow(int32_t capacity) {
  if (capacity <= audio_.capacity)
    return;
  storage_.resize(static_cast<size_t>(capacity), 0);
  audio_.capacity = capacity;
  audio_.samples = storage_.data();
}

NBRNetAudioDecoderNode::NBRNetAudioDecoderNode(uint32_t pipeline_id,
                                               NBRNodeFactory* factory,
                                               NbrClock* clock,
                                               NbrClock* ntp_clock)
    : NBRNode(factory),
      pipeline_id_(pipeline_id),
      clock_(clock != nullptr ? clock : &steady_clock_),
      ntp_clock_(ntp_clock != nullptr ? ntp_clock : &system_ntp_clock_),
      stretcher_(std::make_unique<NBRAudioTimeStretcher>()),
      bank_(std::make_unique<NBRAudioDecoderBank>()),
      level_meter_(std::make_unique<AudioLevelMeter>()),
      volume_(std::make_unique<NBRAudioVolumeController>()) {}

NBRNetAudioDecoderNode::~NBRNetAudioDecoderNode() {
  recent_packets_.clear();
}

void NBRNetAudioDecoderNode::set_frame_observer(AudioFrameObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = observer;
}

void NBRNetAudioDecoderNode::set_decoded_buffer(
    std::shared_ptr<SharedDecodedAudio> buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  decoded_ = std::move(buffer);
}

void NBRNetAudioDecoderNode::set_output_buffer(
    std::shared_ptr<SharedDecodedAudio> buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  stretched_ = std::move(buffer);
}

bool NBRNetAudioDecoderNode::Prepare() {
  sync_buffer_.reset();
  stretcher_ = std::make_unique<NBRAudioTimeStretcher>();
  stretcher_->Reset();
  bank_ = std::make_unique<NBRAudioDecoderBank>();
  level_meter_ = std::make_unique<AudioLevelMeter>();
  level_meter_->Clear();
  volume_ = std::make_unique<NBRAudioVolumeController>();

  context_ = NodeCompositeContext(pipeline());
  decode_config_ = nullptr;
  decode_stats_ = nullptr;
  if (context_ != nullptr) {
    const int32_t id = static_cast<int32_t>(pipeline_id_);
    auto config = context_->output_stream_entries.find(id);
    if (config != context_->output_stream_entries.end())
      decode_config_ = &config->second;
    auto stats = context_->output_stream_decode_stats.find(id);
    if (stats != context_->output_stream_decode_stats.end())
      decode_stats_ = &stats->second;
  }
  if (decode_config_ == nullptr || decode_stats_ == nullptr) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR)
        << "NBRNetAudioDecoderNode get global context address failed";
    return false;
  }
  const vexo::VaeCodecContext& codec = context_->codec;
  stall_tracker_ =
      std::make_unique<AudioStallTracker>(codec.report_stall, clock_);
  bank_->set_frame_duration_ms(10);
  bank_->set_decoder_flag(false);
  bank_->set_cng_mode(codec.cng_type);
  bank_->set_param_copy_flag(false);
  bank_->set_cng_mode_per_packet(false);
  bank_->SetOpusDecodeRate(true, codec.dec_fs.has ? codec.dec_fs.value : 48000);
  bank_->set_use_tarsi(codec.tarsi_dec_enable);
  time_stretch_enabled_ = decode_config_->time_stretch_enable != 0;
  dec_enable_ = codec.tarsi_dec_enable;
  frame_ms_ = 10;
  first_packet_pending_ = true;
  last_operation_ = 0;
  silent_ = false;
  silent_frame_count_ = 0;
  missing_first_packet_count_ = 0;
  return true;
}

int32_t NBRNetAudioDecoderNode::on_state_change(int32_t from, int32_t to) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (from == kNull && to == kReady) {
    if (!Prepare()) {
      RTC_LOG_M(LM_AUDIO, LS_ERROR)
          << "AudioDecoderNode state changed form NULL to Ready Failed";
      return 1;
    }
    RTC_LOG_M(LM_AUDIO, LS_INFO)
        << "AudioDecoderNode state changed form NULL to Ready Success";
    return 0;
  }
  if (from == kPlaying && to == kPaused) {
    if (sync_buffer_) {
      sync_buffer_->Init(sync_buffer_->sample_rate(), sync_buffer_->channels(),
                         sync_buffer_->capacity(), sync_buffer_->frame_ms());
    }
    RTC_LOG_M(LM_AUDIO, LS_INFO)
        << "AudioDecoderNode state changed form Playing to Pause";
    level_meter_->ResetRmsLevel();
    return 0;
  }
  if (to == kNull) {
    sync_buffer_.reset();
    first_decoded_reported_ = false;
    RTC_LOG_M(LM_AUDIO, LS_INFO)
        << "AudioDecoderNode state changed form Paused to Null";
    level_meter_->ResetRmsLevel();
  }
  return 0;
}

void NBRNetAudioDecoderNode::ApplyVolume(NBRAudioFrame* frame) {
  const double v = decode_config_->gain;
  const int32_t f = decode_config_->fade_interval;
  if (static_cast<float>(v) == 1.0f && fabs(current_gain_ - 1.0) <= 0.0001)
    return;
  if (fabs(v - target_gain_) >= 0.01) {
    target_gain_ = v;
    if (f < 1) {
      current_gain_ = v;
    } else {
      gain_step_ = (v - current_gain_) / f;
      steps_done_ = 0;
    }
  }
  if (steps_done_ < f) {
    const int32_t k = std::min(frame_ms_, f - steps_done_);
    current_gain_ += k * gain_step_;
    steps_done_ += k;
  } else {
    current_gain_ = target_gain_;
  }
  volume_->SetGain(current_gain_);
  volume_->ProcessFrame(frame);
}

int32_t NBRNetAudioDecoderNode::on_pull(NBROutputPort*,
                                        std::unique_ptr<NBRBuffer>& out,
                                        const NBRPullRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // 1.
  if (state() != kPlaying)
    return 1001;
  NBRInputPort* input = first_input_port();
  if (input == nullptr)
    return 1000;
  const auto* pull =
      dynamic_cast<const NBRAudioJitterBufferPullRequest*>(&request);
  if (pull == nullptr)
    return 1004;
  if (!sync_buffer_) {
    sync_buffer_ = std::make_unique<NBRAudioSyncBuffer>();
    sync_buffer_->Init(48000, 1, 5760, 10);
  }

  // 2. The decoder state the jitter buffer decides on, at the packets'
  // clock rate where it is known.
  const AudioCodecFormat current = bank_->current_format();
  const DecoderBankStats& bank_stats = bank_->stats();
  const int64_t p = bank_->last_packet_sample_rate();
  AudioPullRequest& state = pull->decoder;
  state.operation = Undefined;
  state.dtx = bank_stats.in_dtx;
  state.target_timestamp = sync_buffer_->play_timestamp();
  const int64_t sync_rate = sync_buffer_->sample_rate();
  const int64_t sync_channels = std::max(sync_buffer_->channels(), 1);
  if (current.type == kAudioCodecOpus && sync_rate > 0 &&
      stretcher_->sample_rate() > 0 && p > 0 && current.sample_rate > 0) {
    state.sync_buffer_samples = static_cast<uint32_t>(
        sync_buffer_->count() * p / (sync_rate * sync_channels));
    state.time_stretch_samples = static_cast<int32_t>(
        stretcher_->last_change() * p / stretcher_->sample_rate());
    state.decoder_frame_samples = static_cast<uint32_t>(
        bank_stats.last_decoded_samples * p / current.sample_rate);
    state.noise_samples = static_cast<uint32_t>(bank_stats.dtx_run_samples * p /
                                                current.sample_rate);
  } else {
    state.sync_buffer_samples =
        static_cast<uint32_t>(sync_buffer_->count() / sync_channels);
    state.time_stretch_samples = stretcher_->last_change();
    state.decoder_frame_samples =
        static_cast<uint32_t>(bank_stats.last_decoded_samples);
    state.noise_samples = static_cast<uint32_t>(bank_stats.dtx_run_samples);
  }
  state.payload_extensions = dec_enable_;
  const bool request_in_dtx = state.dtx;

  // 3.
  std::unique_ptr<NBRBuffer> packet;
  const int pulled = input->pull(packet, *pull);
  const int32_t operation = state.operation;
  if (pulled != 0 && operation == Undefined)
    return 1000;
  if (packet && packet->kind() != kEncodedAudio)
    packet.reset();

  // 4.
  if (first_packet_pending_) {
    if (!packet) {
      if (missing_first_packet_count_ % 2000 == 0) {
        RTC_LOG_M(LM_AUDIO, LS_WARNING) << "first audio packet not received";
      }
      ++missing_first_packet_count_;
      return 1003;
    }
    first_packet_pending_ = false;
  }
  NBREncodedAudioInfo* info = packet ? packet->encoded_audio_info() : nullptr;

  // 5., 6.
  if (info != nullptr)
    sync_buffer_->set_play_timestamp(info->rtp_timestamp);
  silent_ = decode_config_->mute ||
            (info != nullptr ? info->voice_flag == 0 : silent_) ||
            decode_config_->gain < 0.00001;
  pull->muted = silent_;

  // 7.
  if (info != nullptr) {
    RecentPacketInfo recent;
    recent.rtp_timestamp = info->rtp_timestamp;
    recent.source_time_ms = info->receive_time;
    recent.sequence_number = info->sequence_number;
    recent.sample_rate = info->sample_rate;
    recent_packets_.push_back(recent);
    while (recent_packets_.size() > kMaxRecentPackets)
      recent_packets_.pop_front();
  }

  // 8.
  if (!decoded_)
    decoded_ = std::make_shared<SharedDecodedAudio>(48000, 1, 11520);
  AudioDecodePacket decode_packet;
  if (info != nullptr) {
    decode_packet.codec_type = info->codec_id;
    decode_packet.sample_rate = info->sample_rate;
    decode_packet.channels = info->channels;
    decode_packet.params = info->parameters;
    decode_packet.timestamp = info->rtp_timestamp;
    decode_packet.fec = info->second_flag != 0;
    decode_packet.description_layout = info->third_flag;
    for (int32_t i = 0; i < std::min(info->csrc_count, 2); ++i)
      decode_packet.description_sizes[i] = static_cast<int>(info->csrcs[i]);
    if (!packet->memories().empty()) {
      if (auto* block = dynamic_cast<NBRCpuMemory*>(packet->memory(0))) {
        decode_packet.payload = static_cast<const uint8_t*>(block->data());
        decode_packet.payload_size = block->size();
      }
    }
  }
  const int decoded_result =
      bank_->Decode(info != nullptr ? &decode_packet : nullptr,
                    decoded_->audio(), operation, silent_);
  if (decoded_result != 0) {
    if (decode_error_count_ % 500 == 0) {
      RTC_LOG_M(LM_AUDIO, LS_ERROR)
          << "Audio decoder error, return val: " << decoded_result;
    }
    ++decode_error_count_;
  }

  // 9. The frame takes the source time of its packet; the bank may have
  // rewritten the timestamp (AAC), so a near one matches too.
  int64_t source_time_ms = 0;
  if (info != nullptr) {
    for (auto it = recent_packets_.begin(); it != recent_packets_.end(); ++it) {
      const int32_t distance =
          static_cast<int32_t>(decode_packet.timestamp - it->rtp_timestamp);
      if (abs(distance) < 10) {
        source_time_ms = it->source_time_ms;
        recent_packets_.erase(it);
        break;
      }
    }
  }

  if (info != nullptr) {
    // 10.
    stall_tracker_->OnPacket(info->sequence_number, info->rtp_timestamp,
                             bank_stats.in_dtx, bank_stats.last_decoded_samples,
                             info->sample_rate);
    // 11. End-to-end delay on every 5th packet.
    if (e2e_sample_count_ % 5 == 0) {
      uint64_t sent_ns = 0;
      if (packet->find_side_data(kSenderTimeKey, &sent_ns)) {
        const int64_t sent_ms = static_cast<int64_t>(sent_ns / 1000000);
        const int64_t delay = ntp_clock_->NowNs() / 1000000 - sent_ms;
        if (sent_ms >= 1 && delay >= 1 && delay <= 299999)
          decode_stats_->e2e_delay.Add(static_cast<int32_t>(delay));
      }
    }
    ++e2e_sample_count_;
    // 12. First decoded frame of a stream (session).
    if (bank_stats.normal_samples != 0) {
      const uint16_t tag = packet->route_tag();
      const uint16_t subtag = packet->route_subtag();
      const bool changed = tag != route_tag_ || subtag != route_subtag_;
      const bool fire =
          changed || (!first_decoded_reported_ && info->voice_flag != 0);
      route_tag_ = tag;
      route_subtag_ = subtag;
      if (fire) {
        first_decoded_reported_ = true;
        NBRMessage message(kMsgFirstFrameDecoded, this);
        message.fields().set(kFieldPipelineId,
                             NbrMessageValue::FromUint32(pipeline_id_));
        message.fields().set(kFieldRouteTag, NbrMessageValue::FromUint16(tag));
        message.fields().set(kFieldRouteSubtag,
                             NbrMessageValue::FromUint16(subtag));
        stamp_message(&message, true);
        send_message(message);
        RTC_LOG_M(LM_AUDIO, LS_INFO)
            << "first audio frame decoded. pipelineID: " << pipeline_id_;
      }
    }
  }

  // 13. The play timestamp follows the decoded audio (at the codec's clock).
  const DecodedAudio* decoded = decoded_->audio();
  if (operation != Expand && operation != ComfortNoise &&
      decoded->channels > 0) {
    int64_t per_channel = decoded->length / decoded->channels;
    if (bank_->current_format().type == kAudioCodecOpus && p > 0 &&
        decoded->sample_rate > 0)
      per_channel = per_channel * p / decoded->sample_rate;
    sync_buffer_->set_play_timestamp(sync_buffer_->play_timestamp() +
                                     static_cast<uint32_t>(per_channel));
  }

  // 14.
  const int32_t length = decoded->length;
  largest_decoded_length_ = std::max(largest_decoded_length_, length);
  if (length != 0) {
    const int32_t wanted = largest_decoded_length_ + kStretchRoomSamples;
    if (!stretched_) {
      stretched_ = std::make_shared<SharedDecodedAudio>(
          decoded->sample_rate, decoded->channels,
          std::min<int32_t>(wanted, kMaxBufferSamples));
    } else if (stretched_->audio()->capacity < wanted &&
               wanted <= kMaxBufferSamples) {
      stretched_->Grow(wanted);
    }
    if (stretched_->audio()->capacity < wanted)
      return 1005;
    DecodedAudio* stretched = stretched_->audio();
    stretched->length = 0;
    stretched->is_cng = false;
    const DecodedAudio* used = decoded;
    if (time_stretch_enabled_ &&
        bank_->current_format().type != kAudioCodecPcm) {
      stretcher_->Process(decoded, operation, stretched);
      used = stretched;
    }
    if (used->sample_rate != sync_buffer_->sample_rate() ||
        used->channels != sync_buffer_->channels()) {
      const uint32_t play = sync_buffer_->play_timestamp();
      sync_buffer_->Init(used->sample_rate, used->channels,
                         sync_buffer_->capacity(), frame_ms_);
      sync_buffer_->set_play_timestamp(play);
    }
    const int32_t count =
        std::min<int32_t>(used->length, kAudioZeroBlockSamples);
    sync_buffer_->Append(used->is_cng ? AudioZeroBlock() : used->samples,
                         used->is_cng ? count : used->length);
  } else {
    stretcher_->ClearLastChange();
  }

  // 16.
  NBRAudioFrame* frame =
      out && out->kind() == kRawAudio && !out->memories().empty()
          ? NBRAudioFrameMemory::FrameOf(out->memory(0))
          : nullptr;
  if (frame == nullptr)
    return 1003;
  frame->set_source_time_ms(source_time_ms);
  const int32_t speech_type =
      operation == Expand ? 1 : (operation == ComfortNoise ? 3 : 0);
  stall_tracker_->OnOutput(speech_type);

  // 17.
  const int32_t r = pull->sample_rate;
  const int32_t c = pull->channel_num;
  const int32_t s = sync_buffer_->sample_rate();
  const int32_t k = sync_buffer_->channels();
  const uint32_t frame_samples =
      static_cast<uint32_t>(static_cast<int64_t>(k) * 10 * s / 1000);
  if (sync_buffer_->count() < frame_samples || frame_samples == 0) {
    frame->Reserve(static_cast<size_t>(r) * 10 * c / 1000 * 2);
    frame->set_sample_rate_hz(r);
    frame->set_num_channels(static_cast<size_t>(std::max(c, 1)));
    frame->set_speech_type(speech_type);
    frame->set_vad_activity(NBRAudioFrame::kVadPassive);
    frame->set_samples_per_channel(static_cast<size_t>(10 * r / 1000));
    frame->Mute();
  } else {
    int32_t vad = NBRAudioFrame::kVadActive;
    if (silent_ || request_in_dtx || bank_stats.consecutive_conceals >= 6 ||
        operation == ComfortNoise)
      vad = NBRAudioFrame::kVadPassive;
    const size_t per_channel = static_cast<size_t>(s / 100);
    if (c == k && r == s) {
      const size_t octets = frame_samples * sizeof(int16_t);
      if (sync_buffer_->muted()) {
        // A muted block is silence of the same layout.
        frame->Reserve(octets);
        frame->set_format(NBRAudioFrame::kInt16);
        frame->set_sample_rate_hz(s);
        frame->set_num_channels(static_cast<size_t>(k));
        frame->set_samples_per_channel(per_channel);
        frame->Mute();
      } else {
        frame->UpdateData(sync_buffer_->data(), octets, NBRAudioFrame::kInt16,
                          s, static_cast<size_t>(k));
      }
    } else {
      frame->set_sample_rate_hz(r);
      frame->set_num_channels(static_cast<size_t>(std::max(c, 1)));
      RemixResampleData(sync_buffer_->data(), per_channel,
                        static_cast<size_t>(k), s, &resampler_, frame);
    }
    frame->set_speech_type(speech_type);
    frame->set_vad_activity(vad);
  }

  // 18., 19.
  if (decode_config_->mute)
    frame->Mute();
  if (silent_)
    ++silent_frame_count_;
  ApplyVolume(frame);

  // 20., 21.
  const size_t samples =
      frame->samples_per_channel() * std::max<size_t>(frame->num_channels(), 1);
  if (observer_ != nullptr) {
    observer_->OnAudioFrame(kObserverKind, frame->data(),
                            frame->samples_per_channel(),
                            frame->sample_rate_hz(), frame->num_channels(),
                            std::to_string(pipeline_id_));
  }
  level_meter_->ComputeLevel(*frame, 0.01);
  level_meter_->UpdateRmsLevel(frame->data(), samples);

  // 22., 23.
  sync_buffer_->PopFrame(nullptr);
  last_operation_ = operation;
  decode_stats_->buffered_ms =
      s > 0 ? static_cast<int32_t>(
                  static_cast<int64_t>(state.sync_buffer_samples) * 1000 / s)
            : 0;
  UpdateStatistics();
  return 0;
}

void NBRNetAudioDecoderNode::UpdateStatistics() {
  vexo::OutputStreamDecodeStats* s = decode_stats_;
  const DecoderBankStats& bank = bank_->stats();
  const AudioCodecFormat format = bank_->current_format();
  s->silent_frames = silent_frame_count_;
  s->mute = decode_config_->mute;
  s->volume = decode_config_->gain;
  if (!s->window_disabled) {
    s->window_played += static_cast<uint64_t>(10 * format.sample_rate / 1000);
    if (s->window_played > static_cast<uint64_t>(60) * format.sample_rate) {
      s->window_played = 0;
      s->window_removed = 0;
      s->window_added = 0;
      s->window_silent_conceal = 0;
      s->window_audible_conceal = 0;
    }
    s->window_removed += stretcher_->last_removed();
    s->window_added += stretcher_->last_added();
    s->window_silent_conceal +=
        static_cast<uint64_t>(std::max(bank.silent_conceal_samples, 0));
    s->window_audible_conceal +=
        static_cast<uint64_t>(std::max(bank.audible_conceal_samples, 0));
  }
  s->conceal_episodes = bank.conceal_episodes;
  s->concealed_samples = bank.concealed_samples;
  s->dtx_packets = bank.dtx_packets;
  s->dtx_calls = bank.dtx_calls;
  s->conceal_calls = bank.conceal_calls;
  s->normal_calls = bank.normal_calls;
  s->fec_calls = bank.fec_calls;
  s->last_decoded_samples = bank.last_decoded_samples;
  s->codec_type = format.type;
  s->sample_rate = format.sample_rate;
  s->channels = format.channels;
  s->is_tarsi = bank.is_tarsi;
  s->total_removed = stretcher_->total_removed();
  s->total_added = stretcher_->total_added();
  s->seconds_played =
      static_cast<double>(s->samples_played) / (format.sample_rate + 0.1);
  s->peak_level = level_meter_->LevelFullRange();
  s->rms_level_db = level_meter_->RmsLevelDb();
  if (context_ != nullptr) {
    std::lock_guard<std::mutex> lock(context_->output_levels_mutex);
    context_->output_stream_levels[static_cast<int32_t>(pipeline_id_)] =
        s->peak_level;
  }
  const double energy = level_meter_->TotalEnergy();
  const double duration = level_meter_->TotalDuration();
  s->total_energy = energy;
  s->total_duration = duration;
  s->instant_level =
      previous_energy_ < energy && duration > previous_duration_
          ? static_cast<int32_t>(sqrt((energy - previous_energy_) /
                                      (duration - previous_duration_)) *
                                 32767)
          : 0;
  previous_energy_ = energy;
  previous_duration_ = duration;
  s->samples_played += static_cast<uint64_t>(sync_buffer_->sample_rate()) *
                       static_cast<uint64_t>(frame_ms_) / 1000;
  s->decode_rtf = bank.decode_rtf;
  s->tarsi_packets_1 = bank.tarsi_packets_1;
  s->tarsi_packets_2 = bank.tarsi_packets_2;
  const AudioStallSnapshot stall = stall_tracker_->Snapshot();
  s->stall_count = stall.stall_count;
  s->stall_total_ms = stall.stall_total_ms;
  s->good_play_total_ms = stall.good_play_total_ms;
  s->abnormal_total_ms = stall.abnormal_total_ms;
}

std::unique_ptr<NBRNode> NBRAudioDecoderNodeFactory::create(void* argument) {
  if (argument == nullptr)
    return nullptr;
  return std::make_unique<NBRNetAudioDecoderNode>(
      *static_cast<const uint32_t*>(argument), this);
}

std::vector<AudioEncoderFormat>
NBRAudioDecoderNodeFactory::SupportedDecoderFormats() {
  std::vector<AudioEncoderFormat> out;
  for (const AudioCodecFormat& f : ::nbr::SupportedDecoderFormats()) {
    AudioEncoderFormat e;
    e.type = f.type;
    e.sample_rate = f.sample_rate;
    e.channels = f.channels;
    e.bitrate = 0;
    e.aac_object_type = f.aac_object_type;
    e.aac_format_code = 0;
    out.push_back(e);
  }
  return out;
}

}  // namespace nbr
