// The vCard reader and writer, and the cards' vCard and CSV entries.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "exchange/cardexchange.h"
#include "exchange/csv.h"
#include "exchange/vcard.h"
#include "support/buildpaths.h"
#include "support/casename.h"

namespace {

// Drives the vCard and CSV readers with small literal texts and compares what comes back. Tables
// of named rows feed the parameterised tests: one set expects a single contact, the others a
// failed read with the line of the fault. The writer and escaping tests instead go round trip,
// reading back what was written. The last test takes its input from seed files on disk, so it
// depends on the fixtures path of the build.
struct EntryCase {
    const char* name;
    const char* text;
    // Filled by position: company flag, last, first, company name, street, state and zip, city,
    // phone. Seven of these are strings, so reordering the members of Contact would still compile
    // but shift the expected texts.
    Contact want;
};

const EntryCase entryCases[] = {
    {"v21_quoted_printable_latin1",
     "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=E4kel=E4;"
     "Matti\r\n"
     "TEL;WORK;VOICE:+358 40 123\r\nEND:VCARD\r\n",
     {false, "Mäkelä", "Matti", "", "", "", "", "+358 40 123"}},
    {"v21_soft_line_break",
     "BEGIN:VCARD\nVERSION:2.1\nN:Virtanen;Liisa\nADR;HOME;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:"
     ";;Pitk=C3=A4=\nkatu 5;Oulu;;90100\n"
     "END:VCARD\n",
     {false, "Virtanen", "Liisa", "", "Pitkäkatu 5", "90100", "Oulu", ""}},
    {"v30_groups_folding_escapes",
     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:O'Neil\\, Jr.;Pat;;;\r\nFN:Pat O'Neil\r\n"
     "item1.ADR;TYPE=work:;;1 Main St\\; Suite 2;Spring\r\n field;IL;62701;USA\r\n"
     "item1.X-ABLabel:work\r\nitem2.TEL;type=pref:555-1234\r\nTEL:555-9999\r\nEND:VCARD\r\n",
     {false, "O'Neil, Jr.", "Pat", "", "1 Main St; Suite 2", "IL 62701", "Springfield",
      "555-1234"}},
    {"v40_kind_org_and_tel_uri",
     "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:org\r\nFN:Acme\r\nORG:Acme Oy;Sales\r\n"
     "TEL;VALUE=uri;TYPE=work:tel:+1-555-0000\r\nEND:VCARD\r\n",
     {true, "", "", "Acme Oy", "", "", "", "+1-555-0000"}},
    {"kind_org_in_any_case_and_fn_when_no_org",
     "BEGIN:VCARD\nVERSION:3.0\nX-ADDRESSBOOKSERVER-KIND:oRG\nN:Virtanen;Liisa\nFN:Kone Oy\n"
     "END:VCARD\n",
     {true, "", "", "Kone Oy", "", "", "", ""}},
    {"only_org_is_a_company",
     "BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:Kone\nORG:Kone\nEND:VCARD\n",
     {true, "", "", "Kone", "", "", "", ""}},
    {"only_fn_is_a_person_by_that_name",
     "BEGIN:VCARD\nVERSION:4.0\nFN:Cher\nEND:VCARD\n",
     {false, "Cher", "", "", "", "", "", ""}},
    {"windows_1252_bytes_where_utf8_is_due",
     "BEGIN:VCARD\nVERSION:3.0\nN:M\xe4kel\xe4;Matti;;;\nEND:VCARD\n",
     {false, "Mäkelä", "Matti", "", "", "", "", ""}},
};

class VCardEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(VCardEntry, GivesTheCardsTexts) {
    const EntryCase& c = GetParam();
    const ContactsResult read = contactsFromVCard(c.text);
    // These two checks must stop the test, since contacts[0] below is out of range when nothing
    // was read.
    ASSERT_TRUE(read.ok()) << read.errorLine << ": " << read.error;
    ASSERT_EQ(read.contacts.size(), 1u);
    const Contact& got = read.contacts[0];
    EXPECT_EQ(got.company, c.want.company);
    EXPECT_EQ(got.last, c.want.last);
    EXPECT_EQ(got.first, c.want.first);
    EXPECT_EQ(got.companyName, c.want.companyName);
    EXPECT_EQ(got.street, c.want.street);
    EXPECT_EQ(got.stZip, c.want.stZip);
    EXPECT_EQ(got.city, c.want.city);
    EXPECT_EQ(got.phone, c.want.phone);
}

// GoogleTest needs the names from caseName to be unique in the suite and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, VCardEntry, ::testing::ValuesIn(entryCases), caseName);

struct FaultCase {
    const char* name;
    const char* text;
    int line;
};

const FaultCase faultCases[] = {
    {"no_colon", "BEGIN:VCARD\nVERSION:3.0\nN:A;B;;;\nthis is no property\nEND:VCARD\n", 4},
    {"text_before_the_card", "hello:world\nBEGIN:VCARD\nEND:VCARD\n", 1},
    {"card_not_ended", "BEGIN:VCARD\nVERSION:3.0\nN:A;;;;\n\nBEGIN:VCARD\n", 5},
    {"card_never_ended", "BEGIN:VCARD\nVERSION:3.0\nN:A;;;;\n", 1},
    {"end_of_another_thing", "BEGIN:VCARD\nN:A;;;;\nEND:VCALENDAR\n", 3},
    {"bad_name", "BEGIN:VCARD\nN A:x\nEND:VCARD\n", 2},
    {"line_counted_past_folds", "BEGIN:VCARD\nNOTE:a\n b\n c\nEND:VCARD\nEND:VCARD\n", 6},
};

class VCardFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(VCardFault, IsReportedAtItsLine) {
    const vcard::ReadResult read = vcard::read(GetParam().text);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.errorLine, GetParam().line) << read.error;
    // One fault drops the whole result: the last row has a complete card before its stray END, and
    // even that is not returned.
    EXPECT_TRUE(read.cards.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, VCardFault, ::testing::ValuesIn(faultCases), caseName);

TEST(VCardWriter, FoldsAt75OctetsWithoutSplittingACharacterAndEndsLinesWithCrLf) {
    vcard::Writer w("3.0");
    // "NOTE:" and 69 letters make 74 octets, so the first ä, two octets in UTF-8, would straddle
    // the limit of 75. The 80 letters at the end force a further fold.
    const std::string note = "NOTE:" + std::string(69, 'a') + "äää" + std::string(80, 'b');
    w.add("NOTE", note.substr(5));
    const std::string text = w.finish();
    size_t start = 0;
    std::string unfolded;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        // Has to stop the test: with no line end found, end + 2 would wrap round to 1 and the loop
        // would never finish.
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        EXPECT_LE(line.size(), 75u) << line;
        // A leading space marks a continuation and is dropped; other lines are joined with a
        // newline, so the search below finds the note only if its folds were well formed.
        unfolded += start > 0 && line[0] == ' ' ? line.substr(1) : (start > 0 ? "\n" + line : line);
        start = end + 2;
    }
    EXPECT_NE(unfolded.find(note), std::string::npos);
    // The reader gives back what the writer wrote.
    const vcard::ReadResult read = vcard::read(text);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.cards[0].find("NOTE")->value, note.substr(5));
}

// A phone whose text begins as a tel: URI does comes back as that text, in
// either version.
TEST(VCardWriter, APhoneThatReadsAsATelUriComesBackWhole) {
    Contact entry;
    entry.last = "Virta";
    entry.phone = "tel:040 1";
    const Card card = cardForContact(entry);
    for (VCardVersion version : {VCardVersion::V3, VCardVersion::V4}) {
        const ContactsResult again = contactsFromVCard(vcardOf(card, version, "x"));
        ASSERT_EQ(again.contacts.size(), 1u);
        EXPECT_EQ(again.contacts[0].phone, "tel:040 1");
    }
}

TEST(VCardText, EscapesRoundTrip) {
    const std::string text = "a,b;c\\d\ne";
    EXPECT_EQ(vcard::escape(text), "a\\,b\\;c\\\\d\\ne");
    EXPECT_EQ(vcard::unescape(vcard::escape(text)), text);
    // Only the bare semicolon separates: the input is x\;y;z, which gives two components, not
    // three.
    EXPECT_EQ(vcard::components(vcard::escape("x;y") + ";" + vcard::escape("z")),
              (std::vector<std::string>{"x;y", "z"}));
}

// The first note merely mentions the encoding in its value, so its final equals sign stays and END
// is still read as a line of its own.
TEST(VCardRead, OnlyAQuotedPrintableValueGoesOnAfterAFinalEquals) {
    const vcard::ReadResult read = vcard::read(
        "BEGIN:VCARD\nVERSION:2.1\nNOTE:says quoted-printable=\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:2.1\nNOTE;ENCODING=QUOTED-PRINTABLE:a=3Db=\n=C3=A4c\nEND:VCARD\n");
    ASSERT_TRUE(read.ok()) << read.errorLine << ": " << read.error;
    ASSERT_EQ(read.cards.size(), 2u);
    EXPECT_EQ(read.cards[0].find("NOTE")->value, "says quoted-printable=");
    // The literal is split because c is a hex digit and would otherwise be taken into the \xa4
    // escape.
    EXPECT_EQ(read.cards[1].find("NOTE")->value,
              "a=b\xc3\xa4"
              "c");
}

struct CsvFaultCase {
    const char* name;
    const char* text;
    int line;
};

// An unclosed quote is reported at the line where it opens (3), not where the text ends.
const CsvFaultCase csvFaults[] = {
    {"quote_inside_a_field", "kind,last\r\nperson,Sm\"ith\r\n", 2},
    {"quoted_field_not_closed", "kind,last\r\nperson,Smith\r\nperson,\"Jones\r\n\r\n", 3},
    {"text_after_a_quoted_field", "kind,last\nperson,\"Smith\"x\n", 2},
    {"too_few_fields", "kind,last,first,company,street,st_zip,city,phone\nperson,Smith\n", 2},
    {"no_header", "person,Smith,John,,,,,\n", 1},
};

class CsvFault : public ::testing::TestWithParam<CsvFaultCase> {};

TEST_P(CsvFault, IsReportedAtItsLine) {
    const ContactsResult read = contactsFromCsv(GetParam().text);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.errorLine, GetParam().line) << read.error;
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvFault, ::testing::ValuesIn(csvFaults), caseName);

TEST(Csv, QuotedFieldsHoldCommasQuotesAndLineEndsBothWays) {
    const std::vector<std::string> fields = {"a,b", "say \"hi\"", "two\r\nlines", "plain", ""};
    const std::string line = csv::line(fields);
    EXPECT_EQ(line, "\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",plain,\r\n");
    const csv::ReadResult read = csv::read(line + "x,y,z,w,v\r\n");
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[0].fields, fields);
    EXPECT_EQ(read.records[1].line, 3);
}

TEST(Csv, EntriesByTheHeadersColumnsInAnyOrder) {
    const ContactsResult read = contactsFromCsv(
        "phone,kind,company,last,first,city,st_zip,street\n"
        "555,person,,Smith,John,Oulu,90100,Katu 1\n"
        "556,company,Acme,,,,,\n"
        "557,robot,,R2,D2,,,\n"
        "558,,,,,,,\n");
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.contacts.size(), 2u);
    EXPECT_EQ(read.contacts[0].last, "Smith");
    EXPECT_EQ(read.contacts[0].street, "Katu 1");
    EXPECT_EQ(read.contacts[0].phone, "555");
    EXPECT_TRUE(read.contacts[1].company);
    EXPECT_EQ(read.contacts[1].companyName, "Acme");
    // Skipped rows do not fail the read; they are counted by reason. The row with an empty kind
    // counts as nameless, not as of an unknown kind.
    EXPECT_EQ(read.skipped.at("of an unknown kind"), 1);
    EXPECT_EQ(read.skipped.at("without a name"), 1);
}

// The fuzz targets' seeds, read as the tests run (under the sanitizers too):
// the valid ones give entries, the broken ones a line.
TEST(FuzzSeeds, ReadWithoutFaultAndBrokenOnesGiveALine) {
    const std::filesystem::path corpus =
        std::filesystem::path(testpaths::fixtures) / "../fuzz/corpus";
    // Keeps the test from passing on empty folders, where the loop would check nothing.
    int seen = 0;
    for (const char* kind : {"vcard", "csv"}) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus / kind)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            const ContactsResult read =
                std::string(kind) == "vcard" ? contactsFromVCard(text) : contactsFromCsv(text);
            // A seed's file name decides what is expected: rfind from position 0 matches only a
            // prefix, so names beginning with "open" must fail and the others must give at least
            // one contact.
            const bool broken = entry.path().filename().string().rfind("open", 0) == 0;
            EXPECT_EQ(read.ok(), !broken) << entry.path() << ": " << read.error;
            EXPECT_EQ(read.contacts.empty(), broken) << entry.path();
            ++seen;
        }
    }
    EXPECT_GE(seen, 6);
}

}  // namespace
