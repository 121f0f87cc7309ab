"""mird.inflate, mird.decode, mird.trace and the result codes, against
zlib's inflate and the built tools."""

import errno
import zlib

import pytest

import mird
from conftest import RAW_STREAMS, SAMPLES, run_inspect, run_mird

IDS = [name for name, _ in RAW_STREAMS]


def zlib_inflate(data):
    """zlib's bytes for a raw stream that decodes, None otherwise."""
    inflater = zlib.decompressobj(-15)
    try:
        out = inflater.decompress(data)
    except zlib.error:
        return None
    return out if inflater.eof else None


@pytest.mark.parametrize("name, data", RAW_STREAMS, ids=IDS)
def test_inflate_agrees_with_zlib(name, data):
    expected = zlib_inflate(data)
    if expected is None:
        with pytest.raises(mird.DecodeError):
            mird.inflate(data)
    else:
        assert mird.inflate(data) == expected
        assert mird.decode(data).data == expected


@pytest.mark.parametrize("name, data", RAW_STREAMS, ids=IDS)
def test_failures_carry_what_mird_inspect_reports(name, data, tmp_file):
    records = run_inspect(["--format", "raw", tmp_file(data)])
    stream = next(r for r in records if r["kind"] == "stream")
    error = next((r for r in records if r["kind"] == "error"), None)
    result = mird.decode(data)
    assert (result.result, result.text) == (stream["result"], stream["text"])
    assert result.produced == stream["out_bytes"]
    # The record gives the bytes used only for a stream that decoded; a
    # malformed one used those up to its fault's byte.
    if stream["decoded"]:
        assert result.consumed == stream["in_bytes"]
    elif result.result == mird.NO_INPUT:
        assert result.consumed == len(data)
    else:
        assert result.consumed == error["bit"] // 8 + (error["bit"] % 8 > 0)
    if error is None:
        assert result.failure is None
        return
    assert result.failure == {k: error[k] for k in ("code", "block_type", "block", "block_bit", "bit")}
    with pytest.raises(mird.DecodeError) as raised:
        mird.inflate(data)
    e = raised.value
    assert (e.code, e.text, e.consumed, e.produced, e.bit, e.block) == (
        error["code"],
        error["text"],
        result.consumed,
        stream["out_bytes"],
        error["bit"],
        error["block"],
    )
    assert isinstance(e, mird.Error)


def test_decode_keeps_the_bytes_before_a_failure():
    data = RAW_STREAMS[IDS.index("symbol 286")][1]
    result = mird.decode(data)
    assert (result.result, result.data, result.produced) == (mird.BAD_SYMBOL, b"a", 1)


def stream_named(name):
    return RAW_STREAMS[IDS.index(name)][1]


# A stream, a limit as an offset from its decoded size (None: no limit),
# and whether it fits. Small streams fit the first buffer tried, large
# ones do not.
LIMITS = [
    ("three literals", -1, False),
    ("three literals", 0, True),
    ("level 1", -1, False),
    ("level 1", 0, True),
    ("level 1", None, True),
    ("empty fixed block", 0, True),
]


@pytest.mark.parametrize("name, offset, fits", LIMITS)
def test_max_output(name, offset, fits):
    data = stream_named(name)
    size = len(zlib_inflate(data))
    limit = None if offset is None else size + offset
    if fits:
        assert mird.inflate(data, max_output=limit) == zlib_inflate(data)
        assert mird.decode(data, max_output=limit).ok
        return
    with pytest.raises(mird.DecodeError) as raised:
        mird.inflate(data, max_output=limit)
    assert (raised.value.code, raised.value.consumed, raised.value.produced) == (mird.NO_ROOM, 0, 0)
    result = mird.decode(data, max_output=limit)
    assert (result.result, result.data) == (mird.NO_ROOM, b"")


def test_any_buffer_is_input():
    data = RAW_STREAMS[4][1]
    expected = mird.inflate(data)
    assert mird.inflate(bytearray(data)) == expected
    assert mird.inflate(memoryview(data)) == expected


@pytest.mark.parametrize(
    "call, exception",
    [
        (lambda: mird.inflate(b"\x03\x00", max_output=-1), mird.Error),
        (lambda: mird.inflate("not bytes"), TypeError),
        (lambda: mird.trace(12), TypeError),
        (lambda: mird.inspect(b"", format="tar"), mird.Error),
    ],
)
def test_errors_of_use(call, exception):
    with pytest.raises(exception) as raised:
        call()
    if exception is mird.Error:
        assert raised.value.code == errno.EINVAL


def test_unreadable_path_raises_error_with_its_errno(tmp_path):
    missing = str(tmp_path / "missing")
    with pytest.raises(mird.Error) as raised:
        mird.inspect(missing)
    assert raised.value.code == errno.ENOENT
    assert missing in str(raised.value)


@pytest.mark.parametrize("name, data", RAW_STREAMS, ids=IDS)
def test_trace_is_the_tools_standard_output(name, data, tmp_file):
    stdout, _ = run_mird(tmp_file(data))
    assert mird.trace(data).encode() == stdout


@pytest.mark.parametrize("sample", ["fly.raw", "one-literal.raw", "fly.txt"])
def test_trace_of_samples(sample):
    path = f"{SAMPLES}/{sample}"
    stdout, _ = run_mird(path)
    with open(path, "rb") as f:
        assert mird.trace(f.read()).encode() == stdout


def test_result_codes_and_their_text():
    # Every code the decoder returns, by the constant's name: its value and
    # the decoder's own words.
    codes = {
        "OK": 0,
        "NO_ROOM": 1,
        "NO_INPUT": 2,
        "STOPPED": 3,
        "RESERVED_BLOCK": -1,
        "STORED_LENGTH": -2,
        "TOO_MANY_CODES": -3,
        "BAD_CODELEN_CODE": -4,
        "REPEAT_FIRST": -5,
        "REPEAT_TOO_LONG": -6,
        "BAD_LITLEN_CODE": -7,
        "BAD_DISTANCE_CODE": -8,
        "BAD_SYMBOL": -9,
        "DISTANCE_TOO_FAR": -10,
    }
    assert {name: getattr(mird, name) for name in codes} == codes
    texts = {mird.result_text(code) for code in codes.values()}
    assert len(texts) == len(codes) and "unknown result code" not in texts
    assert mird.result_text(mird.NO_INPUT) == "the input ran out"
    assert mird.result_text(99) == "unknown result code"


def test_errors_pickle():
    # Dask carries exceptions from workers to the client.
    import pickle

    e = mird.DecodeError(2, "the input ran out", 20, 0, 160, 0)
    back = pickle.loads(pickle.dumps(e))
    assert (back.code, back.consumed, back.bit, str(back)) == (2, 20, 160, str(e))
