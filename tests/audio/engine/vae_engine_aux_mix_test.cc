// The aux streams' audio in the engine's media path: a file aux stream's
// publish audio reaches the encoder input of the capture streams it names,
// added to the microphone, and its playout audio reaches the played output.
// The oracle is the sum of the sox-made microphone tone and the file's own
// samples (levels the playout limiter leaves alone).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/vae_aux_stream_impl.h"
#include "audio/engine/vae_engine_impl.h"
#include "audio/va_audio_aux_interface.h"
#include "audio/va_audio_aux_manager.h"
#include "tests/audio/engine/vae_engine_settle.h"
#include "tests/audio/engine/vae_sox_tone.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace {

class MixCollectingSink : public VexoAudioInputStreamSink {
 public:
  int32_t on_push_audio_buffer(VexoAudioInputStream*,
                               const VaeAudioBuffer& buffer) override {
    std::lock_guard<std::mutex> lock(mutex);
    const int16_t* s = reinterpret_cast<const int16_t*>(buffer.payload);
    samples.insert(samples.end(), s, s + buffer.length / 2);
    arrived.notify_all();
    return 0;
  }
  bool WaitForSamples(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(20),
                            [&] { return samples.size() >= count; });
  }
  std::vector<int16_t> Samples() {
    std::lock_guard<std::mutex> lock(mutex);
    return samples;
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<int16_t> samples;
};

// A stereo 48 kHz WAV file of a sox tone (both channels equal, so the
// stereo-to-mono step of a mono stream keeps the samples) and the tone's
// samples of one channel.
class ToneFile {
 public:
  ToneFile(double seconds, int hz) {
    std::string path_buffer = vexo_test::TempRoot() + "/vae_aux_mixXXXXXX";
    char* path = path_buffer.data();
    const int fd = mkstemp(path);
    if (fd >= 0)
      close(fd);
    unlink(path);
    path_ = std::string(path) + ".wav";
    const std::string command = "sox -q -n -r 48000 -c 2 -b 16 " + path_ +
                                " synth " + std::to_string(seconds) + " sine " +
                                std::to_string(hz) + " vol 0.25 2>/dev/null";
    if (system(command.c_str()) != 0) {
      ADD_FAILURE() << "sox is missing or failed (install it with "
                       "scripts/install_deps.sh): "
                    << command;
      return;
    }
    // The samples after the 44-octet header sox writes for plain PCM.
    std::ifstream file(path_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    if (bytes.size() > 44) {
      std::vector<int16_t> stereo((bytes.size() - 44) / 2);
      memcpy(stereo.data(), bytes.data() + 44, stereo.size() * 2);
      for (size_t i = 0; i + 1 < stereo.size(); i += 2)
        samples_.push_back(stereo[i]);
    }
  }
  ~ToneFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }
  const std::vector<int16_t>& samples() const { return samples_; }

 private:
  std::string path_;
  std::vector<int16_t> samples_;
};

VaeAudioFormat Pcm48kMono() {
  VaeAudioFormat format;
  format.sample_rate = 48000;
  format.channel_num = 1;
  format.codec_type = 10000;
  format.bitrate_bps = 256000;
  format.frame_duration_ms = 20;
  return format;
}

VaeAudioBuffer Block(std::vector<int16_t>* samples) {
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(samples->data());
  buffer.length = samples->size() * 2;
  buffer.capacity = buffer.length;
  buffer.format.sample_rate = 48000;
  buffer.format.channel_num = 1;
  buffer.format.codec_type = 10000;
  return buffer;
}

int16_t SaturatedSum(int32_t a, int32_t b) {
  return static_cast<int16_t>(std::min(32767, std::max(-32768, a + b)));
}

class EngineAuxMixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
    engine_ = VexoAudioEngineImp::create_engine();
    ASSERT_NE(nullptr, engine_);
    // The voice chain is off: it delays and reshapes the microphone, and
    // these tests compare the mix with microphone + file sample by sample.
    engine_->audio_context()->audio_input_pipeline_context.enable_sw_apm =
        false;
  }
  void TearDown() override {
    for (VexoAudioInputStreamImpl* stream : inputs_)
      engine_->destroy_input_stream(stream);
    if (aux_)
      engine_->destroy_aux_stream(aux_);
    VexoAudioEngineImp::destroy_engine(engine_);
  }
  VexoAudioInputStreamImpl* StartInput(const char* name,
                                       MixCollectingSink* sink,
                                       bool take_files) {
    VexoAudioInputStreamImpl* stream = engine_->create_input_stream(name);
    EXPECT_NE(nullptr, stream);
    if (!stream)
      return nullptr;
    inputs_.push_back(stream);
    stream->set_input_stream_sink(sink);
    EXPECT_EQ(0, stream->apply_stream_format(Pcm48kMono()));
    // 10003 microphone, 10001 files.
    EXPECT_EQ(0, stream->set_value(10003, VaeValue(true)));
    EXPECT_EQ(0, stream->set_value(10001, VaeValue(take_files)));
    EXPECT_EQ(0, stream->start_stream());
    return stream;
  }
  // A preloaded file aux stream, publishing into `names` (all streams when
  // empty) and playing out as asked.
  void StartFileAux(const std::string& path,
                    const std::vector<std::string>& names,
                    bool playout) {
    aux_ = engine_->create_aux_stream("music");
    ASSERT_NE(nullptr, aux_);
    ASSERT_EQ(0, aux_->set_value(20000, VaeValue(int32_t{0})));
    ASSERT_EQ(0, aux_->set_aux_stream_source_path(path.c_str()));
    ASSERT_EQ(0, aux_->set_value(20001, VaeValue(true)));
    ASSERT_EQ(0, aux_->set_value(20002, VaeValue(playout)));
    for (const std::string& name : names)
      ASSERT_EQ(0, aux_->add_input_stream_name_for_mix(name.c_str()));
    ASSERT_EQ(0, aux_->preload_stream());
    ASSERT_EQ(0, aux_->start_stream());
  }
  void Settle() {
    EXPECT_TRUE(vae_engine_settle::SettleEngine(engine_));
    engine_->device_manager()->start_device(1);
    engine_->device_manager()->start_device(0);
  }
  VexoAudioEngineImp* engine_ = nullptr;
  std::vector<VexoAudioInputStreamImpl*> inputs_;
  VexoAudioAuxStreamImpl* aux_ = nullptr;
};

// The input pipeline's file node hands the aux streams' blocks, with their
// name sets, to the input mix; the playback mix takes the file node's playout.
TEST_F(EngineAuxMixTest, FileAudioIsAddedToTheMicrophoneOfTheStreamsItNames) {
  const ToneFile file(0.3, 1000);
  ASSERT_EQ(14400u, file.samples().size());
  const std::vector<int16_t> mic = SoxTone(48000, 1, 0.2, 440);
  ASSERT_EQ(9600u, mic.size());

  MixCollectingSink named;
  MixCollectingSink other;
  MixCollectingSink no_files;
  StartInput("mic", &named, true);
  StartInput("other", &other, true);
  StartInput("mic_plain", &no_files, false);
  // Listed for "mic" and (its files switch off) "mic_plain" only.
  StartFileAux(file.path(), {"mic", "mic_plain"}, false);
  Settle();
  for (size_t at = 0; at + 480 <= mic.size(); at += 480) {
    std::vector<int16_t> block(mic.begin() + at, mic.begin() + at + 480);
    VaeAudioBuffer push = Block(&block);
    ASSERT_EQ(0, engine_->push_external_record_frame(&push));
  }
  ASSERT_TRUE(named.WaitForSamples(mic.size()));
  ASSERT_TRUE(other.WaitForSamples(mic.size()));
  ASSERT_TRUE(no_files.WaitForSamples(mic.size()));

  std::vector<int16_t> want(mic.size());
  for (size_t i = 0; i < mic.size(); ++i)
    want[i] = SaturatedSum(mic[i], file.samples()[i]);
  const std::vector<int16_t> got = named.Samples();
  ASSERT_EQ(want.size(), got.size());
  size_t off = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (std::abs(want[i] - got[i]) > 1)
      ++off;
  }
  EXPECT_EQ(0u, off) << "samples of the mix not equal to mic + file";
  // A stream the aux stream does not name, and one that takes no files,
  // get the microphone alone.
  EXPECT_EQ(mic, other.Samples());
  EXPECT_EQ(mic, no_files.Samples());
}

TEST_F(EngineAuxMixTest, FileAudioReachesThePlayedOutput) {
  const ToneFile file(0.3, 1000);
  ASSERT_EQ(14400u, file.samples().size());
  StartFileAux(file.path(), {}, true);
  Settle();
  std::vector<int16_t> played;
  for (int i = 0; i < 20; ++i) {
    std::vector<int16_t> out(480, -1);
    VaeAudioBuffer pull = Block(&out);
    ASSERT_EQ(0, engine_->push_external_playout_frame(&pull));
    played.insert(played.end(), out.begin(), out.end());
  }
  size_t off = 0;
  for (size_t i = 0; i < played.size(); ++i) {
    if (std::abs(played[i] - file.samples()[i]) > 1)
      ++off;
  }
  EXPECT_EQ(0u, off) << "played samples not equal to the file's";
  // Stopped: silence again.
  ASSERT_EQ(0, aux_->stop_stream());
  std::vector<int16_t> out(480, -1);
  VaeAudioBuffer pull = Block(&out);
  ASSERT_EQ(0, engine_->push_external_playout_frame(&pull));
  EXPECT_EQ(std::vector<int16_t>(480, 0), out);
}

}  // namespace
}  // namespace vexo
