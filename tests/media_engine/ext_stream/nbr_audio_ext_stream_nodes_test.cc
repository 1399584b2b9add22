#include <deque>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "media_engine/ext_stream/nbr_audio_ext_stream_input_node.h"
#include "media_engine/ext_stream/nbr_audio_ext_stream_output_node.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"

namespace nbr {
namespace nbr_audio_ext_stream_nodes_test {

std::unique_ptr<NBRBuffer> EncodedAudio(int64_t timestamp_ns,
                                        int32_t sample_rate,
                                        uint32_t rtp_timestamp = 0) {
  auto buffer = NBRBuffer::Create(kEncodedAudio);
  buffer->set_timestamp_ns(timestamp_ns);
  buffer->encoded_audio_info()->sample_rate = sample_rate;
  buffer->encoded_audio_info()->rtp_timestamp = rtp_timestamp;
  return buffer;
}

// Keeps what is pushed to it.
class CollectingNode : public NBRNode {
 public:
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override {
    (void)port;
    received.push_back(std::move(buffer));
    return 0;
  }
  int32_t on_state_change(int32_t, int32_t) override { return 0; }
  std::vector<std::unique_ptr<NBRBuffer>> received;
};

// Serves queued units to pulls.
class ServingNode : public NBRNode {
 public:
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override {
    (void)port;
    last_request = request;
    const auto* audio =
        dynamic_cast<const NBRAudioJitterBufferPullRequest*>(&request);
    audio_request = audio != nullptr;
    if (audio) {
      last_target_timestamp = audio->decoder.target_timestamp;
      last_frame_samples = audio->decoder.decoder_frame_samples;
      last_rate = audio->sample_rate;
      last_channels = audio->channel_num;
    }
    if (units.empty())
      return 1003;
    out = std::move(units.front());
    units.pop_front();
    return 0;
  }
  int32_t on_state_change(int32_t, int32_t) override { return 0; }
  std::deque<std::unique_ptr<NBRBuffer>> units;
  NBRPullRequest last_request;
  // The audio jitter buffer's request fields of the last pull.
  bool audio_request = false;
  uint32_t last_target_timestamp = 0;
  uint32_t last_frame_samples = 0;
  int32_t last_rate = 0;
  int32_t last_channels = 0;
};

class Receiver : public NBREncodedAudioReceiver {
 public:
  void on_encoded_audio(std::unique_ptr<NBRBuffer> buffer) override {
    times_ns.push_back(buffer->timestamp_ns());
  }
  std::vector<int64_t> times_ns;
};

class FakeClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = 1000000000;
};

TEST(NbrAudioExtStreamNodesTest, InputNodeStampsAndRefuses) {
  NBRMediaTransportInternalProxy proxy;
  auto node = std::make_unique<NBRAudioExtStreamInputNode>(
      nullptr, NBRAudioExtStreamNodeConfig{&proxy});
  EXPECT_TRUE(proxy.has_sink());
  CollectingNode downstream;
  NBRNode::connect(node.get(), {}, &downstream, {}, 1);
  downstream.set_state(kReady);
  node->set_state(kReady);
  // Not playing yet.
  EXPECT_EQ(2, proxy.push_encoded_audio(EncodedAudio(5000000000, 48000)));
  node->set_state(kPlaying);
  downstream.set_state(kPlaying);
  EXPECT_EQ(0, proxy.push_encoded_audio(EncodedAudio(5000000000, 48000)));
  EXPECT_EQ(0, proxy.push_encoded_audio(EncodedAudio(5020000000, 48000)));
  EXPECT_EQ(0, proxy.push_encoded_audio(EncodedAudio(5040000000, 48000, 7)));
  EXPECT_EQ(2, proxy.push_encoded_audio(EncodedAudio(4990000000, 48000)));
  ASSERT_EQ(3u, downstream.received.size());
  EXPECT_EQ(0u, downstream.received[0]->encoded_audio_info()->rtp_timestamp);
  EXPECT_EQ(960u, downstream.received[1]->encoded_audio_info()->rtp_timestamp);
  EXPECT_EQ(7u, downstream.received[2]->encoded_audio_info()->rtp_timestamp);
  node->set_state(kPaused);
  EXPECT_EQ(2, proxy.push_encoded_audio(EncodedAudio(5060000000, 48000)));
  node.reset();
  EXPECT_FALSE(proxy.has_sink());
  EXPECT_EQ(2, proxy.push_encoded_audio(EncodedAudio(5080000000, 48000)));
}

TEST(NbrAudioExtStreamNodesTest, InputNodeWithoutOutputPortOrProxy) {
  NBRAudioExtStreamInputNode node(nullptr, NBRAudioExtStreamNodeConfig{});
  node.set_state(kReady);
  node.set_state(kPlaying);
  EXPECT_EQ(2, node.push(EncodedAudio(1, 48000)));
}

TEST(NbrAudioExtStreamNodesTest, OutputNodeTimeLineOnInjectedClock) {
  NBRMediaTransportInternalProxy proxy;
  Receiver receiver;
  proxy.set_encoded_receiver(&receiver);
  FakeClock clock;
  std::vector<int64_t> sleeps;
  ServingNode upstream;
  NBRAudioExtStreamOutputNode node(nullptr, NBRAudioExtStreamNodeConfig{&proxy},
                                   &clock,
                                   [&](int64_t us) { sleeps.push_back(us); });
  NBRNode::connect(&upstream, {}, &node, {}, 1);
  upstream.set_state(kReady);
  upstream.set_state(kPlaying);
  // Not playing: the poller idles 10 ms per tick.
  node.poll_once();
  EXPECT_EQ((std::vector<int64_t>{10000}), sleeps);
  sleeps.clear();
  // Driven by hand (no poller thread): ports on, playing.
  node.set_ports_active(true);
  node.on_state_change(kReady, kPlaying);
  upstream.units.push_back(EncodedAudio(0, 48000, 1000));
  upstream.units.push_back(EncodedAudio(0, 48000, 1960));
  upstream.units.push_back(EncodedAudio(0, 0, 2920));  // Sample rate 0.
  upstream.units.push_back(EncodedAudio(0, 48000, 3880));
  for (int i = 0; i < 4; ++i) {
    node.poll_once();
    clock.now_ns += 4000000;  // 4 ms of work per tick.
  }
  EXPECT_EQ(2920, upstream.last_request.timestamp_ns);
  // The jitter buffer takes only its own request: the previous RTP
  // timestamp, 960 samples, 48 kHz, two channels.
  EXPECT_TRUE(upstream.audio_request);
  EXPECT_EQ(2920u, upstream.last_target_timestamp);
  EXPECT_EQ(960u, upstream.last_frame_samples);
  EXPECT_EQ(48000, upstream.last_rate);
  EXPECT_EQ(2, upstream.last_channels);
  ASSERT_EQ(4u, receiver.times_ns.size());
  const int64_t start = 1000000;  // Microseconds of the first tick.
  EXPECT_EQ(start * 1000, receiver.times_ns[0]);
  EXPECT_EQ((start + 20000) * 1000, receiver.times_ns[1]);
  EXPECT_EQ((start + 20000) * 1000, receiver.times_ns[2]);
  EXPECT_EQ((start + 40000) * 1000, receiver.times_ns[3]);
  // Absolute schedule: each tick sleeps to start + n x 10 ms.
  EXPECT_EQ((std::vector<int64_t>{10000, 16000, 22000, 28000}), sleeps);
  // Behind schedule: 2 ms.
  sleeps.clear();
  clock.now_ns += 100000000;
  node.poll_once();
  EXPECT_EQ((std::vector<int64_t>{2000}), sleeps);
}

TEST(NbrAudioExtStreamNodesTest, OutputNodePollerThreadLifetime) {
  NBRMediaTransportInternalProxy proxy;
  NBRAudioExtStreamOutputNode node(nullptr,
                                   NBRAudioExtStreamNodeConfig{&proxy});
  EXPECT_EQ(0, node.set_state(kReady));
  EXPECT_TRUE(node.poller_running());
  // A second kNull->kReady report does not start a second thread.
  node.on_state_change(kNull, kReady);
  EXPECT_TRUE(node.poller_running());
  EXPECT_EQ(0, node.set_state(kPlaying));
  EXPECT_EQ(0, node.set_state(kNull));
  EXPECT_FALSE(node.poller_running());
  EXPECT_EQ(0, node.set_state(kReady));
  EXPECT_TRUE(node.poller_running());
}

}  // namespace nbr_audio_ext_stream_nodes_test
}  // namespace nbr
