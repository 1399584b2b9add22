// The log SDK's state directories and its small file-system helpers.
//
// Record files live under the root directory (LogSdkEnv::RootDir) in
// "prepare/2021" while their process writes them, in "ready/2021" once it
// has ended, and every writing process holds "lock/2021/_<pid>" locked.
// The helpers hold no locks and never throw: a failure is a false, 0 or
// empty result. Only MakeDirectories reports why, through the pending error
// messages that the log transfer sends with its first record.
#ifndef RTC_UTIL_LOGSDK_SRC_LOG_DIRECTORIES_H_
#define RTC_UTIL_LOGSDK_SRC_LOG_DIRECTORIES_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace vexo {
namespace logsdk {

// Wall-clock milliseconds since 1970.
int64_t NowMs();
// $HOME (or ".") followed by "/.vexortc/monitor/vexortc_log/".
std::string MonitorLogDir();
// Root + "prepare/2021", "ready/2021", "lock/2021" (the root is expected to
// end with "/"; nothing is inserted).
std::string PrepareDir();
std::string ReadyDir();
std::string LockDir();
std::string ProcessIdText();
void SleepMs(int ms);
// The text after the last "/", or the whole path.
std::string BaseName(const std::string& path);

bool RemoveFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
// Size in octets, 0 when it cannot be read.
int64_t FileSize(const std::string& path);
// Modification and creation times in seconds. A text log file named by a
// millisecond time or "YYYY-MM-DD_hhmmss" before ".log" is created at that
// time; a creation time later than the modification time is cut to it.
// Leaves both unchanged when the path cannot be read.
void FileTimes(const std::string& path, int64_t* created, int64_t* modified);
// Last modified longer than LogSdkEnv::ExpireTime() ago.
bool IsExpired(const std::string& path);

enum ListMode { kListFiles = 0, kListDirectories = 1, kListAll = 2 };
// Entry names in the system's order, hidden names (leading ".") skipped.
// An unreadable directory gives an empty list.
std::vector<std::string> ListDirectory(const std::string& dir, int mode);
// Creates one directory (owner only, 0700); true when it exists afterwards.
bool MakeDirectory(const std::string& path);
// Creates every missing directory of `path` in turn; on a failure the
// message "mkdir <path so far> error,  error_info is <reason>" joins the
// pending error messages and false is returned.
bool MakeDirectories(const std::string& path);
std::string LastErrorText();
// Device backups do not exist on this platform: always false, through the
// "not available" report.
bool ExcludeFromBackup(const std::string& path);
// Every octet is an ASCII digit (true for the empty text).
bool IsAllDigits(const std::string& text);
// A number from 10000 to 99998 in decimal.
std::string RandomFiveDigits();
// The 32 lower-case hexadecimal characters of the MD5 digest of `text`.
std::string Md5Hex(const std::string& text);

// Messages that MakeDirectories left, taken out (the list is emptied).
std::vector<std::string> TakePendingErrorMessages();

// Moves a record file into the ready directory, creating it once when the
// first rename fails.
void MoveToReady(const std::string& path);
// Keeps the newest ExpireCount() files of `dir` and removes, oldest first,
// those created longer than ExpireTime() ago.
void PruneDirectory(const std::string& dir);
// Removes every file (not directory) of `dir`.
void ClearDirectory(const std::string& dir);
// Start-up sorting: record files of ended processes that are not expired
// move to the ready directory; expired, empty and wrongly sized ones and
// stale lock files are removed. Files of living owners stay.
void RecoverDirectories();

// The upload service's list of files to send: this process's own record
// files in name order, and one taken-over file left by an ended process.
// Used by the upload service's thread only.
class UploadFileQueue {
 public:
  // The own file to send now; the memory upload name while the memory
  // upload is active; empty when there is none.
  std::string NextFile();
  void Rescan();
  // The taken-over old file, looked for when there is none.
  std::string CurrentOldFile();
  // Takes the next file left in the ready directory by an ended process
  // back into the prepare directory under an "old" name of this process.
  void FindOldFile();
  void FileDone(const std::string& path);

 private:
  uint64_t index_ = 0;
  std::vector<std::string> files_;
  std::string old_file_;
};

}  // namespace logsdk
}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_LOG_DIRECTORIES_H_
