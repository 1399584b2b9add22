// In-band FEC of an input stream's Opus encoder: the stream's FEC switch
// (option 10008, set from the negotiated "useinbandfec") and the expected
// loss (the configuration's, or the loss the far end reports, option 10009)
// reach the encoder entry, and the packets the engine's encoder makes carry
// FEC exactly when loss is expected; a frame lost in the network is then
// rebuilt from the next packet better than concealment guesses it.
#include <gtest/gtest.h>
#include <opus.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "audio/codec/nbr_audio_codec.h"
#include "audio/engine/vae_engine_impl.h"
#include "tests/audio/engine/vae_engine_settle.h"

namespace vexo {
namespace vae_encoder_fec_test {

using nbr::IsValidEncoderConfig;
using nbr::kAudioCodecOpus;
using nbr::OpusPacketHasFec;

constexpr int kRate = 48000;
constexpr int kFrame = 960;  // 20 ms

// The samples of a 16-bit mono PCM WAV file; empty when it cannot be read.
std::vector<int16_t> ReadMonoWav(const std::string& path) {
  std::vector<int16_t> samples;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file)
    return samples;
  char riff[12];
  if (fread(riff, 1, 12, file) == 12 && memcmp(riff, "RIFF", 4) == 0 &&
      memcmp(riff + 8, "WAVE", 4) == 0) {
    char header[8];
    while (fread(header, 1, 8, file) == 8) {
      uint32_t size = 0;
      memcpy(&size, header + 4, 4);
      if (memcmp(header, "data", 4) == 0) {
        samples.resize(size / 2);
        samples.resize(fread(samples.data(), 2, samples.size(), file));
        break;
      }
      if (fseek(file, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0)
        break;
    }
  }
  fclose(file);
  return samples;
}

class PacketCollector : public VexoAudioInputStreamSink {
 public:
  int32_t on_push_audio_buffer(VexoAudioInputStream*,
                               const VaeAudioBuffer& buffer) override {
    std::lock_guard<std::mutex> lock(mutex_);
    packets_.emplace_back(buffer.payload, buffer.payload + buffer.length);
    arrived_.notify_all();
    return 0;
  }
  // The encoder runs on its own thread: waits (bounded) for `count` packets.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return packets_.size() >= count; });
  }
  std::vector<std::vector<uint8_t>> packets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::vector<uint8_t>> packets_;
};

VaeAudioFormat OpusFormat() {
  VaeAudioFormat format;
  format.sample_rate = kRate;
  format.channel_num = 1;
  format.codec_type = 10001;
  format.bitrate_bps = 32000;
  format.frame_duration_ms = 20;
  return format;
}

class EncoderFecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
    engine_ = VexoAudioEngineImp::create_engine();
  }
  void TearDown() override { VexoAudioEngineImp::destroy_engine(engine_); }

  // The engine's Opus packets of `pcm` (whole 20 ms frames, pushed as the
  // external recording device would) from a stream with the FEC switch on
  // and `reported_loss` in option 10009.
  std::vector<std::vector<uint8_t>> Encode(const std::vector<int16_t>& pcm,
                                           int32_t reported_loss) {
    VexoAudioInputStreamImpl* input = engine_->create_input_stream("fec");
    PacketCollector sink;
    input->set_input_stream_sink(&sink);
    EXPECT_EQ(0, input->set_value(10008, VaeValue(true)));
    EXPECT_EQ(0, input->set_value(10009, VaeValue(reported_loss)));
    EXPECT_EQ(0, input->apply_stream_format(OpusFormat()));
    EXPECT_EQ(0, input->start_stream());
    EXPECT_TRUE(vae_engine_settle::SettleEngine(engine_));
    engine_->device_manager()->start_device(1);
    engine_->device_manager()->start_device(0);
    const size_t frames = pcm.size() / kFrame;
    for (size_t frame = 0; frame < frames; ++frame) {
      for (size_t half = 0; half < 2; ++half) {
        std::vector<int16_t> block(
            pcm.begin() + frame * kFrame + half * kFrame / 2,
            pcm.begin() + frame * kFrame + (half + 1) * kFrame / 2);
        VaeAudioBuffer push;
        push.payload = reinterpret_cast<uint8_t*>(block.data());
        push.length = block.size() * 2;
        push.capacity = push.length;
        push.format.sample_rate = kRate;
        push.format.channel_num = 1;
        push.format.codec_type = 10000;
        EXPECT_EQ(0, engine_->push_external_record_frame(&push));
      }
      // At the pace of a device: the encoder's queue keeps only the newest
      // 50 blocks.
      EXPECT_TRUE(sink.WaitFor(frame + 1)) << frame;
    }
    std::vector<std::vector<uint8_t>> packets = sink.packets();
    packets.resize(std::min(packets.size(), frames));
    EXPECT_EQ(0, input->stop_stream());
    engine_->destroy_input_stream(input);
    return packets;
  }

  VexoAudioEngineImp* engine_ = nullptr;
};

// The encoder entry of a running stream: FEC (and FEC back at the full
// rate) from option 10008; the expected loss is the higher of the
// configuration's loss rate and the reported loss of option 10009, and a
// new report reaches the running encoder's entry.
TEST_F(EncoderFecTest, EntryTakesTheFecSwitchAndTheExpectedLoss) {
  struct Case {
    bool fec;
    int32_t configured_loss;
    int32_t reported_loss;  // -1: option 10009 left as it is.
    int32_t expected_loss;
    int32_t later_report;
    int32_t later_expected;
  } cases[] = {
      {false, 0, -1, 0, 0, 0},    // nothing negotiated, nothing reported
      {true, 0, 0, 0, 10, 10},    // FEC, a clean link, then 10 % loss
      {true, 0, 10, 10, 0, 0},    // 10 % reported, then a clean link again
      {true, 5, 3, 5, 20, 20},    // the configuration's loss as the floor
      {true, 0, 150, 100, 0, 0},  // a report above 100 % is cut to 100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "fec " << c.fec << " configured " << c.configured_loss
                 << " reported " << c.reported_loss);
    engine_->configure()->codec.enc_loss_rate = c.configured_loss;
    VexoAudioInputStreamImpl* stream = engine_->create_input_stream("entry");
    ASSERT_EQ(0, stream->set_value(10008, VaeValue(c.fec)));
    if (c.reported_loss >= 0) {
      ASSERT_EQ(0, stream->set_value(10009, VaeValue(c.reported_loss)));
    }
    ASSERT_EQ(0, stream->apply_stream_format(OpusFormat()));
    ASSERT_EQ(0, stream->start_stream());
    engine_->sync_worker();
    const InputStreamEncodeConfig& entry =
        engine_->audio_context()->input_stream_encode_configs.at(
            stream->get_id());
    EXPECT_EQ(c.fec, entry.config.enc_use_fec);
    EXPECT_EQ(c.fec, entry.config.fec_at_full_rate);
    EXPECT_EQ(c.expected_loss, entry.config.enc_loss_rate);
    EXPECT_TRUE(IsValidEncoderConfig(entry.config));
    ASSERT_EQ(0, stream->set_value(10009, VaeValue(c.later_report)));
    engine_->sync_worker();
    EXPECT_EQ(c.later_expected, entry.config.enc_loss_rate);
    ASSERT_EQ(0, stream->stop_stream());
    engine_->destroy_input_stream(stream);
  }
  engine_->configure()->codec.enc_loss_rate = 0;
}

// Error energy of `frame` of `out` against the same frame of `reference`,
// and that frame's energy.
void AddFrameError(const std::vector<int16_t>& reference,
                   const std::vector<int16_t>& out,
                   size_t frame,
                   double* error,
                   double* energy) {
  for (size_t i = frame * kFrame; i < (frame + 1) * kFrame; ++i) {
    const double d = static_cast<double>(out[i]) - reference[i];
    *error += d * d;
    *energy += static_cast<double>(reference[i]) * reference[i];
  }
}

// Decodes `packets` with libopus; every frame in `lost` is missing and is
// rebuilt from the next packet's FEC (`fec`) or concealed.
std::vector<int16_t> DecodeWithLosses(
    const std::vector<std::vector<uint8_t>>& packets,
    const std::vector<size_t>& lost,
    bool fec) {
  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(kRate, 1, &error);
  std::vector<int16_t> out(packets.size() * kFrame, 0);
  for (size_t i = 0; i < packets.size(); ++i) {
    int16_t* at = out.data() + i * kFrame;
    const bool missing = std::find(lost.begin(), lost.end(), i) != lost.end();
    int n = 0;
    if (!missing) {
      n = opus_decode(decoder, packets[i].data(),
                      static_cast<opus_int32>(packets[i].size()), at, kFrame,
                      0);
    } else if (fec && i + 1 < packets.size()) {
      n = opus_decode(decoder, packets[i + 1].data(),
                      static_cast<opus_int32>(packets[i + 1].size()), at,
                      kFrame, 1);
    } else {
      n = opus_decode(decoder, nullptr, 0, at, kFrame, 0);
    }
    EXPECT_EQ(kFrame, n) << "frame " << i;
  }
  opus_decoder_destroy(decoder);
  return out;
}

// Speech through the engine's encoder: with no loss expected no packet
// carries FEC (Opus spends nothing on it); with 10 % reported loss most
// speech packets do, and frames dropped from the packet sequence come back
// from the following packet's FEC with far less error than concealment
// leaves (both measured against the decode of the whole sequence).
TEST_F(EncoderFecTest, PacketsCarryFecWhenLossIsReported) {
  const std::vector<int16_t> speech = ReadMonoWav(
      std::string(VEXO_TEST_DATA_DIR) + "/audio/call/speech_48k_mono.wav");
  ASSERT_GT(speech.size(), static_cast<size_t>(kRate * 2))
      << "tests/data/audio/call/speech_48k_mono.wav could not be read";
  struct Case {
    int32_t reported_loss;
    bool fec_expected;
  } cases[] = {{0, false}, {10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "reported loss " << c.reported_loss);
    const std::vector<std::vector<uint8_t>> packets =
        Encode(speech, c.reported_loss);
    ASSERT_EQ(speech.size() / kFrame, packets.size());
    size_t with_fec = 0;
    for (const std::vector<uint8_t>& p : packets) {
      with_fec += OpusPacketHasFec(kAudioCodecOpus, p.data(),
                                   static_cast<int>(p.size()))
                      ? 1
                      : 0;
    }
    std::printf("reported loss %d %%: %zu of %zu packets carry FEC\n",
                c.reported_loss, with_fec, packets.size());
    if (!c.fec_expected) {
      EXPECT_EQ(0u, with_fec);
      continue;
    }
    EXPECT_GT(with_fec, packets.size() / 2);
    // Every seventh frame lost whose successor carries FEC.
    std::vector<size_t> lost;
    for (size_t i = 7; i + 1 < packets.size(); i += 7) {
      if (OpusPacketHasFec(kAudioCodecOpus, packets[i + 1].data(),
                           static_cast<int>(packets[i + 1].size())))
        lost.push_back(i);
    }
    ASSERT_GT(lost.size(), 5u);
    const std::vector<int16_t> reference = DecodeWithLosses(packets, {}, false);
    const std::vector<int16_t> rebuilt = DecodeWithLosses(packets, lost, true);
    const std::vector<int16_t> concealed =
        DecodeWithLosses(packets, lost, false);
    double fec_error = 0, concealed_error = 0, energy = 0, unused = 0;
    for (size_t frame : lost) {
      AddFrameError(reference, rebuilt, frame, &fec_error, &energy);
      AddFrameError(reference, concealed, frame, &concealed_error, &unused);
    }
    const double fec_snr = 10 * std::log10(energy / std::max(fec_error, 1.0));
    const double concealed_snr =
        10 * std::log10(energy / std::max(concealed_error, 1.0));
    std::printf(
        "%zu lost frames: SNR %.1f dB rebuilt from FEC, %.1f dB "
        "concealed\n",
        lost.size(), fec_snr, concealed_snr);
    EXPECT_GT(fec_snr, concealed_snr + 3.0);
  }
}

}  // namespace vae_encoder_fec_test
}  // namespace vexo
