#include "engine/media_manager/ffmpeg_mp4_muxer.h"

#include <cstring>
#include <string>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/mathematics.h>
}

#include "base/engine/engine_log.h"

namespace vexo {
namespace ffmpeg_mp4_muxer {

// Samples in one AAC frame.
constexpr int64_t kAacFrameSamples = 1024;
// Codec type of the AAC units of the recording tap.
constexpr int kAudioUnitFormatAac = 2;

}  // namespace ffmpeg_mp4_muxer

FfmpegMp4Muxer::FfmpegMp4Muxer(const EngineContextRef& engine,
                               int32_t stream_index,
                               Clock clock)
    : RtcBaseMuxer(engine, stream_index, std::move(clock)) {}

FfmpegMp4Muxer::~FfmpegMp4Muxer() {
  Stop();
  Release(false);
}

void FfmpegMp4Muxer::SetExtraData(const uint8_t* data, size_t size) {
  if (data && size)
    extra_data_.assign(data, data + size);
  else
    extra_data_.clear();
}

int32_t FfmpegMp4Muxer::Init(const RecordingConfig& config) {
  Release(false);
  RtcBaseMuxer::Init(config);
  last_video_pts_ = -1;
  last_audio_pts_ = -1;
  if (extra_data_.empty())
    extra_data_ = config.extra_data;
  if (config.file_path.empty())
    return kFfmpegMuxerEmptyPath;
  // The format comes from the name; the file is opened through the "file:"
  // protocol only.
  if (avformat_alloc_output_context2(&context_, nullptr, nullptr,
                                     config.file_path.c_str()) < 0 ||
      !context_) {
    context_ = nullptr;
    return kFfmpegMuxerNoContext;
  }
  const AVOutputFormat* format = context_->oformat;
  int32_t result = kFfmpegMuxerOk;
  if (format->video_codec != AV_CODEC_ID_NONE)
    result = AddVideoStream();
  if (result == kFfmpegMuxerOk && format->audio_codec != AV_CODEC_ID_NONE)
    result = AddAudioStream();
  if (result == kFfmpegMuxerOk && !(format->flags & AVFMT_NOFILE)) {
    const std::string url = "file:" + config.file_path;
    if (avio_open(&context_->pb, url.c_str(), AVIO_FLAG_WRITE) < 0)
      result = kFfmpegMuxerNoFile;
  }
  if (result == kFfmpegMuxerOk && avformat_write_header(context_, nullptr) < 0)
    result = kFfmpegMuxerNoHeader;
  if (result != kFfmpegMuxerOk) {
    VEXO_ENGINE_LOG(kEngineLogError, "Media")
        << "FfmpegMp4Muxer::Init failed, error: " << result;
    Release(false);
    return result;
  }
  opened_ = true;
  return kFfmpegMuxerOk;
}

int32_t FfmpegMp4Muxer::AddVideoStream() {
  AVCodecID codec = AV_CODEC_ID_NONE;
  if (config_.video_codec == 1)
    codec = AV_CODEC_ID_H264;
  else if (config_.video_codec == 2)
    codec = AV_CODEC_ID_HEVC;
  else
    return kFfmpegMuxerBadCodec;
  AVStream* stream = avformat_new_stream(context_, nullptr);
  if (!stream)
    return kFfmpegMuxerNoVideoStream;
  stream->time_base = AVRational{1, 90000};
  AVCodecParameters* par = stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = codec;
  par->width = config_.width;
  par->height = config_.height;
  if (config_.frame_rate > 0)
    stream->avg_frame_rate = AVRational{config_.frame_rate, 1};
  if ((context_->oformat->flags & AVFMT_GLOBALHEADER) && !extra_data_.empty()) {
    par->extradata = static_cast<uint8_t*>(
        av_mallocz(extra_data_.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (par->extradata) {
      memcpy(par->extradata, extra_data_.data(), extra_data_.size());
      par->extradata_size = static_cast<int>(extra_data_.size());
    }
  }
  if (av_dict_set(&stream->metadata, "rotate",
                  std::to_string(config_.rotation).c_str(), 0) < 0)
    return kFfmpegMuxerNoMetadata;
  // This libavformat takes the track's rotation from the display matrix
  // only; the matrix turns counter-clockwise, the rotation clockwise.
  if (config_.rotation % 360 != 0) {
    int32_t* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(
        stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    if (!matrix)
      return kFfmpegMuxerNoMetadata;
    av_display_rotation_set(matrix, -config_.rotation);
  }
  video_packet_ = av_packet_alloc();
  if (!video_packet_)
    return kFfmpegMuxerNoVideoPacket;
  video_stream_ = stream;
  return kFfmpegMuxerOk;
}

int32_t FfmpegMp4Muxer::AddAudioStream() {
  AVStream* stream = avformat_new_stream(context_, nullptr);
  if (!stream)
    return kFfmpegMuxerNoAudioStream;
  const int rate =
      config_.audio_sample_rate > 0 ? config_.audio_sample_rate : 48000;
  stream->time_base = AVRational{1, rate};
  AVCodecParameters* par = stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = AV_CODEC_ID_AAC;
  par->sample_rate = rate;
  par->format = AV_SAMPLE_FMT_S16;
  par->frame_size = static_cast<int>(ffmpeg_mp4_muxer::kAacFrameSamples);
  av_channel_layout_default(
      &par->ch_layout, config_.audio_channels > 0 ? config_.audio_channels : 2);
  audio_packet_ = av_packet_alloc();
  if (!audio_packet_)
    return kFfmpegMuxerNoAudioPacket;
  audio_stream_ = stream;
  return kFfmpegMuxerOk;
}

int32_t FfmpegMp4Muxer::Start() {
  if (!opened_)
    return kFfmpegMuxerNotOpened;
  if (started())
    return 0;
  RtcBaseMuxer::Start();
  start_us_ = NowUs();
  return 0;
}

int32_t FfmpegMp4Muxer::Stop() {
  if (!started())
    return 0;
  StopTimer();
  Release(true);
  PublishStopped();
  return failed() ? -1 : 0;
}

void FfmpegMp4Muxer::Release(bool trailer) {
  if (context_) {
    if (trailer && opened_) {
      const int result = av_write_trailer(context_);
      if (result < 0)
        ReportFailure("trailer", result);
    }
    if (context_->pb && !(context_->oformat->flags & AVFMT_NOFILE)) {
      avio_flush(context_->pb);
      const int error = context_->pb->error;
      const int result = avio_closep(&context_->pb);
      if (trailer && error < 0)
        ReportFailure("flush", error);
      else if (trailer && result < 0)
        ReportFailure("close", result);
    }
    avformat_free_context(context_);
    context_ = nullptr;
  }
  av_packet_free(&video_packet_);
  av_packet_free(&audio_packet_);
  video_stream_ = nullptr;
  audio_stream_ = nullptr;
  opened_ = false;
}

void FfmpegMp4Muxer::Write(AVStream* stream,
                           AVPacket* packet,
                           int64_t* last_pts,
                           int64_t duration,
                           const uint8_t* data,
                           size_t size) {
  AddBytesWritten(size);
  int64_t pts = av_rescale_q(NowUs() - start_us_, AVRational{1, 1000000},
                             stream->time_base);
  // The container needs strictly increasing stamps per stream.
  if (pts <= *last_pts)
    pts = *last_pts + 1;
  *last_pts = pts;
  packet->data = const_cast<uint8_t*>(data);
  packet->size = static_cast<int>(size);
  packet->stream_index = stream->index;
  packet->pts = pts;
  packet->dts = pts;
  packet->duration = duration;
  int result = av_interleaved_write_frame(context_, packet);
  if (result < 0) {
    ReportFailure("write", result);
    return;
  }
  result = av_interleaved_write_frame(context_, nullptr);
  if (result < 0)
    ReportFailure("flush", result);
}

void FfmpegMp4Muxer::WriteVideo(const vexortc::IEncodedVideoFrame& unit) {
  if (!opened_ || !started() || failed() || !video_stream_ || !unit.data() ||
      unit.dataSize() <= 0)
    return;
  video_packet_->flags = unit.pictureType() == 1 ? AV_PKT_FLAG_KEY : 0;
  const int64_t duration =
      config_.frame_rate > 0
          ? av_rescale_q(1, AVRational{1, config_.frame_rate},
                         video_stream_->time_base)
          : 0;
  Write(video_stream_, video_packet_, &last_video_pts_, duration, unit.data(),
        static_cast<size_t>(unit.dataSize()));
}

void FfmpegMp4Muxer::WriteAudio(const vexortc::IEncodedAudioFrame& unit) {
  if (unit.codecType() != ffmpeg_mp4_muxer::kAudioUnitFormatAac)
    return;
  if (!opened_ || !started() || failed() || !audio_stream_ || !unit.data() ||
      !unit.dataSize())
    return;
  // Every AAC frame decodes on its own.
  audio_packet_->flags = AV_PKT_FLAG_KEY;
  const int64_t duration =
      av_rescale_q(ffmpeg_mp4_muxer::kAacFrameSamples,
                   AVRational{1, audio_stream_->codecpar->sample_rate},
                   audio_stream_->time_base);
  Write(audio_stream_, audio_packet_, &last_audio_pts_, duration, unit.data(),
        unit.dataSize());
}

}  // namespace vexo
