"""mird.inspect over many files with Dask: the records of mird-inspect
--json for each file, gathered into a Dask Bag or a pandas DataFrame.

Dask is imported here only; `import mird` does not need it. The work runs
on whatever Dask scheduler is current: a distributed.Client's cluster (a
LocalCluster on one machine, or a scheduler whose workers run on several,
each with mird importable) or, with none, Dask's default for bags
(processes on this machine).

    from distributed import Client, LocalCluster
    import mird.dask

    with LocalCluster(n_workers=4, processes=True) as cluster, Client(cluster):
        streams = mird.dask.stream_frame("corpus/**/*.gz")

A file that cannot be read gives no stream records, and a file record with
"error" (mird.Error's text) instead of the walk's counts.
"""

import glob
import os

import mird


def paths_of(paths):
    """A list of paths: `paths` itself when it is a list or tuple, else a
    glob pattern (** matches directories at any depth), its matches sorted,
    files only."""
    if isinstance(paths, (list, tuple)):
        return [os.fspath(p) for p in paths]
    found = glob.glob(os.fspath(paths), recursive=True)
    return sorted(p for p in found if os.path.isfile(p))


def file_summary(path, format=None):
    """One file's records: (file record, [stream records], [problem records])."""
    try:
        f = mird.inspect(path, format=format)
    except mird.Error as e:
        return {"kind": "file", "file": path, "error": str(e)}, [], []
    return f.record, [s.record for s in f.streams], list(f.problems)


def _file_record(path, format):
    return file_summary(path, format)[0]


def _stream_records(path, format):
    return file_summary(path, format)[1]


def _problem_records(path, format):
    return file_summary(path, format)[2]


def _block_records(path, format):
    try:
        f = mird.inspect(path, format=format)
    except mird.Error:
        return []
    records = []
    for stream in f.streams:
        if not stream.decodable:
            continue
        blocks = stream.blocks()
        for row in blocks.tolist():
            record = {"kind": "block", "file": path, "stream": stream.index}
            record.update(zip(blocks.dtype.names, row))
            records.append(record)
    return records


def _bag(paths, records_of, format, npartitions):
    import dask.bag

    found = paths_of(paths)
    if not found:
        return dask.bag.from_sequence([], npartitions=1)
    count = npartitions or min(len(found), 256)
    bag = dask.bag.from_sequence(found, npartitions=count)
    return bag.map(records_of, format)


def file_bag(paths, *, format=None, npartitions=None):
    """A dask.bag.Bag of file records, one per path (a list, or a glob)."""
    return _bag(paths, _file_record, format, npartitions)


def stream_bag(paths, *, format=None, npartitions=None):
    """A dask.bag.Bag of stream records, every stream of every file."""
    return _bag(paths, _stream_records, format, npartitions).flatten()


def problem_bag(paths, *, format=None, npartitions=None):
    """A dask.bag.Bag of problem records (faults and notices of wrappers)."""
    return _bag(paths, _problem_records, format, npartitions).flatten()


def block_bag(paths, *, format=None, npartitions=None):
    """A dask.bag.Bag of block records: the fields of Stream.blocks() with
    file and stream."""
    return _bag(paths, _block_records, format, npartitions).flatten()


def _frame(bag):
    import pandas

    return pandas.DataFrame(bag.compute())


def file_frame(paths, *, format=None, npartitions=None):
    """A pandas.DataFrame of file records, computed on the current scheduler."""
    return _frame(file_bag(paths, format=format, npartitions=npartitions))


def stream_frame(paths, *, format=None, npartitions=None):
    """A pandas.DataFrame of stream records, one row per stream, in path
    order; a key a container does not have is NaN in its rows."""
    return _frame(stream_bag(paths, format=format, npartitions=npartitions))


def block_frame(paths, *, format=None, npartitions=None):
    """A pandas.DataFrame of block records, one row per block."""
    return _frame(block_bag(paths, format=format, npartitions=npartitions))
