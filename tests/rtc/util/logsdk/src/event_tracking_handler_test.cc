#include "rtc/util/logsdk/src/event_tracking_handler.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/mapped_record_file.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace {

using logsdk_test::ScratchDir;

std::vector<std::string> ReaderRecords(RecordFileReader* reader) {
  std::vector<std::string> records;
  if (!reader->HasUnread())
    return records;
  for (std::string r = reader->ReadNext(); !r.empty(); r = reader->ReadNext())
    records.push_back(r);
  return records;
}

TEST(EventTrackingHandlerTest, ReadsWriteFilesOldFilesAndMemory) {
  ScratchDir dir;
  EventTrackingHandler& handler = EventTrackingHandler::Instance();
  // Before anything went to memory, the memory name falls through to a
  // record file of that name, which does not exist.
  RecordFileReader memory(LogSdkEnv::Instance().MemoryUploadName());
  EXPECT_TRUE(memory.IsMemory());
  EXPECT_FALSE(memory.Open());

  auto file = std::make_shared<MappedRecordFile>();
  ASSERT_TRUE(file->Open(dir.File("w"), true, 1048576));
  handler.AddWriteFile(file);
  const uint8_t a[] = {'a'}, bb[] = {'b', 'b'};
  ASSERT_TRUE(handler.AppendToWriteFile(a, 1));
  ASSERT_TRUE(handler.AppendToWriteFile(bb, 2));
  RecordFileReader writing(dir.File("w"));
  ASSERT_TRUE(writing.Open());
  EXPECT_EQ((std::vector<std::string>{"a", "bb"}), ReaderRecords(&writing));
  // At the end: empty, and the cursor stays.
  EXPECT_EQ("", writing.ReadNext());
  EXPECT_EQ(31u, writing.ReadPosition());
  writing.SetConfirmedPosition(25);
  EXPECT_EQ(25u, writing.ConfirmedPosition());

  // A closed file of an ended process, read from its confirmed position.
  {
    MappedRecordFile old_file;
    ASSERT_TRUE(old_file.Open(dir.File("old"), true, 1048576));
    const uint8_t r[] = {'o', 'l', 'd'};
    ASSERT_TRUE(old_file.Append(r, 3));
    ASSERT_TRUE(old_file.Append(r, 2));
    old_file.SetConfirmedPosition(27);
  }
  RecordFileReader old_reader(dir.File("old"));
  ASSERT_TRUE(old_reader.Open());
  EXPECT_EQ(std::vector<std::string>{"ol"}, ReaderRecords(&old_reader));

  // Memory records.
  ASSERT_TRUE(handler.AppendToMemory(bb, 2));
  ASSERT_TRUE(memory.Open());
  EXPECT_EQ(std::vector<std::string>{"bb"}, ReaderRecords(&memory));
  RecordFileReader::CloseFile(LogSdkEnv::Instance().MemoryUploadName());
  EXPECT_EQ(nullptr, handler.MemoryBuffer());
  RecordFileReader::CloseFile(dir.File("w"));
  EXPECT_EQ(nullptr, file->DataPointer());
}

}  // namespace
}  // namespace vexo
