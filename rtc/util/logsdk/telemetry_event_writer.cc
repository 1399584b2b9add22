#include "rtc/util/logsdk/telemetry_event_writer.h"

#include <atomic>

#include "base/engine/not_available.h"

namespace vexo {
namespace telemetry_event_writer {

std::atomic<TelemetryEventWriterFactory>& Factory() {
  static std::atomic<TelemetryEventWriterFactory> factory{nullptr};
  return factory;
}

}  // namespace telemetry_event_writer

void SetTelemetryEventWriterFactory(TelemetryEventWriterFactory factory) {
  telemetry_event_writer::Factory().store(factory);
}

std::shared_ptr<TelemetryEventWriter> MakeTelemetryEventWriter() {
  if (TelemetryEventWriterFactory factory =
          telemetry_event_writer::Factory().load()) {
    if (std::shared_ptr<TelemetryEventWriter> writer = factory())
      return writer;
  }
  // Without a writer implementation telemetry goes nowhere: say so once.
  NotAvailableVoid("telemetry", "write telemetry events");
  return std::make_shared<TelemetryEventWriter>();
}

}  // namespace vexo
