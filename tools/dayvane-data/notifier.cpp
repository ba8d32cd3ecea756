// The agenda's notifications. The body is escaped, since notification services
// read it as markup: a note's "<" or "&" must show as written.

#include "notifier.h"

#include <libnotify/notify.h>

bool sendNotification(const std::string& summary, const std::string& body, std::string& why) {
    if (!notify_is_initted() && !notify_init("dayvane-data")) {
        why = "libnotify cannot start";
        return false;
    }
    gchar* escaped = g_markup_escape_text(body.c_str(), -1);
    NotifyNotification* n = notify_notification_new(summary.c_str(), escaped, nullptr);
    g_free(escaped);
    GError* error = nullptr;
    const bool shown = notify_notification_show(n, &error);
    if (!shown) why = error != nullptr ? error->message : "the notification was not shown";
    if (error != nullptr) g_error_free(error);
    g_object_unref(G_OBJECT(n));
    return shown;
}
