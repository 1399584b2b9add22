// The statistics report of a real call: one of our peer connections, made
// by the factory on real signaling, worker and network threads, answers a
// python3-aiortc offer over 127.0.0.1 (SDP as JSON lines on the peer's
// standard input and output; our candidates go in the answer, as aiortc
// does not trickle). Once ICE and DTLS are up, our report is checked
// against independent sources: the certificate fingerprints against
// `openssl x509 -fingerprint -sha256` of the certificates aiortc saw in the
// DTLS handshake, the candidates against both SDP texts, and the candidate
// pairs, candidates, transports and certificates against each other.
#include <unistd.h>

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/media/vae_audio_types.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "pc/peer_connection/nbr_peer_connection.h"
#include "pc/peer_connection/peer_connection_factory.h"
#include "pc/sdp/jsep_ice_candidate.h"
#include "pc/sdp/jsep_session_description.h"
#include "pc/sdp/webrtc_sdp.h"
#include "tests/pc/ice_peer_process.h"
#include "tests/pc/p2p_transport_channel_test_util.h"
#include "tests/pc/port_test_util.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace nbr_peer_connection_aiortc_stats_test {

struct AsShared {
  std::mutex mutex;
  std::condition_variable changed;
};

// Our side's notifications and gathered candidates (mid, text).
class AsObserver : public PeerConnectionObserver {
 public:
  explicit AsObserver(AsShared* shared) : shared_(shared) {}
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
  AsShared* shared_;
};

class AsCreateObserver : public CreateSessionDescriptionObserver {
 public:
  explicit AsCreateObserver(AsShared* shared) : shared_(shared) {}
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
  AsShared* shared_;
};

class AsSetObserver : public SetSessionDescriptionObserver {
 public:
  explicit AsSetObserver(AsShared* shared) : shared_(shared) {}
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
  AsShared* shared_;
};

class AsStatsCallback : public StatsReportCallback {
 public:
  explicit AsStatsCallback(AsShared* shared) : shared_(shared) {}
  void OnStatsDelivered(
      const rtc::scoped_refptr<const RTCStatsReport>& delivered) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    report = delivered;
    shared_->changed.notify_all();
  }
  rtc::scoped_refptr<const RTCStatsReport> report;

 private:
  AsShared* shared_;
};

// The value of every SDP line that starts with `prefix`.
std::vector<std::string> AsSdpValues(const std::string& sdp,
                                     const std::string& prefix) {
  std::istringstream lines(sdp);
  std::string line;
  std::vector<std::string> values;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.compare(0, prefix.size(), prefix) == 0)
      values.push_back(line.substr(prefix.size()));
  }
  return values;
}

// "ip port" of each candidate line of `sdp`.
std::set<std::string> AsCandidateAddresses(const std::string& sdp) {
  std::set<std::string> addresses;
  for (const std::string& value : AsSdpValues(sdp, "a=candidate:")) {
    std::istringstream words(value);
    std::string foundation, component, protocol, priority, ip, port;
    words >> foundation >> component >> protocol >> priority >> ip >> port;
    addresses.insert(ip + " " + port);
  }
  return addresses;
}

std::string AsUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The SHA-256 fingerprint openssl computes of a PEM certificate
// ("AB:CD:..."), or "openssl failed: <output>".
std::string AsOpensslFingerprint(const std::string& pem) {
  std::string path_buffer = vexo_test::TempRoot() + "/corvane_cert_XXXXXX";
  char* path = path_buffer.data();
  int fd = mkstemp(path);
  if (fd < 0)
    return "openssl failed: no temporary file";
  const bool written =
      write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
  close(fd);
  std::string output;
  if (written) {
    const std::string command =
        std::string("openssl x509 -noout -fingerprint -sha256 -in ") + path +
        " 2>&1";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buf[512];
      size_t n;
      while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0)
        output.append(buf, n);
      pclose(pipe);
    }
  }
  unlink(path);
  const size_t equals = output.find('=');
  if (equals == std::string::npos)
    return "openssl failed: " + output;
  std::string value = output.substr(equals + 1);
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
    value.pop_back();
  return AsUpper(value);
}

// The base64 body of a PEM certificate, without line breaks.
std::string AsPemBody(const std::string& pem) {
  std::istringstream lines(pem);
  std::string line;
  std::string body;
  while (std::getline(lines, line)) {
    if (line.compare(0, 5, "-----") != 0)
      body += line;
  }
  return body;
}

bool AsParseStrict(const std::string& text, Json::Value* value) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  // Track objects carry a few member names twice by design (two members of
  // one name, each written when defined); everything else stays strict.
  builder.settings_["rejectDupKeys"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), value, &errors);
}

// The audio engine's supported formats: PCMU at 8 kHz mono and Opus at
// 48 kHz stereo, so that our answer has codecs aiortc also offers.
class AsAudioEngine : public VaeEngine {
 public:
  VexoAudioOutputStream* create_output_stream(const std::string&) override {
    return nullptr;
  }
  void destroy_output_stream(VexoAudioOutputStream*) override {}
  size_t get_parameter_size(int32_t parameter) override {
    return parameter == kVaeParameterSupportedFormats
               ? 2 * kVaeSupportedFormatEntrySize
               : 0;
  }
  int32_t get_parameter(int32_t parameter, void* data, size_t size) override {
    if (parameter != kVaeParameterSupportedFormats ||
        size < 2 * kVaeSupportedFormatEntrySize)
      return -1;
    // Entry fields: sample rate, channels, bitrate, ..., codec id (8th).
    const int32_t formats[2][9] = {{8000, 1, 64000, 0, 20, 5, -1, 10003, 0},
                                   {48000, 2, 32000, 0, 20, 5, -1, 10001, 0}};
    memcpy(data, formats, sizeof(formats));
    return 0;
  }
};

class NBRPeerConnectionAiortcStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, access("/usr/bin/python3", X_OK))
        << "/usr/bin/python3 is missing: run scripts/install_deps.sh";
    ASSERT_EQ(0, system("/usr/bin/python3 -c 'import aiortc' 2>/dev/null"))
        << "python3-aiortc is missing: run scripts/install_deps.sh";
    ASSERT_EQ(0, system("openssl version >/dev/null 2>&1"))
        << "openssl is missing: run scripts/install_deps.sh";
    network_ = rtc::Thread::CreateWithSocketServer();
    worker_ = rtc::Thread::Create();
    signaling_ = rtc::Thread::Create();
    ASSERT_TRUE(network_->Start());
    ASSERT_TRUE(worker_->Start());
    ASSERT_TRUE(signaling_->Start());
    socket_factory_ =
        std::make_unique<BasicPacketSocketFactory>(network_.get());
    loopback_.reset(port_test_util::NewLoopbackNetwork());
    auto engine = std::make_unique<nbr::NBRMediaEngine>(
        signaling_.get(), network_.get(), worker_.get(), nullptr, nullptr,
        &audio_engine_, nbr::NBRMediaEngineOptions());
    factory_ = CreatePeerConnectionFactory(
        network_.get(), worker_.get(), signaling_.get(), nullptr,
        FactoryOptions(), std::weak_ptr<void>(), nullptr, std::move(engine));
    ASSERT_TRUE(factory_);
    PeerConnectionDependencies dependencies(&observer_);
    dependencies.allocator =
        std::make_unique<p2p_channel_test_util::LoopbackUdpAllocator>(
            network_.get(), socket_factory_.get(), loopback_.get());
    // Unified Plan: the transports are named by aiortc's mids.
    RTCConfiguration configuration;
    configuration.sdp_semantics = 1;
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
    factory_ = nullptr;
    if (signaling_) {
      signaling_->Stop();
      worker_->Stop();
      network_->Stop();
    }
  }

  // Waits, bounded, until `done` holds under the shared lock. The bound
  // only keeps a broken run from hanging; nothing is timed.
  template <typename Pred>
  bool WaitFor(Pred done) {
    std::unique_lock<std::mutex> lock(shared_.mutex);
    return shared_.changed.wait_for(lock, std::chrono::seconds(60), done);
  }

  // The peer's JSON lines read so far.
  std::vector<Json::Value> PeerLines() {
    std::vector<Json::Value> lines;
    std::istringstream in(peer_.ReadOutput(100));
    std::string line;
    while (std::getline(in, line)) {
      Json::Value value;
      if (AsParseStrict(line, &value) && value.isObject())
        lines.push_back(value);
    }
    return lines;
  }
  // The first line with `key` == `value` (bounded wait), or null.
  Json::Value WaitForPeerLine(const std::string& key,
                              const std::string& value) {
    for (int round = 0; round < 600 && !peer_.Exited(); ++round) {
      for (const Json::Value& line : PeerLines()) {
        if (line.get(key, "").asString() == value)
          return line;
        if (line.get("event", "").asString() == "error")
          return Json::Value();
      }
    }
    return Json::Value();
  }

  std::string Apply(bool local,
                    const std::string& type,
                    const std::string& sdp) {
    SdpParseError error;
    std::unique_ptr<SessionDescriptionInterface> desc =
        CreateSessionDescription(type, sdp, &error);
    if (!desc)
      return "parse: " + error.description + " in " + error.line;
    rtc::scoped_refptr<AsSetObserver> observer(
        new rtc::RefCountedObject<AsSetObserver>(&shared_));
    if (local)
      pc_->SetLocalDescription(observer.get(), desc.release());
    else
      pc_->SetRemoteDescription(observer.get(), desc.release(), "");
    EXPECT_TRUE(WaitFor([&] { return !observer->outcome.empty(); }));
    std::lock_guard<std::mutex> lock(shared_.mutex);
    return observer->outcome;
  }

  // Answers aiortc's offer; the answer sent back carries every candidate
  // we gathered, after the mid line of its section.
  void AnswerOffer(const std::string& offer) {
    ASSERT_EQ("ok", Apply(false, "offer", offer));
    rtc::scoped_refptr<AsCreateObserver> create(
        new rtc::RefCountedObject<AsCreateObserver>(&shared_));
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
  }

  rtc::scoped_refptr<const RTCStatsReport> GetStats() {
    rtc::scoped_refptr<AsStatsCallback> callback(
        new rtc::RefCountedObject<AsStatsCallback>(&shared_));
    pc_->GetStats(callback.get());
    EXPECT_TRUE(WaitFor([&] { return callback->report != nullptr; }));
    std::lock_guard<std::mutex> lock(shared_.mutex);
    return callback->report;
  }

  AsShared shared_;
  AsObserver observer_{&shared_};
  AsAudioEngine audio_engine_;
  ice_peer_process::PeerProcess peer_;
  std::string answer_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<rtc::Thread> signaling_;
  std::unique_ptr<BasicPacketSocketFactory> socket_factory_;
  std::unique_ptr<rtc::Network> loopback_;
  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
  rtc::scoped_refptr<PeerConnectionInterface> pc_;
};

TEST_F(NBRPeerConnectionAiortcStatsTest, ReportOfACallMatchesBothPeers) {
  ASSERT_TRUE(
      peer_.Start({"/usr/bin/python3", std::string(VEXO_TEST_DATA_DIR) +
                                           "/pc/aiortc_stats_peer.py"}));
  const Json::Value offer_line = WaitForPeerLine("type", "offer");
  ASSERT_TRUE(offer_line.isObject()) << peer_.output();
  const std::string offer = offer_line["sdp"].asString();
  AnswerOffer(offer);
  const Json::Value connected = WaitForPeerLine("event", "connected");
  ASSERT_TRUE(connected.isObject()) << peer_.output() << "\n" << answer_;
  ASSERT_TRUE(WaitFor([&] { return observer_.Saw("pc:2"); }));

  // The certificates as the handshake showed them, fingerprinted by
  // openssl; aiortc's is also the one its offer announced.
  const std::string theirs =
      AsOpensslFingerprint(connected["local_certificate"].asString());
  const std::string ours =
      AsOpensslFingerprint(connected["remote_certificate"].asString());
  ASSERT_EQ(std::string::npos, theirs.find("failed")) << theirs;
  ASSERT_EQ(std::string::npos, ours.find("failed")) << ours;
  EXPECT_EQ(theirs, AsOpensslFingerprint(offer_line["certificate"].asString()));
  ASSERT_EQ(1u, AsSdpValues(offer, "a=fingerprint:sha-256 ").size());
  EXPECT_EQ(theirs, AsUpper(AsSdpValues(offer, "a=fingerprint:sha-256 ")[0]));
  EXPECT_NE(theirs, ours);

  rtc::scoped_refptr<const RTCStatsReport> report = GetStats();
  ASSERT_TRUE(report);
  const std::string json = report->ToJson();
  Json::Value objects;
  ASSERT_TRUE(AsParseStrict(json, &objects)) << json;
  ASSERT_TRUE(objects.isArray()) << json;
  std::map<std::string, Json::Value> by_id;
  std::map<std::string, std::vector<Json::Value>> by_type;
  for (const Json::Value& object : objects) {
    by_id[object["id"].asString()] = object;
    by_type[object["type"].asString()].push_back(object);
  }
  auto object_of = [&](const Json::Value& id) -> const Json::Value* {
    auto it = by_id.find(id.asString());
    return it == by_id.end() ? nullptr : &it->second;
  };
  ASSERT_TRUE(by_id.count("RTCPeerConnection")) << json;
  // The media engine's statistics record reached the collector.
  EXPECT_TRUE(by_id.count("RTCPerformance")) << json;

  // Transports: each names its two certificates, ours and aiortc's, whose
  // fingerprints openssl confirms and whose base64 text is the very
  // certificate of the handshake.
  ASSERT_FALSE(by_type["transport"].empty()) << json;
  int selected = 0;
  for (const Json::Value& transport : by_type["transport"]) {
    EXPECT_EQ("connected", transport["dtlsState"].asString()) << transport;
    const Json::Value* local = object_of(transport["localCertificateId"]);
    const Json::Value* remote = object_of(transport["remoteCertificateId"]);
    ASSERT_TRUE(local) << transport;
    ASSERT_TRUE(remote) << transport;
    EXPECT_EQ("certificate", (*local)["type"].asString());
    EXPECT_EQ(ours, AsUpper((*local)["fingerprint"].asString()));
    EXPECT_EQ("sha-256", (*local)["fingerprintAlgorithm"].asString());
    EXPECT_EQ(AsPemBody(connected["remote_certificate"].asString()),
              (*local)["base64Certificate"].asString());
    EXPECT_EQ(theirs, AsUpper((*remote)["fingerprint"].asString()));
    EXPECT_EQ(AsPemBody(connected["local_certificate"].asString()),
              (*remote)["base64Certificate"].asString());
    if (transport.isMember("selectedCandidatePairId")) {
      ++selected;
      const Json::Value* pair = object_of(transport["selectedCandidatePairId"]);
      ASSERT_TRUE(pair) << transport;
      EXPECT_EQ(transport["id"], (*pair)["transportId"]);
      // Every ping, consent checks on the selected pair included, marks a
      // pair in progress until its response: the selected pair is writable
      // and either answered or awaiting its latest answer.
      const std::string state = (*pair)["state"].asString();
      EXPECT_TRUE(state == "succeeded" || state == "in-progress") << *pair;
      EXPECT_TRUE((*pair)["writable"].asBool()) << *pair;
    }
  }
  EXPECT_GE(selected, 1) << json;

  // Candidate pairs and candidates name each other and their transport;
  // addresses are those of the two SDP texts.
  const std::set<std::string> their_addresses = AsCandidateAddresses(offer);
  const std::set<std::string> our_addresses = AsCandidateAddresses(answer_);
  ASSERT_FALSE(by_type["candidate-pair"].empty()) << json;
  for (const Json::Value& pair : by_type["candidate-pair"]) {
    const Json::Value* transport = object_of(pair["transportId"]);
    ASSERT_TRUE(transport) << pair;
    EXPECT_EQ("transport", (*transport)["type"].asString());
    const Json::Value* local = object_of(pair["localCandidateId"]);
    const Json::Value* remote = object_of(pair["remoteCandidateId"]);
    ASSERT_TRUE(local) << pair;
    ASSERT_TRUE(remote) << pair;
    EXPECT_EQ("local-candidate", (*local)["type"].asString());
    EXPECT_EQ("remote-candidate", (*remote)["type"].asString());
    EXPECT_EQ(pair["transportId"], (*local)["transportId"]);
    EXPECT_EQ(pair["transportId"], (*remote)["transportId"]);
    EXPECT_EQ("RTCIceCandidatePair_" + (*local)["id"].asString().substr(16) +
                  "_" + (*remote)["id"].asString().substr(16),
              pair["id"].asString());
    const std::string local_address = (*local)["ip"].asString() + " " +
                                      std::to_string((*local)["port"].asInt());
    EXPECT_TRUE(our_addresses.count(local_address)) << local_address;
    // A peer-reflexive remote candidate is learnt from a check, not the SDP.
    if ((*remote)["candidateType"].asString() != "prflx") {
      const std::string remote_address =
          (*remote)["ip"].asString() + " " +
          std::to_string((*remote)["port"].asInt());
      EXPECT_TRUE(their_addresses.count(remote_address)) << remote_address;
    }
  }

  // Codecs: the media engine records the codecs of every track it adds;
  // each payload type with its name and clock rate is one of the
  // negotiated SDP's.
  EXPECT_FALSE(by_type["codec"].empty()) << json;
  std::set<std::string> negotiated;
  for (const std::string& value : AsSdpValues(answer_, "a=rtpmap:"))
    negotiated.insert(AsUpper(value));
  for (const Json::Value& codec : by_type["codec"]) {
    const std::string mime = codec["mimeType"].asString();
    const std::string rtpmap = std::to_string(codec["payloadType"].asUInt()) +
                               " " + AsUpper(mime.substr(mime.find('/') + 1)) +
                               "/" +
                               std::to_string(codec["clockRate"].asUInt());
    bool found = false;
    for (const std::string& n : negotiated)
      found = found || n.compare(0, rtpmap.size(), rtpmap) == 0;
    EXPECT_TRUE(found) << rtpmap;
  }
}

}  // namespace nbr_peer_connection_aiortc_stats_test
}  // namespace vexo
