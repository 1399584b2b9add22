#include "base/rtc/http_common.h"

#include <string>

#include "base/rtc/crypt_string.h"
#include "base/rtc/message_digest.h"
#include "base/rtc/socket_address.h"
#include "gtest/gtest.h"

namespace rtc {
namespace {

std::string FixedCnonce() {
  return "0a4f113b";
}

class HttpAuthTest : public ::testing::Test {
 protected:
  ~HttpAuthTest() override {
    delete context_;
    SetHttpAuthCnonceSourceForTesting(nullptr);
  }

  HttpAuthResult Auth(const std::string& challenge,
                      const std::string& user,
                      const std::string& pass,
                      const std::string& method = "CONNECT",
                      const std::string& uri = "/") {
    return HttpAuthenticate(challenge.data(), challenge.size(), SocketAddress(),
                            method, uri, user,
                            CryptString(PlainCryptStringImpl(pass)), context_,
                            response_, auth_method_);
  }

  HttpAuthContext* context_ = nullptr;
  std::string response_;
  std::string auth_method_;
};

TEST(HttpParseAttributesTest, Forms) {
  struct Case {
    std::string input;
    HttpAttributeList expected;
  };
  const Case kCases[] = {
      {"Basic realm=\"proxy\"", {{"Basic", ""}, {"realm", "proxy"}}},
      {"Negotiate YWJjZA==", {{"Negotiate", ""}, {"YWJjZA==", ""}}},
      {"Digest a=1, b=\"x y\",c=3",
       {{"Digest", ""}, {"a", "1"}, {"b", "x y"}, {"c", "3"}}},
      {"x=\"say \\\"hi\\\"\"", {{"x", "say \"hi\""}}},
      {"x=\"tail\\", {{"x", "tail\\"}}},
      {"x=\"unterminated", {{"x", "unterminated"}}},
      {"name= value", {{"name=", ""}, {"value", ""}}},
      {"  ", {}},
      {"", {}},
      {"a==b", {{"a=", "b"}}},
  };
  for (const auto& c : kCases) {
    HttpAttributeList attributes;
    HttpParseAttributes(c.input.data(), c.input.size(), attributes);
    EXPECT_EQ(c.expected, attributes) << c.input;
  }
}

TEST(HttpParseAttributesTest, NeverReadsPastLength) {
  // The length stops parsing in the middle of a quoted value.
  const char kData[] = "realm=\"abcdef\" more";
  HttpAttributeList attributes;
  HttpParseAttributes(kData, 10, attributes);
  ASSERT_EQ(1u, attributes.size());
  EXPECT_EQ("abc", attributes[0].second);
}

TEST(HttpParseAttributesTest, HasAttributeAndQuote) {
  HttpAttributeList attributes = {{"realm", "r"}, {"Realm", "R"}};
  std::string value;
  EXPECT_TRUE(HttpHasAttribute(attributes, "Realm", &value));
  EXPECT_EQ("R", value);
  EXPECT_FALSE(HttpHasAttribute(attributes, "REALM", &value));
  EXPECT_EQ("\"a\\\"b\\\\c\"", QuoteHttpValue("a\"b\\c"));
}

TEST_F(HttpAuthTest, Basic) {
  EXPECT_EQ(kHttpAuthResponse,
            Auth("Basic realm=\"proxy\"", "Aladdin", "open sesame"));
  EXPECT_EQ("Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", response_);
  EXPECT_EQ("Basic", auth_method_);
  ASSERT_TRUE(context_);
  EXPECT_EQ("Basic", context_->auth_method);
  // A second challenge of the same scheme means the credentials failed.
  EXPECT_EQ(kHttpAuthCredentials,
            Auth("Basic realm=\"proxy\"", "Aladdin", "open sesame"));
}

TEST_F(HttpAuthTest, BasicPasswordStopsAtZeroOctet) {
  EXPECT_EQ(kHttpAuthResponse, Auth("basic", "user", std::string("pa\0ss", 5)));
  // base64("user:pa")
  EXPECT_EQ("basic dXNlcjpwYQ==", response_);
}

TEST_F(HttpAuthTest, OtherSchemesAreIgnored) {
  EXPECT_EQ(kHttpAuthIgnore, Auth("NTLM", "u", "p"));
  EXPECT_EQ("NTLM", auth_method_);
  EXPECT_FALSE(context_);
  EXPECT_EQ(kHttpAuthIgnore, Auth("", "u", "p"));
  EXPECT_EQ("", auth_method_);
}

TEST_F(HttpAuthTest, ChallengeOfAnotherSchemeAfterAnswerIsIgnored) {
  context_ = new HttpAuthContext("Digest");
  EXPECT_EQ(kHttpAuthIgnore, Auth("Basic realm=\"x\"", "u", "p"));
}

TEST_F(HttpAuthTest, EmptyUserNameNeedsCredentials) {
  EXPECT_EQ(kHttpAuthCredentials, Auth("Basic realm=\"x\"", "", "p"));
  EXPECT_FALSE(context_);
  EXPECT_EQ(kHttpAuthCredentials, Auth("Digest realm=\"x\"", "", "p"));
  EXPECT_FALSE(context_);
}

TEST_F(HttpAuthTest, DigestRfc2617Example) {
  SetHttpAuthCnonceSourceForTesting(&FixedCnonce);
  EXPECT_EQ(kHttpAuthResponse,
            Auth("Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                 "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                 "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
                 "Mufasa", "Circle Of Life", "GET", "/dir/index.html"));
  EXPECT_EQ(
      "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
      "qop=auth, nc=00000001, cnonce=\"0a4f113b\", "
      "response=\"6629fae49393a05397450978507c4ef1\", "
      "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
      response_);
  EXPECT_EQ(kHttpAuthCredentials,
            Auth("Digest realm=\"testrealm@host.com\"", "Mufasa", "x"));
}

TEST_F(HttpAuthTest, DigestWithoutQop) {
  SetHttpAuthCnonceSourceForTesting(&FixedCnonce);
  ASSERT_EQ(kHttpAuthResponse,
            Auth("Digest realm=\"r\", nonce=\"n\"", "u", "p"));
  std::string ha1 = ComputeDigest("md5", "u:r:p");
  std::string ha2 = ComputeDigest("md5", "CONNECT:/");
  EXPECT_EQ(
      "Digest username=\"u\", realm=\"r\", nonce=\"n\", uri=\"/\", "
      "response=\"" +
          ComputeDigest("md5", ha1 + ":n:" + ha2) + "\"",
      response_);
}

TEST_F(HttpAuthTest, DigestCnonceIsRandom) {
  ASSERT_EQ(kHttpAuthResponse, Auth("Digest realm=\"r\", qop=auth", "u", "p"));
  std::string first = response_;
  delete context_;
  context_ = nullptr;
  ASSERT_EQ(kHttpAuthResponse, Auth("Digest realm=\"r\", qop=auth", "u", "p"));
  size_t at = first.find("cnonce=\"");
  ASSERT_NE(std::string::npos, at);
  std::string cnonce = first.substr(at + 8, 32);
  EXPECT_EQ(std::string::npos, cnonce.find('"'));
  EXPECT_EQ(std::string::npos, response_.find(cnonce));
}

TEST_F(HttpAuthTest, EscapedQuoteIsSentBackEscaped) {
  SetHttpAuthCnonceSourceForTesting(&FixedCnonce);
  ASSERT_EQ(kHttpAuthResponse,
            Auth("Digest realm=\"a\\\"b\", nonce=\"n\"", "u", "p"));
  EXPECT_NE(std::string::npos, response_.find("realm=\"a\\\"b\""));
  std::string ha1 = ComputeDigest("md5", "u:a\"b:p");
  std::string ha2 = ComputeDigest("md5", "CONNECT:/");
  EXPECT_NE(std::string::npos,
            response_.find(ComputeDigest("md5", ha1 + ":n:" + ha2)));
}

}  // namespace
}  // namespace rtc
