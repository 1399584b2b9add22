// The second participant of the Node add-on's end-to-end test: a small
// client of the public C++ API. It joins a room of the local test service,
// publishes pushed media (ffmpeg's testsrc2 pictures and a sox tone), and
// once a second sends a room message, a binary user message holding a zero
// octet and an SEI message, until a line "leave" arrives on its standard
// input; then it leaves, destroys its engine and exits.
//
//   node_e2e_peer <host:port> <room> <user> <user to message>
//
// The service's CA reaches the engine through SSL_CERT_FILE. Prints
// "joined" once the room is joined, "failed <state>" when the join fails.
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/video_support.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_engine_event_handler.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace {

class PeerEvents : public vexortc::IRtcEngineEventHandler {
 public:
  void onRoomStateChanged(const char* room_id,
                          const char* uid,
                          int state,
                          const char* extra_info) override {
    (void)room_id, (void)uid, (void)extra_info;
    if (state == 0)
      printf("joined\n");
    else
      printf("failed %d\n", state);
    fflush(stdout);
    joined = state == 0;
  }
  std::atomic<bool> joined{false};
};

// One second of a 440 Hz tone, 48 kHz mono 16-bit, from sox; empty when sox
// is missing.
std::vector<uint8_t> Tone() {
  std::vector<uint8_t> samples;
  FILE* pipe = popen(
      "sox -q -n -r 48000 -c 1 -b 16 -e signed -t raw - synth 1 sine 440 "
      "2>/dev/null",
      "r");
  if (pipe == nullptr)
    return samples;
  uint8_t buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    samples.insert(samples.end(), buffer, buffer + n);
  if (pclose(pipe) != 0)
    samples.clear();
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: node_e2e_peer <host:port> <room> <user> <to>\n");
    return 2;
  }
  const std::string host = argv[1];
  const std::string room = argv[2];
  const std::string user = argv[3];
  const std::string to = argv[4];
  std::vector<e2e::video_support::Picture> pictures =
      e2e::video_support::TestSource(320, 180, 15, 30);
  std::vector<uint8_t> tone = Tone();
  if (pictures.empty() || tone.empty()) {
    fprintf(stderr, "node_e2e_peer: ffmpeg or sox is missing\n");
    return 3;
  }
  const std::string parameters = "{\"config_hosts\":[\"" + host +
                                 "\"],\"access_hosts\":[\"" + host +
                                 "\"],\"rtc.autoaudiocapture\":false}";
  PeerEvents events;
  vexortc::IRtcEngine* engine =
      createRtcEngine("talvik-test", &events, parameters.c_str());
  if (engine == nullptr) {
    fprintf(stderr, "node_e2e_peer: no engine\n");
    return 4;
  }
  engine->setAudioSourceType(vexortc::kAudioSourceTypeExternal);
  engine->setVideoSourceType(vexortc::kVideoSourceTypeExternal);
  vexortc::UserInfo info;
  info.uid = user.c_str();
  info.extra_info = "";
  vexortc::RoomConfig config;
  config.is_auto_publish = true;
  config.is_auto_subscribe_audio = true;
  config.is_auto_subscribe_video = true;
  if (engine->joinRoom("", room.c_str(), info, config) != 0) {
    fprintf(stderr, "node_e2e_peer: join refused\n");
    destroyRtcEngine(engine);
    return 5;
  }

  std::atomic<bool> stop{false};
  // Pictures at 15 per second, 10 ms of tone every 10 ms.
  std::thread video([&] {
    const auto start = std::chrono::steady_clock::now();
    for (int64_t k = 0; !stop; ++k) {
      vexortc::VideoFrameDescription d = e2e::video_support::I420Description(
          pictures[static_cast<size_t>(k) % pictures.size()]);
      d.timestamp_ms = k * 1000 / 15;
      if (vexortc::IVideoFrame* frame = buildVideoFrame(d))
        engine->pushExternalVideoFrame(frame);
      std::this_thread::sleep_until(start +
                                    std::chrono::milliseconds((k + 1) * 66));
    }
  });
  std::thread audio([&] {
    const auto start = std::chrono::steady_clock::now();
    const size_t block = 480 * 2;
    for (int64_t k = 0; !stop; ++k) {
      size_t at = (static_cast<size_t>(k) * block) % (tone.size() - block);
      vexortc::AudioFrameBuilder builder;
      builder.sample_rate = 48000;
      builder.channel = 1;
      builder.timestamp_us = k * 10000;
      builder.data = tone.data() + at;
      builder.data_size = static_cast<int64_t>(block);
      if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
        engine->pushExternalAudioFrame(frame);
        frame->release();
      }
      std::this_thread::sleep_until(start +
                                    std::chrono::milliseconds((k + 1) * 10));
    }
  });
  std::thread messages([&] {
    const uint8_t binary[] = {'a', 0, 'b'};
    const uint8_t sei[] = {'s', 'e', 'i', 0, '!'};
    while (!stop) {
      if (events.joined) {
        engine->sendRoomMessage("hello room");
        engine->sendUserBinaryMessage(to.c_str(), 3, binary,
                                      vexortc::kMessageConfigReliableOrdered);
        engine->sendSEIMessage(vexortc::kStreamIndexMain, sei, 5, 0);
      }
      for (int i = 0; i < 10 && !stop; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  std::string line;
  while (std::getline(std::cin, line) && line != "leave") {
  }
  engine->leaveRoom();
  stop = true;
  video.join();
  audio.join();
  messages.join();
  destroyRtcEngine(engine);
  printf("left\n");
  fflush(stdout);
  return 0;
}
