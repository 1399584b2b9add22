// The bounded queue of frames on their way to the JavaScript thread.
//
// Events travel on the thread-safe function's own queue, which has no
// limit and loses nothing. Frames do not: each pending video frame keeps
// the engine's pixels alive, so when JavaScript falls behind they would pile
// up until the process runs out of memory. Frames therefore wait here, one
// queue per source (the event name with its channel, user or stream id),
// and only a small ticket per source travels on the thread-safe function:
// when it runs on the JavaScript thread it takes the oldest frame of its
// source and, when more are waiting, queues the next ticket behind whatever
// was queued meanwhile. A source holds at most `limit` worth of frames (each
// frame weighs `weight`: 1 for video, its duration for audio); a frame that
// does not fit drops the oldest pending ones of its source, which are
// destroyed at once, and counts them per event name. The order of the
// frames of one source never changes.
//
// Logging: a warning when a run of drops of an event name starts, and one
// with the run's count and the event's total when a frame of that name
// fits again; LogDropTotals writes every event's total.
//
// Threads: Push from any thread (the engine's media threads), Pop, Clear
// and the counters from the JavaScript thread or any other; one lock guards
// everything, and nothing is posted, destroyed or logged while it is held.
#ifndef NODE_BRIDGE_FRAME_QUEUE_H_
#define NODE_BRIDGE_FRAME_QUEUE_H_

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class VexoFrameQueue {
 public:
  // A pending frame; destroying it releases what it holds.
  class Item {
   public:
    virtual ~Item() = default;
  };

  // Queues the ticket of `source` (of queue generation `generation`) for
  // the JavaScript thread; false when it could not be queued.
  using PostTicket =
      std::function<bool(const std::string& source, uint64_t generation)>;

  explicit VexoFrameQueue(PostTicket post);
  ~VexoFrameQueue();

  VexoFrameQueue(const VexoFrameQueue&) = delete;
  VexoFrameQueue& operator=(const VexoFrameQueue&) = delete;

  // Appends `item` (of event `event`, weighing `weight` > 0) to the queue of
  // `source`, first dropping the oldest frames of the source until it fits
  // in `limit` (a frame heavier than the limit still waits alone). Queues
  // the source's ticket when none is on its way; when that fails the
  // source's frames are destroyed. Any thread.
  void Push(const std::string& source,
            const std::string& event,
            int64_t weight,
            int64_t limit,
            std::unique_ptr<Item> item);

  // What the ticket of `source` runs: the oldest frame of the source, or
  // null when there is none (dropped by Clear, or a ticket of an older
  // generation). Queues the next ticket when more frames wait.
  std::unique_ptr<Item> Pop(const std::string& source, uint64_t generation);

  // Destroys every pending frame; tickets already queued find nothing.
  void Clear();

  // Frames dropped so far, per event name (events without drops absent).
  std::map<std::string, uint64_t> DropCounts() const;
  // Frames waiting in all sources.
  size_t PendingFrames() const;
  // The most frames that ever waited at once in one source.
  size_t MostPending() const;
  // Writes the drop total of every event that dropped frames as a warning.
  void LogDropTotals() const;

 private:
  struct Pending {
    std::unique_ptr<Item> item;
    int64_t weight = 0;
  };
  struct Source {
    std::deque<Pending> frames;
    int64_t weight = 0;
    bool ticket_queued = false;
  };
  struct Drops {
    uint64_t total = 0;
    uint64_t run = 0;  // Drops since the current run started; 0: no run.
  };

  // Queues the ticket of `source`; on failure destroys its frames.
  void PostOrDiscard(const std::string& source, uint64_t generation);

  const PostTicket post_;
  mutable std::mutex lock_;
  std::map<std::string, Source> sources_;  // Guarded by lock_.
  std::map<std::string, Drops> drops_;     // Guarded by lock_.
  uint64_t generation_ = 1;                // Guarded by lock_.
  size_t most_pending_ = 0;                // Guarded by lock_.
};

#endif  // NODE_BRIDGE_FRAME_QUEUE_H_
