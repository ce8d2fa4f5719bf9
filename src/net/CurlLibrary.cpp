/*
 * Loads libcurl at run time with dlopen, resolves the entry points the program calls into a table
 * of function pointers, and runs libcurl's global initialisation. LoadCurl caches one result per
 * file name under a mutex, failures included, so each name is opened at most once.
 */
#include "net/CurlLibrary.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

struct DlClose {
    void operator()(void* handle) const { dlclose(handle); }
};

// load.library points at this library member. std::map nodes never move, so that pointer and the
// reference LoadCurl returns stay valid as other names are added.
struct Loaded {
    std::unique_ptr<void, DlClose> handle;
    CurlLibrary library{};
    CurlLoad load;
};

template <class Fn>
bool Resolve(void* handle, const char* name, Fn& fn, std::string& error) {
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        // Only the first missing symbol is recorded, so the error names where resolution first
        // failed.
        if (error.empty()) error = std::string("no symbol ") + name;
        return false;
    }
    fn = reinterpret_cast<Fn>(symbol);
    return true;
}

void Open(const std::string& soname, Loaded& out) {
    // Never unloaded: its TLS library keeps global state until the process ends.
    out.handle.reset(dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (!out.handle) {
        const char* why = dlerror();
        out.load.error = why ? why : "cannot be opened";
        return;
    }
    void* h = out.handle.get();
    CurlLibrary& c = out.library;
    std::string& e = out.load.error;
    // Bitwise & rather than && makes every lookup run even after one fails.
    const bool all = Resolve(h, "curl_global_init", c.global_init, e) &
                     Resolve(h, "curl_easy_init", c.easy_init, e) &
                     Resolve(h, "curl_easy_cleanup", c.easy_cleanup, e) &
                     Resolve(h, "curl_easy_reset", c.easy_reset, e) &
                     Resolve(h, "curl_easy_setopt", c.easy_setopt, e) &
                     Resolve(h, "curl_easy_perform", c.easy_perform, e) &
                     Resolve(h, "curl_easy_getinfo", c.easy_getinfo, e) &
                     Resolve(h, "curl_easy_strerror", c.easy_strerror, e) &
                     Resolve(h, "curl_slist_append", c.slist_append, e) &
                     Resolve(h, "curl_slist_free_all", c.slist_free_all, e);
    if (!all) return;
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        e = "its global initialisation failed";
        return;
    }
    out.load.library = &c;
}

}  // namespace

const CurlLoad& LoadCurl(const std::string& soname) {
    static std::mutex mutex;
    static std::map<std::string, Loaded> opened;
    const std::lock_guard lock(mutex);
    auto [it, added] = opened.try_emplace(soname);
    if (added) Open(soname, it->second);
    return it->second.load;
}
