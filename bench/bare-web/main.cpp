// The bare program the web view's first frame is held against: the same
// engine, set up the same (offscreen on a display of its own, no GPU
// compositing, its sandbox where it runs), loads one page at a size and
// scale and snapshots it, with nothing of the app around it.
//   trevalyne-bare-web URL WIDTH HEIGHT [--warm]
// With --warm it first starts the engine (an empty page loaded), says
// "ready" on its output, and loads URL when a line comes on its input; it
// says "shown" once the snapshot is taken.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "web/PageServer.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string error;
    if (!webpage::prepareEngine(2, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    gtk_init(nullptr, nullptr);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    // The engine as the page process runs it: in its own sandbox where that runs.
    if (webpage::sandboxWorks()) webkit_web_context_set_sandbox_enabled(context, TRUE);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_widget_set_size_request(GTK_WIDGET(view), std::atoi(argv[2]), std::atoi(argv[3]));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    static int status = 1;
    static bool warming = argc > 4 && std::strcmp(argv[4], "--warm") == 0;
    static std::string url = argv[1];
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
        if (event != WEBKIT_LOAD_FINISHED) return;
        if (warming) {
            warming = false;
            std::printf("ready\n");
            std::fflush(stdout);
            GIOChannel* in = g_io_channel_unix_new(0);
            g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP), +[](GIOChannel*, GIOCondition, gpointer view) -> gboolean {
                char c;
                while (::read(0, &c, 1) == 1 && c != '\n') {
                }
                webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
                return FALSE;
            }, v);
            g_io_channel_unref(in);
            return;
        }
        webkit_web_view_get_snapshot(v, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                     +[](GObject* source, GAsyncResult* result, gpointer) {
            cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (surface) {
                status = 0;
                cairo_surface_destroy(surface);
                std::printf("shown\n");
                std::fflush(stdout);
            }
            gtk_main_quit();
        }, nullptr);
    }), nullptr);
    webkit_web_view_load_uri(view, warming ? "about:blank" : argv[1]);
    gtk_main();
    return status;
}
