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

bool AudioFileReaderApple::Open(const std::string& path, int32_t track) {
  sample_rate_ = 48000;
  channels_ = 2;
  AudioFileOutputFormat format;
  format.sample_rate = sample_rate_;
  format.channels = channels_;
  file_ = std::make_unique<AudioFileApple>();
  return file_->initWithFilePath(path, format, track);
}

void AudioFileReaderApple::Close() {
  if (file_ != nullptr)
    file_->closeFile();
  file_.reset();
}

bool AudioFileReaderApple::Read(const int16_t** data, int32_t* samples) {
  if (file_ == nullptr) {
    *data = nullptr;
    *samples = 0;
    return false;
  }
  return file_->readAudioData(data, samples);
}

void AudioFileReaderApple::Seek(int32_t ms) {
  if (file_ != nullptr)
    file_->seek(ms);
}

int64_t AudioFileReaderApple::CurrentPosition() const {
  return file_ != nullptr ? file_->getCurrentPosition() : 0;
}

int32_t AudioFileReaderApple::Duration() const {
  return file_ != nullptr ? file_->getDuration() : -1;
}

int32_t AudioFileReaderApple::TrackCount() const {
  return file_ != nullptr ? file_->getAudioTrackCount() : 1;
}

void AudioFileReaderApple::SelectTrack(int32_t index) {
  if (file_ != nullptr)
    file_->selectTrack(index);
}

int32_t AudioFileReaderApple::UsedTrack() const {
  return file_ != nullptr ? file_->getUsedTrackIdx() : 0;
}

void AudioFileReaderApple::StopLoadOnlineAudio() {
  if (file_ != nullptr)
    file_->stopLoadOnlineAudio();
}

}  // namespace vexo
