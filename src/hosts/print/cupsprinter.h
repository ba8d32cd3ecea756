#pragma once
// The printer device on today's machines: the print system's default
// destination (its own client configuration and environment choose the server
// and the printer). Both hosts can use it; the replay host with --printer cups.
// Only the hosts link it, and it loads the print system's library only once
// the printer is asked for.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "hosts/print/printsystem.h"

// A whole document (a PDF, say) printed as one job on a named destination, or
// on the default one when the name is empty.
struct DocumentJob {
    std::string destination;  // empty: the print system's default
    std::string title;        // the job's name
    const char* format;       // its MIME type, "application/pdf"
};
enum class DocumentPrinted { Done, NoPrintSystem, NoDestination, Failed };
struct DocumentPrintResult {
    DocumentPrinted outcome = DocumentPrinted::Failed;
    std::string detail;  // what went wrong, in the print system's words where it has some
};
DocumentPrintResult printDocument(const DocumentJob& job, std::span<const uint8_t> bytes);

class CupsPrinter final : public PrintSystem {
public:
    CupsPrinter();
    ~CupsPrinter() override;
    CupsPrinter(const CupsPrinter&) = delete;
    CupsPrinter& operator=(const CupsPrinter&) = delete;

    // The status byte of the default destination: 0x90 (ready) when there is one
    // that accepts jobs and is idle or processing; 0x08 (I/O error) when there is
    // no print server or no default destination; 0x80 (off-line) when the
    // destination is stopped or rejects jobs.
    uint8_t status() override;
    // Starts one plain-text job titled jobTitle on the default destination.
    // False when no job can be created.
    bool open(std::string_view jobTitle) override;
    // Sends code page 437 bytes, converted to UTF-8 for the text filter (CR LF kept).
    // False when the print system refuses them.
    bool write(std::span<const uint8_t> bytes) override;
    // Finishes the job; false when the print system reports a failure.
    bool close() override;

private:
    bool startJob(const std::string& title);
    // Cancels an unfinished job and lets it go.
    void abandon();
    // Lets the job go without cancelling it.
    void release();

    struct Job;
    Job* job_ = nullptr;  // the job being sent, between open and close
};
