/*
 * Hashes through GLib, copies the hex text into a std::string and frees GLib's buffer; a null
 * result gives empty text.
 */
#include "foundation/Digest.h"

#include <glib.h>

namespace foundation {

std::string sha256Hex(std::string_view data) {
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data.data()),
                                             data.size());
    std::string out = hex ? hex : "";
    g_free(hex);
    return out;
}

}  // namespace foundation
