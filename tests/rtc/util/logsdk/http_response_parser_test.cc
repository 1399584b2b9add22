#include "rtc/util/logsdk/http_response_parser.h"

#include <string>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/async_http_client_impl.h"

namespace vexo {
namespace {

TEST(HttpResponseParserTest, FramingTable) {
  struct Case {
    const char* name;
    std::string data;
    bool at_eof;
    HttpParseResult result;
    int32_t status;
    std::string body;
  } cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", false,
       HttpParseResult::kComplete, 200, "{}"},
      {"length ignores extra", "HTTP/1.1 200 OK\r\ncontent-length:2\r\n\r\n{}x",
       false, HttpParseResult::kComplete, 200, "{}"},
      {"length short", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{}", false,
       HttpParseResult::kNeedMore, 0, ""},
      {"length short at eof", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{}",
       true, HttpParseResult::kError, 0, ""},
      {"eof framed", "HTTP/1.0 404 Not Found\r\n\r\nnope", true,
       HttpParseResult::kComplete, 404, "nope"},
      {"eof framed open", "HTTP/1.0 404 Not Found\r\n\r\nnope", false,
       HttpParseResult::kNeedMore, 0, ""},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nabc\r\n"
       "A\r\n0123456789\r\n0\r\nTrailer: 1\r\n\r\n",
       false, HttpParseResult::kComplete, 200, "abc0123456789"},
      {"chunked open",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab", false,
       HttpParseResult::kNeedMore, 0, ""},
      {"chunked cut at eof",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
       true, HttpParseResult::kError, 0, ""},
      {"chunk without crlf",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n0\r\n"
       "\r\n",
       false, HttpParseResult::kError, 0, ""},
      {"bad chunk size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
       HttpParseResult::kError, 0, ""},
      {"huge chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff"
       "ff\r\n",
       false, HttpParseResult::kError, 0, ""},
      {"gzip coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n",
       false, HttpParseResult::kError, 0, ""},
      {"conflicting lengths",
       "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
       false, HttpParseResult::kError, 0, ""},
      {"length over limit", "HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n",
       false, HttpParseResult::kError, 0, ""},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
       false, HttpParseResult::kError, 0, ""},
      {"no body on 204", "HTTP/1.1 204 No Content\r\n\r\n", false,
       HttpParseResult::kComplete, 204, ""},
      {"not http", "SSH-2.0-OpenSSH\r\n\r\n", false, HttpParseResult::kError, 0,
       ""},
      {"bad status", "HTTP/1.1 2x0 OK\r\n\r\n", false, HttpParseResult::kError,
       0, ""},
      {"header without colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", true,
       HttpParseResult::kError, 0, ""},
      {"head open", "HTTP/1.1 200 OK\r\nContent-", false,
       HttpParseResult::kNeedMore, 0, ""},
      {"head cut at eof", "HTTP/1.1 200 OK\r\nContent-", true,
       HttpParseResult::kError, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResponse response;
    // The parser may only read the given octets: hand it an exact copy.
    std::string copy = c.data;
    EXPECT_EQ(c.result, ParseHttpResponse(copy.data(), copy.size(), c.at_eof,
                                          64, &response));
    if (c.result == HttpParseResult::kComplete) {
      EXPECT_EQ(c.status, response.status);
      EXPECT_EQ(c.body, response.body);
    }
  }
}

TEST(HttpResponseParserTest, StatusLines) {
  EXPECT_EQ(200,
            ParseHttpStatusLine("HTTP/1.1 200 Connection established", 35));
  EXPECT_EQ(407, ParseHttpStatusLine("HTTP/1.0 407\r\n", 14));
  EXPECT_EQ(-1, ParseHttpStatusLine("HTTP/1.1 20", 11));
  EXPECT_EQ(-1, ParseHttpStatusLine("HTTP/2 200 OK", 13));
  EXPECT_EQ(-1, ParseHttpStatusLine("HTTP/1.1 2000 OK", 16));
  EXPECT_EQ(-1, ParseHttpStatusLine("HTTP/1.1 099 OK", 15));
}

TEST(HttpUrlTest, PartsTable) {
  struct Case {
    const char* url;
    bool ok;
    bool tls;
    const char* host;
    uint16_t port;
    const char* target;
  } cases[] = {
      {"https://config.example/decision/v1/multi", true, true, "config.example",
       443, "/decision/v1/multi"},
      {"http://h:8080", true, false, "h", 8080, "/"},
      {"http://h?x=1#frag", true, false, "h", 80, "/?x=1"},
      {"https://[::1]:9/p", true, true, "::1", 9, "/p"},
      {"https://127.0.0.1:65535/", true, true, "127.0.0.1", 65535, "/"},
      {"https://h:/", false, false, "", 0, ""},
      {"https://h:65536/", false, false, "", 0, ""},
      {"https://u:p@h/", false, false, "", 0, ""},
      {"https://h%0d/", false, false, "", 0, ""},
      {"https://h/a b", false, false, "", 0, ""},
      {"HTTPS://h/", false, false, "", 0, ""},
      {"https://[::1/", false, false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    HttpUrl url;
    ASSERT_EQ(c.ok, ParseHttpUrl(c.url, &url));
    if (c.ok) {
      EXPECT_EQ(c.tls, url.tls);
      EXPECT_EQ(c.host, url.host);
      EXPECT_EQ(c.port, url.port);
      EXPECT_EQ(c.target, url.target);
    }
  }
}

}  // namespace
}  // namespace vexo
