"""docs/schema/mird-inspect-records.json: every record mird-inspect --json
writes on the samples and fixtures, in every mode, and every record of the
module, validates against it; records that break it do not."""

import copy
import json
import os

import pytest

import mird
from conftest import CONTAINER_FILES, RAW_STREAMS, ROOT, SAMPLES, run_inspect

jsonschema = pytest.importorskip("jsonschema")

with open(os.path.join(ROOT, "docs", "schema", "mird-inspect-records.json")) as opened:
    SCHEMA = json.load(opened)
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)

SOURCES = (
    [(f"sample {name}", os.path.join(SAMPLES, name)) for name in sorted(os.listdir(SAMPLES))]
    + CONTAINER_FILES
    + [(f"raw: {name}", data) for name, data in RAW_STREAMS]
)
IDS = [name for name, _ in SOURCES]


def errors_of(record):
    return [e.message for e in VALIDATOR.iter_errors(record)]


def test_the_schema_is_a_schema():
    jsonschema.Draft202012Validator.check_schema(SCHEMA)


@pytest.mark.parametrize("name, source", SOURCES, ids=IDS)
def test_every_record_validates(name, source, tmp_file):
    path = source if isinstance(source, str) else tmp_file(source)
    records = run_inspect(["--tokens", "--headers", "--stats", path])
    records += run_inspect(["--scan", path])
    records += run_inspect(["--diff", path, os.path.join(SAMPLES, "fly.raw")])
    f = mird.inspect(path)
    records += [f.record] + f.problems + f.notes
    records += [s.record for s in f.streams] + [s.error for s in f.streams if s.error]
    for record in records:
        assert errors_of(record) == [], record


STREAM = run_inspect([os.path.join(SAMPLES, "fly.gz")])[-2]
BLOCK = run_inspect([os.path.join(SAMPLES, "fly.gz")])[0]


def changed(record, **changes):
    out = copy.deepcopy(record)
    for key, value in changes.items():
        if value is KeyError:
            del out[key]
        else:
            out[key] = value
    return out


# Records that break the schema, one fault each.
BROKEN = [
    ("a key no record has", changed(STREAM, colour="red")),
    ("a kind no record has", changed(STREAM, kind="streams")),
    ("a count below 0", changed(STREAM, out_bytes=-1)),
    ("a gzip stream without its fields", changed(STREAM, mtime=KeyError)),
    ("a decodable stream without its result's text", changed(STREAM, text=KeyError)),
    ("a check word no record has", changed(STREAM, check="good")),
    ("a name's bytes not in hex", changed(STREAM, name_bytes="zz")),
    ("a block key no record has", changed(BLOCK, colour="red")),
    ("a block of type reserved", changed(BLOCK, type="reserved")),
    ("an ended block without its end", changed(BLOCK, end_bit=KeyError)),
    ("a dynamic block without HLIT", changed(BLOCK, hlit=KeyError)),
    ("too few code-length code lengths", changed(BLOCK, codelen_lengths=[0] * 18)),
]


@pytest.mark.parametrize("name, record", BROKEN, ids=[name for name, _ in BROKEN])
def test_broken_records_do_not_validate(name, record):
    assert errors_of(record) != []
