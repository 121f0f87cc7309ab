"""mird.inspect's records and a Stream's arrays against `mird-inspect
--json` on the samples and on the fixtures of conftest.py, field by field."""

import math
import os

import numpy
import pytest

import mird
from conftest import CONTAINER_FILES, RAW_STREAMS, SAMPLES, run_inspect

FILES = (
    [(f"sample {name}", os.path.join(SAMPLES, name)) for name in sorted(os.listdir(SAMPLES))]
    + [(name, data) for name, data in CONTAINER_FILES]
    + [(f"raw: {name}", data) for name, data in RAW_STREAMS]
)
IDS = [name for name, _ in FILES]


def path_of(source, tmp_file):
    return source if isinstance(source, str) else tmp_file(source)


def of_kind(records, kind):
    return [r for r in records if r["kind"] == kind]


@pytest.mark.parametrize("name, source", FILES, ids=IDS)
def test_records_equal_mird_inspect(name, source, tmp_file):
    path = path_of(source, tmp_file)
    expected = run_inspect([path])
    f = mird.inspect(path)
    assert f.record == of_kind(expected, "file")[0]
    assert [s.record for s in f.streams] == of_kind(expected, "stream")
    assert [s.error for s in f.streams if s.error] == of_kind(expected, "error")
    assert f.problems == of_kind(expected, "problem")
    assert f.notes == of_kind(expected, "note")


@pytest.mark.parametrize("name, source", FILES[:12], ids=IDS[:12])
def test_bytes_are_named_as_standard_input(name, source, tmp_file):
    path = path_of(source, tmp_file)
    with open(path, "rb") as opened:
        data = opened.read()
    expected = run_inspect(["-"], stdin=data)
    f = mird.inspect(data)
    assert f.record == of_kind(expected, "file")[0]
    assert [s.record for s in f.streams] == of_kind(expected, "stream")


@pytest.mark.parametrize("format", ["raw", "gzip", "zlib", "zip", "png"])
def test_format_is_mird_inspects(format, tmp_file):
    path = tmp_file(CONTAINER_FILES[0][1])
    expected = run_inspect(["--format", format, path])
    f = mird.inspect(path, format=format)
    assert f.record == of_kind(expected, "file")[0]
    assert [s.record for s in f.streams] == of_kind(expected, "stream")
    assert f.problems == of_kind(expected, "problem")


TOKEN_FIELDS = {
    "literal": ["block", "bit", "bits", "value", "out"],
    "match": [
        "block",
        "bit",
        "bits",
        "length",
        "distance",
        "out",
        "length_code_bits",
        "length_extra_bits",
        "distance_code_bits",
        "distance_extra_bits",
    ],
}

BLOCK_FIELDS = [name for name in mird.BLOCK_DTYPE.names]


def block_value(row, field):
    value = row[field].item()
    if field == "bits_per_byte":
        return round(value, 4)
    return value


@pytest.mark.parametrize("name, source", FILES, ids=IDS)
def test_arrays_equal_the_json_records(name, source, tmp_file):
    path = path_of(source, tmp_file)
    expected = run_inspect(["--tokens", "--headers", "--stats", path])
    streams = mird.inspect(path).streams
    for stream in streams:
        index = stream.index
        if not stream.decodable:
            with pytest.raises(mird.Error):
                stream.tokens()
            continue
        tokens = [r for r in expected if r["kind"] in TOKEN_FIELDS and r["stream"] == index]
        array = stream.tokens()
        assert len(array) == len(tokens)
        kinds = {"literal": mird.LITERAL, "match": mird.MATCH}
        for row, record in zip(array, tokens):
            assert row["kind"] == kinds[record["kind"]]
            assert {f: row[f].item() for f in TOKEN_FIELDS[record["kind"]]} == {
                f: record[f] for f in TOKEN_FIELDS[record["kind"]]
            }
        blocks = [r for r in of_kind(expected, "block") if r["stream"] == index]
        rows = stream.blocks()
        assert len(rows) == len(blocks)
        for row, record in zip(rows, blocks):
            for field in BLOCK_FIELDS:
                if field in record:
                    assert block_value(row, field) == record[field], field
                elif field == "bits_per_byte":
                    assert math.isnan(row[field])
                else:
                    assert row[field].item() in (0, False), field
        headers = stream.headers()
        dynamic = [r for r in blocks if "litlen_lengths" in r]
        assert [h["block"] for h in headers] == [r["index"] for r in dynamic]
        for h, record in zip(headers, dynamic):
            for key in ("codelen_lengths", "litlen_lengths", "dist_lengths"):
                assert h[key].tolist() == record[key]
        stats = [r for r in of_kind(expected, "stats") if r["stream"] == index][0]
        mine = stream.stats()
        for key in ("literals", "literal_bits", "matches", "match_bytes", "match_bits"):
            assert mine[key] == stats[key], key
        assert mine["match_lengths"].tolist() == stats["match_lengths"]
        assert mine["literal_bytes"].tolist() == stats["literal_bytes"]
        distances = {str(d): int(n) for d, n in enumerate(mine["match_distances"]) if n}
        assert distances == stats["match_distances"]


@pytest.mark.parametrize("name, source", FILES, ids=IDS)
def test_stream_data_is_the_decoded_bytes(name, source, tmp_file):
    path = path_of(source, tmp_file)
    for stream in mird.inspect(path).streams:
        if stream.record["decoded"]:
            data = stream.data()
            assert len(data) == stream.record["out_bytes"]
            tokens = stream.tokens()
            literals = tokens[tokens["kind"] == mird.LITERAL]
            assert bytes(numpy.frombuffer(data, numpy.uint8)[literals["out"]]) == bytes(
                literals["value"]
            )
        elif stream.decodable:
            with pytest.raises(mird.DecodeError):
                stream.data()


def test_parse_is_the_raw_stream_without_records():
    data = RAW_STREAMS[4][1]
    parsed = mird.parse(data)
    inspected = mird.inspect(data, format="raw").streams[0]
    assert parsed.record is None and parsed.error is None
    assert (parsed.tokens() == inspected.tokens()).all()
    assert (parsed.blocks() == inspected.blocks()).all()


def test_arrays_to_pandas():
    pandas = pytest.importorskip("pandas")
    tokens = mird.parse(RAW_STREAMS[4][1]).tokens()
    frame = tokens.to_pandas()
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == list(mird.TOKEN_DTYPE.names)
    assert len(frame) == len(tokens)
    assert (frame["bit"].to_numpy() == tokens["bit"]).all()
