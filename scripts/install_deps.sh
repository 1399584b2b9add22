#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent and non-interactive; returns at once when everything is present.
set -euo pipefail

PACKAGES=(
  # Toolchain and build.
  build-essential cmake ninja-build pkg-config ccache git
  # The fast linker, and the formatter the style test runs.
  mold clang-format-14
  # Test scripts (export check) run with Debian's Python.
  python3
  # Tests and benchmarks.
  libgtest-dev libgmock-dev libbenchmark-dev
  # TLS, DTLS, certificates and digests.
  libssl-dev openssl
  # gnutls-serv and gnutls-cli: the second DTLS-SRTP peer of the DTLS
  # transport tests.
  gnutls-bin
  # HTTP and SOCKS5 proxies the proxy-socket tests start on 127.0.0.1.
  squid dante-server
  # Network namespaces of the network-enumeration tests (ip netns).
  iproute2
  # nft: the masquerading NAT between network namespaces of the NAT prober
  # tests.
  nftables
  # Boost.Asio and Boost.System: I/O of the HTTPS client (configuration requests).
  libboost-dev libboost-system-dev
  # JSON documents.
  libjsoncpp-dev
  # Graph documents of the effect core (header-only).
  nlohmann-json3-dev
  # Compression.
  zlib1g-dev
  # Pixel conversion, cropping and scaling.
  libyuv-dev
  # High-quality scaling filters of the frame helpers.
  libswscale-dev
  # Still-image decoding of the image loader (PNG, JPEG, GIF).
  libavcodec-dev libavutil-dev
  # SRTP library of the SRTP sessions.
  libsrtp2-dev
  # Userland SCTP stack: the association of the SCTP data channels.
  libusrsctp-dev
  # SRTP oracles of the SRTP tests: AES counter-mode packets built with
  # python3-cryptography, packets protected and unprotected by pylibsrtp.
  python3-cryptography python3-pylibsrtp
  # Sound server client library (the Core Audio stand-in's devices), and the
  # server and its command-line clients that the device tests start on a
  # private socket.
  libpulse-dev pulseaudio pulseaudio-utils
  # Opus library, the oracle of the Tarsi codec tests and benchmark.
  libopus-dev
  # libFuzzer runtime for the fuzz targets built with clang.
  libfuzzer-14-dev
  # Software H.264 encoders of the send side (OpenH264 and x264).
  libopenh264-dev libx264-dev
  # Reference media for tests.
  ffmpeg
  # X11 client libraries of screen and window capture, and the virtual X
  # server the screen capture tests start on a free display.
  libx11-dev libxrandr-dev libxcomposite-dev libxext-dev libxfixes-dev
  xvfb
  # Dissects the RTP and RTCP packets the RTP/RTCP tests build and analyses RTP
  # streams against the receive statistics (tshark, text2pcap).
  tshark
  # Peer of the RTP/RTCP tests: packets built and read by aiortc's classes.
  python3-aiortc
  # Baselines of the RTP/RTCP benchmark (GStreamer RTP buffer, libavformat RTP muxer).
  libgstreamer-plugins-base1.0-dev libavformat-dev
  # Resampling of the audio file reader (48 kHz stereo blocks).
  libswresample-dev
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
  # FFmpeg's HEVC decoder, the baseline of the VexoVC1 decode benchmark.
  libavcodec-dev
  # Speech for the in-band FEC tests of the audio payload inspection.
  espeak-ng
  # Case-insensitive text comparison of the session-description layer.
  libabsl-dev
  # Real peer of the SDP tests: headless Chromium's offers.
  chromium
  # Node.js, for npm's SDP parser beside ours in the SDP tests.
  nodejs
  # Peer jitter buffer of the audio jitter buffer benchmark.
  libspeexdsp-dev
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
)

missing=()
for p in "${PACKAGES[@]}"; do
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
