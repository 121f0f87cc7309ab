#!/usr/bin/python3
"""A census of the DEFLATE streams in a directory tree, with mird and Dask:
per container, how many files and streams, how many damaged, which block
types, and what share of the bits the dynamic headers take.

Usage: census.py [--workers N] [--scheduler ADDRESS] [--format FORMAT] PATH...

Each PATH is a directory (every file under it), a file, or a glob. With
--scheduler the census runs on that Dask scheduler's workers (started, say,
with `dask-scheduler --host 127.0.0.1` and `dask-worker tcp://127.0.0.1:8786`,
where `import mird` works); otherwise on a LocalCluster of N worker
processes on this machine (default 4). Needs mird, dask, distributed and
pandas.
"""

import argparse
import os
import sys
import time

import dask.bag
import distributed
import pandas

import mird
import mird.dask


def census_of(path, format):
    """One file's figures, one dict."""
    row = {"file": path, "container": None, "readable": True, "streams": 0, "failed": 0,
           "clean": False, "in_bytes": 0, "out_bytes": 0, "stored": 0, "fixed": 0,
           "dynamic": 0, "header_bits": 0, "bits": 0}
    try:
        f = mird.inspect(path, format=format)
    except mird.Error:
        row["readable"] = False
        return row
    row["container"] = f.record["container"]
    row["streams"] = f.record["streams"]
    row["failed"] = f.record["failed"]
    row["clean"] = f.record["clean"]
    for stream in f.streams:
        row["in_bytes"] += stream.record["in_bytes"]
        row["out_bytes"] += stream.record["out_bytes"]
        if not stream.decodable:
            continue
        blocks = stream.blocks()
        for kind in ("stored", "fixed", "dynamic"):
            row[kind] += int((blocks["type"] == kind).sum())
        dynamic = blocks[blocks["type"] == "dynamic"]
        row["header_bits"] += int(dynamic["header_bits"].sum())
        ended = blocks[blocks["ended"]]
        row["bits"] += int((ended["end_bit"] - ended["bit"]).sum())
    return row


def paths_under(arguments):
    found = []
    for argument in arguments:
        if os.path.isdir(argument):
            for directory, _, names in os.walk(argument):
                found += [os.path.join(directory, n) for n in names]
        elif os.path.isfile(argument):
            found.append(argument)
        else:
            found += mird.dask.paths_of(argument)
    return sorted(p for p in found if os.path.isfile(p) and not os.path.islink(p))


def table(rows):
    frame = pandas.DataFrame(rows)
    frame["container"] = frame["container"].fillna("(unreadable)")
    frame["damaged"] = frame["readable"] & ~frame["clean"]
    by = frame.groupby("container").agg(
        files=("file", "size"),
        damaged=("damaged", "sum"),
        streams=("streams", "sum"),
        failed=("failed", "sum"),
        stored=("stored", "sum"),
        fixed=("fixed", "sum"),
        dynamic=("dynamic", "sum"),
        header_bits=("header_bits", "sum"),
        bits=("bits", "sum"),
        mb_in=("in_bytes", "sum"),
        mb_out=("out_bytes", "sum"),
    )
    by["header_share"] = (by["header_bits"] / by["bits"].where(by["bits"] > 0)).round(4)
    by["mb_in"] = (by["mb_in"] / 1e6).round(1)
    by["mb_out"] = (by["mb_out"] / 1e6).round(1)
    return by.drop(columns=["header_bits", "bits"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("paths", nargs="+")
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--scheduler")
    parser.add_argument("--format")
    args = parser.parse_args()
    paths = paths_under(args.paths)
    if not paths:
        print("census: no files found", file=sys.stderr)
        return 2
    if args.scheduler:
        client = distributed.Client(args.scheduler)
        cluster = None
    else:
        cluster = distributed.LocalCluster(
            n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=None
        )
        client = distributed.Client(cluster)
    try:
        start = time.perf_counter()
        bag = dask.bag.from_sequence(paths, npartitions=min(len(paths), 64 * args.workers))
        rows = bag.map(census_of, args.format).compute()
        elapsed = time.perf_counter() - start
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    with pandas.option_context("display.width", 200, "display.max_columns", 20):
        print(table(rows))
    print(f"\n{len(paths)} files in {elapsed:.1f} s: {len(paths) / elapsed:.0f} files/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
