#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/logging.h"
#include "tests/support/temp_dir.h"
#include "voice/base/debug_dumper.h"
#include "voice/base/fixed_audio_frame.h"
#include "voice/base/race_checker.h"
#include "voice/base/voice_checks.h"
#include "voice/base/voice_file.h"
#include "voice/base/voice_log.h"
#include "voice/base/voice_mutex.h"
#include "voice/base/voice_thread.h"

namespace nimbra {
namespace {

struct LoggedLine {
  int level;
  std::string text;
};
std::vector<LoggedLine>* g_lines = nullptr;

void CaptureLine(int level, const char* text) {
  g_lines->push_back({level, text});
}

// Routes the library's lines into `lines_` and restores the slot after.
class VoiceLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = *GetVoiceLogHandler();
    g_lines = &lines_;
    *GetVoiceLogHandler() = &CaptureLine;
  }
  void TearDown() override {
    *GetVoiceLogHandler() = saved_;
    g_lines = nullptr;
  }

  std::vector<LoggedLine> lines_;
  VoiceLogHandler saved_ = nullptr;
};

TEST_F(VoiceLogTest, LongMessagesAreCutAndTerminated) {
  const std::string long_text(3000, 'x');
  VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogInfo, "%s",
                 long_text.c_str());
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].level, kVoiceLogInfo);
  EXPECT_EQ(lines_[0].text, std::string(1023, 'x'));

  VoiceLogPrintfLong(nullptr, kVoiceLogDebug, "%s%d", long_text.c_str(), 7);
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[1].text, long_text + "7");
  const std::string longer(5000, 'y');
  VoiceLogPrintfLong(nullptr, kVoiceLogDebug, "%s", longer.c_str());
  EXPECT_EQ(lines_[2].text.size(), 4095u);
}

TEST_F(VoiceLogTest, ClearedSlotSilencesTheLibrary) {
  *GetVoiceLogHandler() = nullptr;
  VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogError, "dropped %d", 1);
  VoiceLogPrintfLong(nullptr, kVoiceLogError, "dropped");
  FatalLog(__FILE__, __LINE__, "false");
  VoiceLogPrintf(nullptr, 0, kVoiceLogError, "no slot");
  EXPECT_TRUE(lines_.empty());
}

TEST(VoiceConsolePrinterTest, LineStartsWithLetterAndLocalTime) {
  const std::string line = FormatVoiceConsoleLine(kVoiceLogWarning, "hello");
  EXPECT_TRUE(std::regex_match(
      line, std::regex("W/[0-9]{4}-[0-9]{2}-[0-9]{2} "
                       "(0[1-9]|1[0-2]):[0-5][0-9]:[0-6][0-9] hello")))
      << line;
  const char* letters = "VDIWE";
  for (int level = 0; level < 5; ++level)
    EXPECT_EQ(FormatVoiceConsoleLine(level, "")[0], letters[level]);
  EXPECT_EQ(
      FormatVoiceConsoleLine(kVoiceLogInfo, std::string(2000, 'z').c_str())
          .size(),
      1023u);
  // The stack form cuts to the room it is given and stays terminated.
  char small[8];
  EXPECT_EQ(
      FormatVoiceConsoleLineInto(kVoiceLogError, "hello", small, sizeof(small)),
      7u);
  EXPECT_TRUE(std::regex_match(small, std::regex("E/[0-9]{4}-"))) << small;
  EXPECT_EQ(FormatVoiceConsoleLineInto(kVoiceLogError, "x", nullptr, 8), 0u);
}

// The default handler writes to the engine log, not to standard output.
class EngineLogCapture : public rtc::LogSink {
 public:
  void OnLogLine(const std::string& text) override { text_ += text; }
  std::string text_;
};

TEST(VoiceConsolePrinterTest, DefaultHandlerReachesTheEngineLog) {
  EngineLogCapture sink;
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_INFO);
  VoiceLogHandler handler = *GetVoiceLogHandler();
  ASSERT_EQ(handler, &VoiceConsolePrinter);
  VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogWarning,
                 "[%s][%s][::%s] disk %d", kVoiceLogModule, "Probe", "Run", 3);
  rtc::LogMessage::RemoveLogToStream(&sink);
  EXPECT_NE(sink.text_.find("W/"), std::string::npos) << sink.text_;
  EXPECT_NE(sink.text_.find("[VexoVoice][Probe][::Run] disk 3"),
            std::string::npos)
      << sink.text_;
}

TEST_F(VoiceLogTest, CheckReportFor7700Against7680) {
  FixedAudioFrame frame;
  std::vector<int16_t> samples(7700, 9);
  errno = 0;
  EXPECT_FALSE(frame.UpdateFrame(1, samples.data(), 3850, 48000, 0, 0, 2));
  // The operation was abandoned; the process goes on.
  EXPECT_TRUE(frame.muted());
  EXPECT_EQ(frame.samples_per_channel_, 0u);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].level, kVoiceLogError);
  const std::string& text = lines_[0].text;
  EXPECT_EQ(text.rfind("[VexoVoice][rtc_checks][::FatalLog] \n\n#\n# Fatal "
                       "error in: ",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("fixed_audio_frame.cc, line "), std::string::npos);
  EXPECT_NE(text.find("\n# last system error: 0\n"), std::string::npos);
  const std::string tail =
      "# Check failed: length <= kMaxDataSizeSamples (7700 vs. 7680)\n# ";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

TEST_F(VoiceLogTest, FatalLogRendersEveryArgumentType) {
  const std::string object = "obj";
  const CheckArgType args[] = {
      kCheckArgInt,       kCheckArgLong,       kCheckArgLongLong,
      kCheckArgUInt,      kCheckArgULong,      kCheckArgULongLong,
      kCheckArgDouble,    kCheckArgLongDouble, kCheckArgCharP,
      kCheckArgStdString, kCheckArgVoidP,      kCheckArgEnd};
  errno = 5;
  FatalLog("f.cc", 12, "cond", args, -1, -2L, -3LL, 4u, 5UL, 6ULL, 0.5,
           static_cast<long double>(1.25), "|c|", &object,
           static_cast<const void*>(nullptr));
  ASSERT_EQ(lines_.size(), 1u);
  char pointer[32];
  snprintf(pointer, sizeof(pointer), "%p", static_cast<const void*>(nullptr));
  EXPECT_EQ(lines_[0].text,
            "[VexoVoice][rtc_checks][::FatalLog] \n\n#\n# Fatal error in: "
            "f.cc, line 12\n# last system error: 5\n# Check failed: cond\n# "
            "-1-2-3456"
            "0.5"
            "1.25|c|obj" +
                std::string(pointer));

  // An unknown code ends the list: the values after it are not rendered.
  lines_.clear();
  const CheckArgType bad[] = {kCheckArgInt, static_cast<CheckArgType>(42),
                              kCheckArgInt, kCheckArgEnd};
  errno = 0;
  FatalLog("f.cc", 1, "c", bad, 7, 8, 9);
  ASSERT_EQ(lines_.size(), 1u);
  const std::string invalid = "# Check failed: c\n# 7[Invalid CheckArgType]";
  ASSERT_GE(lines_[0].text.size(), invalid.size());
  EXPECT_EQ(lines_[0].text.substr(lines_[0].text.size() - invalid.size()),
            invalid);

  lines_.clear();
  int a = 3;
  int64_t b = 4;
  EXPECT_FALSE(VOICE_CHECK_EQ(a, b));
  EXPECT_TRUE(VOICE_CHECK_LT(a, b));
  EXPECT_FALSE(VOICE_CHECK(a > 10));
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_NE(lines_[0].text.find("# Check failed: a == b (3 vs. 4)\n# "),
            std::string::npos)
      << lines_[0].text;
  const std::string plain = "# Check failed: a > 10\n# ";
  EXPECT_EQ(lines_[1].text.substr(lines_[1].text.size() - plain.size()), plain);
}

TEST(VoiceMutexTest, RecursiveLockAndTryLockAcrossThreads) {
  pthread_mutex_t mutex;
  ASSERT_EQ(InitRecursiveMutex(&mutex), 0);
  {
    ScopedMutexLock outer(&mutex);
    ScopedMutexLock inner(&mutex);  // the same thread may lock again
    ScopedMutexTryLock again(&mutex);
    EXPECT_TRUE(again.locked());
  }
  std::atomic<int> stage{0};
  std::thread holder([&] {
    LockMutex(&mutex);
    stage = 1;
    while (stage.load() != 2)
      std::this_thread::yield();
    UnlockMutex(&mutex);
  });
  while (stage.load() != 1)
    std::this_thread::yield();
  {
    ScopedMutexTryLock attempt(&mutex);
    EXPECT_FALSE(attempt.locked());
  }
  // The failed guard released nothing: the holder still owns the mutex.
  EXPECT_FALSE(TryLockMutex(&mutex));
  stage = 2;
  holder.join();
  EXPECT_TRUE(TryLockMutex(&mutex));
  EXPECT_EQ(UnlockMutex(&mutex), 0);
  EXPECT_EQ(DestroyMutex(&mutex), 0);
}

TEST(VoiceMutexTest, SpinLockExcludesOtherThreads) {
  SpinLock lock;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        ScopedSpinLock guard(&lock);
        ++counter;
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(counter, 8000);
}

TEST(RaceCheckerTest, SecondThreadInsideIsDetected) {
  RaceChecker checker;
  {
    ScopedRaceChecker first(&checker);
    EXPECT_FALSE(first.RaceDetected());
    {
      ScopedRaceChecker nested(&checker);  // same thread: no race
      EXPECT_FALSE(nested.RaceDetected());
    }
    bool other_detected = false;
    std::thread other([&] {
      ScopedRaceChecker second(&checker);
      other_detected = second.RaceDetected();
    });
    other.join();
    EXPECT_TRUE(other_detected);
  }
  // Everyone left: the next thread to enter becomes the recorded one.
  bool later_detected = true;
  std::thread later([&] {
    ScopedRaceChecker entry(&checker);
    later_detected = entry.RaceDetected();
  });
  later.join();
  EXPECT_FALSE(later_detected);
}

TEST(VoiceThreadTest, IdentityAndName) {
  EXPECT_TRUE(VoiceIsThreadValid());
  EXPECT_EQ(VoiceCurrentThreadId(), static_cast<int64_t>(syscall(SYS_gettid)));
  EXPECT_TRUE(
      VoiceThreadHandlesEqual(VoiceCurrentThreadHandle(), pthread_self()));
  std::thread t([] {
    VoiceSetCurrentThreadName("voice_capture_thread_long_name");
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    EXPECT_STREQ(name, "voice_capture_t");
    EXPECT_NE(VoiceCurrentThreadId(), static_cast<int64_t>(getpid()));
  });
  pthread_t other = t.native_handle();
  EXPECT_FALSE(VoiceThreadHandlesEqual(other, pthread_self()));
  t.join();
}

TEST(VoiceFileTest, CreateIsOwnerOnlyAndRemovable) {
  std::string dir_template_buffer =
      vexo_test::TempRoot() + "/voice_file_test_XXXXXX";
  char* dir_template = dir_template_buffer.data();
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string path = std::string(dir_template) + "/dump.wav";
  const int fd = VoiceCreateReadWrite(path.c_str());
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  FILE* stream = VoiceOpenStreamForWrite(fd);
  ASSERT_NE(stream, nullptr);
  fputs("abc", stream);
  fclose(stream);
  const int ro = VoiceOpenReadOnly(path.c_str());
  ASSERT_GE(ro, 0);
  char buffer[4] = {0};
  EXPECT_EQ(read(ro, buffer, 3), 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_TRUE(VoiceCloseFile(ro));
  EXPECT_FALSE(VoiceCloseFile(-1));
  const int rw = VoiceOpenReadWrite(path.c_str());
  EXPECT_GE(rw, 0);
  EXPECT_TRUE(VoiceCloseFile(rw));
  EXPECT_TRUE(VoiceRemoveFile(path.c_str()));
  EXPECT_FALSE(VoiceRemoveFile(path.c_str()));
  EXPECT_LT(VoiceOpenReadOnly(path.c_str()), 0);
  EXPECT_EQ(VoiceOpenStream(-1, "r"), nullptr);
  rmdir(dir_template);
}

TEST(DebugDumperTest, IsEmpty) {
  DebugDumper dumper(3);
  EXPECT_EQ(sizeof(dumper), 1u);
}

}  // namespace
}  // namespace nimbra
