#include "tools/settings.h"

#include <sys/stat.h>

#include "platform/file_read.h"
#include "platform/printer.h"
#include "tools/command.h"
#include "tools/names.h"

namespace tools {

std::string printer_setting(std::string_view spec) {
  std::string error;
  const auto printer = platform::parse_printer_spec(spec, error);
  if (!printer) throw NameError("printer \"" + std::string(spec) + "\": " + error);
  // A file is kept by its absolute path, so that the programs find it from
  // any folder.
  const bool pdf = printer->kind == platform::PrinterSpec::Kind::pdf;
  if (printer->kind == platform::PrinterSpec::Kind::file || pdf) {
    const std::filesystem::path file = absolute_path(printer->target);
    // The printer writes a file; a folder, a device or a FIFO is refused.
    struct stat info {};
    if (stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
      throw NameError("printer \"" + std::string(spec) + "\": " + file.string() + " is " +
                      std::string(platform::file_type_name(info.st_mode)) + ", not a file");
    return (pdf ? "pdf:" : "file:") + file.string();
  }
  return std::string(spec);
}

}  // namespace tools
