#include "hosts/print/cupsprinter.h"

#include <cups/cups.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "data/cp437.h"

namespace {

constexpr uint8_t StatusReady = 0x90;    // not busy, selected
constexpr uint8_t StatusIoError = 0x08;  // no print server, no default destination
constexpr uint8_t StatusOffLine = 0x80;  // not busy but not selected: stopped, or rejecting jobs

// IPP printer-state values.
constexpr int PrinterIdle = 3;
constexpr int PrinterProcessing = 4;

bool destinationReady(cups_dest_t* dest) {
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char* accepting =
        cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const int stateValue = state != nullptr ? std::atoi(state) : 0;
    const bool accepts = accepting != nullptr && std::strcmp(accepting, "true") == 0;
    return accepts && (stateValue == PrinterIdle || stateValue == PrinterProcessing);
}

}  // namespace

struct CupsPrinter::Job {
    cups_dest_t* dest = nullptr;
    cups_dinfo_t* info = nullptr;
    int id = 0;
    bool documentStarted = false;
};

CupsPrinter::CupsPrinter() = default;

CupsPrinter::~CupsPrinter() { abandon(); }

uint8_t CupsPrinter::status() {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (dest == nullptr) return StatusIoError;
    const uint8_t result = destinationReady(dest) ? StatusReady : StatusOffLine;
    cupsFreeDests(1, dest);
    return result;
}

bool CupsPrinter::open(std::string_view jobTitle) {
    abandon();
    job_ = new Job;
    if (!startJob(std::string(jobTitle))) {
        abandon();
        return false;
    }
    return true;
}

bool CupsPrinter::startJob(const std::string& title) {
    Job& job = *job_;
    job.dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (job.dest == nullptr) return false;
    job.info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, job.dest);
    if (job.info == nullptr) return false;
    if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, job.dest, job.info, &job.id, title.c_str(), 0,
                          nullptr) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return false;
    if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, job.dest, job.info, job.id, title.c_str(),
                              CUPS_FORMAT_TEXT, 0, nullptr, 1) != HTTP_STATUS_CONTINUE)
        return false;
    job.documentStarted = true;
    return true;
}

bool CupsPrinter::write(std::span<const uint8_t> bytes) {
    if (job_ == nullptr || !job_->documentStarted) return false;
    const std::string text = cp437ToUtf8(bytes);
    if (text.empty()) return true;
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, text.data(), text.size()) != HTTP_STATUS_CONTINUE) {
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
    const ipp_status_t finished = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, job_->dest, job_->info);
    release();
    return finished <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

void CupsPrinter::abandon() {
    if (job_ == nullptr) return;
    if (job_->documentStarted) {
        // An unfinished document: end the request and cancel the job, so no half
        // print is left queued.
        cupsFinishDestDocument(CUPS_HTTP_DEFAULT, job_->dest, job_->info);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, job_->dest->name, job_->id, 0);
    } else if (job_->id > 0 && job_->dest != nullptr) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, job_->dest->name, job_->id, 0);
    }
    release();
}

void CupsPrinter::release() {
    if (job_ == nullptr) return;
    if (job_->info != nullptr) cupsFreeDestInfo(job_->info);
    if (job_->dest != nullptr) cupsFreeDests(1, job_->dest);
    delete job_;
    job_ = nullptr;
}
