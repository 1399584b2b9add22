#include "rtc/util/logsdk/src/log_directories.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "base/engine/not_available.h"
#include "rtc/util/logsdk/src/lock_file.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/mapped_record_file.h"
#include "rtc/util/logsdk/src/md5.h"
#include "rtc/util/logsdk/src/record_writer_set.h"
#include "rtc/util/logsdk/src/upload_progress_registry.h"

namespace vexo {
namespace logsdk {
namespace {

std::mutex& PendingErrorsMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

std::vector<std::string>& PendingErrors() {
  static std::vector<std::string>* errors = new std::vector<std::string>();
  return *errors;
}

int64_t NowSeconds() {
  return NowMs() / 1000;
}

bool AllDigitsAt(const std::string& text, std::initializer_list<int> at) {
  for (int i : at) {
    if (text[i] < '0' || text[i] > '9')
      return false;
  }
  return true;
}

int DigitsAt(const std::string& text, int at, int count) {
  return atoi(text.substr(at, count).c_str());
}

}  // namespace

int64_t NowMs() {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  return duration_cast<microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
             .count() /
         1000;
}

std::string MonitorLogDir() {
  const char* home = getenv("HOME");
  return std::string(home ? home : ".") + "/.vexortc/monitor/vexortc_log/";
}

std::string PrepareDir() {
  return LogSdkEnv::Instance().RootDir() + "prepare" + "/" + "2021";
}

std::string ReadyDir() {
  return LogSdkEnv::Instance().RootDir() + "ready" + "/" + "2021";
}

std::string LockDir() {
  return LogSdkEnv::Instance().RootDir() + "lock" + "/" + "2021";
}

std::string ProcessIdText() {
  return std::to_string(getpid());
}

void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool FileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return 0;
  return st.st_size;
}

void FileTimes(const std::string& path, int64_t* created, int64_t* modified) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return;
  *modified = st.st_mtime;
  *created = st.st_ctime;
  const std::string name = BaseName(path);
  size_t dot = name.rfind(".log");
  if (dot != std::string::npos) {
    const std::string stem = name.substr(0, dot);
    if (!stem.empty() && IsAllDigits(stem)) {
      // A millisecond time; one too long for 64 bits reads as the largest.
      errno = 0;
      unsigned long long ms = strtoull(stem.c_str(), nullptr, 10);
      *created = static_cast<int64_t>(std::min<unsigned long long>(
                     ms, static_cast<unsigned long long>(INT64_MAX))) /
                 1000;
    } else if (stem.size() == 17 &&
               AllDigitsAt(stem,
                           {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 13, 14, 15, 16})) {
      struct tm local;
      memset(&local, 0, sizeof(local));
      local.tm_year = DigitsAt(stem, 0, 4) - 1900;
      local.tm_mon = DigitsAt(stem, 5, 2) - 1;
      local.tm_mday = DigitsAt(stem, 8, 2);
      local.tm_hour = DigitsAt(stem, 11, 2);
      local.tm_min = DigitsAt(stem, 13, 2);
      local.tm_sec = DigitsAt(stem, 15, 2);
      local.tm_isdst = -1;
      *created = mktime(&local);
    }
  }
  if (*modified < *created)
    *created = *modified;
}

bool IsExpired(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return false;
  return NowSeconds() - st.st_mtime >
         static_cast<int64_t>(LogSdkEnv::Instance().ExpireTime());
}

std::vector<std::string> ListDirectory(const std::string& dir, int mode) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d)
    return names;
  while (struct dirent* entry = readdir(d)) {
    if (entry->d_name[0] == '.')
      continue;
    // Symbolic links count as what they point to.
    bool is_dir = IsDirectory(dir + "/" + entry->d_name);
    if ((mode == kListFiles && is_dir) || (mode == kListDirectories && !is_dir))
      continue;
    names.push_back(entry->d_name);
  }
  closedir(d);
  return names;
}

bool MakeDirectory(const std::string& path) {
  if (IsDirectory(path))
    return true;
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool MakeDirectories(const std::string& path) {
  std::string so_far = !path.empty() && path[0] == '/' ? "/" : "";
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos)
      slash = path.size();
    if (slash > start) {
      so_far += path.substr(start, slash - start) + "/";
      if (!IsDirectory(so_far) && mkdir(so_far.c_str(), 0700) != 0 &&
          errno != EEXIST) {
        std::string message =
            "mkdir " + so_far + " error,  error_info is " + LastErrorText();
        std::lock_guard<std::mutex> lock(PendingErrorsMutex());
        PendingErrors().push_back(message);
        return false;
      }
    }
    start = slash + 1;
  }
  return true;
}

std::string LastErrorText() {
  return strerror(errno);
}

bool ExcludeFromBackup(const std::string& path) {
  (void)path;
  return NotAvailable<bool>("device backup", "ExcludeFromBackup");
}

bool IsAllDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

std::string RandomFiveDigits() {
  // A generator of our own: reseeding the C library's would change the
  // numbers every other user of rand() draws.
  static std::mutex* mutex = new std::mutex();
  static std::mt19937* generator = new std::mt19937(std::random_device()());
  std::lock_guard<std::mutex> lock(*mutex);
  std::uniform_int_distribution<int> digits(10000, 99998);
  return std::to_string(digits(*generator));
}

std::string Md5Hex(const std::string& text) {
  Md5 md5;
  md5.Update(text);
  return md5.HexDigest();
}

std::vector<std::string> TakePendingErrorMessages() {
  std::lock_guard<std::mutex> lock(PendingErrorsMutex());
  std::vector<std::string> taken;
  taken.swap(PendingErrors());
  return taken;
}

void MoveToReady(const std::string& path) {
  const std::string target = ReadyDir() + "/" + BaseName(path);
  if (RenameFile(path, target))
    return;
  MakeDirectories(ReadyDir());
  RenameFile(path, target);
}

void PruneDirectory(const std::string& dir) {
  std::vector<std::string> names = ListDirectory(dir, kListFiles);
  std::sort(names.begin(), names.end(), std::greater<std::string>());
  const size_t keep = LogSdkEnv::Instance().ExpireCount();
  if (names.size() > keep) {
    for (size_t i = keep; i < names.size(); ++i)
      RemoveFile(dir + "/" + names[i]);
    names.resize(keep);
  }
  const int64_t limit = LogSdkEnv::Instance().ExpireTime();
  const int64_t now = NowSeconds();
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string path = dir + "/" + *it;
    int64_t created = 0;
    int64_t modified = 0;
    FileTimes(path, &created, &modified);
    if (now - created <= limit)
      break;
    RemoveFile(path);
  }
}

void ClearDirectory(const std::string& dir) {
  for (const std::string& name : ListDirectory(dir, kListFiles))
    RemoveFile(dir + "/" + name);
}

namespace {

// The text after the last "_" of a record file name.
std::string OwnerOf(const std::string& name) {
  size_t underscore = name.rfind('_');
  return underscore == std::string::npos ? std::string()
                                         : name.substr(underscore + 1);
}

}  // namespace

void RecoverDirectories() {
  const std::string prepare = PrepareDir();
  const std::string locks = LockDir();
  std::vector<std::string> stale_locks;
  std::set<std::string> live;
  for (const std::string& name : ListDirectory(locks, kListAll)) {
    LockFile lock(locks + "/" + name);
    if (lock.TryLock(false)) {
      lock.Unlock();
      stale_locks.push_back(locks + "/" + name);
    } else {
      live.insert(OwnerOf(name));
    }
  }
  const int64_t size = LogSdkEnv::Instance().MemoryBufferSize();
  const std::string self = ProcessIdText();
  const int64_t start_ms = ProcessStartTimeMs();
  const int64_t now = NowSeconds();
  const int64_t limit = LogSdkEnv::Instance().ExpireTime();
  std::vector<std::string> to_move;
  for (const std::string& name : ListDirectory(prepare, kListAll)) {
    const std::string path = prepare + "/" + name;
    const int64_t file_size = FileSize(path);
    if (file_size == 0 || file_size != size) {
      RemoveFile(path);
      continue;
    }
    const std::string owner = OwnerOf(name);
    const long long born = atoll(name.substr(0, name.find('_')).c_str());
    // A file of this process's id made before it started is one a former
    // process with the same id left behind.
    const bool owned = live.count(owner) && (owner != self || born >= start_ms);
    if (owned)
      continue;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && now - st.st_mtime > limit) {
      RemoveFile(path);
      continue;
    }
    to_move.push_back(name);
  }
  for (const std::string& name : to_move) {
    LockFile lock(locks + "/" + "_" + OwnerOf(name));
    if (lock.TryLock(true)) {
      MoveToReady(prepare + "/" + name);
      lock.Unlock();
    }
  }
  for (const std::string& path : stale_locks)
    RemoveFile(path);
  // Each process leaves one record file behind; the count and age limits
  // hold for them from start-up on, not only once a server sends expiry
  // settings (which a process that never reaches its report server never
  // gets).
  PruneDirectory(ReadyDir());
}

std::string UploadFileQueue::NextFile() {
  if (files_.empty() || index_ >= files_.size()) {
    if (LogSdkEnv::Instance().MemoryUploadActive())
      return LogSdkEnv::Instance().MemoryUploadName();
    index_ = 0;
    files_.clear();
    Rescan();
  }
  return index_ < files_.size() ? files_[index_] : std::string();
}

void UploadFileQueue::Rescan() {
  const std::string prepare = PrepareDir();
  const std::string self = ProcessIdText();
  for (const std::string& name : ListDirectory(prepare, kListFiles)) {
    const std::string path = prepare + "/" + name;
    if (name.find('_') == std::string::npos) {
      RemoveFile(path);
      continue;
    }
    if (OwnerOf(name) == self &&
        !UploadProgressRegistry::Instance().HasConfirmed(path))
      files_.push_back(path);
  }
  std::sort(files_.begin(), files_.end());
}

std::string UploadFileQueue::CurrentOldFile() {
  if (old_file_.empty())
    FindOldFile();
  return old_file_;
}

void UploadFileQueue::FindOldFile() {
  old_file_.clear();
  if (LogSdkEnv::Instance().MemoryUploadActive())
    return;
  const std::string ready = ReadyDir();
  const int32_t size =
      static_cast<int32_t>(LogSdkEnv::Instance().MemoryBufferSize());
  for (const std::string& name : ListDirectory(ready, kListAll)) {
    const std::string path = ready + "/" + name;
    if (FileSize(path) == 0) {
      RemoveFile(path);
      continue;
    }
    size_t underscore = name.rfind('_');
    if (underscore == std::string::npos) {
      RemoveFile(path);
      continue;
    }
    LockFile lock(LockDir() + "/" + name.substr(underscore));
    if (!lock.TryLock(true))
      continue;
    const std::string taken = PrepareDir() + "/" +
                              name.substr(0, underscore + 1) + "old" +
                              ProcessIdText();
    const bool renamed = RenameFile(path, taken);
    lock.Unlock();
    if (!renamed)
      continue;
    const int64_t taken_size = FileSize(taken);
    if (taken_size == 0) {
      RemoveFile(taken);
      continue;
    }
    if (UploadProgressRegistry::Instance().HasConfirmed(taken))
      continue;
    // Opened with the configured record size, as the start-up recovery
    // checks it. Only a file that is not a record file (wrong size or
    // format) is removed; a passing open or mapping error leaves it for
    // the next start's recovery.
    MappedRecordFile file;
    if (!file.Open(taken, false, size)) {
      const std::string error = file.LastError();
      if (taken_size != size || error == "mmap file size error" ||
          error == "format version unsupport error" || error.empty())
        RemoveFile(taken);
      continue;
    }
    const uint32_t w = file.WritePosition();
    const uint32_t c = file.ConfirmedPosition();
    const uint32_t r = file.ReadPosition();
    file.Close();
    if (w != r || c != r) {
      old_file_ = taken;
      return;
    }
    RemoveFile(taken);
  }
}

void UploadFileQueue::FileDone(const std::string& path) {
  if (path == old_file_)
    FindOldFile();
  else
    ++index_;
}

}  // namespace logsdk
}  // namespace vexo
