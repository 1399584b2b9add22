#include "audio/audio_file_apple.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "base/rtc/logging.h"
#include "base/rtc/platform_thread.h"

namespace vexo {

namespace audio_file_apple_internal {

std::mutex& SettingsMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

AudioFileHttpSettings& Settings() {
  static AudioFileHttpSettings* settings = new AudioFileHttpSettings();
  return *settings;
}

constexpr int kDownloadIoBuffer = 32768;

}  // namespace audio_file_apple_internal

void AudioFileApple::SetOnlineSettings(const AudioFileHttpSettings& settings) {
  std::lock_guard<std::mutex> lock(audio_file_apple_internal::SettingsMutex());
  audio_file_apple_internal::Settings() = settings;
}

AudioFileHttpSettings AudioFileApple::OnlineSettings() {
  std::lock_guard<std::mutex> lock(audio_file_apple_internal::SettingsMutex());
  return audio_file_apple_internal::Settings();
}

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
  if (!is_online_url_)
    return initWithLocalFilePath(path, format, track);
  if (!initWithOnlineFilePath(path, format, track) || !WaitOnlineFormat()) {
    closeFile();
    return false;
  }
  return true;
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
                                            const AudioFileOutputFormat& format,
                                            int32_t) {
  if (format.sample_rate < 100 || format.channels < 1 || format.channels > 2) {
    RTC_LOG(LS_ERROR) << "AudioMix output format refused: "
                      << format.sample_rate << " Hz, " << format.channels
                      << " channels";
    return false;
  }
  StopDownload();
  is_online_url_ = true;
  out_format_ = format;
  read_frame_once_ = format.sample_rate / 100;
  // An online stream has one track: its first audio stream.
  track_count_ = 1;
  used_track_ = 0;
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (packet_ == nullptr || frame_ == nullptr)
    return false;
  pending_.reserve(static_cast<size_t>(read_frame_once_) * format.channels * 4);
  output_.reserve(static_cast<size_t>(read_frame_once_) * format.channels);
  {
    std::lock_guard<std::mutex> lock(open_mutex_);
    open_signalled_ = false;
    is_effect_url_ = false;
  }
  {
    std::lock_guard<std::mutex> lock(download_mutex_);
    is_download_complete_ = false;
  }
  http_.Rearm();
  try {
    download_thread_ = std::thread(&AudioFileApple::DownloadThread, this, path,
                                   OnlineSettings());
  } catch (const std::system_error& error) {
    RTC_LOG(LS_ERROR) << "AudioMix online file: no download thread: "
                      << error.what();
    return false;
  }
  return true;
}

bool AudioFileApple::WaitOnlineFormat() {
  bool effective = false;
  {
    std::unique_lock<std::mutex> lock(open_mutex_);
    if (!open_cond_.wait_for(lock, std::chrono::milliseconds(kOnlineOpenWaitMs),
                             [this] { return open_signalled_; })) {
      RTC_LOG(LS_ERROR) << "url is not effective";
      return false;
    }
    effective = is_effect_url_;
  }
  if (!effective)
    return false;
  std::lock_guard<std::mutex> lock(download_mutex_);
  return online_params_ != nullptr && OpenDecoderWith(online_params_);
}

void AudioFileApple::SignalOpen(bool effective) {
  {
    std::lock_guard<std::mutex> lock(open_mutex_);
    if (open_signalled_)
      return;
    open_signalled_ = true;
    is_effect_url_ = effective;
  }
  open_cond_.notify_all();
}

int AudioFileApple::ReadDownload(void* opaque, uint8_t* buffer, int size) {
  auto* self = static_cast<AudioFileApple*>(opaque);
  const int32_t got = self->http_.Read(buffer, size);
  if (got > 0)
    return got;
  if (got == AudioFileHttpStream::kEnd)
    return AVERROR_EOF;
  if (got == AudioFileHttpStream::kCancelled)
    return AVERROR_EXIT;
  return AVERROR(EIO);
}

int64_t AudioFileApple::SizeOfDownload(void* opaque, int64_t, int whence) {
  auto* self = static_cast<AudioFileApple*>(opaque);
  if ((whence & AVSEEK_SIZE) != 0 && self->http_.announced_length() >= 0)
    return self->http_.announced_length();
  return AVERROR(ENOSYS);
}

int AudioFileApple::InterruptDownload(void* opaque) {
  return static_cast<AudioFileApple*>(opaque)->http_.cancelled() ? 1 : 0;
}

void AudioFileApple::DownloadThread(std::string url,
                                    AudioFileHttpSettings settings) {
  rtc::SetCurrentThreadName("VaeAuxDownload");
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVPacket* packet = nullptr;
  int32_t stream_index = -1;
  const int32_t opened = http_.Open(url, settings);
  if (opened == 0) {
    RTC_LOG(LS_INFO) << "++didReceiveResponse: " << http_.announced_length();
    format = avformat_alloc_context();
    auto* buffer = static_cast<uint8_t*>(
        av_malloc(audio_file_apple_internal::kDownloadIoBuffer));
    if (format != nullptr && buffer != nullptr) {
      io = avio_alloc_context(buffer,
                              audio_file_apple_internal::kDownloadIoBuffer, 0,
                              this, &AudioFileApple::ReadDownload, nullptr,
                              &AudioFileApple::SizeOfDownload);
    }
    if (io == nullptr) {
      av_free(buffer);
    } else {
      // The stream reads forward only; its size is the announced length.
      io->seekable = 0;
      format->pb = io;
      format->flags |= AVFMT_FLAG_CUSTOM_IO;
      format->interrupt_callback = {&AudioFileApple::InterruptDownload, this};
      AVDictionary* options = nullptr;
      av_dict_set(&options, "format_whitelist", kAllowedDemuxers, 0);
      av_dict_set(&options, "probesize", "262144", 0);
      av_dict_set(&options, "analyzeduration", "1000000", 0);
      const int result = avformat_open_input(&format, "", nullptr, &options);
      av_dict_free(&options);
      if (result < 0) {
        RTC_LOG(LS_ERROR) << "AudioFileStreamOpen error: error code: "
                          << result;
        format = nullptr;  // freed by the failed open
      } else if (avformat_find_stream_info(format, nullptr) < 0) {
        RTC_LOG(LS_WARNING) << "get kAudioFileStreamProperty_DataFormat";
      }
    }
  }
  if (format != nullptr) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        stream_index = static_cast<int32_t>(i);
        break;
      }
    }
  }
  if (stream_index >= 0) {
    const AVStream* stream = format->streams[stream_index];
    std::lock_guard<std::mutex> lock(download_mutex_);
    online_params_ = avcodec_parameters_alloc();
    if (online_params_ != nullptr &&
        avcodec_parameters_copy(online_params_, stream->codecpar) < 0) {
      avcodec_parameters_free(&online_params_);
    }
    time_base_num_ = stream->time_base.num;
    time_base_den_ = stream->time_base.den;
    start_ms_ = stream->start_time != AV_NOPTS_VALUE
                    ? av_rescale_q(stream->start_time, stream->time_base,
                                   AVRational{1, 1000})
                    : 0;
    // A duration guessed from the bit rate is no announcement: without one
    // the duration comes from the stored packets once the download ends.
    if (format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
      duration_ms_ = 0;
    } else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
      duration_ms_ = static_cast<int32_t>(av_rescale_q(
          stream->duration, stream->time_base, AVRational{1, 1000}));
    } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
      duration_ms_ = static_cast<int32_t>(format->duration / 1000);
    }
    RTC_LOG(LS_INFO) << "duration: " << duration_ms_;
  }
  const bool effective = stream_index >= 0 && online_params_ != nullptr;
  if (!effective && opened == 0)
    RTC_LOG(LS_ERROR) << "++didCompleteWithError: no audio format";
  SignalOpen(effective);

  packet = effective ? av_packet_alloc() : nullptr;
  int64_t next_ms = start_ms_;
  while (packet != nullptr && !http_.cancelled()) {
    const int result = av_read_frame(format, packet);
    if (result < 0) {
      if (result == AVERROR_EOF) {
        RTC_LOG(LS_INFO) << "++download complete";
      } else if (!http_.cancelled()) {
        RTC_LOG(LS_WARNING) << "++didCompleteWithError: " << result;
      }
      break;
    }
    if (packet->stream_index == stream_index && packet->size > 0) {
      const AVRational base{time_base_num_, time_base_den_};
      const int64_t pts =
          packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      const int64_t ms = pts != AV_NOPTS_VALUE
                             ? av_rescale_q(pts, base, AVRational{1, 1000})
                             : next_ms;
      next_ms = ms + av_rescale_q(packet->duration, base, AVRational{1, 1000});
      AVPacket* stored = av_packet_alloc();
      if (stored == nullptr)
        break;
      av_packet_move_ref(stored, packet);
      std::lock_guard<std::mutex> lock(download_mutex_);
      packets_.push_back(stored);
      packet_ms_.push_back(ms);
      stored_duration_ms_ = std::max(stored_duration_ms_, next_ms - start_ms_);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  if (format != nullptr)
    avformat_close_input(&format);
  if (io != nullptr) {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
  std::lock_guard<std::mutex> lock(download_mutex_);
  is_download_complete_ = true;
}

void AudioFileApple::StopDownload() {
  http_.Cancel();
  if (download_thread_.joinable())
    download_thread_.join();
  std::lock_guard<std::mutex> lock(download_mutex_);
  for (AVPacket*& packet : packets_)
    av_packet_free(&packet);
  packets_.clear();
  packet_ms_.clear();
  stored_duration_ms_ = 0;
  avcodec_parameters_free(&online_params_);
  read_packet_ = 0;
}

bool AudioFileApple::download_complete() const {
  std::lock_guard<std::mutex> lock(download_mutex_);
  return is_download_complete_;
}

size_t AudioFileApple::stored_packets() const {
  std::lock_guard<std::mutex> lock(download_mutex_);
  return packets_.size();
}

bool AudioFileApple::OpenDecoder(int32_t track) {
  const AVStream* stream = format_->streams[audio_streams_[track]];
  if (!OpenDecoderWith(stream->codecpar))
    return false;
  used_track_ = track;
  time_base_num_ = stream->time_base.num;
  time_base_den_ = stream->time_base.den;
  start_ms_ = stream->start_time != AV_NOPTS_VALUE
                  ? av_rescale_q(stream->start_time, stream->time_base,
                                 AVRational{1, 1000})
                  : 0;
  return true;
}

bool AudioFileApple::OpenDecoderWith(const AVCodecParameters* params) {
  CloseDecoder();
  const AVCodec* codec = avcodec_find_decoder(params->codec_id);
  if (codec == nullptr) {
    RTC_LOG(LS_ERROR) << "AudioMix AudioConverterNew error: error code: "
                         "no decoder";
    return false;
  }
  codec_ = avcodec_alloc_context3(codec);
  if (codec_ == nullptr || avcodec_parameters_to_context(codec_, params) < 0 ||
      avcodec_open2(codec_, codec, nullptr) < 0) {
    RTC_LOG(LS_ERROR) << "AudioMix AudioConverterNew error: error code: "
                         "decoder open failed";
    CloseDecoder();
    return false;
  }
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
  return ConfigureResampler(codec_->sample_rate, codec_->sample_fmt,
                            &codec_->ch_layout);
}

bool AudioFileApple::ConfigureResampler(int rate,
                                        int format,
                                        const AVChannelLayout* layout) {
  swr_free(&swr_);
  swr_in_rate_ = rate;
  swr_in_format_ = format;
  swr_in_channels_ = layout->nb_channels;
  // The rate is the file's to claim: libswresample builds filter tables for
  // any ratio, which for a rate of a billion Hz takes seconds and gigabytes.
  if (rate < kMinInputSampleRate || rate > kMaxInputSampleRate) {
    RTC_LOG(LS_ERROR) << "AudioMix AudioConverterNew error: error code: "
                      << AVERROR(EINVAL) << " (sample rate " << rate << " Hz)";
    return false;
  }
  AVChannelLayout in_layout;
  if (layout->order == AV_CHANNEL_ORDER_UNSPEC || layout->nb_channels <= 0) {
    av_channel_layout_default(&in_layout, std::max(1, layout->nb_channels));
  } else if (av_channel_layout_copy(&in_layout, layout) < 0) {
    return false;
  }
  AVChannelLayout out_layout;
  av_channel_layout_default(&out_layout, out_format_.channels);
  const int result = swr_alloc_set_opts2(
      &swr_, &out_layout, AV_SAMPLE_FMT_S16, out_format_.sample_rate,
      &in_layout, static_cast<AVSampleFormat>(format), rate, 0, nullptr);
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
  // A frame without a rate has the decoder's.
  const int rate = frame != nullptr && frame->sample_rate != 0
                       ? frame->sample_rate
                       : swr_in_rate_;
  if (frame != nullptr &&
      (rate != swr_in_rate_ || frame->format != swr_in_format_ ||
       frame->ch_layout.nb_channels != swr_in_channels_)) {
    // The resampler reads as many planes as it was made for: a frame with
    // fewer (a stream turning mono, or from planar to packed) would be read
    // past its planes. What the old one holds is converted first.
    RTC_LOG(LS_WARNING) << "AudioMix input format changed: "
                        << frame->sample_rate << " Hz, "
                        << frame->ch_layout.nb_channels << " channels";
    if (swr_ != nullptr)
      ConvertSamples(nullptr);
    ConfigureResampler(rate, frame->format, &frame->ch_layout);
  }
  ConvertSamples(frame);
}

void AudioFileApple::ConvertSamples(const AVFrame* frame) {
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
      const AVRational base{time_base_num_, time_base_den_};
      const int64_t pts = frame_->best_effort_timestamp;
      const size_t channels = static_cast<size_t>(out_format_.channels);
      const size_t produced = pending_.size() - pending_read_ - before;
      size_t drop = 0;
      if (pts == AV_NOPTS_VALUE) {
        skip_until_pts_ms_ = -1;
      } else {
        const int64_t start_ms = av_rescale_q(pts, base, AVRational{1, 1000});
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

void AudioFileApple::FinishDecoding() {
  avcodec_send_packet(codec_, nullptr);
  DrainDecoder();
  ConvertFrame(nullptr);
  decoder_drained_ = true;
}

bool AudioFileApple::FillPendingOnline(size_t wanted) {
  std::lock_guard<std::mutex> lock(download_mutex_);
  while (pending_.size() - pending_read_ < wanted && !decoder_drained_) {
    if (read_packet_ < packets_.size()) {
      const int sent = avcodec_send_packet(codec_, packets_[read_packet_]);
      ++read_packet_;
      if (sent < 0 && sent != AVERROR(EAGAIN)) {
        RTC_LOG(LS_WARNING) << "AudioMix online packet decode error: " << sent;
      }
      DrainDecoder();
      continue;
    }
    if (!is_download_complete_)
      return false;
    FinishDecoding();
  }
  return true;
}

bool AudioFileApple::readAudioData(const int16_t** data, int32_t* samples) {
  *data = nullptr;
  *samples = 0;
  if (codec_ == nullptr || (format_ == nullptr && !is_online_url_))
    return true;
  const size_t block =
      static_cast<size_t>(read_frame_once_) * out_format_.channels;
  if (is_online_url_) {
    if (!FillPendingOnline(block)) {
      // The next packet has not arrived: no data, not the end.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return false;
    }
  } else {
    FillPending(block);
  }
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
  if (is_online_url_)
    RTC_LOG(LS_INFO) << "++closeFile";
  StopDownload();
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
  duration_ms_ = 0;
  start_ms_ = 0;
}

void AudioFileApple::seek(int32_t ms) {
  if (codec_ == nullptr || (format_ == nullptr && !is_online_url_))
    return;
  if (ms < 0)
    ms = 0;
  if (is_online_url_) {
    std::lock_guard<std::mutex> lock(download_mutex_);
    const int64_t target = ms + start_ms_;
    // From the last stored packet that starts at or before the target; the
    // decoded audio before the target is dropped.
    auto after = std::upper_bound(packet_ms_.begin(), packet_ms_.end(), target);
    read_packet_ = after == packet_ms_.begin()
                       ? 0
                       : static_cast<size_t>(after - packet_ms_.begin()) - 1;
    avcodec_flush_buffers(codec_);
    ResetResampler();
    pending_.clear();
    pending_read_ = 0;
    decoder_drained_ = false;
    position_base_ms_ = ms;
    delivered_frames_ = 0;
    skip_until_pts_ms_ = target;
    return;
  }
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
  if (format_ == nullptr && !(is_online_url_ && codec_ != nullptr))
    return -1;
  return position_base_ms_ +
         delivered_frames_ * 1000 / std::max(1, out_format_.sample_rate);
}

int32_t AudioFileApple::getDuration() const {
  if (duration_ms_ == 0 && is_online_url_) {
    // Not announced: known from the stored packets once the download ended.
    std::lock_guard<std::mutex> lock(download_mutex_);
    if (is_download_complete_)
      return static_cast<int32_t>(stored_duration_ms_);
  }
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
  http_.Cancel();
  {
    std::lock_guard<std::mutex> lock(open_mutex_);
    if (!open_signalled_) {
      open_signalled_ = true;
      is_effect_url_ = false;
    }
  }
  open_cond_.notify_all();
}

}  // namespace vexo
