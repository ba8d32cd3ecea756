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

// The server answers Notify and says its capabilities are the arguments. It
// adds a line to notified.txt for each notification before it answers, so
// that once a sender has its answer the line is there.
inline const char* const Server = R"(import sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
class Notifications(dbus.service.Object):
    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        with open("notified.txt", "a") as record:
            record.write(summary + "\n")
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
// the monitor watches (the bus took its name away: NameLost) and the server
// owns its name, and then runs `body` (which may use "$@", the command, and
// wait_for TEXT, which waits for TEXT in the monitor's record), waits until
// the monitor has recorded every notification the server answered, stops
// both and ends with body's status. Each wait is for a condition, and gives
// up only after a minute (far past what a loaded machine takes), saying so on
// standard error.
inline std::string script(const std::string& capabilities, const std::string& body) {
    return "cd \"$0\"; : >notified.txt; /usr/bin/dbus-monitor "
           "\"interface='org.freedesktop.Notifications',member='Notify'\" "
           ">monitor.txt 2>&1 & monitor=$!; "
           "until_done() { what=$1; shift; i=0; until \"$@\"; do i=$((i + 1)); "
           "[ $i -le 1200 ] || { echo \"no $what within 60 s\" >&2; return 1; }; "
           "sleep 0.05; done; }; "
           "until_done 'monitor on the bus' grep -q member=NameLost monitor.txt || exit 90; "
           "/usr/bin/python3 server.py " +
           capabilities +
           " & service=$!; "
           "owned() { /usr/bin/dbus-send --session --print-reply "
           "--dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "
           "string:org.freedesktop.Notifications 2>/dev/null | grep -q true; }; "
           "until_done 'notification server on the bus' owned || exit 91; "
           "wait_for() { until_done \"'$1' in the monitor's record\" grep -qF \"$1\" monitor.txt; "
           "}; "
           "recorded() { [ \"$(grep -c member=Notify monitor.txt)\" -ge "
           "\"$(wc -l <notified.txt)\" ]; }; " +
           body +
           "; status=$?; until_done 'record of every notification sent' recorded || status=92; "
           "kill $monitor $service; exit $status";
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
