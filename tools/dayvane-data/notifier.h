#pragma once
// Desktop notifications through the session's notification service (libnotify).

#include <string>

// Shows one notification; false, with the reason in why, when there is no
// notification service or it refused.
bool sendNotification(const std::string& summary, const std::string& body, std::string& why);
// The session's notification service answers (one that the bus starts on
// demand is started).
bool notificationServiceAnswers();
