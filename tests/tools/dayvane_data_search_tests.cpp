// dayvane-data search, agenda --on-this-day and the --json documents, end to
// end on test folders: their exact output and statuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fileops.h"
#include "tools/datatool.h"

namespace {

using datatool::noteFile;
using datatool::putMarks;
using datatool::run;

// Notes of this window and of older years, a file name two days share in both,
// and three cards; "äiti" is in code page 437 as \x84iti and \x8eITI.
void putSearchFolder(TempDir& dir) {
    // Only two days carry a mark, and the second one settles a name: day and month stand unpadded
    // in a file name, so 1112025.dat could be 1 November or 11 January 2025.
    putMarks(dir, {{2026, 12, 20}, {2025, 11, 1}});
    // The blank line and the trailing spaces are there for the output: search and agenda cut the
    // spaces, and agenda keeps the blank line between the other two.
    dir.put("20122026.dat", noteFile({"Lunch with \x8eITI", "", "bring cake   "}));
    dir.put("2051998.dat", noteFile({"\x84iti's birthday"}));
    // 1 November and 11 January share the name: the mark says whose it is, and
    // outside the marks' years it is the earlier day's.
    dir.put("1112025.dat", noteFile({"Sauna", "\x84iti too   "}));
    dir.put("1111990.dat", noteFile({"\x8eITI old"}));
    // The text would match the search for äiti, so a search that took in files without a date for
    // a name would show one hit too many.
    dir.put("notes.dat", noteFile({"\x84iti in a file that is no note"}));
    const std::string csv = (dir.outputs() / "cards.csv").string();
    std::filesystem::create_directories(dir.outputs());
    // Binary mode keeps the \r\n row ends and the UTF-8 bytes exactly as written below.
    FILE* f = std::fopen(csv.c_str(), "wb");
    std::fputs(
        "kind,last,first,company,street,st_zip,city,phone\r\n"
        "person,\xc3\x84im\xc3\xa4l\xc3\xa4,Aino,,Kauppakatu 1,00100,Helsinki,09 1\r\n"
        "company,,,\xc3\x84iti Oy,,,Oulu,\r\n"
        "person,Other,Bob,,,,,\r\n",
        f);
    std::fclose(f);
    // A failure here returns from this helper only; the calling test still goes on and fails on
    // its own checks.
    ASSERT_EQ(run(dir, {"import", "csv", csv}).status, 0);
}

// Hits come in date order, not in file name order, with the cards after the last note. A note in
// code page 437 and a card in UTF-8 are both found by one UTF-8 word, and the output is UTF-8 for
// both.
TEST(DataSearch, FindsTheTextBlindToCaseInEveryNoteFileThenInTheCards) {
    TempDir dir;
    putSearchFolder(dir);
    const ProcessRun all = run(dir, {"search", "\xc3\xa4iti"});
    EXPECT_EQ(all.status, 0) << all.err;
    // The empty phone of the company is left out of its line, so no separator trails after Oulu.
    EXPECT_EQ(all.out,
              "1990-01-11  \xc3\x84ITI old\n"
              "1998-05-20  \xc3\xa4iti's birthday\n"
              "2025-11-01  \xc3\xa4iti too\n"
              "2026-12-20  Lunch with \xc3\x84ITI\n"
              "card  \xc3\x84iti Oy, Oulu\n");
    EXPECT_EQ(run(dir, {"search", "--notes", "\xc3\x84ITI"}).out.find("card"), std::string::npos);
    // The option may also stand after the text. The capitals must fold outside ASCII too: Ä in the
    // request matches the ä in the stored name.
    EXPECT_EQ(run(dir, {"search", "\xc3\x84IM\xc3\x84L\xc3\x84", "--cards"}).out,
              "card  Aino \xc3\x84im\xc3\xa4l\xc3\xa4, Helsinki, 09 1\n");
    EXPECT_EQ(run(dir, {"search", "CAKE"}).out, "2026-12-20  bring cake\n");
}

// What a line holds is its text, not the blanks that pad it to its end (nor
// the one blank an empty field of a card holds).
TEST(DataSearch, ABlankIsFoundBetweenWordsNotInThePaddingOfALine) {
    TempDir dir;
    putSearchFolder(dir);
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {" ",
         "1990-01-11  \xc3\x84ITI old\n"
         "1998-05-20  \xc3\xa4iti's birthday\n"
         "2025-11-01  \xc3\xa4iti too\n"
         "2026-12-20  Lunch with \xc3\x84ITI\n"
         "2026-12-20  bring cake\n"
         "card  Bob Other\n"  // the blank between the names
         "card  Aino \xc3\x84im\xc3\xa4l\xc3\xa4, Helsinki, 09 1\n"
         "card  \xc3\x84iti Oy, Oulu\n"},
        {"cake ", ""},
        {"  ", ""},
    };
    for (const auto& c : cases) {
        const ProcessRun found = run(dir, {"search", c.text});
        EXPECT_EQ(found.out, c.out) << "[" << c.text << "]";
        EXPECT_EQ(found.status, *c.out == 0 ? 1 : 0) << "[" << c.text << "]";
    }
}

// A search without a hit is an answer, status 1, and is kept apart from a request that cannot be
// understood, status 64. Both leave standard output empty.
TEST(DataSearch, NoHitIsStatusOneAndBadRequestsAreUsageErrors) {
    TempDir dir;
    putSearchFolder(dir);
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // "cake" stands in a note only, so with --cards it is a miss. The last five cases are wrong in
    // form: no text, empty text, two texts, an unknown option, and a value given to a switch.
    for (const Case& c :
         {Case{{"search", "nowhere"}, 1},
          Case{{"search", "\xe2\x82\xac"}, 1},  // no code page 437 character
          Case{{"search", "--cards", "cake"}, 1}, Case{{"search"}, 64}, Case{{"search", ""}, 64},
          Case{{"search", "a", "b"}, 64}, Case{{"search", "a", "--fast"}, 64},
          Case{{"search", "a", "--json=yes"}, 64}}) {
        const ProcessRun r = run(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
        EXPECT_EQ(r.out, "") << c.args.back();
        if (c.status == 64) {
            // rfind with position 0 matches only at the start, so this asks that the message begin
            // with the program's name.
            EXPECT_EQ(r.err.rfind("dayvane-data: ", 0), 0u) << r.err;
        }
    }
    TempDir missing;
    // The folder itself is gone, which is status 66 and not the 1 of a search that found nothing.
    std::filesystem::remove_all(missing.path());
    EXPECT_EQ(run(missing, {"search", "a"}).status, 66);
}

// A note file the disk fails to give stops the search with its error and no
// hits, whether the search would have split the file into lines or passed it
// over as one that cannot hold the text.
TEST(DataSearch, ANoteFileThatCannotBeReadIs66WithNoHits) {
    TempDir dir;
    putSearchFolder(dir);
    for (const char* text : {"sauna", "nowhere"}) {
        std::vector<std::string> environment = datatool::environment(dir);
        environment.push_back("DAYVANE_FILE_FAULT=list");
        const std::vector<std::string> command = {
            testpaths::dataTool, "--dir",  dir.path().string(), "--date",
            datatool::Today,     "search", "--notes",           text};
        const ProcessRun listed = runProcess(command, environment);
        ASSERT_EQ(listed.status, std::string_view(text) == "sauna" ? 0 : 1) << listed.err;
        int tried = 0;
        for (const FileOpLine& op : fileOps(listed.err)) {
            if (op.name != "1112025.dat") continue;
            SCOPED_TRACE(std::string(text) + ": " + std::to_string(op.number) + " " + op.op);
            ++tried;
            environment.back() = "DAYVANE_FILE_FAULT=" + std::to_string(op.number) + ":EIO";
            const ProcessRun failed = runProcess(command, environment);
            EXPECT_EQ(failed.status, 66) << failed.err;
            EXPECT_EQ(failed.out, "");
            EXPECT_NE(failed.err.find("dayvane-data: cannot read " +
                                      (dir.path() / op.name).string() + ": Input/output error"),
                      std::string::npos)
                << failed.err;
        }
        EXPECT_GE(tried, 3);  // its open, read and close
    }
}

TEST(DataJson, SearchAgendaAndImportGiveTheirDocumentedDocuments) {
    TempDir dir;
    putSearchFolder(dir);
    EXPECT_EQ(run(dir, {"search", "--json", "helsinki"}).out,
              R"({"hits":[{"kind":"card","card":2,"name":"Aino Äimälä","city":"Helsinki",)"
              R"("phone":"09 1","text":"Aino Äimälä, Helsinki, 09 1"}]})"
              "\n");
    EXPECT_EQ(run(dir, {"search", "--json", "--notes", "sauna"}).out,
              R"({"hits":[{"kind":"note","date":"2025-11-01","line":1,"text":"Sauna"}]})"
              "\n");
    const ProcessRun none = run(dir, {"search", "--json", "nowhere"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "{\"hits\":[]}\n");

    EXPECT_EQ(run(dir, {"agenda", "--json", "--days", "2"}).out,
              R"({"days":[{"date":"2026-12-20","weekday":"Sunday",)"
              R"("lines":["Lunch with ÄITI","","bring cake"],"anniversaries":[]}]})"
              "\n");
    EXPECT_EQ(run(dir, {"agenda", "--json", "--days", "1"}, "2026-12-21").out, "{\"days\":[]}\n");

    const std::string csv = (dir.outputs() / "cards.csv").string();
    const ProcessRun again = run(dir, {"import", "csv", csv, "--json", "--dry-run"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out,
              R"({"imported":0,"skipped":3,"reasons":{"already there":3},"cut_fields":0,"cut":[],)"
              R"("unmapped":0,"dry_run":true,"not_valid":[]})"
              "\n");
}

TEST(DataAgenda, OnThisDayListsTheSameDayOfEarlierYearsWhoseFilesAreThere) {
    TempDir dir;
    putMarks(dir, {{2026, 12, 20}, {2025, 12, 20}, {2025, 12, 21}});
    dir.put("20122026.dat", noteFile({"today's note"}));
    dir.put("20122025.dat", noteFile({"last year"}));
    dir.put("21122025.dat", noteFile({"the next day"}));
    dir.put("20122024.dat", noteFile({"two years back"}));  // out of the marks' years
    dir.put("20121990.dat", noteFile({"long ago  ", ""}));
    // The years come oldest first, today's own note is not among them, and the blank last line of
    // the 1990 note is dropped.
    const ProcessRun r = run(dir, {"agenda", "--on-this-day"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "1990-12-20 Thursday (36 years ago)\n  long ago\n\n"
              "2024-12-20 Friday (2 years ago)\n  two years back\n\n"
              "2025-12-20 Saturday (1 year ago)\n  last year\n");
    EXPECT_EQ(run(dir, {"agenda", "--on-this-day", "--json"}, "2026-12-21").out,
              R"({"days":[{"date":"2025-12-21","weekday":"Sunday","years_ago":1,)"
              R"("lines":["the next day"]}]})"
              "\n");
    // Unmarked, last year's file is no note of the organiser's.
    putMarks(dir, {{2026, 12, 20}});
    // 20122025.dat is still in the folder; only its mark is gone. 2025 lies within the marks'
    // years, so there the mark decides, while the 2024 file needs none.
    EXPECT_EQ(run(dir, {"agenda", "--on-this-day"}).out.find("last year"), std::string::npos);
}

}  // namespace
