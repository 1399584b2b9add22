/*
 * The voice library's log entry. One process-wide handler slot receives
 * every line (level 0..4: verbose, debug, info, warning, error); it starts
 * out holding the console printer, which hands the line, prefixed with the
 * level's letter and the local time, to the engine log. Any caller may
 * replace or clear the slot; a cleared slot silences the library.
 *
 * The slot is read without a lock on every log call: install a handler
 * before processing starts.
 */
#ifndef VOICE_BASE_VOICE_LOG_H_
#define VOICE_BASE_VOICE_LOG_H_

#include <stddef.h>

#include <string>

namespace nimbra {

enum VoiceLogLevel {
  kVoiceLogVerbose = 0,
  kVoiceLogDebug = 1,
  kVoiceLogInfo = 2,
  kVoiceLogWarning = 3,
  kVoiceLogError = 4,
};

// Receives the level and the finished text (at most 1023 characters, or
// 4095 from VoiceLogPrintfLong).
using VoiceLogHandler = void (*)(int level, const char* text);

// Module tag and line prefix of every library line:
// "[VexoVoice][<class>][::<function>] <message>".
extern const char kVoiceLogModule[];
extern const char kVoiceLogLinePattern[];

// Address of the process-wide handler slot; the first call (safe against
// concurrent first calls) stores the console printer in it.
VoiceLogHandler* GetVoiceLogHandler();

// Formats at most 1023 characters (longer text is cut) and, when `slot`
// holds a handler, calls it. `unused` is ignored (callers pass 0).
void VoiceLogPrintf(VoiceLogHandler* slot,
                    int unused,
                    int level,
                    const char* format,
                    ...) __attribute__((format(printf, 4, 5)));

// The same with room for 4095 characters; looks the slot up itself.
void VoiceLogPrintfLong(const void* unused, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The letter of a level ("VDIWE"); '?' outside 0..4.
char VoiceLogLevelLetter(int level);

// The console printer's line: "<letter>/<%Y-%m-%d %I:%M:%S> <text>", cut at
// 1023 characters.
std::string FormatVoiceConsoleLine(int level, const char* text);
// The same line written into `out` (`size` octets, terminated; cut to fit);
// returns its length. Allocates nothing.
size_t FormatVoiceConsoleLineInto(int level,
                                  const char* text,
                                  char* out,
                                  size_t size);

// The default handler: writes the console printer's line to the engine log
// at the matching severity. It formats on the stack, so a report from a
// frame path allocates nothing in the voice library.
void VoiceConsolePrinter(int level, const char* text);

}  // namespace nimbra

#endif  // VOICE_BASE_VOICE_LOG_H_
