// HTTP answers as the HTTP client reads them, at and before the end of the
// connection, plus CONNECT status lines and URLs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtc/util/logsdk/async_http_client_impl.h"
#include "rtc/util/logsdk/http_response_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  vexo::HttpResponse response;
  for (bool at_eof : {false, true}) {
    if (vexo::ParseHttpResponse(text, size, at_eof, 4096, &response) ==
            vexo::HttpParseResult::kComplete &&
        response.body.size() > 4096)
      __builtin_trap();
  }
  vexo::ParseHttpStatusLine(text, size);
  vexo::HttpUrl url;
  vexo::ParseHttpUrl(std::string(text, size), &url);
  return 0;
}
