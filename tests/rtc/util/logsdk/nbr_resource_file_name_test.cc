#include "rtc/util/logsdk/nbr_resource_file_name.h"

#include <stdlib.h>

#include <fstream>
#include <string>

#include "base/rtc/base64.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/nbr_file_system.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace {

using logsdk_test::RunCommand;
using logsdk_test::ScratchDir;
using Params = std::map<std::string, std::string>;
using Versions = std::vector<std::string>;

std::string Masked(std::string text) {
  for (char& c : text)
    c = static_cast<char>(static_cast<unsigned char>(c) ^ kResourceNameMask);
  return text;
}

// The stored name of a plain name, in the URL-safe alphabet.
std::string UrlSafeName(const std::string& plain) {
  std::string name = rtc::Base64::Encode(Masked(plain));
  for (char& c : name) {
    if (c == '+')
      c = '-';
    else if (c == '/')
      c = '_';
  }
  return name;
}

TEST(ResourceFileNameTest, PlainNames) {
  EXPECT_EQ(BuildPlainResourceFileName("abc", "model", {"1.2.0", "1.3"},
                                       {{"os", "mac"}}),
            "model-abc-os_mac-ver_1_2_0-ver_1_3");
  EXPECT_EQ(BuildPlainResourceFileName("abc", "model", {"2.0"}, {}),
            "model-abc--ver_2_0");
  EXPECT_EQ(BuildPlainResourceFileName("abc", "compent", {"1..2."},
                                       {{"b", "2"}, {"a", "1"}}),
            "compent-abc-a_1-b_2-ver_1_2");
}

TEST(ResourceFileNameTest, RoundTripTable) {
  const struct {
    const char* resource;
    Versions versions;
    Params params;
  } kCases[] = {
      {"abc", {"1.2.0", "1.3"}, {{"os", "mac"}}},
      {"abc", {"2.0"}, {}},
      {"m", {"1.0"}, {{"os", "linux"}, {"arch", "x64"}}},
      {"long_resource_name", {"10.20.30"}, {{"k", "v"}}},
      // Path pieces in a service's parameters stay inside the one name.
      {"abc", {"1.0"}, {{"..", "../../etc/passwd"}, {"/", "/"}}},
  };
  for (const auto& c : kCases) {
    const std::string name =
        BuildResourceFileName(c.resource, "model", c.versions, c.params);
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    Params params;
    Versions versions;
    ASSERT_TRUE(ParseResourceFileName("/some/dir/" + name, &params, &versions))
        << c.resource;
    EXPECT_EQ(params, c.params) << c.resource;
    EXPECT_EQ(versions, c.versions) << c.resource;
  }
}

TEST(ResourceFileNameTest, NamesNeverHoldASlash) {
  // Parameters whose standard Base64 form holds a "/": that name would
  // point into a missing directory and could not be read back.
  int with_slash = 0;
  for (int i = 0; i < 200; ++i) {
    const Params params = {{"p", std::to_string(i) + "?>"}};
    const std::string plain =
        BuildPlainResourceFileName("r", "model", {"1.0"}, params);
    if (rtc::Base64::Encode(Masked(plain)).find('/') == std::string::npos)
      continue;
    ++with_slash;
    const std::string name =
        BuildResourceFileName("r", "model", {"1.0"}, params);
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    Params read_params;
    Versions read_versions;
    ASSERT_TRUE(
        ParseResourceFileName("/d/" + name, &read_params, &read_versions))
        << name;
    EXPECT_EQ(read_params, params);
    EXPECT_EQ(read_versions, Versions{"1.0"});
  }
  EXPECT_GT(with_slash, 0);
}

TEST(ResourceFileNameTest, StandardAlphabetNamesStillRead) {
  // Names written in the standard alphabet without "/" (those could be
  // stored) may hold "+".
  int with_plus = 0;
  for (int i = 0; i < 200; ++i) {
    const Params params = {{"p", std::to_string(i) + "?>"}};
    const std::string standard = rtc::Base64::Encode(
        Masked(BuildPlainResourceFileName("r", "model", {"1.0"}, params)));
    if (standard.find('/') != std::string::npos ||
        standard.find('+') == std::string::npos)
      continue;
    ++with_plus;
    Params read_params;
    Versions read_versions;
    ASSERT_TRUE(ParseResourceFileName(standard, &read_params, &read_versions))
        << standard;
    EXPECT_EQ(read_params, params);
  }
  EXPECT_GT(with_plus, 0);
}

TEST(ResourceFileNameTest, UnreadableNames) {
  const auto encode = [](const std::string& plain) {
    return UrlSafeName(plain);
  };
  const std::string kCases[] = {
      "",
      "!!!!",
      encode("abc"),
      encode("model-abc"),
      encode("model-abc-"),
      encode("model-abc-os_mac"),            // no "ver_"
      encode("model-abc-os_mac_x-ver_1_0"),  // three pieces in a parameter
      encode("model-abc-osmac-ver_1_0"),     // one piece
      encode("model-abc--ver_1_0-ver"),      // version piece without "_"
      encode("model-aver_bc--ver_1_0"),      // "ver_" in the resource name
  };
  for (const std::string& name : kCases) {
    Params params;
    Versions versions;
    EXPECT_FALSE(ParseResourceFileName(name, &params, &versions)) << name;
  }
}

TEST(ResourceFileNameTest, DecodingStopsAtTheFirstFault) {
  const std::string good = UrlSafeName("model-abc--ver_1_0");
  Params params;
  Versions versions;
  ASSERT_TRUE(ParseResourceFileName(good + "!junk", &params, &versions));
  EXPECT_EQ(versions, Versions{"1.0"});
}

class ResourceDigestTest : public ::testing::Test {
 protected:
  std::string Oracle(const std::string& tool, const std::string& path) {
    std::string out;
    EXPECT_TRUE(RunCommand(tool + " '" + path + "'", &out)) << tool;
    return out.substr(0, out.find(' '));
  }
  ScratchDir dir_;
};

TEST_F(ResourceDigestTest, DigestsMatchTheSystemTools) {
  const struct {
    const char* name;
    size_t size;
  } kFiles[] = {{"empty", 0}, {"small", 17}, {"block", 4096}, {"big", 10000}};
  for (const auto& f : kFiles) {
    std::string bytes;
    for (size_t i = 0; i < f.size; ++i)
      bytes += static_cast<char>(i * 7 + 3);
    dir_.Write(f.name, bytes);
    const std::string path = dir_.File(f.name);
    const std::string sha = Oracle("sha256sum", path);
    const std::string md5 = Oracle("md5sum", path);
    EXPECT_TRUE(VerifyFileDigest(path, true, sha)) << f.name;
    EXPECT_TRUE(VerifyFileDigest(path, false, md5)) << f.name;
    EXPECT_FALSE(VerifyFileDigest(path, false, sha)) << f.name;
    EXPECT_FALSE(VerifyFileDigest(path, true, md5)) << f.name;
    std::string upper = sha;
    for (char& c : upper)
      c = static_cast<char>(toupper(c));
    if (upper != sha) {
      EXPECT_FALSE(VerifyFileDigest(path, true, upper)) << f.name;
    }
    EXPECT_FALSE(VerifyFileDigest(path, true, "")) << f.name;
  }
  EXPECT_FALSE(VerifyFileDigest(dir_.File("missing"), true, ""));
}

ResourceFileEntry Entry(const std::string& url,
                        bool sha256,
                        const std::string& hash,
                        const Versions& versions,
                        const Params& params) {
  ResourceFileEntry entry;
  entry.url = url;
  entry.sha256 = sha256;
  entry.hash = hash;
  entry.versions = versions;
  entry.params = params;
  return entry;
}

class FindLocalFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = getenv("HOME");
    old_home_ = home ? home : "";
    setenv("HOME", dir_.path().c_str(), 1);
    old_root_ = LogSdkEnv::Instance().RootDir();
    LogSdkEnv::Instance().SetRootDir(dir_.path() + "/root/");
    name_ = std::string("find_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    holder_ = std::make_unique<KeepAll>();
    ASSERT_TRUE(fs_.RegisterResource(name_, "model", &holder_));
    directory_ = fs_.GetResorucePath(name_);
    ASSERT_FALSE(directory_.empty());
  }
  void TearDown() override {
    fs_.UnregisterResource(name_);
    LogSdkEnv::Instance().SetRootDir(old_root_);
    setenv("HOME", old_home_.c_str(), 1);
  }
  std::string Store(const Versions& versions,
                    const Params& params,
                    const std::string& bytes) {
    const std::string path =
        directory_ + BuildResourceFileName(name_, "model", versions, params);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Sha256(const std::string& path) {
    std::string out;
    EXPECT_TRUE(RunCommand("sha256sum '" + path + "'", &out));
    return out.substr(0, 64);
  }

  class KeepAll : public IResourceStoragePolicy {
   public:
    std::vector<std::string> SelectForSpace(const std::vector<std::string>&,
                                            int64_t,
                                            int64_t) override {
      return {};
    }
    std::vector<std::string> SelectAfterAdd(const std::vector<std::string>&,
                                            const std::string&) override {
      return {};
    }
    std::string GetDirectory() override { return directory; }
    void SetDirectory(const std::string& d) override { directory = d; }
    std::string directory;
  };

  ScratchDir dir_;
  EngineContextRef engine_;
  NBRFileSystem fs_{engine_};
  std::unique_ptr<IResourceStoragePolicy> holder_;
  std::string name_;
  std::string directory_;
  std::string old_home_;
  std::string old_root_;
};

TEST_F(FindLocalFileTest, MatchingTable) {
  const std::string stored = Store({"2.0"}, {{"os", "linux"}}, "payload");
  Store({"2.0"}, {{"os", "linux"}, {"arch", "x64"}}, "superset");
  std::ofstream(directory_ + "not-a-resource-name") << "x";
  const std::string digest = Sha256(stored);
  const struct {
    const char* what;
    ResourceFileEntry entry;
    bool found;
  } kCases[] = {
      {"versions 1.2 and 2.0, digest",
       Entry("https://h/f", true, digest, {"1.2", "2.0"}, {{"os", "linux"}}),
       true},
      {"other version",
       Entry("https://h/f", true, digest, {"1.2"}, {{"os", "linux"}}), false},
      {"subset of the parameters",
       Entry("https://h/f", true, digest, {"2.0"}, {}), false},
      {"other value",
       Entry("https://h/f", true, digest, {"2.0"}, {{"os", "mac"}}), false},
      {"digest mismatch",
       Entry("https://h/f", true, std::string(64, '0'), {"2.0"},
             {{"os", "linux"}}),
       false},
      {"no digest from the service",
       Entry("https://h/f", true, "", {"2.0"}, {{"os", "linux"}}), false},
      {"offline, no digest", Entry("", false, "", {"2.0"}, {{"os", "linux"}}),
       true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FindLocalFile(&fs_, name_, c.entry), c.found ? stored : "")
        << c.what;
  }
  // A mismatch leaves the file where it is.
  EXPECT_TRUE(std::ifstream(stored).good());
  EXPECT_EQ(FindLocalFile(nullptr, name_, kCases[0].entry), "");
}

}  // namespace
}  // namespace vexo
