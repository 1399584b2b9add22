// A call between one of our peer connections and a python3-aiortc peer
// process that offers data channels (and optionally media), for the tests
// that drive such calls: our factory on real signaling, worker and network
// threads, host candidates on 127.0.0.1 only, SDP as JSON lines on the
// peer's standard input and output. Every wait is for an event, with a
// generous bound that only keeps a broken run from hanging.
#ifndef TESTS_PC_AIORTC_DATA_CHANNEL_CALL_H_
#define TESTS_PC_AIORTC_DATA_CHANNEL_CALL_H_

#include <unistd.h>

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "pc/api/peer_connection_interface.h"
#include "pc/data_channel/data_channel_interface.h"
#include "pc/peer_connection/peer_connection_factory.h"
#include "pc/sdp/jsep_ice_candidate.h"
#include "pc/sdp/jsep_session_description.h"
#include "pc/sdp/webrtc_sdp.h"
#include "pc/sdp/webrtc_session_description_factory.h"
#include "tests/pc/ice_peer_process.h"
#include "tests/pc/p2p_transport_channel_test_util.h"
#include "tests/pc/port_test_util.h"

namespace vexo {
namespace aiortc_data_channel_call {

struct ScShared {
  std::mutex mutex;
  std::condition_variable changed;
};

// What one of our channels saw: its states and messages ("text:..." or
// "binary:<hex>").
class ScChannelRecord : public DataChannelObserver {
 public:
  ScChannelRecord(ScShared* shared,
                  rtc::scoped_refptr<DataChannelInterface> channel)
      : shared_(shared), channel_(std::move(channel)) {}
  void OnStateChanged() override {
    Add("state:" + std::to_string(channel_->state()));
  }
  void OnMessageReceived(const DataBuffer& buffer) override {
    const std::string octets(reinterpret_cast<const char*>(buffer.data.data()),
                             buffer.data.size());
    if (!buffer.binary) {
      Add("text:" + octets);
      return;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : octets) {
      hex += kHex[c >> 4];
      hex += kHex[c & 15];
    }
    Add("binary:" + hex);
  }
  bool Saw(const std::string& event) const {
    for (const std::string& e : events)
      if (e == event)
        return true;
    return false;
  }
  DataChannelInterface* channel() const { return channel_.get(); }
  // Guarded by the shared lock.
  std::vector<std::string> events;

 private:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    events.push_back(event);
    shared_->changed.notify_all();
  }
  ScShared* shared_;
  rtc::scoped_refptr<DataChannelInterface> channel_;
};

class ScObserver : public PeerConnectionObserver {
 public:
  explicit ScObserver(ScShared* shared) : shared_(shared) {}
  void OnIceGatheringStateChanged(int32_t state) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    gathering_done = gathering_done || state == 2;
    shared_->changed.notify_all();
  }
  void OnCandidateGathered(const IceCandidateInterface* candidate) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    candidates.emplace_back(candidate->sdp_mid(),
                            SdpSerializeCandidate(*candidate));
    shared_->changed.notify_all();
  }
  void OnRemoteDataChannel(
      rtc::scoped_refptr<DataChannelInterface> channel) override {
    auto record = std::make_unique<ScChannelRecord>(shared_, channel);
    channel->RegisterObserver(record.get());
    std::lock_guard<std::mutex> lock(shared_->mutex);
    remote[channel->label()] = std::move(record);
    shared_->changed.notify_all();
  }
  // Guarded by the shared lock.
  bool gathering_done = false;
  std::vector<std::pair<std::string, std::string>> candidates;
  std::map<std::string, std::unique_ptr<ScChannelRecord>> remote;

 private:
  ScShared* shared_;
};

class ScCreateObserver : public CreateSessionDescriptionObserver {
 public:
  explicit ScCreateObserver(ScShared* shared) : shared_(shared) {}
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
  ScShared* shared_;
};

class ScSetObserver : public SetSessionDescriptionObserver {
 public:
  explicit ScSetObserver(ScShared* shared) : shared_(shared) {}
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
  ScShared* shared_;
};

class AiortcDataChannelCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, access("/usr/bin/python3", X_OK))
        << "/usr/bin/python3 is missing: run scripts/install_deps.sh";
    ASSERT_EQ(0, system("/usr/bin/python3 -c 'import aiortc' 2>/dev/null"))
        << "python3-aiortc is missing: run scripts/install_deps.sh";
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
        nullptr, nbr::NBRMediaEngineOptions());
    factory_ = CreatePeerConnectionFactory(
        network_.get(), worker_.get(), signaling_.get(), nullptr,
        FactoryOptions(), std::weak_ptr<void>(), nullptr, std::move(engine));
    ASSERT_TRUE(factory_);
    PeerConnectionDependencies dependencies(&observer_);
    dependencies.allocator =
        std::make_unique<p2p_channel_test_util::LoopbackUdpAllocator>(
            network_.get(), socket_factory_.get(), loopback_.get());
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
    for (auto& entry : observer_.remote)
      entry.second->channel()->UnregisterObserver();
    if (ours_)
      ours_->channel()->UnregisterObserver();
    if (pc_)
      pc_->Close();
    // The records hold channel proxies, which need the signaling thread.
    ours_.reset();
    observer_.remote.clear();
    pc_ = nullptr;
    factory_ = nullptr;
    if (signaling_) {
      signaling_->Stop();
      worker_->Stop();
      network_->Stop();
    }
  }

  template <typename Pred>
  bool WaitFor(Pred done) {
    std::unique_lock<std::mutex> lock(shared_.mutex);
    return shared_.changed.wait_for(lock, std::chrono::seconds(60), done);
  }

  std::vector<Json::Value> PeerLines() {
    std::vector<Json::Value> lines;
    std::istringstream in(peer_.ReadOutput(100));
    std::string line;
    while (std::getline(in, line)) {
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      Json::Value value;
      std::string errors;
      if (reader->parse(line.data(), line.data() + line.size(), &value,
                        &errors) &&
          value.isObject())
        lines.push_back(value);
    }
    return lines;
  }
  // Whether the peer printed a line with all of `fields` (bounded wait).
  bool WaitForPeer(const std::map<std::string, std::string>& fields) {
    for (int round = 0; round < 600 && !peer_.Exited(); ++round) {
      for (const Json::Value& line : PeerLines()) {
        if (line.get("event", "").asString() == "error")
          return false;
        bool all = true;
        for (const auto& field : fields)
          all = all && line.get(field.first, "").asString() == field.second;
        if (all)
          return true;
      }
    }
    return false;
  }
  Json::Value WaitForOffer() {
    for (int round = 0; round < 600 && !peer_.Exited(); ++round) {
      for (const Json::Value& line : PeerLines()) {
        if (line.get("type", "").asString() == "offer")
          return line;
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
    rtc::scoped_refptr<ScSetObserver> observer(
        new rtc::RefCountedObject<ScSetObserver>(&shared_));
    if (local)
      pc_->SetLocalDescription(observer.get(), desc.release());
    else
      pc_->SetRemoteDescription(observer.get(), desc.release(), "");
    EXPECT_TRUE(WaitFor([&] { return !observer->outcome.empty(); }));
    std::lock_guard<std::mutex> lock(shared_.mutex);
    return observer->outcome;
  }

  // Answers aiortc's offer; the answer sent back carries every candidate we
  // gathered, after the mid line of its section.
  void AnswerOffer(const std::string& offer) {
    ASSERT_EQ("ok", Apply(false, "offer", offer));
    rtc::scoped_refptr<ScCreateObserver> create(
        new rtc::RefCountedObject<ScCreateObserver>(&shared_));
    pc_->CreateAnswer(create.get(), OfferAnswerOptions());
    ASSERT_TRUE(WaitFor([&] { return create->done; }));
    ASSERT_EQ("", create->failure);
    ASSERT_EQ("ok", Apply(true, "answer", create->sdp));
    ASSERT_TRUE(WaitFor([&] { return observer_.gathering_done; }));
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

  bool Saw(ScChannelRecord* record, const std::string& event) {
    return WaitFor([&] { return record->Saw(event); });
  }

  ScShared shared_;
  ScObserver observer_{&shared_};
  std::unique_ptr<ScChannelRecord> ours_;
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

}  // namespace aiortc_data_channel_call
}  // namespace vexo

#endif  // TESTS_PC_AIORTC_DATA_CHANNEL_CALL_H_
