// libcurl for the simulator's app process, loaded beside the launch rather
// than before it: libcurl and the TLS, name-service and compression
// libraries it brings are a third of what the process maps. A thread
// started as the launch begins (Curl.h) opens them and sets libcurl up
// while the main thread reads its fonts and builds the first screen; the
// first call into libcurl waits for it (it has mostly finished by then).
//
// Each function here has libcurl's own signature and passes its call on.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include "Curl.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace {

struct Calls {
    decltype(&curl_global_init) global_init;
    decltype(&curl_free) free;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_reset) easy_reset;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_socket_action) multi_socket_action;
    decltype(&curl_multi_setopt) multi_setopt;
    decltype(&curl_share_init) share_init;
    decltype(&curl_share_setopt) share_setopt;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_url_get) url_get;
    decltype(&curl_url_set) url_set;
};

const Calls* load() {
    void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    static Calls c;
    bool ok = true;
    auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
        ok = ok && fn;
    };
    bind(c.global_init, "curl_global_init");
    bind(c.free, "curl_free");
    bind(c.easy_init, "curl_easy_init");
    bind(c.easy_cleanup, "curl_easy_cleanup");
    bind(c.easy_reset, "curl_easy_reset");
    bind(c.easy_perform, "curl_easy_perform");
    bind(c.easy_setopt, "curl_easy_setopt");
    bind(c.easy_getinfo, "curl_easy_getinfo");
    bind(c.multi_init, "curl_multi_init");
    bind(c.multi_cleanup, "curl_multi_cleanup");
    bind(c.multi_add_handle, "curl_multi_add_handle");
    bind(c.multi_remove_handle, "curl_multi_remove_handle");
    bind(c.multi_info_read, "curl_multi_info_read");
    bind(c.multi_perform, "curl_multi_perform");
    bind(c.multi_poll, "curl_multi_poll");
    bind(c.multi_socket_action, "curl_multi_socket_action");
    bind(c.multi_setopt, "curl_multi_setopt");
    bind(c.share_init, "curl_share_init");
    bind(c.share_setopt, "curl_share_setopt");
    bind(c.slist_append, "curl_slist_append");
    bind(c.slist_free_all, "curl_slist_free_all");
    bind(c.url, "curl_url");
    bind(c.url_cleanup, "curl_url_cleanup");
    bind(c.url_get, "curl_url_get");
    bind(c.url_set, "curl_url_set");
    if (!ok) return nullptr;
    // The costly part of the first request (the TLS library's set-up); the
    // app's own call later only counts up.
    c.global_init(CURL_GLOBAL_DEFAULT);
    return &c;
}

std::once_flag started;
std::shared_future<const Calls*> loaded;

const Calls& curl() {
    sim::startLoadingCurl();
    static const Calls* calls = [] {
        const Calls* c = loaded.get();
        if (!c) {
            std::fprintf(stderr, "cannot load libcurl.so.4: %s\n", ::dlerror());
            std::abort();
        }
        return c;
    }();
    return *calls;
}

// The argument after `option`, read as libcurl reads it: its type follows
// from the option's number.
template <class Fn, class Handle, class Option>
auto passOption(Fn fn, Handle handle, Option option, va_list args) {
    const long kind = static_cast<long>(option);
    if (kind < CURLOPTTYPE_OBJECTPOINT) return fn(handle, option, va_arg(args, long));
    if (kind < CURLOPTTYPE_OFF_T || kind >= CURLOPTTYPE_BLOB) return fn(handle, option, va_arg(args, void*));
    return fn(handle, option, va_arg(args, curl_off_t));
}

}  // namespace

namespace sim {

void startLoadingCurl() {
    std::call_once(started, [] {
        std::packaged_task<const Calls*()> task(load);
        loaded = task.get_future().share();
        std::thread(std::move(task)).detach();
    });
}

void finishLoadingCurl() {
    if (loaded.valid()) loaded.wait();
}

}  // namespace sim

extern "C" {

CURLcode curl_global_init(long flags) { return curl().global_init(flags); }
void curl_free(void* p) { curl().free(p); }
CURL* curl_easy_init(void) { return curl().easy_init(); }
void curl_easy_cleanup(CURL* handle) { curl().easy_cleanup(handle); }
void curl_easy_reset(CURL* handle) { curl().easy_reset(handle); }
CURLcode curl_easy_perform(CURL* handle) { return curl().easy_perform(handle); }

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    va_list args;
    va_start(args, option);
    const CURLcode rc = passOption(curl().easy_setopt, handle, option, args);
    va_end(args);
    return rc;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);  // always where the answer goes
    va_end(args);
    return curl().easy_getinfo(handle, info, out);
}

CURLM* curl_multi_init(void) { return curl().multi_init(); }
CURLMcode curl_multi_cleanup(CURLM* multi) { return curl().multi_cleanup(multi); }
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) { return curl().multi_add_handle(multi, handle); }
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) { return curl().multi_remove_handle(multi, handle); }
CURLMsg* curl_multi_info_read(CURLM* multi, int* left) { return curl().multi_info_read(multi, left); }
CURLMcode curl_multi_perform(CURLM* multi, int* running) { return curl().multi_perform(multi, running); }

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready) {
    return curl().multi_poll(multi, extra, count, timeoutMs, ready);
}

CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t s, int events, int* running) {
    return curl().multi_socket_action(multi, s, events, running);
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    va_list args;
    va_start(args, option);
    const CURLMcode rc = passOption(curl().multi_setopt, multi, option, args);
    va_end(args);
    return rc;
}

CURLSH* curl_share_init(void) { return curl().share_init(); }

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    va_list args;
    va_start(args, option);
    CURLSHcode rc;
    // What to share and stop sharing are numbers; the rest are pointers.
    if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE) rc = curl().share_setopt(share, option, va_arg(args, int));
    else rc = curl().share_setopt(share, option, va_arg(args, void*));
    va_end(args);
    return rc;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    return curl().slist_append(list, text);
}
void curl_slist_free_all(struct curl_slist* list) { curl().slist_free_all(list); }
CURLU* curl_url(void) { return curl().url(); }
void curl_url_cleanup(CURLU* url) { curl().url_cleanup(url); }
CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
    return curl().url_get(url, what, part, flags);
}
CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
    return curl().url_set(url, what, part, flags);
}

}  // extern "C"
