// Splits the input at 0xff bytes into an id, a string value and string
// sequence elements, prints a report holding them, and checks that jsoncpp
// in strict mode parses the text and reads back every text unchanged.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "stats/model/rtc_stats_report.h"
#include "stats/model/rtcstats_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> texts(1);
  for (size_t i = 0; i < size && texts.size() < 16; ++i) {
    if (data[i] == 0xff)
      texts.emplace_back();
    else
      texts.back() += static_cast<char>(data[i]);
  }
  auto report = vexo::RTCStatsReport::Create(static_cast<int64_t>(size));
  auto stream = std::make_unique<vexo::RTCMediaStreamStats>(texts[0], -1);
  stream->stream_identifier = texts.size() > 1 ? texts[1] : std::string();
  stream->track_ids = std::vector<std::string>(texts.begin(), texts.end());
  report->AddStats(std::move(stream));
  const std::string json = report->ToJson();

  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors))
    std::abort();
  const Json::Value& object = root[0];
  if (object["id"].asString() != texts[0])
    std::abort();
  const Json::Value& ids = object["trackIds"];
  if (ids.size() != texts.size())
    std::abort();
  for (Json::ArrayIndex i = 0; i < ids.size(); ++i) {
    if (ids[i].asString() != texts[i])
      std::abort();
  }
  return 0;
}
