// Cost of local recording into MP4 through the muxer manager: CPU µs per
// video frame (H.264, 640x360 and 1920x1080, 15 fps, 4 s) and per AAC unit
// (48 kHz stereo), beside `ffmpeg -c copy -f mp4` of the same files in the
// same run (the CPU time of the ffmpeg process, start-up included, per
// frame); and ns per push of a key frame and of a delta frame into a
// running recording. The input files are made with ffmpeg at start-up.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "bench/common/peer_process.h"
#include "benchmark/benchmark.h"
#include "engine/media_manager/rtc_media_muxer_manager.h"
#include "engine/media_manager/rtc_media_stream_context_manager.h"
#include "tests/engine/media_manager/recording_fixtures.h"

namespace {

using vexo::RecordingRequest;
using vexo::RtcMediaMuxerManager;
using vexo::recording_test::AccessUnit;
using vexo::recording_test::ReadFile;
using vexo::recording_test::SplitAccessUnits;
using vexo::recording_test::SplitAdtsFrames;
using vexo::recording_test::TempDir;
using vexo::recording_test::TestAudioFrame;
using vexo::recording_test::TestVideoFrame;

struct Inputs {
  TempDir dir;
  std::string small_path;
  std::string large_path;
  std::string audio_path;
  std::vector<AccessUnit> small;
  std::vector<AccessUnit> large;
  std::vector<std::vector<uint8_t>> audio;
};

void MakeInputs(Inputs* in) {
  in->small_path = in->dir.path() + "/small.h264";
  in->large_path = in->dir.path() + "/large.h264";
  in->audio_path = in->dir.path() + "/audio.aac";
  std::string out;
  const std::string video =
      "ffmpeg -v error -y -f lavfi -i testsrc2=size=%s:rate=15 -t 4 "
      "-c:v libx264 -g 15 -bf 0 -f h264 '%s'";
  char command[1024];
  std::snprintf(command, sizeof(command), video.c_str(), "640x360",
                in->small_path.c_str());
  TempDir::RunCommand(command, &out);
  std::snprintf(command, sizeof(command), video.c_str(), "1920x1080",
                in->large_path.c_str());
  TempDir::RunCommand(command, &out);
  TempDir::RunCommand(
      "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 "
      "-t 4 -ac 2 -c:a aac -f adts '" +
          in->audio_path + "'",
      &out);
  in->small = SplitAccessUnits(ReadFile(in->small_path), 1);
  in->large = SplitAccessUnits(ReadFile(in->large_path), 1);
  in->audio = SplitAdtsFrames(ReadFile(in->audio_path));
}

Inputs& GetInputs() {
  static Inputs inputs;
  static const bool made = (MakeInputs(&inputs), true);
  (void)made;
  return inputs;
}

// A manager with a local main stream, over an engine that has no bus (the
// records go nowhere).
struct Recorder {
  Recorder() : engine(987650001) {
    auto d = std::make_shared<vexo::audio_tracks::MediaStreamDescription>();
    d->room_id = "bench";
    d->stream_id = "main";
    streams.AddLocalStreamContext(d);
    manager = std::make_unique<RtcMediaMuxerManager>(engine, &streams);
    manager->Init();
  }
  ~Recorder() { manager->Shutdown(); }
  void Start(const std::string& directory, int type) {
    RecordingRequest request;
    request.stream_index = 0;
    request.directory = directory;
    request.file_type = 1;
    request.recording_type = type;
    manager->StartRecording(request);
  }

  vexo::EngineContextRef engine;
  vexo::RTCMediaSteramContextManager streams;
  std::unique_ptr<RtcMediaMuxerManager> manager;
};

void RemoveFiles(const TempDir& dir) {
  for (const std::string& file : dir.Files())
    std::remove(file.c_str());
}

// One whole recording of a video file per iteration.
void BM_RecordVideoMp4(benchmark::State& state) {
  const Inputs& in = GetInputs();
  const std::vector<AccessUnit>& units =
      state.range(0) == 0 ? in.small : in.large;
  const int width = state.range(0) == 0 ? 640 : 1920;
  const int height = state.range(0) == 0 ? 360 : 1080;
  TempDir out;
  Recorder recorder;
  for (auto _ : state) {
    recorder.Start(out.path(), 1);
    for (const AccessUnit& unit : units) {
      TestVideoFrame frame(&unit.data, 1, unit.key, width, height);
      recorder.manager->OnRecordingVideoFrame(0, frame);
    }
    recorder.manager->StopRecording(0);
    state.PauseTiming();
    RemoveFiles(out);
    state.ResumeTiming();
  }
  state.counters["cpu_per_frame"] =
      benchmark::Counter(static_cast<double>(units.size()),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecordVideoMp4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One whole audio-only recording per iteration.
void BM_RecordAudioMp4(benchmark::State& state) {
  const Inputs& in = GetInputs();
  TempDir out;
  Recorder recorder;
  for (auto _ : state) {
    recorder.Start(out.path(), 0);
    for (const auto& unit : in.audio) {
      TestAudioFrame frame(&unit);
      recorder.manager->OnEncodedAudioFrame(0, frame);
    }
    recorder.manager->StopRecording(0);
    state.PauseTiming();
    RemoveFiles(out);
    state.ResumeTiming();
  }
  state.counters["cpu_per_unit"] =
      benchmark::Counter(static_cast<double>(in.audio.size()),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecordAudioMp4)->Unit(benchmark::kMillisecond);

// `ffmpeg -c copy -f mp4` of the same input (0 640x360, 1 1920x1080, 2 the
// AAC file); the iteration time is the CPU time of the ffmpeg process.
// Range 3 runs `ffmpeg -version` only: the process start-up in those times.
void BM_FfmpegCopyMp4(benchmark::State& state) {
  const Inputs& in = GetInputs();
  const std::string& input = state.range(0) == 0   ? in.small_path
                             : state.range(0) == 1 ? in.large_path
                                                   : in.audio_path;
  const size_t units = state.range(0) == 0   ? in.small.size()
                       : state.range(0) == 1 ? in.large.size()
                       : state.range(0) == 2 ? in.audio.size()
                                             : 1;
  TempDir out;
  const std::string output = out.path() + "/copy.mp4";
  for (auto _ : state) {
    const double before = vexo_bench::ChildrenCpuSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
      if (state.range(0) == 3) {
        if (!std::freopen("/dev/null", "w", stdout))
          _exit(126);
        execlp("ffmpeg", "ffmpeg", "-version", static_cast<char*>(nullptr));
      } else {
        execlp("ffmpeg", "ffmpeg", "-v", "error", "-y", "-i", input.c_str(),
               "-c", "copy", "-f", "mp4", output.c_str(),
               static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    state.SetIterationTime(vexo_bench::ChildrenCpuSeconds() - before);
  }
  state.counters["cpu_per_unit"] =
      benchmark::Counter(static_cast<double>(units),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_FfmpegCopyMp4)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One push of a 640x360 key frame (range 1) or delta frame (range 0) into
// a running recording; the recording restarts every 1000 pushes.
void BM_PushVideoFrame(benchmark::State& state) {
  const Inputs& in = GetInputs();
  const AccessUnit& key = in.small[0];
  const AccessUnit& delta = in.small[1];
  const bool push_key = state.range(0) == 1;
  TempDir out;
  Recorder recorder;
  recorder.Start(out.path(), 1);
  TestVideoFrame first(&key.data, 1, true, 640, 360);
  recorder.manager->OnRecordingVideoFrame(0, first);
  TestVideoFrame frame(push_key ? &key.data : &delta.data, 1, push_key, 640,
                       360);
  int pushed = 0;
  for (auto _ : state) {
    recorder.manager->OnRecordingVideoFrame(0, frame);
    if (++pushed == 1000) {
      state.PauseTiming();
      pushed = 0;
      recorder.manager->StopRecording(0);
      RemoveFiles(out);
      recorder.Start(out.path(), 1);
      recorder.manager->OnRecordingVideoFrame(0, first);
      state.ResumeTiming();
    }
  }
  recorder.manager->StopRecording(0);
}
BENCHMARK(BM_PushVideoFrame)->Arg(0)->Arg(1);

}  // namespace
