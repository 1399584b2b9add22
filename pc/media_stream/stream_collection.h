// StreamCollection: a reference-counted, ordered list of media streams with
// unique ids, as the offer/answer handler and the peer connection keep and
// hand out their local and remote streams. Streams are compared by id, never
// by object. No lock: its users call it on the signaling thread; only the
// reference count is atomic, so references may be dropped on any thread.
#ifndef PC_MEDIA_STREAM_STREAM_COLLECTION_H_
#define PC_MEDIA_STREAM_STREAM_COLLECTION_H_

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "pc/media_stream/media_stream.h"

namespace vexo {

class StreamCollectionInterface : public rtc::RefCountInterface {
 public:
  virtual size_t count() = 0;
  // `index` must be below count(). Not counted.
  virtual MediaStreamInterface* at(size_t index) = 0;
  // Null when no stream has the id. Not counted.
  virtual MediaStreamInterface* find(const std::string& id) = 0;
  // The track of the first stream (in insertion order) that has one with
  // that id; null when none has. Valid while that stream keeps the track.
  virtual AudioTrack* FindAudioTrack(const std::string& id) = 0;
  virtual VideoTrack* FindVideoTrack(const std::string& id) = 0;
  virtual bool HasOneRef() const = 0;

 protected:
  ~StreamCollectionInterface() override = default;
};

class StreamCollection : public StreamCollectionInterface {
 public:
  // Empty, with the count at 1 for the caller.
  static rtc::scoped_refptr<StreamCollection> Create();

  void AddRef() const override;
  rtc::RefCountReleaseStatus Release() const override;
  bool HasOneRef() const override { return ref_count_.load() == 1; }

  size_t count() override { return streams_.size(); }
  MediaStreamInterface* at(size_t index) override {
    return streams_[index].get();
  }
  MediaStreamInterface* find(const std::string& id) override;
  AudioTrack* FindAudioTrack(const std::string& id) override;
  VideoTrack* FindVideoTrack(const std::string& id) override;

  // Appends the stream unless one with the same id is already held.
  void AddStream(MediaStreamInterface* stream);
  // Removes the first stream with the same id as `stream`, if any.
  void RemoveStream(MediaStreamInterface* stream);

 protected:
  StreamCollection() = default;
  ~StreamCollection() override = default;

 private:
  mutable std::atomic<int> ref_count_{0};
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams_;
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_STREAM_COLLECTION_H_
