#!/usr/bin/env bash
# Makes the certificates of the online file reader tests in the folder
# given as the first argument: a test CA (ca.pem), a server certificate of
# that CA for 127.0.0.1 (server.pem/key), one of that CA for another host
# name only (wronghost.pem/key), and one of an unknown CA for 127.0.0.1
# (untrusted.pem/key).
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
ossl() { openssl "$@" >/dev/null 2>&1; }
ca() {  # name subject
  ossl req -x509 -newkey rsa:2048 -nodes -days 3650 -keyout "$1.key" \
    -out "$1.pem" -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
}
leaf() {  # name ca san
  ossl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" \
    -subj "/CN=$1"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    "$3" > "$1.ext"
  ossl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial \
    -days 3650 -out "$1.pem" -extfile "$1.ext"
}
ca ca "Vexo Test CA"
ca other_ca "Unknown Test CA"
leaf server ca "IP:127.0.0.1,DNS:localhost"
leaf wronghost ca "DNS:wrong.host.test"
leaf untrusted other_ca "IP:127.0.0.1,DNS:localhost"
