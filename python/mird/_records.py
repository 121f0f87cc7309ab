"""mird.Records: the NumPy structured arrays of Stream.tokens() and
Stream.blocks(), plain ndarrays with one more call, to_pandas()."""

import numpy


class Records(numpy.ndarray):
    """A NumPy structured array of mird's, one row per token or per block.

    Everything an ndarray does works on it; to_pandas() makes a
    pandas.DataFrame with one column per field (pandas is needed only then).
    """

    def to_pandas(self):
        """A pandas.DataFrame of the rows, one column per field."""
        import pandas

        return pandas.DataFrame(numpy.asarray(self))
