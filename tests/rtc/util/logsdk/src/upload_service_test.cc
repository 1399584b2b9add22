#include "rtc/util/logsdk/src/upload_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/record_writer_set.h"
#include "rtc/util/logsdk/src/upload_progress_registry.h"
#include "rtc/util/logsdk/src/websocket_client.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"
#include "tests/rtc/util/logsdk/src/report_server_peer.h"

namespace vexo {
namespace {

using logsdk_test::HexOf;
using logsdk_test::ScratchDir;
using report_server_peer::ReportServer;

TEST(UploadFrameTest, FrameOctetsAndBadLengths) {
  const std::string frame = BuildUploadFrame(7, 2, std::string(100, 'r'));
  EXPECT_EQ("01 00 00 6d 00 00 00 07 02",
            HexOf(frame.substr(0, 1)) + " " + HexOf(frame.substr(1, 1)) + " " +
                HexOf(frame.substr(2, 1)) + " " + HexOf(frame.substr(3, 1)) +
                " " + HexOf(frame.substr(4, 1)) + " " +
                HexOf(frame.substr(5, 1)) + " " + HexOf(frame.substr(6, 1)) +
                " " + HexOf(frame.substr(7, 1)) + " " +
                HexOf(frame.substr(8, 1)));
  EXPECT_EQ(109u, frame.size());

  const struct {
    std::string message;
    bool whole;
    size_t frames;
  } kCases[] = {
      {BuildUploadFrame(3, 1, ""), true, 1},
      {BuildUploadFrame(1, 10, "12345678") + BuildUploadFrame(2, 1, ""), true,
       2},
      {std::string("\x01\x00\x00\x09\x00\x00\x00", 7), false, 0},  // short
      {std::string("\x01\x00\x00\x08\x00\x00\x00\x01\x01", 9), false, 0},
      {std::string("\x01\x00\x00\x20\x00\x00\x00\x01\x01", 9), false, 0},
      {BuildUploadFrame(4, 1, "") + "\x01\x00", false, 1},  // cut second
  };
  for (const auto& c : kCases) {
    std::vector<UploadFrame> frames;
    EXPECT_EQ(c.whole, ReadUploadFrames(c.message, &frames))
        << HexOf(c.message);
    EXPECT_EQ(c.frames, frames.size()) << HexOf(c.message);
  }
  std::string host;
  EXPECT_TRUE(UploadService::ParseHost("wss://report.example/report", &host));
  EXPECT_EQ("report.example", host);
  EXPECT_FALSE(UploadService::ParseHost("wss://report.example", &host));
  EXPECT_FALSE(UploadService::ParseHost("report.example/report", &host));
  EXPECT_EQ("linux", GetOsName());
}

class UploadServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", dir_.path().c_str(), 1);
    LogSdkEnv::Instance().SetRootDir(dir_.path() + "/");
    LogSdkEnv::Instance().SetLogPath(dir_.path() + "/logs");
    std::string log;
    ASSERT_TRUE(ca_.Make(&log)) << "openssl failed: " << log;
    std::string error;
    ASSERT_TRUE(server_.Start(ca_, "dev-1", 0, 0, &error)) << error;
    AsyncHttpClientFactory::SetDefaultCaFileForTesting(ca_.ca_file());
    LogSdkEnv::Instance().SetReportUrl(
        "wss://localhost:" + std::to_string(server_.port()) + "/report");
    service_.SetReceiveCallback(
        [this](int32_t type, const std::string& payload) {
          std::lock_guard<std::mutex> lock(mutex_);
          received_.push_back(std::to_string(type) + ":" + HexOf(payload));
          received_cv_.notify_all();
        });
  }
  void TearDown() override {
    service_.Stop();
    AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
  }

  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  // Waits (bounded) until `count` server messages were handed over: the
  // server having sent them says nothing about the client having read them.
  std::vector<std::string> WaitForReceived(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    received_cv_.wait_for(lock, std::chrono::seconds(30),
                          [&] { return received_.size() >= count; });
    return received_;
  }
  std::vector<uint32_t> RecordIds(ReportServer* server) {
    std::vector<uint32_t> ids;
    for (const auto& frame : server->Frames()) {
      if (frame.type == 2)
        ids.push_back(frame.id);
    }
    return ids;
  }

  ScratchDir dir_;
  https_test_peer::TempDir peer_dir_;
  https_test_peer::TestCa ca_{peer_dir_};
  ReportServer server_;
  RecordWriterSet writers_;
  std::mutex mutex_;
  std::condition_variable received_cv_;
  std::vector<std::string> received_;
  UploadService service_;
};

// Common record, engine create, then the stored records with ids 1, 2, 3;
// server messages of types 3, 8 and 10 reach the receive callback, others
// and damaged ones do not; log messages carry the device id behind them.
TEST_F(UploadServiceTest, StreamsRecordsAndHandsOverServerMessages) {
  for (const char* record : {"rec1", "rec2", "rec3"})
    ASSERT_EQ(0, writers_.Write(1, record));
  service_.SendCommon("dev-1", "common");
  service_.SetKeepRunning(true);
  ASSERT_TRUE(service_.Start());
  service_.SendEngineCreate(1, "create1");
  // The first engine create holds partial batches back again.
  service_.SendNow();
  ASSERT_TRUE(server_.WaitFor("FRAME 2 3 ")) << server_.Output();
  std::vector<report_server_peer::Frame> frames = server_.Frames();
  ASSERT_GE(frames.size(), 5u);
  EXPECT_EQ(4, frames[0].type);
  EXPECT_EQ(HexOf("common"), frames[0].payload_hex);
  bool create = false;
  std::vector<std::string> records;
  for (const auto& f : frames) {
    create = create || (f.type == 5 && f.payload_hex == HexOf("create1"));
    if (f.type == 2)
      records.push_back(f.payload_hex);
  }
  EXPECT_TRUE(create);
  EXPECT_EQ(
      (std::vector<std::string>{HexOf("rec1"), HexOf("rec2"), HexOf("rec3")}),
      records);
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), RecordIds(&server_));

  server_.Command("push 5 00");               // ignored
  server_.Command("raw 0100000800000001");    // shorter than a header
  server_.Command("raw 01000020000000010a");  // length beyond the message
  server_.Command("push 10 0000018d00000000");
  server_.Command("push 3 0801");
  ASSERT_TRUE(server_.WaitFor("DONE push 3"));
  service_.SendMessage(7, 0, "abc");
  ASSERT_TRUE(server_.WaitFor("FRAME 7 0 0000" + HexOf("abc") + " TAIL " +
                              HexOf("dev-1")))
      << server_.Output();
  std::vector<std::string> received = WaitForReceived(2);
  EXPECT_EQ((std::vector<std::string>{"10:0000018d00000000", "3:0801"}),
            received);
}

// Unacknowledged records go again, with their ids, to the next server once
// the first one is gone.
TEST_F(UploadServiceTest, RetransmitsAfterServerRestart) {
  server_.Command("auto off");
  ASSERT_TRUE(server_.WaitFor("DONE auto off"));
  for (const char* record : {"a1", "a2", "a3"})
    ASSERT_EQ(0, writers_.Write(1, record));
  service_.SendCommon("dev-1", "common");
  service_.SetKeepRunning(true);
  service_.SendNow();
  ASSERT_TRUE(service_.Start());
  ASSERT_TRUE(server_.WaitFor("FRAME 2 3 ")) << server_.Output();
  server_.Command("ack 1");
  ASSERT_TRUE(server_.WaitFor("DONE ack 1"));
  const int port = server_.port();
  server_.Kill();

  ReportServer second;
  std::string error;
  ASSERT_TRUE(second.Start(ca_, "dev-1", 0, port, &error)) << error;
  ASSERT_TRUE(second.WaitFor("FRAME 2 3 ")) << second.Output();
  std::vector<std::string> again;
  for (const auto& f : second.Frames()) {
    if (f.type == 2)
      again.push_back(std::to_string(f.id) + ":" + f.payload_hex);
  }
  ASSERT_GE(again.size(), 2u);
  EXPECT_EQ("2:" + HexOf("a2"), again[0]);
  EXPECT_EQ("3:" + HexOf("a3"), again[1]);
}

// Without keep running and with no engine alive, the thread ends in the
// first cycle more than 3000 ms (injected clock) after the last engine
// destroy, even with records unacknowledged.
TEST_F(UploadServiceTest, EndsAfterTheLastEngineWithUnacknowledgedRecords) {
  std::atomic<int64_t> now{5000000};
  service_.SetClockForTesting([&now] { return now.load(); });
  server_.Command("auto off");
  ASSERT_TRUE(server_.WaitFor("DONE auto off"));
  service_.SendCommon("dev-1", "common");
  ASSERT_TRUE(service_.Start());
  service_.SendEngineCreate(7, "create7");
  service_.SendNow();
  ASSERT_EQ(0, writers_.Write(1, "b1"));
  ASSERT_TRUE(server_.WaitFor("FRAME 2 1 ")) << server_.Output();
  service_.SendEngineDestory(7, "destroy7");
  ASSERT_TRUE(server_.WaitFor("FRAME 6 ")) << server_.Output();
  EXPECT_TRUE(service_.running());  // 0 ms after: records wait for their ack
  now += 3001;
  ASSERT_TRUE(server_.WaitFor("CLOSED")) << server_.Output();
  for (int i = 0; i < 1000 && service_.running(); ++i)
    usleep(10000);
  EXPECT_FALSE(service_.running());
  // Reconnect with nothing under way only marks the request.
  service_.Reconnect();
  service_.Reconnect();
}

// The exit shutdown ends the upload thread while it runs and joins it; no
// later start or engine creation brings the thread back.
TEST_F(UploadServiceTest, ShutdownJoinsTheThreadAndLaterStartsDoNothing) {
  service_.SendCommon("dev-1", "common");
  ASSERT_TRUE(service_.Start());
  service_.SendEngineCreate(7, "create7");
  EXPECT_TRUE(service_.running());
  service_.Shutdown();
  EXPECT_FALSE(service_.running());
  ASSERT_TRUE(service_.Start());
  service_.SendEngineCreate(8, "create8");
  EXPECT_FALSE(service_.running());
  // A second shutdown finds nothing left.
  service_.Shutdown();
  EXPECT_FALSE(service_.running());
}

// A TCP listener on 127.0.0.1 (port from the kernel) that accepts one
// connection and never answers it: a client's TLS set-up stays under way
// until the listener goes.
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd_ < 0 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) !=
            0 ||
        listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      const int accepted = accept(fd_, nullptr, nullptr);
      std::lock_guard<std::mutex> lock(mutex_);
      accepted_ = accepted;
      changed_.notify_all();
    });
  }
  ~SilentListener() {
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable())
      thread_.join();
    if (accepted_ >= 0)
      close(accepted_);
    close(fd_);
  }
  int port() const { return port_; }
  // Waits (bounded) for the client's connection.
  bool WaitForClient() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [this] { return accepted_ >= 0; });
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int accepted_ = -1;
};

// Stop while the connection is still being set up (TCP connected, the TLS
// handshake unanswered) returns, does not throw and leaves the service
// stopped; a second stop finds nothing to do.
TEST_F(UploadServiceTest, StopDuringConnectionSetUpNeverThrows) {
  SilentListener listener;
  ASSERT_NE(0, listener.port());
  LogSdkEnv::Instance().SetReportUrl(
      "wss://localhost:" + std::to_string(listener.port()) + "/report");
  service_.SendCommon("dev-1", "common");
  ASSERT_TRUE(service_.Start());
  ASSERT_TRUE(listener.WaitForClient());
  EXPECT_FALSE(service_.connected());
  EXPECT_NO_THROW(EXPECT_TRUE(service_.Stop()));
  EXPECT_FALSE(service_.running());
  EXPECT_NO_THROW(EXPECT_TRUE(service_.Stop()));
}

// A client whose close throws (as the websocket library's close does for a
// connection not open yet): stop and the upload thread's end log it and go
// on; before, the throw left the upload thread and ended the process.
class CloseThrowingClient : public WebSocketClient {
 public:
  explicit CloseThrowingClient(std::atomic<int>* closes) : closes_(closes) {}
  bool Close(const std::string&) override {
    ++*closes_;
    throw std::runtime_error("invalid state");
  }

 private:
  std::atomic<int>* closes_;
};

TEST_F(UploadServiceTest, StopLogsACloseThatThrows) {
  std::atomic<int> closes{0};
  service_.SetClientFactoryForTesting(
      [&closes] { return std::make_unique<CloseThrowingClient>(&closes); });
  service_.SendCommon("dev-1", "common");
  service_.SetKeepRunning(true);
  ASSERT_TRUE(service_.Start());
  ASSERT_TRUE(server_.WaitFor("FRAME 4 ")) << server_.Output();
  EXPECT_NO_THROW(EXPECT_TRUE(service_.Stop()));
  EXPECT_FALSE(service_.running());
  EXPECT_FALSE(service_.connected());
  EXPECT_GE(closes.load(), 1);
}

}  // namespace
}  // namespace vexo
