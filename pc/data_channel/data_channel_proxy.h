// DataChannelProxyWithInternal: the single-thread proxy in which a data
// channel leaves the peer connection. Every operation, the counters
// included, runs on the primary thread (the peer connection's signaling
// thread) while the caller waits, inline when the caller is already there;
// HasOneRef is answered by the proxy. Send hands the channel a buffer that
// shares the caller's payload. Dropping the last reference releases the
// channel on the primary thread before Release returns. A call the primary
// thread no longer runs answers the empty value of its result (pc/proxy.h).
#ifndef PC_DATA_CHANNEL_DATA_CHANNEL_PROXY_H_
#define PC_DATA_CHANNEL_DATA_CHANNEL_PROXY_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "pc/data_channel/data_channel_interface.h"
#include "pc/proxy.h"

namespace vexo {

class DataChannelProxyWithInternal
    : public DataChannelInterface,
      public ProxyWithInternal<DataChannelInterface> {
 public:
  // Null without a channel.
  static rtc::scoped_refptr<DataChannelInterface> Create(
      rtc::Thread* primary,
      rtc::scoped_refptr<DataChannelInterface> internal) {
    if (!internal)
      return nullptr;
    return rtc::scoped_refptr<DataChannelInterface>(
        new DataChannelProxyWithInternal(primary, std::move(internal)));
  }

  void AddRef() const override {
    ref_count_.fetch_add(1, std::memory_order_relaxed);
  }
  rtc::RefCountReleaseStatus Release() const override {
    if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
      return rtc::RefCountReleaseStatus::kDroppedLastRef;
    }
    return rtc::RefCountReleaseStatus::kOtherRefsRemained;
  }
  bool HasOneRef() const { return ref_count_.load() == 1; }

  void RegisterObserver(DataChannelObserver* observer) override {
    Primary<void>(Here("RegisterObserver"),
                  [this, observer] { internal()->RegisterObserver(observer); });
  }
  void UnregisterObserver() override {
    Primary<void>(Here("UnregisterObserver"),
                  [this] { internal()->UnregisterObserver(); });
  }
  std::string label() const override {
    return Primary<std::string>(Here("label"),
                                [this] { return internal()->label(); });
  }
  bool reliable() const override {
    return Primary<bool>(Here("reliable"),
                         [this] { return internal()->reliable(); });
  }
  bool ordered() const override {
    return Primary<bool>(Here("ordered"),
                         [this] { return internal()->ordered(); });
  }
  uint16_t maxRetransmitTime() const override {
    return Primary<uint16_t>(Here("maxRetransmitTime"), [this] {
      return internal()->maxRetransmitTime();
    });
  }
  uint16_t maxRetransmits() const override {
    return Primary<uint16_t>(Here("maxRetransmits"),
                             [this] { return internal()->maxRetransmits(); });
  }
  std::string protocol() const override {
    return Primary<std::string>(Here("protocol"),
                                [this] { return internal()->protocol(); });
  }
  bool negotiated() const override {
    return Primary<bool>(Here("negotiated"),
                         [this] { return internal()->negotiated(); });
  }
  int id() const override {
    return Primary<int>(Here("id"), [this] { return internal()->id(); });
  }
  DataState state() const override {
    return Primary<DataState>(Here("state"),
                              [this] { return internal()->state(); });
  }
  uint32_t messages_sent() const override {
    return Primary<uint32_t>(Here("messages_sent"),
                             [this] { return internal()->messages_sent(); });
  }
  uint64_t bytes_sent() const override {
    return Primary<uint64_t>(Here("bytes_sent"),
                             [this] { return internal()->bytes_sent(); });
  }
  uint32_t messages_received() const override {
    return Primary<uint32_t>(Here("messages_received"), [this] {
      return internal()->messages_received();
    });
  }
  uint64_t bytes_received() const override {
    return Primary<uint64_t>(Here("bytes_received"),
                             [this] { return internal()->bytes_received(); });
  }
  uint64_t buffered_amount() const override {
    return Primary<uint64_t>(Here("buffered_amount"),
                             [this] { return internal()->buffered_amount(); });
  }
  void Close() override {
    Primary<void>(Here("Close"), [this] { internal()->Close(); });
  }
  bool Send(const DataBuffer& buffer) override {
    return Primary<bool>(Here("Send"),
                         [this, &buffer] { return internal()->Send(buffer); });
  }

 protected:
  DataChannelProxyWithInternal(
      rtc::Thread* primary,
      rtc::scoped_refptr<DataChannelInterface> internal)
      : ProxyWithInternal(primary, nullptr, std::move(internal)) {}
  ~DataChannelProxyWithInternal() override {
    DestroyInternal(Here("~DataChannelProxyWithInternal"));
  }

 private:
  static rtc::Location Here(const char* operation) {
    return rtc::Location(operation, "data_channel", 0);
  }

  mutable std::atomic<int> ref_count_{0};
};

}  // namespace vexo

#endif  // PC_DATA_CHANNEL_DATA_CHANNEL_PROXY_H_
