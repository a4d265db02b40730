// pdf:PATH: the printed bytes of a job are kept beside the PDF in PATH.prn
// (made afresh by each job), and the document is laid out from them when
// the job ends whole, written to a temporary and renamed into place: the
// PDF at PATH is always a whole report, a job that fails or is cut short
// leaves the one that was there (or none), and a second job replaces it.
// Both files are readable by their owner only.
#pragma once

#include <filesystem>
#include <memory>

#include "tools/print/destination.h"
#include "tools/print/pdf_font.h"

namespace print {

class PdfDestination : public Destination {
 public:
  explicit PdfDestination(std::filesystem::path pdf);
  ~PdfDestination() override;
  void open() override;
  void take(std::string_view bytes) override;
  void finish() override;

  static std::filesystem::path bytes_path(const std::filesystem::path& pdf);

 private:
  void lay_out();

  std::filesystem::path pdf_;
  std::filesystem::path bytes_;
  int fd_ = -1;
  std::unique_ptr<PdfFont> font_;  // opened at the first layout
};

}  // namespace print
