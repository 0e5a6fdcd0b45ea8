#include "web/PageServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "web/EngineTime.h"
#include "web/PageInput.h"
#include "web/PageScripts.h"
#include "web/PrivateDisplay.h"
#include "web/Wire.h"

namespace webpage {

namespace wire = web::wire;

namespace {

// The engine's own web process may grow to this much; past it the engine
// ends it, and so the page, alone. TREVALYNE_WEB_MEMORY_MB may only lower it
// (the tests' hungry page is ended early).
constexpr unsigned kPageMemoryMegabytes = 1536;
unsigned pageMemoryMegabytes() {
    const char* set = std::getenv("TREVALYNE_WEB_MEMORY_MB");
    const long wanted = set ? std::strtol(set, nullptr, 10) : 0;
    return wanted >= 128 && wanted < long(kPageMemoryMegabytes) ? unsigned(wanted) : kPageMemoryMegabytes;
}
// Frames follow a change: at once, then while the page may still move
// (transitions, a script's timers), ever less often.
constexpr unsigned kSoonMilliseconds = 60;
constexpr unsigned kBusyMilliseconds = 250;
constexpr unsigned kIdleMilliseconds = 1500;
constexpr gint64 kBusyMicroseconds = 3'000'000;
// Keys and taps a page has not told of are taken as lost once the engine
// has answered this many probes sent one after another since, with nothing
// taken meanwhile: a page still busy with them (a slow handler) answers
// none until it is done, however long that takes.
constexpr unsigned kInputProbeMilliseconds = 200;
constexpr unsigned kProbesBeforeLost = 5;
// A page that keeps its process from answering this long is ended: the
// engine says so, or nothing it was asked (a frame's step) is answered.
// Loading, laying out and drawing however long is no cause while the
// process answers, and the time is counted as the engine lived it (see
// EngineTime), so that a busy machine's slow page is not taken for one that
// stopped. TREVALYNE_WEB_UNRESPONSIVE_SECONDS may only lower it (the tests'
// pages are judged sooner).
constexpr unsigned kUnresponsiveSeconds = 20;
constexpr unsigned kHangCheckMilliseconds = 500;
unsigned unresponsiveSeconds() {
    const char* set = std::getenv("TREVALYNE_WEB_UNRESPONSIVE_SECONDS");
    const long wanted = set ? std::strtol(set, nullptr, 10) : 0;
    return wanted >= 1 && wanted < long(kUnresponsiveSeconds) ? unsigned(wanted) : kUnresponsiveSeconds;
}

const char* kWorld = "trevalyne";
// What a phone's web view tells pages it is.
const char* kUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148";
// A frame's words are read before and after its picture until both reads
// agree (the page did not change between), at most this many times.
constexpr int kPictureTries = 3;

[[noreturn]] void endProcess(int status) { ::_exit(status); }

// A web address whose host, as a URL parser reads it (past any user-info,
// %-escapes decoded, IPv6 brackets dropped), is this machine's loopback
// (127.0.0.0/8, ::1).
// The rest stays as escaped: a form of a page in another character set
// sends escapes that are no UTF-8.
bool loopbackAddress(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(),
                            GUriFlags(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_FRAGMENT),
                            nullptr);
    if (!uri) return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const bool web = scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
    in_addr v4{};
    const bool loopback = host && (std::strcmp(host, "::1") == 0 ||
                                   (::inet_pton(AF_INET, host, &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127));
    g_uri_unref(uri);
    return web && loopback;
}

// The focused date field (through open shadow roots and same-origin
// frames): its type, value and bounds as JSON, or null.
const char* kFocusedField = R"JS((() => {
  const field = () => {
    let a = document.activeElement;
    for (let i = 0; a && i < 32; ++i) {
      if (a.shadowRoot && a.shadowRoot.activeElement) { a = a.shadowRoot.activeElement; continue; }
      if (a.tagName === 'IFRAME' || a.tagName === 'FRAME') {
        let d = null; try { d = a.contentDocument; } catch (e) {}
        if (!d || !d.activeElement || d.activeElement === d.body) return null;
        a = d.activeElement; continue;
      }
      break;
    }
    return a && a.tagName === 'INPUT' ? a : null;
  };
  const f = field();
  return f ? JSON.stringify({type: f.type, value: f.value, min: f.min, max: f.max, step: f.step, base: f.defaultValue}) : null;
})())JS";
// Watches for a tap on a time, month or week field, which the engine gives
// no picker, or a date-and-time one, whose time the engine's calendar does
// not set: the page process is told, and the app shows its wheels; the
// value chosen comes back to the frame of the field (of whichever origin),
// which is set to it as a user's change is (one input, one change).
const char* kWatchFields = R"JS((() => {
  const ask = (info, set) => {
    // A date field's calendar is the engine's: its bounds are told from
    // the field's own frame, whatever its origin, for the wheels it opens.
    if (info.type === 'date') window.webkit.messageHandlers.trevalyneDateField.postMessage(JSON.stringify(info));
    if (!/^(time|month|week|datetime-local)$/.test(info.type)) return;
    window.webkit.messageHandlers.trevalyneField.postMessage(JSON.stringify(info)).then(v => {
      if (typeof v === 'string') set(v);
    }, () => {});
  };
  let clicking = false;
  addEventListener('click', e => {
    clicking = e.isTrusted;
    if (!e.isTrusted) return;
    const path = e.composedPath ? e.composedPath() : [e.target];
    const f = path.find(n => n && n.tagName === 'INPUT');
    if (!f || f.disabled || f.readOnly) return;
    const type = f.type;
    ask({type, value: f.value, min: f.min, max: f.max, step: f.step, base: f.defaultValue}, v => {
      if (!f.isConnected || f.type !== type || f.value === v) return;
      f.value = v;
      f.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
      f.dispatchEvent(new Event('change', {bubbles: true}));
    });
  }, true);
  addEventListener('click', () => { clicking = false; });
  // A field inside a closed shadow root, out of this world's sight: the
  // page's own world tells of it (see kClosedRootSelects), only while the
  // person's click is being dispatched, and sets the value chosen.
  addEventListener('trevalyne-field-ask', e => {
    if (!clicking || typeof e.detail !== 'string') return;
    clicking = false;
    let info;
    try { info = JSON.parse(e.detail); } catch (x) { return; }
    if (!info || typeof info !== 'object') return;
    const token = info.token;
    ask(info, v => dispatchEvent(new CustomEvent('trevalyne-field-answer', {detail: JSON.stringify({token, value: v})})));
  });
})())JS";
// A press on a select opens the app's list instead of the engine's menu
// (in whichever frame the select is, a multiple one too): its rows go to
// the page process, again whenever the page changes them while the list
// shows (or takes the select away), each option's row with a key of its
// own; the answer, the rows chosen by key and label, is applied to those
// very options if the page still holds them as they were shown, with one
// input and change. Given how it reaches the page process (`post` tells
// 'trevalyneOptions', and gives the answer to 'trevalyneSelect'), it gives
// the listener of a press.
const char* kSelectLists = R"JS((post => {
  const most = 16384, mostPast = 64;
  const keys = new WeakMap();
  let lastKey = 0;
  const keyOf = o => { let k = keys.get(o); if (!k) keys.set(o, k = ++lastKey); return k; };
  // The first `most` options with their groups' labels, after those chosen
  // past them (so that the page's choice shows wherever it lies).
  const rowsOf = s => {
    const rows = [];
    let options = 0;
    for (const c of s.children) {
      if (options >= most) break;
      if (c.tagName === 'OPTGROUP') {
        rows.push(c);
        for (const o of c.children) if (o.tagName === 'OPTION' && options < most) { rows.push(o); ++options; }
      } else if (c.tagName === 'OPTION') { rows.push(c); ++options; }
    }
    const past = [];
    if (s.options.length > options) {
      const listed = new Set(rows);
      for (const o of s.selectedOptions) if (!listed.has(o) && past.length < mostPast) past.push(o);
    }
    return [past, rows];
  };
  const off = o => o.disabled || (o.parentElement && o.parentElement.tagName === 'OPTGROUP' && o.parentElement.disabled);
  // An option made anew with the value and label of one the list showed,
  // which the page took away (a framework drawing its select again), is
  // that one's successor: it takes its key, so a row ticked or tapped
  // follows it.
  const succeed = (s, known) => {
    const now = new Set(s.options), free = new Map();
    for (const [k, o] of known) {
      if (now.has(o)) continue;
      const id = o.value + '\n' + o.label;
      if (!free.has(id)) free.set(id, []);
      free.get(id).push(k);
    }
    for (const o of now) {
      if (keys.has(o)) continue;
      const left = free.get(o.value + '\n' + o.label);
      if (left && left.length) { const k = left.shift(); keys.set(o, k); known.set(k, o); }
    }
  };
  const list = (s, shown, known) => {
    succeed(s, known);
    const [past, rows] = rowsOf(s);
    return past.concat(rows).map((e, i) => {
      if (e.tagName === 'OPTGROUP') return [e.label, 4, 0];
      const key = keyOf(e);
      shown.add(key);
      known.set(key, e);
      return [e.label, (off(e) ? 0 : 1) | (e.selected ? 2 : 0) | (i < past.length ? 16 : 0), key];
    });
  };
  let watching = null;
  // The answer, applied to the options the rows were drawn from (or their
  // successors). A row whose option is gone, with no successor, chooses
  // nothing: the list shows again, that row marked gone (and a multiple
  // one's other ticks kept).
  const apply = (s, chosen, shown, known, place) => {
    if (!Array.isArray(chosen) || !s.isConnected) return;
    succeed(s, known);
    const options = [...s.options];
    const here = new Set(options);
    const gone = [];
    const find = c => {
      if (!Array.isArray(c) || typeof c[1] !== 'string') return null;
      const o = known.get(c[0]);
      if (!o || !here.has(o)) { gone.push(c); return null; }
      return keys.get(o) === c[0] && o.label === c[1] && !off(o) ? o : null;
    };
    const picked = new Set(chosen.map(find).filter(o => o));
    if (gone.length) return open(s, {gone, place, picked: s.multiple ? new Set([...picked].map(o => keys.get(o))) : null});
    const before = options.map(o => o.selected);
    // A multiple one's set: the options the list showed, ticked or not.
    if (s.multiple) { for (const o of options) if (!off(o) && shown.has(keys.get(o))) o.selected = picked.has(o); }
    else if (picked.size) [...picked][0].selected = true;
    else return;
    if (!options.some((o, i) => o.selected !== before[i])) return;
    s.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
    s.dispatchEvent(new Event('change', {bubbles: true}));
  };
  const open = (s, again) => {
    if (watching) watching.disconnect();
    const token = Math.random().toString(36).slice(2);
    const shown = new Set(), known = new Map(), place = new Map();
    const now = () => {
      const rows = list(s, shown, known);
      rows.forEach((r, i) => { if (r[2]) place.set(r[2], i); });
      if (again) {
        if (again.picked) for (const r of rows) if (r[2] && !(r[1] & 4)) r[1] = (r[1] & ~2) | (again.picked.has(r[2]) ? 2 : 0);
        // Each gone row where it stood.
        for (const [k, label] of again.gone) {
          const at = again.place.has(k) ? again.place.get(k) : 0;
          rows.splice(Math.min(at, rows.length), 0, [label, 8, 0]);
        }
      }
      return JSON.stringify({token, again: !!again, multiple: s.multiple, count: s.options.length, rows});
    };
    let last = now();
    const observer = watching = new MutationObserver(() => {
      const next = s.isConnected ? now() : JSON.stringify({token, gone: true});
      if (next === last) return;
      last = next;
      post('trevalyneOptions', next);
    });
    observer.observe(s, {childList: true, subtree: true, attributes: true, characterData: true});
    observer.observe(s.getRootNode(), {childList: true, subtree: true});
    const done = () => { observer.disconnect(); if (watching === observer) watching = null; };
    post('trevalyneSelect', last).then(chosen => {
      done();
      apply(s, chosen === null ? null : JSON.parse(chosen), shown, known, place);
    }, done);
  };
  const pressed = e => {
    if (!e.isTrusted || e.defaultPrevented || e.button !== 0) return;
    const path = e.composedPath ? e.composedPath() : [e.target];
    const s = path.find(n => n && n.tagName === 'SELECT');
    if (!s || s.matches(':disabled')) return;
    e.preventDefault();
    s.focus({preventScroll: true});
    open(s);
  };
  return pressed;
}))JS";
// In this process's world: presses seen on the window. A select inside a
// closed shadow root is out of this world's sight: the page's own world
// lists it (see kClosedRootSelects), and its rows and answer pass through
// here, only for a press of the person's that is being dispatched now.
const char* kWatchSelects = R"JS((lists => {
  const post = (name, v) => window.webkit.messageHandlers[name].postMessage(v);
  addEventListener('mousedown', lists(post));
  let pressing = false;
  addEventListener('mousedown', e => { pressing = e.isTrusted; }, true);
  addEventListener('mousedown', () => { pressing = false; });
  // A list shown again after an answer (a row whose option went) needs no press.
  let answered = false;
  addEventListener('trevalyne-select-ask', e => {
    if (typeof e.detail !== 'string') return;
    let ask;
    try { ask = JSON.parse(e.detail); } catch (x) { return; }
    if (!pressing && !(answered && ask.again)) return;
    pressing = answered = false;
    const token = ask.token;
    const answer = chosen => {
      answered = chosen !== null;
      dispatchEvent(new CustomEvent('trevalyne-select-answer', {detail: JSON.stringify({token, chosen})}));
    };
    post('trevalyneSelect', e.detail).then(answer, () => answer(null));
  });
  addEventListener('trevalyne-select-options', e => {
    if (typeof e.detail === 'string') post('trevalyneOptions', e.detail);
  });
}))JS";
// In the page's own world, before any script of the page's: each closed
// shadow root, as it is attached, hears presses on its selects and clicks
// on its date, time, month and week fields; their rows, bounds and
// answers go through this process's world (see kWatchSelects, kWatchFields).
const char* kClosedRootSelects = R"JS((lists => {
  const apply = Reflect.apply, attach = Element.prototype.attachShadow, listen = EventTarget.prototype.addEventListener,
        send = EventTarget.prototype.dispatchEvent, parse = JSON.parse, stringify = JSON.stringify, Custom = CustomEvent,
        E = Event, w = window, random = Math.random, test = RegExp.prototype.test,
        mode = Object.getOwnPropertyDescriptor(ShadowRoot.prototype, 'mode').get,
        value = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value'),
        path = Event.prototype.composedPath;
  if (typeof attach !== 'function') return;
  const waiting = new Map(), fields = new Map();
  apply(listen, w, ['trevalyne-select-answer', e => {
    try {
      const answer = parse(e.detail), done = waiting.get(answer.token);
      if (done) { waiting.delete(answer.token); done(answer.chosen); }
    } catch (x) {}
  }]);
  apply(listen, w, ['trevalyne-field-answer', e => {
    try {
      const answer = parse(e.detail), done = fields.get(answer.token);
      if (done && typeof answer.value === 'string') { fields.delete(answer.token); done(answer.value); }
    } catch (x) {}
  }]);
  const clicked = e => {
    if (!e.isTrusted) return;
    const f = apply(path, e, []).find(n => n && n.tagName === 'INPUT');
    if (!f || f.disabled || f.readOnly || !apply(test, /^(date|time|month|week|datetime-local)$/, [f.type])) return;
    const token = apply(random, Math, []).toString(36).slice(2), type = f.type;
    fields.clear();
    fields.set(token, v => {
      if (!f.isConnected || f.type !== type || apply(value.get, f, []) === v) return;
      apply(value.set, f, [v]);
      apply(send, f, [new E('input', {bubbles: true, composed: true})]);
      apply(send, f, [new E('change', {bubbles: true})]);
    });
    const info = {token, type, value: apply(value.get, f, []), min: f.min, max: f.max, step: f.step, base: f.defaultValue};
    apply(send, w, [new Custom('trevalyne-field-ask', {detail: stringify(info)})]);
  };
  const tell = (name, v) => apply(send, w, [new Custom(name, {detail: v})]);
  const pressed = lists((name, v) => {
    if (name !== 'trevalyneSelect') return tell('trevalyne-select-options', v);
    const token = parse(v).token;
    return new Promise(done => { waiting.set(token, done); tell('trevalyne-select-ask', v); });
  });
  const attachShadow = function (init) {
    const root = apply(attach, this, arguments);
    if (apply(mode, root, []) === 'closed') {
      apply(listen, root, ['mousedown', pressed]);
      apply(listen, root, ['click', clicked]);
    }
    return root;
  };
  Object.defineProperty(Element.prototype, 'attachShadow',
                        {value: attachShadow, writable: true, enumerable: true, configurable: true});
}))JS";
// A reply whose Content-Disposition names any kind but inline (an unknown
// kind counts as an attachment, as browsers take it).
bool isAttachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* value = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    if (!value) return false;
    std::string kind(value, std::strcspn(value, ";"));
    const auto first = kind.find_first_not_of(" \t"), last = kind.find_last_not_of(" \t");
    kind = first == std::string::npos ? "" : kind.substr(first, last - first + 1);
    return !kind.empty() && g_ascii_strcasecmp(kind.c_str(), "inline") != 0;
}

std::string jsNumber(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", std::isfinite(v) ? v : 0.0);
    return buf;
}

// A page script's message that waits for its answer (its promise): kept
// once, with a text or null; one never kept is kept with null as it goes.
class Promise {
public:
    Promise() = default;
    Promise(JSCValue* value, WebKitScriptMessageReply* reply)
        : context_(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))), reply_(webkit_script_message_reply_ref(reply)) {}
    Promise(Promise&& other) noexcept
        : context_(std::exchange(other.context_, nullptr)), reply_(std::exchange(other.reply_, nullptr)) {}
    Promise& operator=(Promise&& other) noexcept {
        if (this != &other) {
            keep(nullptr);
            context_ = std::exchange(other.context_, nullptr);
            reply_ = std::exchange(other.reply_, nullptr);
        }
        return *this;
    }
    ~Promise() { keep(nullptr); }
    void keep(const char* text) {
        if (!reply_) return;
        JSCValue* value = text ? jsc_value_new_string(context_, text) : jsc_value_new_null(context_);
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
        g_object_unref(std::exchange(context_, nullptr));
    }

private:
    JSCContext* context_ = nullptr;
    WebKitScriptMessageReply* reply_ = nullptr;
};

class Server {
public:
    explicit Server(int fd) : fd_(fd) {}

    int run() {
        // The bound holds for the engine's web process, which runs the page
        // (set on the context as it is made), and for its network process.
        WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_memory_limit(memory, pageMemoryMegabytes());
        webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
        webkit_memory_pressure_settings_set_poll_interval(memory, 0.5);
        webkit_website_data_manager_set_memory_pressure_settings(memory);
        // Nothing kept between runs: no cookies, caches or storage on disk.
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
        if (loopbackOnly_ && !sendOthersToDeadEnd(data)) return 5;
        context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                   "memory-pressure-settings", memory, nullptr));
        g_object_unref(data);
        webkit_memory_pressure_settings_free(memory);
        webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        // The phone's language, as the app's device has it (Accept-Language,
        // navigator.language, Intl's default), not the machine's LANG.
        const char* language = std::getenv("TREVALYNE_WEB_LANGUAGE");
        const char* languages[] = {language && *language ? language : "en-US", nullptr};
        webkit_web_context_set_preferred_languages(context_, languages);
        if (sandbox_) webkit_web_context_set_sandbox_enabled(context_, TRUE);
        g_signal_connect(context_, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer self) {
            webkit_download_cancel(d);
            static_cast<Server*>(self)->refused();
        }), this);

        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_enable_javascript(settings, TRUE);
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
        webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
        webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);
        webkit_settings_set_user_agent(settings, kUserAgent);
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        if (loopbackOnly_ && !blockAllButLoopback(content)) return 5;
        watchFields(content);
        watchSelects(content);
        watchInputTaken(content);
        watchDialogs(content);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings,
                                             "user-content-manager", content, nullptr));
        g_object_unref(content);
        g_object_unref(settings);

        window_ = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);
        input_ = std::make_unique<PageInput>(GTK_WIDGET(view_), [this] { soon(); });
        watchBubbles();
        input_->focusWindow();

        g_signal_connect(view_, "decide-policy", G_CALLBACK(decidePolicy), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
            static_cast<Server*>(self)->loadChanged(event);
        }), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self) -> gboolean {
            static_cast<Server*>(self)->loadFailed(error);
            return TRUE;  // no error page of the engine's: the view shows what it showed
        }), this);
        g_signal_connect(view_, "resource-load-started", G_CALLBACK(+[](WebKitWebView* view, WebKitWebResource* resource,
                                                                         WebKitURIRequest*, gpointer self) {
            if (resource == webkit_web_view_get_main_resource(view)) static_cast<Server*>(self)->pageRequested(resource);
        }), this);
        // The engine's progress grows as any part of the page comes.
        g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
            static_cast<Server*>(self)->cameMore();
        }), this);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
            // A crash or a memory blow-up of the page: this process ends with
            // it, and the app says the page could not be shown.
            endProcess(3);
        }), nullptr);
        g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
            static_cast<Server*>(self)->responsiveChanged();
        }), this);
        // A window a page opens shows here, as in a phone's web view
        // without a delegate; its address is checked as any navigation's.
        g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer self) -> GtkWidget* {
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (uri && wire::isWebAddress(uri)) static_cast<Server*>(self)->loadLater(uri);
            return nullptr;
        }), this);
        g_signal_connect(view_, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) -> gboolean {
            return static_cast<Server*>(self)->scriptDialog(dialog);
        }), this);
        g_signal_connect(view_, "show-option-menu", G_CALLBACK(+[](WebKitWebView*, WebKitOptionMenu* menu, GdkEvent*, GdkRectangle*, gpointer self) -> gboolean {
            static_cast<Server*>(self)->optionMenu(menu);
            return TRUE;
        }), this);
        // Printing is not a phone web view's: the page goes on.
        g_signal_connect(view_, "print", G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer) -> gboolean {
            return TRUE;
        }), nullptr);
        g_signal_connect(view_, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* r, gpointer) -> gboolean {
            webkit_permission_request_deny(r);
            return TRUE;
        }), nullptr);
        g_signal_connect(view_, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) -> gboolean {
            return TRUE;
        }), nullptr);

        GIOChannel* channel = g_io_channel_unix_new(fd_);
        g_io_add_watch(channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), +[](GIOChannel*, GIOCondition, gpointer self) -> gboolean {
            return static_cast<Server*>(self)->readOne() ? TRUE : FALSE;
        }, this);
        g_io_channel_unref(channel);
        // The engine's own processes start now, before the app asks for a
        // page: a process kept spare shows its first page without them.
        warming_ = true;
        webkit_web_view_load_uri(view_, "about:blank");
        gtk_main();
        endProcess(0);
    }

    bool sandbox_ = true;
    bool loopbackOnly_ = false;

private:
    // Under test, no request of the page's leaves this machine: everything
    // but loopback addresses (and the page's own data) is blocked. The
    // engine reads the rules on the canonical address, where the host ends
    // at the port or the path (user-info comes before it).
    bool blockAllButLoopback(WebKitUserContentManager* content) {
        static constexpr const char* kRules = R"([
  {"trigger": {"url-filter": ".*"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^https?://127\\.[0-9]+\\.[0-9]+\\.[0-9]+(:[0-9]+)?/"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^https?://\\[::1\\](:[0-9]+)?/"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^data:"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^blob:"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^about:"}, "action": {"type": "ignore-previous-rules"}}
])";
        std::string path = std::string(g_get_tmp_dir()) + "/trevalyne-web-XXXXXX";
        if (!::mkdtemp(path.data())) return false;
        const char* folder = path.c_str();
        WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder);
        GBytes* rules = g_bytes_new_static(kRules, std::strlen(kRules));
        struct Wait {
            bool done = false;
            WebKitUserContentFilter* filter = nullptr;
        } wait;
        webkit_user_content_filter_store_save(store, "loopback", rules, nullptr, +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* w = static_cast<Wait*>(data);
            w->filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
            w->done = true;
        }, &wait);
        while (!wait.done) g_main_context_iteration(nullptr, TRUE);
        g_bytes_unref(rules);
        g_object_unref(store);
        // The compiled rules are held in memory now: the folder goes at once,
        // so nothing is left behind however this process ends.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        if (!wait.filter) return false;
        webkit_user_content_manager_add_filter(content, wait.filter);
        webkit_user_content_filter_unref(wait.filter);
        return true;
    }

    // The engine hands keys to the page one at a time, each once the last
    // is done, and taps likewise, but the two each in a queue of its own: a
    // tap sent after keys could reach the page before them and move the
    // focus from the field they were typed into, and keys after a tap could
    // go to the field it left. So the page tells each key and tap it has
    // taken, and input that follows input of another kind waits until all
    // of that is taken.
    void watchInputTaken(WebKitUserContentManager* content) {
        addScript(content, scripts::kTellInputTaken);
        for (const char* name : {scripts::kKeyTakenName, scripts::kTapTakenName}) {
            const bool key = name == scripts::kKeyTakenName;
            const std::string signal = std::string("script-message-received::") + name;
            g_signal_connect(content, signal.c_str(),
                             key ? G_CALLBACK(+[](WebKitUserContentManager*, gpointer, gpointer self) {
                                 static_cast<Server*>(self)->taken(true);
                             })
                                 : G_CALLBACK(+[](WebKitUserContentManager*, gpointer, gpointer self) {
                                       static_cast<Server*>(self)->taken(false);
                                   }),
                             this);
            webkit_user_content_manager_register_script_message_handler_in_world(content, name, kWorld);
        }
    }

    // Which frame's dialog comes next (see kMarkDialogs): told just before
    // the dialog, and taken by it.
    void watchDialogs(WebKitUserContentManager* content) {
        addScript(content, scripts::kMarkDialogs, nullptr);
        addScript(content, scripts::kTellDialogFrom);
        const std::string signal = std::string("script-message-received::") + scripts::kDialogFromName;
        g_signal_connect(content, signal.c_str(), G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
            auto* s = static_cast<Server*>(self);
            s->dialogFrom_ = "null";
            JSCValue* value = webkit_javascript_result_get_js_value(result);
            if (!value || !jsc_value_is_string(value)) return;
            char* text = jsc_value_to_string(value);
            const auto json = nlohmann::json::parse(text, nullptr, false);
            g_free(text);
            if (!json.is_object()) return;
            const auto origin = json.find("origin");
            if (json.value("top", false)) s->dialogFrom_.clear();
            else if (origin != json.end() && origin->is_string() && wire::isWebAddress(origin->get<std::string>()))
                s->dialogFrom_ = origin->get<std::string>();
        }), this);
        webkit_user_content_manager_register_script_message_handler_in_world(content, scripts::kDialogFromName, kWorld);
    }

    bool keysPending() const { return input_ && keysTaken_ < input_->keysSent(); }
    bool tapsPending() const { return input_ && tapsTaken_ < input_->tapsSent(); }

    void taken(bool key) {
        if (key && keysPending()) ++keysTaken_;
        if (!key && tapsPending()) ++tapsTaken_;
        inputHeard();
        takeHeld();
    }

    // Something of the input was taken: the probes count anew.
    void inputHeard() {
        if (inputTimer_) g_source_remove(std::exchange(inputTimer_, 0));
        ++inputRound_;
        probesAnswered_ = 0;
    }

    // Input the page never tells of (a frame that runs no scripts, a key
    // lost in a navigation, a tap on a scroll bar) holds what follows until
    // the engine has answered a few probes with nothing taken meanwhile; a
    // page busy with it, or a page's dialog, holds it as long as it lasts.
    void waitForInput() {
        if (inputTimer_ || probeOwed_) return;
        inputTimer_ = g_timeout_add(kInputProbeMilliseconds, +[](gpointer self) -> gboolean {
            auto* s = static_cast<Server*>(self);
            s->inputTimer_ = 0;
            s->probeInput();
            return FALSE;
        }, this);
    }

    void probeInput() {
        if (!keysPending() && !tapsPending()) return;
        if (!dialogs_.empty()) return waitForInput();
        probeOwed_ = true;
        watchEngine();
        struct Probe {
            Server* server;
            unsigned round;
        };
        webkit_web_view_evaluate_javascript(view_, "0", -1, kWorld, nullptr, nullptr,
                                            +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error))
                g_object_unref(value);
            if (error) g_error_free(error);
            Server* s = probe->server;
            s->probeOwed_ = false;
            s->engineAnswered();
            if (probe->round != s->inputRound_) return s->waitForInput();
            if (++s->probesAnswered_ < kProbesBeforeLost) return s->waitForInput();
            s->keysTaken_ = s->input_->keysSent();
            s->tapsTaken_ = s->input_->tapsSent();
            s->inputHeard();
            s->takeHeld();
        }, new Probe{this, inputRound_});
    }

    // The app's requests in the order they came. Keys wait for taps before
    // them to be taken, everything else for keys and taps before it. The
    // answer to a page's dialog goes at once: the page takes nothing more
    // until it is answered.
    bool take(wire::Kind kind, std::string payload) {
        if (kind == wire::Kind::Answer && !dialogs_.empty()) return handle(kind, payload);
        held_.emplace_back(kind, std::move(payload));
        return takeHeld();
    }

    bool takeHeld() {
        while (!held_.empty()) {
            const wire::Kind kind = held_.front().first;
            const bool key = kind == wire::Kind::Type || kind == wire::Kind::Return;
            const bool tap = kind == wire::Kind::Tap;
            const bool answersDialog = kind == wire::Kind::Answer && !dialogs_.empty();
            if (!answersDialog && ((!key && keysPending()) || (!tap && tapsPending()))) {
                waitForInput();
                return true;
            }
            std::string payload = std::move(held_.front().second);
            held_.pop_front();
            if (!handle(kind, payload)) return false;
        }
        return true;
    }

    // The engine opens a connection to a page's server when a navigation
    // of the user's starts, before it asks whether the page may go there.
    // Under test every host but loopback is reached through a proxy that
    // is this process's own dead end (it takes each connection and closes
    // it): nothing of a refused address, not even that connection or a
    // name's lookup, leaves this machine's loopback.
    bool sendOthersToDeadEnd(WebKitWebsiteDataManager* data) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            return false;
        }
        g_unix_fd_add(fd, G_IO_IN, +[](int listener, GIOCondition, gpointer) -> gboolean {
            for (int taken; (taken = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(taken);
            return TRUE;
        }, nullptr);
        const std::string proxy = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        const char* const loopback[] = {"127.0.0.0/8", "::1", nullptr};
        WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), loopback);
        webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
        webkit_network_proxy_settings_free(settings);
        return true;
    }

    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
        auto* self = static_cast<Server*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // A download (a reply of no kind the engine shows, or one sent
            // as an attachment whatever its kind): refused, and the app
            // says so (the page shown stays).
            if (!webkit_response_policy_decision_is_mime_type_supported(response) ||
                isAttachment(webkit_response_policy_decision_get_response(response))) {
                webkit_policy_decision_ignore(decision);
                if (webkit_response_policy_decision_is_main_frame_main_resource(response)) self->refused();
                return TRUE;
            }
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string url = uri ? uri : "";
        // Only web addresses (and the empty page): no files, no other schemes.
        // (A frame's inline document is the page's own.)
        const bool inline_ = url == "about:blank" || url == "about:srcdoc";
        if (!inline_ && (!wire::isWebAddress(url) || (self->loopbackOnly_ && !loopbackAddress(url)))) {
            webkit_policy_decision_ignore(decision);
            // Refused before anything of it showed: the load ends there, and
            // fails when no page of it shows.
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                webkit_navigation_action_is_redirect(action) == FALSE) {
                self->loading_ = false;
                if (!self->committed_) self->failed_ = true;
                self->soon();
            }
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // A link to a new window opens here, as a phone's web view without a delegate does.
            webkit_policy_decision_ignore(decision);
            webkit_web_view_load_uri(self->view_, url.c_str());
            return TRUE;
        }
        webkit_policy_decision_use(decision);
        return TRUE;
    }

    // The engine says why a form was refused in a bubble of its own over
    // the field (a popover beside the view): its words are the page's too.
    void watchBubbles() {
        for (const char* name : {"map", "unmap"}) {
            g_signal_add_emission_hook(g_signal_lookup(name, GTK_TYPE_WIDGET), 0,
                                       +[](GSignalInvocationHint* hint, guint, const GValue* values, gpointer self) -> gboolean {
                GObject* object = G_OBJECT(g_value_get_object(&values[0]));
                auto* s = static_cast<Server*>(self);
                if (!GTK_IS_POPOVER(object) || gtk_popover_get_relative_to(GTK_POPOVER(object)) != GTK_WIDGET(s->view_))
                    return TRUE;
                const bool mapped = std::strcmp(g_signal_name(hint->signal_id), "map") == 0;
                // A date field's calendar is the engine's question, not a bubble.
                if (GtkCalendar* calendar = calendarIn(GTK_WIDGET(object))) {
                    if (mapped) s->calendarShown(GTK_POPOVER(object), calendar);
                    else if (s->calendar_ == GTK_POPOVER(object)) s->dropCalendar(true);
                    return TRUE;
                }
                s->bubble_.clear();
                if (mapped) {
                    s->bubble_ = labelText(GTK_WIDGET(object));
                    gtk_popover_get_pointing_to(GTK_POPOVER(object), &s->bubbleAt_);
                }
                s->soon();
                return TRUE;
            }, this, nullptr);
        }
    }

    static GtkCalendar* calendarIn(GtkWidget* widget) {
        if (GTK_IS_CALENDAR(widget)) return GTK_CALENDAR(widget);
        GtkCalendar* found = nullptr;
        if (GTK_IS_CONTAINER(widget)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList* c = children; c && !found; c = c->next) found = calendarIn(GTK_WIDGET(c->data));
            g_list_free(children);
        }
        return found;
    }

    // Time, month, week and date-and-time fields: a tap on one (seen in
    // this process's world) asks the app for its wheels.
    void watchFields(WebKitUserContentManager* content) {
        hearAsking(content, "trevalyneField", &Server::fieldTapped);
        g_signal_connect(content, "script-message-received::trevalyneDateField",
                         G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
            JSCValue* value = webkit_javascript_result_get_js_value(result);
            if (!value || !jsc_value_is_string(value)) return;
            char* text = jsc_value_to_string(value);
            auto* s = static_cast<Server*>(self);
            s->dateField_ = nlohmann::json::parse(text, nullptr, false);
            s->dateFieldTap_ = s->taps_;
            g_free(text);
        }), this);
        webkit_user_content_manager_register_script_message_handler_in_world(content, "trevalyneDateField", kWorld);
        addScript(content, kWatchFields);
    }

    // A field's type, value and bounds as a script told them.
    static void readField(const nlohmann::json& json, wire::Ask& ask) {
        const auto part = [&](const char* key) {
            const auto it = json.is_object() ? json.find(key) : json.end();
            return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        ask.field = part("type");
        ask.value = part("value");
        ask.min = part("min");
        ask.max = part("max");
        ask.step = part("step");
        ask.base = part("base");
    }

    // A script of this process's world (or, with no world, the page's), in
    // every frame from each document's start.
    static void addScript(WebKitUserContentManager* content, const char* source, const char* world = kWorld) {
        WebKitUserScript* script =
            world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
                  : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }

    // A message of this world's scripts that waits for its answer: `heard`
    // gets its JSON and its promise.
    using Heard = void (Server::*)(const nlohmann::json& json, Promise promise);
    void hearAsking(WebKitUserContentManager* content, const char* name, Heard heard) {
        struct Hearing {
            Server* server;
            Heard heard;
        };
        const std::string signal = std::string("script-message-with-reply-received::") + name;
        g_signal_connect_data(content, signal.c_str(),
                              G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                             gpointer data) -> gboolean {
            auto* hearing = static_cast<Hearing*>(data);
            nlohmann::json json;
            if (jsc_value_is_string(value)) {
                char* text = jsc_value_to_string(value);
                json = nlohmann::json::parse(text, nullptr, false);
                g_free(text);
            }
            (hearing->server->*hearing->heard)(json, Promise(value, reply));
            return TRUE;
        }), new Hearing{this, heard}, +[](gpointer data, GClosure*) { delete static_cast<Hearing*>(data); }, GConnectFlags(0));
        webkit_user_content_manager_register_script_message_handler_with_reply(content, name, kWorld);
    }

    // A press on a select asks the app for its list (see kWatchSelects); the
    // script's promise waits for the answer.
    void watchSelects(WebKitUserContentManager* content) {
        hearAsking(content, "trevalyneSelect", &Server::selectPressed);
        g_signal_connect(content, "script-message-received::trevalyneOptions",
                         G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
            JSCValue* value = webkit_javascript_result_get_js_value(result);
            if (!value || !jsc_value_is_string(value)) return;
            char* text = jsc_value_to_string(value);
            static_cast<Server*>(self)->optionsChanged(text);
            g_free(text);
        }), this);
        webkit_user_content_manager_register_script_message_handler_in_world(content, "trevalyneOptions", kWorld);
        const std::string lists = std::string("(") + kSelectLists + ")";
        addScript(content, (std::string("(") + kWatchSelects + ")" + lists).c_str());
        addScript(content, (std::string("(") + kClosedRootSelects + ")" + lists).c_str(), nullptr);
    }

    // A select's rows as the script lists them: [[label, flags, key]], flags
    // as the wire's (1 enabled, 2 selected, 4 a group's label, 8 gone, 16
    // chosen past the list's bound).
    static bool readRows(const nlohmann::json& json, std::vector<wire::Ask::Option>& rows) {
        const auto it = json.find("rows");
        if (it == json.end() || !it->is_array() || it->size() > wire::kMaxListRows) return false;
        rows.clear();
        for (const auto& r : *it) {
            if (!r.is_array() || r.size() != 3 || !r[0].is_string() || !r[1].is_number_unsigned() ||
                !r[2].is_number_unsigned())
                return false;
            const unsigned flags = r[1].get<unsigned>();
            wire::Ask::Option option;
            option.label = r[0].get<std::string>();
            if (option.label.size() > wire::kMaxDialogBytes) option.label = std::string(wire::cut(option.label, wire::kMaxDialogBytes));
            option.enabled = (flags & 1) != 0;
            option.selected = (flags & 2) != 0;
            option.groupLabel = (flags & 4) != 0;
            option.gone = (flags & 8) != 0;
            option.past = (flags & 16) != 0;
            option.key = r[2].get<std::uint32_t>();
            rows.push_back(std::move(option));
        }
        return true;
    }

    void selectPressed(const nlohmann::json& json, Promise promise) {
        Pick pick;
        if (!json.is_object() || !json.contains("token") || !json.at("token").is_string() || !readRows(json, pick.rows))
            return promise.keep(nullptr);
        endPick(true);
        pick.id = ++asks_;
        pick.token = json.at("token").get<std::string>();
        pick.multiple = json.contains("multiple") && json.at("multiple").is_boolean() && json.at("multiple").get<bool>();
        pick.count = countOf(json, pick.rows);
        pick.promise = std::move(promise);
        pick_ = std::move(pick);
        askPick();
    }

    void askPick() {
        wire::Ask out;
        out.id = pick_->id;
        out.type = wire::Ask::Type::Options;
        out.multiple = pick_->multiple;
        out.options = pick_->rows;
        out.count = pick_->count;
        ask(out);
        soon();
    }

    // The page changed the rows of the select whose list shows: the app's
    // list follows; one whose select went closes, and nothing is chosen.
    void optionsChanged(const char* text) {
        const auto json = nlohmann::json::parse(text, nullptr, false);
        if (!pick_ || !json.is_object() || !json.contains("token") || json.at("token") != pick_->token) return;
        if (json.contains("gone")) endPick(true);
        else if (readRows(json, pick_->rows)) {
            pick_->count = countOf(json, pick_->rows);
            askPick();
        }
    }

    // The select's options in all, as the script counted them.
    static std::uint32_t countOf(const nlohmann::json& json, const std::vector<wire::Ask::Option>& rows) {
        const auto it = json.find("count");
        const std::uint32_t listed = static_cast<std::uint32_t>(std::count_if(
            rows.begin(), rows.end(), [](const wire::Ask::Option& o) { return !o.groupLabel && !o.gone; }));
        return it != json.end() && it->is_number_unsigned() ? std::max(listed, it->get<std::uint32_t>()) : listed;
    }

    // The list's question ends: the script is told the rows chosen (JSON),
    // or null; `tell`: the app still shows the list, which is to close.
    void endPick(bool tell, const char* chosen = nullptr) {
        if (!pick_) return;
        Pick pick = std::move(*pick_);
        pick_.reset();
        if (tell) closed(pick.id);
        pick.promise.keep(chosen);
    }

    // The row the app chose: the one drawn from the option it names, if
    // that option is still listed as the app showed it; else none (the page
    // took it away or changed it), never another of the same label.
    static std::optional<std::size_t> rowNamed(const std::vector<wire::Ask::Option>& rows, std::uint32_t key,
                                               const std::string& label) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].key == key && key != 0)
                return rows[i].enabled && !rows[i].groupLabel && wire::cut(rows[i].label, wire::kMaxOptionBytes) == label
                           ? std::optional<std::size_t>(i)
                           : std::nullopt;
        return std::nullopt;
    }

    void fieldTapped(const nlohmann::json& json, Promise promise) {
        if (!json.is_object()) return promise.keep(nullptr);
        wire::Ask out;
        readField(json, out);
        const std::string type = out.field;
        if (type != "time" && type != "month" && type != "week" && type != "datetime-local") return promise.keep(nullptr);
        endField(true);
        if (type == "datetime-local") {
            // The engine's calendar that the same tap opens is not asked
            // (nor, if it came first, asked any more).
            dayAndTimeTap_ = taps_;
            if (calendar_ && calendarTap_ == taps_) dropCalendar(true, true);
        }
        fieldId_ = ++asks_;
        fieldType_ = type;
        field_ = std::move(promise);
        out.id = fieldId_;
        out.type = wire::Ask::Type::Date;
        ask(out);
    }

    // The field's question ends: its frame hears the value chosen, or
    // nothing; `tell`: the app still shows the wheels, which are to close.
    void endField(bool tell, const char* value = nullptr) {
        if (tell && fieldId_) closed(fieldId_);
        fieldId_ = 0;
        fieldType_.clear();
        field_.keep(value);
    }

    // The app's wheels answered a time, month, week or date-and-time field:
    // its value, rebuilt from the numbers read, is set as a user's change.
    void setField(bool confirmed, const std::string& text) {
        const std::string type = fieldType_;
        if (!confirmed) return endField(false);
        std::string value;
        wire::Day day;
        wire::TimeOfDay time;
        const auto digits = [&](std::size_t from, std::size_t n) {
            int v = 0;
            for (std::size_t i = from; i < from + n; ++i) {
                if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
                v = v * 10 + (text[i] - '0');
            }
            return v;
        };
        char buf[16];
        if (type == "time" && text.size() == 5 && wire::TimeOfDay::read(text, time)) {
            value = time.text();
        } else if (type == "datetime-local" && wire::readDateTime(text, day, time)) {
            value = day.text() + "T" + time.text();
        } else if (type == "month" && text.size() == 7 && wire::Day::read(text + "-01", day)) {
            std::snprintf(buf, sizeof buf, "%04d-%02d", day.year, day.month);
            value = buf;
        } else if (type == "week" && text.size() == 8 && text[4] == '-' && text[5] == 'W') {
            const int year = digits(0, 4), week = digits(6, 2);
            if (year >= 1 && week >= 1 && week <= 53) {
                std::snprintf(buf, sizeof buf, "%04d-W%02d", year, week);
                value = buf;
            }
        }
        endField(false, value.empty() ? nullptr : value.c_str());
        soon();
    }

    // The engine shows a date field's calendar beside the view: the app
    // shows its own date picker instead, and its answer picks the day here.
    // The field's own value and bounds are read first (in this process's
    // world: no page script runs), so that the wheels open on them.
    void calendarShown(GtkPopover* popover, GtkCalendar* calendar) {
        dropCalendar(true);
        // A date-and-time field's tap (heard first, from whichever frame)
        // asked for the wheels already, however soon they were answered:
        // the calendar of that tap goes unasked. (Hidden once it is up: not
        // inside its own showing.)
        if (dayAndTimeTap_ && dayAndTimeTap_ == taps_) {
            dayAndTimeTap_ = 0;
            g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer widget) -> gboolean {
                gtk_widget_hide(GTK_WIDGET(widget));
                return G_SOURCE_REMOVE;
            }, g_object_ref(popover), g_object_unref);
            return;
        }
        calendar_ = GTK_POPOVER(g_object_ref(popover));
        calendarTap_ = taps_;
        calendarId_ = ++asks_;
        guint year = 0, month = 0, day = 0;
        gtk_calendar_get_date(calendar, &year, &month, &day);
        auto* out = new wire::Ask;
        out->id = calendarId_;
        out->type = wire::Ask::Type::Date;
        out->defaultText = wire::Day{static_cast<int>(year), static_cast<int>(month) + 1, static_cast<int>(day)}.text();
        struct Pending {
            Server* server;
            std::unique_ptr<wire::Ask> ask;
        };
        webkit_web_view_evaluate_javascript(view_, kFocusedField, -1, kWorld, nullptr, nullptr,
                                            +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) g_error_free(error);
            wire::Ask& ask = *pending->ask;
            Server* s = pending->server;
            if (value) {
                if (jsc_value_is_string(value)) {
                    char* text = jsc_value_to_string(value);
                    readField(nlohmann::json::parse(text, nullptr, false), ask);
                    g_free(text);
                }
                g_object_unref(value);
            }
            // The field the tap told of (in a frame of any origin) is the one.
            if (s->dateFieldTap_ == s->calendarTap_ && s->calendarTap_) readField(s->dateField_, ask);
            // The calendar went meanwhile: nothing is asked.
            if (!s->calendar_ || s->calendarId_ != ask.id) return;
            // A date-and-time field's tap asks for its wheels itself.
            if (ask.field == "datetime-local") return s->dropCalendar(false, true);
            s->ask(ask);
            s->soon();
        }, new Pending{this, std::unique_ptr<wire::Ask>(out)});
    }

    void chooseDay(bool confirmed, const std::string& text) {
        if (!calendar_) return;
        GtkPopover* popover = calendar_;
        wire::Day day;
        if (confirmed && wire::Day::read(text, day)) {
            if (GtkCalendar* calendar = calendarIn(GTK_WIDGET(popover))) {
                // The day first, so that no step names a day the month lacks;
                // the engine hears only the day chosen, so the page is told once.
                std::vector<gulong> held;
                for (const char* name : {"day-selected", "month-changed"}) {
                    const guint signal = g_signal_lookup(name, GTK_TYPE_CALENDAR);
                    while (const gulong handler = g_signal_handler_find(
                               calendar, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED), signal, 0, nullptr,
                               nullptr, nullptr)) {
                        g_signal_handler_block(calendar, handler);
                        held.push_back(handler);
                    }
                }
                gtk_calendar_select_day(calendar, 1);
                gtk_calendar_select_month(calendar, static_cast<guint>(day.month - 1), static_cast<guint>(day.year));
                for (const gulong handler : held) g_signal_handler_unblock(calendar, handler);
                gtk_calendar_select_day(calendar, static_cast<guint>(day.day));
            }
        }
        calendarId_ = 0;  // answered: its unmap tells the app nothing
        gtk_widget_hide(GTK_WIDGET(popover));  // its unmap drops it
        if (calendar_ == popover) dropCalendar(false);
        soon();
    }

    // `tell`: the app still shows its picker for it, which is to close.
    // `hide`: the engine's calendar goes too, choosing nothing.
    void dropCalendar(bool tell, bool hide = false) {
        if (tell && calendarId_) closed(calendarId_);
        GtkPopover* popover = std::exchange(calendar_, nullptr);
        calendarId_ = 0;
        if (!popover) return;
        if (hide) gtk_widget_hide(GTK_WIDGET(popover));  // its unmap finds it dropped
        g_object_unref(popover);
    }

    // The app's picker or dialog for `id` is to close: its page went on.
    void closed(std::uint32_t id) {
        wire::Ask out;
        out.id = id;
        out.type = wire::Ask::Type::Closed;
        ask(out);
    }

    // A load the app asked for leaves the page: what the page asked is
    // answered as dismissed (the app has closed it), so that the load is
    // not held behind a dialog.
    void endAsks() {
        for (auto& [id, dialog] : dialogs_) {
            if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
                webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
        }
        dialogs_.clear();
        engineAnswered();
        endField(false);
        endPick(false);
        if (menu_) {
            menuId_ = 0;
            closeMenu();
        }
        if (calendar_) {
            GtkPopover* popover = calendar_;
            calendarId_ = 0;
            gtk_widget_hide(GTK_WIDGET(popover));
            if (calendar_ == popover) dropCalendar(false);
        }
    }

    static std::string labelText(GtkWidget* widget) {
        if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
        std::string text;
        if (GTK_IS_CONTAINER(widget)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList* c = children; c; c = c->next) {
                const std::string more = labelText(GTK_WIDGET(c->data));
                if (!more.empty()) text += (text.empty() ? "" : " ") + more;
            }
            g_list_free(children);
        }
        return text;
    }

    // The bubble's words, under the field it points at.
    void addBubble() {
        if (bubble_.empty() || shown_.words.size() >= wire::kMaxWords || bubble_.size() > wire::kMaxWordBytes) return;
        wire::Group group;
        shown_.groups.push_back(group);
        wire::Word word;
        word.text = bubble_;
        word.x = bubbleAt_.x;
        word.y = bubbleAt_.y + bubbleAt_.height;
        word.width = std::max(bubbleAt_.width, 1);
        word.height = 20;
        word.group = static_cast<std::uint32_t>(shown_.groups.size() - 1);
        shown_.words.push_back(std::move(word));
    }

    void loadLater(const std::string& url) {
        auto* held = new std::pair<Server*, std::string>(this, url);
        g_idle_add(+[](gpointer data) -> gboolean {
            std::unique_ptr<std::pair<Server*, std::string>> p(static_cast<std::pair<Server*, std::string>*>(data));
            webkit_web_view_load_uri(p->first->view_, p->second.c_str());
            return FALSE;
        }, held);
    }

    void ask(const wire::Ask& ask) {
        for (const std::string& frame : ask.frames())
            if (!wire::writeFrame(fd_, wire::Kind::Ask, frame)) endProcess(0);
    }

    // The page waits (its process stopped) until the app's alert answers.
    gboolean scriptDialog(WebKitScriptDialog* dialog) {
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
            // A phone's web view asks nothing before a page is left.
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            return TRUE;
        }
        wire::Ask out;
        out.id = ++asks_;
        out.type = type == WEBKIT_SCRIPT_DIALOG_CONFIRM  ? wire::Ask::Type::Confirm
                   : type == WEBKIT_SCRIPT_DIALOG_PROMPT ? wire::Ask::Type::Prompt
                                                         : wire::Ask::Type::Alert;
        const char* message = webkit_script_dialog_get_message(dialog);
        out.message = message ? message : "";
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
            const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
            out.defaultText = text ? text : "";
        }
        out.origin = std::exchange(dialogFrom_, "null");
        dialogs_[out.id] = webkit_script_dialog_ref(dialog);
        watchEngine();
        ask(out);
        // The page's process waits for the answer: a frame on its way would too.
        cutFrame();
        soon();
        return TRUE;
    }

    void answer(std::uint32_t id, bool confirmed, const std::string& text) {
        if (calendar_ && id == calendarId_) return chooseDay(confirmed, text);
        if (fieldId_ && id == fieldId_) return setField(confirmed, text);
        auto it = dialogs_.find(id);
        if (it == dialogs_.end()) return;
        WebKitScriptDialog* dialog = it->second;
        dialogs_.erase(it);
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && confirmed) webkit_script_dialog_prompt_set_text(dialog, text.c_str());
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
        engineAnswered();
        soon();
    }

    void optionMenu(WebKitOptionMenu* menu) {
        if (menu_ && menuId_) closed(menuId_);
        menuId_ = 0;
        closeMenu();
        menu_ = WEBKIT_OPTION_MENU(g_object_ref(menu));
        menuId_ = ++asks_;
        // Closed by the engine (the page went on): the app's answer is stale.
        g_signal_connect(menu_, "close", G_CALLBACK(+[](WebKitOptionMenu* closed, gpointer self) {
            auto* s = static_cast<Server*>(self);
            if (s->menu_ != closed) return;
            if (s->menuId_) s->closed(s->menuId_);
            s->dropMenu();
        }), this);
        wire::Ask out;
        out.id = menuId_;
        out.type = wire::Ask::Type::Options;
        const guint n = std::min<guint>(webkit_option_menu_get_n_items(menu), wire::kMaxListOptions);
        for (guint i = 0; i < n; ++i) {
            WebKitOptionMenuItem* item = webkit_option_menu_get_item(menu, i);
            wire::Ask::Option option;
            const char* label = webkit_option_menu_item_get_label(item);
            option.label = label ? label : "";
            option.enabled = webkit_option_menu_item_is_enabled(item);
            option.selected = webkit_option_menu_item_is_selected(item);
            option.groupLabel = webkit_option_menu_item_is_group_label(item);
            option.key = i + 1;  // the menu's items stay as they are while it shows
            out.options.push_back(std::move(option));
        }
        ask(out);
    }

    void choose(const wire::Choice& choice) {
        if (pick_ && choice.id == pick_->id) {
            if (choice.cancelled) return endPick(false);
            nlohmann::json chosen = nlohmann::json::array();
            for (const auto& [row, label] : choice.rows) {
                // A row no longer listed (its option went) goes on as chosen:
                // the page finds its successor, or shows the list again.
                const bool listed = std::any_of(pick_->rows.begin(), pick_->rows.end(),
                                                [&](const wire::Ask::Option& o) { return o.key == row; });
                if (const auto i = rowNamed(pick_->rows, row, label))
                    chosen.push_back(nlohmann::json::array({pick_->rows[*i].key, pick_->rows[*i].label}));
                else if (!listed && row != 0)
                    chosen.push_back(nlohmann::json::array({row, label}));
                if (!pick_->multiple) break;
            }
            return endPick(false, chosen.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        }
        if (!menu_ || choice.id != menuId_) return;
        if (!choice.cancelled && !choice.rows.empty()) {
            std::vector<wire::Ask::Option> rows;
            for (guint i = 0, n = webkit_option_menu_get_n_items(menu_); i < n; ++i) {
                WebKitOptionMenuItem* item = webkit_option_menu_get_item(menu_, i);
                const char* label = webkit_option_menu_item_get_label(item);
                wire::Ask::Option row;
                row.label = label ? label : "";
                row.enabled = webkit_option_menu_item_is_enabled(item);
                row.groupLabel = webkit_option_menu_item_is_group_label(item);
                row.key = i + 1;
                rows.push_back(std::move(row));
            }
            if (const auto i = rowNamed(rows, choice.rows.front().first, choice.rows.front().second))
                webkit_option_menu_activate_item(menu_, static_cast<guint>(*i));
        }
        menuId_ = 0;  // answered: its close tells the app nothing
        closeMenu();
    }

    void closeMenu() {
        if (!menu_) return;
        WebKitOptionMenu* menu = menu_;
        webkit_option_menu_close(menu);  // its "close" drops it
        if (menu_ == menu) dropMenu();
    }

    void dropMenu() {
        if (!menu_) return;
        g_signal_handlers_disconnect_by_data(menu_, this);
        g_object_unref(menu_);
        menu_ = nullptr;
        menuId_ = 0;
    }

    void refused() {
        ++refused_;
        soon();
    }

    // The warm-up load ended: the app's first load, if it came meanwhile.
    bool warmedUp(bool finished) {
        if (!warming_) return false;
        if (!finished) return true;
        warming_ = false;
        if (!pending_.empty()) webkit_web_view_load_uri(view_, std::exchange(pending_, std::string()).c_str());
        else soon();
        return true;
    }

    void loadChanged(WebKitLoadEvent event) {
        if (warmedUp(event == WEBKIT_LOAD_FINISHED)) return;
        if (event == WEBKIT_LOAD_STARTED) {
            ++loads_;
            shownThisLoad_ = false;
            loading_ = true;
        } else if (event == WEBKIT_LOAD_COMMITTED) {
            // Another page: the last one's select and calendar are not its
            // questions (closing them tells the app).
            if (menu_) closeMenu();
            endPick(true);
            if (calendar_) gtk_widget_hide(GTK_WIDGET(calendar_));
            endField(true);
            committed_ = true;
            shownThisLoad_ = true;
            crashIfAsked();
            failed_ = cutShort_ = false;
        } else if (event == WEBKIT_LOAD_FINISHED) {
            checkMainResource();
            return;
        }
        soon();
    }

    // A page whose reply promised a body (its Content-Length) and ended
    // before all of it came could not be shown: it ends loading as failed.
    void checkMainResource() {
        WebKitWebResource* resource = webkit_web_view_get_main_resource(view_);
        WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
        const guint64 promised = response ? webkit_uri_response_get_content_length(response) : 0;
        SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
        // An encoded body is counted after decoding: no measure of the promise.
        const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
        // Only a load that replaced the page (not a refused download).
        const bool counted = shownThisLoad_ && promised > 0 && promised < (guint64(1) << 62) &&
                             (!encoding || g_ascii_strcasecmp(encoding, "identity") == 0);
        if (!counted) {
            loading_ = false;
            atOnce();
            return;
        }
        struct Check {
            Server* server;
            guint64 promised;
            unsigned load;
        };
        webkit_web_resource_get_data(resource, nullptr, +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Check> check(static_cast<Check*>(data));
            gsize length = 0;
            GError* error = nullptr;
            guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, &error);
            g_free(bytes);
            if (error) g_error_free(error);
            Server* self = check->server;
            if (check->load != self->loads_) return;  // a newer load began meanwhile
            self->loading_ = false;
            if (length < check->promised) self->failed_ = self->cutShort_ = true;
            self->atOnce();
        }, new Check{this, promised, loads_});
    }

    // A page that stands for one that crashes the page process, honoured
    // only when the tests ask for it.
    void crashIfAsked() {
        static const bool enabled = std::getenv("TREVALYNE_WEB_TEST_PAGES") != nullptr;
        const char* uri = webkit_web_view_get_uri(view_);
        if (enabled && uri && std::strstr(uri, "/test-crash")) {
            ::signal(SIGSEGV, SIG_DFL);
            ::raise(SIGSEGV);
        }
    }

    // A page that stands for a machine so busy that a frame's steps outlast
    // the page's load, honoured only when the tests ask for it: a frame drawn
    // while it loads is held until the load has ended, and while it is held
    // the page's server is told (the test lets the rest of the page come then).
    bool slowFramesAsked() const {
        static const bool enabled = std::getenv("TREVALYNE_WEB_TEST_PAGES") != nullptr;
        const char* uri = webkit_web_view_get_uri(view_);
        return enabled && uri && std::strstr(uri, "/test-slow-frames");
    }
    void holdFrame(void (*next)(Server*)) {
        afterCount_ = next;
        call("() => fetch('/test-slow-frames/held')", "");
        g_timeout_add(20, +[](gpointer data) -> gboolean {
            auto* ticket = static_cast<Ticket*>(data);
            if (ticket->server->loading_ && ticket->frame == ticket->server->frame_) return TRUE;
            if (Server* s = Server::current(data)) s->afterCount_(s);
            return FALSE;
        }, drawTicket());
    }

    void loadFailed(GError* error) {
        if (warmedUp(true)) return;
        // A load stopped by a newer one is no failure, and the newer one
        // goes on; any other, before a page of the app's last load showed,
        // is (refused ones too).
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return;
        loading_ = false;
        if (!committed_) failed_ = true;
        soon();
    }

    // The app gave up on the load on its way (nothing came for it a while).
    // It failed if nothing of the app's load shows, or if its page shows
    // but had not all come; one still before its page leaves the last page
    // as it was, and one whose page came ends as it is (a part it takes in
    // silent).
    void stopLoad() {
        if (!loading_) return;
        loading_ = false;
        if (!committed_ || (shownThisLoad_ && !pageCame_)) failed_ = true;
        cutShort_ = failed_ && committed_ && shownThisLoad_;
        pending_.clear();
        // Its end is reported as cancelled, which is no failure of its own.
        webkit_web_view_stop_loading(view_);
    }

    // The app times the silence of a load on its way from the last growth
    // of what it brought (see wire::Shown::received): each part of the page
    // that comes, counted while it comes, and each step of the engine's
    // progress for the rest.
    void cameMore() {
        if (!loading_) return;
        ++received_;
        soon();
    }

    void pageRequested(WebKitWebResource* resource) {
        if (page_) {
            g_signal_handlers_disconnect_by_data(page_, this);
            g_object_unref(page_);
        }
        page_ = WEBKIT_WEB_RESOURCE(g_object_ref(resource));
        pageBytes_ = 0;
        pageCame_ = false;
        const auto came = +[](WebKitWebResource* r, gpointer self) {
            auto* s = static_cast<Server*>(self);
            if (r == s->page_) s->pageCame_ = true;
        };
        g_signal_connect(page_, "finished", G_CALLBACK(came), this);
    }

    // A frame's count of its page's bytes come so far, while they come,
    // taken after its picture: what the frame shows has been counted.
    void countThen(void (*next)(Server*)) {
        if (loading_ && shownThisLoad_ && slowFramesAsked()) return holdFrame(next);
        if (!loading_ || !page_ || pageCame_) return next(this);
        afterCount_ = next;
        awaitAnswer();
        webkit_web_resource_get_data(page_, nullptr, +[](GObject* source, GAsyncResult* result, gpointer data) {
            gsize length = 0;
            GError* error = nullptr;
            g_free(webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, &error));
            if (error) g_error_free(error);
            Server* s = Server::current(data);
            if (!s) return;
            s->answered();
            if (WEBKIT_WEB_RESOURCE(source) == s->page_ && length > s->pageBytes_) {
                s->pageBytes_ = length;
                s->cameMore();
            }
            s->afterCount_(s);
        }, drawTicket());
    }

    // A page that runs away: ended, unless it answers again in time.
    void responsiveChanged() {
        unresponsive_ = !webkit_web_view_get_is_web_process_responsive(view_);
        if (!unresponsive_) engineAnswered();
        else watchEngine();
    }

    // While the engine owes an answer (a frame's step, a probe) or says it
    // does not answer, its time is counted from its last answer; past the
    // bound the process ends (the app says the page could not be shown).
    void watchEngine() {
        // A page's dialog holds the engine until the person answers: no
        // cause, however long.
        const bool owes = (stepOwed_ || probeOwed_ || unresponsive_) && dialogs_.empty();
        if (!owes) {
            if (hangTimer_) g_source_remove(std::exchange(hangTimer_, 0));
            return;
        }
        if (hangTimer_) return;
        engineTime_.restart();
        hangTimer_ = g_timeout_add(kHangCheckMilliseconds, +[](gpointer self) -> gboolean {
            if (static_cast<Server*>(self)->engineTime_.owed() >= unresponsiveSeconds()) endProcess(4);
            return TRUE;
        }, this);
    }

    bool readOne() {
        wire::Kind kind;
        std::string payload;
        if (!wire::readFrame(fd_, kind, payload)) {
            gtk_main_quit();
            return false;
        }
        // The app's heartbeat is answered at once, whatever the engine does:
        // this process lives.
        if (kind == wire::Kind::Beat) {
            if (payload.size() != 8) return fail();
            if (!wire::writeFrame(fd_, wire::Kind::Beat, payload)) endProcess(0);
            return true;
        }
        return take(kind, std::move(payload));
    }

    bool handle(wire::Kind kind, const std::string& payload) {
        wire::Reader in(payload);
        const std::uint64_t seq = in.u64();
        switch (kind) {
        case wire::Kind::Load: {
            std::string url = in.str(wire::kMaxAddressBytes);
            const double w = in.f64(), h = in.f64();
            if (!in.atEnd()) return fail();
            // A swipe still gathering belongs to the page it was made on.
            input_->lift();
            endAsks();
            resize(w, h);
            // The first frame of a load carries its picture whole, whatever
            // a spare's warm-up drew before.
            lastPixels_.clear();
            lastSent_.clear();
            if (url == "about:blank" || wire::isWebAddress(url)) {
                committed_ = false;
                failed_ = cutShort_ = false;
                loading_ = true;
                // After the engine's warm-up, whose events are not this load's.
                if (warming_) pending_ = url;
                else webkit_web_view_load_uri(view_, url.c_str());
            } else {
                failed_ = !committed_;
            }
            break;
        }
        case wire::Kind::Resize: {
            const double w = in.f64(), h = in.f64();
            if (!in.atEnd()) return fail();
            resize(w, h);
            break;
        }
        case wire::Kind::Tap: {
            const double x = in.f64(), y = in.f64();
            if (!in.atEnd()) return fail();
            ++taps_;
            input_->tap(x, y);
            break;
        }
        case wire::Kind::Type: {
            std::string text = in.str(64 * 1024);
            if (!in.atEnd()) return fail();
            input_->type(text);
            break;
        }
        case wire::Kind::Return:
            if (!in.atEnd()) return fail();
            input_->key(GDK_KEY_Return);
            break;
        case wire::Kind::Scroll: {
            const double x = in.f64(), y = in.f64(), dx = in.f64(), dy = in.f64();
            const bool more = in.u32() != 0;
            if (!in.atEnd()) return fail();
            input_->scroll(x, y, dx, dy, more);
            break;
        }
        case wire::Kind::Choose: {
            wire::Choice choice;
            if (!choice.read(in) || !in.atEnd()) return fail();
            choose(choice);
            break;
        }
        case wire::Kind::Answer: {
            const std::uint32_t id = in.u32();
            const bool confirmed = in.u32() != 0;
            std::string text = in.str(wire::kMaxDialogBytes);
            if (!in.atEnd()) return fail();
            answer(id, confirmed, text);
            break;
        }
        case wire::Kind::Stop:
            if (!in.atEnd()) return fail();
            stopLoad();
            break;
        case wire::Kind::ScrollTo: {
            const double x = in.f64(), y = in.f64();
            if (!in.atEnd()) return fail();
            call(scripts::kScrollTo, jsNumber(x) + "," + jsNumber(y));
            break;
        }
        case wire::Kind::Hold: {
            const double x = in.f64(), y = in.f64();
            if (!in.atEnd()) return fail();
            input_->lift();
            call(scripts::kSelectWord, jsNumber(x) + "," + jsNumber(y));
            break;
        }
        default: return fail();
        }
        seq_ = std::max(seq_, seq);
        soon();
        return true;
    }

    bool fail() {
        gtk_main_quit();
        return false;
    }

    void resize(double w, double h) {
        const int width = static_cast<int>(std::lround(std::clamp(w, 1.0, 2048.0)));
        const int height = static_cast<int>(std::lround(std::clamp(h, 1.0, 2048.0)));
        if (width == width_ && height == height_) return;
        width_ = width;
        height_ = height;
        gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
        gtk_window_resize(GTK_WINDOW(window_), width, height);
    }

    void call(const char* function, const std::string& arguments) {
        const std::string script = std::string("(") + function + ")(" + arguments + ")";
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, kWorld, nullptr, nullptr, nullptr, nullptr);
    }

    // A frame soon: at once when none is on its way, else right after it.
    void soon() {
        lastChange_ = g_get_monotonic_time();
        if (drawing_) {
            again_ = true;
            return;
        }
        schedule(kSoonMilliseconds);
    }

    // The page's load ended: its frame at once, with no pause to gather
    // more changes (none of a load's follow).
    void atOnce() {
        lastChange_ = g_get_monotonic_time();
        // One on its way whose picture was asked for while the page still
        // came would show it unfinished: it gives way to one drawn now.
        if (drawing_ && pictureLoading_ && !loading_) cutFrame();
        if (drawing_) {
            again_ = againAtOnce_ = true;
            return;
        }
        schedule(0);
    }

    void schedule(unsigned ms) {
        if (timer_) g_source_remove(timer_);
        timer_ = g_timeout_add(ms, +[](gpointer self) -> gboolean {
            auto* s = static_cast<Server*>(self);
            s->timer_ = 0;
            s->draw();
            return FALSE;
        }, this);
    }

    // The picture, the words, and the picture again: words read between
    // two same pictures (or on both sides of one) are that picture's words.
    void draw() {
        if (drawing_) return;
        again_ = againAtOnce_ = false;
        drawnSeq_ = seq_;
        if (!dialogs_.empty()) {
            // The page waits for the app's alert and draws nothing new: the
            // last frame stands, answering what was sent since.
            shown_.seq = drawnSeq_;
            sendShown(lastPixels_, lastWide_, lastHigh_, lastPictureLoading_);
            schedule(kIdleMilliseconds);
            return;
        }
        drawing_ = true;
        tries_ = 0;
        pictures_ = 0;
        takePicture();
    }

    // A frame's steps carry the frame they belong to: one cut short (the
    // page stopped for a dialog) finds nothing to do when its answer comes.
    struct Ticket {
        Server* server;
        unsigned frame;
    };
    gpointer drawTicket() { return new Ticket{this, frame_}; }
    static Server* current(gpointer data) {
        std::unique_ptr<Ticket> ticket(static_cast<Ticket*>(data));
        return ticket->frame == ticket->server->frame_ ? ticket->server : nullptr;
    }
    void cutFrame() {
        ++frame_;
        drawing_ = false;
        answered();
    }

    // A step of a frame asked of the engine: the process ends when no
    // answer comes in time (a script that never ends), however long the
    // frame's steps took before.
    void awaitAnswer() {
        answered();
        stepOwed_ = true;
        watchEngine();
    }
    void answered() {
        stepOwed_ = false;
        engineAnswered();
    }
    // The engine answered (or was let go by a dialog): its time counts anew.
    void engineAnswered() {
        engineTime_.restart();
        watchEngine();
    }

    void readWordsThen(void (*next)(Server*, std::string)) {
        afterWords_ = next;
        awaitAnswer();
        const std::string script = std::string("(") + scripts::kVisibleWords + ")()";
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, kWorld, nullptr, nullptr,
                                            +[](GObject* source, GAsyncResult* result, gpointer data) {
            Server* s = Server::current(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            std::string words;
            if (value) {
                if (jsc_value_is_string(value)) {
                    char* text = jsc_value_to_string(value);
                    words = text;
                    g_free(text);
                }
                g_object_unref(value);
            }
            if (error) g_error_free(error);
            if (!s) return;
            s->answered();
            s->afterWords_(s, std::move(words));
        }, drawTicket());
    }

    void takePicture() {
        pictureLoading_ = loading_;
        awaitAnswer();
        webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                     +[](GObject* source, GAsyncResult* result, gpointer data) {
            Server* s = Server::current(data);
            if (s) {
                s->snapshotTaken(WEBKIT_WEB_VIEW(source), result);
            } else {
                cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                if (surface) cairo_surface_destroy(surface);
            }
        }, drawTicket());
    }

    void readWords(const char* text) {
        const auto json = nlohmann::json::parse(text, nullptr, false);
        if (!json.is_object()) return;
        const auto number = [&](const char* key) {
            auto it = json.find(key);
            return it != json.end() && it->is_number() ? it->get<double>() : 0.0;
        };
        shown_.scrollX = number("sx");
        shown_.scrollY = number("sy");
        shown_.pageWidth = number("sw");
        shown_.pageHeight = number("sh");
        if (json.value("focus", false)) shown_.flags |= wire::kFocus;
        std::size_t bytes = 0;
        if (auto groups = json.find("groups"); groups != json.end() && groups->is_array()) {
            for (const auto& g : *groups) {
                if (!g.is_array() || g.size() != 3 || shown_.groups.size() >= wire::kMaxGroups) break;
                wire::Group group;
                group.role = static_cast<wire::Group::Role>(std::clamp(g[0].is_number() ? g[0].get<int>() : 0, 0, 2));
                group.level = static_cast<std::uint32_t>(std::clamp(g[1].is_number() ? g[1].get<int>() : 0, 0, 6));
                if (g[2].is_string()) group.url = g[2].get<std::string>();
                if (!wire::isWebAddress(group.url)) group.url.clear();
                bytes += group.url.size();
                shown_.groups.push_back(std::move(group));
            }
        }
        if (auto words = json.find("words"); words != json.end() && words->is_array()) {
            for (const auto& w : *words) {
                if (!w.is_array() || w.size() != 6 || shown_.words.size() >= wire::kMaxWords) break;
                if (!w[0].is_string() || !w[5].is_number_unsigned()) continue;
                wire::Word word;
                word.text = w[0].get<std::string>();
                if (word.text.size() > wire::kMaxWordBytes) continue;
                word.x = w[1].is_number() ? w[1].get<double>() : 0;
                word.y = w[2].is_number() ? w[2].get<double>() : 0;
                word.width = w[3].is_number() ? w[3].get<double>() : 0;
                word.height = w[4].is_number() ? w[4].get<double>() : 0;
                word.group = w[5].get<std::uint32_t>();
                if (word.group >= shown_.groups.size()) continue;
                bytes += word.text.size();
                if (bytes > wire::kMaxTextBytes - wire::kMaxAddressBytes) break;
                shown_.words.push_back(std::move(word));
            }
        }
    }

    void snapshotTaken(WebKitWebView* view, GAsyncResult* result) {
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(view, result, &error);
        answered();
        if (error) g_error_free(error);
        std::string pixels;
        std::uint32_t w = 0, h = 0;
        if (surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
            cairo_surface_flush(surface);
            w = static_cast<std::uint32_t>(cairo_image_surface_get_width(surface));
            h = static_cast<std::uint32_t>(cairo_image_surface_get_height(surface));
            if (w <= static_cast<std::uint32_t>(wire::kMaxPixels) && h <= static_cast<std::uint32_t>(wire::kMaxPixels)) {
                const int stride = cairo_image_surface_get_stride(surface);
                const unsigned char* data = cairo_image_surface_get_data(surface);
                pixels.reserve(std::size_t(w) * h * 4);
                for (std::uint32_t y = 0; y < h; ++y) pixels.append(reinterpret_cast<const char*>(data + y * stride), w * 4);
            } else {
                w = h = 0;
            }
        }
        if (surface) cairo_surface_destroy(surface);
        // The same picture on both sides of the words: they are its words
        // (a page at rest costs one read of its words, not two).
        if (++pictures_ > 1 && w == pictureWide_ && h == pictureHigh_ && pixels == picture_) {
            pictureDone(wordsBefore_);
            return;
        }
        picture_ = std::move(pixels);
        pictureWide_ = w;
        pictureHigh_ = h;
        readWordsThen([](Server* s, std::string words) {
            if (s->pictures_ == 1) {
                s->wordsBefore_ = std::move(words);
                s->takePicture();
                return;
            }
            // Else the same words on both sides of the picture are its words.
            if (words != s->wordsBefore_ && ++s->tries_ < kPictureTries) {
                // The page moved while it was drawn: again.
                s->wordsBefore_ = std::move(words);
                s->takePicture();
                return;
            }
            // Still moving: these words go with the last picture, and
            // another frame follows soon.
            if (words != s->wordsBefore_) s->again_ = true;
            s->pictureDone(words);
        });
    }

    void pictureDone(const std::string& words) {
        shown_ = wire::Shown{};
        readWords(words.c_str());
        addBubble();
        shown_.seq = drawnSeq_;
        countThen([](Server* s) { s->frameDone(); });
    }

    void frameDone() {
        std::string pixels = std::move(picture_);
        sendShown(pixels, pictureWide_, pictureHigh_, pictureLoading_);
        lastPictureLoading_ = pictureLoading_;
        drawing_ = false;
        // Its picture was taken before the load ended: one drawn after it follows at once.
        if (pictureLoading_ && !loading_) again_ = againAtOnce_ = true;
        // A spare process the app has asked nothing of yet rests once its
        // engine has drawn (that frame tells the app it is ready).
        if (seq_ == 0 && !again_) return;
        const bool busy = again_ || loading_ || g_get_monotonic_time() - lastChange_ < kBusyMicroseconds;
        schedule(again_ ? (againAtOnce_ ? 0 : kSoonMilliseconds) : busy ? kBusyMilliseconds : kIdleMilliseconds);
    }

    // `picturedLoading`: the picture was taken while the load was on its
    // way. Such a frame says the load goes on, whenever it is sent: its end
    // (and its note) comes with the first frame drawn after it, so that a
    // page is never shown as loaded before it is drawn.
    void sendShown(std::string& pixels, std::uint32_t w, std::uint32_t h, bool picturedLoading) {
        const bool early = picturedLoading && !loading_;
        shown_.refused = refused_;
        shown_.flags &= wire::kFocus;
        if (loading_ || early) shown_.flags |= wire::kLoading;
        shown_.received = received_;
        if (failed_ && !early) shown_.flags |= wire::kFailed | (cutShort_ ? wire::kCutShort : 0);
        const char* uri = webkit_web_view_get_uri(view_);
        shown_.url = uri && (wire::isWebAddress(uri) || std::strcmp(uri, "about:blank") == 0) ? uri : "";
        const bool same = !pixels.empty() && (&pixels == &lastPixels_ || pixels == lastPixels_) && w == lastWide_ && h == lastHigh_;
        shown_.samePixels = same;
        shown_.pixelsWide = w;
        shown_.pixelsHigh = h;
        shown_.pixels.clear();
        // Lent to the frame while it is written, not copied (a screen's
        // picture is megabytes).
        if (!same) shown_.pixels.swap(pixels);
        std::string out;
        shown_.write(out);
        if (!same) shown_.pixels.swap(pixels);
        shown_.pixels.clear();
        // Nothing new since the last frame: not sent again.
        if (out != lastSent_) {
            if (!wire::writeFrame(fd_, wire::Kind::Shown, out)) endProcess(0);  // the app is gone
            lastSent_ = std::move(out);
        }
        if (!same) {
            lastPixels_ = std::move(pixels);
            lastWide_ = w;
            lastHigh_ = h;
        }
    }

    int fd_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    int width_ = 0, height_ = 0;
    std::uint64_t seq_ = 0, drawnSeq_ = 0;
    std::uint32_t refused_ = 0;
    unsigned loads_ = 0;
    bool warming_ = false;
    bool shownThisLoad_ = false;  // the last load started was committed
    std::string pending_;  // the app's load, asked during the warm-up
    bool loading_ = false, committed_ = false, failed_ = false;
    bool cutShort_ = false;  // the failed load's page shows, as far as it came
    // What the loads have brought: it grows with each part that comes.
    std::uint64_t received_ = 0;
    WebKitWebResource* page_ = nullptr;  // the page of the load on its way, counted
    guint64 pageBytes_ = 0;              // its bytes as last counted
    bool pageCame_ = false;              // all of it came
    void (*afterCount_)(Server*) = nullptr;
    bool drawing_ = false, again_ = false, againAtOnce_ = false;
    guint timer_ = 0, hangTimer_ = 0;
    EngineTime engineTime_;
    bool stepOwed_ = false, probeOwed_ = false, unresponsive_ = false;
    gint64 lastChange_ = 0;
    wire::Shown shown_;
    std::string lastPixels_, lastSent_;
    std::uint32_t lastWide_ = 0, lastHigh_ = 0;
    // The frame being made: its words as read before its picture, the picture.
    std::string wordsBefore_, picture_;
    std::uint32_t pictureWide_ = 0, pictureHigh_ = 0;
    int tries_ = 0, pictures_ = 0;
    // Whether the load was on its way when the frame's picture was asked
    // for, and when the last picture sent was.
    bool pictureLoading_ = false, lastPictureLoading_ = false;
    unsigned frame_ = 0;
    void (*afterWords_)(Server*, std::string) = nullptr;
    std::unique_ptr<PageInput> input_;
    // What the app sent that waits for input before it to be taken.
    std::deque<std::pair<wire::Kind, std::string>> held_;
    unsigned long long keysTaken_ = 0, tapsTaken_ = 0;
    guint inputTimer_ = 0;
    unsigned inputRound_ = 0, probesAnswered_ = 0;  // probes answered since input was last taken
    // What the app was asked and has not answered: the page's dialogs, a select's options.
    std::uint32_t asks_ = 0;
    std::map<std::uint32_t, WebKitScriptDialog*> dialogs_;
    std::string dialogFrom_ = "null";  // the origin of the frame whose dialog comes next
    WebKitOptionMenu* menu_ = nullptr;
    std::uint32_t menuId_ = 0;
    // A select's list the app shows for a press: the script's promise
    // answered with the choice, and the rows the page holds now.
    struct Pick {
        std::uint32_t id = 0;
        std::string token;
        Promise promise;
        bool multiple = false;
        std::vector<wire::Ask::Option> rows;
        std::uint32_t count = 0;  // the select's options in all
    };
    std::optional<Pick> pick_;
    GtkPopover* calendar_ = nullptr;  // a date field's, while it shows
    std::uint32_t calendarId_ = 0;
    unsigned taps_ = 0;           // taps the app sent
    unsigned calendarTap_ = 0;    // the tap the calendar came after
    unsigned dayAndTimeTap_ = 0;  // the last tap on a date-and-time field, 0 once its calendar came
    unsigned dateFieldTap_ = 0;   // the tap a date field told of last, and what it told
    nlohmann::json dateField_;
    std::uint32_t fieldId_ = 0;  // a field tapped that the wheels answer: its question
    std::string fieldType_;
    Promise field_;  // its frame's, waiting for the value
    std::string bubble_;  // the engine's validation message while it shows
    GdkRectangle bubbleAt_{};
};

}  // namespace

bool sandboxWorks() {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execlp("bwrap", "bwrap", "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/", "true",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool prepareEngine(double scale, std::string& error) {
    static PrivateDisplay display;
    if (!display.start(error)) return false;
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("GDK_BACKEND", "x11", 1);
    const int factor = std::clamp(static_cast<int>(std::lround(scale)), 1, 4);
    ::setenv("GDK_SCALE", std::to_string(factor).c_str(), 1);
    ::setenv("GDK_DPI_SCALE", "1", 1);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    // No accessibility bus, no desktop portal: nothing outside the process to talk to.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GTK_A11Y", "none", 1);
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    // Typed keys become text through GTK's own input method, with no
    // input-method server to reach.
    ::setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
    return true;
}

int runPageServer(const ServerOptions& options) {
    gtk_init(nullptr, nullptr);
    Server server(options.fd);
    server.sandbox_ = options.sandbox;
    server.loopbackOnly_ = options.loopbackOnly;
    return server.run();
}

}  // namespace webpage
