#include "base/rtc/event_tracer.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/critical_section.h"
#include "base/rtc/event.h"
#include "base/rtc/logging.h"
#include "base/rtc/platform_thread.h"
#include "base/rtc/time_utils.h"
#include "base/rtc/trace_event.h"

namespace rtc {

namespace {

std::atomic<GetCategoryEnabledPtr> g_get_category_enabled_ptr{nullptr};
std::atomic<AddTraceEventPtr> g_add_trace_event_ptr{nullptr};

constexpr char kDisabledCategoryPrefix[] = "disabled-by-default-";
constexpr int kLoggingIntervalMs = 100;

// Writes `text` as a JSON string body: backslash before '"' and '\'.
void AppendEscaped(std::string* out, const char* text) {
  for (const char* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\')
      out->push_back('\\');
    out->push_back(*p);
  }
}

class EventLogger {
 public:
  EventLogger() = default;
  ~EventLogger() { Stop(); }

  void AddTraceEvent(const char* name,
                     const unsigned char* category_enabled,
                     char phase,
                     int num_args,
                     const char** arg_names,
                     const unsigned char* arg_types,
                     const unsigned long long* arg_values) {
    if (logging_active_.load(std::memory_order_acquire) == 0)
      return;
    TraceEvent event;
    event.name = name;
    event.category_enabled = category_enabled;
    event.phase = phase;
    event.timestamp_us = static_cast<uint64_t>(TimeMicros());
    event.tid = GetCurrentThreadNumber();
    for (int i = 0; i < num_args; ++i) {
      TraceArg arg;
      arg.name = arg_names[i];
      arg.type = arg_types[i];
      arg.value = arg_values[i];
      if (arg.type == TRACE_VALUE_TYPE_COPY_STRING) {
        const char* text = reinterpret_cast<const char*>(arg.value);
        arg.copied = std::make_shared<std::string>(text ? text : "");
      }
      event.args.push_back(std::move(arg));
    }
    CritScope lock(&crit_);
    pending_.push_back(std::move(event));
  }

  void Start(FILE* file, bool owned) {
    int expected = 0;
    if (!logging_active_.compare_exchange_strong(expected, 1)) {
      RTC_LOG(LS_WARNING)
          << "Trace recording is already running; stop it first.";
      if (owned && file)
        fclose(file);
      return;
    }
    output_file_ = file;
    output_file_owned_ = owned;
    {
      CritScope lock(&crit_);
      pending_.clear();
    }
    logging_thread_.reset(new PlatformThread(
        &EventLogger::ThreadFunc, this, "EventTracingThread", kLowPriority));
    logging_thread_->Start();
    TRACE_EVENT_INSTANT0("webrtc", "EventLogger::Start");
  }

  void Stop() {
    TRACE_EVENT_INSTANT0("webrtc", "EventLogger::Stop");
    int expected = 1;
    if (!logging_active_.compare_exchange_strong(expected, 0))
      return;
    shutdown_event_.Set();
    logging_thread_->Stop();
    logging_thread_.reset();
  }

 private:
  struct TraceArg {
    const char* name;
    unsigned char type;
    unsigned long long value;
    std::shared_ptr<std::string> copied;  // For TRACE_VALUE_TYPE_COPY_STRING.
  };

  struct TraceEvent {
    const char* name;
    const unsigned char* category_enabled;
    char phase;
    std::vector<TraceArg> args;
    uint64_t timestamp_us;
    int tid;
  };

  static void ThreadFunc(void* param) {
    static_cast<EventLogger*>(param)->Log();
  }

  static std::string ValueText(const TraceArg& arg) {
    char buf[32];
    switch (arg.type) {
      case TRACE_VALUE_TYPE_BOOL:
        return arg.value ? "true" : "false";
      case TRACE_VALUE_TYPE_UINT:
        snprintf(buf, sizeof(buf), "%llu", arg.value);
        return buf;
      case TRACE_VALUE_TYPE_INT:
        snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(arg.value));
        return buf;
      case TRACE_VALUE_TYPE_DOUBLE: {
        double d;
        std::memcpy(&d, &arg.value, sizeof(d));
        snprintf(buf, sizeof(buf), "%f", d);
        return buf;
      }
      case TRACE_VALUE_TYPE_POINTER:
        snprintf(buf, sizeof(buf), "\"%p\"",
                 reinterpret_cast<const void*>(arg.value));
        return buf;
      case TRACE_VALUE_TYPE_STRING:
      case TRACE_VALUE_TYPE_COPY_STRING: {
        const char* text = arg.copied
                               ? arg.copied->c_str()
                               : reinterpret_cast<const char*>(arg.value);
        std::string out = "\"";
        AppendEscaped(&out, text ? text : "");
        out.push_back('"');
        return out;
      }
      default:
        return std::string();
    }
  }

  void Log() {
    fprintf(output_file_, "{ \"traceEvents\": [\n");
    bool has_logged_event = false;
    while (true) {
      const bool shutting_down = shutdown_event_.Wait(kLoggingIntervalMs);
      std::vector<TraceEvent> events;
      {
        CritScope lock(&crit_);
        events.swap(pending_);
      }
      for (const TraceEvent& e : events) {
        std::string args_str;
        if (!e.args.empty()) {
          args_str = ", \"args\": {";
          for (size_t i = 0; i < e.args.size(); ++i) {
            if (i > 0)
              args_str += ",";
            args_str += " \"";
            args_str += e.args[i].name;
            args_str += "\": ";
            args_str += ValueText(e.args[i]);
          }
          args_str += " }";
        }
        fprintf(output_file_,
                "%s{ \"name\": \"%s\", \"cat\": \"%s\", \"ph\": \"%c\", "
                "\"ts\": %llu, "
                "\"pid\": %d, \"tid\": %d%s}\n",
                has_logged_event ? "," : " ", e.name,
                reinterpret_cast<const char*>(e.category_enabled), e.phase,
                static_cast<unsigned long long>(e.timestamp_us), 1, e.tid,
                args_str.c_str());
        has_logged_event = true;
      }
      if (shutting_down)
        break;
    }
    fprintf(output_file_, "]}\n");
    if (output_file_owned_)
      fclose(output_file_);
    else
      fflush(output_file_);
    output_file_ = nullptr;
  }

  CriticalSection crit_;
  std::vector<TraceEvent> pending_;  // Guarded by crit_.
  std::unique_ptr<PlatformThread> logging_thread_;
  Event shutdown_event_;
  FILE* output_file_ = nullptr;
  bool output_file_owned_ = false;
  std::atomic<int> logging_active_{0};
};

std::atomic<EventLogger*> g_event_logger{nullptr};

const unsigned char* InternalGetCategoryEnabled(const char* name) {
  static const unsigned char kDisabled = 0;
  if (std::strncmp(name, kDisabledCategoryPrefix,
                   sizeof(kDisabledCategoryPrefix) - 1) == 0)
    return &kDisabled;
  return reinterpret_cast<const unsigned char*>(name);
}

void InternalAddTraceEvent(char phase,
                           const unsigned char* category_enabled,
                           const char* name,
                           unsigned long long /*id*/,
                           int num_args,
                           const char** arg_names,
                           const unsigned char* arg_types,
                           const unsigned long long* arg_values,
                           unsigned char /*flags*/) {
  EventLogger* logger = g_event_logger.load(std::memory_order_acquire);
  if (logger)
    logger->AddTraceEvent(name, category_enabled, phase, num_args, arg_names,
                          arg_types, arg_values);
}

}  // namespace

void InstallTraceHooks(GetCategoryEnabledPtr get_category_enabled_ptr,
                       AddTraceEventPtr add_trace_event_ptr) {
  g_get_category_enabled_ptr.store(get_category_enabled_ptr,
                                   std::memory_order_release);
  g_add_trace_event_ptr.store(add_trace_event_ptr, std::memory_order_release);
}

const unsigned char* EventTracer::GetCategoryEnabled(const char* name) {
  GetCategoryEnabledPtr hook =
      g_get_category_enabled_ptr.load(std::memory_order_acquire);
  if (hook)
    return hook(name);
  return reinterpret_cast<const unsigned char*>("");
}

void EventTracer::AddTraceEvent(char phase,
                                const unsigned char* category_enabled,
                                const char* name,
                                unsigned long long id,
                                int num_args,
                                const char** arg_names,
                                const unsigned char* arg_types,
                                const unsigned long long* arg_values,
                                unsigned char flags) {
  AddTraceEventPtr hook = g_add_trace_event_ptr.load(std::memory_order_acquire);
  if (hook)
    hook(phase, category_enabled, name, id, num_args, arg_names, arg_types,
         arg_values, flags);
}

void CreateTraceRecorder() {
  EventLogger* logger = new EventLogger();
  EventLogger* expected = nullptr;
  if (!g_event_logger.compare_exchange_strong(expected, logger)) {
    delete logger;
    return;
  }
  InstallTraceHooks(&InternalGetCategoryEnabled, &InternalAddTraceEvent);
}

void StartTraceRecordingToFile(FILE* file) {
  EventLogger* logger = g_event_logger.load(std::memory_order_acquire);
  if (!logger || !file)
    return;
  logger->Start(file, false);
}

bool StartTraceRecording(const char* filename) {
  EventLogger* logger = g_event_logger.load(std::memory_order_acquire);
  if (!logger || !filename)
    return false;
  FILE* file = fopen(filename, "w");
  if (!file) {
    RTC_LOG_FILE_LINE(LS_ERROR, "event_tracer", __LINE__)
        << "Failed to open trace file '" << filename << "' for writing.";
    return false;
  }
  logger->Start(file, true);
  return true;
}

void StopTraceRecording() {
  EventLogger* logger = g_event_logger.load(std::memory_order_acquire);
  if (logger)
    logger->Stop();
}

void DestroyTraceRecorder() {
  EventLogger* logger = g_event_logger.load(std::memory_order_acquire);
  if (!logger)
    return;
  logger->Stop();
  // The hooks go first so that no new event reaches the recorder.
  InstallTraceHooks(nullptr, nullptr);
  if (g_event_logger.compare_exchange_strong(logger, nullptr))
    delete logger;
}

}  // namespace rtc
