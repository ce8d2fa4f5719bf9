#pragma once
// libcurl, opened when the uploader is switched on. Linked into the program it loads some
// twenty-five libraries (TLS, Kerberos, LDAP, SSH...) at every start and keeps about 6 MB of them
// in memory, for a service most machines never use.
#include <curl/curl.h>

#include <string>

struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    void (*easy_reset)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};

struct CurlLoad {
    const CurlLibrary* library = nullptr;  // null when it could not be opened or initialised
    std::string error;
};

// Opens the library by its file name (libcurl's ABI name by default) and runs its global
// initialisation, once per name for the whole process; later calls give the same answer.
const CurlLoad& LoadCurl(const std::string& soname = "libcurl.so.4");
