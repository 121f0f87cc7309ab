// The translation of the compiled part's errors into mird.Error and
// mird.DecodeError (errors.h), classes that live in mird/_errors.py.
#include "errors.h"

namespace py = pybind11;

namespace mird_python {

namespace {

py::object error_class(const char* name) {
    // Looked up at each error, so no reference to the classes is held in a static; after the first
    // import this finds the loaded module.
    return py::module_::import("mird._errors").attr(name);
}

void raise(const py::object& type, const py::object& instance) {
    // Only sets Python's error indicator and returns; no C++ exception leaves here.
    PyErr_SetObject(type.ptr(), instance.ptr());
}

void translate(std::exception_ptr thrown) {
    try {
        if (thrown) {
            // Rethrown so that the catch clauses can sort it by type. Other types leave this
            // function, and pybind11 offers them to the next translator.
            std::rethrow_exception(thrown);
        }
    } catch (const use_error& e) {
        const py::object type = error_class("Error");
        raise(type, type(e.code, e.text));
    } catch (const decode_failure& e) {
        const py::object type = error_class("DecodeError");
        const py::object bit = e.located ? py::object(py::int_(e.failure.bit)) : py::none();
        const py::object block = e.located ? py::object(py::int_(e.failure.block)) : py::none();
        raise(type, type(e.code, mird_result_text(e.code), e.consumed, e.produced, bit, block));
    }
}

} // namespace

void register_errors(py::module_&) {
    py::register_exception_translator(translate);
}

} // namespace mird_python
