// The import and export rules of the cards.

#include "exchange/cardexchange.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "exchange/csv.h"
#include "exchange/folder.h"
#include "exchange/text.h"
#include "exchange/vcard.h"
#include "platform/fnv1a.h"

namespace {

// --- entries out of vCards ---

// A property's value split into its components, none when there is no property.
std::vector<std::string> componentsOf(const vcard::Property* p) {
    return p != nullptr ? vcard::components(p->value) : std::vector<std::string>();
}

std::string componentAt(const std::vector<std::string>& parts, size_t index) {
    return index < parts.size() ? std::string(trim(parts[index])) : std::string();
}

// The space goes in only between two texts that both hold something, so a lone last name or zip
// gets no blank around it.
std::string joinNonEmpty(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    return std::string(a) + " " + std::string(b);
}

// KIND:org (4.0), or the X- property of the 3.0 clients that had none; its
// values are case-blind.
bool isOrgKind(const vcard::Card& card) {
    const vcard::Property* kind = card.find("KIND");
    if (kind == nullptr) kind = card.find("X-ADDRESSBOOKSERVER-KIND");
    return kind != nullptr && upperAscii(trim(vcard::unescape(kind->value))) == "ORG";
}

bool contactFromCard(const vcard::Card& card, Contact& c) {
    if (!namesOfVCard(card, c)) return false;
    // The address split once for its four parts.
    const std::vector<std::string> adr = componentsOf(card.find("ADR"));
    c.street = componentAt(adr, 2);
    c.city = componentAt(adr, 3);
    c.stZip = joinNonEmpty(componentAt(adr, 4), componentAt(adr, 5));
    c.phone = phoneOfTel(card.find("TEL"));
    return true;
}

}  // namespace

bool namesOfVCard(const vcard::Card& card, Contact& c) {
    const vcard::Property* n = card.find("N");
    const vcard::Property* fn = card.find("FN");
    const std::string orgName = vcard::component(card.find("ORG"), 0);
    const std::string fnName = fn ? std::string(trim(vcard::unescape(fn->value))) : std::string();
    c.last = vcard::component(n, 0);
    c.first = vcard::component(n, 1);
    if (isOrgKind(card) || (c.last.empty() && c.first.empty() && !orgName.empty())) {
        c.company = true;
        c.companyName = !orgName.empty() ? orgName : fnName;
        c.last.clear();
        c.first.clear();
        return !c.companyName.empty();
    }
    if (c.last.empty() && c.first.empty()) c.last = fnName;  // a name given only as FN
    return !c.last.empty() || !c.first.empty();
}

std::string telValue(std::string_view phone) {
    const std::string text = vcard::escape(phone);
    return phone.starts_with("tel:") ? "tel:" + text : text;
}

std::string phoneOfTel(const vcard::Property* tel) {
    if (tel == nullptr) return {};
    std::string value(trim(vcard::unescape(tel->value)));
    if (value.starts_with("tel:")) value.erase(0, 4);
    return value;
}

namespace {

// --- entries out of CSV ---

constexpr std::array<const char*, 8> CsvColumns = {"kind",   "last",   "first", "company",
                                                   "street", "st_zip", "city",  "phone"};

// Trims as well as lowers, so a header cell " Last " is found as "last". Only A to Z are changed;
// bytes of UTF-8 sequences pass through as they are.
std::string lower(std::string_view s) {
    std::string out(trim(s));
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

// --- cards ---

std::string fieldText(std::string_view cp437) { return fromCp437(trimEnd(cp437)); }

// The identity of a card for its UID: kind and names.
std::string identityOf(const Contact& c) {
    // The separator keeps last "ab", first "c" apart from last "a", first "bc". cardUid hashes
    // this text, so any change to it gives every exported card a new UID.
    return c.company ? "company\x1f" + c.companyName : "person\x1f" + c.last + "\x1f" + c.first;
}

// A field as the card editor leaves a text typed from the start of its field:
// the text and one blank (the blank every field starts with), cut to the
// field's length. Only a cut into the text itself is noted, by its column.
template <int N>
void storeField(ShortString<N>& field, std::string_view cp437, const char* column,
                std::vector<const char*>& cut) {
    if (static_cast<int>(cp437.size()) > N) cut.push_back(column);
    field.assign(std::string(cp437) + " ");
}

// The texts of a Contact in CP437, where a character is one byte, so their size() can be held
// against a card field's length. In UTF-8 an umlaut would count as two.
struct Cp437Contact {
    bool company;
    std::string last, first, companyName, street, stZip, city, phone;
};

Cp437Contact toCp437(const Contact& c, int& unmapped) {
    // The values must stand in the order of the struct's fields. The leading :: is needed because
    // the plain name would find this function, which takes no text. All seven calls add to the
    // same unmapped counter.
    return {c.company,
            ::toCp437(trim(c.last), unmapped),
            ::toCp437(trim(c.first), unmapped),
            ::toCp437(trim(c.companyName), unmapped),
            ::toCp437(trim(c.street), unmapped),
            ::toCp437(trim(c.stZip), unmapped),
            ::toCp437(trim(c.city), unmapped),
            ::toCp437(trim(c.phone), unmapped)};
}

Card cardOf(const Cp437Contact& c, std::vector<const char*>& cut) {
    Card card;
    card.isCompany = c.company ? 1 : 0;
    if (c.company) {
        if (static_cast<int>(c.companyName.size()) > decltype(companyName(card))::capacity)
            cut.push_back("company");
        setCompanyName(card, c.companyName + " ");
    } else {
        storeField(card.firstName, c.first, "first", cut);
        storeField(card.lastName, c.last, "last", cut);
    }
    storeField(card.street, c.street, "street", cut);
    storeField(card.stateZip, c.stZip, "st_zip", cut);
    storeField(card.city, c.city, "city", cut);
    storeField(card.phone, fitPhone(c.phone, decltype(card.phone)::capacity), "phone", cut);
    return card;
}

// Each cut field of the card, with the name the card shows (a person's first
// and last name, a company's name): the name to look for in the card file.
std::vector<CutField> cutFieldsOf(const Card& card, const std::vector<const char*>& cut) {
    if (cut.empty()) return {};
    const Contact shown = contactOf(card);
    const std::string name =
        shown.company ? shown.companyName : joinNonEmpty(shown.first, shown.last);
    std::vector<CutField> named;
    named.reserve(cut.size());
    for (const char* column : cut) named.push_back({name, column});
    return named;
}

// Kind, names and phone, blanks at the end aside: two cards of the same key
// are the same card.
std::string sameCardKey(const Card& card) {
    std::string key;
    auto add = [&key](std::string_view field) {
        key += std::to_string(field.size());
        key += ':';
        key += field;
    };
    key += card.isCompany != 0 ? 'c' : 'p';
    add(trimEnd(card.phone.view()));
    if (card.isCompany != 0) {
        add(trimEnd(companyName(card).view()));
    } else {
        add(trimEnd(card.lastName.view()));
        add(trimEnd(card.firstName.view()));
    }
    return key;
}

}  // namespace

namespace {

// The reason of the report for an entry a reader left out.
constexpr const char* OverLimitReason = "past a size limit";

}  // namespace

// A fault in the text as a whole returns no contacts, only the line and the message. An entry past
// a limit or without a name costs just that entry, and is counted under its reason.
ContactsResult contactsFromVCard(std::string_view text) {
    ContactsResult result;
    const vcard::ReadResult read = vcard::read(text);
    if (!read.ok()) {
        result.errorLine = read.errorLine;
        result.error = read.error;
        return result;
    }
    for (const SkippedEntry& entry : read.skipped) {
        result.overLimit.push_back(entry);
        ++result.skipped[OverLimitReason];
    }
    for (const vcard::Card& card : read.cards) {
        Contact c;
        if (contactFromCard(card, c))
            result.contacts.push_back(std::move(c));
        else
            ++result.skipped["without a name"];
    }
    return result;
}

ContactsResult contactsFromCsv(std::string_view text) {
    ContactsResult result;
    const csv::ReadResult read = csv::read(text);
    auto fail = [&](int line, std::string why) {
        result.contacts.clear();
        result.errorLine = line;
        result.error = std::move(why);
        return result;
    };
    if (!read.ok()) return fail(read.errorLine, read.error);
    if (read.records.empty()) return result;
    // Which field of a record each column is in; -1 when the header lacks it.
    std::map<std::string, int> column;
    const csv::Record& header = read.records[0];
    if (!header.overLimit.empty())
        return fail(header.line, "the header is past a limit: " + header.overLimit);
    for (size_t i = 0; i < header.fields.size(); ++i)
        column[lower(header.fields[i])] = static_cast<int>(i);
    if (!column.contains("kind") || !(column.contains("last") || column.contains("company")))
        return fail(
            header.line,
            "the first line is not the header kind,last,first,company,street,st_zip,city,phone");
    // Each column's place looked up once, not for every record.
    std::array<int, CsvColumns.size()> at{};
    for (size_t i = 0; i < CsvColumns.size(); ++i) {
        const auto it = column.find(CsvColumns[i]);
        at[i] = it == column.end() ? -1 : it->second;
    }
    auto field = [&](const csv::Record& r, const char* name) -> std::string {
        const size_t i = static_cast<size_t>(
            std::find_if(CsvColumns.begin(), CsvColumns.end(),
                         [&](const char* c) { return std::string_view(c) == name; }) -
            CsvColumns.begin());
        return at[i] < 0 ? std::string() : std::string(trim(r.fields[static_cast<size_t>(at[i])]));
    };
    for (size_t k = 1; k < read.records.size(); ++k) {
        const csv::Record& r = read.records[k];
        if (!r.overLimit.empty()) {
            result.overLimit.push_back({r.line, r.overLimit});
            ++result.skipped[OverLimitReason];
            continue;
        }
        if (r.fields.size() != header.fields.size())
            return fail(r.line, "a record of " + std::to_string(r.fields.size()) +
                                    " fields where the header has " +
                                    std::to_string(header.fields.size()));
        Contact c;
        const std::string kind = lower(field(r, "kind"));
        c.last = field(r, "last");
        c.first = field(r, "first");
        c.companyName = field(r, "company");
        c.street = field(r, "street");
        c.stZip = field(r, "st_zip");
        c.city = field(r, "city");
        c.phone = field(r, "phone");
        if (kind == "company" || (kind.empty() && c.last.empty() && c.first.empty())) {
            c.company = true;
        } else if (kind != "person" && !kind.empty()) {
            ++result.skipped["of an unknown kind"];
            continue;
        }
        if (c.company ? c.companyName.empty() : (c.last.empty() && c.first.empty())) {
            ++result.skipped["without a name"];
            continue;
        }
        if (c.company) c.last.clear(), c.first.clear();
        result.contacts.push_back(std::move(c));
    }
    return result;
}

Contact contactOf(const Card& card) {
    Contact c;
    c.company = card.isCompany != 0;
    if (c.company) {
        c.companyName = fieldText(companyName(card).view());
    } else {
        c.last = fieldText(card.lastName.view());
        c.first = fieldText(card.firstName.view());
    }
    c.street = fieldText(card.street.view());
    c.stZip = fieldText(card.stateZip.view());
    c.city = fieldText(card.city.view());
    c.phone = fieldText(card.phone.view());
    // Leading blanks too: a field typed after its blank keeps it in front.
    for (std::string* s :
         {&c.companyName, &c.last, &c.first, &c.street, &c.stZip, &c.city, &c.phone})
        if (const std::string_view kept = trim(*s); kept.size() != s->size())
            *s = std::string(kept);
    return c;
}

namespace {

std::string uidOfContact(const Contact& c) {
    static constexpr char Digits[] = "0123456789abcdef";
    uint64_t hash = fnv1a(identityOf(c));
    std::string uid = "dayvane-card-0000000000000000";
    for (size_t i = uid.size(); hash != 0; hash >>= 4) uid[--i] = Digits[hash & 15];
    return uid;
}

// The UIDs of the contacts in order: a second card of the same identity gets
// "-2" after it, a third "-3".
std::vector<std::string> uidsOfContacts(const std::vector<Contact>& contacts) {
    std::vector<std::string> uids;
    uids.reserve(contacts.size());
    std::unordered_map<std::string, int> seen;
    for (const Contact& c : contacts) {
        std::string uid = uidOfContact(c);
        const int n = ++seen[uid];
        if (n > 1) uid += "-" + std::to_string(n);
        uids.push_back(std::move(uid));
    }
    return uids;
}

std::vector<Contact> contactsOf(const CardList& list) {
    std::vector<Contact> contacts;
    contacts.reserve(list.count);
    for (int i = 1; i <= list.count; ++i) contacts.push_back(contactOf(list.slots[i]));
    return contacts;
}

void appendVcard(std::string& out, const Contact& c, VCardVersion version, std::string_view uid) {
    vcard::Writer w(version == VCardVersion::V4 ? "4.0" : "3.0");
    w.add("PRODID", "-//Dayvane//dayvane-data//EN");
    w.addEscaped("UID", {uid});
    if (c.company) {
        if (version == VCardVersion::V4) w.add("KIND", "org");
        w.add("N", ";;;;");
        w.addEscaped("FN", {c.companyName});
        w.addEscaped("ORG", {c.companyName});
    } else {
        w.addEscaped("N", {c.last, c.first, "", "", ""});
        w.addEscaped("FN", {joinNonEmpty(c.first, c.last)});
    }
    if (!c.street.empty() || !c.city.empty() || !c.stZip.empty())
        w.addEscaped("ADR", {"", "", c.street, c.city, "", c.stZip, ""});
    if (!c.phone.empty()) w.add("TEL", telValue(c.phone));
    out += w.finish();
}

}  // namespace

std::string cardUid(const Card& card) { return uidOfContact(contactOf(card)); }

std::vector<std::string> cardUids(const CardList& list) { return uidsOfContacts(contactsOf(list)); }

std::string vcardOf(const Card& card, VCardVersion version, std::string_view uid) {
    std::string out;
    appendVcard(out, contactOf(card), version, uid);
    return out;
}

std::string vcardsOf(const CardList& list, VCardVersion version) {
    const std::vector<Contact> contacts = contactsOf(list);
    const std::vector<std::string> uids = uidsOfContacts(contacts);
    std::string out;
    out.reserve(contacts.size() * 192);
    for (size_t i = 0; i < contacts.size(); ++i) appendVcard(out, contacts[i], version, uids[i]);
    return out;
}

std::string csvOf(const CardList& list) {
    std::string out = csv::line({CsvColumns.begin(), CsvColumns.end()});
    out.reserve(out.size() + list.count * 80U);
    for (int i = 1; i <= list.count; ++i) {
        const Contact c = contactOf(list.slots[i]);
        csv::appendLine(out, {c.company ? "company" : "person", c.last, c.first, c.companyName,
                              c.street, c.stZip, c.city, c.phone});
    }
    return out;
}

std::string fitPhone(std::string_view phone, size_t width) {
    if (phone.size() <= width) return std::string(phone);
    std::string digits;
    for (const char c : phone)
        if (std::string_view(" .-()[]").find(c) == std::string_view::npos) digits += c;
    return digits;
}

Card cardForContact(const Contact& contact, std::vector<CutField>* cuts) {
    int unmapped = 0;
    std::vector<const char*> cut;
    const Card card = cardOf(toCp437(contact, unmapped), cut);
    if (cuts != nullptr) *cuts = cutFieldsOf(card, cut);
    return card;
}

ImportReport importContacts(OpenFolder& folder, const std::vector<Contact>& contacts, bool dryRun) {
    if (folder.loadCardList()) return {};
    CardList& cardList = folder.cards();
    ImportReport report;
    // Which entries are taken is decided in file order; they are then inserted
    // last first, so that cards of equal keys (each placed before the first
    // equal one) stand in the order of the file.
    std::vector<Card> taken;
    std::unordered_set<std::string> held;  // the keys of the list's cards and those taken
    for (int i = 1; i <= cardList.count; ++i) held.insert(sameCardKey(cardList.slots[i]));
    for (const Contact& contact : contacts) {
        int unmapped = 0;
        std::vector<const char*> cut;
        const Card card = cardOf(toCp437(contact, unmapped), cut);
        if (!held.insert(sameCardKey(card)).second) {
            ++report.skipped["already there"];
            continue;
        }
        if (cardList.count + static_cast<int>(taken.size()) >= MaxCards) {
            ++report.skipped["file is full"];
            continue;
        }
        taken.push_back(card);
        ++report.imported;
        for (CutField& field : cutFieldsOf(card, cut)) report.cuts.push_back(std::move(field));
        report.unmapped += unmapped;
    }
    for (auto card = taken.rbegin(); card != taken.rend(); ++card) {
        // As the editor adds a card: it waits in the first free slot, then goes
        // to its place.
        ++cardList.count;
        cardList.slots[cardList.count] = *card;
        insertCard(cardList, cardKey(*card), NewCard);
    }
    if (!dryRun && report.imported > 0 && folder.saveCardList()) return {};
    return report;
}
