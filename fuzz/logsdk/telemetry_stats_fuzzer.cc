// The statistics messages of the telemetry schema (streams, tasks,
// transports) parsed from arbitrary octets: a parse fails or succeeds, never
// crashes, and what parsed serializes to octets that parse again into the
// same octets (known fields in number order, unknown fields kept after them).
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtc/util/logsdk/proto/streams_info_message.pb.h"
#include "rtc/util/logsdk/proto/tasks_info_message.pb.h"
#include "rtc/util/logsdk/proto/transports_info_message.pb.h"

namespace {

template <typename M>
void ParseStatsAndWriteAgain(const std::string& input) {
  M message;
  if (!message.ParseFromString(input))
    return;
  std::string first;
  if (!message.SerializeToString(&first) ||
      first.size() != message.ByteSizeLong())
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
  ParseStatsAndWriteAgain<StreamsInfoMessage>(input);
  ParseStatsAndWriteAgain<TasksInfoMessage>(input);
  ParseStatsAndWriteAgain<TransportsInfoMessage>(input);
  return 0;
}
