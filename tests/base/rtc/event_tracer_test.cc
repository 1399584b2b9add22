#include "base/rtc/event_tracer.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/rtc/trace_event.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace rtc {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class EventTracerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path_buffer = vexo_test::TempRoot() + "/rtc_trace_XXXXXX";
    char* path = path_buffer.data();
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = path;
  }
  void TearDown() override {
    DestroyTraceRecorder();
    unlink(path_.c_str());
  }

  std::string path_;
};

TEST_F(EventTracerTest, WithoutHooksEverythingIsDisabled) {
  EXPECT_STREQ(
      reinterpret_cast<const char*>(EventTracer::GetCategoryEnabled("webrtc")),
      "");
  EventTracer::AddTraceEvent('I',
                             reinterpret_cast<const unsigned char*>("webrtc"),
                             "x", 0, 0, nullptr, nullptr, nullptr, 0);
  EXPECT_FALSE(StartTraceRecording(path_.c_str()));
  StopTraceRecording();  // Nothing without a recorder.
}

TEST_F(EventTracerTest, RecorderCategories) {
  CreateTraceRecorder();
  EXPECT_NE(*EventTracer::GetCategoryEnabled("webrtc"), 0);
  EXPECT_EQ(*EventTracer::GetCategoryEnabled("disabled-by-default-webrtc"), 0);
}

TEST_F(EventTracerTest, EmptyRecordingIsAValidDocument) {
  CreateTraceRecorder();
  ASSERT_TRUE(StartTraceRecording(path_.c_str()));
  StopTraceRecording();
  const std::string text = ReadFile(path_);
  EXPECT_THAT(text, ::testing::StartsWith("{ \"traceEvents\": [\n"));
  EXPECT_THAT(text, ::testing::EndsWith("]}\n"));
  EXPECT_THAT(text, ::testing::MatchesRegex(
                        "\\{ \"traceEvents\": \\[\n"
                        " \\{ \"name\": \"EventLogger::Start\", \"cat\": "
                        "\"webrtc\", \"ph\": \"I\", "
                        "\"ts\": [0-9]+, \"pid\": 1, \"tid\": [0-9]+\\}\n"
                        ",\\{ \"name\": \"EventLogger::Stop\", \"cat\": "
                        "\"webrtc\", \"ph\": \"I\", "
                        "\"ts\": [0-9]+, \"pid\": 1, \"tid\": [0-9]+\\}\n"
                        "\\]\\}\n"));
}

TEST_F(EventTracerTest, EventsWithArguments) {
  CreateTraceRecorder();
  CreateTraceRecorder();  // A second call keeps the first recorder.
  ASSERT_TRUE(StartTraceRecording(path_.c_str()));
  {
    const std::string copied = "quote\" back\\slash";
    TRACE_EVENT2("webrtc", "Scope", "count", 7, "text", copied);
    TRACE_EVENT_INSTANT1("webrtc", "Empty", "s", "");
    TRACE_EVENT_INSTANT2("webrtc", "Mixed", "flag", true, "neg", -3);
    TRACE_EVENT_INSTANT1("webrtc", "Real", "d", 0.5);
    TRACE_EVENT_INSTANT0("disabled-by-default-webrtc", "Hidden");
  }
  StopTraceRecording();
  const std::string text = ReadFile(path_);
  EXPECT_THAT(text,
              ::testing::HasSubstr(
                  "\"name\": \"Scope\", \"cat\": \"webrtc\", \"ph\": \"B\""));
  EXPECT_THAT(text,
              ::testing::HasSubstr(", \"args\": { \"count\": 7, \"text\": "
                                   "\"quote\\\" back\\\\slash\" }}\n"));
  EXPECT_THAT(text,
              ::testing::HasSubstr(
                  "\"name\": \"Scope\", \"cat\": \"webrtc\", \"ph\": \"E\""));
  EXPECT_THAT(text, ::testing::HasSubstr(", \"args\": { \"s\": \"\" }}"));
  EXPECT_THAT(text, ::testing::HasSubstr(
                        ", \"args\": { \"flag\": true, \"neg\": -3 }}"));
  EXPECT_THAT(text, ::testing::HasSubstr(", \"args\": { \"d\": 0.500000 }}"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Hidden")));
}

TEST_F(EventTracerTest, RecordingToCallersFileCanRestart) {
  CreateTraceRecorder();
  FILE* file = fopen(path_.c_str(), "w");
  ASSERT_NE(file, nullptr);
  StartTraceRecordingToFile(file);
  StopTraceRecording();
  StopTraceRecording();  // A second stop joins nothing.
  StartTraceRecordingToFile(file);
  StopTraceRecording();
  fclose(file);  // The caller owns it.
  const std::string text = ReadFile(path_);
  size_t documents = 0;
  for (size_t pos = 0; (pos = text.find("]}\n", pos)) != std::string::npos;
       ++pos)
    ++documents;
  EXPECT_EQ(documents, 2u);
}

TEST_F(EventTracerTest, UnwritableFileIsRefused) {
  CreateTraceRecorder();
  EXPECT_FALSE(StartTraceRecording("/nonexistent-dir/trace.json"));
}

}  // namespace
}  // namespace rtc
