// A vCard written back with the fields the user changed: only the changed
// property's line changes (its LABEL following the new address, a tel: URI
// staying one), every other byte stays, in the vCard's own line ends.

#include <gtest/gtest.h>

#include <string>

#include "exchange/contentlines.h"
#include "sync/cardmapping.h"

namespace {

constexpr int64_t Now = 1798761600;  // 2027-01-01 00:00:00 UTC

struct CardEdit {
    const char* what;
    std::string vcard;     // with "ADR" and "TEL" lines to change
    std::string field;     // "city" or "phone"
    std::string value;     // its new value
    std::string from, to;  // the one line that changes
};

class VCardWriteBack : public ::testing::TestWithParam<CardEdit> {};

TEST_P(VCardWriteBack, ChangesOnlyTheChangedPropertysLine) {
    const CardEdit& c = GetParam();
    const VCardView view = viewOfVCard(c.vcard);
    ASSERT_TRUE(view.valid) << view.error;
    const Contact before = shownContact(view.contact);
    Contact after = before;
    (c.field == "city" ? after.city : after.phone) = c.value;
    std::string expected = c.vcard;
    ASSERT_NE(expected.find(c.from), std::string::npos) << c.from;
    expected.replace(expected.find(c.from), c.from.size(), c.to);
    EXPECT_EQ(editVCard(c.vcard, before, after, Now), expected);
}

std::string card(const std::string& end, const std::string& adr, const std::string& tel) {
    return "BEGIN:VCARD" + end + "VERSION:4.0" + end + "UID:x" + end + "N:Virta;Liisa;;;" + end +
           "FN:Liisa Virta" + end + adr + end + tel + end + "NOTE:kept" + end + "END:VCARD" + end;
}

const std::string Adr =
    "ADR;TYPE=home;LABEL=\"Kauppakatu 3\\n33200 Tampere\":;;Kauppakatu 3;Tampere;;33200;";
const std::string Tel = "TEL;VALUE=uri;TYPE=cell:tel:+358-40-1";
const std::string QpAdr = "ADR;LABEL=\"Kauppakatu 3: Tampere\";ENCODING=QUOTED-PRINTABLE:;;Kauppa";

INSTANTIATE_TEST_SUITE_P(
    Table, VCardWriteBack,
    ::testing::Values(
        CardEdit{"LabelFollowsTheCity", card("\r\n", Adr, Tel), "city", "Pori", Adr,
                 "ADR;TYPE=home;LABEL=\"Kauppakatu 3\\n33200 Pori\":;;Kauppakatu 3;Pori;;33200;"},
        CardEdit{"LabelThatSaidSomethingElseGoes",
                 card("\n", "ADR;LABEL=\"Box 7\";TYPE=home:;;Kauppakatu 3;Tampere;;33200;", Tel),
                 "city", "Pori", "ADR;LABEL=\"Box 7\";TYPE=home:;;Kauppakatu 3;Tampere;;33200;",
                 "ADR;TYPE=home:;;Kauppakatu 3;Pori;;33200;"},
        CardEdit{"NoLabelNoChangeToTheHead",
                 card("\n", "ADR;TYPE=home:;;Kauppakatu 3;Tampere;;33200;", Tel), "city", "Pori",
                 "Tampere", "Pori"},
        CardEdit{"TelUriSpacesAreDashes", card("\n", Adr, Tel), "phone", "040 555  12",
                 "tel:+358-40-1", "tel:040-555-12"},
        CardEdit{"TelUriKeepsItsExtension", card("\r\n", Adr, Tel), "phone", "040 5;ext=9",
                 "tel:+358-40-1", "tel:040-5;ext=9"},
        CardEdit{"TextTelKeepsWhatWasTyped", card("\n", Adr, "TEL;TYPE=CELL:040 1"), "phone",
                 "040 555  12", "040 1", "040 555  12"},
        CardEdit{"TextTelThatReadsAsAUriIsWrittenAsOne", card("\n", Adr, "TEL;TYPE=CELL:040 1"),
                 "phone", "tel:5", "040 1", "tel:tel:5"},
        // The property is the one the reader read: a soft break after a head
        // with a colon in a quoted parameter goes with it.
        CardEdit{"SoftBrokenValueIsReplacedWhole",
                 card("\r\n", QpAdr + "=\r\nkatu 3;Tampere;;33200;", Tel), "city", "Pori",
                 QpAdr + "=\r\nkatu 3;Tampere;;33200;",
                 "ADR;LABEL=\"Kauppakatu 3: Pori\";ENCODING=QUOTED-PRINTABLE:;;Kauppakatu 3;Pori;;"
                 "33200;"},
        CardEdit{"AddedBeforeAFoldedEnd",
                 "BEGIN:VCARD\nVERSION:4.0\nN:Virta;Liisa;;;\nFN:Liisa Virta\nEND:VC\n ARD\n",
                 "phone", "040 1", "END:VC", "TEL:040 1\nEND:VC"}),
    [](const auto& param) { return std::string(param.param.what); });

// A head of another client's that is no UTF-8 (a parameter of continuation
// octets) is folded all the same: every line at most 75 octets, the property
// whole again when unfolded.
TEST(VCardWriteBack, AHeadThatIsNoUtf8IsFoldedAtItsOctets) {
    const std::string head = "TEL;X-TAG=" + std::string(80, '\x80');
    const std::string vcard = card("\n", "ADR:;;Kauppakatu 3;Tampere;;33200;", head + ":040 1");
    const VCardView view = viewOfVCard(vcard);
    ASSERT_TRUE(view.valid) << view.error;
    const Contact before = shownContact(view.contact);
    Contact after = before;
    after.phone = "040 555  12";
    const std::string edited = editVCard(vcard, before, after, Now);
    size_t start = 0;
    while (start < edited.size()) {
        const size_t end = edited.find('\n', start);
        EXPECT_LE(end - start, 75u);
        start = end + 1;
    }
    ContentLineReader reader(edited);
    ContentLine line;
    bool found = false;
    while (reader.next(line)) found = found || line.text == head + ":040 555  12";
    EXPECT_TRUE(found) << edited;
}

}  // namespace
