#pragma once
// The cards as vCard and CSV: what a card gives out and how entries of an
// address book come into the card list (the import rules).

#include <string>
#include <string_view>
#include <vector>

#include "data/cardfile.h"
#include "exchange/calendarevent.h"
#include "exchange/folder.h"
#include "exchange/report.h"
#include "exchange/skipped.h"
#include "exchange/vcard.h"

// An entry of an address book, in UTF-8, blanks trimmed.
struct Contact {
    bool company = false;
    std::string last;         // a person's
    std::string first;        // a person's
    std::string companyName;  // a company's
    std::string street;
    std::string stZip;  // state and zip ("ST & Zip"), as typed
    std::string city;
    std::string phone;
};

struct ContactsResult {
    std::vector<Contact> contacts;
    SkipCounts skipped;  // entries that are neither a person nor a company, or past a limit
    std::vector<SkippedEntry> overLimit;  // the entries past a reader's limit, with their lines
    int errorLine = 0;                    // the line of the first fault; 0 when the text is valid
    std::string error;
    bool ok() const { return errorLine == 0; }
};

// The names of the entry a vCard is: a person by N, or by FN alone; a company
// by KIND:org (in any case) or by ORG alone, named by ORG, else by FN. False
// when it names no one.
bool namesOfVCard(const vcard::Card& card, Contact& c);
// The number of a TEL, the part after "tel:" of a tel: URI (vCard 4.0).
std::string phoneOfTel(const vcard::Property* tel);

// A phone's text as a TEL value that reads back as that text: escaped, and
// one that begins as a tel: URI does written as a URI of the whole text (read
// as text, its "tel:" would be taken for the URI's).
std::string telValue(std::string_view phone);

// Every vCard (2.1, 3.0, 4.0) of the text: a person by N, a company by
// KIND:org or by ORG alone; street, city and ST & Zip (region and postal code
// joined by a space) from the first ADR, the phone from the first TEL.
ContactsResult contactsFromVCard(std::string_view text);
// The CSV of csvOfCards: a header naming the columns, then one card a record.
ContactsResult contactsFromCsv(std::string_view text);

// A card's texts in UTF-8, trailing blanks dropped.
Contact contactOf(const Card& card);

enum class VCardVersion { V3, V4 };

// "dayvane-card-" and 16 hex digits made from the card's kind and names only.
std::string cardUid(const Card& card);
// The UIDs of cards 1 … count of the list, in order; a card with the same
// kind and names as one before it gets "-2", "-3", ... after its UID.
std::vector<std::string> cardUids(const CardList& list);
// One card as a vCard: N and FN for a person; FN, ORG and N:;;;; for a
// company (KIND:org in 4.0); ADR:;;STREET;CITY;;ST_ZIP; and TEL when not empty.
std::string vcardOf(const Card& card, VCardVersion version, std::string_view uid);
// Every card of the list in card order.
std::string vcardsOf(const CardList& list, VCardVersion version);
// The header kind,last,first,company,street,st_zip,city,phone and a record a card.
std::string csvOf(const CardList& list);

// A phone number for a field of width characters: as it is when it fits;
// otherwise without its spaces, dots, dashes and brackets, so that no digit is
// cut while the digits fit (what is still too long is then cut by the field).
std::string fitPhone(std::string_view phone, size_t width);

// The card an entry makes, as the import puts it in: its fields cut to the
// card's field lengths, the phone first fitted (fitPhone). The fields still
// cut go into cuts when given.
Card cardForContact(const Contact& contact, std::vector<CutField>* cuts = nullptr);

// Puts each entry into the card list at its place, as the card editor puts a
// new card, its fields fitted as cardForContact fits them, each cut named in
// the report. Skipped, and counted:
// an entry equal to a stored card (kind, names and phone), and every entry
// after the 199th card. Loads the list, and unless dryRun saves it. The folder
// must be held (FolderLock). A file that cannot be read or written is the
// folder's error (and the report empty).
ImportReport importContacts(OpenFolder& folder, const std::vector<Contact>& contacts, bool dryRun);
