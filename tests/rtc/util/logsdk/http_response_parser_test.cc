#include "rtc/util/logsdk/http_response_parser.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vexo {
namespace {

class ReaderLog : public HttpResponseReader::Sink {
 public:
  void OnStatusLine() override { events += "S"; }
  bool OnBody(const char* data, size_t size) override {
    body.append(data, size);
    return true;
  }
  void OnComplete(int32_t status) override {
    events += "C" + std::to_string(status);
  }
  void OnInvalid(const std::string& data) override {
    events += "I";
    invalid = data;
  }
  std::string events;
  std::string body;
  std::string invalid;
};

// Every response is fed in one piece and octet by octet: the outcome must
// not depend on how the network cut it.
TEST(HttpResponseReaderTest, Table) {
  struct Case {
    const char* name;
    std::string octets;
    bool end;  // the peer closes after the octets
    std::string events;
    std::string body;
    std::string invalid;
  } cases[] = {
      {"length", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", false,
       "SC200", "hello", ""},
      {"octets beyond the length are not the body",
       "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nabc", false, "SC200", "ab",
       ""},
      {"no length ends with the stream", "HTTP/1.1 404 No\r\nA: b\r\n\r\nxy",
       true, "SC404", "xy", ""},
      {"zero length waits for the end",
       "HTTP/1.0 204 None\r\nContent-Length: 0\r\n\r\n", true, "SC204", "", ""},
      {"lower-case name is not the length",
       "HTTP/1.0 200 OK\r\ncontent-length: 1\r\n\r\nabc", true, "SC200", "abc",
       ""},
      {"no headers at all", "HTTP/1.0 200 OK\r\n\r\nbody", true, "SC200",
       "body", ""},
      {"letters as length",
       "HTTP/1.0 200 OK\r\nX: y\r\nContent-Length: abc\r\n\r\nzz", false, "SI",
       "", "X: y\rContent-Length: abc\r"},
      {"negative length", "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n",
       false, "SI", "", "Content-Length: -1\r"},
      {"not http", "FOO 200 OK\r\n\r\n", false, "SI", "",
       "AsyncHttpClientImpl::HandleReadStatusLine, invalid: FOO"},
      {"no status number", "HTTP/1.1 OK\r\n\r\n", false, "SI", "",
       "AsyncHttpClientImpl::HandleReadStatusLine, invalid: HTTP/1.1"},
      {"cut in the headers", "HTTP/1.0 200 OK\r\nContent-Le", true, "S", "",
       ""},
      {"cut in the status line", "HTTP/1.0 2", true, "", "", ""},
  };
  for (const Case& c : cases) {
    for (bool bytewise : {false, true}) {
      ReaderLog log;
      HttpResponseReader reader(&log);
      if (bytewise) {
        for (char octet : c.octets)
          reader.Feed(&octet, 1);
      } else {
        reader.Feed(c.octets.data(), c.octets.size());
      }
      if (c.end)
        reader.End();
      EXPECT_EQ(c.events, log.events) << c.name << " bytewise " << bytewise;
      EXPECT_EQ(c.body, log.body) << c.name;
      EXPECT_EQ(c.invalid, log.invalid) << c.name;
    }
  }
}

TEST(HttpResponseReaderTest, EndBeforeTheBodyIsTheCallersError) {
  ReaderLog log;
  HttpResponseReader reader(&log);
  reader.Feed("HTTP/1.0 200 OK\r\n", 17);
  EXPECT_FALSE(reader.End());
  EXPECT_FALSE(reader.done());
}

TEST(HttpResponseReaderTest, OversizedHeadIsInvalid) {
  ReaderLog log;
  HttpResponseReader reader(&log);
  std::string head = "HTTP/1.0 200 OK\r\nX: ";
  head += std::string(HttpResponseReader::kMaxHeadSize + 1, 'a');
  reader.Feed(head.data(), head.size());
  EXPECT_EQ("SI", log.events);
  EXPECT_TRUE(reader.done());
  // Nothing after the end.
  reader.Feed("\r\n\r\n", 4);
  EXPECT_EQ("SI", log.events);
}

TEST(HttpResponseReaderTest, LengthIsKeptWithTheHeaderText) {
  ReaderLog log;
  HttpResponseReader reader(&log);
  const std::string text =
      "HTTP/1.0 200 OK\r\nContent-Length: 3\r\nServer: x\r\n\r\nabc";
  reader.Feed(text.data(), text.size());
  EXPECT_EQ(3u, reader.content_length());
  EXPECT_EQ(3u, reader.bytes_received());
  EXPECT_EQ(200, reader.status());
  EXPECT_EQ("Content-Length: 3\rServer: x\r", reader.header_text());
}

}  // namespace
}  // namespace vexo
