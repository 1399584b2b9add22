#include "effects/vorpa/vorpa_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/rtc/logging.h"

namespace Vorpa {

namespace {

constexpr int kVorpaSinkSlots = 4;
constexpr char kVorpaPrefix[] = "[vorpa]";

struct VorpaSinkRegistry {
  int threshold = 2;
  VorpaPrintfSink printfSinks[kVorpaSinkSlots] = {vorpaFallbackLogSink, nullptr,
                                                  nullptr, nullptr};
  VorpaStringSink stringSinks[kVorpaSinkSlots] = {};
  VorpaStringSinkWithData stringDataSinks[kVorpaSinkSlots] = {};
  void* stringData[kVorpaSinkSlots] = {};
  VorpaPrintfSinkWithData printfDataSinks[kVorpaSinkSlots] = {};
  void* printfData[kVorpaSinkSlots] = {};
};

VorpaSinkRegistry& registry() {
  static VorpaSinkRegistry instance;
  return instance;
}

const void* asPointer(VorpaPrintfSink sink) {
  return reinterpret_cast<const void*>(sink);
}
const void* asPointer(VorpaStringSink sink) {
  return reinterpret_cast<const void*>(sink);
}
const void* asPointer(VorpaStringSinkWithData sink) {
  return reinterpret_cast<const void*>(sink);
}
const void* asPointer(VorpaPrintfSinkWithData sink) {
  return reinterpret_cast<const void*>(sink);
}

template <typename Sink>
int findSlot(Sink* const slots, Sink sink) {
  for (int i = 0; i < kVorpaSinkSlots; ++i) {
    if (slots[i] == sink)
      return i;
  }
  return -1;
}

}  // namespace

const char* vorpaLogLevelName(int level) {
  static const char* const names[] = {"N/A",   "Unassigned", "Verbose",
                                      "Debug", "Info",       "Warning",
                                      "Error", "Fatal",      "Silence"};
  if (level < 0 || level > 8)
    return nullptr;
  return names[level];
}

int vorpaFallbackLogSink(int level, const char* format, ...) {
  char text[kVorpaLogBufferSize];
  va_list args;
  va_start(args, format);
  const int count = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  const char* name = vorpaLogLevelName(level);
  const char letter = name != nullptr ? name[0] : '?';
  if (level >= kVorpaLogError) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR)
        << "[Warning!UnredirectedLogger!!]#" << letter << text;
  } else if (level == kVorpaLogWarning) {
    RTC_LOG_M(LM_AUDIO, LS_WARNING)
        << "[Warning!UnredirectedLogger!!]#" << letter << text;
  } else if (level == kVorpaLogInfo) {
    RTC_LOG_M(LM_AUDIO, LS_INFO)
        << "[Warning!UnredirectedLogger!!]#" << letter << text;
  } else {
    RTC_LOG_M(LM_AUDIO, LS_VERBOSE)
        << "[Warning!UnredirectedLogger!!]#" << letter << text;
  }
  return count;
}

int vorpaLog(int level, const char* format, ...) {
  VorpaSinkRegistry& r = registry();
  if (level < r.threshold)
    return 0;
  char buffer[kVorpaLogBufferSize] = {};
  std::memcpy(buffer, kVorpaPrefix, sizeof(kVorpaPrefix) - 1);
  const size_t prefix = sizeof(kVorpaPrefix) - 1;
  va_list args;
  va_start(args, format);
  int result = std::vsnprintf(buffer + prefix, sizeof(buffer) - prefix,
                              format != nullptr ? format : "", args);
  va_end(args);
  for (int i = 0; i < kVorpaSinkSlots; ++i) {
    if (r.printfSinks[i] != nullptr)
      result = r.printfSinks[i](level, "%s", buffer);
    if (r.stringSinks[i] != nullptr)
      result = r.stringSinks[i](level, buffer);
    if (r.stringDataSinks[i] != nullptr)
      result = r.stringDataSinks[i](r.stringData[i], level, buffer);
    if (r.printfDataSinks[i] != nullptr)
      result = r.printfDataSinks[i](r.printfData[i], level, "%s", buffer);
  }
  return result;
}

void setVorpaLogLevel(int threshold) {
  registry().threshold = threshold;
}

void redirect_printf_to_oslog(VorpaPrintfSink sink) {
  VorpaSinkRegistry& r = registry();
  if (sink == nullptr) {
    vorpaLog(6, "[vorpa]error: NULL input for redirect_printf_to_oslog");
    return;
  }
  if (findSlot(r.printfSinks, sink) >= 0) {
    vorpaLog(5,
             "[vorpa]warning: redirect_printf_to_oslog(%p) already registered",
             asPointer(sink));
    return;
  }
  for (int i = 0; i < kVorpaSinkSlots; ++i) {
    if (r.printfSinks[i] == nullptr ||
        r.printfSinks[i] == vorpaFallbackLogSink) {
      r.printfSinks[i] = sink;
      vorpaLog(4, "[vorpa]success: redirect_printf_to_oslog(%p)",
               asPointer(sink));
      return;
    }
  }
  vorpaLog(6, "[vorpa]error: no more space for redirect_printf_to_oslog");
}

void redirect_print_string_to_oslog(VorpaStringSink sink) {
  VorpaSinkRegistry& r = registry();
  if (sink == nullptr) {
    vorpaLog(6, "[vorpa]error: NULL input for redirect_print_string_to_oslog");
    return;
  }
  if (findSlot(r.stringSinks, sink) >= 0) {
    vorpaLog(5,
             "[vorpa]warning: redirect_print_string_to_oslog(%p) already "
             "registered",
             asPointer(sink));
    return;
  }
  for (int i = 0; i < kVorpaSinkSlots; ++i) {
    if (r.stringSinks[i] == nullptr) {
      r.stringSinks[i] = sink;
      vorpaLog(4, "[vorpa]success: redirect_print_string_to_oslog(%p)",
               asPointer(sink));
      return;
    }
  }
  vorpaLog(6, "[vorpa]error: no more space for redirect_print_string_to_oslog");
}

void redirect_print_string_to_oslog_with_data(VorpaStringSinkWithData sink,
                                              void* userData) {
  VorpaSinkRegistry& r = registry();
  vorpaLog(4, "[vorpa]redirect_print_string_to_oslog_with_data(%p, %p)",
           asPointer(sink), userData);
  if (sink == nullptr) {
    vorpaLog(6, "[vorpa]error: NULL input for redirect_print_string_to_oslog");
    return;
  }
  const int existing = findSlot(r.stringDataSinks, sink);
  if (existing >= 0) {
    r.stringData[existing] = userData;
    vorpaLog(5,
             "[vorpa]warning: redirect_print_string_to_oslog_with_data(%p) "
             "already registered",
             asPointer(sink));
    return;
  }
  for (int i = 0; i < kVorpaSinkSlots; ++i) {
    if (r.stringDataSinks[i] == nullptr) {
      r.stringDataSinks[i] = sink;
      r.stringData[i] = userData;
      vorpaLog(4, "[vorpa]success: redirect_print_string_to_oslog(%p, %p)",
               asPointer(sink), userData);
      return;
    }
  }
  vorpaLog(6, "[vorpa]error: no more space for redirect_print_string_to_oslog");
}

void redirect_printf_to_oslog_with_data(VorpaPrintfSinkWithData sink,
                                        void* userData) {
  VorpaSinkRegistry& r = registry();
  vorpaLog(4, "[vorpa]redirect_printf_to_oslog_with_data(%p, %p)",
           asPointer(sink), userData);
  if (sink == nullptr) {
    vorpaLog(6,
             "[vorpa]error: NULL input for redirect_printf_to_oslog_with_data");
    return;
  }
  const int existing = findSlot(r.printfDataSinks, sink);
  if (existing >= 0) {
    r.printfData[existing] = userData;
    vorpaLog(5,
             "[vorpa]warning: redirect_printf_to_oslog_with_data(%p) already "
             "registered",
             asPointer(sink));
    return;
  }
  for (int i = 0; i < kVorpaSinkSlots; ++i) {
    if (r.printfDataSinks[i] == nullptr) {
      r.printfDataSinks[i] = sink;
      r.printfData[i] = userData;
      vorpaLog(4, "[vorpa]success: redirect_printf_to_oslog_with_data(%p, %p)",
               asPointer(sink), userData);
      return;
    }
  }
  vorpaLog(
      6, "[vorpa]error: no more space for redirect_printf_to_oslog_with_data");
}

void unregister_redirect_printf_to_oslog(VorpaPrintfSink sink) {
  VorpaSinkRegistry& r = registry();
  if (sink == nullptr) {
    vorpaLog(4, "unregister_redirect_printf_to_oslog: NULL input");
    return;
  }
  const int slot = findSlot(r.printfSinks, sink);
  if (slot < 0) {
    vorpaLog(5, "fail: unregister_redirect_printf_to_oslog %p not found",
             asPointer(sink));
    return;
  }
  r.printfSinks[slot] = nullptr;
  vorpaLog(4, "success: unregister_redirect_printf_to_oslog(%p)",
           asPointer(sink));
}

void unregister_redirect_print_string_to_oslog(VorpaStringSink sink) {
  VorpaSinkRegistry& r = registry();
  if (sink == nullptr) {
    vorpaLog(4, "unregister_redirect_print_string_to_oslog: NULL input");
    return;
  }
  const int slot = findSlot(r.stringSinks, sink);
  if (slot < 0) {
    vorpaLog(5, "fail: unregister_redirect_print_string_to_oslog %p not found",
             asPointer(sink));
    return;
  }
  r.stringSinks[slot] = nullptr;
  vorpaLog(4, "success: unregister_redirect_print_string_to_oslog(%p)",
           asPointer(sink));
}

void unregister_redirect_print_string_to_oslog_with_data(
    VorpaStringSinkWithData sink) {
  VorpaSinkRegistry& r = registry();
  vorpaLog(4, "unregister_redirect_print_string_to_oslog_with_data: %p",
           asPointer(sink));
  if (sink == nullptr)
    return;
  const int slot = findSlot(r.stringDataSinks, sink);
  if (slot < 0) {
    vorpaLog(5, "fail: unregister_redirect_print_string_to_oslog %p not found",
             asPointer(sink));
    return;
  }
  r.stringDataSinks[slot] = nullptr;
  r.stringData[slot] = nullptr;
  vorpaLog(4, "success: unregister_redirect_print_string_to_oslog(%p)",
           asPointer(sink));
}

void unregister_redirect_printf_to_oslog_with_data(
    VorpaPrintfSinkWithData sink) {
  VorpaSinkRegistry& r = registry();
  vorpaLog(4, "unregister_redirect_printf_to_oslog_with_data: %p",
           asPointer(sink));
  if (sink == nullptr)
    return;
  const int slot = findSlot(r.printfDataSinks, sink);
  if (slot < 0) {
    vorpaLog(5,
             "fail: unregister_redirect_printf_to_oslog_with_data %p not found",
             asPointer(sink));
    return;
  }
  r.printfDataSinks[slot] = nullptr;
  r.printfData[slot] = nullptr;
  vorpaLog(4, "success: unregister_redirect_printf_to_oslog_with_data(%p)",
           asPointer(sink));
}

void vorpaDumpHex(const char* text,
                  int length,
                  int maximumLength,
                  int printText) {
  if (printText != 0)
    vorpaLog(6, "Text:\n%s", text != nullptr ? text : "");
  int n = length < maximumLength ? length : maximumLength;
  if (text == nullptr || n <= 0)
    return;
  static const char kHexDigits[] = "0123456789ABCDEF";
  for (int offset = 0; offset < n; offset += 16) {
    char line[16 * 3];
    int used = 0;
    for (int i = offset; i < n && i < offset + 16; ++i) {
      const unsigned char octet = static_cast<unsigned char>(text[i]);
      line[used++] = kHexDigits[octet >> 4];
      line[used++] = kHexDigits[octet & 15];
      line[used++] = ' ';
    }
    line[used - 1] = '\0';  // drops the last space
    vorpaLog(6, "RAW: %s", line);
  }
}

void vorpaDumpFile(const char* path, int length, int printText) {
  FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (file == nullptr) {
    vorpaLog(6, "Cannot read file: %s:", path != nullptr ? path : "(null)");
    return;
  }
  // A negative length reads nothing, like 0.
  const size_t wanted = length > 0 ? static_cast<size_t>(length) : 0;
  char* data = static_cast<char*>(std::malloc(wanted + 1));
  size_t count = 0;
  if (data != nullptr)
    count = std::fread(data, 1, wanted, file);
  vorpaLog(6, "First %d byte%s of %s:", static_cast<int>(count),
           count == 1 ? "" : "s", path);
  std::fclose(file);
  if (data != nullptr) {
    data[count] = '\0';
    vorpaDumpHex(data, static_cast<int>(count), static_cast<int>(count),
                 printText);
    std::free(data);
  }
}

void resetVorpaLogRegistryForTesting() {
  registry() = VorpaSinkRegistry();
}

}  // namespace Vorpa
