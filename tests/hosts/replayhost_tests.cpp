// The replay host in-process: the pause before each key, waits on the virtual
// clock, snapshots at the pause, the close request, the end of the script, the
// printer stub and the trace.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "hosts/replay/replay_host.h"
#include "hosts/replay/trace.h"
#include "platform/dos.h"
#include "platform/files.h"
#include "support/replay.h"

namespace {

// Drives ReplayHost inside the test process through the calls a program makes: KeyPressed,
// ReadKey, Delay, Sound and the printer device all act on the host that setHost installed last. A
// test fills a ReplayConfig, builds a host from it, installs it, and calls setHost(nullptr) while
// that host still exists, since the hosts are local variables. The end of a run arrives as a
// thrown ReplayHalt that carries the status. What happened is then read from a TraceText sink,
// from files in a temporary folder or from the virtual clock.
std::string keyName(uint8_t key) {
    return key >= 33 && key <= 126 ? std::string(1, char(key)) : "<" + std::to_string(key) + ">";
}

// The loop writes the log and the host writes the trace, so a test can hold what the program saw
// against what the host recorded.
struct LoopRun {
    std::string log;    // what the program saw: '.' an idle pass, then the keys it read
    int status = -1;    // the halt status
    std::string trace;  // the host's trace
};

// A program shaped like the main loop: idle passes while no key is waiting
// (each marks the trace with "delay 0"), then one key; Esc ends it with status 0.
LoopRun runMainLoop(ReplayConfig config, std::string_view script) {
    // Checked first, so that a misspelt script is reported as such and not only as a puzzling log.
    EXPECT_EQ(keyScriptError(script), "");
    config.script = script;
    TraceText trace;
    config.traceSink = &trace;
    ReplayHost replay(config);
    setHost(&replay);
    LoopRun run;
    try {
        // The loop has no exit of its own. It is left by a ReplayHalt, thrown either by Halt(0)
        // after an Esc or by the host when the script has run out.
        for (;;) {
            if (!KeyPressed()) {
                run.log += '.';
                Delay(0);
                continue;
            }
            // One call gives one byte, so a key such as {Up} takes two passes: 0, then 72, which
            // keyName logs as "<0>H".
            uint8_t key = ReadKey();
            run.log += keyName(key);
            if (key == KeyEsc) {
                Halt(0);
            }
        }
    } catch (const ReplayHalt& halt) {
        run.status = halt.status;
    }
    run.trace = trace.text();
    // The host is a local variable here, so it must be uninstalled before the return destroys it.
    setHost(nullptr);
    return run;
}

LoopRun runMainLoop(std::string_view script) { return runMainLoop(ReplayConfig{}, script); }

TEST(ReplayHost, AnswersNoOnceBeforeEachKey) {
    struct Case {
        const char* script;
        const char* log;
        int status;
    };
    // Each '.' is one "no" from KeyPressed. In "a{close}b" the loop idles, reads a, idles again
    // and gets 27 from the close request; it halts there with 0, so b is never read. A script
    // without Esc or close ends with 124.
    const Case cases[] = {
        {"", ".", 124},
        {"ab", ".a.b.", 124},
        {"a{Esc}", ".a.<27>", 0},
        {"{Up}x", ".<0>H.x.", 124},  // no pause between the two bytes of one key
        {"{shot s}", ".", 124},
        {"{close}", ".<27>", 0},
        {"a{close}b", ".a.<27>", 0},
    };
    for (const Case& c : cases) {
        LoopRun run = runMainLoop(c.script);
        EXPECT_EQ(run.log, c.log) << c.script;
        EXPECT_EQ(run.status, c.status) << c.script;
    }
}

TEST(ReplayHost, TracesKeysAndTheEndOfTheScript) {
    LoopRun run = runMainLoop("{Up}");
    // Both bytes of {Up} are traced, one line each. The second "delay 0" is the idle pass the
    // program still gets before the host finds the script empty.
    EXPECT_EQ(run.trace, "delay 0\nkey 0\nkey 72\ndelay 0\nkeys-exhausted\nhalt 124\n");
}

TEST(ReplayHost, TakesSnapshotsAfterTheIdlePass) {
    TempDir dir;
    ReplayConfig config;
    config.shots = (dir.outputs() / "shots").string();
    LoopRun run = runMainLoop(config, "a{shot one}{shot two}b{shot end}");
    // The shots between a and b share one pause: a single "delay 0" stands before both of them.
    EXPECT_EQ(run.trace,
              "delay 0\nkey 97\n"
              "delay 0\nshot one\nshot two\nkey 98\n"
              "delay 0\nshot end\nkeys-exhausted\nhalt 124\n");
    // The script never asks for "final"; the host writes that pair itself at the end of the run.
    // Each name gives one picture for each of the two pages.
    for (const char* name : {"one", "two", "end", "final"}) {
        for (int page = 0; page < 2; ++page) {
            Image image = readPng(dir.outputs() / "shots" /
                                  (std::string(name) + "-page" + std::to_string(page) + ".png"));
            EXPECT_EQ(image.width, 640);
            EXPECT_EQ(image.height, 350);
        }
    }
}

TEST(ReplayHost, DeliversTheCloseRequestOnce) {
    LoopRun run = runMainLoop("{close}x");
    // The loop halts on the Esc that the close request gives, so x is never read and the script
    // does not count as exhausted.
    EXPECT_EQ(run.trace, "delay 0\nclose\nhalt 0\n");  // the Esc reads are not keys
}

TEST(ReplayHost, WaitsOnTheVirtualClockMinuteByMinute) {
    ReplayConfig config;
    config.start = {2026, 12, 31, 0, 23, 58, 0};
    config.script = "{wait 150}x";
    ReplayHost replay(config);
    setHost(&replay);
    std::vector<std::string> idleTimes;
    try {
        // Each "no" from KeyPressed is one idle pass. The 150 seconds are cut into steps of 60, 60
        // and 30, so the last pass is at 0:00:30, and the next call answers yes with the clock
        // still there.
        while (!KeyPressed()) {
            DateTime t = host().now();
            idleTimes.push_back(std::to_string(t.day) + " " + std::to_string(t.hour) + ":" +
                                std::to_string(t.minute) + ":" + std::to_string(t.second));
        }
        EXPECT_EQ(ReadKey(), 'x');
    } catch (const ReplayHalt&) {
        ADD_FAILURE() << "the run ended during the wait";
    }
    setHost(nullptr);
    // The pause before the wait is at the start time; then a pass at each minute.
    EXPECT_EQ(idleTimes,
              (std::vector<std::string>{"31 23:58:0", "31 23:59:0", "1 0:0:0", "1 0:0:30"}));
    // Nothing here calls Delay, so the whole 150 * 1000 ms come from the script's wait.
    EXPECT_EQ(replay.elapsedMs(), 150000);
}

TEST(ReplayHost, ClockCrossesMonthsAndYearsWithTheRealWeekday) {
    struct Case {
        DateTime start;
        unsigned delayMs;
        DateTime expected;
    };
    // The fourth field is the weekday, with Sunday as 0. Every start gives 0, right or not, so the
    // expected weekday must come from the date. In the leap-day row 61500 ms use 60 s to reach
    // midnight and leave 1.5 s, read as second 1; the hundredths are expected to be 0 even there.
    const Case cases[] = {
        {{2026, 12, 20, 0, 10, 0, 0}, 0, {2026, 12, 20, 0, 10, 0, 0}},    // a Sunday
        {{2026, 12, 31, 0, 23, 59, 0}, 60000, {2027, 1, 1, 5, 0, 0, 0}},  // Friday
        {{2028, 2, 28, 0, 23, 59, 0}, 61500, {2028, 2, 29, 2, 0, 0, 1}},  // leap day, Tuesday
        {{2027, 2, 28, 0, 12, 0, 0}, 86400000, {2027, 3, 1, 1, 12, 0, 0}},
    };
    for (const Case& c : cases) {
        ReplayConfig config;
        config.start = c.start;
        ReplayHost replay(config);
        setHost(&replay);
        Delay(c.delayMs);
        uint16_t y, m, d, w, h, min, s, hs;
        GetDate(y, m, d, w);
        GetTime(h, min, s, hs);
        setHost(nullptr);
        EXPECT_EQ(
            (std::vector<int>{y, m, d, w, h, min, s, hs}),
            (std::vector<int>{c.expected.year, c.expected.month, c.expected.day, c.expected.weekday,
                              c.expected.hour, c.expected.minute, c.expected.second, 0}))
            << c.start.year << "-" << c.start.month << "-" << c.start.day;
    }
}

TEST(ReplayHost, ReadWithoutAskingGetsTheKeyAtOnce) {
    TempDir dir;
    ReplayConfig config;
    config.shots = (dir.outputs() / "shots").string();
    config.script = "{wait 600}{shot s}ab";
    TraceText trace;
    config.traceSink = &trace;
    ReplayHost replay(config);
    setHost(&replay);
    // KeyPressed was not called, so ReadKey itself works through what stands before the key: it
    // moves the clock on by the whole 600 s and takes the shot, then returns a.
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(replay.elapsedMs(), 600000);
    EXPECT_EQ(ReadKey(), 'b');
    try {
        // The script is empty now, so this call must throw; the failure line below is reached only
        // if it returns.
        ReadKey();
        ADD_FAILURE() << "a read past the end of the script returned";
    } catch (const ReplayHalt& halt) {
        EXPECT_EQ(halt.status, KeysExhaustedStatus);
    }
    setHost(nullptr);
    EXPECT_EQ(trace.text(), "shot s\nkey 97\nkey 98\nkeys-exhausted\nhalt 124\n");
}

TEST(ReplayHost, TracesEveryKindOfEvent) {
    ReplayConfig config;
    config.printerStatus = 0x08;
    TraceText trace;
    config.traceSink = &trace;
    ReplayHost replay(config);
    setHost(&replay);
    // The negative x goes into the trace as it is, and font 1 is written by its name, triplex. In
    // the text the backslash is doubled, the bytes 01 and E4 become hex escapes, and ~ stays,
    // being printable.
    replay.onText(1, -3, 20, 14, 1, 4, "a\\b\x01\xe4~");
    replay.onText(0, 5, 6, 0, 0, 1, "");
    replay.onActivePage(1);
    replay.onVisualPage(0);
    Sound(440);
    NoSound();
    EXPECT_EQ(printerStatusByte(), 0x08);
    testing::internal::CaptureStdout();
    writeTextLine("Works only in Ega or Vga");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Works only in Ega or Vga\n");
    // runtimeError prints its message and then throws, so the capture starts outside the try and
    // is read after the catch.
    testing::internal::CaptureStderr();
    try {
        runtimeError(rteDiskWrite, "box.dat");
    } catch (const ReplayHalt& halt) {
        EXPECT_EQ(halt.status, 101);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Runtime error 101: Disk write error (box.dat)\n");
    setHost(nullptr);
    EXPECT_EQ(trace.text(),
              "text 1 -3 20 14 triplex 4 a\\\\b\\x01\\xE4~\n"
              "text 0 5 6 0 default 1 \n"
              "page active 1\npage visual 0\nsound 440\nnosound\nprinter status 0x08\n"
              "textscreen Works only in Ega or Vga\nruntime-error 101\nhalt 101\n");
}

TEST(ReplayHost, ReportsRegistrationAndAdapterAsConfigured) {
    ReplayConfig config;
    config.adapter = -1;
    config.failFont = true;
    // Not installed with setHost: these questions are put to the host directly, and it answers
    // them from its config.
    ReplayHost replay(config);
    EXPECT_EQ(replay.detectAdapter(), -1);
    EXPECT_FALSE(replay.registrationFails(Registration::Driver));
    EXPECT_TRUE(replay.registrationFails(Registration::Font));
}

// Binary mode keeps \r\n and bytes such as \x84 as they were written. A file that cannot be opened
// gives an empty string.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ReplayHost, AppendsPrinterBytesJobByJob) {
    TempDir dir;
    ReplayConfig config;
    config.printerOut = (dir.outputs() / "printer.out").string();
    TraceText trace;
    config.traceSink = &trace;
    ReplayHost replay(config);
    setHost(&replay);
    PrinterDevice printer;
    // The job name shows up neither in the output file nor in the trace. writeLine ends its text
    // with \r\n while write adds nothing, and the second open keeps the first job's bytes, which
    // gives "first \x84\r\nx".
    EXPECT_TRUE(printer.open("note"));
    EXPECT_TRUE(printer.writeLine("first \x84"));
    EXPECT_TRUE(printer.close());
    EXPECT_TRUE(printer.open("cards"));
    EXPECT_TRUE(printer.write("x"));
    EXPECT_TRUE(printer.close());
    // With no job open a write reports failure, and the file compared below has none of its text.
    EXPECT_FALSE(printer.write("after close"));
    setHost(nullptr);
    EXPECT_EQ(fileText(dir.outputs() / "printer.out"), "first \x84\r\nx");
    EXPECT_EQ(trace.text(), "printer open\nprinter close\nprinter open\nprinter close\n");
}

TEST(ReplayHost, PrinterFailsWhenItsFileCannotBeOpenedOrWritten) {
    ReplayConfig config;
    config.printerOut = "/nonexistent-folder/printer.out";
    ReplayHost missing(config);
    setHost(&missing);
    PrinterDevice printer;
    EXPECT_FALSE(printer.open("note"));
    // After a failed open the device can still be called: writes report false, and close succeeds
    // with nothing to close.
    EXPECT_FALSE(printer.writeLine("lost"));
    EXPECT_TRUE(printer.close());

    TempDir dir;
    config.printerOut = (dir.outputs() / "printer.out").string();
    ReplayHost full(config);
    setHost(&full);
    EXPECT_TRUE(printer.open("note"));
    {
        // The line needs 7 characters and \r\n, 9 bytes, which do not fit in 4. The braces end the
        // limit before the printer is closed.
        FileSizeLimit limit(4);
        EXPECT_FALSE(printer.writeLine("no room"));
    }
    printer.close();  // safe after a failed write
    EXPECT_FALSE(printer.isOpen());
    setHost(nullptr);
}

// Each event reaches the sink when it happens, not at the end of the run; the
// --trace file gets the same bytes.
TEST(ReplayHost, HandsEachEventToTheTraceAsItHappens) {
    TempDir dir;
    TraceText trace;
    ReplayHost replay{ReplayConfig{.traceSink = &trace}};
    ReplayConfig toFile;
    toFile.trace = (dir.outputs() / "trace.txt").string();
    {
        // This host has a block of its own, so that it is gone before its trace file is read back.
        ReplayHost filed(toFile);
        for (ReplayHost* host : {&replay, &filed}) {
            setHost(host);
            Sound(440);
            // Looked at between Sound and Delay, so an event held back until later would fail
            // here. On the second round the text is the first host's finished trace, as the other
            // host writes only to its file.
            EXPECT_EQ(trace.text(), host == &replay ? "sound 440\n" : "sound 440\ndelay 5\n");
            Delay(5);
        }
        setHost(nullptr);
    }
    EXPECT_EQ(trace.text(), "sound 440\ndelay 5\n");
    EXPECT_EQ(fileText(dir.outputs() / "trace.txt"), trace.text());
}

TEST(TraceText, EscapesBackslashAndBytesOutsidePrintableAscii) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    // The third text needs its length of 7 spelt out, because it begins with a NUL that would
    // otherwise end it. The last one only looks like an escape: its backslash is doubled, so that
    // unescaping gives back \x41 and not the letter A.
    const Case cases[] = {
        {"plain text ~!", "plain text ~!"},
        {"a\\b", "a\\\\b"},
        {std::string("\0\x1f\x20\x7e\x7f\x80\xff", 7), "\\x00\\x1F ~\\x7F\\x80\\xFF"},
        {"\\x41", "\\\\x41"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeTraceText(c.text), c.escaped);
        EXPECT_EQ(unescapeTraceText(c.escaped), c.text);
    }
}

}  // namespace
