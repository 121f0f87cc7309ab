"""mird.dask: a run on a LocalCluster of two worker processes gives what
a serial run of mird.inspect gives."""

import pytest

import mird
from conftest import CONTAINER_FILES, RAW_STREAMS

pandas = pytest.importorskip("pandas")
distributed = pytest.importorskip("distributed")
import mird.dask  # noqa: E402  (after the skips: it needs dask)


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    """The fixtures as files in a tree of two levels, and one that cannot be
    read (a directory named like a file is skipped by the glob; a path in
    the list that does not exist is not)."""
    root = tmp_path_factory.mktemp("corpus")
    (root / "sub").mkdir()
    paths = []
    for i, (_, data) in enumerate(CONTAINER_FILES + RAW_STREAMS):
        path = root / ("sub" if i % 2 else ".") / f"file{i:02}.bin"
        path.write_bytes(data)
        paths.append(str(path))
    return root, sorted(paths)


def serial_streams(paths):
    return pandas.DataFrame(
        [s.record for p in paths for s in mird.inspect(p).streams]
    )


def test_glob_finds_the_tree(corpus):
    root, paths = corpus
    assert mird.dask.paths_of(str(root / "**" / "*.bin")) == paths


def test_local_cluster_equals_serial_run(corpus):
    root, paths = corpus
    with distributed.LocalCluster(
        n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None
    ) as cluster, distributed.Client(cluster):
        streams = mird.dask.stream_frame(str(root / "**" / "*.bin"), npartitions=5)
        files = mird.dask.file_frame(paths + [str(root / "missing")], npartitions=3)
        blocks = mird.dask.block_frame(paths, npartitions=4)
    pandas.testing.assert_frame_equal(streams, serial_streams(paths))
    assert files["file"].tolist() == paths + [str(root / "missing")]
    assert files["clean"].tolist()[:-1] == [mird.inspect(p).record["clean"] for p in paths]
    assert "No such file" in files["error"].iloc[-1]
    expected_blocks = sum(
        len(s.blocks()) for p in paths for s in mird.inspect(p).streams if s.decodable
    )
    assert len(blocks) == expected_blocks
