// Parsing and writing a multi-track offer (headless Chromium's, and a
// 12-section offer of the system's dialect), beside GStreamer's SDP message
// parser and writer on the same texts. Run by hand; the time per operation is
// the microseconds per parse or write.
#include <gst/sdp/sdp.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/rtc/logging.h"
#include "pc/sdp/webrtc_sdp.h"

namespace {

std::string ReadPeerText(const char* name) {
  std::ifstream in(std::string(VEXO_BENCH_DATA_DIR) + "/pc/" + name,
                   std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Six audio and six video sections, each with codecs, feedback, ssrc lines
// and a candidate.
std::string TwelveSectionOffer() {
  std::string sdp =
      "v=0\r\no=- 1234 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
      "a=pli-relay\r\na=nimbra-exts:rscp\r\na=group:BUNDLE";
  for (int i = 0; i < 12; ++i)
    sdp += " " + std::to_string(i);
  sdp += "\r\na=msid-semantic: WMS s\r\n";
  for (int i = 0; i < 12; ++i) {
    const std::string mid = std::to_string(i);
    const std::string ssrc = std::to_string(1000 + i);
    if (i % 2 == 0) {
      sdp +=
          "m=audio 9 UDP/TLS/RTP/SAVPF 111 0 8\r\nc=IN IP4 0.0.0.0\r\n"
          "a=rtcp:9 IN IP4 0.0.0.0\r\n"
          "a=candidate:1 1 udp 2122260223 192.0.2.3 50000 typ host "
          "generation 0\r\n"
          "a=ice-ufrag:uf\r\na=ice-pwd:pw0123456789012345678\r\n"
          "a=fingerprint:sha-256 7A:FE:61:58:A1:1D:D8:75:ED:E8:BA:2F:21:6E:"
          "E0:B7:66:F6:FB:A7:94:0B:10:FA:83:15:7C:13:5C:62:0A:F6\r\n"
          "a=setup:actpass\r\na=mid:" +
          mid +
          "\r\na=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n"
          "a=sendrecv\r\na=rtcp-mux\r\na=rtpmap:111 opus/48000/2\r\n"
          "a=rtcp-fb:111 transport-cc\r\n"
          "a=fmtp:111 minptime=10;useinbandfec=1\r\n"
          "a=ssrc:" +
          ssrc + " cname:c\r\na=ssrc:" + ssrc + " msid:s a" + mid + "\r\n";
    } else {
      sdp +=
          "m=video 9 UDP/TLS/RTP/SAVPF 96 97 98 99\r\nc=IN IP4 0.0.0.0\r\n"
          "a=rtcp:9 IN IP4 0.0.0.0\r\n"
          "a=ice-ufrag:uf\r\na=ice-pwd:pw0123456789012345678\r\n"
          "a=fingerprint:sha-256 7A:FE:61:58:A1:1D:D8:75:ED:E8:BA:2F:21:6E:"
          "E0:B7:66:F6:FB:A7:94:0B:10:FA:83:15:7C:13:5C:62:0A:F6\r\n"
          "a=setup:actpass\r\na=mid:" +
          mid +
          "\r\na=extmap:2 urn:ietf:params:rtp-hdrext:toffset\r\n"
          "a=extmap:3 http://www.webrtc.org/experiments/rtp-hdrext/"
          "abs-send-time\r\na=sendrecv\r\na=rtcp-mux\r\na=rtcp-rsize\r\n"
          "a=rtpmap:96 H264/90000\r\na=rtcp-fb:96 nack\r\n"
          "a=rtcp-fb:96 nack pli\r\na=rtcp-fb:96 transport-cc\r\n"
          "a=fmtp:96 level-asymmetry-allowed=1;packetization-mode=1;"
          "profile-level-id=42e01f\r\n"
          "a=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=96\r\n"
          "a=rtpmap:98 red/90000\r\na=rtpmap:99 kvfec/90000\r\n"
          "a=ssrc-group:FID " +
          ssrc + " 2" + ssrc +
          "\r\n"
          "a=ssrc:" +
          ssrc + " cname:c\r\na=ssrc:" + ssrc + " msid:s v" + mid +
          "\r\na=ssrc:2" + ssrc +
          " cname:c\r\n"
          "a=ssrc:2" +
          ssrc + " msid:s v" + mid + "\r\n";
    }
  }
  sdp += "a=kvfec-type:rsfec\r\na=rsfec-version:1\r\n";
  return sdp;
}

const std::string& Text(int which) {
  static const std::string chromium = ReadPeerText("chromium_offer.sdp");
  static const std::string twelve = TwelveSectionOffer();
  return which == 0 ? chromium : twelve;
}

void Quiet() {
  rtc::LogMessage::SetLogToStderr(false);
  rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
}

void BM_VexoParse(benchmark::State& state) {
  Quiet();
  const std::string& text = Text(state.range(0));
  for (auto _ : state) {
    vexo::JsepSessionDescription jdesc(vexo::SdpType::kOffer);
    vexo::SdpParseError error;
    if (!vexo::SdpDeserialize(text, &jdesc, &error))
      state.SkipWithError(error.description.c_str());
    benchmark::DoNotOptimize(jdesc.description());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_VexoWrite(benchmark::State& state) {
  Quiet();
  vexo::JsepSessionDescription jdesc(vexo::SdpType::kOffer);
  vexo::SdpParseError error;
  vexo::SdpDeserialize(Text(state.range(0)), &jdesc, &error);
  for (auto _ : state) {
    std::string out = vexo::SdpSerialize(jdesc);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_GstParse(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  for (auto _ : state) {
    GstSDPMessage* msg = nullptr;
    gst_sdp_message_new(&msg);
    gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.data()),
                                 text.size(), msg);
    benchmark::DoNotOptimize(msg);
    gst_sdp_message_free(msg);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_GstWrite(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  GstSDPMessage* msg = nullptr;
  gst_sdp_message_new(&msg);
  gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.data()),
                               text.size(), msg);
  for (auto _ : state) {
    gchar* out = gst_sdp_message_as_text(msg);
    benchmark::DoNotOptimize(out);
    g_free(out);
  }
  gst_sdp_message_free(msg);
}

// Microseconds per operation of `op`, over `reps` runs.
template <class F>
double MicrosPerOp(int reps, F op) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i)
    op();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(end - start).count() / reps;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Ours and the peer in alternating rounds, with the median round of each, so
// that load from other processes on a shared machine hits both alike.
template <class Ours, class Peer>
void RecordRatio(benchmark::State& state, Ours ours_op, Peer peer_op) {
  constexpr int kRounds = 9;
  constexpr int kRepsPerRound = 200;
  double ours = 0, peer = 0;
  for (auto _ : state) {
    std::vector<double> ours_rounds, peer_rounds;
    for (int r = 0; r < kRounds; ++r) {
      ours_rounds.push_back(MicrosPerOp(kRepsPerRound, ours_op));
      peer_rounds.push_back(MicrosPerOp(kRepsPerRound, peer_op));
    }
    ours = Median(ours_rounds);
    peer = Median(peer_rounds);
  }
  state.counters["vexo_us"] = ours;
  state.counters["gst_us"] = peer;
  state.counters["ratio"] = ours / peer;
}

// Both parsers on the same text in the same run, with the ratio.
void BM_ParseRatio(benchmark::State& state) {
  Quiet();
  const std::string& text = Text(state.range(0));
  RecordRatio(
      state,
      [&] {
        vexo::JsepSessionDescription jdesc(vexo::SdpType::kOffer);
        vexo::SdpParseError error;
        vexo::SdpDeserialize(text, &jdesc, &error);
      },
      [&] {
        GstSDPMessage* msg = nullptr;
        gst_sdp_message_new(&msg);
        gst_sdp_message_parse_buffer(
            reinterpret_cast<const guint8*>(text.data()), text.size(), msg);
        gst_sdp_message_free(msg);
      });
}

void BM_WriteRatio(benchmark::State& state) {
  Quiet();
  const std::string& text = Text(state.range(0));
  vexo::JsepSessionDescription jdesc(vexo::SdpType::kOffer);
  vexo::SdpParseError error;
  vexo::SdpDeserialize(text, &jdesc, &error);
  GstSDPMessage* msg = nullptr;
  gst_sdp_message_new(&msg);
  gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.data()),
                               text.size(), msg);
  RecordRatio(
      state,
      [&] {
        std::string out = vexo::SdpSerialize(jdesc);
        benchmark::DoNotOptimize(out.data());
      },
      [&] { g_free(gst_sdp_message_as_text(msg)); });
  gst_sdp_message_free(msg);
}

// Argument 0: Chromium's offer; 1: the 12-section offer.
BENCHMARK(BM_VexoParse)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GstParse)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VexoWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GstWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseRatio)->Arg(0)->Arg(1)->Iterations(1);
BENCHMARK(BM_WriteRatio)->Arg(0)->Arg(1)->Iterations(1);

}  // namespace
