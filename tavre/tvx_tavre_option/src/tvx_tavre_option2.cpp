/*
 * tvx_tavre_option2.cpp - the client loader of the session library.
 *
 * Owns the two client entry tables (tvx_EP's and vxm_tvx_EP's) and the loader's own copy
 * of the client name table.  Offers tvx_provide and vxm_tvx_provide.  Never unloads the
 * library it bound (models and callers keep its functions), and never overwrites a
 * published table with the result of a failed binding.
 */
#include "tvx_tavre_option2.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

/* The names asked for, in slot order: the loader's own copy of the client order. */
const char *const kClientNames[TVX_EP_COUNT] = {TVX_EP_NAMES};

/* Where the library lies under the library root, for the platform of this build: the
 * loaded library must run in this very process. */
const char kLibraryPath[] = "/" TVX_PLATFORM_LIBDIR "/libtavre.so";
const char kGetFunction[] = "tvx_Session_GetFunction";

using GetFunctionFn = int (*)(const char *, uint32_t, const char *const *, uint32_t, tvx_Function *, char **);

/* A text the caller owns and frees with free(); null when there is no memory for it. */
char *callerText(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

/* The dynamic loader's last error, or `fallback` when it has none. */
std::string loaderError(const char *fallback)
{
    const char *why = dlerror();
    return why ? why : fallback;
}

struct Binding {
    tvx_EntryTable *table = nullptr; /* the published table, null when none */
    char *error = nullptr;           /* handed to the caller */
};

Binding bind(tvx_EntryTable &storage)
{
    Binding result;
    const char *home = std::getenv("KVL_HOME");
    if (!home || !*home) {
        result.error = callerText("Environment Variable KVL_HOME must be defined");
        return result;
    }
    const std::string path = std::string(home) + kLibraryPath;
    dlerror();
    void *library = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (!library) {
        result.error = callerText("Error loading shared library " + path + ": " + loaderError("dlopen failed"));
        return result;
    }
    dlerror();
    auto getFunction = reinterpret_cast<GetFunctionFn>(dlsym(library, kGetFunction));
    if (!getFunction) {
        /* Read before dlclose, which may reset it. */
        const std::string why = loaderError("dlsym failed");
        dlclose(library);
        result.error = callerText(std::string("Could not find symbol ") + kGetFunction + " in " + path + ": " + why +
                                  " (corrupted file or wrong version)");
        return result;
    }
    /* Filled aside, so that a failed binding leaves an earlier table as it was. */
    tvx_EntryTable filled{};
    char *libraryError = nullptr;
    getFunction(TVX_INTERFACE_VERSION, TVX_EP_COUNT, kClientNames, TVX_EP_COUNT,
                reinterpret_cast<tvx_Function *>(&filled), &libraryError);
    if (libraryError && *libraryError) {
        result.error = libraryError;
        return result;
    }
    std::free(libraryError);
    storage = filled;
    result.table = &storage;
    return result;
}

tvx_EntryTable *provide(tvx_EntryTable &storage, tvx_EntryTable *&published, char **errorText)
{
    published = nullptr;
    if (errorText)
        *errorText = nullptr;
    Binding result;
    try {
        result = bind(storage);
    } catch (const std::bad_alloc &) {
        /* No memory even for a text: the caller reports a binding without one. */
        result = Binding{};
    }
    published = result.table;
    if (errorText)
        *errorText = result.error;
    else
        std::free(result.error);
    return published;
}

tvx_EntryTable clientTable;
tvx_EntryTable vxmTable;

} // namespace

extern "C" {

tvx_EntryTable *tvx_EP = nullptr;
tvx_EntryTable *vxm_tvx_EP = nullptr;

tvx_EntryTable *tvx_provide(char **ErrorText) { return provide(clientTable, tvx_EP, ErrorText); }

tvx_EntryTable *vxm_tvx_provide(char **ErrorText) { return provide(vxmTable, vxm_tvx_EP, ErrorText); }

} // extern "C"
