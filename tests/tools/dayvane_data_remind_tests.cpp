// dayvane-data remind end to end: notifications delivered on a private session
// bus at their minute (the clock set by --date and --time, so nothing sleeps for
// minutes), each once across runs, --watch woken by a new note, and the errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/buildpaths.h"
#include "tools/datatool.h"
#include "tools/notifybus.h"

namespace fs = std::filesystem;

namespace {

using datatool::noteFile;
using datatool::putMarks;

// Today's appointments at 10:00 and 23:00, a plain line, tomorrow's at 00:10,
// and a birthday today in the folder's own contacts vdir.
void putDay(TempDir& dir) {
    putMarks(dir, {{2026, 12, 20}, {2026, 12, 21}});
    dir.put("20122026.dat", noteFile({"10:00 Dentist & <co>", "shopping", "23:00 Late call"}));
    dir.put("21122026.dat", noteFile({"00:10 Midnight train", "9:30 not an appointment"}));
    fs::create_directories(dir.path() / "contacts");
    std::ofstream(dir.path() / "contacts/aino.vcf")
        << "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Aino Virtanen\r\nBDAY:19851220\r\nEND:VCARD\r\n";
}

std::vector<std::string> remind(const TempDir& dir, std::vector<std::string> args) {
    std::vector<std::string> command = {testpaths::dataTool, "--dir", dir.path().string(), "--date",
                                        datatool::Today,     "remind"};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

TEST(DataRemind, SendsEachReminderAtItsMinuteAndOnceAcrossRuns) {
    if (const std::string missing = notifybus::missingParts(); !missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    putDay(dir);
    // What a run stopped while saving the sent list left; the next run removes it.
    fs::create_directories(dir.path() / ".dayvane-remind");
    dir.put(".dayvane-remind/.sent.Ab12Cd", "dayvane-remind sent 1\n");
    const notifybus::Bus bus(dir);
    struct Case {
        const char* time;
        std::string sent;
        std::string monitor;
    };
    const Case cases[] = {
        // The birthday is due all day; the dentist not until 09:45.
        {"09:44", "2026-12-20 Aino Virtanen: 41st birthday\n",
         "string \"Dayvane 2026-12-20\"\n   string \"Aino Virtanen: 41st birthday\""},
        {"09:45", "2026-12-20 10:00 Dentist & <co>\n",
         "string \"Dayvane 2026-12-20 10:00\"\n   string \"10:00 Dentist & <co>\""},
        {"09:59", "", ""},  // sent already
        {"10:01", "", ""},  // and past
        // Tomorrow's first appointment is reminded of before midnight; 23:00 has gone by.
        {"23:55", "2026-12-21 00:10 Midnight train\n",
         "string \"Dayvane 2026-12-21 00:10\"\n   string \"00:10 Midnight train\""},
    };
    for (const Case& c : cases) {
        const ProcessRun r =
            bus.run("\"$@\"", remind(dir, {"--time", c.time}), datatool::environment(dir));
        EXPECT_EQ(r.status, 0) << c.time << r.err;
        EXPECT_EQ(r.out, c.sent) << c.time;
        const std::string monitor = bus.monitor();
        if (c.monitor.empty()) {
            EXPECT_EQ(monitor.find("member=Notify"), std::string::npos) << c.time << monitor;
        } else {
            EXPECT_NE(monitor.find(c.monitor), std::string::npos) << c.time << monitor;
        }
    }
    EXPECT_FALSE(fs::exists(dir.path() / ".dayvane-remind/.sent.Ab12Cd"));
    // --before moves the minute; a server that reads markup gets the body escaped.
    TempDir early;
    putDay(early);
    const notifybus::Bus earlyBus(early);
    const ProcessRun before =
        earlyBus.run("\"$@\"", remind(early, {"--before", "60", "--time", "09:00"}),
                     datatool::environment(early), "body body-markup");
    EXPECT_EQ(before.out,
              "2026-12-20 Aino Virtanen: 41st birthday\n2026-12-20 10:00 Dentist & <co>\n")
        << before.err;
    EXPECT_NE(earlyBus.monitor().find("string \"10:00 Dentist &amp; &lt;co&gt;\""),
              std::string::npos)
        << earlyBus.monitor();
}

TEST(DataRemind, WatchSendsWhatIsDueAndWakesForANewNoteWithoutPolling) {
    if (const std::string missing = notifybus::missingParts(); !missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    putDay(dir);
    // The note that comes while it watches: written beside and renamed into
    // place, as the organiser saves.
    std::ofstream(dir.outputs() / "new-note")
        << noteFile({"10:00 Dentist & <co>", "09:58 Call the dentist", "23:00 Late call"});
    // A backup of a folder with another appointment, restored (--force: it is
    // another folder's) while it watches: it reads the new folder, and sends
    // nothing again.
    TempDir other;
    putDay(other);
    other.put("20122026.dat", noteFile({"10:00 Dentist & <co>", "09:57 After the restore"}));
    const ProcessRun backup = datatool::run(other, {"backup"});
    ASSERT_EQ(backup.status, 0) << backup.err;
    const std::string archive = backup.out.substr(0, backup.out.size() - 1);
    const notifybus::Bus bus(dir);
    const std::string folder = dir.path().string();
    const std::string body =
        "\"$@\" >watch.out 2>&1 & watcher=$!; "
        "wait_for '10:00 Dentist' || { echo 'the watcher sent no 10:00 Dentist' >&2; exit 10; }; "
        // The wake-ups of every thread (the voluntary context switches; a
        // preemption on a loaded machine is no wake-up).
        "switches() { cat /proc/$watcher/task/*/status | awk '/^voluntary_ctxt_switches/ { n += $2 "
        "} END "
        "{ print n }'; }; "
        // Idle once it has done with what it sent: said it, saved its list (on
        // a loaded disk that takes a while); it has when it stays still for
        // 0.3 s. A poller at a shorter period never does, and fails below.
        "until_done 'line of the 10:00 Dentist' grep -q '10:00 Dentist' watch.out || exit 14; "
        "for i in $(seq 200); do a=$(switches); sleep 0.3; [ \"$a\" = \"$(switches)\" ] && break; "
        "done; "
        // Idle: over two seconds.
        "a=$(switches); sleep 2; b=$(switches); echo $((b - a)) >idle.txt; "
        "cp \"" +
        (dir.outputs() / "new-note").string() + "\" \"" + folder +
        "/tmp-note\"; "
        "mv \"" +
        folder + "/tmp-note\" \"" + folder +
        "/20122026.dat\"; "
        "wait_for '09:58 Call the dentist' || "
        "{ echo 'the watcher sent nothing for the new note' >&2; exit 11; }; "
        "\"$1\" --dir \"" +
        folder + "\" restore --force \"" + archive +
        "\" >/dev/null || { echo 'the restore failed' >&2; exit 12; }; "
        "wait_for '09:57 After the restore' || "
        "{ echo 'the watcher sent nothing for the restored folder' >&2; exit 13; }; "
        // It says what it sent just after sending it: the line, then the stop.
        "until_done 'line of 09:57 After' grep -q '09:57 After' watch.out || exit 15; "
        "kill $watcher; wait $watcher; exit 0";
    const ProcessRun r =
        bus.run(body, remind(dir, {"--watch", "--time", "09:45"}), datatool::environment(dir));
    EXPECT_EQ(r.status, 0) << r.err << bus.monitor();
    std::ifstream out(bus.folder / "watch.out");
    const std::string printed{std::istreambuf_iterator<char>(out), {}};
    EXPECT_EQ(printed,
              "2026-12-20 Aino Virtanen: 41st birthday\n2026-12-20 10:00 Dentist & <co>\n"
              "2026-12-20 09:58 Call the dentist\n2026-12-20 09:57 After the restore\n");
    int idle = -1;
    std::ifstream(bus.folder / "idle.txt") >> idle;
    EXPECT_GE(idle, 0);
    EXPECT_LE(idle, 1) << "wake-ups in 2 s of idle watching";

    // A restart sends nothing twice.
    const ProcessRun again =
        bus.run("\"$@\"", remind(dir, {"--time", "09:59"}), datatool::environment(dir));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "");
}

// A session whose notification service comes after the watch started (or
// went away): one line says it is missing, the watch waits, one line says it
// is there again, and what was due is sent then; no error said twice.
TEST(DataRemind, WatchWaitsForANotificationServiceToAppear) {
    if (const std::string missing = notifybus::missingParts(); !missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    putDay(dir);
    const notifybus::Bus bus(dir);
    const std::string script =
        "cd \"$0\"; \"$@\" >watch.out 2>watch.err & watcher=$!; "
        "for i in $(seq 400); do grep -q 'waiting for one' watch.err && break; sleep 0.05; done; "
        "grep -q 'waiting for one' watch.err || exit 10; "
        "/usr/bin/dbus-monitor \"interface='org.freedesktop.Notifications',member='Notify'\" "
        ">monitor.txt 2>&1 & monitor=$!; /usr/bin/python3 server.py body & service=$!; "
        "for i in $(seq 600); do grep -q 'Dentist' watch.out && break; sleep 0.05; done; "
        "kill $watcher $monitor $service; wait $watcher; grep -q 'Dentist' watch.out || exit 11";
    std::vector<std::string> args = {"/usr/bin/dbus-run-session",
                                     "--config-file=" + (bus.folder / "bus.conf").string(),
                                     "--",
                                     "/bin/sh",
                                     "-c",
                                     script,
                                     bus.folder.string()};
    for (const std::string& arg : remind(dir, {"--watch", "--time", "09:45"})) args.push_back(arg);
    const ProcessRun r = runProcess(args, datatool::environment(dir));
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream err(bus.folder / "watch.err"), out(bus.folder / "watch.out");
    const std::string said{std::istreambuf_iterator<char>(err), {}};
    const std::string sent{std::istreambuf_iterator<char>(out), {}};
    EXPECT_TRUE(said.starts_with("dayvane-data: no notification service (")) << said;
    EXPECT_TRUE(
        said.ends_with("): waiting for one to appear\n"
                       "dayvane-data: a notification service is there again\n"))
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_EQ(sent, "2026-12-20 Aino Virtanen: 41st birthday\n2026-12-20 10:00 Dentist & <co>\n");
}

TEST(DataRemind, BadValuesAre64AMissingVdir66AndNoService69SendingNothing) {
    TempDir dir;
    putDay(dir);
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    for (const Case& c :
         {Case{{"--time", "24:00"}, 64}, Case{{"--time", "9:45"}, 64},
          Case{{"--time", "09:45:00"}, 64}, Case{{"--before", "x"}, 64},
          Case{{"--before", "1441"}, 64}, Case{{"--watch=1"}, 64}, Case{{"now"}, 64},
          Case{{"--contacts", "nowhere"}, 66}, Case{{"--time", "09:45"}, 69}}) {
        const ProcessRun r = runProcess(remind(dir, c.args), datatool::environment(dir));
        EXPECT_EQ(r.status, c.status) << c.args[0] << r.err;
        EXPECT_EQ(r.err.rfind("dayvane-data: ", 0), 0u) << r.err;
    }
    // Nothing is due at 09:00 but the birthday: with no service that is 69 too,
    // and what could not be sent is sent by the next run that can.
    if (notifybus::missingParts().empty()) {
        const notifybus::Bus bus(dir);
        const ProcessRun later =
            bus.run("\"$@\"", remind(dir, {"--time", "09:46"}), datatool::environment(dir));
        EXPECT_EQ(later.out,
                  "2026-12-20 Aino Virtanen: 41st birthday\n2026-12-20 10:00 Dentist & <co>\n")
            << later.err;
    }
}

// Hand-made cards of both versions in the default vdir (the sync's, contacts/
// of the folder) and in one named by --contacts; the days they fall on are
// listed even without a note.
TEST(DataAgenda, ListsBirthdaysAndAnniversariesOfTheContactsVdir) {
    TempDir dir;
    putDay(dir);
    std::ofstream(dir.path() / "contacts/more.vcf")
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ek;Bo;;;\r\nFN:Bo Ek\r\nBDAY:--1222\r\n"
           "X-ANNIVERSARY:1999-12-21\r\nEND:VCARD\r\n";
    const ProcessRun r = datatool::run(dir, {"agenda", "--days", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "2026-12-20 Sunday\n  10:00 Dentist & <co>\n  shopping\n  23:00 Late call\n"
              "  Aino Virtanen: 41st birthday\n\n"
              "2026-12-21 Monday\n  00:10 Midnight train\n  9:30 not an appointment\n"
              "  Bo Ek: 27th anniversary\n\n"
              "2026-12-22 Tuesday\n  Bo Ek: birthday\n");
    EXPECT_EQ(datatool::run(dir, {"agenda", "--json"}, "2026-12-22").out,
              R"({"days":[{"date":"2026-12-22","weekday":"Tuesday","lines":[],)"
              R"("anniversaries":[{"name":"Bo Ek","kind":"birthday","years":null,)"
              R"("text":"Bo Ek: birthday"}]}]})"
              "\n");
    fs::create_directories(dir.outputs() / "other");
    std::ofstream(dir.outputs() / "other/x.vcf")
        << "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Cy\r\nBDAY:--1222\r\nEND:VCARD\r\n";
    EXPECT_EQ(datatool::run(dir, {"agenda", "--contacts", (dir.outputs() / "other").string()},
                            "2026-12-22")
                  .out,
              "2026-12-22 Tuesday\n  Cy: birthday\n");
    const ProcessRun missing = datatool::run(dir, {"agenda", "--contacts", "/nonexistent/vdir"});
    EXPECT_EQ(missing.status, 66);
    EXPECT_EQ(missing.err, "dayvane-data: no contacts vdir /nonexistent/vdir\n");
}

}  // namespace
