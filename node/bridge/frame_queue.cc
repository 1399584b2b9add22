#include "node/bridge/frame_queue.h"

#include <inttypes.h>

#include <utility>
#include <vector>

#include "node/support/om_log.h"

VexoFrameQueue::VexoFrameQueue(PostTicket post) : post_(std::move(post)) {}

VexoFrameQueue::~VexoFrameQueue() = default;

void VexoFrameQueue::Push(const std::string& source,
                          const std::string& event,
                          int64_t weight,
                          int64_t limit,
                          std::unique_ptr<Item> item) {
  std::vector<std::unique_ptr<Item>> dropped;
  bool run_started = false;
  uint64_t run_ended = 0;
  uint64_t total = 0;
  bool post = false;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Source& queue = sources_[source];
    while (!queue.frames.empty() && queue.weight + weight > limit) {
      queue.weight -= queue.frames.front().weight;
      dropped.push_back(std::move(queue.frames.front().item));
      queue.frames.pop_front();
    }
    queue.frames.push_back(Pending{std::move(item), weight});
    queue.weight += weight;
    if (queue.frames.size() > most_pending_)
      most_pending_ = queue.frames.size();
    Drops& drops = drops_[event];
    if (!dropped.empty()) {
      run_started = drops.run == 0;
      drops.run += dropped.size();
      drops.total += dropped.size();
    } else if (drops.run != 0) {
      run_ended = drops.run;
      drops.run = 0;
    }
    total = drops.total;
    if (!queue.ticket_queued) {
      queue.ticket_queued = true;
      post = true;
      generation = generation_;
    }
  }
  // The copies of the dropped frames go before anything else.
  dropped.clear();
  if (run_started) {
    OMLog::Printf(kOMLogWarning,
                  "[%s] JavaScript falls behind: dropping the oldest pending "
                  "frames",
                  event.c_str());
  }
  if (run_ended != 0) {
    OMLog::Printf(kOMLogWarning,
                  "[%s] frames dropped: %" PRIu64 " in this run, %" PRIu64
                  " in all",
                  event.c_str(), run_ended, total);
  }
  if (post)
    PostOrDiscard(source, generation);
}

std::unique_ptr<VexoFrameQueue::Item> VexoFrameQueue::Pop(
    const std::string& source,
    uint64_t generation) {
  std::unique_ptr<Item> item;
  bool post = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (generation != generation_)
      return nullptr;
    auto found = sources_.find(source);
    if (found == sources_.end())
      return nullptr;
    Source& queue = found->second;
    if (!queue.frames.empty()) {
      queue.weight -= queue.frames.front().weight;
      item = std::move(queue.frames.front().item);
      queue.frames.pop_front();
    }
    if (queue.frames.empty()) {
      sources_.erase(found);
    } else {
      post = true;  // The ticket stays marked as queued.
    }
  }
  if (post)
    PostOrDiscard(source, generation);
  return item;
}

void VexoFrameQueue::PostOrDiscard(const std::string& source,
                                   uint64_t generation) {
  if (post_(source, generation))
    return;
  std::deque<Pending> discarded;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (generation != generation_)
      return;
    auto found = sources_.find(source);
    if (found == sources_.end())
      return;
    discarded.swap(found->second.frames);
    sources_.erase(found);
  }
}

void VexoFrameQueue::Clear() {
  std::map<std::string, Source> discarded;
  {
    std::lock_guard<std::mutex> hold(lock_);
    discarded.swap(sources_);
    ++generation_;
  }
}

std::map<std::string, uint64_t> VexoFrameQueue::DropCounts() const {
  std::map<std::string, uint64_t> counts;
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& entry : drops_) {
    if (entry.second.total != 0)
      counts[entry.first] = entry.second.total;
  }
  return counts;
}

size_t VexoFrameQueue::PendingFrames() const {
  std::lock_guard<std::mutex> hold(lock_);
  size_t count = 0;
  for (const auto& entry : sources_)
    count += entry.second.frames.size();
  return count;
}

size_t VexoFrameQueue::MostPending() const {
  std::lock_guard<std::mutex> hold(lock_);
  return most_pending_;
}

void VexoFrameQueue::LogDropTotals() const {
  for (const auto& entry : DropCounts()) {
    OMLog::Printf(kOMLogWarning, "[%s] frames dropped in all: %" PRIu64,
                  entry.first.c_str(), entry.second);
  }
}
