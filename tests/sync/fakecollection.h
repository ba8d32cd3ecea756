#pragma once
// A collection for the sync engine's tests: items are two or three lines,
// "UID:u", "BODY:b" and, for another client's item, "DAY:d" (the own item
// "own-d" it is added to). Own UIDs begin with "own-". A BODY of "refuse" cannot
// be taken.

#include <map>
#include <string>
#include <vector>

#include "sync/synccollection.h"

class FakeCollection : public SyncCollection {
public:
    std::map<std::string, std::string> bodies;  // the organiser: UID to body
    int writes = 0;                             // takes and removes that changed something
    bool emptiedByTheUser = false;              // an emptied organiser was emptied item by item

    static std::string itemText(const std::string& uid, const std::string& body,
                                const std::string& day = "") {
        return "UID:" + uid + "\nBODY:" + body + "\n" + (day.empty() ? "" : "DAY:" + day + "\n");
    }

    std::string name() const override { return "calendar"; }
    std::string extension() const override { return ".ics"; }

    SyncFailure items(std::map<std::string, std::string>& items) override {
        items.clear();
        for (const auto& [uid, body] : bodies) items[uid] = itemText(uid, body);
        return {};
    }

    ParsedItem parse(std::string_view text) const override {
        Fields f = fields(text);
        if (f.uid.empty()) return {false, "", "line 1: no UID"};
        return {true, f.uid, ""};
    }

    bool isOwnUid(std::string_view uid) const override { return uid.starts_with("own-"); }

    bool holds(std::string_view text) override {
        Fields f = fields(text);
        if (isOwnUid(f.uid)) return bodies.count(f.uid) != 0 && bodies[f.uid] == f.body;
        const auto day = bodies.find("own-" + f.day);
        return day != bodies.end() && day->second.find(f.body) != std::string::npos;
    }

    TakeResult take(const std::string& uid, std::string_view text) override {
        Fields f = fields(text);
        if (f.body == "refuse") return {TakeOutcome::Refused, "refused by the test", {}};
        if (holds(text)) return {};
        std::string& body = bodies[isOwnUid(uid) ? uid : "own-" + f.day];
        if (isOwnUid(uid))
            body = f.body;
        else
            body += (body.empty() ? "" : "|") + f.body;
        ++writes;
        return {TakeOutcome::Taken, "", {}};
    }

    TakeResult remove(const std::string& uid) override {
        if (bodies.erase(uid) == 0) return {};
        ++writes;
        return {TakeOutcome::Taken, "", {}};
    }

    bool lostAtOnce(const std::vector<std::string>& uids) override {
        (void)uids;
        return !emptiedByTheUser;
    }

private:
    struct Fields {
        std::string uid, body, day;
    };
    static Fields fields(std::string_view text) {
        Fields f;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view line = text.substr(start, end - start);
            if (line.starts_with("UID:")) f.uid = line.substr(4);
            if (line.starts_with("BODY:")) f.body = line.substr(5);
            if (line.starts_with("DAY:")) f.day = line.substr(4);
            start = end + 1;
        }
        return f;
    }
};
