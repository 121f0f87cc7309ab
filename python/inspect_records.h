// mird.inspect and mird.File (inspect_records.cpp): mird-inspect's JSON
// records of a file, as dicts.
#ifndef MIRD_PYTHON_INSPECT_RECORDS_H
#define MIRD_PYTHON_INSPECT_RECORDS_H

#include <pybind11/pybind11.h>

namespace mird_python {

void register_inspect(pybind11::module_& module);

} // namespace mird_python

#endif
