// Media from us into a decoder nobody here wrote: one of our peer
// connections, made by the factory over a real audio engine on real
// signaling, worker and network threads, answers a python3-aiortc offer of
// recvonly sections over 127.0.0.1 (SDP as JSON lines on the peer's standard
// input and output). PCM pushed into the audio engine's external recording
// device is encoded as Opus by the engine's input stream and sent by the
// audio send pipeline; aiortc decodes it and finds the pushed tone's
// frequency by an FFT of its decoded PCM, and its receiver's statistics
// show what arrived and that nothing was lost on loopback.
#include <unistd.h>

#include <json/json.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/net/encryption/nbr_net_encryption_node.h"
#include "media_engine/net/fec/nbr_net_fec_generator_node.h"
#include "pc/media_stream/audio_options.h"
#include "pc/peer_connection/nbr_peer_connection.h"
#include "pc/peer_connection/peer_connection_factory.h"
#include "pc/sdp/jsep_ice_candidate.h"
#include "pc/sdp/jsep_session_description.h"
#include "pc/sdp/webrtc_sdp.h"
#include "tests/pc/ice_peer_process.h"
#include "tests/pc/p2p_transport_channel_test_util.h"
#include "tests/pc/port_test_util.h"

namespace vexo {
namespace nbr_peer_connection_aiortc_send_test {

constexpr int kRate = 48000;
constexpr size_t kBlock = 480;  // 10 ms mono at 48 kHz
constexpr double kToneHz = 1000;
// How much decoded sound aiortc analyses, past its first 200 ms.
constexpr int kAudioMs = 1000;

struct SendShared {
  std::mutex mutex;
  std::condition_variable changed;
};

class SendObserver : public PeerConnectionObserver {
 public:
  explicit SendObserver(SendShared* shared) : shared_(shared) {}
  void OnPeerConnectionStateChanged(int32_t state) override {
    Add("pc:" + std::to_string(state));
  }
  void OnIceGatheringStateChanged(int32_t state) override {
    Add("gathering:" + std::to_string(state));
  }
  void OnCandidateGathered(const IceCandidateInterface* candidate) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    candidates.emplace_back(candidate->sdp_mid(),
                            SdpSerializeCandidate(*candidate));
    shared_->changed.notify_all();
  }
  bool Saw(const std::string& event) const {
    for (const std::string& e : events) {
      if (e == event)
        return true;
    }
    return false;
  }
  // Guarded by the shared lock.
  std::vector<std::string> events;
  std::vector<std::pair<std::string, std::string>> candidates;

 private:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    events.push_back(event);
    shared_->changed.notify_all();
  }
  SendShared* shared_;
};

class SendCreateObserver : public CreateSessionDescriptionObserver {
 public:
  explicit SendCreateObserver(SendShared* shared) : shared_(shared) {}
  void OnSuccess(SessionDescriptionInterface* desc) override {
    std::unique_ptr<SessionDescriptionInterface> owned(desc);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    owned->ToString(&sdp);
    done = true;
    shared_->changed.notify_all();
  }
  void OnFailure(RTCError error) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    failure = error.message();
    done = true;
    shared_->changed.notify_all();
  }
  bool done = false;
  std::string sdp;
  std::string failure;

 private:
  SendShared* shared_;
};

class SendSetObserver : public SetSessionDescriptionObserver {
 public:
  explicit SendSetObserver(SendShared* shared) : shared_(shared) {}
  void OnSuccess() override { Finish("ok"); }
  void OnFailure(RTCError error) override {
    Finish(std::string("failed: ") + error.message());
  }
  std::string outcome;

 private:
  void Finish(const std::string& text) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    outcome = text;
    shared_->changed.notify_all();
  }
  SendShared* shared_;
};

bool SendParseJson(const std::string& text, Json::Value* value) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), value, &errors);
}

// One 10 ms block of a sine of `hz` at 48 kHz mono, from sample `start`.
std::vector<int16_t> SendToneBlock(size_t start, double hz) {
  std::vector<int16_t> block(kBlock);
  for (size_t i = 0; i < kBlock; ++i) {
    block[i] = static_cast<int16_t>(
        8000 *
        std::sin(2 * M_PI * hz * static_cast<double>(start + i) / kRate));
  }
  return block;
}

class NBRPeerConnectionAiortcSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, access("/usr/bin/python3", X_OK))
        << "/usr/bin/python3 is missing: run scripts/install_deps.sh";
    ASSERT_EQ(0, system("/usr/bin/python3 -c 'import aiortc, numpy' "
                        "2>/dev/null"))
        << "python3-aiortc is missing: run scripts/install_deps.sh";
    // The send pipeline's FEC generator and encryption stage come from
    // these factories, as the engine factory installs them; without them
    // the audio send pipeline cannot link to the transport.
    nbr::InstallFecNodeFactories();
    nbr::InstallEncryptionNodeFactories();
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
    audio_ = VexoAudioEngineImp::create_engine();
    ASSERT_TRUE(audio_);
    // The voice chain is off: its noise suppressor takes a stationary tone
    // for noise and would shape what aiortc hears.
    audio_->audio_context()->audio_input_pipeline_context.enable_sw_apm = false;
    network_ = rtc::Thread::CreateWithSocketServer();
    worker_ = rtc::Thread::Create();
    signaling_ = rtc::Thread::Create();
    ASSERT_TRUE(network_->Start());
    ASSERT_TRUE(worker_->Start());
    ASSERT_TRUE(signaling_->Start());
    socket_factory_ =
        std::make_unique<BasicPacketSocketFactory>(network_.get());
    loopback_.reset(port_test_util::NewLoopbackNetwork());
    ::VaeEngine* engine_face = audio_;
    auto engine = std::make_unique<nbr::NBRMediaEngine>(
        signaling_.get(), network_.get(), worker_.get(), nullptr, nullptr,
        engine_face, nbr::NBRMediaEngineOptions());
    factory_ = CreatePeerConnectionFactory(
        network_.get(), worker_.get(), signaling_.get(), nullptr,
        FactoryOptions(), std::weak_ptr<void>(), engine_face,
        std::move(engine));
    ASSERT_TRUE(factory_);
    PeerConnectionDependencies dependencies(&observer_);
    dependencies.allocator =
        std::make_unique<p2p_channel_test_util::LoopbackUdpAllocator>(
            network_.get(), socket_factory_.get(), loopback_.get());
    RTCConfiguration configuration;
    configuration.sdp_semantics = 1;  // Unified Plan, aiortc's mids
    configuration.bundle_mode = 1;
    pc_ =
        factory_->CreatePeerConnection(configuration, std::move(dependencies));
    ASSERT_TRUE(pc_);
  }
  void TearDown() override {
    peer_.WriteLine("{\"type\": \"bye\"}");
    peer_.Stop();
    if (pc_)
      pc_->Close();
    pc_ = nullptr;
    audio_track_ = nullptr;
    factory_ = nullptr;
    if (signaling_) {
      signaling_->Stop();
      worker_->Stop();
      network_->Stop();
    }
    if (audio_)
      VexoAudioEngineImp::destroy_engine(audio_);
  }

  // Waits, bounded, until `done` holds under the shared lock. The bound
  // only keeps a broken run from hanging; nothing is timed.
  template <typename Pred>
  bool WaitFor(Pred done) {
    std::unique_lock<std::mutex> lock(shared_.mutex);
    return shared_.changed.wait_for(lock, std::chrono::seconds(60), done);
  }

  // The peer's JSON lines read so far.
  std::vector<Json::Value> PeerLines(int wait_ms) {
    std::vector<Json::Value> lines;
    std::istringstream in(peer_.ReadOutput(wait_ms));
    std::string line;
    while (std::getline(in, line)) {
      Json::Value value;
      if (!line.empty() && line[0] == '{' && SendParseJson(line, &value) &&
          value.isObject())
        lines.push_back(value);
    }
    return lines;
  }
  // The first line with `key` == `value`, or null once the peer reported an
  // error, exited or 60 s passed.
  Json::Value WaitForPeerLine(const std::string& key,
                              const std::string& value) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && !peer_.Exited()) {
      for (const Json::Value& line : PeerLines(100)) {
        if (line.get(key, "").asString() == value)
          return line;
        if (line.get("event", "").asString() == "error")
          return Json::Value();
      }
    }
    return Json::Value();
  }
  // Every stats line the peer printed since the last call to this.
  std::vector<Json::Value> NewStatsLines() {
    std::vector<Json::Value> found;
    int seen = 0;
    for (const Json::Value& line : PeerLines(0)) {
      if (line.get("event", "").asString() == "stats" && seen++ >= stats_seen_)
        found.push_back(line);
    }
    stats_seen_ = seen;
    return found;
  }

  std::string Apply(bool local,
                    const std::string& type,
                    const std::string& sdp) {
    SdpParseError error;
    std::unique_ptr<SessionDescriptionInterface> desc =
        CreateSessionDescription(type, sdp, &error);
    if (!desc)
      return "parse: " + error.description + " in " + error.line;
    rtc::scoped_refptr<SendSetObserver> observer(
        new rtc::RefCountedObject<SendSetObserver>(&shared_));
    if (local)
      pc_->SetLocalDescription(observer.get(), desc.release());
    else
      pc_->SetRemoteDescription(observer.get(), desc.release(), "");
    EXPECT_TRUE(WaitFor([&] { return !observer->outcome.empty(); }));
    std::lock_guard<std::mutex> lock(shared_.mutex);
    return observer->outcome;
  }

  // Starts the peer with recvonly sections of `kinds`, takes its offer,
  // adds our tracks and sends back our answer with every candidate we
  // gathered after the mid line of its section.
  void Negotiate(const std::string& kinds, int video_frames) {
    ASSERT_TRUE(peer_.Start(
        {"/usr/bin/python3",
         std::string(VEXO_TEST_DATA_DIR) + "/pc/aiortc_receive_peer.py", kinds,
         std::to_string(kAudioMs), std::to_string(video_frames)}));
    const Json::Value offer = WaitForPeerLine("type", "offer");
    ASSERT_TRUE(offer.isObject()) << peer_.output();
    ASSERT_EQ("ok", Apply(false, "offer", offer["sdp"].asString()));
    if (kinds.find("audio") != std::string::npos) {
      audio_track_ = factory_->CreateAudioTrack(
          "tone", factory_->CreateAudioSource(AudioOptions()));
      ASSERT_TRUE(audio_track_);
      ASSERT_TRUE(pc_->AddTrack(audio_track_, {"ours"}).ok());
    }
    rtc::scoped_refptr<SendCreateObserver> create(
        new rtc::RefCountedObject<SendCreateObserver>(&shared_));
    pc_->CreateAnswer(create.get(), OfferAnswerOptions());
    ASSERT_TRUE(WaitFor([&] { return create->done; }));
    ASSERT_EQ("", create->failure);
    ASSERT_EQ("ok", Apply(true, "answer", create->sdp));
    ASSERT_TRUE(WaitFor([&] { return observer_.Saw("gathering:2"); }));
    std::map<std::string, std::string> lines_of_mid;
    {
      std::lock_guard<std::mutex> lock(shared_.mutex);
      ASSERT_FALSE(observer_.candidates.empty());
      for (const auto& c : observer_.candidates)
        lines_of_mid[c.first] += "a=" + c.second + "\r\n";
    }
    std::istringstream in(create->sdp);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      answer_ += line + "\r\n";
      if (line.compare(0, 6, "a=mid:") == 0) {
        auto it = lines_of_mid.find(line.substr(6));
        if (it != lines_of_mid.end())
          answer_ += it->second + "a=end-of-candidates\r\n";
      }
    }
    Json::Value message;
    message["type"] = "answer";
    message["sdp"] = answer_;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    peer_.WriteLine(Json::writeString(writer, message));
    ASSERT_TRUE(WaitForPeerLine("state", "connected").isObject())
        << peer_.output() << "\n"
        << answer_;
    ASSERT_TRUE(WaitFor([&] { return observer_.Saw("pc:2"); }));
  }

  // Starts the engine's external recording device: the device switch runs
  // on the device thread after the worker's task, so it is started until
  // the engine takes 10 ms of silence (bounded by 20 s).
  bool StartRecordingDevice() {
    std::vector<int16_t> silence(kBlock, 0);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      audio_->sync_worker();
      audio_->get_devices_num(1);
      audio_->device_manager()->start_device(1);
      if (PushBlock(&silence))
        return true;
    }
    return false;
  }
  bool PushBlock(std::vector<int16_t>* block) {
    VaeAudioBuffer push;
    push.payload = reinterpret_cast<uint8_t*>(block->data());
    push.length = block->size() * sizeof(int16_t);
    push.capacity = push.length;
    push.format.sample_rate = kRate;
    push.format.channel_num = 1;
    push.format.codec_type = 10000;  // PCM
    return audio_->push_external_record_frame(&push) == 0;
  }

  SendShared shared_;
  SendObserver observer_{&shared_};
  VexoAudioEngineImp* audio_ = nullptr;
  ice_peer_process::PeerProcess peer_;
  std::string answer_;
  int stats_seen_ = 0;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<rtc::Thread> signaling_;
  std::unique_ptr<BasicPacketSocketFactory> socket_factory_;
  std::unique_ptr<rtc::Network> loopback_;
  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
  rtc::scoped_refptr<PeerConnectionInterface> pc_;
  rtc::scoped_refptr<AudioTrackInterface> audio_track_;
};

TEST_F(NBRPeerConnectionAiortcSendTest, AiortcDecodesOurOpusTone) {
  Negotiate("audio", 0);
  ASSERT_NE(std::string::npos, answer_.find(" opus/48000/2")) << answer_;
  ASSERT_TRUE(StartRecordingDevice());
  // A microphone's pace: the capture path keeps only a few frames in
  // flight and drops the oldest of a burst, so blocks go in every 10 ms of
  // the media clock until aiortc has decoded enough (bounded by 30 s of
  // sound).
  Json::Value audio;
  size_t at = 0;
  auto next = std::chrono::steady_clock::now();
  for (int block = 0; block < 3000 && audio.isNull(); ++block) {
    std::vector<int16_t> samples = SendToneBlock(at, kToneHz);
    ASSERT_TRUE(PushBlock(&samples)) << block;
    at += kBlock;
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
    if (block % 10 == 9) {
      for (const Json::Value& line : PeerLines(0)) {
        if (line.get("event", "").asString() == "audio")
          audio = line;
        ASSERT_NE("error", line.get("event", "").asString()) << line;
      }
    }
  }
  if (!audio.isObject()) {
    // What aiortc's receiver saw, for the failure message.
    peer_.WriteLine("{\"type\": \"stats\"}");
    WaitForPeerLine("event", "stats");
  }
  ASSERT_TRUE(audio.isObject()) << peer_.output() << "\n" << answer_;
  // An FFT over 1 s resolves 1 Hz; Opus keeps a pure tone's pitch.
  EXPECT_NEAR(kToneHz, audio["frequency"].asDouble(), 5) << audio;
  // The pushed amplitude 8000 has an RMS of 5657; the codec keeps most.
  EXPECT_GT(audio["rms"].asDouble(), 2000) << audio;
  EXPECT_EQ(48000, audio["rate"].asInt()) << audio;

  peer_.WriteLine("{\"type\": \"stats\"}");
  ASSERT_TRUE(WaitForPeerLine("event", "stats").isObject()) << peer_.output();
  const std::vector<Json::Value> stats = NewStatsLines();
  ASSERT_EQ(1u, stats.size()) << peer_.output();
  EXPECT_EQ("audio", stats[0]["kind"].asString());
  // At least the 1.2 s decoded, in 20 ms packets.
  EXPECT_GE(stats[0]["packetsReceived"].asInt(), 60) << stats[0];
  EXPECT_EQ(0, stats[0]["packetsLost"].asInt()) << stats[0];
  std::cout << "aiortc decoded " << audio << " and reports " << stats[0]
            << std::endl;
}

}  // namespace nbr_peer_connection_aiortc_send_test
}  // namespace vexo
