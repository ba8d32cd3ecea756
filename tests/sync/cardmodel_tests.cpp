// The sync of another device's contacts against a simple model, by RapidCheck:
// random sequences of a phone adding vCards (some with no name, some past the
// 199th card), changing the fields a card shows, changing, adding and dropping
// the properties it does not show, taking out a name and putting it back, and
// deleting vCards; the user changing, renaming and deleting their cards in the
// card file; syncs, and syncs killed at any file call (after those, and at the
// end, a second sync). The phone's vCards are in two address books, beside
// two calendars. After every sync: each vCard the model still has is in its
// own address book once, under its own file and UID, with every property the card
// does not show as the phone wrote it (groups and parameters too) and the
// shown ones as the model says; one the organiser did not change is as the
// phone wrote it, byte for byte; the card file holds each shown card once and
// nothing else of them; nothing is lost unless deleted on one side and
// unchanged on the other; a second sync writes nothing.

#include <gtest/gtest.h>
#include <rapidcheck.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cards/cardreplay.h"
#include "exchange/cardexchange.h"
#include "support/replay.h"
#include "sync/fieldmerge.h"
#include "sync/propertyruns.h"
#include "tools/datatool.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* Today = "2026-12-20";
// The organiser's own cards a nearly full card file starts with: two more
// fill it.
constexpr int NearlyFull = MaxCards - 2;

enum class Kind {
    PhoneAdds,
    PhoneEdits,
    PhoneEditsOther,
    PhoneAddsOther,
    PhoneDropsOther,
    PhoneTogglesName,
    PhoneDeletes,
    UserEdits,
    UserRenames,
    UserDeletes,
    Sync,
    KilledSync,
};

struct Op {
    Kind kind;
    int a;  // which vCard
    int b;  // a field, a word, a kill point
};

std::ostream& operator<<(std::ostream& os, const Op& op) {
    static const char* names[] = {"PhoneAdds",
                                  "PhoneEdits",
                                  "PhoneEditsOther",
                                  "PhoneAddsOther",
                                  "PhoneDropsOther",
                                  "PhoneTogglesName",
                                  "PhoneDeletes",
                                  "UserEdits",
                                  "UserRenames",
                                  "UserDeletes",
                                  "Sync",
                                  "KilledSync"};
    return os << names[static_cast<int>(op.kind)] << "(" << op.a << "," << op.b << ")";
}

// A property the card does not show, as the phone wrote it (a folded one
// with its line break), before or after the shown TEL and ADR.
struct Other {
    std::string text;
    bool before = false;
};

// One of the phone's vCards as the model sees it.
struct VCard {
    // What the vCard holds now (the shown ADR and TEL in full).
    bool named = true;
    bool company = false;     // ORG (and KIND:org in 4.0) instead of a person's N
    bool v4 = false;          // vCard 4.0: the TEL a tel: URI, PREF=1
    std::string last, first;  // a company's name in last
    std::string street, city, region, postal, phone;
    std::vector<Other> others;
    int added = 0;  // the properties the phone added, to tell them apart
    std::string rev = "REV:20261201T000000Z";
    std::string phoneText;     // the file as the phone last wrote it
    bool phoneWrote = false;   // since the last sync
    bool writtenBack = false;  // the organiser wrote it since
    // After the last sync:
    bool seen = false;   // a sync has seen it
    bool shown = false;  // a card stands for it
    std::string reason;  // why not, when not
    Contact base;        // the card it showed as
    std::string synced;  // the file as the last sync left it
    // Since the last sync:
    bool phoneDeleted = false;
    std::optional<Contact> userCard;  // the card as the user changed it
    bool userDeleted = false;
    bool userRenamed = false;
    bool userEditedField = false;
};

// An own card the organiser kept: the user changed it, the phone deleted it.
using Kept = Contact;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string unfolded(std::string text) {
    for (size_t at = text.find("\r\n "); at != std::string::npos; at = text.find("\r\n ", at))
        text.erase(at, 3);
    return text;
}

std::string stZipOf(const VCard& v) {
    const std::string both = v.region + " " + v.postal;
    return both.size() <= 10 ? both : v.postal;
}

// The card the vCard shows as: its fields cut to the card's lengths.
Contact cardOf(const VCard& v) {
    Contact full;
    full.company = v.company;
    (v.company ? full.companyName : full.last) = v.last;
    full.first = v.first;
    full.street = v.street;
    full.stZip = stZipOf(v);
    full.city = v.city;
    full.phone = v.phone;
    return contactOf(cardForContact(full));
}

bool same(const Contact& a, const Contact& b) {
    return a.company == b.company && a.last == b.last && a.first == b.first &&
           a.companyName == b.companyName && a.street == b.street && a.stZip == b.stZip &&
           a.city == b.city && a.phone == b.phone;
}

// A card's name: a person's last name, a company's name.
const std::string& nameOf(const Contact& c) { return c.company ? c.companyName : c.last; }
std::string& nameOf(Contact& c) { return c.company ? c.companyName : c.last; }

std::string telLine(const VCard& v) {
    return v.v4 ? "TEL;VALUE=uri;PREF=1;TYPE=cell:tel:" + v.phone : "TEL;TYPE=CELL,PREF:" + v.phone;
}
std::string nameLines(const VCard& v) {
    if (v.company)
        return "N:;;;;\r\nFN:" + v.last + "\r\nORG:" + v.last + ";Unit\r\n" +
               (v.v4 ? "KIND:org\r\n" : "");
    return "N:" + v.last + ";" + v.first + ";;;\r\nFN:" + v.first + " " + v.last + "\r\n";
}
std::string adrLine(const VCard& v) {
    return "ADR;TYPE=HOME,PREF:;;" + v.street + ";" + v.city + ";" + v.region + ";" + v.postal +
           ";Finland";
}

std::string vcardText(int id, const VCard& v) {
    std::string text = std::string("BEGIN:VCARD\r\nVERSION:") + (v.v4 ? "4.0" : "3.0") +
                       "\r\nUID:phone-" + std::to_string(id) + "\r\n";
    if (v.named) text += nameLines(v);
    for (const Other& o : v.others)
        if (o.before) text += o.text + "\r\n";
    text += telLine(v) + "\r\n" + adrLine(v) + "\r\n";
    for (const Other& o : v.others)
        if (!o.before) text += o.text + "\r\n";
    return text + v.rev + "\r\nEND:VCARD\r\n";
}

VCard freshVCard(int id, int b) {
    const std::string n = std::to_string(id);
    VCard v;
    v.named = b % 4 != 0;  // one in four comes with no name
    v.company = b % 7 == 3;
    v.v4 = b % 3 == 1;
    v.last = (v.company ? "Firm" : "Pers") + n;
    v.first = v.company ? "" : "Fi" + n;
    // Some fields longer than the card's: the card shows them cut.
    v.street = b % 3 == 0 ? "A very long street name at house " + n + " B" : "Street " + n;
    v.city = "City " + n;
    v.region = b % 2 == 0 ? "UU" : "Uusimaa";  // "Uusimaa 00100" does not fit
    v.postal = std::to_string(10000 + id * 7);
    v.phone = b % 5 == 0 ? "+358 40 123 4567 " + n : "040 " + n;
    v.others = {
        {"item1.EMAIL;TYPE=INTERNET,HOME:p" + n + "@example.org", true},
        {"item1.X-ABLabel:_$!<Home>!$_", true},
        {"BDAY:1980-01-1" + std::to_string(id % 10), true},
        {"TEL;TYPE=HOME:09 100 " + n, true},  // the preferred one is the card's
        {"ADR;TYPE=WORK:;;Work road " + n + ";Espoo;;02100;Finland", false},
        {"PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP////////////////" + n +
             "\r\n ///////////////////////////////////////////w==",
         false},
        {"X-MODEL-KEEP;X-P=\"a:b;c\":" + n, false},
    };
    return v;
}

std::string fillerName(int n) { return "Filler" + std::to_string(1000 + n); }

// The phone's calendars and address books, each a folder of the outputs.
const std::vector<std::string> Calendars = {"calendars/home", "calendars/work"};
const std::vector<std::string> AddressBooks = {"contacts/family", "contacts/work"};

class Device {
public:
    Device() {
        for (const std::string& c : Calendars) fs::create_directories(dir_.outputs() / c);
        for (const std::string& c : AddressBooks) fs::create_directories(dir_.outputs() / c);
    }

    std::vector<fs::path> addressBooks() const {
        std::vector<fs::path> books;
        books.reserve(AddressBooks.size());
        for (const std::string& c : AddressBooks) books.push_back(dir_.outputs() / c);
        return books;
    }
    // A vCard of the phone's is in the address book of its number.
    fs::path vcardFile(int id) const {
        return dir_.outputs() / AddressBooks[static_cast<size_t>(id) % AddressBooks.size()] /
               ("phone-" + std::to_string(id) + ".vcf");
    }

    // The data folder and the vdirs kept in a folder, and put back from it.
    void saveTo(const fs::path& folder) const {
        fs::copy(dir_.path(), folder / "data", fs::copy_options::recursive);
        fs::copy(dir_.outputs(), folder / "outputs", fs::copy_options::recursive);
    }
    void restoreFrom(const fs::path& folder) {
        fs::remove_all(dir_.path());
        fs::remove_all(dir_.outputs());
        fs::copy(folder / "data", dir_.path(), fs::copy_options::recursive);
        fs::copy(folder / "outputs", dir_.outputs(), fs::copy_options::recursive);
    }

    std::vector<Card> cards() const { return cardsOnDisk(dir_); }
    void putCards(std::vector<Card> cards) {
        std::stable_sort(cards.begin(), cards.end(), [](const Card& x, const Card& y) {
            return keyLess(cardKey(x), cardKey(y));
        });
        ::putCards(dir_, cards);
    }

    ProcessRun sync(std::vector<std::string> environment = {}, bool mayBeKilled = false) {
        return datatool::syncRun(dir_, Today, ++runs_, std::move(environment), mayBeKilled,
                                 Calendars, AddressBooks);
    }

    // Every file of the vdir and the card file, to see that nothing was written.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        for (const fs::path& book : addressBooks())
            for (const auto& entry : fs::directory_iterator(book))
                files[book.filename().string() + "/" + entry.path().filename().string()] =
                    read(entry.path());
        files["card file"] = read(dir_.path() / CardFileName);
        return files;
    }

    int conflictCopies() const {
        const fs::path kept = dir_.path() / "sync-conflicts";
        if (!fs::exists(kept)) return 0;
        return static_cast<int>(
            std::distance(fs::directory_iterator(kept), fs::directory_iterator{}));
    }

private:
    TempDir dir_;
    int runs_ = 0;
};

// The device every case starts from, made once: the fillers in the card file
// and, synced, in the vdir. The sync state names its vdirs, so each case runs
// in the same folders, put back as they were.
class Template {
public:
    explicit Template(int fillers) {
        std::vector<Card> cards;
        cards.reserve(static_cast<size_t>(fillers));
        for (int n = 0; n < fillers; ++n)
            cards.push_back(personCard("F", fillerName(n), "Fill road " + std::to_string(n),
                                       "FZ " + std::to_string(n), "Filltown",
                                       "0" + std::to_string(n)));
        device_.putCards(cards);
        firstSync_ = device_.sync();
        device_.saveTo(saved_.outputs());
    }
    const ProcessRun& firstSync() const { return firstSync_; }
    Device& fresh() {
        device_.restoreFrom(saved_.outputs());
        return device_;
    }

private:
    Device device_;
    TempDir saved_;
    ProcessRun firstSync_;
};

class CardModel {
public:
    // What happened goes to the log (RapidCheck's when it is null), shown
    // when a case fails.
    CardModel(Device& device, int fillers, std::string* log)
        : device_(device), fillers_(fillers), log_(log) {}

    void log(const std::string& text) {
        if (log_ != nullptr)
            *log_ += text;
        else
            RC_LOG() << text;
    }

    void finish() { sync(true); }

    void apply(const Op& op) {
        VCard* v = pick(op.a, op.kind < Kind::UserEdits);
        switch (op.kind) {
            case Kind::PhoneAdds:
                phoneAdds(op.b);
                break;
            case Kind::PhoneEdits:
                if (v != nullptr) phoneEdits(*v, op.b);
                break;
            case Kind::PhoneEditsOther:
            case Kind::PhoneAddsOther:
            case Kind::PhoneDropsOther:
                if (v != nullptr) phoneEditsOther(*v, op.kind, op.b);
                break;
            case Kind::PhoneTogglesName:  // N and FN taken out, or put back
                if (v != nullptr) {
                    v->named = !v->named;
                    phoneWrites(*v);
                }
                break;
            case Kind::PhoneDeletes:
                if (v != nullptr) {
                    v->phoneDeleted = true;
                    fs::remove(device_.vcardFile(idOf(v)));
                }
                break;
            case Kind::UserEdits:
            case Kind::UserRenames:
            case Kind::UserDeletes:
                if (v != nullptr) userChanges(*v, op.kind, op.b);
                break;
            case Kind::Sync:
            case Kind::KilledSync:
                if (op.kind == Kind::KilledSync) {
                    const ProcessRun killed = device_.sync(
                        {"DAYVANE_FILE_FAULT=" + std::to_string(op.b) + ":kill"}, true);
                    RC_ASSERT(killed.status == 0 || killed.signal == SIGKILL);
                }
                sync(op.kind == Kind::KilledSync);
                break;
        }
    }

private:
    // A vCard still on the phone; for the user's changes, any the card file
    // may show.
    VCard* pick(int a, bool onPhone) {
        std::vector<VCard*> open;
        for (auto& [id, v] : vcards_)
            if (!onPhone || !v.phoneDeleted) open.push_back(&v);
        if (open.empty()) return nullptr;
        return open[static_cast<size_t>(a) % open.size()];
    }
    int idOf(const VCard* v) const {
        for (const auto& [id, x] : vcards_)
            if (&x == v) return id;
        return 0;
    }

    void phoneWrites(VCard& v) {
        v.phoneText = vcardText(idOf(&v), v);
        v.phoneWrote = true;
        v.writtenBack = false;
        write(device_.vcardFile(idOf(&v)), v.phoneText);
    }

    void phoneAdds(int b) {
        const int id = ++lastId_;
        vcards_[id] = freshVCard(id, b);
        phoneWrites(vcards_[id]);
    }

    void phoneEdits(VCard& v, int b) {
        const std::string word = std::to_string(b) + "x" + std::to_string(idOf(&v));
        switch (b % 5) {
            case 0:
                v.street = "Road " + word;
                break;
            case 1:
                v.city = "Town " + word;
                break;
            case 2:
                v.postal = std::to_string(20000 + b * 100 + idOf(&v));
                break;
            case 3:
                v.phone = b % 2 == 0 ? "050 " + word : "+358 50 765 4321 " + word;
                break;
            default:
                v.last = "Ph" + word;
                break;
        }
        phoneWrites(v);
    }

    void phoneEditsOther(VCard& v, Kind kind, int b) {
        const std::string word = std::to_string(b);
        if (kind == Kind::PhoneAddsOther) {
            static const char* added[] = {"EMAIL;TYPE=WORK:w", "item2.URL:https://example.org/",
                                          "NOTE;LANGUAGE=fi:Muistiinpano "};
            // Each one its own: a phone's two equal lines would be one to a reader.
            v.others.push_back({added[b % 3] + word + "n" + std::to_string(++v.added), b % 2 == 0});
        } else if (v.others.empty()) {
            return;
        } else if (kind == Kind::PhoneEditsOther) {
            v.others[static_cast<size_t>(b) % v.others.size()].text += "-" + word;
        } else {
            v.others.erase(v.others.begin() + b % static_cast<int>(v.others.size()));
        }
        phoneWrites(v);
    }

    // The user's change to the vCard's card in the card file.
    void userChanges(VCard& v, Kind kind, int b) {
        if (!v.shown || v.userDeleted) return;
        const Contact now = v.userCard.value_or(v.base);
        std::vector<Card> cards = device_.cards();
        const auto at = std::find_if(cards.begin(), cards.end(),
                                     [&](const Card& c) { return same(contactOf(c), now); });
        RC_ASSERT(at != cards.end());
        const std::string word = std::to_string(b) + "x" + std::to_string(idOf(&v));
        Contact changed = now;
        if (kind == Kind::UserDeletes) {
            cards.erase(at);
            v.userDeleted = true;
            v.userCard.reset();
            device_.putCards(cards);
            return;
        }
        // The sync knows a changed card by its names or most of its fields:
        // a card renamed keeps them, one whose fields changed keeps its name.
        if (kind == Kind::UserRenames) {
            if (v.userEditedField || v.userRenamed) return;
            nameOf(changed) = "Re" + word;
            v.userRenamed = true;
        } else {
            if (v.userRenamed) return;
            switch (b % 4) {
                case 0:
                    changed.street = "Ustreet " + word;
                    break;
                case 1:
                    changed.city = "Ucity " + word;
                    break;
                case 2: {  // a new postal code, the region kept where it shows
                    const std::string postal = std::to_string(30000 + b * 100 + idOf(&v));
                    changed.stZip =
                        (v.region + " " + v.postal).size() <= 10 ? v.region + " " + postal : postal;
                    break;
                }
                default:
                    // Digits, as a number the user types: in a tel: URI the
                    // spaces become dashes, and nothing else can stand there.
                    changed.phone = "044 " + std::to_string(b) + " " + std::to_string(idOf(&v));
                    break;
            }
            v.userEditedField = true;
        }
        *at = cardForContact(changed);
        v.userCard = changed;
        device_.putCards(cards);
    }

    // --- what a sync does, as the model says ---

    // A sync, and then (after one that was killed, and at the end) a second
    // one, which must find nothing to do and write nothing.
    void sync(bool again) {
        const ProcessRun r = device_.sync();
        log(r.out + r.err);
        RC_ASSERT(r.status == 0);
        settle();
        check();
        if (!again) return;
        const std::map<std::string, std::string> before = device_.snapshot();
        const ProcessRun second = device_.sync();
        log(second.out + second.err);
        RC_ASSERT(second.status == 0);
        RC_ASSERT(
            second.out.find("organiser -> vdir: added 0, changed 0, deleted 0, conflicts 0\n"
                            "vdir -> organiser: added 0, changed 0, deleted 0, conflicts 0\n") !=
            std::string::npos);
        RC_ASSERT(second.out.find(notShownLine()) != std::string::npos);
        RC_ASSERT(device_.snapshot() == before);
    }

    void settle() {
        int count = fillers_ + static_cast<int>(kept_.size());
        // A card file that had several of the phone's cards and has no cards
        // at all now lost its file: it gets them again, nothing is deleted
        // there. One card gone is the user's deletion.
        int wasShown = 0;
        bool listEmpty = count == 0;
        for (const auto& [id, v] : vcards_) {
            listEmpty = listEmpty && !(v.shown && !v.userDeleted);
            wasShown += v.shown ? 1 : 0;
        }
        const bool lost = listEmpty && wasShown >= 2;
        std::vector<int> candidates;
        for (auto it = vcards_.begin(); it != vcards_.end();) {
            VCard& v = it->second;
            const bool changedThere = !v.seen || (v.phoneWrote && v.phoneText != v.synced);
            bool alive = !v.phoneDeleted;
            if (!v.shown) {
                // One that found the file full comes in once there is room.
                if (alive && (changedThere || v.reason == "file is full")) {
                    if (v.named)
                        candidates.push_back(it->first);
                    else
                        v.reason = "no name";
                }
            } else {
                const std::optional<Contact> mine =
                    v.userDeleted ? std::nullopt : std::optional(v.userCard.value_or(v.base));
                const bool changedHere = mine && !same(*mine, v.base);
                if (v.phoneDeleted) {
                    if (changedHere) {  // stays as one of the organiser's own
                        kept_.push_back(*mine);
                        ++count;
                    }
                } else if (v.userDeleted) {
                    v.shown = false;
                    if (!v.named)
                        v.reason = "no name";
                    else if (changedThere || lost)
                        candidates.push_back(it->first);
                    else
                        alive = false;  // the user's deletion
                } else if (!v.named) {  // no card stands for it now
                    v.shown = false;
                    v.reason = "no name";
                    if (changedHere) {  // the user's card stays, as their own
                        kept_.push_back(*mine);
                        ++count;
                    }
                } else {
                    merge(v, *mine);
                    ++count;
                }
            }
            v.seen = true;
            v.phoneWrote = false;
            v.userCard.reset();
            v.userDeleted = v.userRenamed = v.userEditedField = false;
            it = alive ? std::next(it) : vcards_.erase(it);
        }
        // New ones go in in card order until the file is full.
        std::sort(candidates.begin(), candidates.end(), [&](int x, int y) {
            return keyLess(nameOf(cardOf(vcards_.at(x))), nameOf(cardOf(vcards_.at(y))));
        });
        for (const int id : candidates) {
            VCard& v = vcards_.at(id);
            v.shown = count < MaxCards;
            v.reason = v.shown ? "" : "file is full";
            if (v.shown) {
                v.base = cardOf(v);
                ++count;
            }
        }
        for (auto& [id, v] : vcards_) v.synced = read(device_.vcardFile(id));
    }

    // Field by field: the user's where they changed it (a conflict when the
    // phone changed it too), the phone's elsewhere; what the user changed
    // goes into the vCard, the fields the card shows cut keep their full text.
    void merge(VCard& v, const Contact& mine) {
        const Contact theirs = cardOf(v);
        const Contact& base = v.base;
        bool conflict = false, write = false;
        const auto field = [&](const std::string& m, const std::string& b, const std::string& t,
                               std::string& full) {
            const FieldMerge f = mergeField(b, m, t);
            conflict = conflict || f.conflict;
            if (f.takeMine) {
                full = m;
                write = true;
            }
        };
        field(nameOf(mine), nameOf(base), nameOf(theirs), v.last);
        field(mine.street, base.street, theirs.street, v.street);
        field(mine.city, base.city, theirs.city, v.city);
        field(mine.phone, base.phone, theirs.phone, v.phone);
        std::string stZip = stZipOf(v);
        field(mine.stZip, base.stZip, theirs.stZip, stZip);
        if (stZip != stZipOf(v)) v.postal = stZip.substr(stZip.rfind(' ') + 1);
        if (conflict) ++conflicts_;
        if (write) v.writtenBack = true;
        v.base = cardOf(v);
    }

    std::string notShownLine() const {
        std::map<std::string, int> reasons;
        int hidden = 0;
        for (const auto& [id, v] : vcards_)
            if (!v.shown) {
                ++reasons[v.reason];
                ++hidden;
            }
        if (hidden == 0) return "";
        std::string line = "not shown " + std::to_string(hidden);
        for (const auto& [reason, n] : reasons)
            line += (line.find(':') == std::string::npos ? ": " : ", ") + reason + " " +
                    std::to_string(n);
        return line + "\n";
    }

    // --- the invariants ---

    void check() {
        std::vector<Contact> cards;
        for (const Card& c : device_.cards()) cards.push_back(contactOf(c));
        const auto onCards = [&](const Contact& c) {
            return std::count_if(cards.begin(), cards.end(),
                                 [&](const Contact& x) { return same(x, c); });
        };
        int expected = fillers_;
        RC_ASSERT(std::count_if(cards.begin(), cards.end(), [](const Contact& c) {
                      return c.last.starts_with("Filler");
                  }) == fillers_);
        for (const Kept& k : kept_) {
            RC_ASSERT(onCards(k) == 1);
            ++expected;
        }
        std::map<std::string, int> uids;
        for (const fs::path& book : device_.addressBooks())
            for (const auto& entry : fs::directory_iterator(book)) {
                const std::string text = read(entry.path());
                // The own cards go to the first address book only.
                RC_ASSERT(book == device_.addressBooks()[0] ||
                          !entry.path().filename().string().starts_with("dayvane-"));
                const size_t at = text.find("\r\nUID:");
                RC_ASSERT(at != std::string::npos);
                ++uids[text.substr(at + 6, text.find("\r\n", at + 6) - at - 6)];
            }
        for (const auto& [uid, n] : uids) RC_ASSERT(n == 1);  // no item twice
        for (int id = 1; id <= lastId_; ++id) {
            const auto v = vcards_.find(id);
            const std::string uid = "phone-" + std::to_string(id);
            if (v == vcards_.end()) {
                RC_ASSERT(uids.count(uid) == 0u);
                continue;
            }
            RC_ASSERT(uids.count(uid) == 1u);
            checkVCard(id, v->second);
            if (v->second.shown) {
                RC_ASSERT(onCards(v->second.base) == 1);
                ++expected;
            } else {
                // No card of its own (a card the user kept is theirs now).
                const auto isKept = [&](const Contact& c) {
                    return std::any_of(kept_.begin(), kept_.end(),
                                       [&](const Kept& k) { return same(k, c); });
                };
                RC_ASSERT(std::none_of(cards.begin(), cards.end(), [&](const Contact& c) {
                    return nameOf(c) == v->second.last && !isKept(c);
                }));
            }
        }
        RC_ASSERT(static_cast<int>(cards.size()) == expected);
        RC_ASSERT(device_.conflictCopies() >= conflicts_);
    }

    void checkVCard(int id, const VCard& v) {
        const std::string written = read(device_.vcardFile(id));
        if (!v.writtenBack) {
            RC_ASSERT(written == v.phoneText);
            return;
        }
        // Lines written back may be folded (at 75 octets), as the phone may fold.
        const std::string text = unfolded(written);
        log(written + "\n");
        const auto once = [&](const std::string& line) {
            const std::string whole = "\r\n" + unfolded(line) + "\r\n";
            size_t n = 0;
            for (size_t at = text.find(whole); at != std::string::npos;
                 at = text.find(whole, at + 1))
                ++n;
            return n == 1;
        };
        for (const Other& o : v.others) RC_ASSERT(once(o.text));
        // A number the user changed goes back as a valid tel: URI: its spaces are dashes.
        std::string uriLine = telLine(v);
        if (v.v4) std::replace(uriLine.begin(), uriLine.end(), ' ', '-');
        RC_ASSERT(once(telLine(v)) || once(uriLine));
        RC_ASSERT(once(adrLine(v)));
        if (v.named) {
            std::istringstream lines(nameLines(v));
            for (std::string line; std::getline(lines, line);) {
                line.pop_back();  // its CR
                RC_ASSERT(once(line));
            }
        }
        RC_ASSERT(once("UID:phone-" + std::to_string(id)));
        RC_ASSERT(text.find("\r\nREV:") != std::string::npos);
        RC_ASSERT(
            text.starts_with(std::string("BEGIN:VCARD\r\nVERSION:") + (v.v4 ? "4.0" : "3.0")));
        RC_ASSERT(text.ends_with("\r\nEND:VCARD\r\n"));
    }

    Device& device_;
    const int fillers_;  // the organiser's own cards it started with
    std::string* log_;
    std::map<int, VCard> vcards_;
    std::vector<Kept> kept_;
    int conflicts_ = 0;  // fields changed on both sides: the phone's version kept aside
    int lastId_ = 0;
};

rc::Gen<Op> anOp() {
    return rc::gen::build<Op>(
        rc::gen::set(&Op::kind, rc::gen::weightedElement<Kind>({{4, Kind::PhoneAdds},
                                                                {2, Kind::PhoneEdits},
                                                                {1, Kind::PhoneEditsOther},
                                                                {1, Kind::PhoneAddsOther},
                                                                {1, Kind::PhoneDropsOther},
                                                                {1, Kind::PhoneTogglesName},
                                                                {1, Kind::PhoneDeletes},
                                                                {2, Kind::UserEdits},
                                                                {1, Kind::UserRenames},
                                                                {1, Kind::UserDeletes},
                                                                {3, Kind::Sync},
                                                                {1, Kind::KilledSync}})),
        rc::gen::set(&Op::a, rc::gen::inRange(0, 8)),
        rc::gen::set(&Op::b, rc::gen::inRange(1, 40)));
}

// Made once each: an empty card file, and a nearly full one.
Template& theTemplate(int fillers) {
    static std::map<int, std::unique_ptr<Template>> made;
    std::unique_ptr<Template>& t = made[fillers];
    if (!t) {
        const propertyruns::FoldersInRam inRam;
        t = std::make_unique<Template>(fillers);
    }
    return *t;
}

// One case: the phone's first vCards (their words) synced, then the steps, then
// a last sync and a second one.
void runCase(int fillers, const std::vector<int>& first, const std::vector<Op>& ops,
             std::string* log = nullptr) {
    Template& start = theTemplate(fillers);
    RC_ASSERT(start.firstSync().status == 0);
    CardModel model(start.fresh(), fillers, log);
    for (const int b : first) model.apply({Kind::PhoneAdds, 0, b});
    model.apply({Kind::Sync, 0, 0});
    for (const Op& op : ops) {
        std::ostringstream step;
        step << op << "\n";
        model.log(step.str());
        model.apply(op);
    }
    model.finish();
}

// A case the property found, kept as a test of its own.
void expectCase(int fillers, const std::vector<int>& first, const std::vector<Op>& ops) {
    std::string log;
    try {
        runCase(fillers, first, ops, &log);
    } catch (const rc::detail::CaseResult& failure) {
        ADD_FAILURE() << failure.description << "\n" << log;
    }
}

}  // namespace

TEST(SyncModel, AnotherDevicesContactsFollowTheModelThroughEditsSyncsAndKills) {
    // Each case runs dayvane-data some six times: a quarter of RapidCheck's
    // cases (25 of the default 100), a tenth in the sanitizers' build.
    propertyruns::checkShareOfCases(25, 10, [] {
        // One case in four starts with a nearly full card file (a sync with
        // 197 own cards takes twice as long as one with none).
        const int fillers = *rc::gen::weightedElement<int>({{3, 0}, {1, NearlyFull}});
        // The phone's first vCards are synced first, so that most steps have
        // cards to change.
        const auto first = *rc::gen::resize(
            4, rc::gen::nonEmpty(rc::gen::container<std::vector<int>>(rc::gen::inRange(1, 40))));
        const auto ops = *rc::gen::resize(16, rc::gen::container<std::vector<Op>>(anOp()));
        runCase(fillers, first, ops);
    });
}

// Found by the property: the own cards' part of the sync looked for the file
// of the vCard the user had just deleted (the sync ended with 66).
TEST(SyncModel, TheUserDeletingAPhonesOnlyCardDeletesItsVCardAndTheSyncEndsWell) {
    expectCase(0, {1}, {{Kind::UserDeletes, 0, 1}});
}

// Found by the property: a vCard changed on the phone while the card file had
// no cards at all crashed the sync; the cards of a card file emptied at once
// now go in again (nothing is deleted there), one of them changed there too.
TEST(SyncModel, ACardFileEmptiedAtOnceGetsThePhonesCardsAgainChangedOrNot) {
    expectCase(0, {1, 2},
               {{Kind::UserDeletes, 0, 1}, {Kind::UserDeletes, 0, 1}, {Kind::PhoneEdits, 1, 1}});
    expectCase(0, {1}, {{Kind::UserDeletes, 0, 1}, {Kind::PhoneEdits, 0, 1}});
}

// Found by the property: a phone taking the name out of a vCard whose card
// the user had changed took the card out of the card file, with the change.
TEST(SyncModel, ANameTakenOutOnThePhoneLeavesTheCardTheUserChangedAsTheirOwn) {
    expectCase(0, {1}, {{Kind::UserEdits, 0, 1}, {Kind::PhoneTogglesName, 0, 1}});
    expectCase(0, {1}, {{Kind::PhoneTogglesName, 0, 1}});  // unchanged here: the card goes
    // The name put back: the phone's card comes in beside the user's, whose
    // UID (the same names) it must not take.
    expectCase(0, {1},
               {{Kind::UserEdits, 0, 1},
                {Kind::PhoneTogglesName, 0, 1},
                {Kind::Sync, 0, 0},
                {Kind::PhoneTogglesName, 0, 1}});
}

// Found by the property: beside the user's own card kept when the phone took a
// vCard's name out, the vCard's card that came back with the name, renamed by
// the user, was taken for the own card changed (same names): the phone's
// contact got the own card's city and the rename went nowhere.
TEST(SyncModel, AVCardsCardRenamedBesideAnOwnCardOfItsOldNamesIsTheOneRenamed) {
    expectCase(0, {1},
               {{Kind::PhoneTogglesName, 0, 1},
                {Kind::UserEdits, 0, 1},
                {Kind::Sync, 0, 0},
                {Kind::PhoneTogglesName, 0, 1},
                {Kind::Sync, 0, 0},
                {Kind::UserRenames, 0, 1}});
}
