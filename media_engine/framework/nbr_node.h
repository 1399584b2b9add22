/*
 * NBRNode: base class of every processing node of the media engine, with its
 * ports (NBRInputPort, NBROutputPort), four-state life cycle and membership
 * in a pipeline whose NBRMessageManager it uses.
 *
 * Transfers run synchronously on the caller's thread: a push runs the
 * downstream node's on_push, a pull the upstream node's on_pull. Result codes:
 * 0 success, 1000 not handled by the node kind, 1001 port inactive, unlinked
 * or without owner. The node mutex guards only the port lists and the active
 * flags; set_state, set_pipeline and set_message_manager are called by one
 * thread at a time per node. Nothing here throws.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_NODE_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_NODE_H_

#include <stdint.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/media/nbr_message_value.h"
#include "base/rtc/rw_lock_wrapper.h"
#include "media_engine/framework/nbr_blocking_queue.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_message_manager.h"

namespace nbr {

class NBRInputPort;
class NBRNode;
class NBRNodeFactory;
class NBROutputPort;
class NBRPipeline;

enum NBRState : int32_t {
  kNull = 0,
  kReady = 1,
  kPlaying = 2,
  kPaused = 3,
};

// "kNull", "kReady", "kPlaying", "kPaused" or "unknown state".
const char* NBRStateName(int32_t state);

// True for the pairs a node or composite may move between: kNull to kReady,
// kReady to kPlaying or kNull, kPlaying to kPaused or kNull, kPaused to
// kPlaying or kNull. States outside 0 to 3 are never legal.
bool NBRIsLegalTransition(int32_t from, int32_t to);

enum NBRTransferResult : int32_t {
  kTransferOk = 0,
  kTransferNotHandled = 1000,
  kTransferNotCarried = 1001,
};

using NBRPortParams = std::unordered_map<uint32_t, NbrMessageValue>;
using NBRJsonMap = std::map<std::string, std::string>;
using NBRBufferBatch = std::list<std::unique_ptr<NBRBuffer>>;

// What a puller asks for; node kinds define the meaning of the fields. A
// node kind that needs more derives its own request from this one and
// checks, with dynamic_cast, that a pull brings it.
struct NBRPullRequest {
  virtual ~NBRPullRequest() = default;

  int64_t timestamp_ns = 0;
  int32_t count = 1;
  int32_t size = 0;
  // The puller waits for a key frame (it asked for one upstream).
  bool key_frame_requested = false;
};

class NBRPort {
 public:
  NBRPort(NBRNode* owner, const NBRPortParams& params);
  virtual ~NBRPort();

  NBRPort(const NBRPort&) = delete;
  NBRPort& operator=(const NBRPort&) = delete;

  // Links a and b both ways (a null side is left alone). A port that was
  // linked elsewhere drops its old peer's back pointer first. Returns true.
  static bool link(NBRPort* a, NBRPort* b);

  NBRNode* owner() const { return owner_; }
  bool active() const { return active_.load(std::memory_order_acquire); }
  void set_active(bool active) {
    active_.store(active, std::memory_order_release);
  }
  const std::string& name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  int32_t link_kind() const { return link_kind_; }
  void set_link_kind(int32_t kind) { link_kind_ = kind; }
  const NBRPortParams& params() const { return params_; }
  const NbrMessageValue* find_param(uint32_t key) const;
  NBRPort* peer() const { return peer_.load(); }

 protected:
  NBRNode* const owner_;
  std::atomic<bool> active_{false};
  std::string name_;
  int32_t link_kind_ = 0;
  NBRPortParams params_;
  // Relinked on the controlling thread (a stream added or removed) while the
  // media threads push and pull through it.
  std::atomic<NBRPort*> peer_{nullptr};
};

class NBRInputPort : public NBRPort {
 public:
  NBRInputPort(NBRNode* owner, const NBRPortParams& params)
      : NBRPort(owner, params) {}

  NBROutputPort* peer_port() const;

  // Asks the upstream node for one buffer (or a batch).
  int pull(std::unique_ptr<NBRBuffer>& out, const NBRPullRequest& request);
  int pull_batch(NBRBufferBatch& batch, const NBRPullRequest& request);
  // Hands a buffer to this port's own node, as if pushed from upstream.
  int deliver(std::unique_ptr<NBRBuffer>& buffer);
  int deliver_batch(NBRBufferBatch& batch);
};

class NBROutputPort : public NBRPort {
 public:
  NBROutputPort(NBRNode* owner, const NBRPortParams& params);

  NBRInputPort* peer_port() const;

  // Hands the buffer to the downstream node. On 1001 before the handover the
  // buffer stays with the caller; otherwise the port has taken it.
  int push(std::unique_ptr<NBRBuffer>& buffer);
  int push_batch(NBRBufferBatch& batch);
  // Serves a pull from this port's own node's consumer.
  int serve_pull(std::unique_ptr<NBRBuffer>& out,
                 const NBRPullRequest& request);
  int serve_pull_batch(NBRBufferBatch& batch, const NBRPullRequest& request);

  // Sets "rate" (transfers per second of the last closed window).
  void report_rate(NBRJsonMap& out);
  // The same at a given steady-clock time in milliseconds.
  void report_rate_at(NBRJsonMap& out, int64_t now_ms);
  int64_t window_start_ms() const;

  void count_transfers(uint32_t n);
  uint32_t transfer_count() const;

 private:
  mutable std::mutex mutex_;
  int64_t window_start_ms_;
  uint32_t transfer_count_ = 0;
  uint32_t last_rate_ = 0;
};

class NBRNode : public NBRMessageHandler {
 public:
  explicit NBRNode(NBRNodeFactory* owner_factory = nullptr);
  ~NBRNode() override;

  NBRNode(const NBRNode&) = delete;
  NBRNode& operator=(const NBRNode&) = delete;

  // Message reception; the base takes nothing.
  int32_t on_message(const NBRMessage& message) override;

  virtual NBRInputPort* create_input_port(const NBRPortParams& params);
  virtual void remove_input_port(NBRInputPort* port);
  virtual void release_input_port_by_pipeline_id(uint32_t pipeline_id);
  virtual NBROutputPort* create_output_port(const NBRPortParams& params);
  virtual void remove_output_port(NBROutputPort* port);
  virtual void on_queued_message(std::unique_ptr<NBRMessage>& message);
  virtual void release_output_port_by_pipeline_id(uint32_t pipeline_id);
  virtual int32_t send_message(const NBRMessage& message);
  // 0 nothing changed, 1 refused or failed, otherwise the hook's result.
  virtual int32_t set_state(int32_t target);
  virtual void set_pipeline(NBRPipeline* pipeline);
  virtual void to_json(NBRJsonMap& out);
  virtual int32_t on_state_change(int32_t from, int32_t to);
  virtual int32_t on_push(NBRInputPort* port,
                          std::unique_ptr<NBRBuffer>& buffer);
  virtual int32_t on_pull(NBROutputPort* port,
                          std::unique_ptr<NBRBuffer>& out,
                          const NBRPullRequest& request);
  virtual int32_t on_push_batch(NBRInputPort* port, NBRBufferBatch& batch);
  virtual int32_t on_pull_batch(NBROutputPort* port,
                                NBRBufferBatch& batch,
                                const NBRPullRequest& request);

  const std::string& name() const { return name_; }
  void set_name(const std::string& name);
  NBRNodeFactory* owner_factory() const { return owner_factory_; }
  NBRPipeline* pipeline() const { return pipeline_; }
  int32_t state() const { return state_; }
  NBRMessageManager* message_manager() const { return message_manager_; }
  void set_message_manager(NBRMessageManager* manager);

  int32_t subscribe(const NBRMessageFilter& filter);
  int32_t unsubscribe(const NBRMessageFilter& filter);
  // Fills field 3 (pipeline id) and, on request, field 8 (media kind) when
  // absent. False without a pipeline.
  bool stamp_message(NBRMessage* message, bool with_media_kind) const;

  // Handles one queued message, if any, on the calling (media) thread.
  void drain_input_queue();

  // Ports.
  void add_input_port(std::unique_ptr<NBRInputPort> port);
  void add_output_port(std::unique_ptr<NBROutputPort> port);
  std::vector<std::unique_ptr<NBRInputPort>>& input_ports() {
    return input_ports_;
  }
  std::vector<std::unique_ptr<NBROutputPort>>& output_ports() {
    return output_ports_;
  }
  NBRInputPort* first_input_port();
  NBROutputPort* first_output_port();
  NBRInputPort* find_input_port(const std::string& name);
  NBROutputPort* find_output_port(const std::string& name);
  void erase_input_port(NBRInputPort* port);
  void erase_output_port(NBROutputPort* port);
  void set_ports_active(bool active);

  // Creates an output port on `source` and an input port on `target`, each
  // with its parameters and the link kind, and links them.
  static bool connect(NBRNode* source,
                      const NBRPortParams& output_params,
                      NBRNode* target,
                      const NBRPortParams& input_params,
                      int32_t link_kind);
  // Links this node's first output port with `other`'s first input port.
  bool link_to(NBRNode* other);

  static std::string make_indexed_name(const std::string& prefix, uint32_t n);
  static std::string make_indexed_name(const std::string& prefix,
                                       uint32_t a,
                                       uint32_t b);
  static bool has_indexed_name(const std::string& text,
                               const std::string& prefix);

 protected:
  void set_lock(std::unique_ptr<rtc::RWLockWrapper> lock) {
    lock_ = std::move(lock);
  }
  rtc::RWLockWrapper* lock() const { return lock_.get(); }
  void set_input_queue(std::unique_ptr<NBRPacketQueue> queue) {
    input_queue_ = std::move(queue);
  }
  NBRPacketQueue* input_queue() const { return input_queue_.get(); }
  // Raw state store for composites that keep their own state.
  void store_state(int32_t state) { state_ = state; }
  void DropMessageManager();

 private:
  std::unique_ptr<rtc::RWLockWrapper> lock_;
  std::unique_ptr<NBRPacketQueue> input_queue_;
  std::string name_;
  NBRNodeFactory* const owner_factory_;
  NBRPipeline* pipeline_ = nullptr;
  std::mutex mutex_;
  std::vector<std::unique_ptr<NBRInputPort>> input_ports_;
  std::vector<std::unique_ptr<NBROutputPort>> output_ports_;
  // Written by set_state on the controlling thread, read by the media
  // threads' push and pull paths.
  std::atomic<int32_t> state_{kNull};
  NBRMessageManager* message_manager_ = nullptr;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_NODE_H_
