// The KCP core: an automatic-repeat-request transport that turns a datagram
// path into message delivery. One control block serves one conversation: the
// owner feeds received datagrams in (KcpInput), collects the datagrams the
// block produces through its output callback, reads complete messages
// (KcpRecv) and drives the block's clock (KcpUpdate).
//
// This is the system's own dialect: a 16-bit conversation id and a flags
// octet in the header, a 16-bit fragment counter (up to 32767 fragments per
// message), a receive window of at least 32768 segments, an RTO estimate
// capped at 1000 ms and four delivery modes:
//   0 reliable, ordered      retransmits until acknowledged; in-order delivery
//   1 reliable, unordered    treated as mode 0 (no caller selects it)
//   2 unreliable, ordered    gives up after max_transmit sends; skips a stale
//                            incomplete head when a complete message waits
//   3 unreliable, unordered  delivers each message once all its fragments
//                            are present; purges stale entries
//
// The core does no I/O, keeps no thread and takes no lock: every call on one
// block comes from one thread. Input is parsed within the given size only; a
// failed allocation drops the segment (or the acknowledgement) concerned.
#ifndef ROOM_KCP_KCP_CORE_H_
#define ROOM_KCP_KCP_CORE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexo {

// Wire constants.
constexpr uint32_t kKcpHeaderSize = 24;
constexpr uint8_t kKcpCmdPush = 81;
constexpr uint8_t kKcpCmdAck = 82;
constexpr uint8_t kKcpCmdWindowAsk = 83;
constexpr uint8_t kKcpCmdWindowTell = 84;
constexpr uint8_t kKcpFlagUnreliable = 0x80;
constexpr uint8_t kKcpFlagUnordered = 0x40;
constexpr uint8_t kKcpFlagFirstFragment = 0x20;
constexpr uint32_t kKcpMaxFragments = 32767;
constexpr uint32_t kKcpDefaultWindow = 32768;
constexpr int32_t kKcpRtoMax = 1000;

// Links of the intrusive circular lists; a queue head is one of these.
struct KcpListNode {
  KcpListNode* prev;
  KcpListNode* next;
};

// One segment in memory: record and payload are one allocation.
struct KcpSegment {
  KcpListNode node;
  uint32_t conv;
  uint8_t flags;
  uint8_t cmd;
  uint16_t frg;
  uint16_t wnd;
  uint32_t ts;
  uint32_t sn;
  uint32_t una;
  uint32_t len;
  uint32_t resendts;
  uint32_t rto;
  uint32_t fastack;
  uint32_t xmit;
  uint8_t first;
  uint64_t arrival;
  uint8_t has_data;     // 0 in a mode-3 placeholder.
  KcpSegment* last;     // Mode 2: set on the first segment of a complete
                        // message.
  uint32_t frag_count;  // Mode 2: segments from first to last.
  uint8_t data[1];
};

struct KcpControlBlock;
using KcpOutputFn = int (*)(const char* data,
                            int len,
                            KcpControlBlock* kcp,
                            void* user);
using KcpLogFn = void (*)(const char* text, KcpControlBlock* kcp, void* user);
// Called when an unreliable segment is given up after max_transmit sends.
using KcpDropFn = void (*)(uint32_t sn, KcpControlBlock* kcp, void* user);

struct KcpControlBlock {
  uint32_t conv;
  uint32_t mtu;
  uint32_t mss;
  uint32_t snd_una;
  uint32_t snd_next;
  uint32_t rcv_next;
  uint32_t ssthresh;
  int32_t rtt_var;
  int32_t srtt;
  int32_t rto;
  int32_t min_rto;
  uint32_t snd_wnd;
  uint32_t rcv_wnd;
  uint32_t rmt_wnd;
  uint32_t cwnd;
  uint32_t probe;
  uint32_t current;
  uint32_t interval;
  uint32_t ts_flush;
  uint32_t nrcv_buf;
  uint32_t nsnd_buf;
  uint32_t nrcv_que;
  uint32_t nsnd_que;
  uint32_t nodelay;
  uint32_t updated;
  uint32_t ts_probe;
  uint32_t probe_wait;
  uint32_t incr;
  bool unreliable;
  bool unordered;
  uint8_t mode;
  uint32_t skip_wait;
  uint32_t stale_limit;
  uint32_t max_transmit;
  uint32_t complete_count;
  KcpListNode snd_queue;
  KcpListNode rcv_queue;
  KcpListNode snd_buf;
  KcpListNode rcv_buf;
  uint32_t* acklist;
  uint32_t ackcount;
  uint32_t ackblock;
  void* user;
  char* buffer;
  int32_t fastresend;
  int32_t fastlimit;
  int32_t nocwnd;
  int32_t logmask;
  KcpOutputFn output;
  KcpLogFn writelog;
  KcpDropFn on_drop;
  // Counters for statistics and benchmarks.
  uint64_t retransmissions;
  uint64_t fast_retransmissions;
  uint64_t segments_sent;
};

// Log mask bits.
enum : int32_t {
  kKcpLogOutput = 1,
  kKcpLogInput = 2,
  kKcpLogRecv = 8,
  kKcpLogInData = 16,
  kKcpLogInAck = 32,
  kKcpLogInProbe = 64,
  kKcpLogInWins = 128,
};

// New block, or null when memory runs out.
KcpControlBlock* KcpCreate(uint32_t conv,
                           void* user,
                           bool reliable,
                           bool ordered);
// Releases every segment, the buffers and the block; null is allowed.
void KcpRelease(KcpControlBlock* kcp);
void KcpSetOutput(KcpControlBlock* kcp, KcpOutputFn output);
// 0; -1 negative length; -2 more than 32767 fragments or memory ran out.
int KcpSend(KcpControlBlock* kcp, const char* data, int len);
// Octets of the next message; -1 nothing to read, -2 incomplete, -3 buffer
// too small. A negative `len` peeks with capacity -len.
int KcpRecv(KcpControlBlock* kcp, char* buffer, int len);
// Length of the next complete message, -1 when none.
int KcpPeekSize(const KcpControlBlock* kcp);
// 0; -1 no data, short or foreign datagram; -2 bad length; -3 bad command.
int KcpInput(KcpControlBlock* kcp, const char* data, long size);
void KcpUpdate(KcpControlBlock* kcp, uint32_t current);
uint32_t KcpCheck(const KcpControlBlock* kcp, uint32_t current);
void KcpFlush(KcpControlBlock* kcp);
// 0; -1 mtu under 50; -2 memory ran out.
int KcpSetMtu(KcpControlBlock* kcp, int mtu);
int KcpSetInterval(KcpControlBlock* kcp, int interval);
int KcpNoDelay(KcpControlBlock* kcp,
               int nodelay,
               int interval,
               int resend,
               int nc);
int KcpWndSize(KcpControlBlock* kcp, int sndwnd, int rcvwnd);
int KcpWaitSnd(const KcpControlBlock* kcp);
// The datagram's first four octets as a little-endian u32 (callers keep the
// low 16 bits); 0 when fewer than four octets are given.
uint32_t KcpGetConv(const void* data, size_t size);
void KcpSetSkipWait(KcpControlBlock* kcp, uint32_t ms);
void KcpSetMaxTransmit(KcpControlBlock* kcp, uint32_t count);
// Process-wide allocation hooks; null restores the heap. Set them before any
// block exists.
void KcpSetAllocator(void* (*alloc)(size_t), void (*release)(void*));
// The flags octet a data segment of this block carries (ignoring mode 0).
uint8_t KcpFlagsFor(const KcpControlBlock* kcp, bool first_fragment);
// Sets each output to true for its bit; never clears one.
void KcpDecodeFlags(uint8_t flags,
                    bool* unreliable,
                    bool* unordered,
                    bool* first_fragment);
// "<label>: [(sn ts),...]" of a queue, and the same printed to stdout.
std::string KcpFormatQueue(const char* label, const KcpListNode* queue);
void KcpPrintQueue(const char* label, const KcpListNode* queue);

}  // namespace vexo

#endif  // ROOM_KCP_KCP_CORE_H_
