"""examples/census.py's figures for one file, and its table, against
mird.inspect's records."""

import os
import sys

import pytest

import mird
from conftest import CONTAINER_FILES, RAW_STREAMS, ROOT

pytest.importorskip("distributed")
pytest.importorskip("pandas")

# The example script, imported from its folder as a module.
sys.path.insert(0, os.path.join(ROOT, "examples"))
import census  # noqa: E402


@pytest.mark.parametrize("name, data", CONTAINER_FILES + RAW_STREAMS[:6])
def test_census_of_a_file(name, data, tmp_file):
    path = tmp_file(data)
    row = census.census_of(path, None)
    f = mird.inspect(path)
    assert (row["container"], row["streams"], row["failed"], row["clean"]) == (
        f.record["container"],
        f.record["streams"],
        f.record["failed"],
        f.record["clean"],
    )
    blocks = [b for s in f.streams if s.decodable for b in s.blocks().tolist()]
    types = [b[3] for b in blocks]
    assert [row["stored"], row["fixed"], row["dynamic"]] == [
        types.count(t) for t in ("stored", "fixed", "dynamic")
    ]
    assert row["header_bits"] == sum(b[4] for b in blocks if b[3] == "dynamic")


def test_census_table_counts_damage(tmp_file):
    rows = [
        census.census_of(tmp_file(data, f"f{i}"), None)
        for i, (_, data) in enumerate(CONTAINER_FILES)
    ]
    rows.append(census.census_of(tmp_file(b"", "gone") + ".missing", None))
    by = census.table(rows)
    assert by.loc["gzip", "files"] == 6
    assert by.loc["gzip", "damaged"] == 3  # CRC-32 wrong, cut trailer, trailing garbage
    assert (by.loc["(unreadable)", "files"], by.loc["(unreadable)", "damaged"]) == (1, 0)
    assert by.loc["zip", "streams"] == 2
