// Hostile address books for import vcf and import csv: NULs, bytes that are not
// UTF-8, a property folded over a million lines, lines of 10 MB, a card of
// 200,000 properties, a million quoted-printable soft breaks, more cards or
// fields than any address book holds. Each import runs under a kernel limit
// of CPU time and address space far above what a real file needs: it must end
// on its own, with the entry skipped and named with its line (status 0) or
// the file refused (65), and the card file as before when refused.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/buildpaths.h"
#include "support/casename.h"
#include "support/replay.h"

namespace {

// Reserving the full size first lets a million pieces be appended without the buffer growing and
// copying on the way.
std::string repeat(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::string card(const std::string& body) { return "BEGIN:VCARD\r\n" + body + "END:VCARD\r\n"; }

// 10,485,760 bytes: past both the 8 MiB line limit and the 1 MiB record limit that the expected
// messages name.
const std::string TenMegabytes(10u << 20, 'x');

struct HostileCase {
    const char* name;
    const char* format;  // vcf or csv
    // A plain function, called inside the test, so each large text exists only while its own case
    // needs it.
    std::string (*text)();
    int status;
    const char* out;  // the report line, for status 0
    // Looked for directly after the input's path, so it begins with the colon and the line number.
    const char* err;  // a part of standard error; "" for none at all
};

const HostileCase hostileCases[] = {
    {"nul_bytes", "vcf", [] { return card(std::string("N:Vir\0tanen;Ma\0tti;;;\r\n", 23)); }, 0,
     "imported 1, skipped 0; 2 characters without a code became ?", ""},
    {"not_utf8", "vcf", [] { return card("N:\xff\xfe\xc3;\xe4\x80;;;\r\nTEL:\xc0\xaf\r\n"); }, 0,
     "imported 1, skipped 0; 5 characters without a code became ?", ""},
    {"folded_a_million_times", "vcf",
     [] { return card("N:Deep;" + repeat("\r\n x", 1000000) + ";;;\r\n"); }, 0,
     "cut: xxxxxxxxxx Deep first\nimported 1, skipped 0; 1 field cut to its length", ""},
    {"folded_past_the_line_limit", "vcf",
     [] { return card("N:Deep;" + repeat("\r\n xxxxxxxxxx", 1000000) + ";;;\r\n"); }, 0,
     "imported 0, skipped 1: 1 past a size limit",
     ":1: skipped: a line longer than 8 MiB (line 2)"},
    {"ten_megabyte_line_in_a_card", "vcf",
     [] {
         return card("N:Ok;Fine;;;\r\n") + card("N:Long;Line;;;\r\nNOTE:" + TenMegabytes + "\r\n");
     },
     0, "imported 1, skipped 1: 1 past a size limit",
     ":4: skipped: a line longer than 8 MiB (line 6)"},
    {"ten_megabyte_line_outside_a_card", "vcf", [] { return "X-" + TenMegabytes + ":y\r\n"; }, 65,
     "", ":1: not valid vCard: a line longer than 8 MiB outside a vCard"},
    {"ten_megabyte_begin", "vcf", [] { return "BEGIN:" + TenMegabytes + "\r\n"; }, 65, "",
     ":1: not valid vCard: a line longer than 8 MiB outside a vCard"},
    {"ten_megabyte_unclosed_quote", "vcf",
     [] { return card("N;X=\"" + TenMegabytes + ":A;B;;;\r\n"); }, 0,
     "imported 0, skipped 1: 1 past a size limit", ":1: skipped: a line longer than 8 MiB"},
    {"a_card_of_200000_properties", "vcf",
     [] { return card("N:Many;Props;;;\r\n" + repeat("X-A:b\r\n", 200000)); }, 0,
     "imported 0, skipped 1: 1 past a size limit", ":1: skipped: more than 10000 properties"},
    {"a_million_soft_breaks", "vcf",
     [] {
         // Each piece is a coded A and a soft break. The last break joins one more line, so the
         // extra CRLF ends the value there; without it END:VCARD would be drawn into the note.
         return card("N:Soft;Breaks;;;\r\nNOTE;ENCODING=QUOTED-PRINTABLE:" +
                     repeat("=41=\r\n", 1000000) + "\r\n");
     },
     0, "imported 1, skipped 0", ""},
    {"a_million_parameters", "vcf",
     [] { return card("N" + repeat(";A=b", 1000000) + ":P;Q;;;\r\n"); }, 0, "imported 1, skipped 0",
     ""},
    {"more_cards_than_any_book", "vcf", [] { return repeat(card("N:A;B;;;\r\n"), 100001); }, 65, "",
     ":300001: not valid vCard: more than 100000 vCards"},
    {"csv_nul_and_not_utf8", "csv",
     [] { return "kind,last,first\r\nperson,Vir" + std::string(1, '\0') + "tanen,\xff\xfe\r\n"; },
     0, "imported 1, skipped 0; 3 characters without a code became ?", ""},
    {"csv_ten_megabyte_record", "csv",
     [] { return "kind,last,first\r\nperson,Long," + TenMegabytes + "\r\nperson,Short,One\r\n"; },
     0, "imported 1, skipped 1: 1 past a size limit", ":2: skipped: a record longer than 1 MiB"},
    {"csv_ten_megabyte_quoted_record", "csv",
     [] { return "kind,last,first\r\nperson,Long,\"" + TenMegabytes + "\"\r\n"; }, 0,
     "imported 0, skipped 1: 1 past a size limit", ":2: skipped: a record longer than 1 MiB"},
    {"csv_ten_megabyte_unclosed_quote", "csv",
     [] { return "kind,last,first\r\nperson,Long,\"" + TenMegabytes; }, 65, "",
     ":2: not valid CSV: a quoted field is not closed"},
    {"csv_a_record_of_100000_fields", "csv",
     [] { return "kind,last,first\r\nperson,Wide" + repeat(",x", 100000) + "\r\n"; }, 0,
     "imported 0, skipped 1: 1 past a size limit", ":2: skipped: more than 256 fields"},
    {"csv_a_header_of_100000_fields", "csv",
     [] { return "kind,last" + repeat(",x", 100000) + "\r\n"; }, 65, "",
     ":1: not valid CSV: the header is past a limit: more than 256 fields"},
    {"csv_more_records_than_any_book", "csv",
     [] { return "kind,last,first\r\n" + repeat("person,A,B\r\n", 100000); }, 65, "",
     ":100001: not valid CSV: more than 100000 records"},
    {"csv_millions_of_empty_fields", "csv",
     [] { return "kind,last,first\r\n" + repeat(repeat(",", 200) + "\r\n", 20000); }, 65, "",
     ":9952: not valid CSV: more than 2000000 fields"},
};

// The kernel's bounds on the run: CPU seconds, and bytes of address space
// (left out where the sanitizers reserve their shadow memory).
constexpr int CpuSeconds = 20;
// 1.5 GiB, in bytes as prlimit takes it.
constexpr long AddressSpace = 1536L << 20;

// Tells how this test program was built, which stands in for the tool it runs. The feature check
// is nested because a compiler without __has_feature could not parse it in the same condition.
bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

class HostileImport : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileImport, EndsWithinItsBoundsSkippingOrRefusingWithTheLine) {
    const HostileCase& c = GetParam();
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit (util-linux) is not there";
    TempDir dir;
    const std::filesystem::path input = dir.outputs() / "in";
    {
        // The inner scope frees the text before the import runs. The unnamed stream closes at the
        // end of its statement, so the file is complete by then; binary mode and an explicit
        // length keep CRLFs and NULs as they are.
        const std::string text = c.text();
        std::ofstream(input, std::ios::binary).write(text.data(), std::streamsize(text.size()));
    }
    // prlimit sets the limits on itself and then becomes the tool, so the status and output
    // checked below are the tool's, and the test process stays unlimited.
    std::vector<std::string> command = {"/usr/bin/prlimit", "--cpu=" + std::to_string(CpuSeconds)};
    if (!sanitized()) command.push_back("--as=" + std::to_string(AddressSpace));
    for (const std::string& arg :
         {std::string(testpaths::dataTool), std::string("--dir"), dir.path().string(),
          std::string("--date"), std::string("2026-12-20"), std::string("import"),
          std::string(c.format), input.string()})
        command.push_back(arg);
    const ProcessRun run = runProcess(command);
    EXPECT_EQ(run.status, c.status) << run.err.substr(0, 2000);
    if (c.status == 0) {
        EXPECT_EQ(run.out, std::string(c.out) + "\n");
    } else {
        EXPECT_EQ(run.out, "");
        // The test puts no card file in the folder, so unchanged here means still absent.
        EXPECT_FALSE(dir.exists("puhnum.dat"));
    }
    // Made a string to compare the contents; comparing the pointer with a literal would not.
    if (std::string(c.err).empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        // With the path in front, the line number must match from its first digit.
        EXPECT_NE(run.err.find(input.string() + c.err), std::string::npos)
            << run.err.substr(0, 2000);
        EXPECT_LT(run.err.size(), 2000u) << "a hostile value was copied into the message";
    }
}

// The rows copied here hold only pointers and a status, not the texts.
INSTANTIATE_TEST_SUITE_P(Cases, HostileImport, testing::ValuesIn(hostileCases), caseName);

}  // namespace
