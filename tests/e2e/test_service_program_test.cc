// The corvane_test_service program: one JSON line with its ports and CA
// file once it listens, a configuration answer over HTTPS that the client
// trusts through that CA file, a clean exit on SIGTERM, and no secret in its
// output.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "room/access/access_json.h"
#include "room/access/client_config.h"
#include "rtc/util/logsdk/async_http_client.h"
#include "rtc/util/logsdk/http_io_thread.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/temp_dir.h"

namespace e2e {
namespace test_service_program_test {

namespace peer = ::vexo::https_test_peer;

TEST(TestServiceProgramTest, PrintsPortsServesAndStops) {
  ASSERT_TRUE(peer::ProgramExists(CORVANE_TEST_SERVICE_PROGRAM))
      << CORVANE_TEST_SERVICE_PROGRAM;
  peer::TempDir dir;
  peer::Child child;
  ASSERT_TRUE(child.Start({CORVANE_TEST_SERVICE_PROGRAM, "--secret",
                           "program-secret-value", "--out", dir.path()}));
  ASSERT_TRUE(child.WaitFor("}\n")) << child.Output();
  const std::string output = child.Output();
  const size_t start = output.find("{\"ca_file\"");
  ASSERT_NE(std::string::npos, start) << output;
  const size_t end = output.find('\n', start);
  Json::Value ports;
  ASSERT_TRUE(vexo::access_json::ParseObject(output.substr(start, end - start),
                                             &ports));
  EXPECT_EQ(dir.File("ca.pem"), ports["ca_file"].asString());
  for (const char* key : {"https_port", "kcp_access_port", "node_port"}) {
    EXPECT_GT(ports[key].asInt(), 0) << key;
  }
  struct stat key_stat {};
  ASSERT_EQ(0, stat(dir.File("server.key").c_str(), &key_stat));
  EXPECT_EQ(0600u, key_stat.st_mode & 0777);

  vexo::HttpIoThread io;
  io.Start();
  auto inbox = std::make_shared<Inbox<std::pair<int32_t, std::string>>>();
  {
    vexo::AsyncHttpClient client(&io);
    client.SetCaFile(ports["ca_file"].asString());
    client.Post(
        "https://127.0.0.1:" + std::to_string(ports["https_port"].asInt()) +
            "/decision/v1/multi",
        "{}",
        [inbox](int32_t code, const std::string& body) {
          inbox->Put({code, body});
        },
        20000);
    ASSERT_TRUE(inbox->WaitFor(1));
  }
  io.Stop();
  const auto answer = inbox->Items()[0];
  ASSERT_EQ(200, answer.first) << answer.second;
  vexo::ClientConfig config;
  EXPECT_TRUE(vexo::ParseClientConfig(answer.second.data(),
                                      answer.second.size(), &config));
  EXPECT_EQ(1, config.dataChannelType);

  child.Stop();
  EXPECT_EQ(std::string::npos, child.Output().find("program-secret-value"));
}

// The ports line's "ca_file" (empty when the line is not there).
std::string CaFileOf(const std::string& output) {
  const size_t start = output.find("{\"ca_file\"");
  if (start == std::string::npos)
    return "";
  const size_t end = output.find('\n', start);
  Json::Value ports;
  if (!vexo::access_json::ParseObject(output.substr(start, end - start),
                                      &ports))
    return "";
  return ports["ca_file"].asString();
}

bool Exists(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0;
}

// Without --out the program makes a folder of its own below /tmp for its
// certificates and removes it, files and all, when it ends; a folder given
// with --out is the caller's and keeps its files.
TEST(TestServiceProgramTest, RemovesOnlyTheFolderItMade) {
  ASSERT_TRUE(peer::ProgramExists(CORVANE_TEST_SERVICE_PROGRAM));
  std::string own;
  {
    peer::Child child;
    ASSERT_TRUE(child.Start({CORVANE_TEST_SERVICE_PROGRAM}));
    ASSERT_TRUE(child.WaitFor("}\n")) << child.Output();
    const std::string ca_file = CaFileOf(child.Output());
    ASSERT_FALSE(ca_file.empty()) << child.Output();
    own = ca_file.substr(0, ca_file.rfind('/'));
    EXPECT_EQ(0u,
              own.rfind(vexo_test::TempRoot() + "/corvane_test_service_", 0))
        << own;
    EXPECT_TRUE(Exists(ca_file));
    EXPECT_TRUE(Exists(own + "/server.key"));
    child.Stop();
    EXPECT_EQ(std::string::npos, child.Output().find("cannot remove"))
        << child.Output();
  }
  EXPECT_FALSE(Exists(own)) << own << " was left behind";

  peer::TempDir given;
  {
    peer::Child child;
    ASSERT_TRUE(
        child.Start({CORVANE_TEST_SERVICE_PROGRAM, "--out", given.path()}));
    ASSERT_TRUE(child.WaitFor("}\n")) << child.Output();
    child.Stop();
  }
  EXPECT_TRUE(Exists(given.File("ca.pem")));
  EXPECT_TRUE(Exists(given.File("server.key")));
}

TEST(TestServiceProgramTest, RefusesUnknownArguments) {
  ASSERT_TRUE(peer::ProgramExists(CORVANE_TEST_SERVICE_PROGRAM));
  std::string log;
  EXPECT_FALSE(peer::Run(
      std::string(CORVANE_TEST_SERVICE_PROGRAM) + " --no-such-flag", &log));
  EXPECT_NE(std::string::npos, log.find("usage:")) << log;
}

}  // namespace test_service_program_test
}  // namespace e2e
