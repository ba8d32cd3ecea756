// Note files found by their names.

#include "exchange/notefiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "data/notefile.h"

namespace {

// A number from digits alone; -1 for anything else.
int digitsValue(std::string_view text) {
    if (text.empty()) return -1;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool isRealDay(CivilDay d) { return d.year >= 1 && isCalendarDay(d); }

// The day the name would belong to with the day and month split after `dayDigits`.
std::optional<CivilDay> dayOfSplit(std::string_view dayMonth, size_t dayDigits, int year) {
    if (dayDigits == 0 || dayDigits >= dayMonth.size()) return std::nullopt;
    const CivilDay d{year, digitsValue(dayMonth.substr(dayDigits)),
                     digitsValue(dayMonth.substr(0, dayDigits))};
    if (!isRealDay(d)) return std::nullopt;
    return d;
}

}  // namespace

std::vector<CivilDay> daysOfNoteFileName(std::string_view name) {
    constexpr std::string_view Suffix = ".dat";
    if (name.size() < 6 + Suffix.size() || !name.ends_with(Suffix)) return {};
    const std::string_view digits = name.substr(0, name.size() - Suffix.size());
    if (digits.size() > 8 || digitsValue(digits) < 0) return {};
    // The organiser writes the year with four digits once it is past 999.
    const int year = digitsValue(digits.substr(digits.size() - 4));
    const std::string_view dayMonth = digits.substr(0, digits.size() - 4);
    std::vector<CivilDay> days;
    for (size_t dayDigits = 1; dayDigits <= 2; ++dayDigits) {
        const std::optional<CivilDay> d = dayOfSplit(dayMonth, dayDigits, year);
        // Leading zeros are never written, so a split must give the name back.
        if (d && noteFileNameFor(static_cast<unsigned>(d->day), static_cast<unsigned>(d->month),
                                 static_cast<unsigned>(d->year))
                         .str() == name)
            days.push_back(*d);
    }
    std::sort(days.begin(), days.end());
    return days;
}

namespace {

CivilDay ownerOf(OpenFolder& folder, const std::vector<CivilDay>& days) {
    if (days.size() == 2 && folder.inWindow(days[0]) && folder.inWindow(days[1]) &&
        folder.dayMarked(days[0]) != folder.dayMarked(days[1]))
        return folder.dayMarked(days[0]) ? days[0] : days[1];
    return days[0];
}

// The listing says what most entries are; a link (followed, as an open
// follows it) or a file system that does not say is asked.
bool isRegularFile(const dirent& entry) {
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return stat(entry.d_name, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<NoteFileEntry> noteFilesOfFolder(OpenFolder& folder) {
    std::vector<NoteFileEntry> files;
    DIR* dir = opendir(".");
    if (dir == nullptr) return files;
    while (const dirent* entry = readdir(dir)) {
        const std::vector<CivilDay> days = daysOfNoteFileName(entry->d_name);
        if (days.empty() || !isRegularFile(*entry)) continue;
        files.push_back({ownerOf(folder, days), entry->d_name});
    }
    closedir(dir);
    // Sorted by a number a day gives, the entries then moved once each: a
    // folder holds thousands, and a sort of the entries themselves moves
    // their names about many times over.
    std::vector<std::pair<int64_t, size_t>> order;
    order.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const CivilDay& d = files[i].day;
        order.emplace_back((int64_t{d.year} * 13 + d.month) * 32 + d.day, i);
    }
    std::sort(order.begin(), order.end());
    std::vector<NoteFileEntry> sorted;
    sorted.reserve(files.size());
    for (const auto& [key, i] : order) sorted.push_back(std::move(files[i]));
    return sorted;
}
