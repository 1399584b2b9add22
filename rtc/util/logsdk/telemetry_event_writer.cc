#include "rtc/util/logsdk/telemetry_event_writer.h"

#include <atomic>

#include "rtc/util/logsdk/src/serializing_telemetry_event_writer.h"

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

std::shared_ptr<TelemetryEventWriter> MakeTelemetryEventWriter(
    int32_t instance_id) {
  if (TelemetryEventWriterFactory factory =
          telemetry_event_writer::Factory().load()) {
    if (std::shared_ptr<TelemetryEventWriter> writer = factory())
      return writer;
  }
  return std::make_shared<SerializingTelemetryEventWriter>(instance_id);
}

}  // namespace vexo
