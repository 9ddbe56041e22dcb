"""Private CA and server certificate, made once per state folder with the openssl CLI."""

import os
import secrets
import subprocess
import tempfile
from pathlib import Path

CA_DAYS = 3660
SERVER_DAYS = 3650  # a little shorter than the CA, so the leaf never outlives its issuer

# Self-contained so the host's openssl.cnf (which differs between distributions)
# cannot change what we get. orvo.test names the service behind a test's
# forward proxy, which alone knows where it is.
OPENSSL_CONFIG = """\
[req]
distinguished_name = dn
prompt = no
[dn]
CN = fake-orvo
[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, DNS:orvo.test, IP:127.0.0.1, IP:127.0.0.2
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid, issuer
"""


class CertificateError(RuntimeError):
    pass


class Certificates:
    def __init__(self, state_dir: Path):
        self.ca_key = state_dir / "ca-key.pem"
        self.ca = state_dir / "ca.pem"
        self.server_key = state_dir / "server-key.pem"
        self.server = state_dir / "server.pem"


def _openssl(*args, cwd):
    try:
        done = subprocess.run(["openssl", *args], cwd=cwd, capture_output=True, text=True)
    except FileNotFoundError:
        raise CertificateError("the openssl command is needed to make certificates") from None
    if done.returncode != 0:
        raise CertificateError(f"openssl {args[0]} failed: {done.stderr.strip()}")


def _still_valid(cert: Path) -> bool:
    # A day of margin: a certificate that expires during a test run is no better.
    done = subprocess.run(["openssl", "x509", "-noout", "-checkend", "86400", "-in", str(cert)],
                          capture_output=True)
    return done.returncode == 0


def _new_key(path: Path, cwd):
    _openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
             "-out", str(path), cwd=cwd)
    os.chmod(path, 0o600)


def ensure_certificates(state_dir: Path) -> Certificates:
    """Reuse the state folder's certificates, making whatever is missing or expiring.

    The CA survives as long as it can, since clients may already trust it; the
    server certificate is remade under it when needed.
    """
    certs = Certificates(state_dir)
    ca_ok = certs.ca.exists() and certs.ca_key.exists() and _still_valid(certs.ca)
    server_ok = (ca_ok and certs.server.exists() and certs.server_key.exists()
                 and _still_valid(certs.server))
    if server_ok:
        return certs

    old_umask = os.umask(0o077)
    try:
        # Build in a scratch folder inside the state folder, then move into place,
        # so an interrupted run never leaves half-written files to be "reused".
        with tempfile.TemporaryDirectory(dir=state_dir, prefix=".certs-") as tmp:
            work = Path(tmp)
            (work / "openssl.cnf").write_text(OPENSSL_CONFIG)
            serial = "0x" + secrets.token_hex(8)
            if not ca_ok:
                _new_key(work / "ca-key.pem", work)
                _openssl("req", "-new", "-x509", "-config", "openssl.cnf", "-extensions", "ca_ext",
                         "-key", "ca-key.pem", "-subj", "/CN=fake-orvo test CA", "-sha256",
                         "-days", str(CA_DAYS), "-set_serial", "0x" + secrets.token_hex(8),
                         "-out", "ca.pem", cwd=work)
                ca_key, ca_cert = work / "ca-key.pem", work / "ca.pem"
            else:
                ca_key, ca_cert = certs.ca_key, certs.ca
            _new_key(work / "server-key.pem", work)
            _openssl("req", "-new", "-config", "openssl.cnf", "-key", "server-key.pem",
                     "-subj", "/CN=localhost", "-out", "server.csr", cwd=work)
            _openssl("x509", "-req", "-in", "server.csr", "-CA", str(ca_cert), "-CAkey", str(ca_key),
                     "-set_serial", serial, "-days", str(SERVER_DAYS), "-sha256",
                     "-extfile", "openssl.cnf", "-extensions", "server_ext",
                     "-out", "server.pem", cwd=work)
            if not ca_ok:
                os.replace(work / "ca-key.pem", certs.ca_key)
                os.replace(work / "ca.pem", certs.ca)
            os.replace(work / "server-key.pem", certs.server_key)
            os.replace(work / "server.pem", certs.server)
    finally:
        os.umask(old_umask)
    for cert in (certs.ca, certs.server):
        os.chmod(cert, 0o644)
    return certs


# Server certificates a client must refuse, each wrong in one way only, for the
# tests of certificate checking. All use the server key; made afresh on every
# start (no key generation, so it is quick) and never trusted through ca.pem.
BAD_KINDS = ("self-signed", "expired", "wrong-host")

BAD_CONFIG = """\
[req]
distinguished_name = dn
prompt = no
[dn]
CN = localhost
[self_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1, IP:127.0.0.2
subjectKeyIdentifier = hash
[elsewhere_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:elsewhere.invalid
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid, issuer
[ca]
default_ca = issuer
[issuer]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any_name
unique_subject = no
copy_extensions = none
[any_name]
commonName = supplied
"""


def ensure_bad_certificate(state_dir: Path, certs: Certificates, kind) -> Path:
    """The server certificate of one of BAD_KINDS, for the server key; its path."""
    if kind not in BAD_KINDS:
        raise CertificateError(f"unknown certificate kind {kind!r}")
    target = state_dir / f"server-{kind}.pem"
    with tempfile.TemporaryDirectory(dir=state_dir, prefix=".bad-cert-") as tmp:
        work = Path(tmp)
        (work / "openssl.cnf").write_text(BAD_CONFIG)
        key, ca_cert, ca_key = str(certs.server_key), str(certs.ca), str(certs.ca_key)
        if kind == "self-signed":
            # Names the right hosts, issued by nobody the client trusts.
            _openssl("req", "-new", "-x509", "-config", "openssl.cnf", "-extensions", "self_ext",
                     "-key", key, "-sha256", "-days", str(SERVER_DAYS),
                     "-set_serial", "0x" + secrets.token_hex(8), "-out", "leaf.pem", cwd=work)
        elif kind == "expired":
            # Our CA and the right hosts, but its validity ended long ago; only
            # `openssl ca` can set dates in the past.
            _openssl("req", "-new", "-config", "openssl.cnf", "-key", key, "-out", "leaf.csr", cwd=work)
            (work / "index.txt").write_text("")
            (work / "serial").write_text(secrets.token_hex(8).upper() + "\n")
            _openssl("ca", "-batch", "-config", "openssl.cnf", "-cert", ca_cert, "-keyfile", ca_key,
                     "-in", "leaf.csr", "-out", "leaf.pem", "-notext",
                     "-startdate", "20200101000000Z", "-enddate", "20200201000000Z",
                     "-extfile", str(work / "openssl.cnf"), "-extensions", "self_ext", cwd=work)
        else:
            # Our CA and valid, but for another host name.
            _openssl("req", "-new", "-config", "openssl.cnf", "-key", key, "-subj", "/CN=elsewhere.invalid",
                     "-out", "leaf.csr", cwd=work)
            _openssl("x509", "-req", "-in", "leaf.csr", "-CA", ca_cert, "-CAkey", ca_key,
                     "-set_serial", "0x" + secrets.token_hex(8), "-days", str(SERVER_DAYS), "-sha256",
                     "-extfile", "openssl.cnf", "-extensions", "elsewhere_ext", "-out", "leaf.pem", cwd=work)
        os.replace(work / "leaf.pem", target)
    os.chmod(target, 0o644)
    return target
