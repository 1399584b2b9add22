#ifndef BASE_RTC_EVENT_TRACER_H_
#define BASE_RTC_EVENT_TRACER_H_

#include <cstdint>
#include <cstdio>

namespace rtc {

// Hooks a host installs to receive trace events. The category hook returns a
// pointer to an octet that is non-zero when the category is enabled.
typedef const unsigned char* (*GetCategoryEnabledPtr)(const char* name);
typedef void (*AddTraceEventPtr)(char phase,
                                 const unsigned char* category_enabled,
                                 const char* name,
                                 unsigned long long id,
                                 int num_args,
                                 const char** arg_names,
                                 const unsigned char* arg_types,
                                 const unsigned long long* arg_values,
                                 unsigned char flags);

// Argument types of trace events.
enum TraceValueType : unsigned char {
  TRACE_VALUE_TYPE_BOOL = 1,
  TRACE_VALUE_TYPE_UINT = 2,
  TRACE_VALUE_TYPE_INT = 3,
  TRACE_VALUE_TYPE_DOUBLE = 4,
  TRACE_VALUE_TYPE_POINTER = 5,
  TRACE_VALUE_TYPE_STRING = 6,
  // Copied when the event is added.
  TRACE_VALUE_TYPE_COPY_STRING = 7,
};

// Stores both hooks (null clears them).
void InstallTraceHooks(GetCategoryEnabledPtr get_category_enabled_ptr,
                       AddTraceEventPtr add_trace_event_ptr);

// Where trace points report to.
class EventTracer {
 public:
  // The installed hook's answer; without one an empty string (disabled).
  static const unsigned char* GetCategoryEnabled(const char* name);
  // Forwards to the installed hook; without one nothing.
  static void AddTraceEvent(char phase,
                            const unsigned char* category_enabled,
                            const char* name,
                            unsigned long long id,
                            int num_args,
                            const char** arg_names,
                            const unsigned char* arg_types,
                            const unsigned long long* arg_values,
                            unsigned char flags);
};

// The built-in recorder that writes events into a JSON trace file.
// Creates the recorder (once; a second call keeps the first) and installs its
// hooks.
void CreateTraceRecorder();
// Records into `file`, which the caller owns and closes.
void StartTraceRecordingToFile(FILE* file);
// Records into a new (truncated) file that the recorder closes. False without
// a recorder or when the file cannot be opened.
bool StartTraceRecording(const char* filename);
// Stops recording and completes the file; nothing without a recorder.
void StopTraceRecording();
// Stops recording, destroys the recorder and clears the hooks.
void DestroyTraceRecorder();

}  // namespace rtc

#endif  // BASE_RTC_EVENT_TRACER_H_
