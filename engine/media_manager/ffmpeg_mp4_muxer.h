// The recording muxer over libavformat: an MP4 file with one H.264 or H.265
// video stream (Annex B units, key frames flagged as sync samples) and one
// AAC stream (ADTS units, turned into raw AAC by libavformat). A medium
// that is never written stays an empty stream. The file is opened only
// through FFmpeg's "file:" protocol, so no part of its name selects another
// protocol. Packets are stamped with the muxer clock since the start; each
// stream's stamps strictly increase.
#ifndef ENGINE_MEDIA_MANAGER_FFMPEG_MP4_MUXER_H_
#define ENGINE_MEDIA_MANAGER_FFMPEG_MP4_MUXER_H_

#include <cstdint>
#include <vector>

#include "engine/media_manager/rtc_base_muxer.h"

struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace vexo {

// Init results; the muxer manager reports any of them as -1.
enum FfmpegMp4MuxerError : int32_t {
  kFfmpegMuxerOk = 0,
  kFfmpegMuxerNotOpened = 1,
  kFfmpegMuxerEmptyPath = 2,
  kFfmpegMuxerBadCodec = 3,
  kFfmpegMuxerNoContext = 4,
  kFfmpegMuxerNoVideoStream = 5,
  kFfmpegMuxerNoAudioStream = 6,
  kFfmpegMuxerNoMetadata = 7,
  kFfmpegMuxerNoVideoPacket = 8,
  kFfmpegMuxerNoAudioPacket = 9,
  kFfmpegMuxerNoHeader = 10,
  kFfmpegMuxerNoFile = 11,
};

class FfmpegMp4Muxer : public RtcBaseMuxer {
 public:
  FfmpegMp4Muxer(const EngineContextRef& engine,
                 int32_t stream_index,
                 Clock clock = Clock());
  ~FfmpegMp4Muxer() override;

  int32_t Init(const RecordingConfig& config) override;
  // 1 when not opened.
  int32_t Start() override;
  // When started: the trailer, the file closed, then the stop record.
  int32_t Stop() override;
  // The parameter-set header copied into the video stream's extra data.
  void SetExtraData(const uint8_t* data, size_t size) override;
  void WriteVideo(const vexortc::IEncodedVideoFrame& unit) override;
  // Units of format (codec type) 2, AAC, only.
  void WriteAudio(const vexortc::IEncodedAudioFrame& unit) override;

  bool opened() const { return opened_; }

 private:
  int32_t AddVideoStream();
  int32_t AddAudioStream();
  void Write(AVStream* stream,
             AVPacket* packet,
             int64_t* last_pts,
             int64_t duration,
             const uint8_t* data,
             size_t size);
  // Closes the file (with the trailer when `trailer`) and frees everything.
  void Release(bool trailer);

  std::vector<uint8_t> extra_data_;
  AVFormatContext* context_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVPacket* video_packet_ = nullptr;
  AVPacket* audio_packet_ = nullptr;
  int64_t start_us_ = 0;
  int64_t last_video_pts_ = -1;
  int64_t last_audio_pts_ = -1;
  bool opened_ = false;
};

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_FFMPEG_MP4_MUXER_H_
