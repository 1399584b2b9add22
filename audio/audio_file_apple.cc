#include "audio/audio_file_apple.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "base/engine/not_available.h"
#include "base/rtc/logging.h"

namespace vexo {

// Containers of audio only (or audio in an ISO or Matroska file); none of
// them opens further files named inside the data.
const char AudioFileApple::kAllowedDemuxers[] =
    "wav,w64,mp3,aac,mov,mp4,m4a,3gp,3g2,mj2,flac,ogg,matroska,webm,aiff,"
    "caf,au,amr,ac3,eac3,dts,wv,ape,tta,mpc,mpc8,opus,adts";

AudioFileApple::AudioFileApple() = default;

AudioFileApple::~AudioFileApple() {
  closeFile();
}

bool AudioFileApple::isOnlineUrl(const std::string& path) {
  return path.rfind("https://", 0) == 0 || path.rfind("http://", 0) == 0;
}

bool AudioFileApple::initWithFilePath(const std::string& path,
                                      const AudioFileOutputFormat& format,
                                      int32_t track) {
  closeFile();
  is_online_url_ = isOnlineUrl(path);
  if (is_online_url_)
    return initWithOnlineFilePath(path, format, track);
  return initWithLocalFilePath(path, format, track);
}

bool AudioFileApple::initWithLocalFilePath(const std::string& path,
                                           const AudioFileOutputFormat& format,
                                           int32_t track) {
  if (format.sample_rate < 100 || format.channels < 1 || format.channels > 2) {
    RTC_LOG(LS_ERROR) << "AudioMix output format refused: "
                      << format.sample_rate << " Hz, " << format.channels
                      << " channels";
    return false;
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", kAllowedDemuxers, 0);
  // The "file:" prefix keeps a path with a colon from naming a protocol.
  const std::string url = "file:" + path;
  const int open_result =
      avformat_open_input(&format_, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (open_result < 0) {
    RTC_LOG(LS_ERROR) << "AudioMix AudioFileOpenURL result error: error code: "
                      << open_result;
    format_ = nullptr;
    return false;
  }
  const int info_result = avformat_find_stream_info(format_, nullptr);
  if (info_result < 0) {
    RTC_LOG(LS_WARNING) << "AudioMix find stream info error: error code: "
                        << info_result;
  }
  audio_streams_.clear();
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
      audio_streams_.push_back(static_cast<int32_t>(i));
  }
  if (audio_streams_.empty()) {
    RTC_LOG(LS_ERROR) << "AudioMix AudioFileGetProperty(getFormat) error: "
                         "error code: no audio track";
    closeFile();
    return false;
  }
  track_count_ = static_cast<int32_t>(audio_streams_.size());
  if (track < 0 || track >= track_count_) {
    RTC_LOG(LS_ERROR) << "AudioMix set use track error, track id:  " << track
                      << ", track count: " << track_count_;
    closeFile();
    return false;
  }
  out_format_ = format;
  read_frame_once_ = format.sample_rate / 100;
  const AVStream* stream = format_->streams[audio_streams_[track]];
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    duration_ms_ = static_cast<int32_t>(
        av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000}));
  } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
    duration_ms_ = static_cast<int32_t>(format_->duration / 1000);
  } else {
    duration_ms_ = 0;
  }
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (packet_ == nullptr || frame_ == nullptr || !OpenDecoder(track)) {
    closeFile();
    return false;
  }
  pending_.reserve(static_cast<size_t>(read_frame_once_) * format.channels * 4);
  output_.reserve(static_cast<size_t>(read_frame_once_) * format.channels);
  return true;
}

bool AudioFileApple::initWithOnlineFilePath(const std::string& path,
                                            const AudioFileOutputFormat&,
                                            int32_t) {
  RTC_LOG(LS_WARNING) << "AudioMix online file refused: " << path;
  return NotAvailable<bool>("audio file reader", "online file");
}

bool AudioFileApple::OpenDecoder(int32_t track) {
  CloseDecoder();
  const AVStream* stream = format_->streams[audio_streams_[track]];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) {
    RTC_LOG(LS_ERROR) << "AudioMix AudioConverterNew error: error code: "
                         "no decoder";
    return false;
  }
  codec_ = avcodec_alloc_context3(codec);
  if (codec_ == nullptr ||
      avcodec_parameters_to_context(codec_, stream->codecpar) < 0 ||
      avcodec_open2(codec_, codec, nullptr) < 0) {
    RTC_LOG(LS_ERROR) << "AudioMix AudioConverterNew error: error code: "
                         "decoder open failed";
    CloseDecoder();
    return false;
  }
  used_track_ = track;
  decoder_drained_ = false;
  return ResetResampler();
}

void AudioFileApple::CloseDecoder() {
  avcodec_free_context(&codec_);
  swr_free(&swr_);
}

bool AudioFileApple::ResetResampler() {
  swr_free(&swr_);
  if (codec_ == nullptr)
    return false;
  AVChannelLayout in_layout;
  if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
      codec_->ch_layout.nb_channels <= 0) {
    av_channel_layout_default(&in_layout,
                              std::max(1, codec_->ch_layout.nb_channels));
  } else if (av_channel_layout_copy(&in_layout, &codec_->ch_layout) < 0) {
    return false;
  }
  AVChannelLayout out_layout;
  av_channel_layout_default(&out_layout, out_format_.channels);
  const int result = swr_alloc_set_opts2(
      &swr_, &out_layout, AV_SAMPLE_FMT_S16, out_format_.sample_rate,
      &in_layout, codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in_layout);
  av_channel_layout_uninit(&out_layout);
  if (result < 0 || swr_init(swr_) < 0) {
    RTC_LOG(LS_ERROR) << "AudioMix AudioConverterNew error: error code: "
                      << result;
    swr_free(&swr_);
    return false;
  }
  return true;
}

void AudioFileApple::ConvertFrame(const AVFrame* frame) {
  if (swr_ == nullptr)
    return;
  const int in_samples = frame != nullptr ? frame->nb_samples : 0;
  const int out_capacity = swr_get_out_samples(swr_, in_samples);
  if (out_capacity <= 0)
    return;
  const size_t channels = static_cast<size_t>(out_format_.channels);
  // Compact the store before growing it.
  if (pending_read_ > 0) {
    pending_.erase(pending_.begin(), pending_.begin() + pending_read_);
    pending_read_ = 0;
  }
  const size_t old_size = pending_.size();
  pending_.resize(old_size + static_cast<size_t>(out_capacity) * channels);
  uint8_t* out = reinterpret_cast<uint8_t*>(pending_.data() + old_size);
  const int converted = swr_convert(
      swr_, &out, out_capacity,
      frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data)
                       : nullptr,
      in_samples);
  const size_t kept = converted > 0 ? static_cast<size_t>(converted) : 0;
  pending_.resize(old_size + kept * channels);
}

void AudioFileApple::DrainDecoder() {
  while (avcodec_receive_frame(codec_, frame_) == 0) {
    const size_t before = pending_.size() - pending_read_;
    ConvertFrame(frame_);
    if (skip_until_pts_ms_ >= 0) {
      // Drop what lies before the seek target.
      const AVStream* stream = format_->streams[audio_streams_[used_track_]];
      const int64_t pts = frame_->best_effort_timestamp;
      const size_t channels = static_cast<size_t>(out_format_.channels);
      const size_t produced = pending_.size() - pending_read_ - before;
      size_t drop = 0;
      if (pts == AV_NOPTS_VALUE) {
        skip_until_pts_ms_ = -1;
      } else {
        const int64_t start_ms =
            av_rescale_q(pts, stream->time_base, AVRational{1, 1000});
        const int64_t behind = skip_until_pts_ms_ - start_ms;
        const int64_t drop_frames =
            behind > 0 ? behind * out_format_.sample_rate / 1000 : 0;
        drop = std::min(produced, static_cast<size_t>(drop_frames) * channels);
        if (drop < produced)
          skip_until_pts_ms_ = -1;
      }
      pending_.erase(pending_.begin() + pending_read_ + before,
                     pending_.begin() + pending_read_ + before + drop);
    }
    av_frame_unref(frame_);
  }
}

void AudioFileApple::FillPending(size_t wanted) {
  while (pending_.size() - pending_read_ < wanted && !decoder_drained_) {
    if (!demux_ended_) {
      const int result = av_read_frame(format_, packet_);
      if (result < 0) {
        demux_ended_ = true;
        avcodec_send_packet(codec_, nullptr);
        DrainDecoder();
        continue;
      }
      if (packet_->stream_index == audio_streams_[used_track_]) {
        const int sent = avcodec_send_packet(codec_, packet_);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
          RTC_LOG(LS_WARNING) << "AudioMix AudioFileReadPacketData error: "
                                 "error code: "
                              << sent;
        }
        DrainDecoder();
      }
      av_packet_unref(packet_);
      continue;
    }
    // The file ended and the decoder is empty: flush the resampler.
    ConvertFrame(nullptr);
    decoder_drained_ = true;
  }
}

bool AudioFileApple::readAudioData(const int16_t** data, int32_t* samples) {
  *data = nullptr;
  *samples = 0;
  if (format_ == nullptr || codec_ == nullptr)
    return true;
  const size_t block =
      static_cast<size_t>(read_frame_once_) * out_format_.channels;
  FillPending(block);
  const size_t available = pending_.size() - pending_read_;
  const size_t take = std::min(available, block);
  output_.assign(pending_.begin() + pending_read_,
                 pending_.begin() + pending_read_ + take);
  pending_read_ += take;
  delivered_frames_ += static_cast<int64_t>(take) / out_format_.channels;
  if (take > 0) {
    *data = output_.data();
    *samples = static_cast<int32_t>(take);
  }
  return decoder_drained_ && pending_.size() == pending_read_;
}

void AudioFileApple::closeFile() {
  CloseDecoder();
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  if (format_ != nullptr)
    avformat_close_input(&format_);
  audio_streams_.clear();
  pending_.clear();
  pending_read_ = 0;
  demux_ended_ = false;
  decoder_drained_ = false;
  position_base_ms_ = 0;
  delivered_frames_ = 0;
  skip_until_pts_ms_ = -1;
}

void AudioFileApple::seek(int32_t ms) {
  if (format_ == nullptr || codec_ == nullptr)
    return;
  if (ms < 0)
    ms = 0;
  const int32_t index = audio_streams_[used_track_];
  const AVStream* stream = format_->streams[index];
  const int64_t target =
      av_rescale_q(ms, AVRational{1, 1000}, stream->time_base) +
      (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0);
  if (av_seek_frame(format_, index, target, AVSEEK_FLAG_BACKWARD) < 0) {
    RTC_LOG(LS_WARNING) << "AudioMix seek failed: " << ms;
    return;
  }
  avcodec_flush_buffers(codec_);
  ResetResampler();
  pending_.clear();
  pending_read_ = 0;
  demux_ended_ = false;
  decoder_drained_ = false;
  position_base_ms_ = ms;
  delivered_frames_ = 0;
  skip_until_pts_ms_ =
      ms + (stream->start_time != AV_NOPTS_VALUE
                ? av_rescale_q(stream->start_time, stream->time_base,
                               AVRational{1, 1000})
                : 0);
}

int64_t AudioFileApple::getCurrentPosition() const {
  if (format_ == nullptr)
    return -1;
  return position_base_ms_ +
         delivered_frames_ * 1000 / std::max(1, out_format_.sample_rate);
}

int32_t AudioFileApple::getDuration() const {
  return duration_ms_;
}

void AudioFileApple::selectTrack(int32_t index) {
  if (index < 0 || index >= track_count_) {
    RTC_LOG(LS_ERROR) << "selectTrack error, trackIdx: " << index
                      << ", track_count: " << track_count_;
    return;
  }
  if (index == used_track_) {
    RTC_LOG(LS_INFO) << "trackIdx = _usedTrack: " << index;
    return;
  }
  if (format_ == nullptr)
    return;
  const int32_t previous = used_track_;
  if (!OpenDecoder(index)) {
    OpenDecoder(previous);
    return;
  }
  RTC_LOG(LS_INFO) << "select track: " << index;
}

void AudioFileApple::stopLoadOnlineAudio() {
  // Nothing is loading: online files are refused at open.
}

}  // namespace vexo
