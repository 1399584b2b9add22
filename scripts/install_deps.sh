#!/usr/bin/env bash
# Installs the Debian packages that building and running the framework and the
# sample program need; with --tests also those of the tests, benchmarks and
# fuzz targets. Idempotent and non-interactive; returns at once when
# everything is present.
#   install_deps.sh [--tests]
set -euo pipefail

# What building the framework, the sample program and the local test service
# needs.
PACKAGES=(
  # Toolchain and build.
  build-essential cmake ninja-build pkg-config ccache git
  # The fast linker.
  mold
  # TLS, DTLS, certificates and digests.
  libssl-dev
  # Boost.Asio and Boost.System: I/O of the HTTPS client (configuration requests).
  libboost-dev libboost-system-dev
  # JSON documents.
  libjsoncpp-dev
  # Graph documents of the effect core (header-only).
  nlohmann-json3-dev
  # Compression.
  zlib1g-dev
  # Zip archives of the log SDK's upload jobs.
  libminizip-dev
  # The log SDK's upload websocket client (header-only, over Boost.Asio).
  libwebsocketpp-dev
  # Protocol buffers: protoc and the lite runtime of the log SDK's messages.
  protobuf-compiler libprotobuf-dev
  # Pixel conversion, cropping and scaling.
  libyuv-dev
  # High-quality scaling filters of the frame helpers.
  libswscale-dev
  # Still-image decoding of the image loader (PNG, JPEG, GIF), video decoding.
  libavcodec-dev libavutil-dev
  # Demuxing, muxing (recordings) and resampling of audio files.
  libavformat-dev libswresample-dev
  # SRTP library of the SRTP sessions.
  libsrtp2-dev
  # Userland SCTP stack: the association of the SCTP data channels.
  libusrsctp-dev
  # Sound server client library (the Core Audio stand-in's devices).
  libpulse-dev
  # sd-bus of libsystemd: sleep and wake from the login manager over D-Bus.
  libsystemd-dev
  # Opus library.
  libopus-dev
  # Software H.264 encoders of the send side (OpenH264 and x264).
  libopenh264-dev libx264-dev
  # X11 client libraries of screen and window capture.
  libx11-dev libxrandr-dev libxcomposite-dev libxext-dev libxfixes-dev
  # Case-insensitive text comparison of the session-description layer.
  libabsl-dev
  # KISS FFT (float build): the real FFT of the voice library's STFT objects.
  libkissfft-dev
  # easylogging++ (MIT): the effect core's log, compiled into the effects
  # library from its single source file.
  libeasyloggingpp-dev
  # EGL and desktop OpenGL (glvnd) of the video effect engine's off-screen
  # context, and Mesa's drivers that answer them (surfaceless llvmpipe).
  libegl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
  # The Objective-C API (sdk/objc): clang compiles its Objective-C++ against
  # GNUstep base (brings gnustep-make and gobjc) on GCC's Objective-C runtime
  # (libobjc-12-dev), with blocks from BlocksRuntime.
  clang-14 libobjc-12-dev libgnustep-base-dev libblocksruntime-dev
)

# What the tests, benchmarks and fuzz targets need besides (--tests).
TEST_PACKAGES=(
  # The formatter the style test runs.
  clang-format-14
  # Test scripts (export check) run with Debian's Python.
  python3
  # Protocol-buffers oracle of the log SDK's message tests (classes made by
  # protoc --python_out).
  python3-protobuf
  # The report server of the log SDK's upload tests (a wss server) and the
  # archive check of its upload job tests.
  python3-websockets unzip
  # Tests and benchmarks.
  libgtest-dev libgmock-dev libbenchmark-dev
  # openssl s_server and the certificate tools of the TLS tests.
  openssl
  # gnutls-serv and gnutls-cli: the second DTLS-SRTP peer of the DTLS
  # transport tests.
  gnutls-bin
  # HTTP and SOCKS5 proxies the proxy-socket tests start on 127.0.0.1.
  squid dante-server
  # The web server the HTTP client tests start on 127.0.0.1 (statuses,
  # downloads, echo of bodies and headers), and libcurl, the HTTP client
  # benchmark's baseline.
  nginx libnginx-mod-http-echo libcurl4-openssl-dev
  # Network namespaces of the network-enumeration tests (ip netns).
  iproute2
  # The private message bus and the python3 stand-in of the login manager
  # that the sleep and wake tests run (dbus-daemon, python3-dbus).
  dbus python3-dbus
  # nft: the masquerading NAT between network namespaces of the NAT prober
  # tests.
  nftables
  # Oracles of the ICMP traceroute and pinger tests: traceroute -I -n for hop
  # addresses, ping -c for round trips.
  traceroute iputils-ping
  # SRTP oracles of the SRTP tests: AES counter-mode packets built with
  # python3-cryptography, packets protected and unprotected by pylibsrtp.
  python3-cryptography python3-pylibsrtp
  # The sound server and its command-line clients that the device tests start
  # on a private socket.
  pulseaudio pulseaudio-utils
  # libFuzzer runtime for the fuzz targets built with clang.
  libfuzzer-14-dev
  # Reference media for tests.
  ffmpeg
  # The virtual X server the screen capture tests start on a free display.
  xvfb
  # Dissects the RTP and RTCP packets the RTP/RTCP tests build and analyses RTP
  # streams against the receive statistics (tshark, text2pcap).
  tshark
  # Peer of the RTP/RTCP tests: packets built and read by aiortc's classes.
  python3-aiortc
  # Baselines of the RTP/RTCP benchmark (GStreamer RTP buffer, libavformat RTP muxer).
  libgstreamer-plugins-base1.0-dev
  # libavfilter's amix: the baseline of the aux mixing benchmark.
  libavfilter-dev
  # RTP payloader oracles: gst-launch-1.0, rtph264pay/rtph265pay and their
  # depayloaders, rtpstreampay/rtpstreamdepay (good), h264parse/h265parse (bad).
  gstreamer1.0-tools gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  # libFuzzer builds of the parsers (CC=clang CXX=clang++ -DVEXO_FUZZ=ON).
  clang-14
  # H.265 encoder that made the VexoVC1 decoder's test streams.
  x265
  # Second H.265 decoder (libde265-dec265), an oracle of the VexoVC1 picture tests.
  libde265-examples
  # Speech for the in-band FEC tests of the audio payload inspection.
  espeak-ng
  # Real peer of the SDP tests: headless Chromium's offers.
  chromium
  # Node.js, for npm's SDP parser beside ours in the SDP tests.
  nodejs
  # Peer jitter buffer of the audio jitter buffer benchmark.
  libspeexdsp-dev
  # Peer of the voice quality benchmark (gain control, voice detection).
  libwebrtc-audio-processing-dev
  # STUN/TURN server (turnserver, turnutils_uclient), real peer of the ICE port tests.
  coturn
  # Python ICE agent, real peer of the connectivity-check tests.
  python3-aioice
  # Reed-Solomon oracles of the FEC codec tests: zfec's matrices and parity,
  # ISA-L's erasure-code parity and matrix inversion (tests and benchmark only).
  python3-zfec libisal-dev
  # Tones (sox) and file checks (soxi) of the audio engine's device path and
  # dump tests.
  sox
  # Pitch-shift peer printed beside the music DSP pitch-shift engine in its
  # speech oracle test (rubberband -p; GPL, a test tool only).
  rubberband-cli
  # Oracles of the voice fixed-point routines, resamplers, real FFT, STFT
  # objects, speech model and voice activity detector: soxr's
  # very-high-quality resampling (LGPL, tests and benchmark only) and numpy
  # models. The detector's speech fixture is made by espeak-ng and sox, its
  # benchmark baseline is speexdsp (listed above). scipy checks the designed
  # filters of the voice primitives and the canceller's filter-bank windows.
  libsoxr-dev python3-numpy python3-scipy
  # The node processors: libebur128 (MIT) is the loudness meter's oracle in
  # the tests and its peer in the benchmark; librubberband (GPL) is the
  # time-pitch modifier's peer in the benchmark only, never linked into the
  # libraries.
  libebur128-dev librubberband-dev
  # SOFA reader (BSD) and its MIT KEMAR measurements (libmysofa1): the HRIR
  # table generator of the spatial renderer, which CI reruns, and the
  # renderer's cross-check against ffmpeg's sofalizer filter.
  libmysofa-dev
  # Oracle of the system probe tests: per-thread CPU times, system CPU and
  # memory read by psutil beside the probe's own readings.
  python3-psutil
  # The Node.js add-on (node/): PNG writing of its picture conversion; its
  # tests decode the pictures with ffmpeg (listed above) and run under the
  # system Node.js (nodejs, listed above).
  libpng-dev
  # The CPU load of every core that scripts/load_test.sh runs the tests beside.
  stress-ng
)

missing=()
wanted=("${PACKAGES[@]}")
if [ "${1:-}" = --tests ]; then wanted+=("${TEST_PACKAGES[@]}"); fi
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ "${1:-}" != --tests ]; then exit 0; fi

# npm's SDP parser, pinned, reads the SDP tests' texts beside ours. Debian's
# nodejs comes without npm; other Node.js builds bring their own.
if ! command -v npm >/dev/null 2>&1; then
  $SUDO apt-get install -y --no-install-recommends npm
fi
if ! npm ls -g sdp-transform >/dev/null 2>&1; then
  $SUDO npm install -g sdp-transform@3.0.0
fi
# puppeteer-core, pinned, drives headless Chromium in the offer/answer tests.
if ! npm ls -g puppeteer-core >/dev/null 2>&1; then
  $SUDO npm install -g puppeteer-core@24.10.0
fi
# The Node.js add-on's build and test tools (node-addon-api, cmake-js,
# TypeScript and Node's types), pinned by node/package-lock.json. Installed
# without running the package's own install script: that compiles the add-on,
# which needs the main build first (scripts/test.sh runs it through CTest).
NODE_DIR="$(cd "$(dirname "$0")/.." && pwd)/node"
if [ -f "$NODE_DIR/package-lock.json" ] &&
   ! (cd "$NODE_DIR" && npm ls --depth=0 >/dev/null 2>&1); then
  (cd "$NODE_DIR" && npm ci --ignore-scripts --no-audit --no-fund)
fi
