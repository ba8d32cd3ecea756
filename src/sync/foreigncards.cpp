// Other clients' vCards in the card file. The state remembers, for each vCard,
// the card it showed as; a card of the file equal to that is unchanged, one
// that is nearly (the same names, or most fields) is that card changed, and a
// vCard whose card is gone was deleted by the user. Changes on both sides are
// merged field by field; a field changed on both is the organiser's, and the
// other version is kept under sync-conflicts/.
// The order of writes: the card file, the vdir, the state; a run stopped
// anywhere is finished by the next (the same change on both sides is no
// conflict and no write).

#include "sync/foreigncards.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <optional>
#include <set>

#include "exchange/cardexchange.h"
#include "exchange/folder.h"
#include "exchange/ownuid.h"
#include "sync/cardmapping.h"
#include "sync/collections.h"
#include "sync/conflicts.h"
#include "sync/fieldmerge.h"
#include "sync/foreignfiles.h"
#include "sync/records.h"
#include "sync/syncstate.h"

namespace {

constexpr std::string_view StateHeader = "dayvane-sync-foreign-cards 1";
constexpr const char* StateName = "contacts.foreign";
// A vCard that found the card file full: it comes in, in card order, once
// there is room.
constexpr const char* FileFull = "file is full";

struct KnownCard {
    std::string uid;
    uint64_t hash = 0;
    uint64_t signature = 0;  // of the file as the last sync saw it (VdirEntry)
    bool shown = false;      // a card stands for it
    std::string reason;      // why not, when not
    Contact card;            // the card it showed as
};

struct CardsState {
    std::string vdir;  // only in a state of an older version: its one vdir's absolute path
    std::map<std::string, KnownCard> files;
};

std::array<std::string*, 7> fieldsOf(Contact& c) {
    return {&c.last, &c.first, &c.companyName, &c.street, &c.stZip, &c.city, &c.phone};
}

std::array<const std::string*, 7> fieldsOf(const Contact& c) {
    return {&c.last, &c.first, &c.companyName, &c.street, &c.stZip, &c.city, &c.phone};
}

// Takes the record's fields into the state.
bool readRecord(Record& r, CardsState& state) {
    if (r[0] == "vdir" && r.size() == 2) {
        state.vdir = r[1];
        return true;
    }
    std::string collection, file;
    if (r[0] != "card" || r.size() != 15 ||
        !(usableItemName(r[1]) || splitItemName(r[1], collection, file)))
        return false;
    KnownCard k{std::move(r[2]), 0, 0, r[4] == "1", std::move(r[5]), {}};
    k.card.company = r[6] == "1";
    const std::array<std::string*, 7> fields = fieldsOf(k.card);
    for (size_t f = 0; f < fields.size(); ++f) *fields[f] = std::move(r[7 + f]);
    if (!parseHash(r[3], k.hash) || !parseHash(r[14], k.signature)) return false;
    state.files.insert_or_assign(state.files.end(), r[1], std::move(k));  // written in order
    return true;
}

// Reads the state; one of an older version (one vdir, named by its absolute
// path) is named as this run names it: its vCards under that vdir's collection.
FileResult loadState(const std::string& path, const RunCollections& collections, CardsState& state,
                     bool& older) {
    state = {};
    FileResult r =
        readStateRecords(path, StateHeader, [&](Record& rec) { return readRecord(rec, state); });
    older = !state.vdir.empty();
    if (r.ok && older) qualifyOldNames(state.files, collections.ofOldPath(state.vdir).name);
    state.vdir.clear();
    return r;
}

std::string stateText(const CardsState& s) {
    std::string text = std::string(StateHeader) + "\n";
    for (const auto& [name, k] : s.files) {
        const Contact& c = k.card;
        appendRecord(text, {"card", name, k.uid, hashText(k.hash), k.shown ? "1" : "0", k.reason,
                            c.company ? "1" : "0", c.last, c.first, c.companyName, c.street,
                            c.stZip, c.city, c.phone, hashText(k.signature)});
    }
    return text;
}

bool sameCard(const Contact& a, const Contact& b) {
    const auto fa = fieldsOf(a), fb = fieldsOf(b);
    for (size_t i = 0; i < fa.size(); ++i)
        if (*fa[i] != *fb[i]) return false;
    return a.company == b.company;
}

// The text holds every field of the state: the same state is the same text.
bool sameState(const CardsState& a, const CardsState& b) {
    const auto same = [](const auto& x, const auto& y) {
        const KnownCard &p = x.second, &q = y.second;
        return x.first == y.first && p.uid == q.uid && p.hash == q.hash &&
               p.signature == q.signature && p.shown == q.shown && p.reason == q.reason &&
               sameCard(p.card, q.card);
    };
    return a.vdir == b.vdir &&
           std::equal(a.files.begin(), a.files.end(), b.files.begin(), b.files.end(), same);
}

// The same phone number, whatever its visual separators (spaces, dashes,
// dots, brackets).
bool sameNumber(const std::string& a, const std::string& b) {
    const auto digits = [](const std::string& phone) {
        std::string out;
        for (const char c : phone)
            if (std::string_view(" -.()").find(c) == std::string_view::npos) out += c;
        return out;
    };
    return digits(a) == digits(b);
}

// How much of the card is the same: the names count as much as three fields.
int likeness(const Contact& a, const Contact& b) {
    if (a.company != b.company) return 0;
    int score = (a.last == b.last && a.first == b.first && a.companyName == b.companyName) ? 3 : 0;
    for (const auto& [x, y] : {std::pair{&a.street, &b.street},
                               {&a.stZip, &b.stZip},
                               {&a.city, &b.city},
                               {&a.phone, &b.phone}})
        if (!x->empty() && *x == *y) ++score;
    return score;
}

struct VdirCard : ForeignFile {
    VCardView view;
};

class CardsSync {
public:
    CardsSync(OpenFolder& folder, const SyncPlaces& places, SyncReport& report)
        : folder_(folder), places_(places), report_(report), collections_(places) {}

    SyncFailure run(ForeignCards& shown) {
        if (SyncFailure f = readState()) return f;
        if (SyncFailure f = readVdir()) return f;
        if (FolderError e = folder_.loadCardList()) return folderFailure(e);
        matchCards();
        for (auto& [name, file] : vdir_) syncCard(name, &file);
        for (const auto& [name, known] : state_.files) {
            if (vdir_.count(name) != 0) continue;
            if (unread_.count(name) != 0)
                keepUnread(name, known);
            else
                syncCard(name, nullptr);
        }
        placeNewCards();
        if (SyncFailure f = writeCards()) return f;
        if (SyncFailure f = writeVdir()) return f;
        shown.listed = listed_;
        // The vCards the user deleted are gone from the listing's vdir: the
        // own cards' part must not look for them.
        for (const std::string& name : deletions_) addOwnCollectionFile(name, shown.files);
        for (const auto& [name, known] : next_.files) {
            if (vdir_.count(name) != 0) addOwnCollectionFile(name, shown.files);
            if (unread_.count(name) != 0) continue;
            if (known.shown) shown.cards.push_back(cardForContact(known.card));
        }
        for (const Contact& card : unreadCards_) shown.cards.push_back(cardForContact(card));
        return saveState();
    }

private:
    // The own cards' part knows the own collection's files only, by their names there.
    void addOwnCollectionFile(const std::string& name, std::set<std::string>& files) const {
        std::string file;
        const VdirCollection* c = collections_.of(name, file);
        if (c != nullptr && collections_.own() < collections_.all().size() &&
            c == &collections_.all()[collections_.own()])
            files.insert(file);
    }

    SyncFailure readCardFile(const std::string& name, VdirCard& file) const {
        return readCollectionFile(collections_, name, file);
    }

    void leftUnread(const std::string& name, const SyncFailure& failure) {
        leaveUnread(collections_, name, failure, report_, unread_);
    }

    static bool isOwnCardUidText(const std::string& uid) {
        return ownUidKind(uid) == OwnUidKind::Card;
    }

    // An own item the last sync of the own items left as it is: not read again.
    SyncFailure readState() {
        stateFolder_ = places_.dataFolder + "/" + SyncStateFolder;
        own_ = OwnItemFiles(stateFolder_ + "/contacts.state");
        if (FileResult r = loadState(stateFolder_ + "/" + StateName, collections_, state_, older_);
            !r.ok)
            return {StatusInvalid, r.error + " (remove it, and the next sync starts as the first)"};
        next_ = CardsState{};
        return {};
    }

    SyncFailure readVdir() {
        const auto parse = [](VdirCard& file) {
            file.view = viewOfVCard(file.text);
            // A vCard without a UID is one the other part reports.
            return ParsedForeign{file.view.valid,
                                 isOwnCardUidText(file.view.uid) || file.view.uid.empty()};
        };
        return readForeignCollections(collections_, ".vcf", state_.files, true, own_, parse,
                                      listed_, vdir_, report_, unread_);
    }

    // Each known vCard's card in the list now: an equal card first, then the
    // most like one; none: the user deleted it.
    void matchCards() {
        const CardList& list = folder_.cards();
        for (int i = 1; i <= list.count; ++i) cards_.push_back(contactOf(list.slots[i]));
        claimed_.assign(cards_.size(), false);
        std::vector<std::string> open;
        for (const auto& [name, known] : state_.files) {
            if (!known.shown) continue;
            bool found = false;
            for (size_t i = 0; i < cards_.size() && !found; ++i)
                if (!claimed_[i] && sameCard(cards_[i], known.card)) {
                    claimed_[i] = true;
                    now_[name] = cards_[i];
                    index_[name] = i;
                    found = true;
                }
            if (!found) open.push_back(name);
        }
        // A card file whose cards are all gone at once (several of them) lost
        // its file: nothing is deleted for it, the cards go in again (as the
        // notes do). One card gone is the user's deletion.
        lostCards_ = open.size() >= 2 && list.count == 0;
        if (lostCards_)
            note(
                "the card file has none of the other clients' cards now: nothing is deleted "
                "in the vdir, the cards are put in again");
        std::vector<bool> own;  // by card, once there are vCards to look for
        if (!open.empty())
            for (size_t i = 0; i < cards_.size(); ++i)
                own.push_back(!claimed_[i] && ownCardAsLeft(list.slots[i + 1]));
        for (const std::string& name : open) {
            int best = 0;
            size_t at = 0;
            for (size_t i = 0; i < cards_.size(); ++i) {
                if (claimed_[i] || own[i]) continue;
                const int score = likeness(cards_[i], state_.files.at(name).card);
                if (score > best) {
                    best = score;
                    at = i;
                }
            }
            if (best >= 3) {
                claimed_[at] = true;
                now_[name] = cards_[at];
                index_[name] = at;
            }
        }
    }

    // The card is one of the organiser's own as the last sync of those left
    // it, so no other client's card changed or renamed: beside a card whose
    // names a vCard's card had (kept as the user's when the vCard lost its
    // name), the vCard's card renamed is the one that is like it.
    bool ownCardAsLeft(const Card& card) {
        const std::string uid = cardUid(card);
        return own_.heldUnchanged(uid, contentHash(vcardOf(card, VCardVersion::V3, uid)));
    }

    // A vCard not read this round: the state keeps what it knew, and its card
    // (as it is now, changed or not) stays another client's, to be compared
    // with the vCard when it can be read again.
    void keepUnread(const std::string& name, const KnownCard& known) {
        next_.files[name] = known;
        const auto mine = now_.find(name);
        if (mine != now_.end()) unreadCards_.push_back(mine->second);
    }

    void syncCard(const std::string& name, VdirCard* file) {
        const auto known = state_.files.find(name);
        const bool wasShown = known != state_.files.end() && known->second.shown;
        const auto mine = now_.find(name);
        const bool deletedHere = wasShown && mine == now_.end() && !lostCards_;
        const bool changedHere =
            wasShown && mine != now_.end() && !sameCard(mine->second, known->second.card);
        if (file == nullptr) {  // gone from the vdir
            if (changedHere) {
                ++report_.toOrganiser.conflicts;
                note("conflict " + name +
                     ": deleted in the vdir but changed here; the card stays "
                     "as one of the organiser's own");
            } else if (mine != now_.end()) {
                removals_.push_back(index_.at(name));
                ++report_.toOrganiser.deleted;
            }
            return;
        }
        if (!file->changed) {
            KnownCard next = known->second;
            next.signature = file->signature;
            if (!wasShown && next.reason == FileFull) {  // tried again: room may have freed
                added_.emplace_back(name, next);
                return;
            }
            if (deletedHere && collections_.readOnly(name)) {
                // Never removed there: the card stays gone here until the vCard changes.
                ++report_.readOnly;
                note("read-only " + name + ": the deletion stays in the organiser only");
                next.shown = false;
                next.reason.clear();
                next_.files[name] = next;
                return;
            }
            if (deletedHere && file->link) {
                note("not deleted " + name +
                     ": a symbolic link, which the sync never removes through");
                next_.files[name] = known->second;
                return;
            }
            if (deletedHere) {
                deletions_.push_back(name);
                ++report_.toVdir.deleted;
                return;
            }
            if (wasShown && mine == now_.end()) {  // the card file lost it
                next.shown = false;
                added_.emplace_back(name, next);
                return;
            }
            if (changedHere && collections_.readOnly(name)) {
                // Never written there: the card stays as the user left it, and
                // the state remembers it so, until the vCard changes.
                ++report_.readOnly;
                note("read-only " + name + ": the changes stay in the organiser only");
                next.card = mine->second;
                next_.files[name] = next;
                return;
            }
            if (changedHere) {
                if (SyncFailure f = readCardFile(name, *file)) {
                    leftUnread(name, f);
                    keepUnread(name, known->second);
                    return;
                }
            }
            if (changedHere && file->link) {
                note("not written back " + name +
                     ": a symbolic link, which the sync never writes through; the change stays "
                     "in the card only");
                next_.files[name] = known->second;
                return;
            }
            if (changedHere) writeBack(name, *file, known->second.card, mine->second, nullptr);
            if (changedHere) next.card = mine->second;
            if (!file->changed) next.hash = file->hash;
            next_.files[name] = next;
            return;
        }
        if (!file->view.valid) {
            note("skipped " + name + ": " + file->view.error);
            if (known != state_.files.end()) next_.files[name] = known->second;
            return;
        }
        Contact theirs = shownContact(file->view.contact);
        // A number written back as a tel: URI ("040 1111" as "tel:040-1111")
        // reads with other separators: the same number, the card's as it was.
        if (known != state_.files.end() && sameNumber(theirs.phone, known->second.card.phone))
            theirs.phone = known->second.card.phone;
        KnownCard next{file->view.uid, file->hash, file->signature, false, "", theirs};
        if (!file->view.named) {
            next.reason = "no name";
            ++report_.notShown[next.reason];
            if (wasShown && changedHere) {  // the user's change is not lost with the name
                ++report_.toOrganiser.conflicts;
                note("conflict " + name +
                     ": its name was taken out in the vdir but the card was changed here; the "
                     "card stays as one of the organiser's own");
            } else if (wasShown && mine != now_.end()) {
                removals_.push_back(index_.at(name));
            }
            next_.files[name] = next;
            return;
        }
        cardForContact(file->view.contact, &cuts_[name]);  // said if its card comes in
        // New, or changed there after its card went (deleted by the user, or
        // with every card, which deletes nothing there).
        if (!wasShown || deletedHere || mine == now_.end()) {
            added_.emplace_back(name, next);
            return;
        }
        Contact merged = theirs;
        // A read-only vCard changed there is its card again.
        if (changedHere && !collections_.readOnly(name))
            merged = merge(name, *file, known->second.card, mine->second, theirs);
        next.shown = true;
        next.card = merged;
        if (!sameCard(merged, mine->second)) {
            replacements_[index_.at(name)] = merged;
            ++report_.toOrganiser.changed;
            noteCuts(name);
        }
        next_.files[name] = next;
    }

    // Field by field: the user's change where they made one (against the
    // vdir's, a conflict), the vdir's elsewhere.
    Contact merge(const std::string& name, VdirCard& file, const Contact& base, const Contact& mine,
                  const Contact& theirs) {
        Contact merged = theirs;
        Contact b = base, m = mine, t = theirs;
        const auto fb = fieldsOf(b), fm = fieldsOf(m), ft = fieldsOf(t), fr = fieldsOf(merged);
        bool conflicted = false;
        for (size_t i = 0; i < fb.size(); ++i) {
            const FieldMerge f = mergeField(*fb[i], *fm[i], *ft[i]);
            conflicted = conflicted || f.conflict;
            if (f.takeMine) *fr[i] = *fm[i];
        }
        writeBack(name, file, theirs, merged, conflicted ? &file.text : nullptr);
        return merged;
    }

    void writeBack(const std::string& name, VdirCard& file, const Contact& before,
                   const Contact& after, const std::string* conflictCopy) {
        if (file.link) {
            note("not written back " + name +
                 ": a symbolic link, which the sync never writes through; the change stays "
                 "in the card only");
            return;
        }
        const std::string edited =
            editVCard(file.text, before, after, static_cast<int64_t>(std::time(nullptr)));
        if (conflictCopy != nullptr) conflicts_.emplace_back(name, *conflictCopy);
        if (edited.empty()) return;
        writes_[name] = edited;
        file.hash = contentHash(edited);
        ++report_.toVdir.changed;
    }

    // A card equal to the vCard's that stands for no other vCard becomes its card.
    bool adopt(const Contact& card) {
        for (size_t i = 0; i < cards_.size(); ++i)
            if (!claimed_[i] && sameCard(cards_[i], card)) {
                claimed_[i] = true;
                return true;
            }
        return false;
    }

    // New vCards become cards in card order until the file is full.
    void placeNewCards() {
        std::sort(added_.begin(), added_.end(), [](const auto& a, const auto& b) {
            const Card x = cardForContact(a.second.card), y = cardForContact(b.second.card);
            return cardKey(x) < cardKey(y);
        });
        int count = static_cast<int>(cards_.size()) - static_cast<int>(removals_.size());
        for (auto& [name, known] : added_) {
            if (adopt(known.card)) {  // put in by a run stopped before its state
                known.shown = true;
                next_.files[name] = known;
                continue;
            }
            if (count >= MaxCards) {
                known.reason = FileFull;
                ++report_.notShown[known.reason];
            } else {
                known.shown = true;
                known.reason.clear();
                ++count;
                ++report_.toOrganiser.added;
                noteCuts(name);
                insertions_.push_back(known.card);
            }
            next_.files[name] = known;
        }
    }

    // One save of the card file: the cards of deleted vCards out, changed
    // cards out and in again at their places, new cards in, as the editor
    // inserts them.
    SyncFailure writeCards() {
        if (insertions_.empty() && removals_.empty() && replacements_.empty()) return {};
        CardList& list = folder_.cards();
        std::vector<bool> drop(cards_.size(), false);
        for (const size_t index : removals_) drop[index] = true;
        for (const auto& [index, contact] : replacements_) {
            drop[index] = true;
            insertions_.push_back(contact);
        }
        for (size_t i = cards_.size(); i-- > 0;) {
            if (!drop[i]) continue;
            closeGapAt(list, static_cast<int>(i) + 1);
            --list.count;
        }
        for (const Contact& contact : insertions_) {
            if (list.count >= MaxCards) break;
            const Card card = cardForContact(contact);
            ++list.count;
            list.slots[list.count] = card;
            insertCard(list, cardKey(card), NewCard);
        }
        return folderFailure(folder_.saveCardList());
    }

    SyncFailure writeVdir() {
        for (const auto& [name, text] : conflicts_) {
            std::string kept;
            std::string bare;
            collections_.of(name, bare);
            if (FileResult r = keepConflictCopy(places_.dataFolder, bare, ".vcf", text, kept);
                !r.ok)
                return {StatusCannotWrite, r.error};
            ++report_.toOrganiser.conflicts;
            note("conflict " + name +
                 ": changed on both sides; the organiser's fields are kept, "
                 "the other version is " +
                 kept);
        }
        return writeForeignCollections(collections_, ".vcf", writes_, deletions_, next_.files);
    }

    SyncFailure saveState() {
        for (auto& [name, known] : next_.files) {
            const auto w = writes_.find(name);
            if (w != writes_.end()) known.hash = contentHash(w->second);
            if (!known.shown && !known.reason.empty() && known.reason != FileFull &&
                vdir_.count(name) != 0 && !vdir_.at(name).changed)
                ++report_.notShown[known.reason];
        }
        if (sameState(next_, state_) && !older_) return {};
        const std::string text = stateText(next_);
        if (FileResult r = makeFolder(stateFolder_); !r.ok) return {StatusCannotWrite, r.error};
        if (FileResult r = replaceFileAtomically(stateFolder_, StateName, text); !r.ok)
            return {StatusCannotWrite, r.error};
        return {};
    }

    void note(const std::string& line) { report_.notes.push_back("contacts: " + line); }
    // The fields of a vCard taken in that its card could not hold whole.
    void noteCuts(const std::string& name) {
        for (const CutField& cut : cuts_[name]) note("cut: " + cut.card + " " + cut.field);
    }

    OpenFolder& folder_;  // its card list is what the cards are synced with
    const SyncPlaces& places_;
    SyncReport& report_;
    std::string stateFolder_;
    RunCollections collections_;
    bool older_ = false;  // the state file is of an older version
    CardsState state_, next_;
    std::map<std::string, VdirCard> vdir_;
    std::vector<Contact> cards_;           // the card list now
    std::vector<bool> claimed_;            // by card: stands for a known vCard
    std::map<std::string, Contact> now_;   // by vCard file: its card now
    std::map<std::string, size_t> index_;  // by vCard file: its card's index in cards_
    std::vector<std::pair<std::string, KnownCard>> added_;
    std::map<std::string, std::vector<CutField>> cuts_;  // by vCard file: its fields cut
    std::vector<Contact> insertions_;
    std::vector<size_t> removals_;            // indices into cards_
    std::map<size_t, Contact> replacements_;  // by index into cards_
    std::map<std::string, std::string> writes_;
    std::vector<std::string> deletions_;
    std::vector<std::pair<std::string, std::string>> conflicts_;
    std::vector<std::string> listed_;   // every item file of the vdir
    std::set<std::string> unread_;      // entries left alone this round
    std::vector<Contact> unreadCards_;  // the cards of those, as they are now
    bool lostCards_ = false;
    OwnItemFiles own_{""};  // the last sync of the organiser's own cards: their files
};

}  // namespace

SyncFailure syncForeignCards(OpenFolder& folder, const SyncPlaces& places, SyncReport& report,
                             ForeignCards& shown) {
    return CardsSync(folder, places, report).run(shown);
}

std::set<std::string> foreignCardCollections(const std::string& dataFolder) {
    return collectionsInState<CardsState>(dataFolder, StateName, loadState);
}
