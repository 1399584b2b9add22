// Audio of a call between two whole engines through the local service on
// 127.0.0.1: alice pushes the speech and multi-tone fixtures as external
// audio, bob's remote audio frame observer records what his engine decodes.
// Without impairment the recording is what libopus makes of the packets
// alice sent (the service's tap keeps them); through an impairment relay
// on bob's leg (loss and jitter) the call stays up and the audio stays
// close to the source. E2E_ENGINE_LOG=1 in the environment prints the
// engines' log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/codec/nbr_audio_codec.h"
#include "audio/engine/vae_audio_context.h"
#include "audio/engine/vae_engine_impl.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/thread.h"
#include "engine/facade/vexo_rtc_engine.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/engine/nbr_sdk_media_engine.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/call_support.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "tests/tools/udp_relay/udp_impairment_relay.h"
#include "tools/test_service/server_node.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_frame_observer.h"

namespace e2e {
namespace call_audio_test {

namespace cs = call_support;

constexpr int kRate = 48000;
constexpr int kBlock = kRate / 100;  // 10 ms, mono.

// What bob's remote audio frame observer is handed: alice's mono 48 kHz
// samples in order, and anything else counted as a fault.
class RemoteAudioRecorder : public vexortc::IRemoteAudioFrameObserver {
 public:
  void onRemoteAudioFrame(const vexortc::IAudioFrame& frame,
                          const vexortc::RemoteStreamKey& key) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    const std::string user = key.user_id ? key.user_id : "";
    const std::string room = key.room_id ? key.room_id : "";
    if (user != "alice" || room != room_ || frame.channel() != 1 ||
        frame.sampleRate() != kRate || frame.dataSize() % 2 != 0 ||
        !frame.data()) {
      ++foreign_frames_;
      return;
    }
    const auto* samples = reinterpret_cast<const int16_t*>(frame.data());
    samples_.insert(samples_.end(), samples, samples + frame.dataSize() / 2);
  }
  void set_room(const std::string& room) { room_ = room; }
  size_t sample_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_.size();
  }
  std::vector<int16_t> samples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
  }
  int foreign_frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return foreign_frames_;
  }
  int frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

 private:
  std::mutex mutex_;
  std::string room_;
  std::vector<int16_t> samples_;
  int frames_ = 0;
  int foreign_frames_ = 0;
};

// The RTP packets alice's engine sent, as the node's tap sees them.
class SentPackets {
 public:
  void Add(const std::string& stream_id, const char* data, size_t size) {
    cs::RtpPacket packet;
    if (!cs::ParseRtp(data, size, &packet))
      return;
    std::lock_guard<std::mutex> lock(mutex_);
    packets_[stream_id].push_back(std::move(packet));
  }
  // The packets of the stream.
  std::vector<cs::RtpPacket> packets(const std::string& stream_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = packets_.find(stream_id);
    return it == packets_.end() ? std::vector<cs::RtpPacket>() : it->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<cs::RtpPacket>> packets_;
};

// What the packets of the media SSRC (the one with most packets) say: its
// payloads by extended sequence number with the main payload type (the most
// frequent one), how many packets repeated a sequence number or came on
// another SSRC (retransmissions) or with another payload type (redundancy).
struct SentSummary {
  uint32_t ssrc = 0;
  uint8_t payload_type = 0;
  std::map<int64_t, std::vector<uint8_t>> payloads;
  int repeated = 0;
  int other_ssrc = 0;
  int other_payload_type = 0;
};

SentSummary Summarise(const std::vector<cs::RtpPacket>& packets) {
  SentSummary summary;
  std::map<uint32_t, int> by_ssrc;
  for (const cs::RtpPacket& p : packets)
    ++by_ssrc[p.ssrc];
  int most = 0;
  for (const auto& entry : by_ssrc) {
    if (entry.second > most) {
      most = entry.second;
      summary.ssrc = entry.first;
    }
  }
  std::map<uint8_t, int> by_type;
  for (const cs::RtpPacket& p : packets) {
    if (p.ssrc == summary.ssrc)
      ++by_type[p.payload_type];
  }
  most = 0;
  for (const auto& entry : by_type) {
    if (entry.second > most) {
      most = entry.second;
      summary.payload_type = entry.first;
    }
  }
  int64_t last = -1;
  for (const cs::RtpPacket& p : packets) {
    if (p.ssrc != summary.ssrc) {
      ++summary.other_ssrc;
      continue;
    }
    if (p.payload_type != summary.payload_type) {
      ++summary.other_payload_type;
      continue;
    }
    // Sequence numbers extended across wraps, near the last one.
    int64_t extended = p.sequence;
    if (last >= 0) {
      extended = last + static_cast<int16_t>(static_cast<uint16_t>(
                            p.sequence - (last & 0xFFFF)));
    }
    last = std::max(last, extended);
    if (!summary.payloads.emplace(extended, p.payload).second)
      ++summary.repeated;
  }
  return summary;
}

// The program alice pushes, over and over: 400 ms of silence, the speech,
// 400 ms of silence, the multi-tone.
std::vector<int16_t> Program() {
  std::vector<int16_t> program;
  for (const char* name : {"speech_48k_mono.wav", "multitone_48k_mono.wav"}) {
    cs::Wav wav;
    const std::string path =
        std::string(VEXO_TEST_DATA_DIR) + "/audio/call/" + name;
    if (!cs::ReadWav(path, &wav) || wav.channels != 1 ||
        wav.sample_rate != kRate)
      return {};
    program.insert(program.end(), kRate * 4 / 10, 0);
    program.insert(program.end(), wav.samples.begin(), wav.samples.end());
  }
  return program;
}

// Pushes the program into alice's engine as external audio and pulls bob's
// external playback, both in 10 ms blocks at the pace of real time (pulling
// drives bob's playout, which decodes). Every pushed sample is kept.
// Pushes refused before the engine took its first one are counted apart:
// alice's external recording device is switched in on the audio threads
// after setAudioSourceType answered, and until it runs the engine answers
// "not taken" (the pump starts right after she joined). Once it took a
// block, every refusal is a lost block.
class AudioPump {
 public:
  AudioPump(vexortc::IRtcEngine* source,
            vexortc::IRtcEngine* sink,
            std::vector<int16_t> program)
      : source_(source), sink_(sink), program_(std::move(program)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~AudioPump() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }
  std::vector<int16_t> pushed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pushed_;
  }
  int refused_pushes() const { return refused_pushes_.load(); }
  int refused_before_start() const { return refused_before_start_.load(); }

 private:
  void Run() {
    std::vector<int16_t> block(kBlock);
    std::vector<int16_t> played(kBlock);
    size_t at = 0;
    bool taken_any = false;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      for (int16_t& sample : block) {
        sample = program_[at];
        at = (at + 1) % program_.size();
      }
      vexortc::AudioFrameBuilder builder;
      builder.sample_rate = kRate;
      builder.channel = 1;
      builder.data = reinterpret_cast<uint8_t*>(block.data());
      builder.data_size = kBlock * 2;
      builder.deep_copy = true;
      vexortc::IAudioFrame* frame = buildAudioFrame(&builder);
      // The kit's result: 1 when the engine took the frame.
      if (frame && source_->pushExternalAudioFrame(frame) > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        pushed_.insert(pushed_.end(), block.begin(), block.end());
        taken_any = true;
      } else if (taken_any) {
        ++refused_pushes_;
      } else {
        ++refused_before_start_;
      }
      if (frame)
        frame->release();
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
  std::atomic<int> refused_pushes_{0};
  std::atomic<int> refused_before_start_{0};
  std::mutex mutex_;
  std::vector<int16_t> pushed_;
  std::thread thread_;
};

// What the receiving engine counted for its remote audio: the decoder
// node's concealment (episodes, samples) and in-band FEC decodes, and the
// network side's NACK requests, retransmissions that arrived and packets
// FEC rebuilt.
struct ReceiveCounters {
  bool found = false;
  int64_t conceal_episodes = 0;
  int64_t concealed_samples = 0;
  int64_t fec_decodes = 0;
  int64_t normal_decodes = 0;
  int64_t nack_requested = 0;
  int64_t retransmissions_arrived = 0;
  int64_t fec_rebuilt = 0;
};

// Reads `engine`'s counters; call it while its playout is not pulled (the
// decoder node writes its figures on the playout thread).
ReceiveCounters ReadReceiveCounters(vexortc::IRtcEngine* engine) {
  ReceiveCounters counters;
  auto* rtc_engine = static_cast<vexo::VexoRtcEngine*>(engine);
  const std::shared_ptr<vexo::EngineContextRef>& context =
      rtc_engine->context();
  if (auto audio = context->GetComponentAs<vexo::VexoAudioEngineImp>(
          vexo::kSlotAudioEngine)) {
    if (vexo::VaeAudioContext* audio_context = audio->audio_context()) {
      for (const auto& entry : audio_context->output_stream_decode_stats) {
        counters.found = true;
        counters.conceal_episodes += entry.second.conceal_episodes;
        counters.concealed_samples += entry.second.concealed_samples;
        counters.fec_decodes += entry.second.fec_calls;
        counters.normal_decodes += entry.second.normal_calls;
      }
    }
  }
  std::shared_ptr<vexo::PCFactoryWrapper> factory =
      context->GetComponentAs<vexo::PCFactoryWrapper>(
          vexo::kSlotPeerConnectionFactory);
  nbr::NBRSdkMediaEngine* media = factory ? factory->media_engine() : nullptr;
  if (!media || !media->worker_thread())
    return counters;
  media->worker_thread()->Invoke<void>(RTC_FROM_HERE, [&] {
    for (uint32_t id = 1; id < 256; ++id) {
      nbr::NBRTrack* track = media->GetTrack(id);
      nbr::NBRTrackConfig* config = track ? track->get_config() : nullptr;
      if (!config || config->kind != nbr::kNBRAudioReceiveTrack)
        continue;
      if (nbr::NBRNetworkStatistics* network =
              media->global_context()->find_network_statistics(id)) {
        // The NACK tracker writes these on the packet thread: a copy under
        // the statistics' lock.
        const nbr::NBRNetworkStatistics::RetransmissionStats retransmission =
            network->RetransmissionFigures();
        counters.nack_requested += retransmission.requested_packets;
        counters.retransmissions_arrived += retransmission.arrived;
        counters.fec_rebuilt += network->recovery.rebuilt_packets.load();
      }
    }
  });
  return counters;
}

class CallAudioTest : public TwoEngineCall<> {
 protected:
  void SetUp() override {
    // Each engine gets an audio engine of its own: the process-wide one has
    // one external recording and playout device, shared by both engines.
    CallSetup setup;
    setup.own_audio_engines = true;
    setup.pipeline_video_tracks = false;
    ASSERT_NO_FATAL_FAILURE(StartService(setup));
    program_ = Program();
    ASSERT_FALSE(program_.empty()) << "the call fixtures could not be read";
    local_->service().node()->SetRtpTap(
        [this](const std::string& stream_id, const char* data, size_t size) {
          sent_.Add(stream_id, data, size);
        });
  }
  void TearDown() override {
    pump_.reset();
    EndCall();
  }

  // Alice joins and publishes pushed audio; bob joins (through `relay` when
  // given: the access answer he gets names the relay's front port as the
  // node's) and subscribes with his remote audio observer registered.
  void StartCall(const std::string& room,
                 vexo_test::UdpImpairmentRelay* relay) {
    room_ = room;
    recorder_.set_room(room);
    ASSERT_NO_FATAL_FAILURE(JoinAlice(false));
    ASSERT_NO_FATAL_FAILURE(
        JoinBob(relay ? relay->front_port() : 0, [this](auto* bob) {
          bob->registerRemoteAudioFrameObserver(&recorder_);
        }));
    pump_ = std::make_unique<AudioPump>(alice_, bob_, program_);
    ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
    ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));
  }

  // The RTP packets of alice's stream (the first one she published).
  std::vector<cs::RtpPacket> AlicePackets() {
    const std::vector<std::string> streams =
        local_->service().node()->StreamsOf(room_, "alice");
    return streams.empty() ? std::vector<cs::RtpPacket>()
                           : sent_.packets(streams.front());
  }

  // Waits (bounded) until bob's observer has `seconds` of alice's audio.
  bool WaitForReceived(double seconds, int timeout_ms) {
    const size_t wanted = static_cast<size_t>(seconds * kRate);
    return WaitUntil([&] { return recorder_.sample_count() >= wanted; },
                     timeout_ms);
  }

  std::vector<int16_t> program_;
  RemoteAudioRecorder recorder_;
  SentPackets sent_;
  std::unique_ptr<AudioPump> pump_;
};

// Without impairment, every 20 ms block bob's observer got is what libopus
// decodes from the packets alice sent (the same decoder, so equal within
// rounding), at one alignment found by cross-correlation; the observer is
// told alice's room and user id and gets 48 kHz mono. The SNR of the
// received audio against the pushed source is reported (Opus keeps the
// sound, not the waveform, so it is only held to a loose floor).
TEST_F(CallAudioTest, ReceivedAudioIsTheSentPacketsDecoded) {
  ASSERT_NO_FATAL_FAILURE(StartCall("call-clean", nullptr));
  ASSERT_TRUE(WaitForReceived(7.0, 60000))
      << "bob's observer got " << recorder_.sample_count() << " samples in "
      << recorder_.frames() << " frames";
  pump_->Stop();
  const std::vector<int16_t> received = recorder_.samples();
  EXPECT_EQ(0, recorder_.foreign_frames());
  EXPECT_EQ(0, pump_->refused_pushes());
  std::printf("clean call: %d pushes refused before the device ran\n",
              pump_->refused_before_start());

  const SentSummary sent = Summarise(AlicePackets());
  ASSERT_GT(sent.payloads.size(), 100u);
  size_t payload_octets = 0;
  for (const auto& entry : sent.payloads)
    payload_octets += entry.second.size();
  std::printf("clean call: %zu packets of payload type %u, %.1f octets each\n",
              sent.payloads.size(), sent.payload_type,
              static_cast<double>(payload_octets) / sent.payloads.size());
  const std::vector<int16_t> local = cs::DecodeOpusInOrder(sent.payloads);
  ASSERT_GT(local.size(), received.size() / 2);

  // One second of the received audio aligned with the local decode.
  size_t probe = 0;
  double score = 0;
  const int64_t shift =
      cs::AlignWithLocalDecode(received, local, kRate, &probe, &score);
  ASSERT_GT(score, 0.99) << "no alignment with the local decode";

  // Blocks of 20 ms from 1 s in, each equal within rounding to the local
  // decode at that alignment or at a new one near it. On an idle
  // machine every block matches; under heavy load the pump's own timing
  // makes packets late and the playout adjusts, conceals and stretches
  // more (a ThreadSanitizer build with four calls at once: 268 of 300).
  // Equality within rounding is exact: audio that is not the local decode
  // (another decoder, other packets, a gain) matches in no block at all, so
  // a quarter of them tells that fault from any load.
  const cs::BlockMatch match = cs::MatchBlocks(received, local, kRate, shift);
  std::printf(
      "clean call: %d of %d blocks equal to the local decode within "
      "rounding (%d after a playout adjustment)\n",
      match.equal, match.blocks, match.realigned);
  RecordProperty("equal_blocks", match.equal);
  RecordProperty("blocks", match.blocks);
  EXPECT_GT(match.blocks, 200);
  EXPECT_GE(match.equal, match.blocks / 4);

  // Against the source: the SNR over one alignment is printed (a playout
  // adjustment moves the alignment, after which it compares nothing); the
  // segmental SNR along the playout's alignments is held to
  // kSourceSnrFloorDb (silence scores 0 dB).
  constexpr double kSourceSnrFloorDb = 5.0;
  const cs::SourceComparison source =
      cs::CompareWithSource(pump_->pushed(), received, probe, kRate);
  double played_score = 0;
  const double played =
      cs::PlayedSegmentalSnrDb(pump_->pushed(), received, kRate, &played_score);
  std::printf(
      "clean call: SNR against the source %.1f dB, segmental %.1f dB "
      "(correlation %.3f); along the playout %.1f dB\n",
      source.snr_db, source.segmental_snr_db, source.correlation, played);
  RecordProperty("snr_db", std::to_string(source.snr_db));
  RecordProperty("played_segmental_snr_db", std::to_string(played));
  EXPECT_GT(source.correlation, 0.7);
  EXPECT_GT(played, kSourceSnrFloorDb);
}

// A call through the relay with `loss` random loss both ways and 40 ms of
// jitter on bob's leg: the floor of the segmental SNR of what bob's
// observer got against the source, and the ceiling of the share of it his
// decoder concealed. Silence received for speech scores 0 dB. Measured on a
// loaded two-core machine, with recovery (bob's NACKs answered by alice's
// resending) and with alice's engine told to ignore NACKs:
//   10 % loss: 8.0 to 11.4 dB and 0.6 to 3.1 % concealed with it; 8.5 to
//              9.1 dB and 2.5 to 6.8 % concealed without.
//   30 % loss: 7.1 to 9.5 dB and 1.2 to 2.9 % concealed with it; 3.0 to
//              4.0 dB and 22 to 31 % concealed without.
// A CI run with working recovery saw 5.1 dB at 30 % loss with 2.1 %
// concealed, and a run beside eight compilers 3.1 dB: on a loaded machine
// the playout's stretching costs the SNR more than the losses do. So the SNR
// floors only say the audio is alice's (silence scores 0 dB); at 30 % loss the
// concealed share tells a working recovery from a broken one, and at 10 % the
// retransmissions themselves tell (LossIsRecovered).
struct ImpairedCase {
  double loss;
  double segmental_snr_floor_db;
  double concealed_share_ceiling;
};

class ImpairedCallAudioTest
    : public CallAudioTest,
      public ::testing::WithParamInterface<ImpairedCase> {
 protected:
  // Runs the call through a relay on bob's leg until bob's observer has 8 s
  // of audio; then stops the pump and reads bob's counters.
  void RunImpairedCall(const ImpairedCase& c) {
    // The call is set up through a clean relay and impaired once bob has
    // joined: under 30 % loss both ways the DTLS handshake's backed-off
    // retransmissions can outlast the join wait on a loaded machine, and
    // what is measured here is the running call.
    vexo_test::UdpRelayConfig config;
    config.seed = 52;
    config.server_port = local_->service().endpoints().node_port;
    relay_ = std::make_unique<vexo_test::UdpImpairmentRelay>(config);
    ASSERT_TRUE(relay_->ok());
    ASSERT_NO_FATAL_FAILURE(StartCall(
        "call-loss-" + std::to_string(static_cast<int>(c.loss * 100 + 0.5)),
        relay_.get()));
    relay_->SetImpairment(c.loss, 40);
    ASSERT_TRUE(WaitForReceived(8.0, 90000))
        << "bob's observer got " << recorder_.sample_count() << " samples";
    pump_->Stop();
    counters_ = ReadReceiveCounters(bob_);
    relayed_ = relay_->counts();
    const SentSummary sent = Summarise(AlicePackets());
    std::printf(
        "%.0f %% loss, 40 ms jitter: relay lost %llu of %llu; concealed %lld "
        "samples in %lld episodes; normal decodes %lld, in-band FEC decodes "
        "%lld; NACK asked %lld, retransmissions arrived %lld (publisher "
        "resent %d); FEC rebuilt %lld\n",
        c.loss * 100, static_cast<unsigned long long>(relayed_.lost),
        static_cast<unsigned long long>(relayed_.received),
        static_cast<long long>(counters_.concealed_samples),
        static_cast<long long>(counters_.conceal_episodes),
        static_cast<long long>(counters_.normal_decodes),
        static_cast<long long>(counters_.fec_decodes),
        static_cast<long long>(counters_.nack_requested),
        static_cast<long long>(counters_.retransmissions_arrived),
        sent.repeated + sent.other_ssrc,
        static_cast<long long>(counters_.fec_rebuilt));
    resent_ = sent.repeated + sent.other_ssrc;
  }

  std::unique_ptr<vexo_test::UdpImpairmentRelay> relay_;
  ReceiveCounters counters_;
  vexo_test::UdpRelayCounts relayed_;
  // Packets alice sent again (her sequence numbers repeated, or another
  // SSRC: RTX), as the service took them from her.
  int resent_ = 0;
};

// Through the impairment relay on bob's leg (random loss of the given rate
// both ways, 40 ms of jitter): the call stays up, bob's engine keeps
// decoding alice's audio, and the segmental SNR of what his observer got
// against the source (aligned again every 100 ms: the jitter buffer
// stretches and shrinks its playout) stays above the case's floor, and the
// share of it bob's decoder concealed below the case's ceiling.
TEST_P(ImpairedCallAudioTest, CallStaysUpAndAudioStaysClose) {
  const ImpairedCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(RunImpairedCall(c));
  EXPECT_FALSE(alice_events_.Has("left bob"));
  EXPECT_FALSE(bob_events_.Has("left alice"));
  EXPECT_EQ(0, recorder_.foreign_frames());
  EXPECT_GT(relayed_.lost, 0u);
  ASSERT_TRUE(counters_.found) << "bob decodes no remote audio";
  EXPECT_GT(counters_.normal_decodes, 0);

  const std::vector<int16_t> received = recorder_.samples();
  const std::vector<int16_t> source = pump_->pushed();
  // Alice's audio, not silence: its level is at least a quarter of the
  // source's.
  auto mean_square = [](const std::vector<int16_t>& v) {
    double sum = 0;
    for (int16_t x : v)
      sum += static_cast<double>(x) * x;
    return v.empty() ? 0.0 : sum / v.size();
  };
  EXPECT_GT(mean_square(received), mean_square(source) / 16);
  double score = 0;
  const double segmental =
      cs::PlayedSegmentalSnrDb(source, received, kRate, &score);
  std::printf(
      "%.0f %% loss: segmental SNR %.1f dB (floor %.1f dB), aligned with "
      "correlation %.3f\n",
      c.loss * 100, segmental, c.segmental_snr_floor_db, score);
  RecordProperty("segmental_snr_db", std::to_string(segmental));
  EXPECT_GT(segmental, c.segmental_snr_floor_db);
  const double concealed_share =
      static_cast<double>(counters_.concealed_samples) /
      std::max<size_t>(1, received.size());
  std::printf(
      "%.0f %% loss: %.1f %% of the audio concealed (ceiling %.0f %%)\n",
      c.loss * 100, 100 * concealed_share, 100 * c.concealed_share_ceiling);
  RecordProperty("concealed_share", std::to_string(concealed_share));
  EXPECT_LT(concealed_share, c.concealed_share_ceiling);
}

INSTANTIATE_TEST_SUITE_P(LossAndJitter,
                         ImpairedCallAudioTest,
                         ::testing::Values(ImpairedCase{0.10, 2.0, 0.08},
                                           ImpairedCase{0.30, 2.0, 0.12}),
                         [](const ::testing::TestParamInfo<ImpairedCase>& i) {
                           return "Loss" + std::to_string(static_cast<int>(
                                               i.param.loss * 100 + 0.5));
                         });

// At 10 % loss bob's decoder conceals the lost packets: concealment
// episodes and samples are counted as concealment of speech.
TEST_F(ImpairedCallAudioTest, LossIsConcealed) {
  ASSERT_NO_FATAL_FAILURE(RunImpairedCall(ImpairedCase{0.10, 0.0, 1.0}));
  ASSERT_TRUE(counters_.found) << "bob decodes no remote audio";
  EXPECT_GT(counters_.concealed_samples, 0);
  EXPECT_GT(counters_.conceal_episodes, 0);
}

// At 10 % loss recovery works: bob's engine asks for the lost packets
// (NACK), alice's engine sends them again and the service forwards them,
// and bob's NACK tracker sees them arrive: at least kRecoveredShare as many
// as the relay dropped both ways (its drops include bob's own reports and
// requests; runs on a loaded two-core machine see 0.41 to 0.64, and none
// arrive when alice's engine ignores the NACKs). Without RTX negotiated for
// audio alice resends with her own sequence numbers, which the service
// takes although its SRTP session already saw them.
TEST_F(ImpairedCallAudioTest, LossIsRecovered) {
  constexpr double kRecoveredShare = 0.25;
  ASSERT_NO_FATAL_FAILURE(RunImpairedCall(ImpairedCase{0.10, 0.0, 1.0}));
  ASSERT_TRUE(counters_.found) << "bob decodes no remote audio";
  ASSERT_GT(relayed_.lost, 0u);
  const double recovered_share =
      static_cast<double>(counters_.retransmissions_arrived) / relayed_.lost;
  std::printf("10 %% loss: %.2f retransmissions arrived per datagram lost\n",
              recovered_share);
  RecordProperty("recovered_share", std::to_string(recovered_share));
  EXPECT_GT(counters_.nack_requested, 0);
  EXPECT_GT(resent_, 0) << "alice resent nothing";
  EXPECT_GE(recovered_share, kRecoveredShare);
}

// In-band FEC follows the loss bob's receiver reports: alice's stream
// negotiated Opus FEC ("useinbandfec=1"); her first packets (half a second,
// sent from her publish on, before any report of bob's) carry none, as no
// loss is expected and Opus spends nothing on it; once bob's reports tell
// her of the 10 % loss her speech packets do (55 to 90 of the last 100 in
// runs: the program's pauses carry none). How many frames bob's
// decoder took from it is printed: his NACKs bring most lost packets back
// before their playout, which then needs no FEC.
TEST_F(ImpairedCallAudioTest, InBandFecFollowsTheReportedLoss) {
  ASSERT_NO_FATAL_FAILURE(RunImpairedCall(ImpairedCase{0.10, 0.0, 1.0}));
  ASSERT_TRUE(counters_.found) << "bob decodes no remote audio";
  const SentSummary sent = Summarise(AlicePackets());
  ASSERT_GT(sent.payloads.size(), 200u);
  // The packets in sending order.
  std::vector<bool> has_fec;
  for (const auto& entry : sent.payloads) {
    has_fec.push_back(
        nbr::OpusPacketHasFec(nbr::kAudioCodecOpus, entry.second.data(),
                              static_cast<int>(entry.second.size())));
  }
  int first = 0;
  int last = 0;
  for (size_t i = 0; i < has_fec.size(); ++i) {
    if (i < 25)
      first += has_fec[i] ? 1 : 0;
    if (i + 100 >= has_fec.size())
      last += has_fec[i] ? 1 : 0;
  }
  std::printf(
      "in-band FEC: %d of the first 25 and %d of the last 100 packets alice "
      "sent carry it; bob decoded %lld frames from it\n",
      first, last, static_cast<long long>(counters_.fec_decodes));
  EXPECT_EQ(0, first);
  EXPECT_GT(last, 25);
}

}  // namespace call_audio_test
}  // namespace e2e
