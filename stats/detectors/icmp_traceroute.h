// ICMP traceroute core: sends ICMP echo requests with chosen time-to-live
// values towards a host and reports which address answered, after how many
// milliseconds, or that no answer came. Single-threaded and self-contained:
// it writes the IPv4 header itself (a raw socket with IP_HDRINCL, which Linux
// takes only with the privilege for raw sockets), waits for replies with a
// deadline, and recognises its own probes in echo replies and in
// time-exceeded and unreachable messages.
#ifndef STATS_DETECTORS_ICMP_TRACEROUTE_H_
#define STATS_DETECTORS_ICMP_TRACEROUTE_H_

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vexo {

struct TraceRouteResult {
  // Empty, or the failure's message.
  char error[256] = {};
  // Dotted text of the last replying address; "0.0.0.0" at the start.
  char address[64] = "0.0.0.0";
  // ms from sending to the accepted reply.
  float rtt = 0;
  // 1 until a reply is accepted; 1 again when a later wait timed out.
  int32_t lost = 1;
};

// Classification of a received ICMP packet (with its IPv4 header).
enum IcmpReplyClass : int32_t {
  kIcmpReplyNotOurs = 0,
  kIcmpReplyTtlExceeded = -1,
  kIcmpReplyReached = -2,
  // Destination unreachable with code c: c + 1 (1 .. 256).
};

// Traces `host` from `first_ttl` to `max_ttl`, `probes` echo requests per
// ttl. Max ttl outside 1..30 means 30; first ttl and probes 0 mean 1; a
// socket outside 1..1023 means "none" and the core opens (and before it
// returns closes) its own. 0 when the trace ran to its end, -1 with the
// error text set on failure.
int32_t TraceRouteProbe(const char* host,
                        TraceRouteResult* result,
                        int32_t first_ttl,
                        int32_t max_ttl,
                        int32_t probes,
                        int32_t receive_socket,
                        int32_t send_socket);

// The wait for one probe's reply, 3000 ms; tests shorten it. Returns the
// previous value.
int64_t SetTraceRouteReplyWaitMsForTesting(int64_t wait_ms);

// Classifies `size` octets of a received IPv4 packet against the probe with
// `identifier` and `sequence`.
int32_t ClassifyIcmpReply(const uint8_t* packet,
                          size_t size,
                          uint16_t identifier,
                          uint16_t sequence);

// Whether the ICMP header at `icmp` (at least 8 octets) carries the probe's
// identifier and sequence.
bool MatchEchoProbe(const uint8_t* icmp,
                    uint16_t identifier,
                    uint16_t sequence);

// Writes the echo request header (type 8, identifier, sequence, checksum)
// into the 52-octet ICMP part at `icmp`.
void FillEchoProbe(uint8_t* icmp, uint16_t identifier, uint16_t sequence);

// Resolves a dotted IPv4 text or a host name into `out`; false with the
// message in `error` (at least 256 octets).
bool ResolveTraceHost(const char* host, sockaddr_in* out, char* error);

// Internet checksum (RFC 1071) of `size` octets.
uint16_t TraceRouteChecksum(const uint8_t* data, size_t size);

}  // namespace vexo

#endif  // STATS_DETECTORS_ICMP_TRACEROUTE_H_
