#ifndef BASE_RTC_STREAM_H_
#define BASE_RTC_STREAM_H_

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "base/rtc/critical_section.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/sigslot.h"

namespace rtc {

class Thread;

enum StreamState { SS_CLOSED = 0, SS_OPENING = 1, SS_OPEN = 2 };

// SR_BLOCK: try again after the matching event. SR_EOS: end of stream.
enum StreamResult { SR_ERROR = 0, SR_SUCCESS = 1, SR_BLOCK = 2, SR_EOS = 3 };

// Stream event bits; several may be combined in one event.
enum StreamEvent { SE_OPEN = 1, SE_READ = 2, SE_WRITE = 4, SE_CLOSE = 8 };

// A non-blocking octet stream with an event signal. Events travel as posted
// messages, so a stream never calls back into its user from inside a Read or
// Write.
class StreamInterface : public MessageHandler {
 public:
  enum { MSG_POST_EVENT = 0xF1F1 };

  ~StreamInterface() override;

  StreamInterface(const StreamInterface&) = delete;
  StreamInterface& operator=(const StreamInterface&) = delete;

  virtual StreamState GetState() const = 0;

  // `read`/`written` and `error` may be null.
  virtual StreamResult Read(void* buffer,
                            size_t buffer_len,
                            size_t* read,
                            int* error) = 0;
  virtual StreamResult Write(const void* data,
                             size_t data_len,
                             size_t* written,
                             int* error) = 0;
  virtual void Close() = 0;
  virtual bool Flush();

  // (stream, event bits, error).
  Signal<StreamInterface*, int, int> SignalEvent;

  // Posts SignalEvent to `t` (the current thread without one).
  void PostEvent(Thread* t, int events, int err);
  void PostEvent(int events, int err);

  // Writes (reads) until everything is written (the buffer is full) or a call
  // returns something other than SR_SUCCESS, which is then returned.
  StreamResult WriteAll(const void* data,
                        size_t data_len,
                        size_t* written,
                        int* error);
  StreamResult ReadAll(void* buffer,
                       size_t buffer_len,
                       size_t* read,
                       int* error);

 protected:
  StreamInterface();

  void OnMessage(Message* msg) override;
};

// A stream over another stream, to which it forwards everything. Subclasses
// override what they change.
class StreamAdapterInterface : public StreamInterface, public SignalReceiver {
 public:
  // With `owned`, the adapter destroys the wrapped stream.
  explicit StreamAdapterInterface(StreamInterface* stream, bool owned = true);
  ~StreamAdapterInterface() override;

  StreamState GetState() const override;
  StreamResult Read(void* buffer,
                    size_t buffer_len,
                    size_t* read,
                    int* error) override;
  StreamResult Write(const void* data,
                     size_t data_len,
                     size_t* written,
                     int* error) override;
  void Close() override;
  bool Flush() override;

  void Attach(StreamInterface* stream, bool owned = true);
  // Forgets the stream without destroying it and returns it.
  StreamInterface* Detach();

 protected:
  // Raises this adapter's SignalEvent with the adapter as the stream.
  virtual void OnEvent(StreamInterface* stream, int events, int err);
  StreamInterface* stream() { return stream_; }

 private:
  StreamInterface* stream_;
  bool owned_;
};

// A stream over one stdio file, used on one thread.
class FileStream : public StreamInterface {
 public:
  FileStream();
  ~FileStream() override;

  // Closes the current file first; on failure stores errno in `error`.
  virtual bool Open(const std::string& filename, const char* mode, int* error);
  // Share flags have no effect on this platform.
  virtual bool OpenShare(const std::string& filename,
                         const char* mode,
                         int shflag,
                         int* error);
  virtual bool DisableBuffering();

  StreamState GetState() const override;
  StreamResult Read(void* buffer,
                    size_t buffer_len,
                    size_t* read,
                    int* error) override;
  StreamResult Write(const void* data,
                     size_t data_len,
                     size_t* written,
                     int* error) override;
  void Close() override;
  bool Flush() override;
  virtual bool SetPosition(size_t position);

 protected:
  virtual void DoClose();

  FILE* file_;
};

// An in-memory ring buffer stream. May be written on one thread and read on
// another; its events reach the owner thread.
class FifoBuffer : public StreamInterface {
 public:
  // The owner is the current thread.
  explicit FifoBuffer(size_t length);
  FifoBuffer(size_t length, Thread* owner);
  ~FifoBuffer() override;

  bool GetBuffered(size_t* data_len) const;
  bool GetWriteRemaining(size_t* size) const;
  // False when more than `length` octets are buffered.
  bool SetCapacity(size_t length);

  // Like Read/Write at `offset` octets past the oldest octet (the end of the
  // buffered data); consume nothing, commit nothing, post no event.
  StreamResult ReadOffset(void* buffer,
                          size_t bytes,
                          size_t offset,
                          size_t* bytes_read);
  StreamResult WriteOffset(const void* buffer,
                           size_t bytes,
                           size_t offset,
                           size_t* bytes_written);

  StreamState GetState() const override;
  StreamResult Read(void* buffer,
                    size_t bytes,
                    size_t* bytes_read,
                    int* error) override;
  StreamResult Write(const void* buffer,
                     size_t bytes,
                     size_t* bytes_written,
                     int* error) override;
  void Close() override;

  // Zero-copy access: the contiguous readable (writable) span and its size,
  // then the number of octets actually consumed (committed).
  const void* GetReadData(size_t* data_len);
  void ConsumeReadData(size_t used);
  void* GetWriteBuffer(size_t* buf_len);
  void ConsumeWriteBuffer(size_t used);

 private:
  StreamResult ReadOffsetLocked(void* buffer,
                                size_t bytes,
                                size_t offset,
                                size_t* bytes_read);
  StreamResult WriteOffsetLocked(const void* buffer,
                                 size_t bytes,
                                 size_t offset,
                                 size_t* bytes_written);

  StreamState state_;
  std::unique_ptr<char[]> buffer_;
  size_t buffer_length_;
  size_t data_length_;
  size_t read_position_;
  Thread* owner_;
  CriticalSection crit_;
};

}  // namespace rtc

#endif  // BASE_RTC_STREAM_H_
