// The compiled part of the Python module mird, mird._mird: the calls of
// core.h, stream_object.h and inspect, which mird/__init__.py gives out.
#include "core.h"
#include "errors.h"
#include "inspect_records.h"
#include "mird.h"
#include "stream_object.h"

#include <pybind11/pybind11.h>

PYBIND11_MODULE(_mird, m) {
    m.doc() = "The compiled part of mird; import mird instead.";
    // Every docstring starts with its call as Python users write it.
    pybind11::options options;
    options.disable_function_signatures();
    mird_python::register_errors(m);
    mird_python::register_core(m);
    mird_python::register_stream(m);
    mird_python::register_inspect(m);
    m.attr("__version__") = MIRD_VERSION_STRING;
}
