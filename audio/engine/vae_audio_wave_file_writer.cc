#include "audio/engine/vae_audio_wave_file_writer.h"

#include <string.h>

#include <utility>

#include "base/rtc/logging.h"

namespace vexo {

std::string vae_plain_file_name(const std::string& name) {
  std::string plain;
  plain.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '.' && i + 1 < name.size() && name[i + 1] == '.') {
      plain += '_';
      ++i;
    } else if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) {
      plain += '_';
    } else {
      plain += static_cast<char>(c);
    }
  }
  return plain;
}

AudioWaveFilesWriter::AudioWaveFilesWriter(const std::string& file_name,
                                           int sample_rate,
                                           int num_channels,
                                           int bytes_per_sample)
    : sample_rate_(sample_rate),
      num_channels_(num_channels),
      bytes_per_sample_(bytes_per_sample == 0 ? 2 : bytes_per_sample),
      file_name_(file_name) {
  RTC_LOG(LS_INFO)
      << ", AudioWaveFilesWriter::AudioWaveFilesWriter, filename = "
      << file_name << ", sample_rate = " << sample_rate
      << ", num_channel = " << num_channels
      << ", bytes_per_sample = " << bytes_per_sample_ << ", this = " << this;
  wav_writer_.reset(new nimbra::WavWriter(file_name, sample_rate,
                                          static_cast<size_t>(num_channels)));
  const int samples = sample_rate > 0 ? sample_rate / 5 : 0;
  buffer_.resize(static_cast<size_t>(bytes_per_sample_) *
                 static_cast<size_t>(samples));
}

AudioWaveFilesWriter::~AudioWaveFilesWriter() {
  RTC_LOG(LS_INFO) << ", AudioWaveFilesWriter::~AudioWaveFilesWriter, this = "
                   << this;
  flush();
  wav_writer_->set_num_channels(static_cast<size_t>(num_channels_));
  wav_writer_->set_sample_rate(sample_rate_);
}

bool AudioWaveFilesWriter::accepts_format(
    const nimbra::FixedAudioFrame& frame) const {
  return !has_samples_ ||
         (frame.sample_rate_hz_ == sample_rate_ &&
          static_cast<int>(frame.num_channels_) == num_channels_);
}

int AudioWaveFilesWriter::flush() {
  if (filled_ == 0)
    return 0;
  const size_t count = filled_ / static_cast<size_t>(bytes_per_sample_);
  int result;
  if (bytes_per_sample_ == 4) {
    result = wav_writer_->WriteFloatSamples(
        reinterpret_cast<const float*>(buffer_.data()), count);
  } else {
    result = wav_writer_->WriteInt16Samples(
        reinterpret_cast<const int16_t*>(buffer_.data()), count);
  }
  filled_ = 0;
  return result;
}

int AudioWaveFilesWriter::write(const nimbra::FixedAudioFrame& frame) {
  const size_t len = static_cast<size_t>(bytes_per_sample_) *
                     frame.samples_per_channel_ * frame.num_channels_;
  if (len > buffer_.size() || !accepts_format(frame))
    return 0;
  int flushed = 0;
  if (buffer_.size() - filled_ < len)
    flushed = flush();
  memcpy(buffer_.data() + filled_, frame.data(), len);
  filled_ += len;
  has_samples_ = has_samples_ || len > 0;
  sample_rate_ = frame.sample_rate_hz_;
  num_channels_ = static_cast<int>(frame.num_channels_);
  return flushed == -1 ? 0 : static_cast<int>(len);
}

std::string AudioWaveFilesWriter::file_name() const {
  return file_name_;
}

AudioWaveFilesWriterComposite::AudioWaveFilesWriterComposite(
    AudioWaveFilesWriterFactory factory,
    const std::string& path,
    const std::string& tag)
    : factory_(std::move(factory)),
      path_(path),
      tag_(vae_plain_file_name(tag)) {
  if (factory_ && writers_.find("") == writers_.end()) {
    auto writer = factory_(path_ + tag_ + ".wav", 48000, 1, 2);
    if (writer) {
      writers_[""] = writer;
      file_counts_[""] = 1;
    }
  }
  RTC_LOG(LS_INFO)
      << ", AudioWaveFilesWriterComposite::AudioWaveFilesWriterComposite, "
         "this = "
      << this << ", path = " << path << ", tag = " << tag;
}

AudioWaveFilesWriterComposite::~AudioWaveFilesWriterComposite() {
  RTC_LOG(LS_INFO)
      << ", AudioWaveFilesWriterComposite::~AudioWaveFilesWriterComposite, "
         "this = "
      << this;
}

std::string AudioWaveFilesWriterComposite::key_of(const std::string& name) {
  return name.empty() ? std::string() : "_" + vae_plain_file_name(name);
}

std::shared_ptr<AudioWaveFilesWriter>
AudioWaveFilesWriterComposite::make_writer(
    const std::string& key,
    const nimbra::FixedAudioFrame& frame) {
  const int number = ++file_counts_[key];
  std::string file = path_ + tag_ + key;
  if (number > 1)
    file += "_" + std::to_string(number);
  file += ".wav";
  auto writer = factory_(file, frame.sample_rate_hz_,
                         static_cast<int>(frame.num_channels_), 2);
  RTC_LOG(LS_INFO) << ", AudioWaveFilesWriterComposite::write_to_file, this = "
                   << this << ", key = " << key << ", file_name = " << file;
  return writer;
}

int AudioWaveFilesWriterComposite::write_to_file(
    const nimbra::FixedAudioFrame& frame,
    const std::string& name) {
  const std::string key = key_of(name);
  auto found = writers_.find(key);
  std::shared_ptr<AudioWaveFilesWriter> writer =
      found == writers_.end() ? nullptr : found->second;
  if (writer && !writer->accepts_format(frame)) {
    // The stream changed its format: its file is closed as it is and the
    // stream goes on in a new one.
    writers_.erase(key);
    writer.reset();
    if (!factory_)
      return 0;
    writer = make_writer(key, frame);
    if (writer)
      writers_[key] = writer;
  } else if (!writer && factory_) {
    writer = make_writer(key, frame);
    if (writer)
      writers_[key] = writer;
  }
  return writer ? writer->write(frame) : 0;
}

std::string AudioWaveFilesWriterComposite::file_name(
    const std::string& name) const {
  auto found = writers_.find(key_of(name));
  return found == writers_.end() ? std::string() : found->second->file_name();
}

}  // namespace vexo
