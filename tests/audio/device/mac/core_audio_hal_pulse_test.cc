// The sound server backend of the Core Audio calls against a private
// PulseAudio daemon: devices, properties and defaults as pactl sets them,
// tones captured and played through the AudioUnit devices, and the device
// events pactl changes give.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "audio/device/audio_device_event_observer.h"
#include "audio/device/audio_device_event_proxy.h"
#include "audio/device/mac/audio_device_utils_mac.h"
#include "audio/device/mac/audio_record_au_mac.h"
#include "audio/device/mac/audio_render_au_mac.h"
#include "audio/device/mac/core_audio_hal_pulse.h"
#include "audio/device/mac/screen_audio_au_mac.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_message.h"
#include "tests/audio/device/mac/pulse_test_server.h"

namespace vexo {
namespace {

using device_test::PulseTestServer;

constexpr auto kPeerWait = std::chrono::seconds(10);

// Frequency (from the median distance between rising zero crossings, so a
// dropout does not move it) and peak of the part of `samples` (one channel)
// that is not silent, skipping 10 ms at each end of it.
struct ToneMeasure {
  double frequency = 0;
  int peak = 0;
  size_t length = 0;
};
ToneMeasure MeasureTone(const std::vector<int16_t>& samples, int rate) {
  ToneMeasure m;
  auto loud = [](int16_t s) { return std::abs(static_cast<int>(s)) > 1000; };
  auto first = std::find_if(samples.begin(), samples.end(), loud);
  auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
  const size_t skip = static_cast<size_t>(rate / 100);
  if (first == samples.end() || static_cast<size_t>(last - first) <= 2 * skip)
    return m;
  first += static_cast<std::ptrdiff_t>(skip);
  last -= static_cast<std::ptrdiff_t>(skip);
  std::vector<std::ptrdiff_t> periods;
  std::ptrdiff_t previous = -1;
  for (auto it = first + 1; it != last; ++it) {
    if (*(it - 1) < 0 && *it >= 0) {
      const std::ptrdiff_t at = it - first;
      if (previous >= 0)
        periods.push_back(at - previous);
      previous = at;
    }
    m.peak = std::max(m.peak, std::abs(static_cast<int>(*it)));
  }
  m.length = static_cast<size_t>(last - first);
  if (periods.empty())
    return m;
  std::nth_element(periods.begin(), periods.begin() + periods.size() / 2,
                   periods.end());
  m.frequency = static_cast<double>(rate) /
                static_cast<double>(periods[periods.size() / 2]);
  return m;
}

class PulseHalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = PulseTestServer::MissingPrograms();
    ASSERT_TRUE(missing.empty())
        << "missing " << missing
        << " (install pulseaudio, pulseaudio-utils and sox: "
           "scripts/install_deps.sh)";
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
    backend_ = std::make_unique<PulseCoreAudioHal>(server_.address());
    previous_ = SetCoreAudioHalBackend(backend_.get());
    // Any change of the system object or a device wakes WaitFor.
    const AudioObjectPropertyAddress any = {
        CoreAudioFourCC("****"), CoreAudioFourCC("****"), 0xFFFFFFFF};
    ASSERT_EQ(0, AudioObjectAddPropertyListener(kAudioObjectSystemObject, &any,
                                                &OnChange, this));
  }
  void TearDown() override {
    const AudioObjectPropertyAddress any = {
        CoreAudioFourCC("****"), CoreAudioFourCC("****"), 0xFFFFFFFF};
    if (backend_) {
      AudioObjectRemovePropertyListener(kAudioObjectSystemObject, &any,
                                        &OnChange, this);
      for (AudioDeviceID id : watched_)
        AudioObjectRemovePropertyListener(id, &any, &OnChange, this);
    }
    SetCoreAudioHalBackend(previous_);
    backend_.reset();
    server_.Stop();
  }

  static OSStatus OnChange(AudioObjectID,
                           UInt32,
                           const AudioObjectPropertyAddress*,
                           void* self) {
    auto* test = static_cast<PulseHalTest*>(self);
    std::lock_guard<std::mutex> lock(test->mutex_);
    ++test->changes_;
    test->changed_.notify_all();
    return 0;
  }
  // Also wakes WaitFor on changes of device `id`.
  void Watch(AudioDeviceID id) {
    const AudioObjectPropertyAddress any = {
        CoreAudioFourCC("****"), CoreAudioFourCC("****"), 0xFFFFFFFF};
    ASSERT_EQ(0, AudioObjectAddPropertyListener(id, &any, &OnChange, this));
    watched_.push_back(id);
  }
  // Waits until `done` holds, re-checked on every notification (bounded:
  // the server is an outside process).
  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + kPeerWait;
    while (true) {
      const int seen = changes_;
      lock.unlock();
      if (done())
        return true;
      lock.lock();
      if (!changed_.wait_until(lock, deadline,
                               [&] { return changes_ != seen; }))
        return false;
    }
  }

  float Volume(AudioDeviceID id,
               AudioObjectPropertyScope scope,
               uint32_t element) {
    const AudioObjectPropertyAddress address = {
        kAudioDevicePropertyVolumeScalar, scope, element};
    float value = -1;
    UInt32 size = sizeof(value);
    if (AudioObjectGetPropertyData(id, &address, 0, nullptr, &size, &value) !=
        0)
      return -1;
    return value;
  }
  uint32_t UInt32Property(
      AudioObjectID id,
      AudioObjectPropertySelector selector,
      AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) {
    const AudioObjectPropertyAddress address = {selector, scope, 0};
    uint32_t value = 0xFFFFFFFF;
    UInt32 size = sizeof(value);
    AudioObjectGetPropertyData(id, &address, 0, nullptr, &size, &value);
    return value;
  }
  AudioObjectID BoxOf(const char* box_uid) {
    const AudioObjectPropertyAddress address = {
        kAudioHardwarePropertyTranslateUIDToBox,
        kAudioObjectPropertyScopeGlobal, 0};
    CFStringRef text =
        CFStringCreateWithCString(nullptr, box_uid, kCFStringEncodingUTF8);
    AudioObjectID box = 0;
    UInt32 size = sizeof(box);
    AudioObjectGetPropertyData(kAudioObjectSystemObject, &address, sizeof(text),
                               &text, &size, &box);
    CFRelease(text);
    return box;
  }
  int LoadLoopback(const std::string& name, const std::string& extra = "") {
    std::vector<std::string> args = {"module-null-sink", "sink_name=" + name,
                                     "rate=48000"};
    if (!extra.empty())
      args.push_back(extra);
    return server_.LoadModule(args);
  }
  int LoadMicrophone(const std::string& name, const std::string& fifo) {
    return server_.LoadModule(
        {"module-pipe-source", "source_name=" + name, "file=" + fifo,
         "format=s16le", "rate=48000", "channels=1",
         "source_properties='device.description=USB-Mic device.bus=usb "
         "device.vendor.id=0d8c device.product.id=0014'"});
  }

  PulseTestServer server_;
  std::unique_ptr<PulseCoreAudioHal> backend_;
  CoreAudioHalBackend* previous_ = nullptr;
  std::vector<AudioDeviceID> watched_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int changes_ = 0;
};

TEST_F(PulseHalTest, DevicesPropertiesIdsAndBoxes) {
  ASSERT_GE(LoadLoopback("SorlinAudioDevice_UID"), 0);
  ASSERT_GE(LoadMicrophone("usb_mic", server_.dir() + "/mic.fifo"), 0);
  ASSERT_TRUE(WaitFor([] {
    return GetAudioDeviceID("SorlinAudioDevice_UID") != 0 &&
           GetAudioDeviceID("usb_mic") != 0;
  }));
  const AudioDeviceID loopback = GetAudioDeviceID("SorlinAudioDevice_UID");
  const AudioDeviceID mic = GetAudioDeviceID("usb_mic");
  EXPECT_EQ("SorlinAudioDevice_UID", GetDeviceUid(loopback));
  EXPECT_EQ("USB-Mic", GetAudioDeviceName(mic));

  // The loopback is both directions (its input is the monitor); the
  // microphone input only; monitors are no devices of their own.
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  ASSERT_EQ(0, GetRecordDeviceUids(&inputs));
  ASSERT_EQ(0, GetPlayoutDeviceUids(&outputs));
  std::sort(inputs.begin(), inputs.end());
  EXPECT_EQ((std::vector<std::string>{"SorlinAudioDevice_UID", "usb_mic"}),
            inputs);
  EXPECT_EQ((std::vector<std::string>{"SorlinAudioDevice_UID"}), outputs);

  EXPECT_EQ(kAudioDeviceTransportTypeVirtual,
            UInt32Property(loopback, kAudioDevicePropertyTransportType));
  EXPECT_EQ(kAudioDeviceTransportTypeUSB,
            UInt32Property(mic, kAudioDevicePropertyTransportType));
  EXPECT_EQ(0x0d8c, GetDeviceVid(mic));
  EXPECT_EQ(0x0014, GetDevicePid(mic));
  EXPECT_TRUE(HasMicrophonePermission());

  // Stream format of each direction from the sample spec.
  for (auto [id, scope, channels] :
       {std::make_tuple(loopback, kAudioObjectPropertyScopeOutput, 2u),
        std::make_tuple(loopback, kAudioObjectPropertyScopeInput, 2u),
        std::make_tuple(mic, kAudioObjectPropertyScopeInput, 1u)}) {
    const AudioObjectPropertyAddress address = {
        kAudioDevicePropertyStreamFormat, scope, 0};
    AudioStreamBasicDescription format = {};
    UInt32 size = sizeof(format);
    ASSERT_EQ(0, AudioObjectGetPropertyData(id, &address, 0, nullptr, &size,
                                            &format));
    EXPECT_EQ(48000.0, format.mSampleRate);
    EXPECT_EQ(kAudioFormatLinearPCM, format.mFormatID);
    EXPECT_EQ(channels, format.mChannelsPerFrame);
    EXPECT_EQ(16u, format.mBitsPerChannel);
  }
  EXPECT_EQ(static_cast<uint32_t>(-1),
            UInt32Property(mic, kAudioDevicePropertyHogMode,
                           kAudioObjectPropertyScopeInput));

  // The box is acquired while its null sink is loaded.
  const AudioObjectID box = BoxOf("SorlinBox_UID");
  ASSERT_NE(0u, box);
  EXPECT_EQ(0u, BoxOf("Other"));
  EXPECT_EQ(1u, UInt32Property(box, kAudioBoxPropertyAcquired));

  // A device that comes back is a new device.
  std::string modules;
  server_.Pactl({"unload-module", "module-null-sink"});
  ASSERT_TRUE(
      WaitFor([] { return GetAudioDeviceID("SorlinAudioDevice_UID") == 0; }));
  EXPECT_EQ(0u, UInt32Property(box, kAudioBoxPropertyAcquired));
  // Acquiring the box loads the loopback again.
  SetVirtualDeviceBoxAcquired(true, "SorlinAudioDevice_UID");
  ASSERT_TRUE(
      WaitFor([] { return GetAudioDeviceID("SorlinAudioDevice_UID") != 0; }));
  EXPECT_NE(loopback, GetAudioDeviceID("SorlinAudioDevice_UID"));
  EXPECT_EQ(1u, UInt32Property(box, kAudioBoxPropertyAcquired));
  SetVirtualDeviceBoxAcquired(false, "SorlinAudioDevice_UID");
  ASSERT_TRUE(
      WaitFor([] { return GetAudioDeviceID("SorlinAudioDevice_UID") == 0; }));
  EXPECT_EQ(mic, GetAudioDeviceID("usb_mic"));
}

TEST_F(PulseHalTest, VolumeMuteAndDefaultsBothWays) {
  ASSERT_GE(LoadLoopback("SorlinAudioDevice_UID"), 0);
  ASSERT_GE(LoadMicrophone("usb_mic", server_.dir() + "/mic.fifo"), 0);
  ASSERT_TRUE(WaitFor([] {
    return GetAudioDeviceID("SorlinAudioDevice_UID") != 0 &&
           GetAudioDeviceID("usb_mic") != 0;
  }));
  const AudioDeviceID loopback = GetAudioDeviceID("SorlinAudioDevice_UID");
  const AudioDeviceID mic = GetAudioDeviceID("usb_mic");
  Watch(loopback);
  Watch(mic);
  const auto out = kAudioObjectPropertyScopeOutput;

  // Written here, read by pactl: 0.5 is 50 % on both channels.
  const float half = 0.5f;
  const AudioObjectPropertyAddress main_volume = {
      kAudioDevicePropertyVolumeScalar, out, 0};
  ASSERT_EQ(0, AudioObjectSetPropertyData(loopback, &main_volume, 0, nullptr,
                                          sizeof(half), &half));
  std::string text;
  ASSERT_EQ(0,
            server_.Pactl({"get-sink-volume", "SorlinAudioDevice_UID"}, &text));
  EXPECT_NE(std::string::npos, text.find("32768 /  50%")) << text;
  EXPECT_FLOAT_EQ(0.5f, Volume(loopback, out, 0));
  // One channel: channel 2 alone; the main element is the mean.
  const float full = 1.0f;
  const AudioObjectPropertyAddress channel2 = {kAudioDevicePropertyVolumeScalar,
                                               out, 2};
  ASSERT_EQ(0, AudioObjectSetPropertyData(loopback, &channel2, 0, nullptr,
                                          sizeof(full), &full));
  EXPECT_FLOAT_EQ(0.5f, Volume(loopback, out, 1));
  EXPECT_FLOAT_EQ(1.0f, Volume(loopback, out, 2));
  EXPECT_FLOAT_EQ(0.75f, Volume(loopback, out, 0));
  EXPECT_EQ(-1, Volume(loopback, out, 3));  // no third channel

  // Set by pactl, seen here after the change notification.
  ASSERT_EQ(0,
            server_.Pactl({"set-sink-volume", "SorlinAudioDevice_UID", "25%"}));
  EXPECT_TRUE(WaitFor([&] { return Volume(loopback, out, 0) == 0.25f; }));
  ASSERT_EQ(0, server_.Pactl({"set-source-mute", "usb_mic", "1"}));
  EXPECT_TRUE(WaitFor([&] {
    return UInt32Property(mic, kAudioDevicePropertyMute,
                          kAudioObjectPropertyScopeInput) == 1;
  }));
  const uint32_t unmute = 0;
  const AudioObjectPropertyAddress mic_mute = {
      kAudioDevicePropertyMute, kAudioObjectPropertyScopeInput, 0};
  ASSERT_EQ(0, AudioObjectSetPropertyData(mic, &mic_mute, 0, nullptr,
                                          sizeof(unmute), &unmute));
  ASSERT_EQ(0, server_.Pactl({"get-source-mute", "usb_mic"}, &text));
  EXPECT_EQ("Mute: no", text);

  // Defaults: the server's, and settable from here.
  ASSERT_EQ(0, server_.Pactl({"set-default-source", "usb_mic"}));
  EXPECT_TRUE(WaitFor([&] {
    AudioDeviceID id = 0;
    return GetDefaultRecordDeviceId(&id) == 0 && id == mic;
  }));
  ASSERT_EQ(0, SetDefaultRecordDevice(loopback));
  ASSERT_EQ(0, server_.Pactl({"get-default-source"}, &text));
  EXPECT_EQ("SorlinAudioDevice_UID.monitor", text);
  AudioDeviceID id = 0;
  ASSERT_EQ(0, GetDefaultRecordDeviceId(&id));
  EXPECT_EQ(loopback, id);
  EXPECT_TRUE(WaitFor([&] {
    return GetDefaultPlayoutDeviceId(&id) == 0 && id == loopback;
  }));  // the only sink is the server's default
}

class ToneInput : public AudioInputTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t samples_per_channel,
                                  size_t,
                                  size_t channels,
                                  uint32_t sample_rate,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    const auto* s = static_cast<const int16_t*>(samples);
    std::lock_guard<std::mutex> lock(mutex);
    received.insert(received.end(), s, s + samples_per_channel * channels);
    block_sizes.push_back(samples_per_channel);
    rate = sample_rate;
    channel_count = channels;
    loud += static_cast<size_t>(std::count_if(
        s, s + samples_per_channel * channels,
        [](int16_t v) { return std::abs(static_cast<int>(v)) > 1000; }));
    cv.notify_all();
    return 0;
  }
  void on_recording_state(bool) override {}
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int16_t> received;
  std::vector<size_t> block_sizes;
  uint32_t rate = 0;
  size_t channel_count = 0;
  size_t loud = 0;
};

class NullSink : public AudioDeviceEventObserver {
 public:
  void on_event(int32_t, int32_t, std::unique_ptr<nbr::NBRMessage>&) override {}
};

TEST_F(PulseHalTest, CapturedToneReachesTransportAtItsFrequencyAndLevel) {
  const std::string fifo = server_.dir() + "/mic.fifo";
  const std::string tone = server_.dir() + "/tone.raw";
  ASSERT_GE(LoadMicrophone("usb_mic", fifo), 0);
  // 1.5 s of 1 kHz at half scale, made by sox.
  ASSERT_EQ(0, server_.Run({"sox", "-n", "-r", "48000", "-c", "1", "-b", "16",
                            "-e", "signed-integer", "-t", "raw", tone, "synth",
                            "1.5", "sine", "1000", "vol", "0.5"}));
  ASSERT_TRUE(WaitFor([] { return GetAudioDeviceID("usb_mic") != 0; }));

  AudioDeviceParameters config;
  NullSink sink;
  AudioDeviceBuffer buffer(nullptr);
  ToneInput input;
  buffer.attach_audio_input(&input);
  AudioRecordAUMac recorder(&config, &sink, std::make_shared<CoreAudioApi>());
  recorder.attach_audio_buffer(&buffer);
  ASSERT_EQ(
      0, recorder.set_device(1, std::to_string(GetAudioDeviceID("usb_mic"))));
  ASSERT_EQ(0, recorder.start(1));

  // The microphone's feed: the tone written into the source's FIFO.
  std::ifstream in(tone, std::ios::binary);
  const std::vector<char> pcm((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
  ASSERT_EQ(1.5 * 48000 * 2, static_cast<double>(pcm.size()));
  const int fd = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  size_t written = 0;
  while (written < pcm.size()) {
    const ssize_t n = write(fd, pcm.data() + written, pcm.size() - written);
    ASSERT_GT(n, 0);
    written += static_cast<size_t>(n);
  }
  close(fd);

  {
    std::unique_lock<std::mutex> lock(input.mutex);
    ASSERT_TRUE(
        input.cv.wait_for(lock, kPeerWait, [&] { return input.loud >= 48000; }))
        << "captured loud samples: " << input.loud;
  }
  ASSERT_EQ(0, recorder.stop(1));
  std::lock_guard<std::mutex> lock(input.mutex);
  EXPECT_EQ(48000u, input.rate);
  EXPECT_EQ(1u, input.channel_count);
  EXPECT_TRUE(std::all_of(input.block_sizes.begin(), input.block_sizes.end(),
                          [](size_t n) { return n == 480; }));
  const ToneMeasure m = MeasureTone(input.received, 48000);
  EXPECT_GE(m.length, 48000u);
  EXPECT_NEAR(1000.0, m.frequency, 10.0);
  EXPECT_NEAR(16384, m.peak, 400);
}

class SineOutput : public AudioOutputTransport {
 public:
  int32_t FillPlayoutData(size_t samples_per_channel,
                          size_t,
                          size_t channels,
                          uint32_t rate,
                          void* buffer,
                          size_t& samples_out,
                          int64_t*,
                          int64_t*,
                          bool) override {
    auto* out = static_cast<int16_t*>(buffer);
    for (size_t i = 0; i < samples_per_channel; ++i, ++n) {
      const double phase = 2 * M_PI * 440.0 * static_cast<double>(n) / rate;
      for (size_t c = 0; c < channels; ++c)
        out[i * channels + c] = static_cast<int16_t>(8000 * std::sin(phase));
    }
    samples_out = samples_per_channel * channels;
    std::lock_guard<std::mutex> lock(mutex);
    produced += samples_per_channel;
    cv.notify_all();
    return 0;
  }
  void on_playout_state(bool) override {}
  uint64_t n = 0;
  std::mutex mutex;
  std::condition_variable cv;
  size_t produced = 0;
};

TEST_F(PulseHalTest, PlayedToneComesBackOnTheMonitor) {
  ASSERT_GE(LoadLoopback("SorlinAudioDevice_UID", "channels=1"), 0);
  ASSERT_TRUE(
      WaitFor([] { return GetAudioDeviceID("SorlinAudioDevice_UID") != 0; }));
  const std::string recorded = server_.dir() + "/monitor.raw";
  const pid_t parecord = server_.Spawn(
      {"parecord", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
       "--device=SorlinAudioDevice_UID.monitor", recorded});
  ASSERT_GT(parecord, 0);
  // parecord is recording once its stream shows up on the server.
  std::string outputs;
  for (int i = 0; i < 500 && outputs.empty(); ++i)
    server_.Pactl({"list", "short", "source-outputs"}, &outputs);
  ASSERT_FALSE(outputs.empty());

  AudioDeviceParameters config;
  NullSink sink;
  AudioDeviceBuffer buffer(nullptr);
  SineOutput output;
  buffer.attach_audio_output(&output);
  AudioRenderAUMac renderer(&config, &sink, std::make_shared<CoreAudioApi>());
  renderer.attach_audio_buffer(&buffer);
  ASSERT_EQ(0,
            renderer.set_device(
                0, std::to_string(GetAudioDeviceID("SorlinAudioDevice_UID"))));
  ASSERT_EQ(0, renderer.start(0));
  {
    std::unique_lock<std::mutex> lock(output.mutex);
    ASSERT_TRUE(output.cv.wait_for(lock, kPeerWait,
                                   [&] { return output.produced >= 96000; }));
  }
  // Let what was written play out before parecord stops: the server has
  // taken it once the stream is drained by stopping.
  ASSERT_EQ(0, renderer.stop(0));
  PulseTestServer::Interrupt(parecord);

  std::ifstream in(recorded, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  memcpy(samples.data(), bytes.data(), samples.size() * 2);
  const ToneMeasure m = MeasureTone(samples, 48000);
  EXPECT_GE(m.length, 48000u) << "recorded samples: " << samples.size();
  EXPECT_NEAR(440.0, m.frequency, 5.0);
  EXPECT_NEAR(8000, m.peak, 200);
}

class ScreenTransport : public AudioInputTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t frames,
                                  size_t,
                                  size_t channels,
                                  uint32_t,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    const auto* s = static_cast<const int16_t*>(samples);
    std::lock_guard<std::mutex> lock(mutex);
    int peak = 0;
    for (size_t i = 0; i < frames; ++i) {
      left.push_back(s[i * channels]);
      peak = std::max(peak, std::abs(static_cast<int>(s[i * channels])));
    }
    peaks.push_back(peak);
    cv.notify_all();
    return 0;
  }
  void on_recording_state(bool) override {}
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int16_t> left;
  std::vector<int> peaks;  // per callback
};

class ScreenMessages : public AudioScreenMessageSink {
 public:
  void on_screen_device_message(std::unique_ptr<nbr::NBRMessage>) override {}
};

TEST_F(PulseHalTest, PlayedAudioReachesScreenCaptureAfterTheFadeIn) {
  ASSERT_GE(LoadLoopback(kSorlinAudioDeviceUid), 0);
  ASSERT_EQ(0, server_.Pactl({"set-default-sink", kSorlinAudioDeviceUid}));
  ASSERT_TRUE(
      WaitFor([] { return GetAudioDeviceID(kSorlinAudioDeviceUid) != 0; }));
  const std::string tone = server_.dir() + "/screen.wav";
  ASSERT_EQ(0, server_.Run({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16",
                            tone, "synth", "4", "sine", "1000", "vol", "0.5"}));

  ScreenMessages messages;
  ScreenTransport transport;
  VexoAudioScreenDeviceMac device;
  device.SetEventSink(&messages);
  device.set_audio_transport(&transport);
  const std::string guid = kSorlinAudioDeviceUid;
  device.SetDeviceGuid(guid.c_str());
  ASSERT_EQ(0, device.StartCapture());
  // Whatever plays on the default output (the loopback) is captured.
  const pid_t paplay = server_.Spawn({"paplay", tone});
  ASSERT_GT(paplay, 0);
  {
    std::unique_lock<std::mutex> lock(transport.mutex);
    ASSERT_TRUE(transport.cv.wait_for(lock, kPeerWait,
                                      [&] {
                                        return transport.peaks.size() >= 250 &&
                                               transport.peaks.back() > 15000;
                                      }))
        << "callbacks: " << transport.peaks.size();
  }
  EXPECT_EQ(0, device.StopCapture());
  PulseTestServer::Interrupt(paplay);
  std::lock_guard<std::mutex> lock(transport.mutex);
  // The first 50 callbacks are silent whatever plays.
  for (size_t i = 0; i < 50; ++i)
    ASSERT_EQ(0, transport.peaks[i]) << i;
  // After the fade-in the tone arrives at its frequency and level.
  const size_t from = 150 * 480;
  const ToneMeasure m = MeasureTone(
      std::vector<int16_t>(transport.left.begin() + from, transport.left.end()),
      48000);
  EXPECT_NEAR(1000.0, m.frequency, 10.0);
  EXPECT_NEAR(16384, m.peak, 400);
}

class EventLog : public AudioDeviceEventObserver {
 public:
  void on_event(int32_t key,
                int32_t,
                std::unique_ptr<nbr::NBRMessage>& message) override {
    std::lock_guard<std::mutex> lock(mutex);
    int32_t volume = -1;
    if (message)
      volume =
          static_cast<int32_t>(message->fields().get_int(2016).value_or(-1));
    events.emplace_back(key, volume);
    cv.notify_all();
  }
  // Waits for an event `key` (with `volume` unless -1) after the first
  // `from` events.
  bool WaitFor(int32_t key, int32_t volume = -1, size_t from = 0) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, kPeerWait, [&] {
      for (size_t i = from; i < events.size(); ++i) {
        if (events[i].first == key &&
            (volume == -1 || events[i].second == volume))
          return true;
      }
      return false;
    });
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return events.size();
  }
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<int32_t, int32_t>> events;
};

TEST_F(PulseHalTest, PactlChangesGiveDeviceEvents) {
  ASSERT_GE(LoadLoopback("SorlinAudioDevice_UID"), 0);
  ASSERT_TRUE(
      WaitFor([] { return GetAudioDeviceID("SorlinAudioDevice_UID") != 0; }));
  auto proxy = CAudioEventListenerProxy::Create();
  ASSERT_EQ(0, proxy->init());
  EventLog log;
  ASSERT_EQ(0, proxy->add_event_observer(&log));
  ASSERT_EQ(0, proxy->register_system_notification(true));

  const struct {
    std::vector<std::string> pactl;
    std::vector<int32_t> events;
  } steps[] = {
      {{"load-module", "module-pipe-source", "source_name=mic2",
        "file=" + server_.dir() + "/mic2.fifo", "rate=48000", "channels=1"},
       {5102}},
      {{"load-module", "module-null-sink", "sink_name=spk2"}, {5102, 5106}},
      // The server may have picked a new device as default already: the
      // switches back and forth are changes for sure.
      {{"set-default-sink", "spk2"}, {}},
      {{"set-default-sink", "SorlinAudioDevice_UID"}, {5104}},
      {{"set-default-sink", "spk2"}, {5104}},
      {{"set-default-source", "mic2"}, {}},
      {{"set-default-source", "SorlinAudioDevice_UID.monitor"}, {5000}},
      {{"set-default-source", "mic2"}, {5000}},
      {{"unload-module", "module-pipe-source"}, {5103}},
  };
  for (const auto& step : steps) {
    const size_t from = log.size();
    std::string ignored;
    ASSERT_EQ(0, server_.Pactl(step.pactl, &ignored)) << step.pactl[0];
    for (int32_t key : step.events)
      EXPECT_TRUE(log.WaitFor(key, -1, from)) << step.pactl[0] << " " << key;
  }

  // Volume changes of watched devices: 50 % is level 128.
  const std::string speaker =
      std::to_string(GetAudioDeviceID("SorlinAudioDevice_UID"));
  ASSERT_EQ(0, proxy->register_playout_sound_notification(speaker, true));
  ASSERT_EQ(0, proxy->register_record_sound_notification(speaker, true));
  size_t from = log.size();
  ASSERT_EQ(0,
            server_.Pactl({"set-sink-volume", "SorlinAudioDevice_UID", "50%"}));
  EXPECT_TRUE(log.WaitFor(5111, 128, from));
  from = log.size();
  ASSERT_EQ(0, server_.Pactl({"set-source-volume",
                              "SorlinAudioDevice_UID.monitor", "50%"}));
  EXPECT_TRUE(log.WaitFor(5110, 128, from));

  from = log.size();
  ASSERT_EQ(0, server_.Pactl({"unload-module", "module-null-sink"}));
  EXPECT_TRUE(log.WaitFor(5107, -1, from));
  EXPECT_TRUE(log.WaitFor(5103, -1, from));
  proxy->register_playout_sound_notification(speaker, false);
  proxy->register_record_sound_notification(speaker, false);
  proxy->register_system_notification(false);
  proxy->remove_event_observer(&log);
  proxy->uninit();
}

TEST(PulseHalNoServerTest, NoDevicesAndNoHang) {
  PulseCoreAudioHal backend("unix:/nonexistent/vexo/native");
  CoreAudioHalBackend* previous = SetCoreAudioHalBackend(&backend);
  EXPECT_FALSE(backend.Connected());
  std::vector<std::string> list = {"stale"};
  EXPECT_NE(0, GetRecordDeviceUids(&list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(0u, GetAudioDeviceID("mic-uid"));
  EXPECT_EQ("", GetDeviceUid(10));
  const AudioObjectPropertyAddress devices = {
      kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0};
  UInt32 size = 0;
  EXPECT_EQ(kAudioHardwareNotRunningError,
            AudioObjectGetPropertyDataSize(kAudioObjectSystemObject, &devices,
                                           0, nullptr, &size));
  // A capture device over it fails to start, without a crash.
  AudioDeviceParameters config;
  NullSink sink;
  AudioRecordAUMac recorder(&config, &sink, std::make_shared<CoreAudioApi>());
  EXPECT_NE(0, recorder.start(1));
  EXPECT_FALSE(recorder.is_recording());
  SetCoreAudioHalBackend(previous);
}

}  // namespace
}  // namespace vexo
