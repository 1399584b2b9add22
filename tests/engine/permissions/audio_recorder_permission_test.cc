#include "engine/permissions/audio_recorder_permission.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_log.h"
#include "engine/permissions/capture_device_authorization.h"
#include "engine/permissions/media_permission.h"

namespace vexo {
namespace {

// What the callbacks and the permission log lines saw, in order.
struct PermissionJournal {
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<std::thread::id> answer_threads;

  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
};

class AudioRecorderPermissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CaptureDeviceAuthorization::ResetForTesting();
    SetMediaPermissionChecker(kMediaPermissionAudio, nullptr);
    SetMediaPermissionChecker(kMediaPermissionVideo, nullptr);
    journal_ = std::make_shared<PermissionJournal>();
    std::shared_ptr<PermissionJournal> journal = journal_;
    SetEngineLogSink([journal](int32_t, const std::string& tag,
                               const SourceLocation&, const std::string&,
                               const std::string& text) {
      if (tag == "AudioRecorderPermission")
        journal->Add("log " + text);
    });
  }
  void TearDown() override {
    SetEngineLogSink(nullptr);
    CaptureDeviceAuthorization::ResetForTesting();
    SetMediaPermissionChecker(kMediaPermissionAudio, nullptr);
    SetMediaPermissionChecker(kMediaPermissionVideo, nullptr);
  }

  // A callback that owns what it writes to, as a late answer needs.
  MediaPermissionCallback Recorder() {
    std::shared_ptr<PermissionJournal> journal = journal_;
    return [journal](int32_t granted) {
      journal->Add("answer " + std::to_string(granted));
      std::lock_guard<std::mutex> lock(journal->mutex);
      journal->answer_threads.push_back(std::this_thread::get_id());
    };
  }

  std::shared_ptr<PermissionJournal> journal_;
};

struct DecidedCase {
  int64_t status;
  const char* log;
  const char* answer;
};

TEST_F(AudioRecorderPermissionTest, DecidedStatusAnswersBeforeReturning) {
  const DecidedCase cases[] = {
      {kCaptureAuthorizationRestricted, "log -- Restricted", "answer 0"},
      {kCaptureAuthorizationDenied, "log -- Denied", "answer 0"},
      {kCaptureAuthorizationAuthorized, "log -- Authorized", "answer 1"},
  };
  SetMediaPermissionChecker(kMediaPermissionAudio, MicrophonePermissionChecker);
  for (const DecidedCase& c : cases) {
    journal_->events.clear();
    CaptureDeviceAuthorization::SetStatusForTesting(kCaptureMediaTypeAudio,
                                                    c.status);
    CheckMediaPermission(kMediaPermissionAudio, Recorder());
    EXPECT_EQ(
        journal_->Events(),
        (std::vector<std::string>{"log status : " + std::to_string(c.status),
                                  c.log, c.answer}));
  }
  EXPECT_EQ(CaptureDeviceAuthorization::PendingRequestsForTesting(), 0);
}

TEST_F(AudioRecorderPermissionTest, UndecidedIsAnsweredLateOnceElsewhere) {
  SetMediaPermissionChecker(kMediaPermissionVideo, CameraPermissionChecker);
  CaptureDeviceAuthorization::SetStatusForTesting(
      kCaptureMediaTypeVideo, kCaptureAuthorizationNotDetermined);
  {
    // The caller's callback object is gone before the answer comes.
    MediaPermissionCallback callback = Recorder();
    CheckMediaPermission(kMediaPermissionVideo, callback);
  }
  EXPECT_EQ(journal_->Events(), (std::vector<std::string>{"log status : 0"}));
  ASSERT_EQ(CaptureDeviceAuthorization::PendingRequestsForTesting(), 1);

  EXPECT_EQ(CaptureDeviceAuthorization::AnswerRequestsForTesting(true), 1);
  EXPECT_EQ(journal_->Events(),
            (std::vector<std::string>{"log status : 0", "answer 1",
                                      "log -- granted"}));
  ASSERT_EQ(journal_->answer_threads.size(), 1u);
  EXPECT_NE(journal_->answer_threads[0], std::this_thread::get_id());
  // Answered once: nothing is left to answer, and the decision sticks.
  EXPECT_EQ(CaptureDeviceAuthorization::AnswerRequestsForTesting(false), 0);
  EXPECT_EQ(CaptureDeviceAuthorization::AuthorizationStatusForMediaType(
                kCaptureMediaTypeVideo),
            kCaptureAuthorizationAuthorized);
}

TEST_F(AudioRecorderPermissionTest, UndecidedRefusedLogsAfterTheAnswer) {
  CaptureDeviceAuthorization::SetStatusForTesting(
      kCaptureMediaTypeAudio, kCaptureAuthorizationNotDetermined);
  MicrophonePermissionChecker(Recorder());
  CaptureDeviceAuthorization::AnswerRequestsForTesting(false);
  EXPECT_EQ(journal_->Events(),
            (std::vector<std::string>{"log status : 0", "answer 0",
                                      "log -- not granted"}));
  EXPECT_EQ(CaptureDeviceAuthorization::AuthorizationStatusForMediaType(
                kCaptureMediaTypeAudio),
            kCaptureAuthorizationDenied);
}

TEST_F(AudioRecorderPermissionTest, OlderSystemNeverAnswers) {
  CaptureDeviceAuthorization::SetOlderSystemForTesting(true);
  MicrophonePermissionChecker(Recorder());
  CameraPermissionChecker(Recorder());
  EXPECT_TRUE(journal_->Events().empty());
  EXPECT_EQ(CaptureDeviceAuthorization::PendingRequestsForTesting(), 0);
}

TEST_F(AudioRecorderPermissionTest, EmptyCallbackStillAsks) {
  MicrophonePermissionChecker(MediaPermissionCallback());
  EXPECT_EQ(journal_->Events(),
            (std::vector<std::string>{"log status : 3", "log -- Authorized"}));
  CaptureDeviceAuthorization::SetStatusForTesting(
      kCaptureMediaTypeAudio, kCaptureAuthorizationNotDetermined);
  MicrophonePermissionChecker(MediaPermissionCallback());
  EXPECT_EQ(CaptureDeviceAuthorization::AnswerRequestsForTesting(true), 1);
}

TEST_F(AudioRecorderPermissionTest, RegistryAnswersWithoutChecker) {
  // No camera checker yet: refused at once; kinds above 1 need no checker.
  CheckMediaPermission(kMediaPermissionVideo, Recorder());
  CheckMediaPermission(2, Recorder());
  CheckMediaPermission(-1, Recorder());
  EXPECT_EQ(journal_->Events(),
            (std::vector<std::string>{"answer 0", "answer 1", "answer 0"}));
  // Other kinds are never stored.
  SetMediaPermissionChecker(2, CameraPermissionChecker);
  CheckMediaPermission(kMediaPermissionVideo, MediaPermissionCallback());
  EXPECT_EQ(journal_->Events().size(), 3u);
}

}  // namespace
}  // namespace vexo
