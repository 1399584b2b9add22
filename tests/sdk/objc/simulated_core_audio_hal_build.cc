// The simulated Core Audio HAL of the audio device tests, built into the
// Objective-C tests too: their audio engine runs on its scripted devices.
#include "tests/audio/device/simulated_core_audio_hal.cc"  // NOLINT
