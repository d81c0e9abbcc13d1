"""Encrypted session archives: round trips, the archive layout checked with a
plain-Python XChaCha20-Poly1305 twin, tampering with every single byte, keys,
expected ids, hand-made archives and the lifecycle on restore."""

import json
import struct

import pytest

import velkor_anonymize._native as native
from search_configs import EMAIL, NAME, regex_config

KEY = bytes(range(32))
OTHER_KEY = bytes(range(1, 33))
HEADER = 41
TAG = 16
MAX_ARCHIVE = 16_777_273


# ---------------------------------------------------------------- twin
# XChaCha20-Poly1305 written out from RFC 8439 and the XChaCha construction:
# slow and obviously right, so the archive bytes can be checked against the
# standard and hand-made archives can be built.

def _rotl(v, c):
    return ((v << c) & 0xFFFFFFFF) | (v >> (32 - c))


def _quarter(s, a, b, c, d):
    s[a] = (s[a] + s[b]) & 0xFFFFFFFF; s[d] = _rotl(s[d] ^ s[a], 16)
    s[c] = (s[c] + s[d]) & 0xFFFFFFFF; s[b] = _rotl(s[b] ^ s[c], 12)
    s[a] = (s[a] + s[b]) & 0xFFFFFFFF; s[d] = _rotl(s[d] ^ s[a], 8)
    s[c] = (s[c] + s[d]) & 0xFFFFFFFF; s[b] = _rotl(s[b] ^ s[c], 7)


def _rounds(state):
    s = list(state)
    for _ in range(10):
        _quarter(s, 0, 4, 8, 12); _quarter(s, 1, 5, 9, 13)
        _quarter(s, 2, 6, 10, 14); _quarter(s, 3, 7, 11, 15)
        _quarter(s, 0, 5, 10, 15); _quarter(s, 1, 6, 11, 12)
        _quarter(s, 2, 7, 8, 13); _quarter(s, 3, 4, 9, 14)
    return s


_SIGMA = (0x61707865, 0x3320646E, 0x79622D32, 0x6B206574)


def _chacha_block(key, counter, nonce12):
    state = list(_SIGMA) + list(struct.unpack("<8I", key)) + [counter] + \
        list(struct.unpack("<3I", nonce12))
    mixed = _rounds(state)
    return struct.pack("<16I", *((m + s) & 0xFFFFFFFF for m, s in zip(mixed, state)))


def hchacha20(key, nonce16):
    s = _rounds(list(_SIGMA) + list(struct.unpack("<8I", key)) + list(struct.unpack("<4I", nonce16)))
    return struct.pack("<8I", *(s[0:4] + s[12:16]))


def _chacha_xor(key, counter, nonce12, data):
    out = bytearray()
    for i in range(0, len(data), 64):
        block = _chacha_block(key, counter + i // 64, nonce12)
        out += bytes(x ^ y for x, y in zip(data[i:i + 64], block))
    return bytes(out)


def poly1305(key, message):
    r = int.from_bytes(key[:16], "little") & 0x0FFFFFFC0FFFFFFC0FFFFFFC0FFFFFFF
    s = int.from_bytes(key[16:], "little")
    p = (1 << 130) - 5
    acc = 0
    for i in range(0, len(message), 16):
        acc = (acc + int.from_bytes(message[i:i + 16] + b"\x01", "little")) * r % p
    return ((acc + s) & ((1 << 128) - 1)).to_bytes(16, "little")


def _pad16(data):
    return b"\x00" * (-len(data) % 16)


def _mac_data(aad, ciphertext):
    return (aad + _pad16(aad) + ciphertext + _pad16(ciphertext)
            + struct.pack("<QQ", len(aad), len(ciphertext)))


def chacha20_poly1305_seal(key, nonce12, plaintext, aad):
    poly_key = _chacha_block(key, 0, nonce12)[:32]
    ciphertext = _chacha_xor(key, 1, nonce12, plaintext)
    return ciphertext, poly1305(poly_key, _mac_data(aad, ciphertext))


def xchacha_seal(key, nonce24, plaintext, aad):
    return chacha20_poly1305_seal(hchacha20(key, nonce24[:16]), b"\x00" * 4 + nonce24[16:],
                                  plaintext, aad)


def xchacha_open(key, nonce24, ciphertext, tag, aad):
    subkey = hchacha20(key, nonce24[:16])
    nonce12 = b"\x00" * 4 + nonce24[16:]
    poly_key = _chacha_block(subkey, 0, nonce12)[:32]
    assert poly1305(poly_key, _mac_data(aad, ciphertext)) == tag, "tag does not authenticate"
    return _chacha_xor(subkey, 1, nonce12, ciphertext)


def make_archive(plaintext, key=KEY, nonce=bytes(range(100, 124)), version=1, algorithm=1):
    header = b"VLKRSESS" + struct.pack(">IB", version, algorithm) + nonce + \
        struct.pack(">I", len(plaintext) + TAG)
    ciphertext, tag = xchacha_seal(key, nonce, plaintext, header)
    return header + ciphertext + tag


SUNSCREEN = (b"Ladies and Gentlemen of the class of '99: If I could offer you only one tip "
             b"for the future, sunscreen would be it.")


def test_twin_matches_published_vectors():
    # HChaCha20 and the ChaCha20-Poly1305 AEAD vectors of their standards.
    assert hchacha20(bytes(range(32)), bytes.fromhex("000000090000004a0000000031415927")) == \
        bytes.fromhex("82413b4227b27bfed30e42508a877d73a0f9e4d58a74a853c12ec41326d3ecdc")
    key = bytes(range(0x80, 0xA0))
    aad = bytes.fromhex("50515253c0c1c2c3c4c5c6c7")
    ciphertext, tag = chacha20_poly1305_seal(key, bytes.fromhex("070000004041424344454647"),
                                             SUNSCREEN, aad)
    assert ciphertext[:16] == bytes.fromhex("d31a8d34648e60db7b86afbc53ef7ec2")
    assert tag == bytes.fromhex("1ae10b594f09e26a7e902ecbd0600691")
    _, xtag = xchacha_seal(key, bytes(range(0x40, 0x58)), SUNSCREEN, aad)
    assert xtag == bytes.fromhex("c0875924c1c7987947deafd8780acf49")


# ---------------------------------------------------------------- fixtures

@pytest.fixture(scope="module")
def search():
    return native.PreparedSearch(regex_config(EMAIL, NAME))


@pytest.fixture
def session(search):
    s = search.create_redaction_session("case_7")
    s.redact_static_entities_json("Anna Berg <anna@example.com> and Zoë Ångström", None)
    return s


def restore(search, archive, key=KEY, session_id="case_7", observed=None):
    return search.restore_encrypted_redaction_session(archive, key, session_id, observed)


def raises(message, call):
    with pytest.raises(ValueError) as info:
        call()
    assert str(info.value) == message
    return info.value


# ---------------------------------------------------------------- round trips

def test_archive_round_trips_and_is_the_standard_construction(search, session):
    plaintext = session.to_plaintext_json()
    archive = session.to_encrypted_archive(KEY)
    assert len(archive) == len(plaintext.encode()) + 57
    assert archive[:8] == b"VLKRSESS"
    assert archive[8:13] == b"\x00\x00\x00\x01\x01"
    assert struct.unpack(">I", archive[37:41])[0] == len(plaintext.encode()) + TAG
    header, body = archive[:HEADER], archive[HEADER:]
    decrypted = xchacha_open(KEY, archive[13:37], body[:-TAG], body[-TAG:], header)
    assert decrypted == plaintext.encode()

    restored = restore(search, archive)
    assert restored.to_plaintext_json() == plaintext
    assert restored.session_id() == "case_7"
    assert restored.mapping_count() == session.mapping_count() == 3


def test_each_export_draws_a_new_nonce(search, session):
    first, second = session.to_encrypted_archive(KEY), session.to_encrypted_archive(KEY)
    assert first != second and len(first) == len(second)
    assert first[13:37] != second[13:37]
    assert restore(search, first).to_plaintext_json() == \
        restore(search, second).to_plaintext_json() == session.to_plaintext_json()


def test_restored_session_continues_the_numbering(search, session):
    restored = restore(search, session.to_encrypted_archive(KEY))
    out = restored.redact_static_entities("Anna Berg met 𝒜lice", None)
    assert out.redaction.redacted_text == "[PERSON_case%5F7_1] met [PERSON_case%5F7_3]"
    assert session.mapping_count() == 3  # the original session is independent
    assert restored.mapping_count() == 4


def test_hand_made_archive_of_a_valid_state_restores(search):
    state = {"schema_version": 1, "session_id": "s1", "counters": {"X": 2},
             "mappings": [{"label_key": "X", "normalized_text": "a", "placeholder": "[X_s1_2]",
                           "original": "A"}]}
    restored = restore(search, make_archive(json.dumps(state).encode()), session_id="s1")
    assert restored.restore_text("[X_s1_2]!") == "A!"


# ---------------------------------------------------------------- tampering

def expected_tamper_message(position, archive):
    if position < 8:
        return "Invalid encrypted session archive: archive magic does not match"
    if position < 12:
        return None  # the version: "Unsupported ... version: <value>"
    if position == 12:
        return "Unsupported encrypted session archive algorithm: 254"
    if 37 <= position < 41:
        return None  # the payload length: one of two header messages
    return "Encrypted session archive authentication failed"


def test_changing_any_single_byte_is_refused(search, session):
    archive = session.to_encrypted_archive(KEY)
    for position in range(len(archive)):
        tampered = bytearray(archive)
        tampered[position] ^= 0xFF
        with pytest.raises(ValueError) as info:
            restore(search, bytes(tampered))
        text = str(info.value)
        expected = expected_tamper_message(position, archive)
        if expected is not None:
            assert text == expected, position
        elif position < 12:
            version = struct.unpack(">I", bytes(tampered[8:12]))[0]
            assert text == f"Unsupported encrypted session archive version: {version}"
        else:
            assert text in ("Invalid encrypted session archive: archive payload length does not "
                            "match its header",
                            "Invalid encrypted session archive: archive payload is shorter than "
                            "its tag"), position
    # The untouched archive still restores.
    assert restore(search, archive).mapping_count() == 3


def test_small_bit_flips_in_each_region_are_refused(search, session):
    archive = session.to_encrypted_archive(KEY)
    regions = {13: "nonce", 36: "nonce end", HEADER: "ciphertext", len(archive) - TAG: "tag",
               len(archive) - 1: "tag end"}
    for position in regions:
        tampered = bytearray(archive)
        tampered[position] ^= 0x01
        raises("Encrypted session archive authentication failed",
               lambda: restore(search, bytes(tampered)))


@pytest.mark.parametrize("archive, message", [
    (b"", "Invalid encrypted session archive: archive header is truncated"),
    (b"VLKRSESS" + bytes(32), "Invalid encrypted session archive: archive header is truncated"),
    (b"VLKRSESS\x00\x00\x00\x01\x01" + bytes(28),
     "Invalid encrypted session archive: archive payload is shorter than its tag"),
    (b"VLKRSESX\x00\x00\x00\x01\x01" + bytes(28),
     "Invalid encrypted session archive: archive magic does not match"),
    (b"VLKRSESS\x00\x00\x00\x02\x01" + bytes(28),
     "Unsupported encrypted session archive version: 2"),
    (b"VLKRSESS\x00\x00\x00\x01\x02" + bytes(28),
     "Unsupported encrypted session archive algorithm: 2"),
    (b"VLKRSESS\x00\x00\x00\x01\x01" + bytes(24) + b"\x00\x00\x00\x10" + bytes(16),
     "Encrypted session archive authentication failed"),
    (b"VLKRSESS\x00\x00\x00\x01\x01" + bytes(24) + b"\x00\x00\x00\x11" + bytes(16),
     "Invalid encrypted session archive: archive payload length does not match its header"),
])
def test_header_checks(search, archive, message):
    raises(message, lambda: restore(search, archive))


def test_hand_made_archives_fail_after_authentication(search):
    raises("Invalid redaction session state: invalid JSON: EOF while parsing a value at line 1 "
           "column 0", lambda: restore(search, make_archive(b"")))
    raises("Invalid encrypted session archive: decrypted session state is not valid UTF-8",
           lambda: restore(search, make_archive(b"{\"\xff\"}")))
    other = json.dumps({"schema_version": 1, "session_id": "other", "counters": {},
                        "mappings": []}).encode()
    # An archive of another session under the right key looks like a forgery.
    raises("Encrypted session archive authentication failed",
           lambda: restore(search, make_archive(other)))
    assert restore(search, make_archive(other), session_id="other").session_id() == "other"
    raises("Unsupported redaction session version: 3",
           lambda: restore(search, make_archive(b'{"schema_version":3,"session_id":"case_7",'
                                                b'"counters":{},"mappings":[]}')))


# ---------------------------------------------------------------- keys and ids

KEY_MESSAGE = "Encrypted session archive keys must be exactly 32 bytes"


@pytest.mark.parametrize("length", [0, 16, 31, 33, 64])
def test_key_length_is_checked_before_anything_else(search, session, length):
    key = bytes(length)
    raises(KEY_MESSAGE, lambda: session.to_encrypted_archive(key))
    raises(KEY_MESSAGE, lambda: session.to_encrypted_archive_at(key, 0))
    archive = session.to_encrypted_archive(KEY)
    raises(KEY_MESSAGE, lambda: restore(search, archive, key))
    # Before the session id and before the archive size.
    raises(KEY_MESSAGE, lambda: restore(search, b"x" * (MAX_ARCHIVE + 1), key, session_id=""))
    session.delete_json()
    raises(KEY_MESSAGE, lambda: session.to_encrypted_archive(key))


def test_keys_must_be_bytes(search, session):
    for key in (bytearray(KEY), memoryview(KEY), KEY.decode("latin-1")):
        with pytest.raises(TypeError):
            session.to_encrypted_archive(key)
        with pytest.raises(TypeError):
            restore(search, b"", key)

    class Key(bytes):
        pass
    assert restore(search, session.to_encrypted_archive(Key(KEY)), Key(KEY)).mapping_count() == 3


def test_wrong_key_and_wrong_expected_id(search, session):
    archive = session.to_encrypted_archive(KEY)
    raises("Encrypted session archive authentication failed",
           lambda: restore(search, archive, OTHER_KEY))
    raises("Encrypted session archive authentication failed",
           lambda: restore(search, archive, session_id="case_8"))
    raises("Invalid redaction session id: session id must contain only ASCII letters, digits, "
           "hyphens, or underscores", lambda: restore(search, b"", session_id="case 7"))


def test_archive_size_limit(search):
    raises("Encrypted session archives must not exceed 16777273 bytes",
           lambda: restore(search, b"\x00" * (MAX_ARCHIVE + 1)))
    # At the limit the header is read.
    raises("Invalid encrypted session archive: archive magic does not match",
           lambda: restore(search, b"\x00" * MAX_ARCHIVE))


# ---------------------------------------------------------------- lifecycle

def test_lifecycle_on_export_and_restore(search):
    session = search.create_redaction_session_with_lifecycle("timed", 100, 200)
    raises("A caller-supplied observation time is required for this redaction session",
           lambda: session.to_encrypted_archive(KEY))
    raises("Redaction session is not yet active", lambda: session.to_encrypted_archive_at(KEY, 99))
    raises("Redaction session has expired", lambda: session.to_encrypted_archive_at(KEY, 200))
    archive = session.to_encrypted_archive_at(KEY, 150)
    raises("A caller-supplied observation time is required for this redaction session",
           lambda: restore(search, archive, session_id="timed"))
    raises("Redaction session is not yet active",
           lambda: restore(search, archive, session_id="timed", observed=99))
    raises("Redaction session has expired",
           lambda: restore(search, archive, session_id="timed", observed=200))
    restored = restore(search, archive, session_id="timed", observed=199)
    assert json.loads(restored.inspect_json(150))["expires_at_epoch_seconds"] == 200


def test_session_without_lifecycle_restores_at_any_time(search, session):
    archive = session.to_encrypted_archive_at(KEY, 4294967295)
    for observed in (None, 0, 4294967295):
        assert restore(search, archive, observed=observed).mapping_count() == 3


def test_deleted_session_exports_nothing(search, session):
    session.delete_json()
    raises("Redaction session has been deleted", lambda: session.to_encrypted_archive(KEY))
    raises("Redaction session has been deleted", lambda: session.to_encrypted_archive_at(KEY, 5))
