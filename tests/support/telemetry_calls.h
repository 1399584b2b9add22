// Test helpers that read an engine's telemetry back from its recording
// event writer (InstallTelemetryRecorder must run before the engine's log
// report is made). The argument readers take the position of the argument
// after the room key, as the writer operation lists it, and fail the test
// when it holds another type.
#ifndef TESTS_SUPPORT_TELEMETRY_CALLS_H_
#define TESTS_SUPPORT_TELEMETRY_CALLS_H_

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtc/util/logsdk/telemetry_event_writer.h"
#include "stats/traces/telemetry_recorder.h"

namespace vexo {

// The kept calls of `operation` ("WriteRtcSignaling", ...), oldest first;
// empty when the engine has no recording writer.
inline std::vector<TelemetryCall> RecordedCalls(const EngineContextRef& engine,
                                                const std::string& operation) {
  std::shared_ptr<RecordingTelemetryEventWriter> recorder =
      GetTelemetryRecorder(engine);
  return recorder ? recorder->CallsOf(operation) : std::vector<TelemetryCall>();
}

// The writer operation of an event message name: "RtcSignalingMessage" is
// written by "WriteRtcSignaling".
inline std::string WriterOperationOf(const std::string& event_name) {
  const std::string suffix = "Message";
  std::string name = event_name;
  if (name.size() > suffix.size() &&
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    name.resize(name.size() - suffix.size());
  return "Write" + name;
}

// The kept events of one message name ("RtcSignalingMessage"), oldest first.
inline std::vector<TelemetryCall> RecordedEvents(const EngineContextRef& engine,
                                                 const std::string& name) {
  return RecordedCalls(engine, WriterOperationOf(name));
}

// The kept events (not the setters of the header template and the room
// entries) of a recording writer, oldest first; empty for another writer.
inline std::vector<TelemetryCall> RecordedCalls(
    const std::shared_ptr<TelemetryEventWriter>& writer) {
  std::vector<TelemetryCall> events;
  if (auto* recorder =
          dynamic_cast<RecordingTelemetryEventWriter*>(writer.get())) {
    for (TelemetryCall& call : recorder->Calls()) {
      if (call.event_key >= 0)
        events.push_back(std::move(call));
    }
  }
  return events;
}

// The kept events of the engine's log report, oldest first.
inline std::vector<TelemetryCall> RecordedCalls(
    const EngineContextRef& engine) {
  return RecordedCalls(
      std::shared_ptr<TelemetryEventWriter>(GetTelemetryRecorder(engine)));
}

// Forgets the kept calls (the identity template and entries stay).
inline void ClearRecordedCalls(const EngineContextRef& engine) {
  if (std::shared_ptr<RecordingTelemetryEventWriter> recorder =
          GetTelemetryRecorder(engine))
    recorder->ClearCalls();
}

inline std::string ArgText(const TelemetryCall& call, size_t position) {
  if (position >= call.args.size()) {
    ADD_FAILURE() << call.operation << " has no argument " << position;
    return std::string();
  }
  const std::string* text = std::any_cast<std::string>(&call.args[position]);
  if (!text) {
    ADD_FAILURE() << call.operation << " argument " << position
                  << " is not a text";
    return std::string();
  }
  return *text;
}

// A 32-bit or 64-bit integer or a boolean argument, widened.
inline int64_t ArgInt(const TelemetryCall& call, size_t position) {
  if (position >= call.args.size()) {
    ADD_FAILURE() << call.operation << " has no argument " << position;
    return 0;
  }
  const std::any& value = call.args[position];
  if (const int32_t* v = std::any_cast<int32_t>(&value))
    return *v;
  if (const int64_t* v = std::any_cast<int64_t>(&value))
    return *v;
  if (const bool* v = std::any_cast<bool>(&value))
    return *v ? 1 : 0;
  ADD_FAILURE() << call.operation << " argument " << position
                << " is not an integer";
  return 0;
}

inline bool ArgBool(const TelemetryCall& call, size_t position) {
  if (position < call.args.size()) {
    if (const bool* v = std::any_cast<bool>(&call.args[position]))
      return *v;
  }
  ADD_FAILURE() << call.operation << " argument " << position
                << " is not a boolean";
  return false;
}

inline float ArgFloat(const TelemetryCall& call, size_t position) {
  if (position < call.args.size()) {
    if (const float* v = std::any_cast<float>(&call.args[position]))
      return *v;
  }
  ADD_FAILURE() << call.operation << " argument " << position
                << " is not a float";
  return 0.0f;
}

// A record argument; null (with a failure) for another type.
template <typename T>
const T* ArgRecord(const TelemetryCall& call, size_t position) {
  const T* record = position < call.args.size()
                        ? std::any_cast<T>(&call.args[position])
                        : nullptr;
  if (!record)
    ADD_FAILURE() << call.operation << " argument " << position
                  << " is not the record asked for";
  return record;
}

// A recorded media start event as "t0|...|t5|stream id|direction|kind|pc
// session id", the first six slots of its record (0 for an empty slot)
// and the event's own values.
inline std::string MediaStartText(const TelemetryCall& event) {
  const MediaStartInfoArgs* info = ArgRecord<MediaStartInfoArgs>(event, 0);
  if (!info)
    return std::string();
  std::string text;
  for (size_t i = 0; i < 6; ++i)
    text += std::to_string(info->slots[i] ? *info->slots[i] : 0) + "|";
  return text + ArgText(event, 1) + "|" + std::to_string(ArgInt(event, 2)) +
         "|" + std::to_string(ArgInt(event, 3)) + "|" + ArgText(event, 4);
}

}  // namespace vexo

#endif  // TESTS_SUPPORT_TELEMETRY_CALLS_H_
