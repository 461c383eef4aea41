// The exported C entry points: argument checks, result codes, and no
// exception ever crossing into the caller.

#include "qvegeotiff.h"

#include "GeoTiffFile.hpp"

#include <cctype>
#include <new>

// Opaque object the C caller holds. It owns one GeoTiffFile, so each created object has its own
// open file. Deleting it in qvegeotiff_release runs the component's destructor, which closes a
// file left open.
struct qvegeotiff_object {
    orvane::qvegeotiff::GeoTiffFile component;
};

namespace {

// Runs one call on the object's component and turns the outcome into a result code. A null object
// gives E_POINTER before the body runs, std::bad_alloc gives E_OUTOFMEMORY, and any other
// exception gives E_UNEXPECTED, so nothing thrown reaches the C caller.
template <class Body>
qvegeotiff_result Guarded(qvegeotiff_object* object, Body&& body)
{
    if (object == nullptr) return QVEGEOTIFF_E_POINTER;
    try {
        body(object->component);
        return QVEGEOTIFF_S_OK;
    } catch (const std::bad_alloc&) {
        return QVEGEOTIFF_E_OUTOFMEMORY;
    } catch (...) {
        return QVEGEOTIFF_E_UNEXPECTED;
    }
}

qvegeotiff_bool AsBool(bool value)
{
    return value ? QVEGEOTIFF_TRUE : QVEGEOTIFF_FALSE;
}

// Compares two NUL-terminated strings with letter case ignored. The loop stops at the first
// terminator, so the strings match only if both end together: "abc" against "ABCD" fails because
// '\0' differs from 'D'.
bool SameIdentifier(const char* a, const char* b)
{
    // The cast to unsigned char keeps std::toupper defined for bytes above 127, which would
    // otherwise arrive as negative char values.
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

} // namespace

extern "C" {

qvegeotiff_result qvegeotiff_create(const char* clsid, qvegeotiff_object** object)
{
    // The output is cleared before the other checks, so every failure below leaves the caller
    // holding null.
    if (object == nullptr) return QVEGEOTIFF_E_POINTER;
    *object = nullptr;
    if (clsid == nullptr) return QVEGEOTIFF_E_POINTER;
    // Only QVEGEOTIFF_CLSID, written in any letter case, can be created; any other identifier is
    // reported as an unavailable class.
    if (!SameIdentifier(clsid, QVEGEOTIFF_CLSID)) return QVEGEOTIFF_CLASS_E_CLASSNOTAVAILABLE;
    *object = new (std::nothrow) qvegeotiff_object;
    return *object != nullptr ? QVEGEOTIFF_S_OK : QVEGEOTIFF_E_OUTOFMEMORY;
}

void qvegeotiff_release(qvegeotiff_object* object)
{
    delete object;
}

qvegeotiff_result qvegeotiff_OpenTIFF(qvegeotiff_object* object, const char* filename, qvegeotiff_bool* res)
{
    // Guarded checks only the object, so the output pointers are checked here. *res is set to
    // false first, so an early return or an exception still leaves it defined.
    if (filename == nullptr || res == nullptr) return QVEGEOTIFF_E_POINTER;
    *res = QVEGEOTIFF_FALSE;
    return Guarded(object, [&](auto& c) { *res = AsBool(c.OpenTIFF(filename)); });
}

qvegeotiff_result qvegeotiff_getSize(qvegeotiff_object* object, int32_t* x_size, int32_t* y_size)
{
    if (x_size == nullptr || y_size == nullptr) return QVEGEOTIFF_E_POINTER;
    // The component writes the sizes only when the GeoTIFF definition can be read. An S_OK result
    // therefore does not by itself show that the two values were set.
    return Guarded(object, [&](auto& c) { c.getSize(*x_size, *y_size); });
}

qvegeotiff_result qvegeotiff_Close(qvegeotiff_object* object)
{
    return Guarded(object, [](auto& c) { c.Close(); });
}

qvegeotiff_result qvegeotiff_getProjectedXY(qvegeotiff_object* object, double* x, double* y)
{
    if (x == nullptr || y == nullptr) return QVEGEOTIFF_E_POINTER;
    // x and y are in/out: the caller passes an image position and receives the projected
    // coordinates in the same variables.
    return Guarded(object, [&](auto& c) { c.getProjectedXY(*x, *y); });
}

qvegeotiff_result qvegeotiff_isOrvaneCompatible(qvegeotiff_object* object, qvegeotiff_bool* res)
{
    if (res == nullptr) return QVEGEOTIFF_E_POINTER;
    *res = QVEGEOTIFF_FALSE;
    return Guarded(object, [&](auto& c) { *res = AsBool(c.isOrvaneCompatible()); });
}

qvegeotiff_result qvegeotiff_isPulkovo1942(qvegeotiff_object* object, qvegeotiff_bool* res)
{
    if (res == nullptr) return QVEGEOTIFF_E_POINTER;
    *res = QVEGEOTIFF_FALSE;
    return Guarded(object, [&](auto& c) { *res = AsBool(c.isPulkovo1942()); });
}

qvegeotiff_result qvegeotiff_isWebMercator(qvegeotiff_object* object, qvegeotiff_bool* res)
{
    if (res == nullptr) return QVEGEOTIFF_E_POINTER;
    *res = QVEGEOTIFF_FALSE;
    return Guarded(object, [&](auto& c) { *res = AsBool(c.isWebMercator()); });
}

} // extern "C"
