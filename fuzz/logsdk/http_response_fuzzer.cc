// Arbitrary octets as a server would send them to the HTTP client's response
// reader, cut into pieces at positions taken from the input itself, then the
// end of the stream; plus the URL rules of the client.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtc/util/logsdk/async_http_client_impl.h"
#include "rtc/util/logsdk/http_response_parser.h"

namespace {

class CountingSink : public vexo::HttpResponseReader::Sink {
 public:
  void OnStatusLine() override { ++status_lines; }
  bool OnBody(const char* data, size_t size) override {
    if (size == 0 || !data)
      __builtin_trap();
    body += size;
    return true;
  }
  void OnComplete(int32_t) override { ++ends; }
  void OnInvalid(const std::string&) override { ++ends; }
  int status_lines = 0;
  int ends = 0;
  size_t body = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  CountingSink sink;
  vexo::HttpResponseReader reader(&sink);
  const size_t step = size > 0 ? (data[0] % 17) + 1 : 1;
  for (size_t at = 0; at < size; at += step)
    reader.Feed(text + at, at + step > size ? size - at : step);
  reader.End();
  // One status line at most, one end at most, and never more body octets
  // than were given.
  if (sink.status_lines > 1 || sink.ends > 1 || sink.body > size)
    __builtin_trap();
  // The sink never stops the reading, so a finished reader has reported
  // its one end.
  if (reader.done() != (sink.ends == 1))
    __builtin_trap();
  const std::string input(text, size);
  vexo::HttpRequestUrl url = vexo::ParseRequestUrl(input);
  if (url.path.empty() || url.path[0] != '/')
    __builtin_trap();
  vexo::IsSafeRequestText(input);
  return 0;
}
