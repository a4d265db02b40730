#include "tools/print/pdf_destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/print_helper.h"
#include "tools/print/page_layout.h"
#include "tools/print/pdf_document.h"
#include "tools/print/print_failure.h"

namespace print {

namespace {

// The kept bytes of a document are read whole; a larger file is no report.
constexpr off_t max_document_bytes = 64 * 1024 * 1024;

}  // namespace

// pdf_ is declared before bytes_ and so is set first; bytes_path() must read pdf_, as the
// parameter has been moved from.
PdfDestination::PdfDestination(std::filesystem::path pdf)
    : pdf_(std::move(pdf)), bytes_(bytes_path(pdf_)) {}

PdfDestination::~PdfDestination() {
  if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path PdfDestination::bytes_path(const std::filesystem::path& pdf) {
  return platform::pdf_bytes_path(pdf.string());
}

void PdfDestination::open() {
  struct stat there {};
  const bool exists = ::stat(pdf_.c_str(), &there) == 0;
  if (exists && !S_ISREG(there.st_mode))
    throw PrintFailure(device_unavailable, pdf_.string() + ": not a regular file");
  // The folder must be there: a PDF is never made in a folder that is not.
  const std::filesystem::path folder =
      pdf_.has_parent_path() ? pdf_.parent_path() : std::filesystem::path(".");
  struct stat place {};
  if (::stat(folder.c_str(), &place) != 0 || !S_ISDIR(place.st_mode))
    throw PrintFailure(device_unavailable, folder.string() + ": no such folder");
  if (::access(folder.c_str(), W_OK) != 0)
    throw PrintFailure(device_unavailable, folder.string() + ": the folder cannot be written");
  // The font before any byte is kept: a printer without it is not there.
  if (!font_) font_ = std::make_unique<PdfFont>();
  // Each job is a document of its own, and the learner's answers in it are
  // for the learner alone.
  fd_ = ::open(
      bytes_.c_str(),
      O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600);
  if (fd_ < 0) throw PrintFailure(device_unavailable, system_failure(bytes_.string()).what());
  struct stat kept {};
  if (fstat(fd_, &kept) != 0 || !S_ISREG(kept.st_mode))
    throw PrintFailure(device_unavailable, bytes_.string() + ": not a regular file");
}

void PdfDestination::take(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw system_failure(bytes_.string());
    done += static_cast<std::size_t>(n);
  }
}

void PdfDestination::finish() {
  // The bytes may have come as frames or been written to the file by the
  // program: what the file holds is the document.
  lay_out();
}

void PdfDestination::lay_out() {
  struct stat kept {};
  if (fstat(fd_, &kept) != 0) throw system_failure(bytes_.string());
  if (kept.st_size > max_document_bytes)
    throw PrintFailure(out_of_paper, bytes_.string() + ": the document is larger than " +
                                         std::to_string(max_document_bytes) + " bytes");
  std::string bytes(static_cast<std::size_t>(kept.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw system_failure(bytes_.string());
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  const std::vector<Page> pages = lay_out_pages(bytes);
  if (pages.empty()) return;  // nothing printed yet
  if (!font_) font_ = std::make_unique<PdfFont>();
  write_pdf(pages, pdf_, pdf_.filename().string(), *font_);
}

}  // namespace print
