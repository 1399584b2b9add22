/*
 * AudioFileReader: the reference-counted reader through which an aux file
 * stream decodes its file; AudioFileReaderApple forwards every call to an
 * AudioFileApple made by Open. The output is always 48000 Hz stereo 16-bit
 * PCM in 10 ms blocks.
 */
#ifndef AUDIO_AUDIO_FILE_READER_APPLE_H_
#define AUDIO_AUDIO_FILE_READER_APPLE_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "audio/audio_file_apple.h"

namespace vexo {

class AudioFileReader {
 public:
  virtual void AddRef() = 0;
  // Destroys the reader with its last reference.
  virtual void Release() = 0;
  // Opens `path` for the 0-based audio track `track`.
  virtual bool Open(const std::string& path, int32_t track) = 0;
  virtual void Close() = 0;
  // One block (see AudioFileApple::readAudioData); true at end of file.
  virtual bool Read(const int16_t** data, int32_t* samples) = 0;
  virtual int32_t Channels() const = 0;
  virtual int32_t SampleRate() const = 0;
  virtual void Seek(int32_t ms) = 0;
  virtual int64_t CurrentPosition() const = 0;
  virtual int32_t Duration() const = 0;
  virtual int32_t TrackCount() const = 0;
  virtual void SelectTrack(int32_t index) = 0;
  virtual int32_t UsedTrack() const = 0;
  virtual void StopLoadOnlineAudio() = 0;
  virtual bool HasOneRef() const = 0;

 protected:
  virtual ~AudioFileReader() = default;
};

class AudioFileReaderApple : public AudioFileReader {
 public:
  // A new reader holding one reference.
  static AudioFileReaderApple* Create();

  void AddRef() override;
  void Release() override;
  bool Open(const std::string& path, int32_t track) override;
  void Close() override;
  bool Read(const int16_t** data, int32_t* samples) override;
  int32_t Channels() const override { return channels_; }
  int32_t SampleRate() const override { return sample_rate_; }
  void Seek(int32_t ms) override;
  int64_t CurrentPosition() const override;
  int32_t Duration() const override;
  int32_t TrackCount() const override;
  void SelectTrack(int32_t index) override;
  int32_t UsedTrack() const override;
  void StopLoadOnlineAudio() override;
  bool HasOneRef() const override { return ref_count_.load() == 1; }

 private:
  AudioFileReaderApple();
  ~AudioFileReaderApple() override;

  // The current file object; StopLoadOnlineAudio reaches it from another
  // thread while Open or Close replace it, so the pointer is taken and
  // replaced under `file_mutex_` (the calls themselves run outside it).
  std::shared_ptr<AudioFileApple> File() const;
  mutable std::mutex file_mutex_;
  std::shared_ptr<AudioFileApple> file_;
  int32_t sample_rate_ = 48000;
  int32_t channels_ = 2;
  std::atomic<int32_t> ref_count_{1};
};

// Holds one reference of a reader.
class AudioFileReaderRef {
 public:
  AudioFileReaderRef() = default;
  // Adopts the reference the caller holds.
  explicit AudioFileReaderRef(AudioFileReader* adopted) : reader_(adopted) {}
  ~AudioFileReaderRef() { reset(); }
  AudioFileReaderRef(const AudioFileReaderRef&) = delete;
  AudioFileReaderRef& operator=(const AudioFileReaderRef&) = delete;
  // Releases the held reference and adopts `adopted` (may be null).
  void reset(AudioFileReader* adopted = nullptr) {
    if (reader_ != nullptr)
      reader_->Release();
    reader_ = adopted;
  }
  AudioFileReader* get() const { return reader_; }
  AudioFileReader* operator->() const { return reader_; }
  explicit operator bool() const { return reader_ != nullptr; }

 private:
  AudioFileReader* reader_ = nullptr;
};

}  // namespace vexo

#endif  // AUDIO_AUDIO_FILE_READER_APPLE_H_
