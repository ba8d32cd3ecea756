// The desktop notifications of agenda and remind. A server that reads the body
// as markup (it says so with the "body-markup" capability) gets it escaped, so a
// note's "<" or "&" shows as written; any other server gets the text as it is,
// so that none shows "&amp;".

#include "notifier.h"

#include <libnotify/notify.h>

#include <cstring>

#include "sharedlibrary.h"

namespace {

// libnotify (and glib under it) is loaded at the first notification: the
// other commands do without it.
struct NotifyLibrary {
    decltype(&::notify_init) init = nullptr;
    decltype(&::notify_is_initted) isInitted = nullptr;
    decltype(&::notify_get_server_caps) serverCaps = nullptr;
    decltype(&::notify_get_server_info) serverInfo = nullptr;
    decltype(&::notify_notification_new) notificationNew = nullptr;
    decltype(&::notify_notification_show) notificationShow = nullptr;
    decltype(&::g_list_free_full) listFreeFull = nullptr;
    decltype(&::g_free) free = nullptr;
    decltype(&::g_log_set_handler) logSetHandler = nullptr;
    decltype(&::g_markup_escape_text) markupEscapeText = nullptr;
    decltype(&::g_strdup) strdup = nullptr;
    decltype(&::g_error_free) errorFree = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr;
};

constexpr const char* NotifyLibraryName = "libnotify.so.4";

bool bindNotifyLibrary(void* library, NotifyLibrary& n, std::string& why) {
    // glib's and gobject's functions through libnotify, which depends on them.
    return bindFunction(library, "notify_init", n.init, why) &&
           bindFunction(library, "notify_is_initted", n.isInitted, why) &&
           bindFunction(library, "notify_get_server_caps", n.serverCaps, why) &&
           bindFunction(library, "notify_get_server_info", n.serverInfo, why) &&
           bindFunction(library, "notify_notification_new", n.notificationNew, why) &&
           bindFunction(library, "notify_notification_show", n.notificationShow, why) &&
           bindFunction(library, "g_list_free_full", n.listFreeFull, why) &&
           bindFunction(library, "g_free", n.free, why) &&
           bindFunction(library, "g_log_set_handler", n.logSetHandler, why) &&
           bindFunction(library, "g_markup_escape_text", n.markupEscapeText, why) &&
           bindFunction(library, "g_strdup", n.strdup, why) &&
           bindFunction(library, "g_error_free", n.errorFree, why) &&
           bindFunction(library, "g_object_unref", n.objectUnref, why);
}

// Null, with the reason in why, when libnotify cannot be loaded (the reason
// is the same at every call).
const NotifyLibrary* notifyLibrary(std::string& why) {
    return sharedLibraryTable<NotifyLibrary>(NotifyLibraryName, "libnotify", bindNotifyLibrary,
                                             why);
}

bool serverReadsMarkup(const NotifyLibrary& n) {
    GList* caps = n.serverCaps();
    bool markup = false;
    for (GList* c = caps; c != nullptr; c = c->next)
        if (std::strcmp(static_cast<const char*>(c->data), "body-markup") == 0) markup = true;
    n.listFreeFull(caps, n.free);
    return markup;
}

// libnotify's own warnings would reach standard error unprefixed; the failure
// they tell of is reported by the caller with its reason.
void quietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

const NotifyLibrary* startLibnotify(std::string& why) {
    const NotifyLibrary* n = notifyLibrary(why);
    if (n == nullptr) return nullptr;
    n->logSetHandler("libnotify", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK), quietLog, nullptr);
    if (!n->isInitted() && !n->init("dayvane-data")) {
        why = "libnotify cannot start";
        return nullptr;
    }
    return n;
}

}  // namespace

bool notificationServiceAnswers() {
    std::string why;
    const NotifyLibrary* n = startLibnotify(why);
    return n != nullptr && n->serverInfo(nullptr, nullptr, nullptr, nullptr);
}

bool sendNotification(const std::string& summary, const std::string& body, std::string& why) {
    const NotifyLibrary* n = startLibnotify(why);
    if (n == nullptr) return false;
    gchar* text =
        serverReadsMarkup(*n) ? n->markupEscapeText(body.c_str(), -1) : n->strdup(body.c_str());
    NotifyNotification* notification = n->notificationNew(summary.c_str(), text, nullptr);
    n->free(text);
    GError* error = nullptr;
    const bool shown = n->notificationShow(notification, &error);
    if (!shown) why = error != nullptr ? error->message : "the notification was not shown";
    if (error != nullptr) n->errorFree(error);
    n->objectUnref(notification);
    return shown;
}
