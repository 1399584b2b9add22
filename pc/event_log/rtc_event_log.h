// Event-log records of the ICE channel, its connections and the DTLS
// transport, the event-log interface, and the only log the system builds: one
// that discards every record. Records are built and destroyed on the network
// thread; nothing here locks.
#ifndef PC_EVENT_LOG_RTC_EVENT_LOG_H_
#define PC_EVENT_LOG_RTC_EVENT_LOG_H_

#include <stdint.h>

#include <memory>
#include <string>

namespace vexo {

// Record type ids.
enum EventLogRecordType : int32_t {
  kEventLogDtlsTransportState = 7,
  kEventLogDtlsWritableState = 8,
  kEventLogCandidatePairConfig = 9,
  kEventLogCandidatePairEvent = 10,
};

// What happened to a candidate pair's description.
enum IceCandidatePairConfigType : int32_t {
  kIceCandidatePairAdded = 0,
  kIceCandidatePairUpdated = 1,  // Recorded again by a dump.
  kIceCandidatePairDestroyed = 2,
  kIceCandidatePairSelected = 3,
};

// Connectivity-check events of a candidate pair.
enum IceCandidatePairEventType : int32_t {
  kIceCheckRequestSent = 0,
  kIceCheckRequestReceived = 1,
  kIceCheckResponseSent = 2,
  kIceCheckResponseReceived = 3,
};

// The codes that describe a candidate pair; all 0 when new.
struct CandidatePairDescription {
  int32_t local_candidate_type = 0;
  int32_t local_relay_protocol = 0;
  int32_t local_network_type = 0;
  int32_t local_address_family = 0;
  int32_t remote_candidate_type = 0;
  int32_t remote_address_family = 0;
  int32_t candidate_pair_protocol = 0;
};

// Base of every record: a type id and the monotonic time (microseconds) of
// its construction.
class EventLogRecord {
 public:
  virtual ~EventLogRecord() = default;
  virtual int32_t GetType() const = 0;
  virtual bool IsConfigEvent() const = 0;
  int64_t timestamp_us() const { return timestamp_us_; }

 protected:
  EventLogRecord();
  EventLogRecord(const EventLogRecord& other) = default;
  EventLogRecord& operator=(const EventLogRecord&) = delete;

 private:
  const int64_t timestamp_us_;
};

class DtlsTransportStateRecord : public EventLogRecord {
 public:
  explicit DtlsTransportStateRecord(int32_t dtls_transport_state)
      : dtls_transport_state_(dtls_transport_state) {}
  int32_t GetType() const override { return kEventLogDtlsTransportState; }
  bool IsConfigEvent() const override { return false; }
  std::unique_ptr<DtlsTransportStateRecord> Copy() const {
    return std::unique_ptr<DtlsTransportStateRecord>(
        new DtlsTransportStateRecord(*this));
  }
  int32_t dtls_transport_state() const { return dtls_transport_state_; }

 private:
  DtlsTransportStateRecord(const DtlsTransportStateRecord&) = default;
  const int32_t dtls_transport_state_;
};

class DtlsWritableStateRecord : public EventLogRecord {
 public:
  explicit DtlsWritableStateRecord(bool writable) : writable_(writable) {}
  int32_t GetType() const override { return kEventLogDtlsWritableState; }
  bool IsConfigEvent() const override { return false; }
  std::unique_ptr<DtlsWritableStateRecord> Copy() const {
    return std::unique_ptr<DtlsWritableStateRecord>(
        new DtlsWritableStateRecord(*this));
  }
  bool writable() const { return writable_; }

 private:
  DtlsWritableStateRecord(const DtlsWritableStateRecord&) = default;
  const bool writable_;
};

class CandidatePairConfigRecord : public EventLogRecord {
 public:
  CandidatePairConfigRecord(int32_t type,
                            uint32_t candidate_pair_id,
                            const CandidatePairDescription& description)
      : type_(type),
        candidate_pair_id_(candidate_pair_id),
        description_(description) {}
  int32_t GetType() const override { return kEventLogCandidatePairConfig; }
  bool IsConfigEvent() const override { return false; }
  std::unique_ptr<CandidatePairConfigRecord> Copy() const {
    return std::unique_ptr<CandidatePairConfigRecord>(
        new CandidatePairConfigRecord(*this));
  }
  int32_t type() const { return type_; }
  uint32_t candidate_pair_id() const { return candidate_pair_id_; }
  const CandidatePairDescription& description() const { return description_; }

 private:
  CandidatePairConfigRecord(const CandidatePairConfigRecord&) = default;
  const int32_t type_;
  const uint32_t candidate_pair_id_;
  const CandidatePairDescription description_;
};

class CandidatePairEventRecord : public EventLogRecord {
 public:
  CandidatePairEventRecord(int32_t type,
                           uint32_t candidate_pair_id,
                           uint32_t transaction_id)
      : type_(type),
        candidate_pair_id_(candidate_pair_id),
        transaction_id_(transaction_id) {}
  int32_t GetType() const override { return kEventLogCandidatePairEvent; }
  bool IsConfigEvent() const override { return false; }
  std::unique_ptr<CandidatePairEventRecord> Copy() const {
    return std::unique_ptr<CandidatePairEventRecord>(
        new CandidatePairEventRecord(*this));
  }
  int32_t type() const { return type_; }
  uint32_t candidate_pair_id() const { return candidate_pair_id_; }
  uint32_t transaction_id() const { return transaction_id_; }

 private:
  CandidatePairEventRecord(const CandidatePairEventRecord&) = default;
  const int32_t type_;
  const uint32_t candidate_pair_id_;
  const uint32_t transaction_id_;
};

// Where an event log writes its encoded records.
class RtcEventLogOutput {
 public:
  virtual ~RtcEventLogOutput() = default;
  virtual bool IsActive() const = 0;
  virtual bool Write(const std::string& output) = 0;
  virtual void Flush() {}
};

class RtcEventLog {
 public:
  virtual ~RtcEventLog() = default;
  // Starts writing to `output` every `output_period_ms`; false when the log
  // cannot store records.
  virtual bool StartLogging(std::unique_ptr<RtcEventLogOutput> output,
                            int64_t output_period_ms) = 0;
  virtual void StopLogging() = 0;
  virtual void Log(std::unique_ptr<EventLogRecord> record) = 0;
};

// Drops every record; logging can never be started.
class RtcEventLogNull : public RtcEventLog {
 public:
  bool StartLogging(std::unique_ptr<RtcEventLogOutput> output,
                    int64_t output_period_ms) override;
  void StopLogging() override {}
  void Log(std::unique_ptr<EventLogRecord> /*record*/) override {}
};

class RtcEventLogFactory {
 public:
  virtual ~RtcEventLogFactory() = default;
  // The discarding log, whatever the encoding type.
  virtual std::unique_ptr<RtcEventLog> CreateRtcEventLog(int encoding_type);
};

}  // namespace vexo

#endif  // PC_EVENT_LOG_RTC_EVENT_LOG_H_
