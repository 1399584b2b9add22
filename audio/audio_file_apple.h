/*
 * AudioFileApple: decodes one audio file into 10 ms blocks of 16-bit
 * interleaved PCM in the output format given at open (always 48000 Hz stereo
 * here). The methods carry the names of the platform reader's selectors; the
 * decoding runs on FFmpeg: libavformat demuxes, libavcodec decodes and
 * libswresample converts. A "packet" is one demuxed packet of the used audio
 * track, and the tracks are the file's audio streams in order.
 *
 * Local paths are opened as given, through FFmpeg's "file" protocol only and
 * a fixed list of audio demuxers: no path turns into another protocol, and
 * no playlist or concatenation demuxer follows names found inside a file.
 *
 * Online files ("http://", "https://") are downloaded by a thread of the
 * object ("VaeAuxDownload") through AudioFileHttpStream (certificate and host
 * checked, body capped by the online settings); the octets reach the same
 * list of demuxers through a read callback on that thread, and the demuxed
 * packets of the first audio track fill the packet list from which reads
 * decode. The open waits at most 4 s for the stream's format; a failed
 * request fails it at once. A transfer that breaks off later ends the
 * download like its completion (logged): reads end after the last stored
 * packet. While the next packet has not arrived, a read waits 10 ms and
 * returns no data without end of file. Containers that must be read out of
 * order (an MP4 with its index at the end) cannot be streamed.
 *
 * One decoding thread uses an object; StopLoadOnlineAudio may come from any
 * thread.
 */
#ifndef AUDIO_AUDIO_FILE_APPLE_H_
#define AUDIO_AUDIO_FILE_APPLE_H_

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_file_http_stream.h"

struct AVChannelLayout;
struct AVCodecContext;
struct AVCodecParameters;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace vexo {

// The output format of the reader: 16-bit signed interleaved PCM.
struct AudioFileOutputFormat {
  int32_t sample_rate = 48000;
  int32_t channels = 2;
};

class AudioFileApple {
 public:
  // The audio demuxers a local file may be read with.
  static const char kAllowedDemuxers[];

  AudioFileApple();
  ~AudioFileApple();
  AudioFileApple(const AudioFileApple&) = delete;
  AudioFileApple& operator=(const AudioFileApple&) = delete;

  // True when `path` begins with "https://" or "http://".
  static bool isOnlineUrl(const std::string& path);
  // The settings of later online opens (process wide).
  static void SetOnlineSettings(const AudioFileHttpSettings& settings);
  static AudioFileHttpSettings OnlineSettings();
  // The longest wait of an online open for the stream's format.
  static constexpr int32_t kOnlineOpenWaitMs = 4000;
  // The sample rates of the files the reader converts; others fail the open
  // as a converter failure does.
  static constexpr int32_t kMinInputSampleRate = 8000;
  static constexpr int32_t kMaxInputSampleRate = 192000;

  // Opens `path` (local or online) for the 0-based audio track `track`.
  bool initWithFilePath(const std::string& path,
                        const AudioFileOutputFormat& format,
                        int32_t track);
  bool initWithLocalFilePath(const std::string& path,
                             const AudioFileOutputFormat& format,
                             int32_t track);
  bool initWithOnlineFilePath(const std::string& path,
                              const AudioFileOutputFormat& format,
                              int32_t track);

  // One block of at most 10 ms: `*data` points at `*samples` samples (all
  // channels) owned by this object until the next call, or is null. Returns
  // true at end of file (the last block may come with it).
  bool readAudioData(const int16_t** data, int32_t* samples);
  void closeFile();
  // Moves to `ms`; positions at or past the end are the caller's to refuse.
  void seek(int32_t ms);
  // Milliseconds of the next block; -1 without an open file.
  int64_t getCurrentPosition() const;
  int32_t getDuration() const;
  int32_t getAudioTrackCount() const { return track_count_; }
  int32_t getUsedTrackIdx() const { return used_track_; }
  void selectTrack(int32_t index);
  // Wakes an online open that waits for the format (it fails) and ends the
  // download.
  void stopLoadOnlineAudio();
  // Online: the download ended (completed, cut or broken off).
  bool download_complete() const;
  size_t stored_packets() const;

 private:
  // The online stream as the download thread found it.
  struct OnlineFormat;

  bool OpenDecoder(int32_t track);
  bool OpenDecoderWith(const AVCodecParameters* params);
  // Waits for the download thread's format; true when it came.
  bool WaitOnlineFormat();
  void DownloadThread(std::string url, AudioFileHttpSettings settings);
  // Signals the open wait once.
  void SignalOpen(bool effective);
  static int ReadDownload(void* opaque, uint8_t* buffer, int size);
  static int InterruptDownload(void* opaque);
  // Answers only the size question (the announced length).
  static int64_t SizeOfDownload(void* opaque, int64_t offset, int whence);
  void StopDownload();
  // Online: feeds stored packets to the decoder until the pending store
  // holds `wanted` samples; false when the next packet has not arrived.
  bool FillPendingOnline(size_t wanted);
  void FinishDecoding();
  void CloseDecoder();
  // A resampler from the decoder's announced format.
  bool ResetResampler();
  // A resampler from `rate`, `format` (an AVSampleFormat) and `channels`
  // (0: unknown, taken as mono) to the output format; false, without one,
  // for a rate outside 8 to 192 kHz or a failure of libswresample.
  bool ConfigureResampler(int rate, int format, const AVChannelLayout* layout);
  // Decodes until the pending store holds `wanted` samples or the file
  // ends.
  void FillPending(size_t wanted);
  // Converts one decoded frame (null drains the resampler) into `pending_`.
  // A frame whose rate, sample format or channel count differs from the
  // resampler's input (the stream changed them) gets a new resampler.
  void ConvertFrame(const AVFrame* frame);
  void ConvertSamples(const AVFrame* frame);
  void DrainDecoder();

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  SwrContext* swr_ = nullptr;
  // The input the resampler was (last asked to be) made for.
  int swr_in_rate_ = 0;
  int swr_in_format_ = -1;
  int swr_in_channels_ = 0;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  // Index in the container of each audio track.
  std::vector<int32_t> audio_streams_;
  AudioFileOutputFormat out_format_;
  int32_t track_count_ = 1;
  int32_t used_track_ = 0;
  int32_t duration_ms_ = 0;
  // Output frames per read (output rate / 100).
  int32_t read_frame_once_ = 480;
  bool is_online_url_ = false;
  bool demux_ended_ = false;
  bool decoder_drained_ = false;
  // Converted samples not handed out yet, from `pending_read_` on.
  std::vector<int16_t> pending_;
  size_t pending_read_ = 0;
  // The block handed out by the last read.
  std::vector<int16_t> output_;
  // Position: the seek target plus the output frames delivered since.
  int64_t position_base_ms_ = 0;
  int64_t delivered_frames_ = 0;
  // Output frames still to drop after a seek (decoding starts at the key
  // packet before the target).
  int64_t skip_until_pts_ms_ = -1;
  std::vector<uint8_t*> convert_scratch_;
  // The used track's time base and start (ms).
  int32_t time_base_num_ = 1;
  int32_t time_base_den_ = 1000;
  int64_t start_ms_ = 0;

  // Online: the download and the open handshake (`open_mutex_`).
  AudioFileHttpStream http_;
  std::thread download_thread_;
  std::mutex open_mutex_;
  std::condition_variable open_cond_;
  bool open_signalled_ = false;
  bool is_effect_url_ = false;
  // Guards the packet list, the format and the completion.
  mutable std::mutex download_mutex_;
  std::vector<AVPacket*> packets_;
  std::vector<int64_t> packet_ms_;
  int64_t stored_duration_ms_ = 0;
  bool is_download_complete_ = false;
  AVCodecParameters* online_params_ = nullptr;
  // The next stored packet to decode (decoding thread).
  size_t read_packet_ = 0;
};

}  // namespace vexo

#endif  // AUDIO_AUDIO_FILE_APPLE_H_
