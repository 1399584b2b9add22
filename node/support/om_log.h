// The add-on's own text log, separate from the framework's logs: every
// JavaScript method writes its entry and exit lines and its checks here.
//
// One file at a time per process: createDAREvuro opens it (CreateDstFile)
// and destroyDAREvuro closes it (CloseDstFile), both on the JavaScript
// thread. While no file is open every line is dropped. Printf may be called
// from any thread: it builds each line in its own buffer and hands it to the
// file with one write followed by a flush, so lines never mix. A small lock
// covers only that write and the opening and closing of the file, so an
// engine thread never writes to a file that is being closed.
#ifndef NODE_SUPPORT_OM_LOG_H_
#define NODE_SUPPORT_OM_LOG_H_

#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <string>

// Levels and the tags written for them.
enum OMLogLevel {
  kOMLogError = 0,    // "[E] "
  kOMLogWarning = 1,  // "[W] "
  kOMLogInfo = 2,     // "[I] "
  kOMLogDebug = 3,    // "[D] "
  kOMLogVerbose = 4,  // "[V] "
};

class OMLog {
 public:
  // Highest level written; -1 writes nothing. The add-on never changes it,
  // so every level is written.
  static void SetLogLevel(int level);
  // Opens `path` for a new log (created or emptied). Refused, with the line
  // "[CreateDstFile] internal, open file failed", when the path is null or a
  // file is already open. A file that cannot be opened leaves the log closed.
  static void CreateDstFile(const char* path);
  // Flushes and closes the open file, if any.
  static void CloseDstFile();
  // Writes one line at `level`: time, tag, "[tid: N] " and the message, cut
  // so that the whole line is at most 10240 octets (line feed included).
  static void Printf(int level, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  // The tagged form: "[tag] " and the message; lines that would reach 10240
  // octets are not written. Not used by the add-on itself.
  static void Printf(const char* tag, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  // Writes the level's tag into `tag` (unchanged for a level outside 0..4)
  // and the line prefix "time tag[tid: N] " into `line`; returns the
  // prefix's length.
  static int FormatFilter(int level, char* line, char* tag);
  // Writes "[tag] " into the filter buffer for a non-empty tag and returns
  // its length; 0 for an empty tag.
  static int FormatFilter(const char* tag);
  // A hexadecimal dump of `data` at the debug level: at most 8 rows of 16
  // octets, then the remainder of `length` modulo 16 that follows them.
  static void PrintHex(const uint8_t* data, int32_t length);

  // Whether a file is open.
  static bool IsOpen();

  static const int _FORMAT_TEXT_LEN = 10240;

 private:
  // Writes `length` octets of `text` to the open file and flushes it.
  static void WriteLine(const char* text, size_t length);

  static std::atomic<int> _Level;
  static FILE* _File;  // Guarded by the file lock of om_log.cc.
  // Whether _File is set, read without the lock so that lines are not even
  // formatted while no file is open.
  static std::atomic<bool> _Open;
  static char _Filter[64];
};

// The local time as "%Y-%m-%d %H:%M:%S:mmm".
std::string GetLocalTimeWithMs();
// The local time as "%Y-%m-%d-%H-%M-%S", the stem of log file names.
std::string getCurrentTime();
// The process id.
int GetProcessId();

#endif  // NODE_SUPPORT_OM_LOG_H_
