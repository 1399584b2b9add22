// Our own codecs in a call between two whole engines through the local
// service on 127.0.0.1. Tarsi: the room's configuration, handed over in the
// service's join answers ("engine_VAC", the audio engine's section), turns
// on the Tarsi encoder and decoder; alice pushes the speech and multi-tone
// fixtures as external audio and bob's remote audio observer records what
// his engine decodes. Each engine applies the room's configuration when its
// audio profile is set after joining (the audio configuration composes it
// from the join answer). E2E_ENGINE_LOG=1 in the environment prints the
// engines' log.
#include <gtest/gtest.h>
#include <json/json.h>
#include <opus/opus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/codec/nbr_audio_codec.h"
#include "audio/engine/vae_audio_context.h"
#include "audio/engine/vae_engine_impl.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/logging.h"
#include "engine/facade/vexo_rtc_engine.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/call_support.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "tools/test_service/server_node.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_frame_observer.h"

namespace e2e {
namespace call_codecs_test {

namespace cs = call_support;
using call_events::CallHandler;

constexpr int kTarsiRate = 48000;
constexpr int kTarsiBlock = kTarsiRate / 100;  // 10 ms, mono.

// Bob's remote audio observer: alice's mono 48 kHz samples in order.
class TarsiRecorder : public vexortc::IRemoteAudioFrameObserver {
 public:
  void onRemoteAudioFrame(const vexortc::IAudioFrame& frame,
                          const vexortc::RemoteStreamKey& key) override {
    const std::string user = key.user_id ? key.user_id : "";
    std::lock_guard<std::mutex> lock(mutex_);
    if (user != "alice" || frame.channel() != 1 ||
        frame.sampleRate() != kTarsiRate || !frame.data()) {
      ++foreign_;
      return;
    }
    const auto* samples = reinterpret_cast<const int16_t*>(frame.data());
    samples_.insert(samples_.end(), samples, samples + frame.dataSize() / 2);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_.size();
  }
  std::vector<int16_t> samples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
  }
  int foreign() {
    std::lock_guard<std::mutex> lock(mutex_);
    return foreign_;
  }

 private:
  std::mutex mutex_;
  std::vector<int16_t> samples_;
  int foreign_ = 0;
};

// Pushes `program` into alice's engine and pulls bob's playout in 10 ms
// blocks at the pace of real time; keeps what was pushed.
class TarsiPump {
 public:
  TarsiPump(vexortc::IRtcEngine* source,
            vexortc::IRtcEngine* sink,
            std::vector<int16_t> program)
      : source_(source), sink_(sink), program_(std::move(program)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~TarsiPump() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }
  std::vector<int16_t> pushed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pushed_;
  }

 private:
  void Run() {
    std::vector<int16_t> block(kTarsiBlock);
    std::vector<int16_t> played(kTarsiBlock);
    size_t at = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      for (int16_t& sample : block) {
        sample = program_[at];
        at = (at + 1) % program_.size();
      }
      vexortc::AudioFrameBuilder builder;
      builder.sample_rate = kTarsiRate;
      builder.channel = 1;
      builder.data = reinterpret_cast<uint8_t*>(block.data());
      builder.data_size = kTarsiBlock * 2;
      builder.deep_copy = true;
      if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
        if (source_->pushExternalAudioFrame(frame) > 0) {
          std::lock_guard<std::mutex> lock(mutex_);
          pushed_.insert(pushed_.end(), block.begin(), block.end());
        }
        frame->release();
      }
      builder.data = reinterpret_cast<uint8_t*>(played.data());
      builder.deep_copy = false;
      if (vexortc::IAudioFrame* out = buildAudioFrame(&builder)) {
        sink_->pullExternalAudioFrame(out);
        out->release();
      }
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* source_;
  vexortc::IRtcEngine* sink_;
  const std::vector<int16_t> program_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<int16_t> pushed_;
  std::thread thread_;
};

// The payloads of the SSRC that sent most packets, by extended sequence
// number, with that SSRC's most frequent payload type only.
std::map<int64_t, std::vector<uint8_t>> MainPayloads(
    const std::vector<cs::RtpPacket>& packets) {
  std::map<uint32_t, int> by_ssrc;
  for (const cs::RtpPacket& p : packets)
    ++by_ssrc[p.ssrc];
  uint32_t ssrc = 0;
  int most = 0;
  for (const auto& entry : by_ssrc) {
    if (entry.second > most) {
      most = entry.second;
      ssrc = entry.first;
    }
  }
  std::map<uint8_t, int> by_type;
  for (const cs::RtpPacket& p : packets) {
    if (p.ssrc == ssrc)
      ++by_type[p.payload_type];
  }
  uint8_t type = 0;
  most = 0;
  for (const auto& entry : by_type) {
    if (entry.second > most) {
      most = entry.second;
      type = entry.first;
    }
  }
  std::map<int64_t, std::vector<uint8_t>> payloads;
  int64_t last = -1;
  for (const cs::RtpPacket& p : packets) {
    if (p.ssrc != ssrc || p.payload_type != type)
      continue;
    int64_t extended = p.sequence;
    if (last >= 0) {
      extended = last + static_cast<int16_t>(static_cast<uint16_t>(
                            p.sequence - (last & 0xFFFF)));
    }
    last = std::max(last, extended);
    payloads.emplace(extended, p.payload);
  }
  return payloads;
}

// The payloads decoded in order by the engine's own Tarsi decoder (the one
// bob's decoder bank makes), as a receiver without loss does; `errors`
// counts payloads it refused.
std::vector<int16_t> DecodeTarsiInOrder(
    const std::map<int64_t, std::vector<uint8_t>>& payloads,
    int* errors) {
  std::vector<int16_t> out;
  nbr::AudioCodecFormat format;
  format.type = nbr::kAudioCodecOpus;
  format.sample_rate = kTarsiRate;
  format.channels = 1;
  format.use_tarsi = true;
  std::unique_ptr<nbr::NBRAudioDecoder> decoder =
      nbr::CreateAudioDecoder(format);
  if (!decoder || !decoder->is_tarsi())
    return out;
  std::vector<int16_t> block(5760);
  for (const auto& entry : payloads) {
    nbr::DecodedAudio decoded;
    decoded.SetFormat(kTarsiRate, 1);
    decoded.capacity = static_cast<int32_t>(block.size());
    decoded.samples = block.data();
    // A whole packet (layout 4: no description layout), decoded as its
    // current description.
    const int n = decoder->Decode(entry.second.data(), entry.second.size(),
                                  &decoded, false, nullptr, 4);
    if (n <= 0) {
      ++*errors;
      continue;
    }
    out.insert(out.end(), block.begin(), block.begin() + decoded.length);
  }
  return out;
}

// What the two engines' audio contexts say of their codecs.
struct CodecFacts {
  bool found = false;
  bool tarsi = false;
};

vexo::VaeAudioContext* AudioContextOf(vexortc::IRtcEngine* engine) {
  auto* rtc_engine = static_cast<vexo::VexoRtcEngine*>(engine);
  const std::shared_ptr<vexo::EngineContextRef>& context =
      rtc_engine->context();
  auto audio =
      context->GetComponentAs<vexo::VexoAudioEngineImp>(vexo::kSlotAudioEngine);
  return audio ? audio->audio_context() : nullptr;
}

// Counts the encoders the audio engine sets up, by kind, from their log
// lines (the log is the race-free view of the encoder threads' work).
class EncoderLog : public rtc::LogSink {
 public:
  EncoderLog() { rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO); }
  ~EncoderLog() override { rtc::LogMessage::RemoveLogToStream(this); }
  void OnLogLine(const std::string& text) override {
    const bool tarsi = text.find("NBRAudioEncoderTarsiImpl::reset_encoder") !=
                       std::string::npos;
    const bool opus = text.find("NBRAudioEncoderOpusImpl::reset_encoder") !=
                      std::string::npos;
    if (tarsi)
      ++tarsi_;
    if (opus)
      ++opus_;
  }
  void Reset() {
    tarsi_ = 0;
    opus_ = 0;
  }
  int tarsi() const { return tarsi_.load(); }
  int opus() const { return opus_.load(); }

 private:
  std::atomic<int> tarsi_{0};
  std::atomic<int> opus_{0};
};

// Whether bob's decoders are Tarsi decoders (read while nothing pulls).
CodecFacts DecoderFacts(vexortc::IRtcEngine* engine) {
  CodecFacts facts;
  if (vexo::VaeAudioContext* context = AudioContextOf(engine)) {
    for (const auto& entry : context->output_stream_decode_stats) {
      if (entry.second.normal_calls == 0)
        continue;
      facts.found = true;
      facts.tarsi = entry.second.is_tarsi;
    }
  }
  return facts;
}

// The audio engine's section of the room configuration that turns on the
// Tarsi encoder and decoder.
Json::Value TarsiRoomConfig() {
  Json::Value tarsi(Json::objectValue);
  tarsi["enc_enable"] = true;
  tarsi["dec_enable"] = true;
  Json::Value codec(Json::objectValue);
  codec["tarsi"] = tarsi;
  Json::Value vac(Json::objectValue);
  vac["codec"] = codec;
  Json::Value members(Json::objectValue);
  members["engine_VAC"] = vac;
  return members;
}

class CallCodecsTest : public TwoEngineCall<> {
 protected:
  void SetUp() override {
    CallSetup setup;
    setup.pipeline_video_tracks = false;
    ASSERT_NO_FATAL_FAILURE(StartService(setup));
    local_->service().node()->SetRtpTap(
        [this](const std::string& stream_id, const char* data, size_t size) {
          cs::RtpPacket packet;
          if (!cs::ParseRtp(data, size, &packet))
            return;
          std::lock_guard<std::mutex> lock(tap_mutex_);
          sent_[stream_id].push_back(std::move(packet));
        });
  }
  void TearDown() override {
    pump_.reset();
    EndCall();
  }

  // One engine joins `room` as `user`; then its audio profile composes the
  // room's configuration (from the join answer) onto its audio engine.
  // `before` runs on the new engine before it joins.
  template <typename Before>
  vexortc::IRtcEngine* JoinWithProfile(const std::string& app,
                                       const std::string& user,
                                       CallHandler* events,
                                       Before before) {
    vexortc::IRtcEngine* engine = MakeEngine(app, events);
    if (!engine)
      return nullptr;
    // The voice chain is off: the call is judged against the pushed source
    // and the local decode, which the echo canceller, noise suppressor and
    // gain control would reshape (the chain has tests of its own).
    if (vexo::VaeAudioContext* context = AudioContextOf(engine))
      context->audio_input_pipeline_context.enable_sw_apm = false;
    before(engine);
    Join(engine, events, user);
    if (HasFailure())
      return engine;
    engine->setAudioProfile(vexortc::kAudioProfileTypeStandard);
    return engine;
  }

  std::vector<cs::RtpPacket> AlicePackets() {
    const std::vector<std::string> streams =
        local_->service().node()->StreamsOf(room_, "alice");
    if (streams.empty())
      return {};
    std::lock_guard<std::mutex> lock(tap_mutex_);
    return sent_[streams.front()];
  }

  EncoderLog encoder_log_;
  std::mutex tap_mutex_;
  std::map<std::string, std::vector<cs::RtpPacket>> sent_;
  TarsiRecorder recorder_;
  std::unique_ptr<TarsiPump> pump_;
};

// The program alice pushes: 400 ms of silence, the speech, 400 ms of
// silence, the multi-tone.
std::vector<int16_t> TarsiProgram() {
  std::vector<int16_t> program;
  for (const char* name : {"speech_48k_mono.wav", "multitone_48k_mono.wav"}) {
    cs::Wav wav;
    const std::string path =
        std::string(VEXO_TEST_DATA_DIR) + "/audio/call/" + name;
    if (!cs::ReadWav(path, &wav) || wav.channels != 1 ||
        wav.sample_rate != kTarsiRate)
      return {};
    program.insert(program.end(), kTarsiRate * 4 / 10, 0);
    program.insert(program.end(), wav.samples.begin(), wav.samples.end());
  }
  return program;
}

// With the room's configuration asking for Tarsi, alice's engine encodes
// with the Tarsi encoder and bob's decodes with the Tarsi decoder; every
// packet alice sent is a valid Opus packet (libopus decodes each one: Tarsi
// keeps the Opus framing), and what bob's observer got is, block by block,
// what the Tarsi decoder makes of the sent packets (the same decoder, so
// equal within rounding, at an alignment that moves only where the jitter
// buffer stretched or shrank its playout; on an idle machine every block
// matches). The SNR against the pushed source is reported (about 10 dB)
// and held to the loose floor of the Opus call.
TEST_F(CallCodecsTest, TarsiAudioBetweenTwoEngines) {
  const std::vector<int16_t> program = TarsiProgram();
  ASSERT_FALSE(program.empty()) << "the call fixtures could not be read";
  room_ = "call-tarsi";
  local_->service().node()->SetJoinConfig(TarsiRoomConfig());
  // Bob joins first. The engines of one process share one audio engine, and
  // an input stream takes its encoder when it starts (a later configuration
  // changes no running encoder): the room's configuration, applied with
  // bob's profile, is there before alice's audio starts with her join.
  bob_ = JoinWithProfile(
      "app-" + room_, "bob", &bob_events_, [this](vexortc::IRtcEngine* engine) {
        engine->setAudioRenderType(vexortc::kAudioRenderTypeExternal);
        engine->registerRemoteAudioFrameObserver(&recorder_);
      });
  ASSERT_TRUE(bob_);
  // Bob's own audio started before the configuration came; its encoder is
  // set up with the first audio it encodes. Waited for (bounded), so that
  // the count below starts with alice's.
  WaitUntil([&] { return encoder_log_.opus() + encoder_log_.tarsi() > 0; },
            20000);
  encoder_log_.Reset();
  alice_ = JoinWithProfile(
      "app", "alice", &alice_events_, [](vexortc::IRtcEngine* e) {
        e->setAudioSourceType(vexortc::kAudioSourceTypeExternal);
      });
  ASSERT_TRUE(alice_);
  ASSERT_FALSE(HasFailure());
  pump_ = std::make_unique<TarsiPump>(alice_, bob_, program);
  ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
  ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));
  ASSERT_TRUE(WaitUntil(
      [&] { return recorder_.count() >= static_cast<size_t>(7 * kTarsiRate); },
      60000))
      << "bob's observer got " << recorder_.count() << " samples";
  pump_->Stop();
  EXPECT_EQ(0, recorder_.foreign());

  // Every encoder set up from alice's engine on is a Tarsi encoder.
  EXPECT_GT(encoder_log_.tarsi(), 0) << "alice's audio was not Tarsi-encoded";
  EXPECT_EQ(0, encoder_log_.opus()) << "an Opus encoder was set up";
  // Bob's playout was pulled on the pump's thread, which has ended.
  const CodecFacts decoder = DecoderFacts(bob_);
  EXPECT_TRUE(decoder.found);
  EXPECT_TRUE(decoder.tarsi) << "bob's audio was not Tarsi-decoded";

  const std::map<int64_t, std::vector<uint8_t>> payloads =
      MainPayloads(AlicePackets());
  ASSERT_GT(payloads.size(), 100u);
  // Opus framing: libopus takes every packet.
  int error = 0;
  OpusDecoder* opus = opus_decoder_create(kTarsiRate, 1, &error);
  ASSERT_TRUE(opus);
  std::vector<int16_t> scratch(5760);
  int opus_refused = 0;
  for (const auto& entry : payloads) {
    if (opus_decode(opus, entry.second.data(),
                    static_cast<opus_int32>(entry.second.size()),
                    scratch.data(), static_cast<int>(scratch.size()), 0) <= 0)
      ++opus_refused;
  }
  opus_decoder_destroy(opus);
  EXPECT_EQ(0, opus_refused);

  int tarsi_refused = 0;
  const std::vector<int16_t> local =
      DecodeTarsiInOrder(payloads, &tarsi_refused);
  EXPECT_EQ(0, tarsi_refused);
  const std::vector<int16_t> received = recorder_.samples();
  ASSERT_GT(local.size(), received.size() / 2);

  size_t probe = 0;
  double score = 0;
  const int64_t shift =
      cs::AlignWithLocalDecode(received, local, kTarsiRate, &probe, &score);
  ASSERT_GT(score, 0.99) << "no alignment with the local Tarsi decode";
  const cs::BlockMatch match =
      cs::MatchBlocks(received, local, kTarsiRate, shift);
  const cs::SourceComparison source =
      cs::CompareWithSource(pump_->pushed(), received, probe, kTarsiRate);
  std::printf(
      "tarsi call: %zu packets, %d of %d blocks equal to the local Tarsi "
      "decode within rounding; SNR against the source %.1f dB (correlation "
      "%.3f)\n",
      payloads.size(), match.equal, match.blocks, source.snr_db,
      source.correlation);
  RecordProperty("equal_blocks", match.equal);
  RecordProperty("blocks", match.blocks);
  RecordProperty("snr_db", std::to_string(source.snr_db));
  EXPECT_GT(match.blocks, 200);
  // As in the Opus call: exact equality fails in every block for audio
  // that is not the local decode, while a loaded machine's playout
  // adjustments leave fewer blocks equal (a ThreadSanitizer build with four
  // calls at once: 144 of 286).
  EXPECT_GE(match.equal, match.blocks / 4);
  EXPECT_GT(source.correlation, 0.7);
  // The SNR over one alignment is printed; the segmental SNR along the
  // playout's alignments is held to kSourceSnrFloorDb (silence: 0 dB).
  constexpr double kSourceSnrFloorDb = 5.0;
  double played_score = 0;
  const double played = cs::PlayedSegmentalSnrDb(pump_->pushed(), received,
                                                 kTarsiRate, &played_score);
  std::printf("tarsi call: segmental SNR along the playout %.1f dB\n", played);
  RecordProperty("played_segmental_snr_db", std::to_string(played));
  EXPECT_GT(played, kSourceSnrFloorDb);
}

}  // namespace call_codecs_test
}  // namespace e2e
