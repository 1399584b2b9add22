// The offer/answer handler against python3-aiortc at SDP level: aiortc
// accepts our offer and its answer is applied; aiortc's offer is applied and
// aiortc accepts our answer. Transports are the recording double.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "base/rtc/physical_socket_server.h"
#include "base/rtc/ssl_identity.h"
#include "pc/peer_connection/sdp_offer_answer.h"
#include "pc/sdp/webrtc_sdp.h"
#include "tests/pc/peer_connection/sdp_offer_answer_test_util.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace sdp_offer_answer_peer_test {

using sdp_test::FakeSdpContext;
using sdp_test::MakeRef;
using sdp_test::RecordingCreateObserver;
using sdp_test::RecordingRemoteObserver;
using sdp_test::RecordingSetObserver;

const std::string kSoaPeerDir = std::string(VEXO_TEST_DATA_DIR) + "/pc";

bool SoaAiortcInstalled() {
  return std::system("/usr/bin/python3 -c 'import aiortc' >/dev/null 2>&1") ==
         0;
}

// A child process with its standard input and output on pipes.
class SoaPeerProcess {
 public:
  explicit SoaPeerProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // aiortc's shutdown notes are not the test's business.
      int null_fd = open("/dev/null", O_WRONLY);
      if (null_fd >= 0)
        dup2(null_fd, 2);
      close(in[1]);
      close(out[0]);
      std::vector<char*> args;
      for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = fdopen(out[0], "r");
  }
  ~SoaPeerProcess() {
    CloseInput();
    if (from_child_)
      fclose(from_child_);
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  bool ok() const { return pid_ > 0 && from_child_; }
  // Lines up to (not including) `marker`; everything when it never comes.
  std::string ReadUntil(const std::string& marker) {
    std::string text;
    char line[4096];
    while (fgets(line, sizeof(line), from_child_)) {
      std::string l(line);
      if (l == marker + "\n")
        break;
      text += l;
    }
    return text;
  }
  void Write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = write(to_child_, text.data() + done, text.size() - done);
      if (n <= 0)
        break;
      done += static_cast<size_t>(n);
    }
  }
  void CloseInput() {
    if (to_child_ >= 0)
      close(to_child_);
    to_child_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  FILE* from_child_ = nullptr;
};

std::unique_ptr<SessionDescriptionInterface> SoaParse(std::string text,
                                                      SdpType type) {
  // Drop the line feeds that print() and the marker line add.
  while (text.size() >= 2 && text.back() == '\n' &&
         text[text.size() - 2] != '\r')
    text.pop_back();
  SdpParseError error;
  auto desc = CreateSessionDescription(type, text, &error);
  EXPECT_TRUE(desc) << error.line << ": " << error.description << "\n" << text;
  return desc;
}

std::string SoaText(const SessionDescriptionInterface& desc) {
  std::string text;
  EXPECT_TRUE(desc.ToString(&text));
  return text;
}

class SdpOfferAnswerPeerTest : public ::testing::Test {
 protected:
  SdpOfferAnswerPeerTest() : scope_(&ss_), ctx_("4711") {
    ctx_.dtls = true;
    ctx_.data_type = 2;
    ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
    ctx_.AddSender(MEDIA_TYPE_VIDEO, "v1", "s1");
    RTCConfiguration config;
    config.certificates.push_back(rtc::RTCCertificate::Create(
        rtc::SSLIdentity::Create("sdp_offer_answer_peer", rtc::KT_ECDSA)));
    handler_ = SdpOfferAnswerHandler::Create(&ctx_, config, nullptr);
  }
  void Pump() {
    rtc::Thread* thread = rtc::Thread::Current();
    while (thread->ProcessMessages(0) && !thread->empty()) {
    }
    thread->ProcessMessages(0);
  }
  std::unique_ptr<SessionDescriptionInterface> Create(bool offer) {
    auto observer = MakeRef<RecordingCreateObserver>();
    if (offer)
      handler_->DoCreateOffer(OfferAnswerOptions(), observer);
    else
      handler_->DoCreateAnswer(OfferAnswerOptions(), observer);
    Pump();
    EXPECT_EQ(0, observer->failures) << observer->last_error.message();
    return std::move(observer->description);
  }
  RTCError SetLocal(std::unique_ptr<SessionDescriptionInterface> desc) {
    auto observer = MakeRef<RecordingSetObserver>();
    handler_->SetLocalDescription(observer.get(), desc.release());
    return observer->successes ? RTCError::OK() : observer->last_error;
  }
  RTCError SetRemote(std::unique_ptr<SessionDescriptionInterface> desc) {
    auto observer = MakeRef<RecordingRemoteObserver>();
    handler_->SetRemoteDescription(std::move(desc), observer);
    EXPECT_EQ(1, observer->calls);
    return observer->last_error;
  }

  rtc::PhysicalSocketServer ss_;
  rtc::SocketServerThreadScope scope_;
  FakeSdpContext ctx_;
  std::unique_ptr<SdpOfferAnswerHandler> handler_;
};

TEST_F(SdpOfferAnswerPeerTest, AiortcAnswersOurOffer) {
  if (!SoaAiortcInstalled())
    GTEST_FAIL() << "python3-aiortc is missing (scripts/install_deps.sh)";
  ctx_.has_data_channels = true;
  auto offer = Create(true);
  ASSERT_TRUE(offer);
  const std::string text = SoaText(*offer);
  ASSERT_TRUE(SetLocal(SoaParse(text, SdpType::kOffer)).ok());
  EXPECT_EQ(SignalingState::kHaveLocalOffer, handler_->signaling_state());

  std::string dir_template_buffer =

      vexo_test::TempRoot() + "/sdp_offer_answer_peerXXXXXX";

  char* dir_template = dir_template_buffer.data();
  ASSERT_NE(nullptr, mkdtemp(dir_template));
  const std::string path = std::string(dir_template) + "/offer.sdp";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  SoaPeerProcess peer({"/usr/bin/timeout", "120", "/usr/bin/python3",
                       kSoaPeerDir + "/aiortc_peer.py", "accept", path});
  ASSERT_TRUE(peer.ok());
  const std::string result = peer.ReadUntil("\x01never");
  std::remove(path.c_str());
  rmdir(dir_template);
  ASSERT_EQ(0u, result.find("ACCEPTED")) << result << "\n" << text;
  const size_t start = result.find("v=0");
  ASSERT_NE(std::string::npos, start);

  ASSERT_TRUE(SetRemote(SoaParse(result.substr(start), SdpType::kAnswer)).ok());
  EXPECT_EQ(SignalingState::kStable, handler_->signaling_state());
  EXPECT_EQ(1, ctx_.ice_state);
  ASSERT_TRUE(handler_->current_remote_description());
  // aiortc answered the three sections in order.
  const auto& contents =
      handler_->current_remote_description()->description()->contents();
  ASSERT_EQ(3u, contents.size());
  EXPECT_EQ("audio", contents[0].name);
  EXPECT_EQ("video", contents[1].name);
  EXPECT_EQ("data", contents[2].name);
  // Our senders' tracks took the answer's sections.
  ASSERT_EQ(1u, handler_->local_track_infos(false).size());
  const auto& track =
      ctx_.tracks.at(handler_->local_track_infos(false)[0].track_id);
  ASSERT_FALSE(track.remote_sdps.empty());
  EXPECT_EQ("audio", track.remote_sdps.back().mid);
  EXPECT_FALSE(track.remote_sdps.back().audio_codecs.empty());
  // Both data sections carry an SCTP port.
  ASSERT_EQ(1u, ctx_.sctp_starts.size());
  EXPECT_EQ(5000, ctx_.sctp_starts[0].first);
  EXPECT_GT(ctx_.sctp_starts[0].second, 0);
}

TEST_F(SdpOfferAnswerPeerTest, AiortcTakesOurAnswer) {
  if (!SoaAiortcInstalled())
    GTEST_FAIL() << "python3-aiortc is missing (scripts/install_deps.sh)";
  SoaPeerProcess peer({"/usr/bin/timeout", "120", "/usr/bin/python3",
                       kSoaPeerDir + "/aiortc_negotiate.py", "offer", "0"});
  ASSERT_TRUE(peer.ok());
  auto offer = SoaParse(peer.ReadUntil("END-OFFER"), SdpType::kOffer);
  ASSERT_TRUE(offer);
  ASSERT_TRUE(SetRemote(std::move(offer)).ok());
  EXPECT_EQ(SignalingState::kHaveRemoteOffer, handler_->signaling_state());
  EXPECT_TRUE(handler_->remote_peer_supports_msid());
  // aiortc announces one stream entry per sending section.
  EXPECT_EQ(1u, handler_->remote_track_infos(false).size());
  EXPECT_EQ(1u, handler_->remote_track_infos(true).size());
  // The data channel transport runs on aiortc's data section.
  EXPECT_EQ("2", ctx_.data_transport_mid);

  auto answer = Create(false);
  ASSERT_TRUE(answer);
  const std::string text = SoaText(*answer);
  ASSERT_TRUE(SetLocal(std::move(answer)).ok());
  EXPECT_EQ(SignalingState::kStable, handler_->signaling_state());
  ASSERT_EQ(1u, handler_->local_track_infos(false).size());
  EXPECT_EQ("a1", handler_->local_track_infos(false)[0].sender_id);

  peer.Write(text);
  peer.CloseInput();
  const std::string result = peer.ReadUntil("\x01never");
  EXPECT_NE(std::string::npos, result.find("ACCEPTED")) << result << "\n"
                                                        << text;
}

}  // namespace sdp_offer_answer_peer_test
}  // namespace vexo
