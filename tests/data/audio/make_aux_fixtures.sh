#!/usr/bin/env bash
# Makes the audio files of the aux stream and file reader tests in the
# folder given as the first argument, from ffmpeg's sine source.
set -euo pipefail
out="$1"
mkdir -p "$out"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
sine() { echo "sine=frequency=$1:sample_rate=$2:duration=$3"; }

# 48 kHz sources: the reader's PCM equals ffmpeg's decode sample for sample.
ff -f lavfi -i "$(sine 440 48000 2)" -ac 2 -c:a pcm_s16le "$out/sine48_stereo.wav"
ff -f lavfi -i "$(sine 440 48000 2)" -c:a pcm_s16le "$out/sine48_mono.wav"
ff -f lavfi -i "$(sine 440 48000 2)" -ac 2 -c:a libmp3lame -b:a 128k "$out/sine48.mp3"
ff -f lavfi -i "$(sine 440 48000 2)" -ac 1 -c:a libmp3lame -b:a 64k "$out/sine48_mono.mp3"
ff -f lavfi -i "$(sine 440 48000 2)" -ac 2 -c:a aac -b:a 128k "$out/sine48.m4a"
ff -f lavfi -i "$(sine 440 48000 2)" -ac 2 -c:a flac "$out/sine48.flac"
ff -f lavfi -i "$(sine 440 48000 2)" -ac 2 -c:a libvorbis "$out/sine48.ogg"
# 44.1 kHz sources: resampled to 48 kHz.
ff -f lavfi -i "$(sine 1000 44100 2)" -ac 2 -c:a pcm_s16le "$out/sine44.wav"
ff -f lavfi -i "$(sine 1000 44100 2)" -ac 2 -c:a libmp3lame -b:a 128k "$out/sine44.mp3"
# Three audio tracks (300, 600 and 900 Hz) in one file.
ff -f lavfi -i "$(sine 300 48000 1)" -f lavfi -i "$(sine 600 48000 1)" \
   -f lavfi -i "$(sine 900 48000 1)" -map 0 -map 1 -map 2 -ac 2 \
   -c:a aac -b:a 96k "$out/three_tracks.m4a"
# Preload limits: 20000 ms and 20001 ms of audio.
ff -f lavfi -i "$(sine 440 48000 20)" -ac 2 -c:a pcm_s16le "$out/len20000.wav"
ff -f lavfi -i "$(sine 440 48000 20.001)" -ac 2 -c:a pcm_s16le "$out/len20001.wav"
# A short file of 250 ms for play counts and ends.
ff -f lavfi -i "$(sine 440 48000 0.25)" -ac 2 -c:a pcm_s16le "$out/short250.wav"
# A playlist whose entry names another file: never followed.
printf '#EXTM3U\n%s\n' "$out/sine48_stereo.wav" > "$out/playlist.m3u8"
# A second 48 kHz tone for the mix oracle.
ff -f lavfi -i "sine=frequency=660:sample_rate=48000:duration=1" -ac 2 -c:a pcm_s16le "$out/tone660.wav"
