#include "room/kcp/kcp_core.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vexo {
namespace kcp_core {

void* (*g_alloc_hook)(size_t) = nullptr;
void (*g_release_hook)(void*) = nullptr;

void* Allocate(size_t size) {
  return g_alloc_hook ? g_alloc_hook(size) : std::malloc(size);
}

void Release(void* ptr) {
  if (!ptr)
    return;
  if (g_release_hook)
    g_release_hook(ptr);
  else
    std::free(ptr);
}

// Signed 32-bit difference: later - earlier.
inline int32_t Diff(uint32_t later, uint32_t earlier) {
  return static_cast<int32_t>(later - earlier);
}

inline void ListInit(KcpListNode* head) {
  head->prev = head;
  head->next = head;
}
inline bool ListEmpty(const KcpListNode* head) {
  return head->next == head;
}
inline void ListAddAfter(KcpListNode* node, KcpListNode* at) {
  node->prev = at;
  node->next = at->next;
  at->next->prev = node;
  at->next = node;
}
inline void ListAddTail(KcpListNode* node, KcpListNode* head) {
  ListAddAfter(node, head->prev);
}
inline void ListDel(KcpListNode* node) {
  node->next->prev = node->prev;
  node->prev->next = node->next;
  node->next = node;
  node->prev = node;
}
inline KcpSegment* Seg(KcpListNode* node) {
  return reinterpret_cast<KcpSegment*>(node);
}
inline const KcpSegment* Seg(const KcpListNode* node) {
  return reinterpret_cast<const KcpSegment*>(node);
}

KcpSegment* NewSegment(uint32_t size) {
  auto* seg = static_cast<KcpSegment*>(
      Allocate(offsetof(KcpSegment, data) + static_cast<size_t>(size) + 1));
  if (!seg)
    return nullptr;
  std::memset(seg, 0, offsetof(KcpSegment, data));
  ListInit(&seg->node);
  seg->has_data = 1;
  return seg;
}

void ReleaseQueue(KcpListNode* head) {
  while (!ListEmpty(head)) {
    KcpListNode* node = head->next;
    ListDel(node);
    Release(node);
  }
}

void Log(KcpControlBlock* kcp, int32_t mask, const char* fmt, ...) {
  if ((kcp->logmask & mask) == 0 || !kcp->writelog)
    return;
  char buffer[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof(buffer), fmt, args);
  va_end(args);
  kcp->writelog(buffer, kcp, kcp->user);
}

inline char* Encode8(char* p, uint8_t v) {
  *p = static_cast<char>(v);
  return p + 1;
}
inline char* Encode16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xff);
  p[1] = static_cast<char>(v >> 8);
  return p + 2;
}
inline char* Encode32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return p + 4;
}
inline uint16_t Decode16(const char* p) {
  const auto* u = reinterpret_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(u[0] | (u[1] << 8));
}
inline uint32_t Decode32(const char* p) {
  const auto* u = reinterpret_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(u[0]) | (static_cast<uint32_t>(u[1]) << 8) |
         (static_cast<uint32_t>(u[2]) << 16) |
         (static_cast<uint32_t>(u[3]) << 24);
}

char* EncodeSegment(char* p, const KcpSegment* seg) {
  p = Encode16(p, static_cast<uint16_t>(seg->conv & 0xffff));
  p = Encode8(p, seg->flags);
  p = Encode8(p, seg->cmd);
  p = Encode16(p, seg->frg);
  p = Encode16(p, seg->wnd);
  p = Encode32(p, seg->ts);
  p = Encode32(p, seg->sn);
  p = Encode32(p, seg->una);
  p = Encode32(p, seg->len);
  return p;
}

void Output(KcpControlBlock* kcp, const char* data, int size) {
  Log(kcp, kKcpLogOutput, "[RO] %ld bytes", static_cast<long>(size));
  if (size == 0 || !kcp->output)
    return;
  kcp->output(data, size, kcp, kcp->user);
}

uint32_t FreeWindow(const KcpControlBlock* kcp) {
  if (kcp->nrcv_que < kcp->rcv_wnd)
    return kcp->rcv_wnd - kcp->nrcv_que;
  return 0;
}

void UpdateAck(KcpControlBlock* kcp, int32_t rtt) {
  // The sample comes from the peer's echoed timestamp, so it may be anywhere
  // up to 2^31 - 1 ms: the filter runs in 64 bits and only the clamped
  // timeout goes back into 32.
  int64_t srtt = kcp->srtt;
  int64_t rtt_var = kcp->rtt_var;
  if (srtt == 0) {
    srtt = rtt;
    rtt_var = rtt / 2;
  } else {
    int64_t delta = static_cast<int64_t>(rtt) - srtt;
    if (delta < 0)
      delta = -delta;
    rtt_var = (3 * rtt_var + delta) / 4;
    srtt = (7 * srtt + rtt) / 8;
    if (srtt < 1)
      srtt = 1;
  }
  kcp->srtt = static_cast<int32_t>(srtt);
  kcp->rtt_var = static_cast<int32_t>(rtt_var);
  const int64_t var4 = 4 * rtt_var;
  const int64_t interval = static_cast<int32_t>(kcp->interval);
  int64_t rto = srtt + (interval > var4 ? interval : var4);
  if (rto < kcp->min_rto)
    rto = kcp->min_rto;
  if (rto > kKcpRtoMax)
    rto = kKcpRtoMax;
  kcp->rto = static_cast<int32_t>(rto);
}

void ShrinkBuf(KcpControlBlock* kcp) {
  if (!ListEmpty(&kcp->snd_buf))
    kcp->snd_una = Seg(kcp->snd_buf.next)->sn;
  else
    kcp->snd_una = kcp->snd_next;
}

void ParseAck(KcpControlBlock* kcp, uint32_t sn) {
  if (Diff(sn, kcp->snd_una) < 0 || Diff(sn, kcp->snd_next) >= 0)
    return;
  for (KcpListNode* p = kcp->snd_buf.next; p != &kcp->snd_buf; p = p->next) {
    KcpSegment* seg = Seg(p);
    if (sn == seg->sn) {
      ListDel(p);
      Release(seg);
      kcp->nsnd_buf--;
      break;
    }
    if (Diff(sn, seg->sn) < 0)
      break;
  }
}

void ParseUna(KcpControlBlock* kcp, uint32_t una) {
  while (!ListEmpty(&kcp->snd_buf)) {
    KcpSegment* seg = Seg(kcp->snd_buf.next);
    if (Diff(una, seg->sn) <= 0)
      break;
    ListDel(&seg->node);
    Release(seg);
    kcp->nsnd_buf--;
  }
}

void ParseFastack(KcpControlBlock* kcp, uint32_t sn) {
  if (Diff(sn, kcp->snd_una) < 0 || Diff(sn, kcp->snd_next) >= 0)
    return;
  for (KcpListNode* p = kcp->snd_buf.next; p != &kcp->snd_buf; p = p->next) {
    KcpSegment* seg = Seg(p);
    if (Diff(sn, seg->sn) < 0)
      break;
    if (sn != seg->sn)
      seg->fastack++;
  }
}

// Appends (sn, ts) to the ack list; a failed growth drops the entry (the
// peer retransmits and is acknowledged later).
void AckPush(KcpControlBlock* kcp, uint32_t sn, uint32_t ts) {
  uint32_t newsize = kcp->ackcount + 1;
  if (newsize > kcp->ackblock) {
    uint32_t newblock = kcp->ackblock ? kcp->ackblock : 8;
    while (newblock < newsize)
      newblock *= 2;
    auto* acklist = static_cast<uint32_t*>(
        Allocate(static_cast<size_t>(newblock) * sizeof(uint32_t) * 2));
    if (!acklist)
      return;
    if (kcp->acklist) {
      std::memcpy(acklist, kcp->acklist,
                  static_cast<size_t>(kcp->ackcount) * sizeof(uint32_t) * 2);
      Release(kcp->acklist);
    }
    kcp->acklist = acklist;
    kcp->ackblock = newblock;
  }
  kcp->acklist[kcp->ackcount * 2] = sn;
  kcp->acklist[kcp->ackcount * 2 + 1] = ts;
  kcp->ackcount++;
}

// Reliable modes: in-order segments move from the receive buffer to the
// receive queue.
void MoveInOrder(KcpControlBlock* kcp) {
  while (!ListEmpty(&kcp->rcv_buf)) {
    KcpSegment* seg = Seg(kcp->rcv_buf.next);
    if (seg->sn != kcp->rcv_next || kcp->nrcv_que >= kcp->rcv_wnd)
      break;
    ListDel(&seg->node);
    kcp->nrcv_buf--;
    ListAddTail(&seg->node, &kcp->rcv_queue);
    kcp->nrcv_que++;
    kcp->rcv_next++;
  }
}

// Walks from `seg` to the first and the last fragment of its message over
// consecutive sequence numbers. False when a gap (or, with `need_data`, a
// placeholder) or the end of the buffer interrupts either walk.
bool FindMessage(KcpControlBlock* kcp,
                 KcpSegment* seg,
                 bool need_data,
                 KcpSegment** first_out,
                 KcpSegment** last_out) {
  KcpSegment* first = seg;
  while (!first->first) {
    KcpListNode* p = first->node.prev;
    if (p == &kcp->rcv_buf)
      return false;
    KcpSegment* prev = Seg(p);
    if (prev->sn != first->sn - 1 || (need_data && !prev->has_data))
      return false;
    first = prev;
  }
  KcpSegment* last = seg;
  while (last->frg != 0) {
    KcpListNode* p = last->node.next;
    if (p == &kcp->rcv_buf)
      return false;
    KcpSegment* next = Seg(p);
    if (next->sn != last->sn + 1 || (need_data && !next->has_data))
      return false;
    last = next;
  }
  *first_out = first;
  *last_out = last;
  return true;
}

void MarkComplete(KcpControlBlock* kcp, KcpSegment* seg) {
  KcpSegment* first = nullptr;
  KcpSegment* last = nullptr;
  if (!FindMessage(kcp, seg, false, &first, &last))
    return;
  if (first->sn <= kcp->rcv_next && kcp->rcv_next <= last->sn)
    kcp->rcv_next = last->sn + 1;
  first->last = last;
  first->frag_count = last->sn - first->sn + 1;
  kcp->complete_count++;
}

void DeliverMode2(KcpControlBlock* kcp) {
  while (!ListEmpty(&kcp->rcv_buf) && kcp->nrcv_que < kcp->rcv_wnd) {
    KcpSegment* front = Seg(kcp->rcv_buf.next);
    if (front->first && front->last) {
      KcpSegment* last = front->last;
      uint32_t count = front->frag_count;
      KcpListNode* p = &front->node;
      while (true) {
        KcpListNode* next = p->next;
        bool is_last = (Seg(p) == last);
        ListDel(p);
        ListAddTail(p, &kcp->rcv_queue);
        if (is_last)
          break;
        p = next;
      }
      kcp->rcv_next = last->sn + 1;
      kcp->nrcv_buf -= count;
      kcp->nrcv_que += count;
      kcp->complete_count--;
      continue;
    }
    uint64_t age = static_cast<uint64_t>(kcp->current) - front->arrival;
    if (age < kcp->skip_wait || kcp->complete_count == 0)
      break;
    kcp->rcv_next = front->sn + 1;
    ListDel(&front->node);
    Release(front);
    kcp->nrcv_buf--;
  }
}

void DeliverMode3(KcpControlBlock* kcp, KcpSegment* seg) {
  KcpSegment* first = nullptr;
  KcpSegment* last = nullptr;
  if (!FindMessage(kcp, seg, true, &first, &last))
    return;
  if (first->sn <= kcp->rcv_next && kcp->rcv_next <= last->sn)
    kcp->rcv_next = last->sn + 1;
  KcpListNode* p = &first->node;
  while (true) {
    KcpSegment* cur = Seg(p);
    KcpListNode* next = p->next;
    bool is_last = (cur == last);
    // The placeholder keeps the sequence number so that a late copy counts
    // as a duplicate; without memory the entry simply leaves the buffer.
    KcpSegment* holder = NewSegment(0);
    if (holder) {
      std::memcpy(reinterpret_cast<char*>(holder) + sizeof(KcpListNode),
                  reinterpret_cast<const char*>(cur) + sizeof(KcpListNode),
                  offsetof(KcpSegment, data) - sizeof(KcpListNode));
      holder->has_data = 0;
      holder->len = 0;
      holder->last = nullptr;
      ListAddAfter(&holder->node, p);
    } else {
      kcp->nrcv_buf--;
    }
    ListDel(p);
    ListAddTail(p, &kcp->rcv_queue);
    kcp->nrcv_que++;
    if (is_last)
      break;
    p = next;
  }
}

void PurgeMode3(KcpControlBlock* kcp) {
  while (!ListEmpty(&kcp->rcv_buf)) {
    KcpSegment* front = Seg(kcp->rcv_buf.next);
    uint64_t age = static_cast<uint64_t>(kcp->current) - front->arrival;
    if (age < kcp->stale_limit && kcp->nrcv_buf <= kcp->rcv_wnd)
      break;
    ListDel(&front->node);
    Release(front);
    kcp->nrcv_buf--;
  }
}

void InsertData(KcpControlBlock* kcp, KcpSegment* newseg) {
  uint32_t sn = newseg->sn;
  bool inserted = false;
  if (Diff(sn, kcp->rcv_next + kcp->rcv_wnd) >= 0 ||
      Diff(sn, kcp->rcv_next) < 0) {
    Release(newseg);
  } else {
    bool repeat = false;
    KcpListNode* p = kcp->rcv_buf.prev;
    for (; p != &kcp->rcv_buf; p = p->prev) {
      KcpSegment* seg = Seg(p);
      if (seg->sn == sn) {
        repeat = true;
        break;
      }
      if (Diff(sn, seg->sn) > 0)
        break;
    }
    if (repeat) {
      Release(newseg);
    } else {
      ListAddAfter(&newseg->node, p);
      kcp->nrcv_buf++;
      inserted = true;
    }
  }
  switch (kcp->mode) {
    case 2:
      if (inserted) {
        MarkComplete(kcp, newseg);
        DeliverMode2(kcp);
      }
      break;
    case 3:
      if (inserted)
        DeliverMode3(kcp, newseg);
      break;
    default:
      MoveInOrder(kcp);
      break;
  }
}

// Appends one segment header (and payload) to the output buffer, emitting
// the buffer first when it would grow beyond the mtu.
char* Append(KcpControlBlock* kcp, char* ptr, const KcpSegment* seg) {
  int size = static_cast<int>(ptr - kcp->buffer);
  if (size > 0 && size + static_cast<int>(kKcpHeaderSize + seg->len) >
                      static_cast<int>(kcp->mtu)) {
    Output(kcp, kcp->buffer, size);
    ptr = kcp->buffer;
  }
  ptr = EncodeSegment(ptr, seg);
  if (seg->len > 0) {
    std::memcpy(ptr, seg->data, seg->len);
    ptr += seg->len;
  }
  return ptr;
}

}  // namespace kcp_core

using kcp_core::Diff;
using kcp_core::Seg;

KcpControlBlock* KcpCreate(uint32_t conv,
                           void* user,
                           bool reliable,
                           bool ordered) {
  auto* kcp = static_cast<KcpControlBlock*>(
      kcp_core::Allocate(sizeof(KcpControlBlock)));
  if (!kcp)
    return nullptr;
  std::memset(kcp, 0, sizeof(KcpControlBlock));
  kcp->conv = conv;
  kcp->user = user;
  kcp->mtu = 1400;
  kcp->mss = kcp->mtu - kKcpHeaderSize;
  kcp->ssthresh = 2;
  kcp->rto = 200;
  kcp->min_rto = 100;
  kcp->snd_wnd = 32;
  kcp->rcv_wnd = kKcpDefaultWindow;
  kcp->rmt_wnd = kKcpDefaultWindow;
  kcp->interval = 100;
  kcp->ts_flush = 100;
  kcp->unreliable = !reliable;
  kcp->unordered = !ordered;
  kcp->mode = static_cast<uint8_t>(2 * kcp->unreliable + kcp->unordered);
  kcp->skip_wait = 30;
  kcp->stale_limit = 10000;
  kcp->max_transmit = 10;
  kcp->fastlimit = 5;
  kcp_core::ListInit(&kcp->snd_queue);
  kcp_core::ListInit(&kcp->rcv_queue);
  kcp_core::ListInit(&kcp->snd_buf);
  kcp_core::ListInit(&kcp->rcv_buf);
  kcp->buffer =
      static_cast<char*>(kcp_core::Allocate((kcp->mtu + kKcpHeaderSize) * 3));
  if (!kcp->buffer) {
    kcp_core::Release(kcp);
    return nullptr;
  }
  return kcp;
}

void KcpRelease(KcpControlBlock* kcp) {
  if (!kcp)
    return;
  kcp_core::ReleaseQueue(&kcp->snd_buf);
  kcp_core::ReleaseQueue(&kcp->rcv_buf);
  kcp_core::ReleaseQueue(&kcp->snd_queue);
  kcp_core::ReleaseQueue(&kcp->rcv_queue);
  kcp_core::Release(kcp->buffer);
  kcp_core::Release(kcp->acklist);
  kcp_core::Release(kcp);
}

void KcpSetOutput(KcpControlBlock* kcp, KcpOutputFn output) {
  kcp->output = output;
}

int KcpSend(KcpControlBlock* kcp, const char* data, int len) {
  if (len < 0)
    return -1;
  uint32_t count = 1;
  if (static_cast<uint32_t>(len) > kcp->mss)
    count = (static_cast<uint32_t>(len) + kcp->mss - 1) / kcp->mss;
  if (count > kKcpMaxFragments)
    return -2;
  uint32_t remaining = static_cast<uint32_t>(len);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t size = remaining > kcp->mss ? kcp->mss : remaining;
    KcpSegment* seg = kcp_core::NewSegment(size);
    if (!seg)
      return -2;
    if (data && size > 0)
      std::memcpy(seg->data, data, size);
    seg->len = size;
    seg->frg = static_cast<uint16_t>(count - 1 - i);
    seg->first = (i == 0) ? 1 : 0;
    seg->conv = kcp->conv;
    seg->flags = kcp->mode == 0 ? 0 : KcpFlagsFor(kcp, i == 0);
    kcp_core::ListAddTail(&seg->node, &kcp->snd_queue);
    kcp->nsnd_que++;
    if (data)
      data += size;
    remaining -= size;
  }
  return 0;
}

int KcpPeekSize(const KcpControlBlock* kcp) {
  if (kcp_core::ListEmpty(&kcp->rcv_queue))
    return -1;
  const KcpSegment* seg = Seg(kcp->rcv_queue.next);
  if (seg->frg == 0)
    return static_cast<int>(seg->len);
  if (kcp->nrcv_que < static_cast<uint32_t>(seg->frg) + 1)
    return -1;
  int length = 0;
  for (const KcpListNode* p = kcp->rcv_queue.next; p != &kcp->rcv_queue;
       p = p->next) {
    const KcpSegment* s = Seg(p);
    length += static_cast<int>(s->len);
    if (s->frg == 0)
      break;
  }
  return length;
}

int KcpRecv(KcpControlBlock* kcp, char* buffer, int len) {
  bool peek = len < 0;
  long capacity = peek ? -static_cast<long>(len) : len;
  if (kcp_core::ListEmpty(&kcp->rcv_queue))
    return -1;
  const KcpSegment* front = Seg(kcp->rcv_queue.next);
  if (front->frg != 0 && kcp->nrcv_que < static_cast<uint32_t>(front->frg) + 1)
    return -2;
  int size = KcpPeekSize(kcp);
  if (size < 0)
    return -2;
  if (size > capacity)
    return -3;
  bool recover = kcp->nrcv_que >= kcp->rcv_wnd;
  int copied = 0;
  KcpListNode* p = kcp->rcv_queue.next;
  while (p != &kcp->rcv_queue) {
    KcpSegment* seg = Seg(p);
    p = p->next;
    if (buffer && seg->len > 0) {
      std::memcpy(buffer, seg->data, seg->len);
      buffer += seg->len;
    }
    copied += static_cast<int>(seg->len);
    uint16_t fragment = seg->frg;
    kcp_core::Log(kcp, kKcpLogRecv, "recv sn=%lu",
                  static_cast<unsigned long>(seg->sn));
    if (!peek) {
      kcp_core::ListDel(&seg->node);
      kcp_core::Release(seg);
      kcp->nrcv_que--;
    }
    if (fragment == 0)
      break;
  }
  if (kcp->mode == 2)
    kcp_core::DeliverMode2(kcp);
  else if (kcp->mode != 3)
    kcp_core::MoveInOrder(kcp);
  if (recover && kcp->nrcv_que < kcp->rcv_wnd)
    kcp->probe |= 2;
  return copied;
}

int KcpInput(KcpControlBlock* kcp, const char* data, long size) {
  kcp_core::Log(kcp, kKcpLogInput, "[RI] %ld bytes", size);
  if (!data || size < static_cast<long>(kKcpHeaderSize))
    return -1;
  uint32_t prev_una = kcp->snd_una;
  uint32_t maxack = 0;
  bool flag = false;
  while (size >= static_cast<long>(kKcpHeaderSize)) {
    uint32_t conv = kcp_core::Decode16(data);
    uint8_t flags = static_cast<uint8_t>(data[2]);
    uint8_t cmd = static_cast<uint8_t>(data[3]);
    uint16_t frg = kcp_core::Decode16(data + 4);
    uint16_t wnd = kcp_core::Decode16(data + 6);
    uint32_t ts = kcp_core::Decode32(data + 8);
    uint32_t sn = kcp_core::Decode32(data + 12);
    uint32_t una = kcp_core::Decode32(data + 16);
    uint32_t len = kcp_core::Decode32(data + 20);
    data += kKcpHeaderSize;
    size -= kKcpHeaderSize;
    if (conv != kcp->conv)
      return -1;
    if (static_cast<int32_t>(len) < 0 || static_cast<long>(len) > size)
      return -2;
    if (cmd < kKcpCmdPush || cmd > kKcpCmdWindowTell)
      return -3;
    kcp->rmt_wnd = wnd;
    kcp_core::ParseUna(kcp, una);
    kcp_core::ShrinkBuf(kcp);
    if (cmd == kKcpCmdAck) {
      if (Diff(kcp->current, ts) >= 0)
        kcp_core::UpdateAck(kcp, Diff(kcp->current, ts));
      kcp_core::ParseAck(kcp, sn);
      kcp_core::ShrinkBuf(kcp);
      if (!flag) {
        flag = true;
        maxack = sn;
      } else if (Diff(sn, maxack) > 0) {
        maxack = sn;
      }
      kcp_core::Log(kcp, kKcpLogInAck, "input ack: sn=%lu rtt=%ld rto=%ld",
                    static_cast<unsigned long>(sn),
                    static_cast<long>(Diff(kcp->current, ts)),
                    static_cast<long>(kcp->rto));
    } else if (cmd == kKcpCmdPush) {
      kcp_core::Log(kcp, kKcpLogInData, "input psh: sn=%lu ts=%lu",
                    static_cast<unsigned long>(sn),
                    static_cast<unsigned long>(ts));
      if (Diff(sn, kcp->rcv_next + kcp->rcv_wnd) < 0) {
        kcp_core::AckPush(kcp, sn, ts);
        if (Diff(sn, kcp->rcv_next) >= 0) {
          KcpSegment* seg = kcp_core::NewSegment(len);
          if (seg) {
            seg->conv = conv;
            seg->cmd = cmd;
            seg->flags = flags;
            seg->frg = frg;
            seg->wnd = wnd;
            seg->ts = ts;
            seg->sn = sn;
            seg->una = una;
            seg->len = len;
            seg->first = (flags & kKcpFlagFirstFragment) ? 1 : 0;
            seg->arrival = kcp->current;
            if (len > 0)
              std::memcpy(seg->data, data, len);
            kcp_core::InsertData(kcp, seg);
          }
        }
      }
    } else if (cmd == kKcpCmdWindowAsk) {
      kcp->probe |= 2;
      kcp_core::Log(kcp, kKcpLogInProbe, "input probe");
    } else {
      kcp_core::Log(kcp, kKcpLogInWins, "input wins: %lu",
                    static_cast<unsigned long>(wnd));
    }
    data += len;
    size -= len;
  }
  if (flag && Diff(maxack, kcp->snd_una) >= 0 &&
      Diff(maxack, kcp->snd_next) < 0)
    kcp_core::ParseFastack(kcp, maxack);
  if (Diff(kcp->snd_una, prev_una) > 0 && kcp->cwnd < kcp->rmt_wnd) {
    uint32_t mss = kcp->mss;
    if (kcp->cwnd < kcp->ssthresh) {
      kcp->cwnd++;
      kcp->incr += mss;
    } else {
      if (kcp->incr < mss)
        kcp->incr = mss;
      kcp->incr += (mss * mss) / kcp->incr + (mss / 16);
      if ((kcp->cwnd + 1) * mss <= kcp->incr)
        kcp->cwnd = (kcp->incr + mss - 1) / (mss > 0 ? mss : 1);
    }
    if (kcp->cwnd > kcp->rmt_wnd) {
      kcp->cwnd = kcp->rmt_wnd;
      kcp->incr = kcp->rmt_wnd * mss;
    }
  }
  return 0;
}

void KcpFlush(KcpControlBlock* kcp) {
  if (kcp->updated == 0)
    return;
  uint32_t current = kcp->current;
  char* buffer = kcp->buffer;
  char* ptr = buffer;
  KcpSegment seg;
  std::memset(&seg, 0, sizeof(seg));
  seg.conv = kcp->conv;
  seg.cmd = kKcpCmdAck;
  seg.wnd = static_cast<uint16_t>(kcp_core::FreeWindow(kcp));
  seg.una = kcp->rcv_next;

  for (uint32_t i = 0; i < kcp->ackcount; ++i) {
    seg.sn = kcp->acklist[i * 2];
    seg.ts = kcp->acklist[i * 2 + 1];
    ptr = kcp_core::Append(kcp, ptr, &seg);
  }
  kcp->ackcount = 0;

  if (kcp->rmt_wnd == 0) {
    if (kcp->probe_wait == 0) {
      kcp->probe_wait = 7000;
      kcp->ts_probe = current + kcp->probe_wait;
    } else if (Diff(current, kcp->ts_probe) >= 0) {
      if (kcp->probe_wait < 7000)
        kcp->probe_wait = 7000;
      kcp->probe_wait += kcp->probe_wait / 2;
      if (kcp->probe_wait > 120000)
        kcp->probe_wait = 120000;
      kcp->ts_probe = current + kcp->probe_wait;
      kcp->probe |= 1;
    }
  } else {
    kcp->ts_probe = 0;
    kcp->probe_wait = 0;
  }
  if (kcp->probe & 1) {
    seg.cmd = kKcpCmdWindowAsk;
    ptr = kcp_core::Append(kcp, ptr, &seg);
  }
  if (kcp->probe & 2) {
    seg.cmd = kKcpCmdWindowTell;
    ptr = kcp_core::Append(kcp, ptr, &seg);
  }
  kcp->probe = 0;

  uint32_t usable = kcp->snd_wnd < kcp->rmt_wnd ? kcp->snd_wnd : kcp->rmt_wnd;
  uint32_t cwnd = usable;
  if (kcp->nocwnd == 0 && kcp->cwnd < cwnd)
    cwnd = kcp->cwnd;

  while (Diff(kcp->snd_next, kcp->snd_una + cwnd) < 0 &&
         !kcp_core::ListEmpty(&kcp->snd_queue)) {
    KcpSegment* newseg = Seg(kcp->snd_queue.next);
    kcp_core::ListDel(&newseg->node);
    kcp_core::ListAddTail(&newseg->node, &kcp->snd_buf);
    kcp->nsnd_que--;
    kcp->nsnd_buf++;
    newseg->conv = kcp->conv;
    newseg->cmd = kKcpCmdPush;
    newseg->wnd = seg.wnd;
    newseg->ts = current;
    newseg->sn = kcp->snd_next++;
    newseg->una = kcp->rcv_next;
    newseg->resendts = current;
    newseg->rto = static_cast<uint32_t>(kcp->rto);
    newseg->fastack = 0;
    newseg->xmit = 0;
  }

  uint32_t resent =
      kcp->fastresend > 0 ? static_cast<uint32_t>(kcp->fastresend) : 0xffffffff;
  uint32_t rtomin =
      kcp->nodelay == 0 ? static_cast<uint32_t>(kcp->rto >> 3) : 0;
  bool lost = false;
  bool change = false;
  bool dropped = false;

  KcpListNode* p = kcp->snd_buf.next;
  while (p != &kcp->snd_buf) {
    KcpSegment* segment = Seg(p);
    KcpListNode* next = p->next;
    bool needsend = false;
    if (segment->xmit == 0) {
      needsend = true;
      segment->xmit++;
      segment->rto = static_cast<uint32_t>(kcp->rto);
      segment->resendts = current + segment->rto + rtomin;
    } else if (kcp->unreliable && segment->xmit >= kcp->max_transmit) {
      uint32_t sn = segment->sn;
      kcp_core::ListDel(p);
      kcp_core::Release(segment);
      kcp->nsnd_buf--;
      dropped = true;
      if (kcp->on_drop)
        kcp->on_drop(sn, kcp, kcp->user);
      p = next;
      continue;
    } else if (Diff(current, segment->resendts) >= 0) {
      needsend = true;
      segment->xmit++;
      if (kcp->nodelay == 0) {
        uint32_t grow = segment->rto > static_cast<uint32_t>(kcp->rto)
                            ? segment->rto
                            : static_cast<uint32_t>(kcp->rto);
        segment->rto += grow;
      } else {
        uint32_t step = kcp->nodelay < 2 ? segment->rto / 2
                                         : static_cast<uint32_t>(kcp->rto) / 2;
        segment->rto += step;
        if (segment->rto > static_cast<uint32_t>(kKcpRtoMax))
          segment->rto = kKcpRtoMax;
      }
      segment->resendts = current + segment->rto;
      lost = true;
      kcp->retransmissions++;
    } else if (segment->fastack >= resent &&
               (static_cast<int32_t>(segment->xmit) <= kcp->fastlimit ||
                kcp->fastlimit <= 0)) {
      needsend = true;
      segment->xmit++;
      segment->fastack = 0;
      segment->resendts = current + segment->rto;
      change = true;
      kcp->fast_retransmissions++;
    }
    if (needsend) {
      segment->ts = current;
      segment->wnd = seg.wnd;
      segment->una = kcp->rcv_next;
      ptr = kcp_core::Append(kcp, ptr, segment);
      kcp->segments_sent++;
    }
    p = next;
  }
  // Given-up segments no longer hold the window back.
  if (dropped)
    kcp_core::ShrinkBuf(kcp);

  int size = static_cast<int>(ptr - buffer);
  if (size > 0)
    kcp_core::Output(kcp, buffer, size);

  if (change) {
    uint32_t inflight = kcp->snd_next - kcp->snd_una;
    kcp->ssthresh = inflight / 2;
    if (inflight < 4)
      kcp->ssthresh = 2;
    kcp->cwnd = kcp->ssthresh + resent;
    kcp->incr = kcp->cwnd * kcp->mss;
  }
  if (lost) {
    kcp->ssthresh = usable / 2;
    if (usable < 4)
      kcp->ssthresh = 2;
    kcp->cwnd = 1;
    kcp->incr = kcp->mss;
  } else if (kcp->cwnd == 0) {
    kcp->cwnd = 1;
    kcp->incr = kcp->mss;
  }
  if (kcp->mode == 3)
    kcp_core::PurgeMode3(kcp);
}

void KcpUpdate(KcpControlBlock* kcp, uint32_t current) {
  kcp->current = current;
  if (kcp->updated == 0) {
    kcp->updated = 1;
    kcp->ts_flush = current;
  }
  int32_t slap = Diff(current, kcp->ts_flush);
  if (slap >= 10000 || slap < -10000) {
    kcp->ts_flush = current;
    slap = 0;
  }
  if (slap >= 0) {
    kcp->ts_flush += kcp->interval;
    if (Diff(current, kcp->ts_flush) >= 0)
      kcp->ts_flush = current + kcp->interval;
    KcpFlush(kcp);
  }
}

uint32_t KcpCheck(const KcpControlBlock* kcp, uint32_t current) {
  if (kcp->updated == 0)
    return current;
  uint32_t ts_flush = kcp->ts_flush;
  if (Diff(current, ts_flush) >= 10000 || Diff(current, ts_flush) < -10000)
    ts_flush = current;
  if (Diff(current, ts_flush) >= 0)
    return current;
  int32_t tm_flush = Diff(ts_flush, current);
  int32_t tm_packet = 0x7fffffff;
  for (const KcpListNode* p = kcp->snd_buf.next; p != &kcp->snd_buf;
       p = p->next) {
    int32_t diff = Diff(Seg(p)->resendts, current);
    if (diff <= 0)
      return current;
    if (diff < tm_packet)
      tm_packet = diff;
  }
  int32_t minimal = tm_packet < tm_flush ? tm_packet : tm_flush;
  if (minimal >= static_cast<int32_t>(kcp->interval))
    minimal = static_cast<int32_t>(kcp->interval);
  return current + static_cast<uint32_t>(minimal);
}

int KcpSetMtu(KcpControlBlock* kcp, int mtu) {
  if (mtu < 50)
    return -1;
  auto* buffer = static_cast<char*>(
      kcp_core::Allocate((static_cast<size_t>(mtu) + kKcpHeaderSize) * 3));
  if (!buffer)
    return -2;
  kcp->mtu = static_cast<uint32_t>(mtu);
  kcp->mss = kcp->mtu - kKcpHeaderSize;
  kcp_core::Release(kcp->buffer);
  kcp->buffer = buffer;
  return 0;
}

int KcpSetInterval(KcpControlBlock* kcp, int interval) {
  if (interval > 5000)
    interval = 5000;
  else if (interval < 10)
    interval = 10;
  kcp->interval = static_cast<uint32_t>(interval);
  return 0;
}

int KcpNoDelay(KcpControlBlock* kcp,
               int nodelay,
               int interval,
               int resend,
               int nc) {
  if (nodelay >= 0) {
    kcp->nodelay = static_cast<uint32_t>(nodelay);
    kcp->min_rto = nodelay ? 30 : 100;
  }
  if (interval >= 0)
    KcpSetInterval(kcp, interval);
  if (resend >= 0)
    kcp->fastresend = resend;
  if (nc >= 0)
    kcp->nocwnd = nc;
  return 0;
}

int KcpWndSize(KcpControlBlock* kcp, int sndwnd, int rcvwnd) {
  if (!kcp)
    return 0;
  if (sndwnd > 0)
    kcp->snd_wnd = static_cast<uint32_t>(sndwnd);
  if (rcvwnd > 0) {
    kcp->rcv_wnd = static_cast<uint32_t>(rcvwnd) > kKcpDefaultWindow
                       ? static_cast<uint32_t>(rcvwnd)
                       : kKcpDefaultWindow;
  }
  return 0;
}

int KcpWaitSnd(const KcpControlBlock* kcp) {
  return static_cast<int>(kcp->nsnd_buf + kcp->nsnd_que);
}

uint32_t KcpGetConv(const void* data, size_t size) {
  if (!data || size < 4)
    return 0;
  return kcp_core::Decode32(static_cast<const char*>(data));
}

void KcpSetSkipWait(KcpControlBlock* kcp, uint32_t ms) {
  if (kcp)
    kcp->skip_wait = ms;
}

void KcpSetMaxTransmit(KcpControlBlock* kcp, uint32_t count) {
  if (kcp)
    kcp->max_transmit = count;
}

void KcpSetAllocator(void* (*alloc)(size_t), void (*release)(void*)) {
  kcp_core::g_alloc_hook = alloc;
  kcp_core::g_release_hook = release;
}

uint8_t KcpFlagsFor(const KcpControlBlock* kcp, bool first_fragment) {
  if (!kcp)
    return 0;
  uint8_t flags = 0;
  if (kcp->unreliable)
    flags |= kKcpFlagUnreliable;
  if (kcp->unordered)
    flags |= kKcpFlagUnordered;
  if (first_fragment)
    flags |= kKcpFlagFirstFragment;
  return flags;
}

void KcpDecodeFlags(uint8_t flags,
                    bool* unreliable,
                    bool* unordered,
                    bool* first_fragment) {
  if ((flags & kKcpFlagUnreliable) && unreliable)
    *unreliable = true;
  if ((flags & kKcpFlagUnordered) && unordered)
    *unordered = true;
  if ((flags & kKcpFlagFirstFragment) && first_fragment)
    *first_fragment = true;
}

std::string KcpFormatQueue(const char* label, const KcpListNode* queue) {
  std::string text = "<";
  text += label ? label : "";
  text += ">: [";
  char item[64];
  for (const KcpListNode* p = queue->next; p != queue; p = p->next) {
    const KcpSegment* seg = Seg(p);
    std::snprintf(item, sizeof(item), "(%lu %d)",
                  static_cast<unsigned long>(seg->sn),
                  static_cast<int>(seg->ts % 10000));
    text += item;
    if (p->next != queue)
      text += ",";
  }
  text += "]\n";
  return text;
}

void KcpPrintQueue(const char* label, const KcpListNode* queue) {
  std::string text = KcpFormatQueue(label, queue);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace vexo
