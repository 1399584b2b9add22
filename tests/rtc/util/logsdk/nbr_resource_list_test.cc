#include "rtc/util/logsdk/nbr_resource_list.h"

#include <string>

#include "gtest/gtest.h"

namespace vexo {
namespace {

TEST(ResourceListTest, TypeNames) {
  const struct {
    int32_t type;
    const char* name;
  } kCases[] = {{0, "model"}, {1, "compent"}, {2, "testresource"},
                {3, ""},      {-1, ""},       {255, ""}};
  for (const auto& c : kCases)
    EXPECT_EQ(ResourceTypeName(c.type), c.name) << c.type;
}

TEST(ResourceListTest, RequestBodyIsCompactInKeyOrder) {
  EXPECT_EQ(BuildResourceListBody("abc", 0),
            "{\"name\":\"abc\",\"proto_version\":\"1\",\"type\":0}\n");
  EXPECT_EQ(BuildResourceListBody("a\"b", 2),
            "{\"name\":\"a\\\"b\",\"proto_version\":\"1\",\"type\":2}\n");
}

TEST(ResourceListTest, RequestHeadersInOrder) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(BuildResourceListHeaders("dev", "app", "", {}),
            (Headers{{"X-Ra-Did", "dev"},
                     {"X-Ra-Appid", "app"},
                     {"Content-Type", "application/json"}}));
  EXPECT_EQ(BuildResourceListHeaders("dev", "app", "1.2",
                                     {{"os", "linux"}, {"arch", "x64"}}),
            (Headers{{"X-Ra-Did", "dev"},
                     {"X-Ra-Appid", "app"},
                     {"Content-Type", "application/json"},
                     {"version", "1.2"},
                     {"arch", "x64"},
                     {"os", "linux"}}));
}

TEST(ResourceListTest, FullDocument) {
  const std::string body = R"({
    "name": "abc", "type": 1, "extra": [1, 2],
    "files": [
      {"url": "https://h/a.bin", "versions": ["1.2.0", 3, "1.3"],
       "hash": {"type": "SHA256", "value": "00ff"},
       "params": {"os": "mac", "n": 5, "b": true, "o": {"x": 1}, "a": [1]},
       "encrypt_type": "none", "compress_type": "zip", "size_byte": 1234},
      {"url": "https://h/b.bin", "versions": [],
       "hash": {"type": "sha256", "value": "abcd"}, "size_byte": 1.5},
      {"url": "https://h/c.bin", "versions": ["2.0"], "hash": "ignored",
       "size_byte": 4294967296}
    ]})";
  ResourceList list;
  ASSERT_TRUE(ParseResourceList(body, &list));
  EXPECT_EQ(list.name, "abc");
  EXPECT_EQ(list.type, 1);
  ASSERT_EQ(list.files.size(), 3u);
  const ResourceFileEntry& a = list.files[0];
  EXPECT_EQ(a.url, "https://h/a.bin");
  EXPECT_EQ(a.versions, (std::vector<std::string>{"1.2.0", "1.3"}));
  EXPECT_TRUE(a.sha256);
  EXPECT_EQ(a.hash, "00ff");
  EXPECT_EQ(a.params, (std::map<std::string, std::string>{
                          {"b", "true"}, {"n", "5"}, {"os", "mac"}}));
  EXPECT_EQ(a.encrypt_type, "none");
  EXPECT_EQ(a.compress_type, "zip");
  EXPECT_EQ(a.size_byte, 1234);
  const ResourceFileEntry& b = list.files[1];
  EXPECT_FALSE(b.sha256);  // only "SHA256" exactly means SHA-256
  EXPECT_EQ(b.hash, "abcd");
  EXPECT_TRUE(b.versions.empty());
  EXPECT_EQ(b.size_byte, 0);
  const ResourceFileEntry& c = list.files[2];
  EXPECT_EQ(c.hash, "");
  EXPECT_FALSE(c.sha256);
  EXPECT_EQ(c.size_byte, 0);
}

TEST(ResourceListTest, AcceptanceTable) {
  const struct {
    const char* body;
    bool accepted;
  } kCases[] = {
      {R"({"name":"a","type":0,"files":[]})", true},
      {R"({"name":"a","type":-5,"files":[]})", true},
      {R"({"name":"a","type":"0","files":[]})", false},
      {R"({"name":"a","type":0,"files":{}})", false},
      {R"({"name":"a","type":0.0,"files":[]})", false},
      {R"({"name":"a","type":2147483648,"files":[]})", false},
      {R"({"name":1,"type":0,"files":[]})", false},
      {R"({"type":0,"files":[]})", false},
      {R"({"name":"a","files":[]})", false},
      {R"({"name":"a","type":0})", false},
      {R"(["name"])", false},
      {R"("text")", false},
      {"", false},
      {"not json", false},
      {R"({"name":"a","type":0,"files":[)", false},
      {R"({"name":"a","type":0,"files":[1]})", false},
      {R"({"name":"a","type":0,"files":[{"versions":[]}]})", false},
      {R"({"name":"a","type":0,"files":[{"url":1,"versions":[]}]})", false},
      {R"({"name":"a","type":0,"files":[{"url":"u"}]})", false},
      {R"({"name":"a","type":0,"files":[{"url":"u","versions":"1.0"}]})",
       false},
      {R"({"name":"a","type":0,"files":[{"url":"u","versions":[],
          "hash":{"type":"MD5"}}]})",
       false},
      {R"({"name":"a","type":0,"files":[{"url":"u","versions":[],
          "hash":{"value":"ab"}}]})",
       false},
      {R"({"name":"a","type":0,"files":[{"url":"u","versions":[],
          "hash":{"type":"MD5","value":5}}]})",
       false},
      {R"({"name":"a","type":0,"files":[{"url":"u","versions":[],
          "hash":{"type":"MD5","value":"ab"}},{"url":"v"}]})",
       false},
  };
  for (const auto& c : kCases) {
    ResourceList list;
    list.name = "unchanged";
    EXPECT_EQ(ParseResourceList(c.body, &list), c.accepted) << c.body;
    if (!c.accepted) {
      EXPECT_EQ(list.name, "unchanged") << c.body;
    }
  }
}

TEST(ResourceListTest, NullOutputIsRefused) {
  EXPECT_FALSE(
      ParseResourceList(R"({"name":"a","type":0,"files":[]})", nullptr));
}

}  // namespace
}  // namespace vexo
