#include "audio/codec/nbr_audio_decoder_bank.h"

#include <algorithm>
#include <chrono>

namespace nbr {

NBRAudioDecoderBank::NBRAudioDecoderBank()
    : rtf_meter_(std::make_unique<AudioRtfMeter>()) {
  current_format_.type = 0;
  Clear();
  Rebuild();
}

NBRAudioDecoderBank::~NBRAudioDecoderBank() = default;

void NBRAudioDecoderBank::Rebuild() {
  for (const AudioCodecFormat& f : SupportedDecoderFormats()) {
    AddFormat(f);
  }
}

void NBRAudioDecoderBank::Clear() {
  entries_.clear();
  current_format_ = AudioCodecFormat();
  current_format_.type = 0;
  stats_ = DecoderBankStats();
}

void NBRAudioDecoderBank::AddFormat(const AudioCodecFormat& format) {
  auto entry = std::make_unique<Entry>();
  entry->format = format;
  entry->frame_ms = frame_ms_;
  entry->decoder_flag = decoder_flag_;
  entry->param_copy_flag = param_copy_flag_;
  entry->cng_mode = cng_mode_;
  entries_.push_back(std::move(entry));
}

int NBRAudioDecoderBank::RemoveFormat(const AudioCodecFormat& format) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (IsSameAudioFormat((*it)->format, format)) {
      entries_.erase(it);
      if (current_format_.type != 0 &&
          IsSameAudioFormat(current_format_, format)) {
        current_format_ = AudioCodecFormat();
        current_format_.type = 0;
      }
      return 0;
    }
  }
  return -5;
}

void NBRAudioDecoderBank::RemoveAll() {
  entries_.clear();
  current_format_ = AudioCodecFormat();
  current_format_.type = 0;
}

NBRAudioDecoderBank::Entry* NBRAudioDecoderBank::FindEntry(
    const AudioCodecFormat& format) {
  for (auto& entry : entries_) {
    if (IsSameAudioFormat(entry->format, format)) {
      return entry.get();
    }
  }
  return nullptr;
}

NBRAudioDecoder* NBRAudioDecoderBank::EnsureDecoder(Entry* entry) {
  if (entry == nullptr) {
    return nullptr;
  }
  if (!entry->decoder) {
    entry->decoder = CreateAudioDecoder(entry->format);
    if (entry->decoder) {
      entry->decoder->set_decoder_flag(entry->decoder_flag);
      entry->decoder->set_frame_duration_ms(entry->frame_ms);
      entry->decoder->set_cng_mode(entry->cng_mode);
    }
  }
  return entry->decoder.get();
}

int NBRAudioDecoderBank::SwitchFormat(const AudioCodecFormat& format,
                                      bool* changed) {
  if (FindEntry(format) == nullptr) {
    return -5;
  }
  bool switched = false;
  if (current_format_.type == 0) {
    switched = true;
  } else if (!IsSameAudioFormat(current_format_, format)) {
    Entry* old = FindEntry(current_format_);
    if (old) {
      old->decoder.reset();
    }
    switched = true;
  }
  if (changed) {
    *changed = switched;
  }
  current_format_ = format;
  return 0;
}

NBRAudioDecoder* NBRAudioDecoderBank::CurrentDecoder() {
  if (current_format_.type == 0) {
    return nullptr;
  }
  Entry* entry = FindEntry(current_format_);
  if (entry == nullptr) {
    return nullptr;
  }
  entry->format.bitrate = current_format_.bitrate;
  entry->format.aac_object_type = current_format_.aac_object_type;
  entry->format.params = current_format_.params;
  return EnsureDecoder(entry);
}

NBRAudioDecoder* NBRAudioDecoderBank::DecoderFor(
    const AudioCodecFormat& format) {
  return EnsureDecoder(FindEntry(format));
}

void NBRAudioDecoderBank::set_frame_duration_ms(int ms) {
  Clear();
  frame_ms_ = ms;
  Rebuild();
}

void NBRAudioDecoderBank::set_decoder_flag(bool flag) {
  Clear();
  decoder_flag_ = flag;
  Rebuild();
}

void NBRAudioDecoderBank::set_cng_mode(int mode) {
  Clear();
  cng_mode_ = mode;
  Rebuild();
}

void NBRAudioDecoderBank::set_param_copy_flag(bool flag) {
  Clear();
  param_copy_flag_ = flag;
  Rebuild();
}

bool NBRAudioDecoderBank::SetOpusDecodeRate(bool enable, int rate) {
  if (!enable || (rate != 48000 && rate != 16000)) {
    return false;
  }
  opus_rate_override = true;
  opus_rate_ = rate;
  return true;
}

int NBRAudioDecoderBank::Decode(AudioDecodePacket* packet,
                                DecodedAudio* out,
                                int operation,
                                bool exclude) {
  if (out == nullptr) {
    return -5;
  }
  NBRAudioDecoder* decoder = CurrentDecoder();
  out->length = 0;
  out->is_cng = true;
  const int32_t remembered_dtx_run = stats_.dtx_run_samples;
  stats_.dtx_run_samples = 0;
  stats_.new_conceal_episode = false;
  stats_.consecutive_conceals =
      operation == kAudioDecodeExpand ? stats_.consecutive_conceals + 1 : 0;
  int result = 0;

  if (packet != nullptr) {
    AudioCodecFormat format;
    format.type = packet->codec_type;
    format.sample_rate = (opus_rate_override && format.type == kAudioCodecOpus)
                             ? opus_rate_
                             : packet->sample_rate;
    format.channels = packet->channels;
    format.bitrate = packet->bitrate;
    format.aac_object_type = packet->aac_object_type;
    format.params = packet->params;
    format.use_tarsi = use_tarsi_;
    last_packet_rate = packet->sample_rate;
    stats_.last_timestamp = packet->timestamp;

    Entry* entry = FindEntry(format);
    if (entry == nullptr) {
      return -5;
    }
    entry->format.bitrate = format.bitrate;
    entry->format.aac_object_type = format.aac_object_type;
    entry->format.params = format.params;
    decoder = EnsureDecoder(entry);
    if (decoder == nullptr) {
      return -5;
    }
    bool changed = false;
    SwitchFormat(format, &changed);
    if (changed) {
      out->length = 0;
      out->is_cng = true;
      entry = FindEntry(format);
      if (entry == nullptr) {
        return -5;
      }
      switched_format_ = entry->format;
    }
    decoder->set_input_timestamp(packet->timestamp);
    if (cng_mode_per_packet) {
      decoder->update_cng_mode(cng_mode_);
    }
    const auto start = std::chrono::steady_clock::now();
    const int decoded =
        decoder->Decode(packet->payload, packet->payload_size, out, packet->fec,
                        packet->description_sizes, packet->description_layout);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (format.type == kAudioCodecAac) {
      packet->timestamp = decoder->output_timestamp();
    }
    if (decoder->is_tarsi()) {
      if (packet->redundancy == 1) {
        ++stats_.tarsi_packets_1;
      } else if (packet->redundancy == 2) {
        ++stats_.tarsi_packets_2;
      }
    }
    if (decoded >= 1) {
      stats_.last_decoded_samples = decoded;
      const int rate = decoder->sample_rate() > 0 ? decoder->sample_rate() : 1;
      rtf_meter_->AddSample(
          std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count(),
          static_cast<int64_t>(decoded) * 1000000000LL / rate);
      result =
          static_cast<int64_t>(decoded) * decoder->channels() < out->capacity
              ? 0
              : -3;
    } else {
      result = packet->fec ? -10 : -9;
    }
  } else if (current_format_.type == 0) {
    out->length = std::min(frame_ms_ * 48, out->capacity);
    out->SetFormat(48000, 1);
    result = 0;
  } else if (operation == kAudioDecodeExpand) {
    // A current format whose decoder could not be created conceals nothing.
    const int r = decoder ? decoder->Conceal(out) : -1;
    result = r < 0 ? -8 : 0;
    if (stats_.last_operation != kAudioDecodeExpand && !exclude) {
      stats_.new_conceal_episode = true;
      ++stats_.conceal_episodes;
    }
  } else if (operation == kAudioDecodeDtx) {
    const int r = decoder ? decoder->DecodeDtxFrame(out) : -1;
    stats_.dtx_run_samples = remembered_dtx_run + (r > 0 ? r : 0);
    result = r < 0 ? -7 : 0;
  } else if (operation == kAudioDecodeNormal &&
             stats_.last_operation == kAudioDecodeDtx) {
    stats_.dtx_run_samples = remembered_dtx_run;
  }

  stats_.last_operation = operation;
  if (decoder) {
    stats_.dtx_packets = decoder->dtx_packet_count();
    stats_.in_dtx = decoder->in_dtx();
    stats_.is_tarsi = decoder->is_tarsi();
  }
  const int32_t n = out->channels > 0 ? out->length / out->channels : 0;
  stats_.total_samples += n;
  stats_.silent_conceal_samples = 0;
  stats_.audible_conceal_samples = 0;
  if (operation == kAudioDecodeExpand) {
    ++stats_.conceal_calls;
    if (!exclude) {
      stats_.concealed_samples += n;
    }
    if (decoder && decoder->ConcealmentIsSilent(out)) {
      stats_.silent_conceal_samples = n;
    } else {
      stats_.audible_conceal_samples = n;
    }
  } else if (operation == kAudioDecodeNone) {
  } else if (operation == kAudioDecodeDtx) {
    stats_.dtx_samples += n;
    ++stats_.dtx_calls;
  } else if (packet != nullptr && packet->fec) {
    stats_.fec_samples += n;
    ++stats_.fec_calls;
  } else {
    stats_.normal_samples += n;
    ++stats_.normal_calls;
  }
  stats_.decode_rtf = rtf_meter_->GetRtf();
  return result;
}

}  // namespace nbr
