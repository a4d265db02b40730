// pdf:PATH: the printed bytes are kept beside the PDF in PATH.prn, and the
// whole document is laid out again from them at every form feed and at the
// end of each job, so that a report printed over several jobs and programs
// ends up as one document and the PDF on disk is always a whole one. A job
// that finds no PDF at PATH starts the document afresh.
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
  bool changed_ = false;           // bytes taken since the last layout
  std::unique_ptr<PdfFont> font_;  // opened at the first layout
};

}  // namespace print
