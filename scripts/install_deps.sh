#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent and non-interactive; returns at once when everything is present.
set -euo pipefail

PACKAGES=(
  # Toolchain and build.
  build-essential cmake ninja-build pkg-config ccache git
  # Tests and benchmarks.
  libgtest-dev libgmock-dev libbenchmark-dev
  # TLS, DTLS, certificates and digests.
  libssl-dev openssl
  # HTTP and SOCKS5 proxies the proxy-socket tests start on 127.0.0.1.
  squid dante-server
  # Network namespaces of the network-enumeration tests (ip netns).
  iproute2
  # JSON documents.
  libjsoncpp-dev
  # Compression.
  zlib1g-dev
  # Pixel conversion, cropping and scaling.
  libyuv-dev
  # High-quality scaling filters of the frame helpers.
  libswscale-dev
  # Reference media for tests.
  ffmpeg
  # Opus codec: oracle of the audio payload inspection tests.
  libopus-dev
  # Speech for the in-band FEC tests of the audio payload inspection.
  espeak-ng
  # Peer jitter buffer of the audio jitter buffer benchmark.
  libspeexdsp-dev
  # RTP stream analysis (tshark, text2pcap) checked against the receive statistics.
  tshark
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
