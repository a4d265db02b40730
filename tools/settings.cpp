#include "tools/settings.h"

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
  if (printer->kind == platform::PrinterSpec::Kind::file)
    return "file:" + absolute_path(printer->target).string();
  if (printer->kind == platform::PrinterSpec::Kind::pdf)
    return "pdf:" + absolute_path(printer->target).string();
  return std::string(spec);
}

}  // namespace tools
