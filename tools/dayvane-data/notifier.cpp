// The desktop notifications of agenda and remind. A server that reads the body
// as markup (it says so with the "body-markup" capability) gets it escaped, so a
// note's "<" or "&" shows as written; any other server gets the text as it is,
// so that none shows "&amp;".

#include "notifier.h"

#include <libnotify/notify.h>

#include <cstring>

namespace {

bool serverReadsMarkup() {
    GList* caps = notify_get_server_caps();
    bool markup = false;
    for (GList* c = caps; c != nullptr; c = c->next)
        if (std::strcmp(static_cast<const char*>(c->data), "body-markup") == 0) markup = true;
    g_list_free_full(caps, g_free);
    return markup;
}

// libnotify's own warnings would reach standard error unprefixed; the failure
// they tell of is reported by the caller with its reason.
void quietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

bool startLibnotify(std::string& why) {
    g_log_set_handler("libnotify", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK), quietLog,
                      nullptr);
    if (!notify_is_initted() && !notify_init("dayvane-data")) {
        why = "libnotify cannot start";
        return false;
    }
    return true;
}

}  // namespace

bool notificationServiceAnswers() {
    std::string why;
    return startLibnotify(why) && notify_get_server_info(nullptr, nullptr, nullptr, nullptr);
}

bool sendNotification(const std::string& summary, const std::string& body, std::string& why) {
    if (!startLibnotify(why)) return false;
    gchar* text =
        serverReadsMarkup() ? g_markup_escape_text(body.c_str(), -1) : g_strdup(body.c_str());
    NotifyNotification* n = notify_notification_new(summary.c_str(), text, nullptr);
    g_free(text);
    GError* error = nullptr;
    const bool shown = notify_notification_show(n, &error);
    if (!shown) why = error != nullptr ? error->message : "the notification was not shown";
    if (error != nullptr) g_error_free(error);
    g_object_unref(G_OBJECT(n));
    return shown;
}
