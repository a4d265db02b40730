/*
 * Sends printer output to CUPS as one job holding one document. open() finds the queue, creates
 * the job and starts the document, take() writes into that document, and finish() closes it. The
 * calls must come in that order, because the later ones rely on the queue name and the request
 * that open() began. A CUPS failure on this path becomes a PrintFailure: device_unavailable while
 * opening, device_fault afterwards.
 */
#include "tools/print/spooler_destination.h"

#include <cups/cups.h>

#include "tools/print/print_failure.h"
#include "tools/print/printed_text.h"

namespace print {

namespace {

std::string spooler_error() {
  const char* text = cupsLastErrorString();
  return text && *text ? text : "the print spooler gave no reason";
}

}  // namespace

SpoolerDestination::SpoolerDestination(std::string printer, bool raw)
    : printer_(std::move(printer)), raw_(raw) {}

// job_ stays 0 until CUPS gives an id, so an open() that failed earlier cancels nothing. A failure
// after that point leaves finished_ false, and the job is cancelled here.
SpoolerDestination::~SpoolerDestination() {
  // A job that was not finished is taken back, not printed half.
  if (job_ != 0 && !finished_) cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.c_str(), job_, 0);
}

void SpoolerDestination::open() {
  cups_dest_t* dest =
      cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer_.empty() ? nullptr : printer_.c_str(), nullptr);
  if (!dest) {
    const ipp_status_t status = cupsLastError();
    // No printer and no recorded error also counts as a missing printer; any other status is
    // reported as an unreachable spooler.
    if (status == IPP_STATUS_OK || status == IPP_STATUS_ERROR_NOT_FOUND)
      throw PrintFailure(device_unavailable,
                         printer_.empty()
                             ? "the print spooler has no default printer"
                             : "the print spooler has no printer \"" + printer_ + "\"");
    throw PrintFailure(device_unavailable,
                       "the print spooler cannot be reached: " + spooler_error());
  }
  // Copied before dest is freed. For an empty printer_ this is where the default queue's name
  // becomes known.
  queue_ = dest->name;
  cupsFreeDests(1, dest);
  job_ = cupsCreateJob(CUPS_HTTP_DEFAULT, queue_.c_str(), "course", 0, nullptr);
  if (job_ == 0)
    throw PrintFailure(device_unavailable,
                       "the print spooler took no job for \"" + queue_ + "\": " + spooler_error());
  const http_status_t started =
      cupsStartDocument(CUPS_HTTP_DEFAULT, queue_.c_str(), job_, "printed pages",
                        raw_ ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT, 1);
  if (started != HTTP_STATUS_CONTINUE)
    throw PrintFailure(device_unavailable, "the print spooler took no document for \"" + queue_ +
                                               "\": " + spooler_error());
}

void SpoolerDestination::take(std::string_view bytes) {
  const std::string data = raw_ ? std::string(bytes) : spooler_text(bytes);
  if (data.empty()) return;
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.data(), data.size()) != HTTP_STATUS_CONTINUE)
    throw PrintFailure(device_fault,
                       "the print spooler stopped taking the job: " + spooler_error());
}

void SpoolerDestination::finish() {
  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue_.c_str()) != IPP_STATUS_OK)
    throw PrintFailure(device_fault, "the print spooler did not take the job: " + spooler_error());
  finished_ = true;
}

}  // namespace print
