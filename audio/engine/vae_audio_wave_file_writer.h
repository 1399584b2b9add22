/*
 * WAV files of the audio sample dumper. AudioWaveFilesWriter buffers the
 * frames of one stream (200 ms of one channel at its construction rate) and
 * writes them to one WAV file; AudioWaveFilesWriterComposite keeps one writer
 * per stream name and names the files.
 *
 * Every header is true: a frame whose rate or channel count differs from
 * what its file already holds is not appended; the composite continues that
 * stream in a new file whose name carries "_2", "_3" and so on.
 *
 * Both are used on the dumper's task queue only.
 */
#ifndef AUDIO_ENGINE_VAE_AUDIO_WAVE_FILE_WRITER_H_
#define AUDIO_ENGINE_VAE_AUDIO_WAVE_FILE_WRITER_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "voice/base/fixed_audio_frame.h"
#include "voice/effects/wav_file.h"

namespace vexo {

// `name` as one plain file-name part: "/", "\", ".." and control
// characters become "_", so a file named from it stays in its directory.
std::string vae_plain_file_name(const std::string& name);

class AudioWaveFilesWriter {
 public:
  // `bytes_per_sample` 0 means 2.
  AudioWaveFilesWriter(const std::string& file_name,
                       int sample_rate,
                       int num_channels,
                       int bytes_per_sample);
  virtual ~AudioWaveFilesWriter();

  AudioWaveFilesWriter(const AudioWaveFilesWriter&) = delete;
  AudioWaveFilesWriter& operator=(const AudioWaveFilesWriter&) = delete;

  // The octets taken, or 0 when the frame is refused (larger than the
  // buffer, or of another rate or channel count than the file holds) or a
  // flush failed.
  virtual int write(const nimbra::FixedAudioFrame& frame);
  virtual std::string file_name() const;

  // Whether `frame` can go into this file: nothing written yet, or the same
  // rate and channel count.
  bool accepts_format(const nimbra::FixedAudioFrame& frame) const;

 private:
  int flush();

  std::unique_ptr<nimbra::WavWriter> wav_writer_;
  int sample_rate_;
  int num_channels_;
  int bytes_per_sample_;
  std::vector<uint8_t> buffer_;
  size_t filled_ = 0;
  bool has_samples_ = false;
  std::string file_name_;
};

using AudioWaveFilesWriterFactory =
    std::function<std::shared_ptr<AudioWaveFilesWriter>(
        const std::string& file_name,
        int sample_rate,
        int num_channels,
        int bytes_per_sample)>;

class AudioWaveFilesWriterComposite {
 public:
  // With a factory, the file of the empty name (path + tag + ".wav") is
  // made at once, 48000 Hz mono.
  AudioWaveFilesWriterComposite(AudioWaveFilesWriterFactory factory,
                                const std::string& path,
                                const std::string& tag);
  virtual ~AudioWaveFilesWriterComposite();

  // The octets written for the frame of stream `name` (empty: the default
  // file), or 0 when it was dropped.
  virtual int write_to_file(const nimbra::FixedAudioFrame& frame,
                            const std::string& name);
  // The current file of stream `name`, or "" when it has none.
  virtual std::string file_name(const std::string& name) const;

 private:
  static std::string key_of(const std::string& name);
  std::shared_ptr<AudioWaveFilesWriter> make_writer(
      const std::string& key,
      const nimbra::FixedAudioFrame& frame);

  std::map<std::string, std::shared_ptr<AudioWaveFilesWriter>> writers_;
  // Files made so far per key.
  std::map<std::string, int> file_counts_;
  AudioWaveFilesWriterFactory factory_;
  std::string path_;
  std::string tag_;
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_AUDIO_WAVE_FILE_WRITER_H_
