// Telemetry schema messages parsed from arbitrary octets: a parse fails or
// succeeds, never crashes, and what parsed serializes to octets that parse
// again into the same octets (known fields in number order, unknown fields
// kept after them).
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtc/util/logsdk/proto/telemetry_common.pb.h"
#include "rtc/util/logsdk/proto/telemetry_info_records.pb.h"

namespace {

template <typename M>
void ParseAndWriteAgain(const std::string& input) {
  M message;
  if (!message.ParseFromString(input))
    return;
  std::string first;
  if (!message.SerializeToString(&first))
    __builtin_trap();
  M again;
  if (!again.ParseFromString(first))
    __builtin_trap();
  std::string second;
  if (!again.SerializeToString(&second) || second != first)
    __builtin_trap();
  M merged(message);
  merged.MergeFrom(again);
  merged.CopyFrom(merged);
  std::string ignored;
  merged.SerializeToString(&ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  ParseAndWriteAgain<Common>(input);
  ParseAndWriteAgain<RoomInfo>(input);
  ParseAndWriteAgain<DcUserMessageMessage>(input);
  ParseAndWriteAgain<CandidatePairsInfoV1Message>(input);
  ParseAndWriteAgain<FirstFrameInfoMessage>(input);
  ParseAndWriteAgain<MessageInRtcTaskStatisticsMessage>(input);
  ParseAndWriteAgain<PerformanceInfoMessage>(input);
  return 0;
}
