/*
 * Wraps the component's plain C entry points behind the ICQVEGeoTIFF interface.
 * CreateGeoTiffComponent loads the shared library with dlopen in the order set by
 * LoadComponentLibrary, then resolves each named entry point into EntryPoints. It asks the create
 * entry point for an object and wraps it in LibraryComponent, which forwards every method and
 * releases the object on destruction.
 */
#include "geotiff/QveGeoTiffLibrary.hpp"

#include "util/Error.hpp"
#include "util/Messages.hpp"
#include "util/RunningProgram.hpp"

#include "qvegeotiff.h"

#include <dlfcn.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace orvane::geotiff {

namespace fs = std::filesystem;

namespace {

/// The component's entry points, resolved once per library.
struct EntryPoints {
    decltype(&qvegeotiff_create) create = nullptr;
    decltype(&qvegeotiff_release) release = nullptr;
    decltype(&qvegeotiff_OpenTIFF) openTiff = nullptr;
    decltype(&qvegeotiff_getSize) getSize = nullptr;
    decltype(&qvegeotiff_Close) close = nullptr;
    decltype(&qvegeotiff_getProjectedXY) getProjectedXy = nullptr;
    decltype(&qvegeotiff_isOrvaneCompatible) isOrvaneCompatible = nullptr;
    decltype(&qvegeotiff_isPulkovo1942) isPulkovo1942 = nullptr;
    decltype(&qvegeotiff_isWebMercator) isWebMercator = nullptr;
};

std::string LoaderError(const std::string& fallback)
{
    // dlerror returns the last error and clears it. When it has nothing, the fallback text names
    // what failed.
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : fallback;
}

template <class Function>
void Resolve(void* library, const char* name, Function& out)
{
    // Clears any stale error, so the reason read after a failed dlsym belongs to this lookup.
    dlerror();
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) throw Error(msg::LibraryLoadFailed(LoaderError(name)));
    out = reinterpret_cast<Function>(symbol);
}

// Resolution stops at the first missing symbol, and the error names it.
EntryPoints ResolveAll(void* library)
{
    EntryPoints e;
    Resolve(library, "qvegeotiff_create", e.create);
    Resolve(library, "qvegeotiff_release", e.release);
    Resolve(library, "qvegeotiff_OpenTIFF", e.openTiff);
    Resolve(library, "qvegeotiff_getSize", e.getSize);
    Resolve(library, "qvegeotiff_Close", e.close);
    Resolve(library, "qvegeotiff_getProjectedXY", e.getProjectedXy);
    Resolve(library, "qvegeotiff_isOrvaneCompatible", e.isOrvaneCompatible);
    Resolve(library, "qvegeotiff_isPulkovo1942", e.isPulkovo1942);
    Resolve(library, "qvegeotiff_isWebMercator", e.isWebMercator);
    return e;
}

/// Loads one candidate; on failure keeps the loader's reason.
void* Open(const std::string& file, std::string& reason)
{
    dlerror();
    // RTLD_NOW binds all undefined symbols at load, so unmet dependencies fail here and not at a
    // later call. RTLD_LOCAL keeps the library's symbols out of later lookups.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) reason = LoaderError(file);
    return library;
}

void* LoadComponentLibrary(const fs::path& library)
{
    std::string reason;
    // An explicit path that fails is final: no other place is tried. The environment variable
    // below behaves the same way.
    if (!library.empty()) {
        if (void* h = Open(library.string(), reason)) return h;
        throw Error(msg::LibraryLoadFailed(reason, library.string()));
    }
    const char* fromEnvironment = std::getenv(kQveGeoTiffEnvironment);
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
        if (void* h = Open(fromEnvironment, reason)) return h;
        throw Error(
            msg::LibraryLoadFailed(reason, std::string(fromEnvironment) + " ($" + kQveGeoTiffEnvironment + ")"));
    }
    // Beside the program. A file there that does not load gives the more
    // telling reason, so it is kept over the search path's.
    std::optional<std::string> besideReason;
    const fs::path folder = RunningProgramFolder();
    if (!folder.empty()) {
        const fs::path beside = folder / kQveGeoTiffLibraryName;
        std::error_code ec;
        // With an error code, exists answers false on failure, so an unreadable folder falls
        // through to the search path.
        if (fs::exists(beside, ec)) {
            if (void* h = Open(beside.string(), reason)) return h;
            besideReason = reason;
        }
    }
    // A bare name without a slash makes dlopen use the loader's own search path.
    if (void* h = Open(kQveGeoTiffLibraryName, reason)) return h;
    const std::string searchPath = std::string(kQveGeoTiffLibraryName) + " on the library search path";
    // With program folder F, the text reads "F/libqvegeotiff.so, then libqvegeotiff.so on the
    // library search path".
    const std::string lookedFor =
        folder.empty() ? searchPath : (folder / kQveGeoTiffLibraryName).string() + ", then " + searchPath;
    throw Error(msg::LibraryLoadFailed(besideReason.value_or(reason), lookedFor));
}

class LibraryComponent final : public ICQVEGeoTIFF {
public:
    LibraryComponent(const EntryPoints& entry, qvegeotiff_object* object) : m_entry(entry), m_object(object) {}
    // Only release is called here, not Close.
    ~LibraryComponent() override { m_entry.release(m_object); }
    LibraryComponent(const LibraryComponent&) = delete;
    LibraryComponent& operator=(const LibraryComponent&) = delete;

    ComResult OpenTIFF(const std::string& filename, bool& res) override
    {
        // b starts false, so a failing call that writes nothing answers false.
        qvegeotiff_bool b = QVEGEOTIFF_FALSE;
        const ComResult r = m_entry.openTiff(m_object, filename.c_str(), &b);
        res = b != QVEGEOTIFF_FALSE;
        return r;
    }
    ComResult getSize(std::int32_t& x_size, std::int32_t& y_size) override
    {
        return m_entry.getSize(m_object, &x_size, &y_size);
    }
    ComResult Close() override { return m_entry.close(m_object); }
    ComResult getProjectedXY(double& x, double& y) override { return m_entry.getProjectedXy(m_object, &x, &y); }
    ComResult isOrvaneCompatible(bool& res) override { return Ask(m_entry.isOrvaneCompatible, res); }
    ComResult isPulkovo1942(bool& res) override { return Ask(m_entry.isPulkovo1942, res); }
    ComResult isWebMercator(bool& res) override { return Ask(m_entry.isWebMercator, res); }

private:
    // Shared by the three yes/no questions, which all convert the C boolean the same way.
    template <class Question>
    ComResult Ask(Question question, bool& res)
    {
        qvegeotiff_bool b = QVEGEOTIFF_FALSE;
        const ComResult r = question(m_object, &b);
        res = b != QVEGEOTIFF_FALSE;
        return r;
    }

    // Holds its own copy of the resolved pointers.
    EntryPoints m_entry;
    qvegeotiff_object* m_object;
};

} // namespace

std::unique_ptr<ICQVEGeoTIFF> CreateGeoTiffComponent(const fs::path& library)
{
    void* handle = LoadComponentLibrary(library); // never closed, see the header
    const EntryPoints entry = ResolveAll(handle);
    qvegeotiff_object* object = nullptr;
    const std::string clsid(kClsidCQVEGeoTIFF);
    const qvegeotiff_result r = entry.create(clsid.c_str(), &object);
    // A success code with no object is reported as a pointer error.
    if (r != QVEGEOTIFF_S_OK || object == nullptr)
        throw Error(msg::LibraryLoadFailed(msg::ComponentResultText(r != QVEGEOTIFF_S_OK ? r : QVEGEOTIFF_E_POINTER)));
    try {
        return std::make_unique<LibraryComponent>(entry, object);
    } catch (...) {
        entry.release(object);
        throw;
    }
}

} // namespace orvane::geotiff
