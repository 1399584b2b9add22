#include "base/rtc/stream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtc/physical_socket_server.h"
#include "base/rtc/thread.h"
#include "tests/support/temp_dir.h"

namespace rtc {
namespace {

// Takes at most `chunk` octets per Write and blocks after `calls` calls.
class ChunkedStream : public StreamInterface {
 public:
  ChunkedStream(size_t chunk, int calls_before_block)
      : chunk_(chunk), calls_left_(calls_before_block) {}
  StreamState GetState() const override { return SS_OPEN; }
  StreamResult Read(void*, size_t, size_t*, int*) override { return SR_EOS; }
  StreamResult Write(const void* data,
                     size_t len,
                     size_t* written,
                     int*) override {
    if (calls_left_ == 0)
      return SR_BLOCK;
    if (calls_left_ > 0)
      --calls_left_;
    size_t n = std::min(chunk_, len);
    contents.append(static_cast<const char*>(data), n);
    if (written)
      *written = n;
    return SR_SUCCESS;
  }
  void Close() override {}
  std::string contents;

 private:
  size_t chunk_;
  int calls_left_;
};

TEST(StreamTest, WriteAll) {
  const char data[] = "0123456789";
  size_t written = 0;
  ChunkedStream blocking(4, 2);
  EXPECT_EQ(SR_BLOCK, blocking.WriteAll(data, 10, &written, nullptr));
  EXPECT_EQ(8u, written);
  ChunkedStream open(4, -1);
  EXPECT_EQ(SR_SUCCESS, open.WriteAll(data, 10, &written, nullptr));
  EXPECT_EQ(10u, written);
  EXPECT_EQ("0123456789", open.contents);
  EXPECT_EQ(SR_SUCCESS, blocking.WriteAll(data, 0, &written, nullptr));
  EXPECT_EQ(0u, written);
}

class EventCounter : public SignalReceiver {
 public:
  void OnEvent(StreamInterface* stream, int events, int error) {
    last_stream = stream;
    if (events & SE_READ)
      ++reads;
    if (events & SE_WRITE)
      ++writes;
    last_error = error;
  }
  StreamInterface* last_stream = nullptr;
  int reads = 0;
  int writes = 0;
  int last_error = -1;
};

class FifoBufferTest : public testing::Test {
 protected:
  FifoBufferTest() : scope_(&ss_), fifo_(8) {
    fifo_.SignalEvent.Connect(&events_, &EventCounter::OnEvent);
  }
  void DeliverEvents() { Thread::Current()->ProcessMessages(0); }

  PhysicalSocketServer ss_;
  SocketServerThreadScope scope_;
  FifoBuffer fifo_;
  EventCounter events_;
};

TEST_F(FifoBufferTest, WrapsAroundAndSignalsOnEdges) {
  size_t n = 0;
  ASSERT_EQ(SR_SUCCESS, fifo_.Write("abcdefgh", 8, &n, nullptr));
  EXPECT_EQ(8u, n);
  DeliverEvents();
  EXPECT_EQ(1, events_.reads);
  EXPECT_EQ(&fifo_, events_.last_stream);
  EXPECT_EQ(0, events_.last_error);
  EXPECT_EQ(SR_BLOCK, fifo_.Write("x", 1, &n, nullptr));

  char buf[8];
  ASSERT_EQ(SR_SUCCESS, fifo_.Read(buf, 3, &n, nullptr));
  EXPECT_EQ(0, std::memcmp(buf, "abc", 3));
  DeliverEvents();
  EXPECT_EQ(1, events_.writes);

  ASSERT_EQ(SR_SUCCESS, fifo_.Write("ijk", 3, &n, nullptr));  // Wraps.
  EXPECT_EQ(3u, n);
  DeliverEvents();
  EXPECT_EQ(1, events_.reads);  // Was not empty before.
  ASSERT_EQ(SR_SUCCESS, fifo_.Read(buf, 8, &n, nullptr));
  EXPECT_EQ(8u, n);
  EXPECT_EQ(0, std::memcmp(buf, "defghijk", 8));
  EXPECT_EQ(SR_BLOCK, fifo_.Read(buf, 1, &n, nullptr));
}

TEST_F(FifoBufferTest, CloseKeepsDataThenEndOfStream) {
  size_t n = 0;
  fifo_.Write("ab", 2, &n, nullptr);
  fifo_.Close();
  EXPECT_EQ(SS_CLOSED, fifo_.GetState());
  EXPECT_EQ(SR_EOS, fifo_.Write("c", 1, &n, nullptr));
  char buf[4];
  ASSERT_EQ(SR_SUCCESS, fifo_.Read(buf, 4, &n, nullptr));
  EXPECT_EQ(2u, n);
  EXPECT_EQ(SR_EOS, fifo_.Read(buf, 4, &n, nullptr));
  size_t len = 1;
  EXPECT_EQ(nullptr, fifo_.GetWriteBuffer(&len));
  EXPECT_EQ(0u, len);
}

TEST_F(FifoBufferTest, SetCapacityKeepsDataInOrder) {
  size_t n = 0;
  char buf[8];
  fifo_.Write("abcdef", 6, &n, nullptr);
  fifo_.Read(buf, 4, &n, nullptr);
  fifo_.Write("ghij", 4, &n, nullptr);  // "efghij", wrapped.
  EXPECT_FALSE(fifo_.SetCapacity(5));
  size_t buffered = 0;
  fifo_.GetBuffered(&buffered);
  EXPECT_EQ(6u, buffered);
  ASSERT_TRUE(fifo_.SetCapacity(16));
  size_t remaining = 0;
  fifo_.GetWriteRemaining(&remaining);
  EXPECT_EQ(10u, remaining);
  ASSERT_EQ(SR_SUCCESS, fifo_.Read(buf, 8, &n, nullptr));
  EXPECT_EQ(6u, n);
  EXPECT_EQ(0, std::memcmp(buf, "efghij", 6));
}

TEST_F(FifoBufferTest, OffsetsAndZeroCopy) {
  size_t n = 0;
  char buf[8];
  fifo_.Write("abcd", 4, &n, nullptr);
  ASSERT_EQ(SR_SUCCESS, fifo_.ReadOffset(buf, 2, 1, &n));
  EXPECT_EQ(0, std::memcmp(buf, "bc", 2));
  EXPECT_EQ(SR_BLOCK, fifo_.ReadOffset(buf, 2, 4, &n));
  ASSERT_EQ(SR_SUCCESS, fifo_.WriteOffset("zz", 2, 1, &n));
  size_t buffered = 0;
  fifo_.GetBuffered(&buffered);
  EXPECT_EQ(4u, buffered);  // Not committed.
  EXPECT_EQ(SR_BLOCK, fifo_.WriteOffset("z", 1, 4, &n));

  size_t readable = 0;
  const void* p = fifo_.GetReadData(&readable);
  ASSERT_EQ(4u, readable);
  EXPECT_EQ(0, std::memcmp(p, "abcd", 4));
  fifo_.ConsumeReadData(100);  // Clamped to what is buffered.
  fifo_.GetBuffered(&buffered);
  EXPECT_EQ(0u, buffered);

  size_t writable = 0;
  void* w = fifo_.GetWriteBuffer(&writable);
  ASSERT_EQ(8u, writable);
  std::memcpy(w, "xy", 2);
  fifo_.ConsumeWriteBuffer(2);
  ASSERT_EQ(SR_SUCCESS, fifo_.Read(buf, 8, &n, nullptr));
  EXPECT_EQ(2u, n);
  EXPECT_EQ(0, std::memcmp(buf, "xy", 2));
}

class TrackedStream : public ChunkedStream {
 public:
  explicit TrackedStream(bool* deleted)
      : ChunkedStream(8, -1), deleted_(deleted) {}
  ~TrackedStream() override { *deleted_ = true; }

 private:
  bool* deleted_;
};

TEST(StreamAdapterTest, OwnershipAndEvents) {
  PhysicalSocketServer ss;
  SocketServerThreadScope scope(&ss);
  bool deleted = false;
  {
    StreamAdapterInterface adapter(new TrackedStream(&deleted), true);
    EventCounter events;
    adapter.SignalEvent.Connect(&events, &EventCounter::OnEvent);
    size_t n = 0;
    EXPECT_EQ(SR_SUCCESS, adapter.Write("abc", 3, &n, nullptr));
    EXPECT_EQ(SS_OPEN, adapter.GetState());
    // An event of the wrapped stream is raised by the adapter as its own.
    StreamInterface* inner = nullptr;
    {
      StreamInterface* detached = adapter.Detach();
      inner = detached;
      adapter.Attach(detached, true);
    }
    inner->PostEvent(SE_READ, 0);
    Thread::Current()->ProcessMessages(0);
    EXPECT_EQ(1, events.reads);
    EXPECT_EQ(&adapter, events.last_stream);
  }
  EXPECT_TRUE(deleted);

  deleted = false;
  StreamInterface* kept = nullptr;
  {
    StreamAdapterInterface adapter(new TrackedStream(&deleted), true);
    kept = adapter.Detach();
  }
  EXPECT_FALSE(deleted);
  delete kept;
  EXPECT_TRUE(deleted);
}

TEST(FileStreamTest, WriteReadAndErrors) {
  std::string path_buffer = vexo_test::TempRoot() + "/vexo_file_stream_XXXXXX";
  char* path = path_buffer.data();
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  FileStream file;
  size_t n = 0;
  char buf[16];
  EXPECT_EQ(SS_CLOSED, file.GetState());
  EXPECT_EQ(SR_EOS, file.Read(buf, sizeof(buf), &n, nullptr));
  EXPECT_FALSE(file.DisableBuffering());
  ASSERT_TRUE(file.Open(path, "w+b", nullptr));
  EXPECT_EQ(SS_OPEN, file.GetState());
  ASSERT_EQ(SR_SUCCESS, file.Write("hello", 5, &n, nullptr));
  EXPECT_TRUE(file.Flush());
  ASSERT_TRUE(file.SetPosition(1));
  ASSERT_EQ(SR_SUCCESS, file.Read(buf, sizeof(buf), &n, nullptr));
  EXPECT_EQ(4u, n);
  EXPECT_EQ(0, std::memcmp(buf, "ello", 4));
  EXPECT_EQ(SR_EOS, file.Read(buf, sizeof(buf), &n, nullptr));
  file.Close();
  EXPECT_EQ(SS_CLOSED, file.GetState());

  int error = 0;
  EXPECT_FALSE(file.Open("/nonexistent-dir/x", "rb", &error));
  EXPECT_EQ(ENOENT, error);
  std::remove(path);
}

}  // namespace
}  // namespace rtc
