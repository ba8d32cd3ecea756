/*
 * Sends print data to CUPS in two ways: piece by piece, as a job that open, write and close carry
 * along, or as one whole document in a single printDocument call. Both reach the library through
 * one table of function pointers, filled at first use. A streamed job keeps its state in job_ from
 * open until close, a failure or the destructor, and its record says how much must be undone. Code
 * page 437 text becomes UTF-8 on the streamed way, while printDocument passes its bytes on
 * unchanged in the format the request names.
 */
#include "hosts/print/cupsprinter.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/cp437.h"

namespace {

// The print system's library is loaded the first time the printer is asked
// for, not at start: a run that never prints does without it and the twenty
// libraries it brings (about 5 MB, and a part of the start-up time).
struct CupsLibrary {
    // The types come from the CUPS header through decltype, which evaluates nothing, so the
    // program needs no link to the library itself.
    decltype(&::cupsGetNamedDest) getNamedDest = nullptr;
    decltype(&::cupsGetOption) getOption = nullptr;
    decltype(&::cupsFreeDests) freeDests = nullptr;
    decltype(&::cupsCopyDestInfo) copyDestInfo = nullptr;
    decltype(&::cupsFreeDestInfo) freeDestInfo = nullptr;
    decltype(&::cupsCreateDestJob) createDestJob = nullptr;
    decltype(&::cupsStartDestDocument) startDestDocument = nullptr;
    decltype(&::cupsWriteRequestData) writeRequestData = nullptr;
    decltype(&::cupsFinishDestDocument) finishDestDocument = nullptr;
    decltype(&::cupsCancelJob2) cancelJob2 = nullptr;
    decltype(&::cupsAddOption) addOption = nullptr;
    decltype(&::cupsFreeOptions) freeOptions = nullptr;
    decltype(&::cupsServer) server = nullptr;
    decltype(&::ippPort) port = nullptr;
    decltype(&::cupsEncryption) encryption = nullptr;
    decltype(&::httpConnect2) connect = nullptr;
    decltype(&::httpClose) close = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;
};

constexpr const char* CupsLibraryName = "libcups.so.2";

// The pointer type is taken from the field, and the cast checks nothing: name and field must
// belong together in each call.
template <typename Function>
bool bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Null, once the reason has been told on standard error, when the library or
// one of its functions is missing: the printer is then never ready.
const CupsLibrary* loadCupsLibrary() {
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, and not at a later
    // call in the middle of a print.
    void* library = dlopen(CupsLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "dayvane: no print system: %s\n", dlerror());
        return nullptr;
    }
    static CupsLibrary cups;
    // The chain stops at the first missing function and leaves the later fields null, so the table
    // is handed out only when all are bound.
    const bool bound =
        bind(library, "cupsGetNamedDest", cups.getNamedDest) &&
        bind(library, "cupsGetOption", cups.getOption) &&
        bind(library, "cupsFreeDests", cups.freeDests) &&
        bind(library, "cupsCopyDestInfo", cups.copyDestInfo) &&
        bind(library, "cupsFreeDestInfo", cups.freeDestInfo) &&
        bind(library, "cupsCreateDestJob", cups.createDestJob) &&
        bind(library, "cupsStartDestDocument", cups.startDestDocument) &&
        bind(library, "cupsWriteRequestData", cups.writeRequestData) &&
        bind(library, "cupsFinishDestDocument", cups.finishDestDocument) &&
        bind(library, "cupsCancelJob2", cups.cancelJob2) &&
        bind(library, "cupsAddOption", cups.addOption) &&
        bind(library, "cupsFreeOptions", cups.freeOptions) &&
        bind(library, "cupsServer", cups.server) && bind(library, "ippPort", cups.port) &&
        bind(library, "cupsEncryption", cups.encryption) &&
        bind(library, "httpConnect2", cups.connect) && bind(library, "httpClose", cups.close) &&
        bind(library, "cupsLastErrorString", cups.lastErrorString);
    if (!bound) {
        std::fprintf(stderr, "dayvane: no print system: %s lacks a function\n", CupsLibraryName);
        dlclose(library);
        return nullptr;
    }
    return &cups;  // kept loaded until the program ends
}

const CupsLibrary* cupsLibrary() {
    // Loaded once, on the first call. A failure is remembered too: the message appears once and
    // the run does not try again.
    static const CupsLibrary* const library = loadCupsLibrary();
    return library;
}

// 0x90 is 0x80 (not busy) with 0x10 (selected); StatusOffLine lacks the 0x10.
constexpr uint8_t StatusReady = 0x90;    // not busy, selected
constexpr uint8_t StatusIoError = 0x08;  // no print server, no default destination
constexpr uint8_t StatusOffLine = 0x80;  // not busy but not selected: stopped, or rejecting jobs

// IPP printer-state values.
constexpr int PrinterIdle = 3;
constexpr int PrinterProcessing = 4;

// A missing option counts against the printer: no state becomes 0, which matches neither value,
// and no accepting flag means no. So "4" with "true" is ready, "5" with "true" is not.
bool destinationReady(const CupsLibrary& cups, cups_dest_t* dest) {
    const char* state = cups.getOption("printer-state", dest->num_options, dest->options);
    const char* accepting =
        cups.getOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const int stateValue = state != nullptr ? std::atoi(state) : 0;
    const bool accepts = accepting != nullptr && std::strcmp(accepting, "true") == 0;
    return accepts && (stateValue == PrinterIdle || stateValue == PrinterProcessing);
}

// About 2 cm (57 points) on every side of the page, which the text filter
// keeps clear: a real printer cannot print at the paper's edge and would cut
// the first characters of every line.
int pageMargins(const CupsLibrary& cups, cups_option_t** options) {
    // addOption returns the new count and may move the array, so each call needs the last count
    // and the pointer's address. The caller frees the options with the count returned.
    int count = 0;
    for (const char* side : {"page-left", "page-right", "page-top", "page-bottom"}) {
        count = cups.addOption(side, "57", count, options);
    }
    return count;
}

}  // namespace

// Filled from top to bottom by startJob. How far it got tells abandon what to undo: an id of 0
// means there is no job to cancel.
struct CupsPrinter::Job {
    cups_dest_t* dest = nullptr;
    cups_dinfo_t* info = nullptr;
    int id = 0;
    bool documentStarted = false;
};

CupsPrinter::CupsPrinter() = default;

// A job still open here is cancelled, not printed; only close completes it.
CupsPrinter::~CupsPrinter() { abandon(); }

uint8_t CupsPrinter::status() {
    const CupsLibrary* cups = cupsLibrary();
    if (cups == nullptr) return StatusIoError;
    cups_dest_t* dest = cups->getNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (dest == nullptr) return StatusIoError;
    const uint8_t result = destinationReady(*cups, dest) ? StatusReady : StatusOffLine;
    // Freed only after the check, which reads strings the destination owns.
    cups->freeDests(1, dest);
    return result;
}

// A job left from before is cancelled first. After a failure job_ is null again, so write and
// close then return false.
bool CupsPrinter::open(std::string_view jobTitle) {
    abandon();
    if (cupsLibrary() == nullptr) return false;
    job_ = new Job;
    if (!startJob(std::string(jobTitle))) {
        abandon();
        return false;
    }
    return true;
}

// On failure it returns at once and leaves what it has obtained in job_, for open to clean up
// through abandon.
bool CupsPrinter::startJob(const std::string& title) {
    const CupsLibrary& cups = *cupsLibrary();
    Job& job = *job_;
    job.dest = cups.getNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (job.dest == nullptr) return false;
    job.info = cups.copyDestInfo(CUPS_HTTP_DEFAULT, job.dest);
    if (job.info == nullptr) return false;
    cups_option_t* options = nullptr;
    const int optionCount = pageMargins(cups, &options);
    const ipp_status_t created = cups.createDestJob(CUPS_HTTP_DEFAULT, job.dest, job.info, &job.id,
                                                    title.c_str(), optionCount, options);
    // Freed before the result is looked at, so that success and failure both pass here.
    cups.freeOptions(optionCount, options);
    // IPP's success codes are the low values up to this one; errors lie above it.
    if (created > IPP_STATUS_OK_EVENTS_COMPLETE) return false;
    // The final 1 marks this as the job's last document. CONTINUE means the server is ready for
    // the data.
    if (cups.startDestDocument(CUPS_HTTP_DEFAULT, job.dest, job.info, job.id, title.c_str(),
                               CUPS_FORMAT_TEXT, 0, nullptr, 1) != HTTP_STATUS_CONTINUE)
        return false;
    job.documentStarted = true;
    return true;
}

// A failed write ends the whole job: it is cancelled, and later writes and close return false.
bool CupsPrinter::write(std::span<const uint8_t> bytes) {
    if (job_ == nullptr || !job_->documentStarted) return false;
    const std::string text = cp437ToUtf8(bytes);
    if (text.empty()) return true;
    if (cupsLibrary()->writeRequestData(CUPS_HTTP_DEFAULT, text.data(), text.size()) !=
        HTTP_STATUS_CONTINUE) {
        abandon();
        return false;
    }
    return true;
}

bool CupsPrinter::close() {
    if (job_ == nullptr || !job_->documentStarted) {
        abandon();
        return false;
    }
    const ipp_status_t finished =
        cupsLibrary()->finishDestDocument(CUPS_HTTP_DEFAULT, job_->dest, job_->info);
    // Not abandon: documentStarted is still true, so that would cancel the job just handed over.
    release();
    return finished <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// A job exists only once the library is loaded.
void CupsPrinter::abandon() {
    if (job_ == nullptr) return;
    const CupsLibrary& cups = *cupsLibrary();
    if (job_->documentStarted) {
        // An unfinished document: end the request and cancel the job, so no half
        // print is left queued.
        cups.finishDestDocument(CUPS_HTTP_DEFAULT, job_->dest, job_->info);
        cups.cancelJob2(CUPS_HTTP_DEFAULT, job_->dest->name, job_->id, 0);
    } else if (job_->id > 0 && job_->dest != nullptr) {
        // The job was created but its document was not accepted: there is no request to finish,
        // only an empty job to remove.
        cups.cancelJob2(CUPS_HTTP_DEFAULT, job_->dest->name, job_->id, 0);
    }
    release();
}

// Frees only the local side and leaves the job on the server alone. Abandon calls it last because
// cancelling needs the destination's name.
void CupsPrinter::release() {
    if (job_ == nullptr) return;
    const CupsLibrary& cups = *cupsLibrary();
    if (job_->info != nullptr) cups.freeDestInfo(job_->info);
    if (job_->dest != nullptr) cups.freeDests(1, job_->dest);
    delete job_;
    job_ = nullptr;
}

namespace {

// Whether the print server the client configuration names answers at all.
bool serverThere(const CupsLibrary& cups) {
    // A connection of its own, closed at once, over IPv4 or IPv6; it blocks for at most 5000 ms.
    http_t* http = cups.connect(cups.server(), cups.port(), nullptr, AF_UNSPEC, cups.encryption(),
                                1, 5000, nullptr);
    if (http == nullptr) return false;
    cups.close(http);
    return true;
}

// Copied into a string because a later CUPS call may replace the text; null becomes an empty
// string.
std::string lastError(const CupsLibrary& cups) {
    const char* text = cups.lastErrorString();
    return text != nullptr ? text : "";
}

}  // namespace

// Works apart from CupsPrinter's job_ and sets no margins. Each failure is returned as a kind and
// a message for the caller.
DocumentPrintResult printDocument(const DocumentJob& request, std::span<const uint8_t> bytes) {
    const CupsLibrary* library = cupsLibrary();
    if (library == nullptr)
        return {DocumentPrinted::NoPrintSystem, CupsLibraryName + std::string(" is not there")};
    const CupsLibrary& cups = *library;
    // A null name asks CUPS for the default destination.
    const char* name = request.destination.empty() ? nullptr : request.destination.c_str();
    cups_dest_t* dest = cups.getNamedDest(CUPS_HTTP_DEFAULT, name, nullptr);
    if (dest == nullptr) {
        // The library answers "no destination" alike for a server that is not
        // there and for a name it does not know.
        if (!serverThere(cups))
            return {DocumentPrinted::NoPrintSystem,
                    std::string("no print server at ") + cups.server()};
        return {DocumentPrinted::NoDestination, name != nullptr
                                                    ? "no printer named " + request.destination
                                                    : std::string("no default printer")};
    }
    DocumentPrintResult result{DocumentPrinted::Done, ""};
    cups_dinfo_t* info = cups.copyDestInfo(CUPS_HTTP_DEFAULT, dest);
    int id = 0;
    if (info == nullptr ||
        cups.createDestJob(CUPS_HTTP_DEFAULT, dest, info, &id, request.title.c_str(), 0, nullptr) >
            IPP_STATUS_OK_EVENTS_COMPLETE) {
        result = {DocumentPrinted::Failed,
                  "the printer " + std::string(dest->name) + " took no job: " + lastError(cups)};
    } else if (cups.startDestDocument(CUPS_HTTP_DEFAULT, dest, info, id, request.title.c_str(),
                                      request.format, 0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
        // The message is built before the cancel, which could overwrite the last error.
        result = {DocumentPrinted::Failed, "the printer " + std::string(dest->name) +
                                               " took no document: " + lastError(cups)};
        cups.cancelJob2(CUPS_HTTP_DEFAULT, dest->name, id, 0);
    } else {
        const bool sent =
            cups.writeRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(bytes.data()),
                                  bytes.size()) == HTTP_STATUS_CONTINUE;
        // Called even when sending failed, so that the request is ended before the cancel below
        // uses the same connection.
        const bool finished =
            cups.finishDestDocument(CUPS_HTTP_DEFAULT, dest, info) <= IPP_STATUS_OK_EVENTS_COMPLETE;
        if (!sent || !finished) {
            result = {DocumentPrinted::Failed,
                      "the print system refused the document: " + lastError(cups)};
            if (!sent) cups.cancelJob2(CUPS_HTTP_DEFAULT, dest->name, id, 0);
        }
    }
    // The destination goes last, since the messages and cancels above use its name; info is null
    // when copyDestInfo failed.
    if (info != nullptr) cups.freeDestInfo(info);
    cups.freeDests(1, dest);
    return result;
}
