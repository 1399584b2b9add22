/*
 * The marshalling shared by the four track thread proxies.
 *
 * A forwarded call builds an NBRProxyCall on the caller's stack (the target
 * operation as a function object, a result slot and a ran flag) and hands it
 * to the proxy's thread with Thread::Send under the operation's Location:
 * on the proxy's thread the call runs inline with no message; from any other
 * thread the caller blocks until the thread has run it. The call itself
 * allocates nothing.
 *
 * A call that the thread no longer runs (its queue is quitting, or its loop
 * has ended) does not block: Send releases the caller without running the
 * call, and the proxy returns its failure value (1, false, an empty pointer
 * or text, 0) after the log line "<operation> not run: track thread
 * stopped".
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_TRACK_PROXY_H_
#define MEDIA_ENGINE_TRACKS_NBR_TRACK_PROXY_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "base/rtc/location.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/thread.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace nbr {

// Logs that a forwarded operation did not run.
void NBRLogProxyCallNotRun(const rtc::Location& location);

template <typename R, typename Fn>
class NBRProxyCall : public rtc::MessageHandler {
 public:
  explicit NBRProxyCall(Fn& fn) : rtc::MessageHandler(false), fn_(fn) {}
  void OnMessage(rtc::Message*) override {
    result_ = fn_();
    ran_ = true;
  }
  bool ran() const { return ran_; }
  R& result() { return result_; }

 private:
  Fn& fn_;
  R result_{};
  bool ran_ = false;
};

template <typename Fn>
class NBRProxyCall<void, Fn> : public rtc::MessageHandler {
 public:
  explicit NBRProxyCall(Fn& fn) : rtc::MessageHandler(false), fn_(fn) {}
  void OnMessage(rtc::Message*) override {
    fn_();
    ran_ = true;
  }
  bool ran() const { return ran_; }

 private:
  Fn& fn_;
  bool ran_ = false;
};

// Runs `fn` on `thread` (inline when current) and returns its result, or
// `failure` with a log line when the thread did not run it.
template <typename R, typename Fn>
R NBRProxyInvoke(rtc::Thread* thread,
                 const rtc::Location& location,
                 R failure,
                 Fn fn) {
  if (thread->IsCurrent())
    return fn();
  NBRProxyCall<R, Fn> call(fn);
  thread->Send(location, &call);
  if (!call.ran()) {
    NBRLogProxyCallNotRun(location);
    return failure;
  }
  return std::move(call.result());
}

template <typename Fn>
void NBRProxyInvokeVoid(rtc::Thread* thread,
                        const rtc::Location& location,
                        Fn fn) {
  if (thread->IsCurrent()) {
    fn();
    return;
  }
  NBRProxyCall<void, Fn> call(fn);
  thread->Send(location, &call);
  if (!call.ran())
    NBRLogProxyCallNotRun(location);
}

// The Location of a forwarded operation: its name, the proxy's header and
// the line of its entry there.
#define NBR_PROXY_LOCATION(operation) \
  ::rtc::Location(operation, ::rtc::FileBaseName(__FILE__), __LINE__)

// The common operations of a track proxy over the kind's interface
// `Interface`. The NBRTrack part of the proxy is the interface's default
// one; only params_flag answers from it (always true).
template <class Interface>
class NBRTrackProxyWithInternal : public Interface {
 public:
  NBRTrackProxyWithInternal(rtc::Thread* thread,
                            std::unique_ptr<Interface> internal)
      : thread_(thread), internal_(internal.release()) {}

  // Deletes the wrapped track on the proxy's thread. When that thread no
  // longer runs calls the track is deleted here, after a log line: nothing
  // else can reach it once its last proxy reference is gone.
  ~NBRTrackProxyWithInternal() override {
    NBRProxyInvokeVoid(thread_, destructor_location_,
                       [this] { release_internal(); });
    release_internal();
  }

  // The wrapped track; only for code on the proxy's thread.
  Interface* internal() const { return internal_; }
  rtc::Thread* thread() const { return thread_; }

  void release_pipelines() override {
    NBRProxyInvokeVoid(thread_, NBR_PROXY_LOCATION("release_pipelines"),
                       [this] { internal_->release_pipelines(); });
  }
  std::shared_ptr<NBRPipeline> get_pipeline(int32_t type) override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("get_pipeline"),
                          std::shared_ptr<NBRPipeline>(), [this, type] {
                            return internal_->get_pipeline(type);
                          });
  }
  bool link_pipelines() override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("link_pipelines"), false,
                          [this] { return internal_->link_pipelines(); });
  }
  int32_t set_state(int32_t state) override {
    return NBRProxyInvoke(
        thread_, NBR_PROXY_LOCATION("set_state"), int32_t{1},
        [this, state] { return internal_->set_state(state); });
  }
  bool is_linked() const override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("is_linked"), false,
                          [this] { return internal_->is_linked(); });
  }
  const NBRTrackConfig* get_config() const override {
    const Interface* internal = internal_;
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("get_config"),
                          static_cast<const NBRTrackConfig*>(nullptr),
                          [internal] { return internal->get_config(); });
  }
  NBRTrackConfig* get_config() override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("get_config"),
                          static_cast<NBRTrackConfig*>(nullptr),
                          [this] { return internal_->get_config(); });
  }
  int32_t type() const override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("type"), int32_t{-1},
                          [this] { return internal_->type(); });
  }
  uint32_t id() const override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("id"), uint32_t{0},
                          [this] { return internal_->id(); });
  }
  std::string name() const override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("name"), std::string(),
                          [this] { return internal_->name(); });
  }
  const NBRMediaEngine* media_engine() const override {
    const Interface* internal = internal_;
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("media_engine"),
                          static_cast<const NBRMediaEngine*>(nullptr),
                          [internal] { return internal->media_engine(); });
  }
  NBRMediaEngine* media_engine() override {
    return NBRProxyInvoke(thread_, NBR_PROXY_LOCATION("media_engine"),
                          static_cast<NBRMediaEngine*>(nullptr),
                          [this] { return internal_->media_engine(); });
  }
  int32_t update_local_sdp(const NBRTrackMediaDescription* desc) override {
    return NBRProxyInvoke(
        thread_, NBR_PROXY_LOCATION("update_local_sdp"), int32_t{1},
        [this, desc] { return internal_->update_local_sdp(desc); });
  }
  int32_t update_remote_sdp(const NBRTrackMediaDescription* desc) override {
    return NBRProxyInvoke(
        thread_, NBR_PROXY_LOCATION("update_remote_sdp"), int32_t{1},
        [this, desc] { return internal_->update_remote_sdp(desc); });
  }
  // Not forwarded: the proxy's own NBRTrack part answers (true).
  bool config_flag() const override { return NBRTrack::config_flag(); }

 protected:
  void set_destructor_location(const rtc::Location& location) {
    destructor_location_ = location;
  }

  rtc::Thread* const thread_;

 private:
  void release_internal() {
    Interface* internal = internal_;
    internal_ = nullptr;
    delete internal;
  }

  Interface* internal_;
  rtc::Location destructor_location_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_TRACK_PROXY_H_
