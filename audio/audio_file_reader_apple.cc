#include "audio/audio_file_reader_apple.h"

#include "base/rtc/logging.h"

namespace vexo {

AudioFileReaderApple* AudioFileReaderApple::Create() {
  return new AudioFileReaderApple();
}

AudioFileReaderApple::AudioFileReaderApple() {
  RTC_LOG(LS_INFO) << "AudioMix current platform is apple";
}

AudioFileReaderApple::~AudioFileReaderApple() {
  RTC_LOG(LS_INFO) << "AudioMix ~AudioFileReaderApple";
  Close();
}

void AudioFileReaderApple::AddRef() {
  ref_count_.fetch_add(1);
}

void AudioFileReaderApple::Release() {
  if (ref_count_.fetch_sub(1) == 1)
    delete this;
}

std::shared_ptr<AudioFileApple> AudioFileReaderApple::File() const {
  std::lock_guard<std::mutex> lock(file_mutex_);
  return file_;
}

bool AudioFileReaderApple::Open(const std::string& path, int32_t track) {
  sample_rate_ = 48000;
  channels_ = 2;
  AudioFileOutputFormat format;
  format.sample_rate = sample_rate_;
  format.channels = channels_;
  auto file = std::make_shared<AudioFileApple>();
  std::shared_ptr<AudioFileApple> previous;
  {
    std::lock_guard<std::mutex> lock(file_mutex_);
    previous = std::move(file_);
    file_ = file;
  }
  previous.reset();
  return file->initWithFilePath(path, format, track);
}

void AudioFileReaderApple::Close() {
  std::shared_ptr<AudioFileApple> file;
  {
    std::lock_guard<std::mutex> lock(file_mutex_);
    file = std::move(file_);
  }
  if (file != nullptr)
    file->closeFile();
}

bool AudioFileReaderApple::Read(const int16_t** data, int32_t* samples) {
  std::shared_ptr<AudioFileApple> file = File();
  if (file == nullptr) {
    *data = nullptr;
    *samples = 0;
    return false;
  }
  return file->readAudioData(data, samples);
}

void AudioFileReaderApple::Seek(int32_t ms) {
  if (std::shared_ptr<AudioFileApple> file = File())
    file->seek(ms);
}

int64_t AudioFileReaderApple::CurrentPosition() const {
  std::shared_ptr<AudioFileApple> file = File();
  return file != nullptr ? file->getCurrentPosition() : 0;
}

int32_t AudioFileReaderApple::Duration() const {
  std::shared_ptr<AudioFileApple> file = File();
  return file != nullptr ? file->getDuration() : -1;
}

int32_t AudioFileReaderApple::TrackCount() const {
  std::shared_ptr<AudioFileApple> file = File();
  return file != nullptr ? file->getAudioTrackCount() : 1;
}

void AudioFileReaderApple::SelectTrack(int32_t index) {
  if (std::shared_ptr<AudioFileApple> file = File())
    file->selectTrack(index);
}

int32_t AudioFileReaderApple::UsedTrack() const {
  std::shared_ptr<AudioFileApple> file = File();
  return file != nullptr ? file->getUsedTrackIdx() : 0;
}

void AudioFileReaderApple::StopLoadOnlineAudio() {
  if (std::shared_ptr<AudioFileApple> file = File())
    file->stopLoadOnlineAudio();
}

}  // namespace vexo
