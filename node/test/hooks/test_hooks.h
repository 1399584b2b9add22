// The export "__test" of the add-on's test build (never packaged): a fake
// engine thread that calls the video object's handlers, observers and sinks
// with chosen arguments and synthetic frames, and the bridge's counters.
#ifndef NODE_TEST_HOOKS_TEST_HOOKS_H_
#define NODE_TEST_HOOKS_TEST_HOOKS_H_

#include <napi.h>

// The object of test functions:
//   call(video, name, ...args): runs the handler `name` with `args` on a
//     native thread and waits for it (texts may be null; 64-bit fields of
//     records may be BigInts).
//   start(video, steps): runs the steps on one native thread, in order, and
//     returns at once; a step is {call, args, count}, {video: operation, width,
//     height, count, room, user, pad, intervalUs}, {sink: stream id, width,
//     height, count} or {audio: operation, rate, channels, samples, count,
//     muted}. done(): whether every started thread has finished; join().
//   liveFrames(), liveClosures(), drops(video), pending(video),
//   mostPending(video), sinkIds(video), failHandOvers(video, count).
Napi::Object VexoNodeTestHooks(Napi::Env env);

#endif  // NODE_TEST_HOOKS_TEST_HOOKS_H_
