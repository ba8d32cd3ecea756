// The cards as the organiser's own items. A card that comes back changed
// replaces the card its UID names; the cards that stand for other clients'
// vCards are not the organiser's items and are left out.

#include "sync/cardscollection.h"

#include <algorithm>
#include <memory>

#include "exchange/cardexchange.h"
#include "exchange/folder.h"
#include "exchange/ownuid.h"
#include "exchange/vcard.h"

namespace {

TakeResult refused(std::string reason) { return {TakeOutcome::Refused, std::move(reason), {}}; }
TakeResult taken() { return {TakeOutcome::Taken, "", {}}; }
TakeResult unchanged() { return {}; }

}  // namespace

namespace {

bool sameContact(const Contact& a, const Contact& b) {
    return a.company == b.company && a.last == b.last && a.first == b.first &&
           a.companyName == b.companyName && a.street == b.street && a.stZip == b.stZip &&
           a.city == b.city && a.phone == b.phone;
}

// A card of the loaded list with every field equal to the card's.
bool listHasEqual(const CardList& list, const Card& card) {
    const Contact wanted = contactOf(card);
    for (int i = 1; i <= list.count; ++i)
        if (sameContact(contactOf(list.slots[i]), wanted)) return true;
    return false;
}

void takeOutCard(CardList& list, int number) {
    closeGapAt(list, number);
    --list.count;
}

// As the editor adds a card: it waits in the first free slot, then goes to its place.
void putCardInPlace(CardList& list, const Card& card) {
    ++list.count;
    list.slots[list.count] = card;
    insertCard(list, cardKey(card), NewCard);
}

}  // namespace

// Which cards of the loaded list stand for other clients' vCards: for each of
// those, one card equal to it.
std::vector<bool> CardsCollection::othersCards() const {
    const CardList& list = folder_.cards();
    std::vector<bool> theirs(static_cast<size_t>(list.count) + 1, false);
    for (const Card& card : others_) {
        const Contact wanted = contactOf(card);
        for (int i = 1; i <= list.count; ++i) {
            if (theirs[static_cast<size_t>(i)] || !sameContact(contactOf(list.slots[i]), wanted))
                continue;
            theirs[static_cast<size_t>(i)] = true;
            break;
        }
    }
    return theirs;
}

// The own cards' UIDs by card number (empty for the other clients' cards),
// counted among the own cards alone: another client's card with the same
// names, put in before an own card, must not give the own card another UID
// (and its UID to the other client's card, which the sync would then take out).
std::vector<std::string> CardsCollection::ownUids() const {
    const CardList& list = folder_.cards();
    const std::vector<bool> theirs = othersCards();
    const auto own = std::make_unique<CardList>();  // 23 kB: not on the stack
    std::vector<int> numbers;
    for (int i = 1; i <= list.count; ++i) {
        if (theirs[static_cast<size_t>(i)]) continue;
        own->slots[++own->count] = list.slots[i];
        numbers.push_back(i);
    }
    const std::vector<std::string> uids = cardUids(*own);
    std::vector<std::string> byNumber(static_cast<size_t>(list.count) + 1);
    for (size_t k = 0; k < numbers.size(); ++k) byNumber[static_cast<size_t>(numbers[k])] = uids[k];
    return byNumber;
}

// The number (1 … count) of the own card whose UID it is, or 0. The list must
// be loaded.
int CardsCollection::ownCardNumber(std::string_view uid) const {
    const std::vector<std::string> uids = ownUids();
    const auto it = std::find(uids.begin() + 1, uids.end(), uid);
    return it == uids.end() ? 0 : static_cast<int>(it - uids.begin());
}

SyncFailure CardsCollection::items(std::map<std::string, std::string>& items) {
    items.clear();
    if (FolderError e = folder_.loadCardList()) return folderFailure(e);
    const CardList& list = folder_.cards();
    const std::vector<std::string> uids = ownUids();
    for (int i = 1; i <= list.count; ++i) {
        const std::string& uid = uids[static_cast<size_t>(i)];
        if (!uid.empty()) items[uid] = vcardOf(list.slots[i], VCardVersion::V3, uid);
    }
    return {};
}

ParsedItem CardsCollection::parse(std::string_view text) const {
    const vcard::ReadResult read = vcard::read(text);
    if (!read.ok())
        return {
            false, "",
            "not valid vCard (line " + std::to_string(read.errorLine) + ": " + read.error + ")"};
    if (read.cards.empty() && !read.skipped.empty())
        return {false, "",
                "skipped (line " + std::to_string(read.skipped.front().line) +
                    "): " + read.skipped.front().why};
    if (read.cards.empty()) return {false, "", "no vCard"};
    const vcard::Property* uid = read.cards.front().find("UID");
    return {true, uid != nullptr ? vcard::unescape(uid->value) : "", ""};
}

bool CardsCollection::isOwnUid(std::string_view uid) const {
    return ownUidKind(uid) == OwnUidKind::Card;
}

bool CardsCollection::holds(std::string_view text) {
    const ContactsResult read = contactsFromVCard(text);
    if (!read.ok() || read.contacts.empty()) return false;
    const ParsedItem item = parse(text);
    if (!isOwnUid(item.uid)) return false;
    // A list that cannot be read holds nothing; failure() then says why.
    if (folder_.loadCardList()) return false;
    return listHasEqual(folder_.cards(), cardForContact(read.contacts.front()));
}

TakeResult CardsCollection::take(const std::string& uid, std::string_view text) {
    const ContactsResult read = contactsFromVCard(text);
    if (!read.ok()) return refused("not valid vCard");
    if (read.contacts.empty()) return refused("neither a person nor a company");
    if (!isOwnUid(uid)) return refused("not one of the organiser's own items");

    if (FolderError e = folder_.loadCardList()) return failedTake(e);
    const Card card = cardForContact(read.contacts.front());
    const int number = ownCardNumber(uid);
    if (number != 0) {
        if (sameContact(contactOf(folder_.cards().slots[number]), contactOf(card)))
            return unchanged();
        takeOutCard(folder_.cards(), number);
    } else if (listHasEqual(folder_.cards(), card)) {
        return unchanged();
    } else if (folder_.cards().count >= MaxCards) {
        return refused("the card file is full");
    }
    // One save for taking out the old card and putting in the new one.
    putCardInPlace(folder_.cards(), card);
    if (FolderError e = folder_.saveCardList()) return failedTake(e);
    return taken();
}

TakeResult CardsCollection::remove(const std::string& uid) {
    if (FolderError e = folder_.loadCardList()) return failedTake(e);
    const int number = ownCardNumber(uid);
    if (number == 0) return unchanged();
    takeOutCard(folder_.cards(), number);
    if (FolderError e = folder_.saveCardList()) return failedTake(e);
    return taken();
}

SyncFailure CardsCollection::failure() const { return folderFailure(folder_.error()); }
