#include "base/rtc/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/rtc/thread.h"

namespace rtc {

namespace {

struct StreamEventData : public MessageData {
  StreamEventData(int ev, int er) : events(ev), error(er) {}
  int events;
  int error;
};

}  // namespace

// ---------------------------------------------------------------------------
// StreamInterface

StreamInterface::StreamInterface() {}

StreamInterface::~StreamInterface() {}

bool StreamInterface::Flush() {
  return false;
}

void StreamInterface::PostEvent(Thread* t, int events, int err) {
  if (!t)
    return;
  t->Post(Location("PostEvent", "stream", 0), this, MSG_POST_EVENT,
          new StreamEventData(events, err));
}

void StreamInterface::PostEvent(int events, int err) {
  PostEvent(Thread::Current(), events, err);
}

void StreamInterface::OnMessage(Message* msg) {
  if (MSG_POST_EVENT != msg->message_id)
    return;
  StreamEventData* pe = static_cast<StreamEventData*>(msg->pdata);
  int events = pe->events;
  int error = pe->error;
  delete pe;
  msg->pdata = nullptr;
  SignalEvent(this, events, error);
}

StreamResult StreamInterface::WriteAll(const void* data,
                                       size_t data_len,
                                       size_t* written,
                                       int* error) {
  StreamResult result = SR_SUCCESS;
  size_t total_written = 0;
  size_t current_written;
  while (total_written < data_len) {
    current_written = 0;
    result = Write(static_cast<const char*>(data) + total_written,
                   data_len - total_written, &current_written, error);
    if (result != SR_SUCCESS)
      break;
    total_written += current_written;
  }
  if (written)
    *written = total_written;
  return result;
}

StreamResult StreamInterface::ReadAll(void* buffer,
                                      size_t buffer_len,
                                      size_t* read,
                                      int* error) {
  StreamResult result = SR_SUCCESS;
  size_t total_read = 0;
  size_t current_read;
  while (total_read < buffer_len) {
    current_read = 0;
    result = Read(static_cast<char*>(buffer) + total_read,
                  buffer_len - total_read, &current_read, error);
    if (result != SR_SUCCESS)
      break;
    total_read += current_read;
  }
  if (read)
    *read = total_read;
  return result;
}

// ---------------------------------------------------------------------------
// StreamAdapterInterface

StreamAdapterInterface::StreamAdapterInterface(StreamInterface* stream,
                                               bool owned)
    : stream_(stream), owned_(owned) {
  if (stream_)
    stream_->SignalEvent.Connect(this, &StreamAdapterInterface::OnEvent);
}

StreamAdapterInterface::~StreamAdapterInterface() {
  if (owned_)
    delete stream_;
}

StreamState StreamAdapterInterface::GetState() const {
  return stream_->GetState();
}

StreamResult StreamAdapterInterface::Read(void* buffer,
                                          size_t buffer_len,
                                          size_t* read,
                                          int* error) {
  return stream_->Read(buffer, buffer_len, read, error);
}

StreamResult StreamAdapterInterface::Write(const void* data,
                                           size_t data_len,
                                           size_t* written,
                                           int* error) {
  return stream_->Write(data, data_len, written, error);
}

void StreamAdapterInterface::Close() {
  stream_->Close();
}

bool StreamAdapterInterface::Flush() {
  return stream_->Flush();
}

void StreamAdapterInterface::Attach(StreamInterface* stream, bool owned) {
  if (stream_)
    stream_->SignalEvent.Disconnect(this);
  if (owned_)
    delete stream_;
  stream_ = stream;
  owned_ = owned;
  if (stream_)
    stream_->SignalEvent.Connect(this, &StreamAdapterInterface::OnEvent);
}

StreamInterface* StreamAdapterInterface::Detach() {
  if (stream_)
    stream_->SignalEvent.Disconnect(this);
  StreamInterface* stream = stream_;
  stream_ = nullptr;
  return stream;
}

void StreamAdapterInterface::OnEvent(StreamInterface*, int events, int err) {
  SignalEvent(this, events, err);
}

// ---------------------------------------------------------------------------
// FileStream

FileStream::FileStream() : file_(nullptr) {}

FileStream::~FileStream() {
  FileStream::Close();
}

bool FileStream::Open(const std::string& filename,
                      const char* mode,
                      int* error) {
  Close();
  file_ = std::fopen(filename.c_str(), mode);
  if (!file_ && error)
    *error = errno;
  return file_ != nullptr;
}

bool FileStream::OpenShare(const std::string& filename,
                           const char* mode,
                           int,
                           int* error) {
  Close();
  return Open(filename, mode, error);
}

bool FileStream::DisableBuffering() {
  if (!file_)
    return false;
  return std::setvbuf(file_, nullptr, _IONBF, 0) == 0;
}

StreamState FileStream::GetState() const {
  return (file_ == nullptr) ? SS_CLOSED : SS_OPEN;
}

StreamResult FileStream::Read(void* buffer,
                              size_t buffer_len,
                              size_t* read,
                              int* error) {
  if (!file_)
    return SR_EOS;
  size_t result = std::fread(buffer, 1, buffer_len, file_);
  if ((result == 0) && (buffer_len > 0)) {
    if (std::feof(file_))
      return SR_EOS;
    if (error)
      *error = errno;
    return SR_ERROR;
  }
  if (read)
    *read = result;
  return SR_SUCCESS;
}

StreamResult FileStream::Write(const void* data,
                               size_t data_len,
                               size_t* written,
                               int* error) {
  if (!file_)
    return SR_EOS;
  size_t result = std::fwrite(data, 1, data_len, file_);
  if ((result == 0) && (data_len > 0)) {
    if (error)
      *error = errno;
    return SR_ERROR;
  }
  if (written)
    *written = result;
  return SR_SUCCESS;
}

void FileStream::Close() {
  if (file_) {
    DoClose();
    file_ = nullptr;
  }
}

bool FileStream::SetPosition(size_t position) {
  if (!file_)
    return false;
  return std::fseek(file_, static_cast<long>(position), SEEK_SET) == 0;
}

bool FileStream::Flush() {
  if (file_)
    return (0 == std::fflush(file_));
  return false;
}

void FileStream::DoClose() {
  std::fclose(file_);
}

// ---------------------------------------------------------------------------
// FifoBuffer

FifoBuffer::FifoBuffer(size_t size) : FifoBuffer(size, Thread::Current()) {}

FifoBuffer::FifoBuffer(size_t size, Thread* owner)
    : state_(SS_OPEN),
      buffer_(new char[size]),
      buffer_length_(size),
      data_length_(0),
      read_position_(0),
      owner_(owner) {}

FifoBuffer::~FifoBuffer() {}

bool FifoBuffer::GetBuffered(size_t* size) const {
  CritScope cs(&crit_);
  *size = data_length_;
  return true;
}

bool FifoBuffer::GetWriteRemaining(size_t* size) const {
  CritScope cs(&crit_);
  *size = buffer_length_ - data_length_;
  return true;
}

bool FifoBuffer::SetCapacity(size_t size) {
  CritScope cs(&crit_);
  if (data_length_ > size)
    return false;
  if (size != buffer_length_) {
    char* buffer = new char[size];
    const size_t copy = data_length_;
    const size_t tail_copy = std::min(copy, buffer_length_ - read_position_);
    if (tail_copy > 0)
      std::memcpy(buffer, &buffer_[read_position_], tail_copy);
    if (copy > tail_copy)
      std::memcpy(buffer + tail_copy, &buffer_[0], copy - tail_copy);
    buffer_.reset(buffer);
    buffer_length_ = size;
    read_position_ = 0;
  }
  return true;
}

StreamResult FifoBuffer::ReadOffset(void* buffer,
                                    size_t bytes,
                                    size_t offset,
                                    size_t* bytes_read) {
  CritScope cs(&crit_);
  return ReadOffsetLocked(buffer, bytes, offset, bytes_read);
}

StreamResult FifoBuffer::WriteOffset(const void* buffer,
                                     size_t bytes,
                                     size_t offset,
                                     size_t* bytes_written) {
  CritScope cs(&crit_);
  return WriteOffsetLocked(buffer, bytes, offset, bytes_written);
}

StreamState FifoBuffer::GetState() const {
  CritScope cs(&crit_);
  return state_;
}

StreamResult FifoBuffer::Read(void* buffer,
                              size_t bytes,
                              size_t* bytes_read,
                              int*) {
  CritScope cs(&crit_);
  const bool was_writable = data_length_ < buffer_length_;
  size_t copy = 0;
  StreamResult result = ReadOffsetLocked(buffer, bytes, 0, &copy);
  if (result == SR_SUCCESS) {
    // If read was successful then adjust the read position and number of
    // bytes buffered.
    read_position_ = (read_position_ + copy) % buffer_length_;
    data_length_ -= copy;
    if (bytes_read)
      *bytes_read = copy;
    // If we were full before, and now we're not, post an event.
    if (!was_writable && copy > 0)
      PostEvent(owner_, SE_WRITE, 0);
  }
  return result;
}

StreamResult FifoBuffer::Write(const void* buffer,
                               size_t bytes,
                               size_t* bytes_written,
                               int*) {
  CritScope cs(&crit_);
  const bool was_readable = (data_length_ > 0);
  size_t copy = 0;
  StreamResult result = WriteOffsetLocked(buffer, bytes, 0, &copy);
  if (result == SR_SUCCESS) {
    data_length_ += copy;
    if (bytes_written)
      *bytes_written = copy;
    // If we didn't have any data to read before, and now we do, post an event.
    if (!was_readable && copy > 0)
      PostEvent(owner_, SE_READ, 0);
  }
  return result;
}

void FifoBuffer::Close() {
  CritScope cs(&crit_);
  state_ = SS_CLOSED;
}

const void* FifoBuffer::GetReadData(size_t* size) {
  CritScope cs(&crit_);
  *size = (read_position_ + data_length_ <= buffer_length_)
              ? data_length_
              : buffer_length_ - read_position_;
  return &buffer_[read_position_];
}

void FifoBuffer::ConsumeReadData(size_t size) {
  CritScope cs(&crit_);
  // Never consume more than is buffered.
  size = std::min(size, data_length_);
  const bool was_writable = data_length_ < buffer_length_;
  if (buffer_length_ > 0)
    read_position_ = (read_position_ + size) % buffer_length_;
  data_length_ -= size;
  if (!was_writable && size > 0)
    PostEvent(owner_, SE_WRITE, 0);
}

void* FifoBuffer::GetWriteBuffer(size_t* size) {
  CritScope cs(&crit_);
  if (state_ == SS_CLOSED) {
    *size = 0;
    return nullptr;
  }
  // If empty, reset the read position so the whole buffer is contiguous.
  if (data_length_ == 0)
    read_position_ = 0;
  const size_t write_position =
      buffer_length_ ? (read_position_ + data_length_) % buffer_length_ : 0;
  *size = (write_position > read_position_ || data_length_ == 0)
              ? buffer_length_ - write_position
              : read_position_ - write_position;
  return &buffer_[write_position];
}

void FifoBuffer::ConsumeWriteBuffer(size_t size) {
  CritScope cs(&crit_);
  // Never commit more than there is room for.
  size = std::min(size, buffer_length_ - data_length_);
  const bool was_readable = (data_length_ > 0);
  data_length_ += size;
  if (!was_readable && size > 0)
    PostEvent(owner_, SE_READ, 0);
}

StreamResult FifoBuffer::ReadOffsetLocked(void* buffer,
                                          size_t bytes,
                                          size_t offset,
                                          size_t* bytes_read) {
  if (offset >= data_length_)
    return (state_ != SS_CLOSED) ? SR_BLOCK : SR_EOS;

  const size_t available = data_length_ - offset;
  const size_t read_position = (read_position_ + offset) % buffer_length_;
  const size_t copy = std::min(bytes, available);
  const size_t tail_copy = std::min(copy, buffer_length_ - read_position);
  char* const p = static_cast<char*>(buffer);
  std::memcpy(p, &buffer_[read_position], tail_copy);
  std::memcpy(p + tail_copy, &buffer_[0], copy - tail_copy);

  if (bytes_read)
    *bytes_read = copy;
  return SR_SUCCESS;
}

StreamResult FifoBuffer::WriteOffsetLocked(const void* buffer,
                                           size_t bytes,
                                           size_t offset,
                                           size_t* bytes_written) {
  if (state_ == SS_CLOSED)
    return SR_EOS;
  if (data_length_ + offset >= buffer_length_)
    return SR_BLOCK;

  const size_t available = buffer_length_ - data_length_ - offset;
  const size_t write_position =
      (read_position_ + data_length_ + offset) % buffer_length_;
  const size_t copy = std::min(bytes, available);
  const size_t tail_copy = std::min(copy, buffer_length_ - write_position);
  const char* const p = static_cast<const char*>(buffer);
  std::memcpy(&buffer_[write_position], p, tail_copy);
  std::memcpy(&buffer_[0], p + tail_copy, copy - tail_copy);

  if (bytes_written)
    *bytes_written = copy;
  return SR_SUCCESS;
}

}  // namespace rtc
