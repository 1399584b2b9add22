#include "base/engine/engine_log.h"

#include <atomic>

#include "base/engine/reader_writer_gate.h"

namespace vexo {
namespace {

std::atomic<int32_t> g_min_severity{kEngineLogTrace};
std::atomic<uint8_t> g_show_file_name{1};

struct SinkHolder {
  ReaderWriterGate gate;
  EngineLogSink sink;
};

SinkHolder& Sink() {
  // Never destroyed: records logged during exit still find it.
  static SinkHolder* holder = new SinkHolder();
  return *holder;
}

}  // namespace

void SetEngineLogSink(EngineLogSink sink) {
  SinkHolder& holder = Sink();
  GateWriteScope scope(holder.gate);
  holder.sink.swap(sink);
  sink = nullptr;  // The previous sink goes while the write side is held.
}

bool SetEngineLogSinkIfNone(EngineLogSink sink) {
  SinkHolder& holder = Sink();
  GateWriteScope scope(holder.gate);
  if (holder.sink || !sink)
    return false;
  holder.sink.swap(sink);
  return true;
}

void DispatchEngineLog(int32_t severity,
                       const std::string& tag,
                       const SourceLocation& location,
                       const std::string& function,
                       const std::string& text) {
  SinkHolder& holder = Sink();
  GateReadScope scope(holder.gate);
  if (holder.sink)
    holder.sink(severity, tag, location, function, text);
}

void SetEngineLogMinSeverity(int32_t severity) {
  g_min_severity.store(severity, std::memory_order_relaxed);
}

int32_t GetEngineLogMinSeverity() {
  return g_min_severity.load(std::memory_order_relaxed);
}

void SetEngineLogShowFileName(bool show) {
  g_show_file_name.store(show ? 1 : 0, std::memory_order_relaxed);
}

bool GetEngineLogShowFileName() {
  return g_show_file_name.load(std::memory_order_relaxed) != 0;
}

EngineLogMessage::EngineLogMessage(int32_t severity,
                                   const SourceLocation& location,
                                   const char* function,
                                   const char* tag)
    : severity_(severity),
      enabled_(severity != kEngineLogNone &&
               severity >= GetEngineLogMinSeverity()),
      location_(location),
      tag_(tag ? tag : ""),
      function_(function ? function : "") {}

EngineLogMessage::~EngineLogMessage() {
  FlushRecord();
}

EngineLogMessage& EngineLogMessage::operator<<(const char* text) {
  if (enabled_ && text)
    stream_ << text;
  return *this;
}

EngineLogMessage& EngineLogMessage::operator<<(
    std::ostream& (*manipulator)(std::ostream&)) {
  using Manipulator = std::ostream& (*)(std::ostream&);
  if (manipulator == static_cast<Manipulator>(std::endl)) {
    FlushRecord();
  } else if (enabled_) {
    stream_ << manipulator;
  }
  return *this;
}

void EngineLogMessage::FlushRecord() {
  if (!enabled_)
    return;
  std::string text = stream_.str();
  if (text.empty())
    return;
  DispatchEngineLog(severity_, tag_, location_, function_, text);
  stream_.str(std::string());
  stream_.clear();
}

}  // namespace vexo
