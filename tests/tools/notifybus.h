#pragma once
// A private session bus for the notification tests: a notification server of
// the test's own (Debian's python3-dbus, run by /usr/bin/python3) with the
// capabilities the test gives, and dbus-monitor recording every Notify call.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/replay.h"

namespace notifybus {

// The server answers Notify and says its capabilities are the arguments.
inline const char* const Server = R"(import sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
class Notifications(dbus.service.Object):
    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        return 1
    @dbus.service.method("org.freedesktop.Notifications", out_signature="as")
    def GetCapabilities(self):
        return sys.argv[1:]
    @dbus.service.method("org.freedesktop.Notifications", out_signature="ssss")
    def GetServerInformation(self):
        return ("test", "dayvane", "1", "1.2")
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.Notifications", bus)
Notifications(bus, "/org/freedesktop/Notifications")
GLib.MainLoop().run()
)";

// A session bus with no services to start: only what the test runs is on it.
inline const char* const BusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Why the bus cannot be had here; empty when it can.
inline std::string missingParts() {
    for (const char* program : {"/usr/bin/dbus-run-session", "/usr/bin/dbus-monitor"})
        if (access(program, X_OK) != 0) return std::string(program) + " is not installed";
    if (runProcess({"/usr/bin/python3", "-c", "import dbus, gi.repository.GLib"}).status != 0)
        return "python3-dbus or python3-gi is not installed";
    return "";
}

// The shell that starts the monitor and the server in `folder`, waits until
// the server owns its name, and then runs `body` (which may use "$@", the
// command, and wait_for TEXT, which waits up to 10 s for TEXT in the monitor's
// record), then stops both and ends with body's status.
inline std::string script(const std::string& capabilities, const std::string& body) {
    return "cd \"$0\"; /usr/bin/dbus-monitor "
           "\"interface='org.freedesktop.Notifications',member='Notify'\" "
           ">monitor.txt 2>&1 & monitor=$!; /usr/bin/python3 server.py " +
           capabilities +
           " & service=$!; "
           "for i in $(seq 200); do /usr/bin/dbus-send --session --print-reply "
           "--dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "
           "string:org.freedesktop.Notifications 2>/dev/null | grep -q true && break; "
           "sleep 0.05; done; "
           "wait_for() { for i in $(seq 200); do grep -qF \"$1\" monitor.txt && return 0; "
           "sleep 0.05; done; return 1; }; " +
           body + "; status=$?; sleep 0.3; kill $monitor $service; exit $status";
}

struct Bus {
    explicit Bus(const TempDir& dir) : folder(dir.outputs() / "bus") {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "server.py") << Server;
        std::ofstream(folder / "bus.conf") << BusConfig;
    }
    // Runs the command on a fresh private bus with the script's body around it.
    ProcessRun run(const std::string& body, const std::vector<std::string>& command,
                   const std::vector<std::string>& environment,
                   const std::string& capabilities = "body") const {
        std::vector<std::string> args = {"/usr/bin/dbus-run-session",
                                         "--config-file=" + (folder / "bus.conf").string(),
                                         "--",
                                         "/bin/sh",
                                         "-c",
                                         script(capabilities, body),
                                         folder.string()};
        args.insert(args.end(), command.begin(), command.end());
        return runProcess(args, environment);
    }
    // What dbus-monitor recorded in the last run.
    std::string monitor() const {
        std::ifstream in(folder / "monitor.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path folder;
};

}  // namespace notifybus
