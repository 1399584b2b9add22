// The Vorpa library's printf-style logger and its sink registry. A host
// registers up to four sinks of each of four kinds; every message at or
// above the threshold (initially 2) is prefixed with "[vorpa]", cut to 480
// characters and handed to every registered sink, slot 0 to 3 and within a
// slot kind by kind. Until a host registers a printf sink, slot 0 holds a
// fallback that forwards the line, marked "[Warning!UnredirectedLogger!!]#"
// and the level's first letter ('?' for levels without a name), to the
// project's log.
//
// The registry is plain process-wide state without a lock: register and
// unregister at start-up and shutdown; logging itself only reads it and
// formats on the caller's stack (no allocation), so many threads may log
// while the registry does not change.
#ifndef EFFECTS_VORPA_VORPA_LOG_H_
#define EFFECTS_VORPA_VORPA_LOG_H_

#include <cstdint>

namespace Vorpa {

// Levels: 0 "N/A", 1 "Unassigned", 2 "Verbose", 3 "Debug", 4 "Info",
// 5 "Warning", 6 "Error", 7 "Fatal", 8 "Silence".
enum VorpaLogLevel : int32_t {
  kVorpaLogNotAvailable = 0,
  kVorpaLogUnassigned = 1,
  kVorpaLogVerbose = 2,
  kVorpaLogDebug = 3,
  kVorpaLogInfo = 4,
  kVorpaLogWarning = 5,
  kVorpaLogError = 6,
  kVorpaLogFatal = 7,
  kVorpaLogSilence = 8,
};

constexpr int32_t kVorpaLogBufferSize = 480;

using VorpaPrintfSink = int (*)(int level, const char* format, ...);
using VorpaStringSink = int (*)(int level, const char* text);
using VorpaStringSinkWithData = int (*)(void* userData,
                                        int level,
                                        const char* text);
using VorpaPrintfSinkWithData = int (*)(void* userData,
                                        int level,
                                        const char* format,
                                        ...);

// Formats and distributes one message; 0 below the threshold, else the
// last sink's result (vsnprintf's without sinks).
int vorpaLog(int level, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void setVorpaLogLevel(int threshold);
// The name of a level, or null outside 0 to 8.
const char* vorpaLogLevelName(int level);
// The built-in fallback sink (registered in printf slot 0 at start).
int vorpaFallbackLogSink(int level, const char* format, ...);

// Registration: a null sink, a duplicate and a full table are reported
// through the logger; a sink with data registered again takes the new data.
void redirect_printf_to_oslog(VorpaPrintfSink sink);
void redirect_print_string_to_oslog(VorpaStringSink sink);
void redirect_print_string_to_oslog_with_data(VorpaStringSinkWithData sink,
                                              void* userData);
void redirect_printf_to_oslog_with_data(VorpaPrintfSinkWithData sink,
                                        void* userData);
// Unregistration empties the sink's slot (the fallback is not put back).
void unregister_redirect_printf_to_oslog(VorpaPrintfSink sink);
void unregister_redirect_print_string_to_oslog(VorpaStringSink sink);
void unregister_redirect_print_string_to_oslog_with_data(
    VorpaStringSinkWithData sink);
void unregister_redirect_printf_to_oslog_with_data(
    VorpaPrintfSinkWithData sink);

// Logs the text (when printText) and then lines "RAW: 61 62 63" of up to 16
// upper-case hex octets of the first min(length, maximumLength) characters.
void vorpaDumpHex(const char* text,
                  int length,
                  int maximumLength,
                  int printText);
// Logs "First N bytes of PATH:" and the hex dump of up to `length` octets of
// the file; a negative length reads nothing; a file that does not open logs
// "Cannot read file: PATH:".
void vorpaDumpFile(const char* path, int length, int printText);

// Tests only: the start-up registry (threshold 2, the fallback in slot 0).
void resetVorpaLogRegistryForTesting();

}  // namespace Vorpa

#endif  // EFFECTS_VORPA_VORPA_LOG_H_
